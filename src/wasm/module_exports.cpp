// What the WebAssembly module exports beside the library's C functions, for the JavaScript package:
// memory for the texts it passes in, the analysis of a script as JSON, plain output, and the
// once-only options of a level-2 script.
#include "analysis.h"
#include "analysis/level_facts.h"
#include "interpreter/interpreter.h"
#include "main/context.h"
#include "main/handle.h"
#include "main/text.h"
#include "parser/parser.h"
#include "vorlane.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// `text` as a JSON string literal: quotes, backslashes and control bytes escaped, other bytes as they are.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char byte : text) {
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += byte;
            }
        }
    }
    out += '"';
}

void append_field(std::string& out, const char* name, std::string_view text) {
    out += '"';
    out += name;
    out += "\":";
    append_json_string(out, text);
}

void append_field(std::string& out, const char* name, std::int64_t number) {
    out += '"';
    out += name;
    out += "\":";
    out += std::to_string(number);
}

std::string analysis_json;

std::string once_options_text;

} // namespace

extern "C" {

// `size` bytes for a text the host writes in; 0 when memory is exhausted.
__attribute__((visibility("default"))) void* vorlane_wasm_allocate(double size) {
    auto bytes = size > 0 ? static_cast<std::size_t>(size) : std::size_t{1};
    return std::malloc(bytes);
}

__attribute__((visibility("default"))) void vorlane_wasm_release(void* memory) {
    std::free(memory);
}

// With `plain` 1.0, what the library prints loses its colour sequences.
__attribute__((visibility("default"))) void vorlane_wasm_set_plain_output(double plain) {
    analysis_set_plain_output(plain == 1.0);
}

// Lexes, parses and checks `source` quietly, naming it `file` in the records. `checks` is "" for no
// checks, else the tale a play starts from, then one line per further tale the game starts itself.
// Returns JSON: {"parsed":bool,"diagnostics":[{file,line,column,endLine,endColumn,severity,category,
// code,message,hint,expected,found}],"declarations":[{name,kind}],"tales":[{name,lines,canEnd}],
// "jumps":[{from,to,rows}]} (the story outline, as the story map draws it): the
// errors, then the warnings. Valid until the next call; what the library made for it stays until
// vorlane_free.
__attribute__((visibility("default"))) const char* vorlane_wasm_analyse(const char* source, const char* file,
                                                                        const char* checks) {
    std::string_view check_text = checks != nullptr ? checks : "";
    Check_Options check_options;
    if (!check_text.empty()) {
        std::size_t end = check_text.find('\n');
        check_options.start_tale = std::string(check_text.substr(0, end));
        while (end != std::string_view::npos) {
            std::size_t start = end + 1;
            end = check_text.find('\n', start);
            std::string_view entry =
                check_text.substr(start, end == std::string_view::npos ? end : end - start);
            if (!entry.empty()) check_options.entries.emplace_back(entry);
        }
    }
    Script_Analysis analysis = analysis_analyse(source != nullptr ? source : "", file != nullptr ? file : "",
                                                check_text.empty() ? nullptr : &check_options);
    analysis.diagnostics.insert(analysis.diagnostics.end(), analysis.warnings.begin(),
                                analysis.warnings.end());
    std::string& out = analysis_json;
    out.clear();
    out += "{\"parsed\":";
    out += analysis.parsed ? "true" : "false";
    out += ",\"diagnostics\":[";
    for (std::size_t index = 0; index < analysis.diagnostics.size(); index += 1) {
        const Diagnostic& diagnostic = analysis.diagnostics[index];
        if (index > 0) out += ',';
        out += '{';
        append_field(out, "file", diagnostic.file);
        out += ',';
        append_field(out, "line", diagnostic.line);
        out += ',';
        append_field(out, "column", diagnostic.column);
        out += ',';
        append_field(out, "endLine", diagnostic.end_line);
        out += ',';
        append_field(out, "endColumn", diagnostic.end_column);
        out += ',';
        append_field(out, "severity",
                     diagnostic.severity == Diagnostic_Severity::Error ? "error" : "warning");
        out += ',';
        append_field(out, "category", analysis_diagnostic_category(diagnostic));
        out += ',';
        append_field(out, "code", diagnostic.code);
        out += ',';
        append_field(out, "message", diagnostic.message);
        out += ',';
        append_field(out, "hint", diagnostic.hint);
        out += ',';
        append_field(out, "expected", diagnostic.expected);
        out += ',';
        append_field(out, "found", diagnostic.found);
        out += '}';
    }
    out += "],\"declarations\":[";
    for (std::size_t index = 0; index < analysis.declarations.size(); index += 1) {
        if (index > 0) out += ',';
        out += '{';
        append_field(out, "name", analysis.declarations[index].name);
        out += ',';
        append_field(out, "kind", analysis_declaration_kind_name(analysis.declarations[index].kind));
        out += '}';
    }
    out += "],\"tales\":[";
    for (std::size_t index = 0; index < analysis.story.tales.size(); index += 1) {
        if (index > 0) out += ',';
        out += '{';
        append_field(out, "name", analysis.story.tales[index].name);
        out += ',';
        append_field(out, "lines", analysis.story.tales[index].lines);
        out += ",\"canEnd\":";
        out += analysis.story.tales[index].can_end ? "true" : "false";
        out += '}';
    }
    out += "],\"jumps\":[";
    for (std::size_t index = 0; index < analysis.story.jumps.size(); index += 1) {
        const Story_Jump& jump = analysis.story.jumps[index];
        if (index > 0) out += ',';
        out += '{';
        append_field(out, "from", jump.from);
        out += ',';
        append_field(out, "to", jump.to);
        out += ",\"rows\":[";
        for (std::size_t row = 0; row < jump.rows.size(); row += 1) {
            if (row > 0) out += ',';
            append_json_string(out, jump.rows[row]);
        }
        out += "]}";
    }
    out += "]}";
    return out.c_str();
}

// The ids of the options written `-> once` in the script the parser `parser` read, one per line, as
// the string table gives them; "" for none, for a level-1 script and for a dead handle. Valid until
// the next call.
__attribute__((visibility("default"))) const char* vorlane_wasm_once_options(double parser) {
    library_context_enter();
    once_options_text.clear();
    const Parser* record = handle_to<const Parser>(parser);
    if (record == nullptr) return once_options_text.c_str();
    for (const std::string& id : analysis_once_option_ids(*record)) {
        if (!once_options_text.empty()) once_options_text += '\n';
        once_options_text += id;
    }
    return once_options_text.c_str();
}

} // extern "C"
