// `vorlane lsp`: the language server editors start. It reads JSON-RPC messages framed by a
// Content-Length header, keeps the open documents' texts (changed whole or by ranges), publishes the
// check's errors and warnings when a document opens or changes, and answers completion, hover, go to
// definition, references, rename, document symbols and folding from the names the analysis layer
// reads out of the tokens, so a script with errors is served too. Positions travel as UTF-16 code
// units, as the protocol counts them by default.
#include "lsp.h"

#include "analysis.h"
#include "source.h"
#include "symbols.h"
#include "vorlane.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;
// Answers keep their members in the order written.
using Answer = nlohmann::ordered_json;

// The three members describe the same text and have to be renewed together: symbols refer to
// tokens by index in `source`, and positions from the editor are turned into offsets through its
// lines. After a change to `text` alone, those indexes and offsets would point at the wrong bytes.
struct Document {
    std::string text;
    Source_Text source;     // the text's tokens and lines
    Script_Symbols symbols; // read from them
};

// The state of the one client served. It lives in run_lsp and is passed to the handlers that need
// it, so there are no globals to reset.
struct Server {
    std::map<std::string, Document> documents; // by URI
    bool shut_down = false;
    bool prepare_rename = false; // the client asks before it renames
};

// ---- Framing ----

// One message body, or nothing when the input ends. Headers other than Content-Length are skipped,
// and so is a header block without one.
bool read_message(std::string& body) {
    // A length of -1 means that no usable Content-Length has been read yet; a negative value in
    // the header has the same effect.
    long length = -1;
    std::string header;
    while (true) {
        int byte = std::fgetc(stdin);
        if (byte == EOF) return false;
        if (byte != '\n') {
            if (byte != '\r') header += static_cast<char>(byte);
            continue;
        }
        // An empty line ends the header block. Without a length there is no body to skip, so
        // reading goes on with the next header.
        if (header.empty()) {
            if (length >= 0) break;
            continue;
        }
        constexpr std::string_view name = "content-length:";
        std::string lowered;
        // Header names are compared without regard to case, and only as many characters are
        // lowered as the name has. The number is then read from the original header just after the
        // colon, where strtol skips leading spaces.
        for (char character : header.substr(0, name.size()))
            lowered += static_cast<char>(std::tolower(character));
        if (lowered == name) length = std::strtol(header.c_str() + name.size(), nullptr, 10);
        header.clear();
    }
    body.assign(static_cast<std::size_t>(length), '\0');
    // The body is counted in bytes and may lack a line end, so it is read as a block. Input that
    // stops in the middle of it gives false, as a plain end of input does, and the server loop
    // ends.
    return std::fread(body.data(), 1, body.size(), stdin) == body.size();
}

void send(const Answer& message) {
    // Texts from a document may hold bytes that are not UTF-8: they are replaced, not a reason to stop.
    std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The length is that of the serialized body in bytes, taken after the replacement of bad
    // bytes, which can change it. Measuring anything else would make the client lose the start of
    // the next message.
    std::fprintf(stdout, "Content-Length: %zu\r\n\r\n", body.size());
    std::fwrite(body.data(), 1, body.size(), stdout);
    // The client waits for this message while the server waits for input, so it must not stay in
    // the buffer.
    std::fflush(stdout);
}

void respond(const Json& id, Answer result) {
    send(Answer{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void respond_error(const Json& id, int code, const std::string& message) {
    send(Answer{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// ---- Reading the tree of a message ----

[[nodiscard]] const Json* member(const Json* object, const char* key) {
    if (object == nullptr || !object->is_object()) return nullptr;
    auto found = object->find(key);
    return found != object->end() ? &*found : nullptr;
}

[[nodiscard]] std::string string_at(const Json* value) {
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

[[nodiscard]] std::int64_t number_at(const Json* value) {
    return value != nullptr && value->is_number() ? static_cast<std::int64_t>(value->get<double>()) : 0;
}

// ---- Positions ----

// UTF-16 code units of a text: one per character, two past U+FFFF; a byte that starts no
// well-formed character counts one, as an editor shows it as a replacement character.
[[nodiscard]] std::int64_t utf16_units(std::string_view text) {
    std::int64_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::int64_t length = source_character_length(text, at);
        units += length == 4 ? 2 : 1;
        at += static_cast<std::size_t>(length);
    }
    return units;
}

// The byte of a line at `units` UTF-16 code units from its start; past its end, its end. A position
// inside a character of two units stands after it.
[[nodiscard]] std::size_t byte_offset(std::string_view line, std::int64_t units) {
    std::size_t at = 0;
    // With the same six bytes, 2 units take the first letter, leaving 1, and then the whole
    // four-byte character, leaving -1, so the result is byte 5. The character is never split,
    // which would leave broken UTF-8 after an edit.
    while (at < line.size() && units > 0) {
        std::int64_t length = source_character_length(line, at);
        units -= length == 4 ? 2 : 1;
        at += static_cast<std::size_t>(length);
    }
    return std::min(at, line.size());
}

[[nodiscard]] Answer position_json(std::int64_t line, std::int64_t character) {
    return Answer{{"line", line}, {"character", character}};
}

// The protocol's position (from 0, in UTF-16 code units) of a line and byte column from 1.
[[nodiscard]] Answer lsp_position(const Source_Text& source, std::int64_t line, std::int64_t column) {
    // A diagnostic may carry a line or column below 1; both are raised to 1, so that no negative
    // position is sent.
    std::int64_t row = std::max<std::int64_t>(line, 1);
    std::string_view text = source_line(source, row);
    auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(column, 1) - 1);
    std::int64_t units = utf16_units(text.substr(0, std::min(bytes, text.size())));
    // Columns past the end of the line count one unit for each byte: column 5 on a line of three
    // ASCII letters gives 3 + 1 = 4. The end of a range just past the line thus stays distinct
    // from its start.
    if (bytes > text.size()) units += static_cast<std::int64_t>(bytes - text.size());
    return position_json(row - 1, units);
}

[[nodiscard]] Answer lsp_position(const Source_Text& source, std::int64_t offset) {
    Source_Place place = source_place(source, offset);
    return lsp_position(source, place.line, place.column);
}

// The token index has to come from this same `source`. The end of a token is the offset after its
// last byte, which suits the protocol, where range ends are exclusive.
[[nodiscard]] Answer token_range(const Source_Text& source, std::int64_t token) {
    const Source_Token& found = source.tokens[static_cast<std::size_t>(token)];
    return Answer{{"start", lsp_position(source, found.start)}, {"end", lsp_position(source, found.end)}};
}

// The byte offset in the text of a protocol position.
[[nodiscard]] std::int64_t text_offset(const Source_Text& source, const Json* position) {
    std::int64_t line = number_at(member(position, "line")) + 1;
    // A line past the last one means the end of the text. Editors use such a position to name the
    // whole document, and the line lookup below needs a line that exists.
    if (line > static_cast<std::int64_t>(source.line_starts.size()))
        return static_cast<std::int64_t>(source.text.size());
    std::size_t bytes = byte_offset(source_line(source, line), number_at(member(position, "character")));
    // byte_offset counts from 0 and the column here from 1, hence the added 1.
    return source_offset(source, line, static_cast<std::int64_t>(bytes) + 1);
}

// ---- Analysis ----

void refresh(Document& document) {
    // The scan has to come first, as the symbols are read from its tokens.
    document.source = source_scan(document.text);
    document.symbols = analysis_symbols(document.source);
}

// Lexes and parses the document and publishes its diagnostics.
void analyse(const std::string& uri, Document& document) {
    // The analysis gets a copy, so document.text stays as the editor sent it and later ranges
    // still fit. Positions for the answer come from document.source, so refresh has to run before
    // this.
    std::string text = document.text;
    std::optional<Diagnostic> line_endings = analysis_take_out_cr_lf(text, uri);
    Check_Options checks;
    Script_Analysis analysis = analysis_analyse(text, uri, &checks);
    vorlane_free();
    Answer list = Answer::array();
    for (const Diagnostic& diagnostic : analysis_findings(analysis, line_endings)) {
        bool warning = diagnostic.severity == Diagnostic_Severity::Warning;
        list.push_back(Answer{
            {"range",
             {{"start", lsp_position(document.source, diagnostic.line, diagnostic.column)},
              {"end", lsp_position(document.source, diagnostic.end_line, diagnostic.end_column)}}},
            {"severity", warning ? 2 : 1},
            {"source", "vorlane"},
            {"code", diagnostic.code},
            {"message", diagnostic.message + (diagnostic.hint.empty() ? "" : " (" + diagnostic.hint + ")")},
        });
    }
    // Sent even when the list is empty: each publication replaces the one before it for this URI,
    // so an empty list takes away the marks of errors that are now mended.
    send(Answer{{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"diagnostics", std::move(list)}}}});
}

// ---- What stands under the cursor ----

// The name token at a position: the one the cursor is in, or the one it stands just after.
[[nodiscard]] std::int64_t name_token_at(const Source_Text& source, std::int64_t offset) {
    // The offset itself is tried first, so between two adjoining tokens the right one wins if it
    // is a name. With the cursor at the end of a name, the byte at the offset belongs to something
    // else and the byte before it finds the name.
    for (std::int64_t at : {offset, offset - 1}) {
        std::int64_t token = source_token_at(source, at);
        if (token >= 0 && source.tokens[static_cast<std::size_t>(token)].kind == Source_Token_Kind::Name)
            return token;
    }
    return -1;
}

// Gives null when no name stands at the position or the name is no known use. Hover, definition,
// references and rename all start here, so they agree on what the cursor points at.
[[nodiscard]] const Symbol_Use* use_at(const Document& document, const Json* params) {
    std::int64_t token =
        name_token_at(document.source, text_offset(document.source, member(params, "position")));
    return token >= 0 ? analysis_use_at(document.symbols, token) : nullptr;
}

[[nodiscard]] const Symbol& symbol_of(const Document& document, const Symbol_Use& use) {
    return document.symbols.symbols[static_cast<std::size_t>(use.symbol)];
}

// The token a use's declaration names: the declaration's name, or the field's.
[[nodiscard]] std::int64_t declaring_token(const Document& document, const Symbol_Use& use) {
    const Symbol& symbol = symbol_of(document, use);
    // A field number below 0 means that the use names the symbol itself. The result may be
    // negative too when a symbol has no name token, so callers test it before using it as an
    // index.
    return use.field >= 0 ? symbol.fields[static_cast<std::size_t>(use.field)].token : symbol.name_token;
}

[[nodiscard]] Answer location(const std::string& uri, const Document& document, std::int64_t token) {
    return Answer{{"uri", uri}, {"range", token_range(document.source, token)}};
}

// ---- Completion ----

// Completion item kinds of the protocol.
constexpr int item_kind_function = 3;
constexpr int item_kind_field = 5;
constexpr int item_kind_variable = 6;
constexpr int item_kind_class = 7;
constexpr int item_kind_module = 9;
constexpr int item_kind_keyword = 14;
constexpr int item_kind_enum = 13;
constexpr int item_kind_enum_member = 20;

[[nodiscard]] int item_kind(Declaration_Kind kind) {
    // There is no default label, so a compiler with that warning on points out a kind that is
    // added later without a case. The return after the switch serves values outside the
    // enumeration.
    switch (kind) {
    case Declaration_Kind::Variable: return item_kind_variable;
    case Declaration_Kind::Enumeration: return item_kind_enum;
    case Declaration_Kind::Function: return item_kind_function;
    case Declaration_Kind::Actor: return item_kind_class;
    case Declaration_Kind::Tale: return item_kind_module;
    }
    return item_kind_variable;
}

[[nodiscard]] Answer completions(const Document& document, const Json* position) {
    Completion_Context context = analysis_completion_context(document.source, document.symbols,
                                                             text_offset(document.source, position));
    Answer items = Answer::array();
    auto declared = [&](auto wanted) {
        std::set<std::string> seen;
        for (const Symbol& symbol : document.symbols.symbols) {
            // Inserting the name comes last, so that only a symbol which passed the other tests
            // uses up its label. Tested earlier, a symbol that is skipped could hide a later one
            // of the same name.
            if (!symbol.owner || symbol.name_token < 0 || !wanted(symbol.kind) ||
                !seen.insert(symbol.name).second)
                continue;
            items.push_back(Answer{{"label", symbol.name},
                                   {"kind", item_kind(symbol.kind)},
                                   {"detail", std::string(analysis_declaration_kind_name(symbol.kind))}});
        }
    };
    auto keywords = [&](std::initializer_list<const char*> words) {
        for (const char* word : words)
            items.push_back(Answer{{"label", word}, {"kind", item_kind_keyword}, {"detail", "keyword"}});
    };
    // The analysis layer decides what kind of place the cursor is in, and this switch only turns
    // it into items. Items go out unfiltered by what is typed so far; matching them against the
    // typed letters is left to the editor.
    switch (context.place) {
    case Completion_Place::Nothing: break;
    case Completion_Place::Tale_Name:
        declared([](Declaration_Kind kind) { return kind == Declaration_Kind::Tale; });
        break;
    case Completion_Place::Statement:
        declared([](Declaration_Kind kind) { return kind == Declaration_Kind::Actor; });
        keywords({"if", "jump", "join", "wait"});
        if (context.level_2) keywords({"await"});
        // An `else` is offered only after a block, since it needs one to belong to.
        if (context.level_2 && context.after_block) keywords({"else"});
        break;
    case Completion_Place::Option: keywords({"once", "if"}); break;
    case Completion_Place::Operator: keywords({"and", "or"}); break;
    case Completion_Place::Declaration: keywords({"var", "enum", "function", "actor", "tale"}); break;
    case Completion_Place::Member: {
        // For this place context.symbol is the index of the actor or enumeration before the dot.
        // Its fields are the only items, so no keywords or globals are mixed in.
        const Symbol& symbol = document.symbols.symbols[static_cast<std::size_t>(context.symbol)];
        bool actor = symbol.kind == Declaration_Kind::Actor;
        for (const Symbol_Field& field : symbol.fields) {
            items.push_back(
                Answer{{"label", field.name},
                       {"kind", actor ? item_kind_field : item_kind_enum_member},
                       {"detail", actor ? field.name + " = " + field.value : symbol.name + " member"}});
        }
        break;
    }
    case Completion_Place::Expression:
        // Tales are left out because an expression takes no tale by name, apart from the argument
        // of the built-in below.
        declared([](Declaration_Kind kind) { return kind != Declaration_Kind::Tale; });
        keywords({"true", "false"});
        if (context.level_2) {
            keywords({"not", "await"});
            // The built-in of level 2: how often a tale has been entered.
            items.push_back(
                Answer{{"label", "visits"}, {"kind", item_kind_function}, {"detail", "visits(tale)"}});
        }
        break;
    }
    return items;
}

// ---- Hover ----

[[nodiscard]] std::string hover_text(const Document& document, const Symbol_Use& use) {
    const Symbol& symbol = symbol_of(document, use);
    // Fields come first, because for them `symbol` is only the owner. The member number shown for
    // an enumeration is its index in the field list, so the first member is 0.
    if (use.field >= 0) {
        const Symbol_Field& field = symbol.fields[static_cast<std::size_t>(use.field)];
        if (symbol.kind == Declaration_Kind::Enumeration) {
            return "```vorlane\n" + symbol.name + "." + field.name + "\n```\nmember " +
                   std::to_string(use.field) + " of enum " + symbol.name;
        }
        return "```vorlane\n" + symbol.name + "." + field.name + " = " + field.value +
               "\n```\nfield of actor " + symbol.name;
    }
    switch (symbol.kind) {
    case Declaration_Kind::Variable:
    case Declaration_Kind::Function: return "```vorlane\n" + symbol.text + "\n```";
    case Declaration_Kind::Enumeration: {
        std::string text = "```vorlane\nenum " + symbol.name + " {";
        // The text comes out as "enum Mood { Calm, Angry }", or as "enum Mood {}" when there are
        // no members.
        for (std::size_t at = 0; at < symbol.fields.size(); at += 1)
            text += (at == 0 ? " " : ", ") + symbol.fields[at].name;
        return text + (symbol.fields.empty() ? "}" : " }") + "\n```";
    }
    case Declaration_Kind::Actor: {
        std::string text = "```vorlane\nactor " + symbol.name + " {";
        for (const Symbol_Field& field : symbol.fields)
            text += "\n    " + field.name + " = " + field.value;
        return text + (symbol.fields.empty() ? "}" : "\n}") + "\n```";
    }
    case Declaration_Kind::Tale: {
        std::string text = "```vorlane\ntale " + symbol.name + "\n```\n" + std::to_string(symbol.lines) +
                           " line" + (symbol.lines == 1 ? "" : "s") + "; ";
        // Collects each jumping tale once, in the order of its first jump, however often it jumps
        // here. The list is searched linearly, which keeps that order without a second container.
        std::vector<std::string> from;
        for (const Symbol_Jump& jump : document.symbols.jumps) {
            const Source_Token& target = document.source.tokens[static_cast<std::size_t>(jump.target)];
            const std::string& tale = document.symbols.symbols[static_cast<std::size_t>(jump.tale)].name;
            // The target is compared by its text, as a jump holds a token and not a symbol index.
            if (source_token_text(document.source, target) == symbol.name &&
                std::find(from.begin(), from.end(), tale) == from.end()) {
                from.push_back(tale);
            }
        }
        if (from.empty()) return text + "no tale jumps to it";
        text += "jumped to from ";
        for (std::size_t at = 0; at < from.size(); at += 1)
            text += (at == 0 ? "" : ", ") + from[at];
        return text;
    }
    }
    return "";
}

// The built-in of level 2, where the script declares no name `visits` of its own.
[[nodiscard]] Answer built_in_hover(const Document& document, const Json* params) {
    const Source_Text& source = document.source;
    std::int64_t token = name_token_at(source, text_offset(source, member(params, "position")));
    // The test for a negative token has to stand before the token is used as an index. A script's
    // own `visits` takes precedence, so the built-in text is withheld when one is declared.
    if (!source.level_2 || token < 0 ||
        source_token_text(source, source.tokens[static_cast<std::size_t>(token)]) != "visits" ||
        analysis_symbol_named(document.symbols, "visits") >= 0)
        return nullptr;
    return Answer{{"contents",
                   {{"kind", "markdown"},
                    {"value", "```vorlane\nvisits(tale)\n```\nbuilt-in: how many times the tale has been "
                              "started or jumped to, the current entry included"}}},
                  {"range", token_range(source, token)}};
}

[[nodiscard]] Answer hover(const Document& document, const Json* params) {
    const Symbol_Use* use = use_at(document, params);
    // The built-in has no declaration and so no entry among the uses, which is why it is tried
    // only once the lookup has failed. Where that finds nothing either, the answer is a JSON null,
    // meaning no hover.
    if (use == nullptr) return built_in_hover(document, params);
    return Answer{{"contents", {{"kind", "markdown"}, {"value", hover_text(document, *use)}}},
                  {"range", token_range(document.source, use->token)}};
}

// ---- Definition, references, rename ----

[[nodiscard]] Answer definition(const std::string& uri, const Document& document, const Json* params) {
    const Symbol_Use* use = use_at(document, params);
    if (use == nullptr) return nullptr;
    std::int64_t token = declaring_token(document, *use);
    // A name without a declaring token answers null, which an editor takes as no definition found.
    return token >= 0 ? location(uri, document, token) : Answer(nullptr);
}

// The uses of what `use` names, its declaration first among them when `declaration` is set.
[[nodiscard]] std::vector<std::int64_t> uses_of(const Document& document, const Symbol_Use& use,
                                                bool declaration) {
    std::vector<std::int64_t> tokens;
    std::int64_t declared = declaring_token(document, use);
    for (const Symbol_Use& other : document.symbols.uses) {
        // Symbol and field both have to match, so the uses of a field are kept apart from those of
        // its actor or enumeration, and from fields of the same number elsewhere.
        if (other.symbol != use.symbol || other.field != use.field) continue;
        if (other.token == declared && !declaration) continue;
        tokens.push_back(other.token);
    }
    return tokens;
}

[[nodiscard]] Answer references(const std::string& uri, const Document& document, const Json* params) {
    Answer list = Answer::array();
    const Symbol_Use* use = use_at(document, params);
    if (use == nullptr) return list;
    const Json* context = member(params, "context");
    const Json* include = member(context, "includeDeclaration");
    // A missing or malformed flag counts as true, so the declaration is left out only when the
    // client says so with an explicit false.
    bool declaration = include == nullptr || !include->is_boolean() || include->get<bool>();
    for (std::int64_t token : uses_of(document, *use, declaration))
        list.push_back(location(uri, document, token));
    return list;
}

// Why `name` cannot be the new name of what `use` names, or nothing.
[[nodiscard]] std::optional<std::string> refuse_name(const Document& document, const Symbol_Use& use,
                                                     const std::string& name) {
    // The scanner itself judges the name, so the rule here cannot drift from the one scripts are
    // read with. Comparing the token's end with the length catches what follows the name without
    // being a token, such as a trailing space: "Ann " has 4 bytes but its token ends at 3.
    Source_Text scanned = source_scan(name);
    if (scanned.tokens.size() != 1 || scanned.tokens[0].kind != Source_Token_Kind::Name ||
        scanned.tokens[0].end != static_cast<std::int64_t>(name.size())) {
        return "'" + name +
               "' is not a name: a name is a letter or '_' followed by letters, digits and '_', and no "
               "keyword";
    }
    // The name was scanned without the document around it, so words reserved only at level 2 need
    // a test of their own.
    if (document.source.level_2 && source_is_keyword(name, true))
        return "'" + name + "' is a keyword at language level 2";
    std::int64_t taken = analysis_symbol_named(document.symbols, name);
    // Finding the symbol itself is no clash, so a rename to the present name is let through.
    if (taken >= 0 && taken != use.symbol) return "'" + name + "' is already declared";
    return std::nullopt;
}

// JSON-RPC error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
// This code is the language server protocol's own: the request was well formed but could not be
// carried out.
constexpr int request_failed = -32803;

[[nodiscard]] Answer prepare_rename(const Document& document, const Json* params) {
    const Symbol_Use* use = use_at(document, params);
    // The same test as in rename, so that an editor which asks first hears about a field before
    // the user has typed a new name.
    if (use == nullptr || use->field >= 0) return nullptr;
    return Answer{{"range", token_range(document.source, use->token)},
                  {"placeholder", symbol_of(document, *use).name}};
}

void rename(const Json& id, const std::string& uri, const Document& document, const Json* params) {
    const Symbol_Use* use = use_at(document, params);
    if (use == nullptr || use->field >= 0) {
        respond_error(id, request_failed, "only a tale, an actor or a global can be renamed");
        return;
    }
    std::string name = string_at(member(params, "newName"));
    if (std::optional<std::string> refused = refuse_name(document, *use, name)) {
        respond_error(id, request_failed, *refused);
        return;
    }
    Answer edits = Answer::array();
    // The declaration is among the edits, or the script would refer to a name that is no longer
    // declared. All ranges refer to the text as it stands now, and the document kept here is not
    // touched: the editor applies the edits and reports them as a change.
    for (std::int64_t token : uses_of(document, *use, true)) {
        edits.push_back(Answer{{"range", token_range(document.source, token)}, {"newText", name}});
    }
    respond(id, Answer{{"changes", {{uri, std::move(edits)}}}});
}

// ---- Outline and folding ----

// Symbol kinds of the protocol.
constexpr int symbol_kind_module = 2;
constexpr int symbol_kind_class = 5;
constexpr int symbol_kind_field = 8;
constexpr int symbol_kind_enum = 10;
constexpr int symbol_kind_function = 12;
constexpr int symbol_kind_variable = 13;
constexpr int symbol_kind_enum_member = 22;

[[nodiscard]] int symbol_kind(Declaration_Kind kind) {
    switch (kind) {
    case Declaration_Kind::Variable: return symbol_kind_variable;
    case Declaration_Kind::Enumeration: return symbol_kind_enum;
    case Declaration_Kind::Function: return symbol_kind_function;
    case Declaration_Kind::Actor: return symbol_kind_class;
    case Declaration_Kind::Tale: return symbol_kind_module;
    }
    return symbol_kind_variable;
}

[[nodiscard]] Answer document_symbols(const Document& document) {
    Answer list = Answer::array();
    const Source_Text& source = document.source;
    for (const Symbol& symbol : document.symbols.symbols) {
        // A declaration without a name has nothing to show or select, and its token index of below
        // 0 must not reach token_range.
        if (symbol.name_token < 0) continue;
        Answer range = Answer{
            {"start",
             lsp_position(source, source.tokens[static_cast<std::size_t>(symbol.keyword_token)].start)},
            {"end", lsp_position(source, source.tokens[static_cast<std::size_t>(symbol.last_token)].end)}};
        std::string detail = std::string(analysis_declaration_kind_name(symbol.kind));
        if (symbol.kind == Declaration_Kind::Tale)
            detail += ", " + std::to_string(symbol.lines) + (symbol.lines == 1 ? " line" : " lines");
        Answer entry = Answer{{"name", symbol.name},
                              {"detail", detail},
                              {"kind", symbol_kind(symbol.kind)},
                              {"range", range},
                              {"selectionRange", token_range(source, symbol.name_token)}};
        if (!symbol.fields.empty()) {
            Answer children = Answer::array();
            bool actor = symbol.kind == Declaration_Kind::Actor;
            for (const Symbol_Field& field : symbol.fields) {
                children.push_back(Answer{{"name", field.name},
                                          {"detail", actor ? field.value : std::string()},
                                          {"kind", actor ? symbol_kind_field : symbol_kind_enum_member},
                                          {"range", token_range(source, field.token)},
                                          {"selectionRange", token_range(source, field.token)}});
            }
            // The member is added only when there are fields, so other entries carry no empty
            // list.
            entry["children"] = std::move(children);
        }
        list.push_back(std::move(entry));
    }
    return list;
}

[[nodiscard]] Answer folding_ranges(const Document& document) {
    Answer list = Answer::array();
    for (const Symbol_Fold& fold : document.symbols.folds) {
        list.push_back(Answer{{"startLine", fold.first_line - 1}, {"endLine", fold.last_line - 1}});
    }
    return list;
}

// ---- Dispatch ----

[[nodiscard]] Answer capabilities(const Server& server) {
    // The object form may be sent only to a client that announced support for asking first; others
    // get a plain true. The flag therefore has to be read from the initialize request before this
    // is called.
    Answer rename = server.prepare_rename ? Answer{{"prepareProvider", true}} : Answer(true);
    return Answer{{"capabilities",
                   {{"positionEncoding", "utf-16"},
                    {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
                    {"completionProvider", {{"triggerCharacters", {" ", "."}}}},
                    {"hoverProvider", true},
                    {"definitionProvider", true},
                    {"referencesProvider", true},
                    {"renameProvider", rename},
                    {"documentSymbolProvider", true},
                    {"foldingRangeProvider", true}}},
                  {"serverInfo", {{"name", "vorlane"}}}};
}

void open_document(Server& server, const Json* params) {
    const Json* item = member(params, "textDocument");
    std::string uri = string_at(member(item, "uri"));
    // Opening a URI that is already held replaces its text, so no error arises from a repeated
    // open.
    Document& document = server.documents[uri];
    document.text = string_at(member(item, "text"));
    refresh(document);
    analyse(uri, document);
}

// Each change replaces its range (in the text as the changes before it left it) or, without one,
// the whole text.
void change_document(Server& server, const Json* params) {
    std::string uri = string_at(member(member(params, "textDocument"), "uri"));
    const Json* changes = member(params, "contentChanges");
    if (changes == nullptr || !changes->is_array() || changes->empty()) return;
    Document& document = server.documents[uri];
    for (const Json& change : *changes) {
        const Json* range = member(&change, "range");
        std::string text = string_at(member(&change, "text"));
        if (range == nullptr) {
            document.text = std::move(text);
        } else {
            // Offsets come from document.source, which has to describe document.text exactly at
            // this point. Otherwise the replacement would hit other bytes or lie outside the text.
            auto start = static_cast<std::size_t>(text_offset(document.source, member(range, "start")));
            auto end = static_cast<std::size_t>(text_offset(document.source, member(range, "end")));
            // A range given backwards is turned round, as end - start is unsigned and would wrap
            // to a huge length.
            if (end < start) std::swap(start, end);
            document.text.replace(start, end - start, text);
        }
        if (&change != &changes->back()) document.source = source_scan(document.text);
    }
    refresh(document);
    analyse(uri, document);
}

void close_document(Server& server, const Json* params) {
    std::string uri = string_at(member(member(params, "textDocument"), "uri"));
    server.documents.erase(uri);
    // An editor keeps the diagnostics it was last sent, so an empty list clears those of the
    // closed document.
    send(Answer{{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"diagnostics", Answer::array()}}}});
}

// A request (with an id) gets exactly one answer; notifications get none, unknown ones are ignored.
void dispatch(Server& server, const Json& message) {
    const Json* id = member(&message, "id");
    Json id_value = id != nullptr ? *id : Json();
    std::string method = string_at(member(&message, "method"));
    const Json* params = member(&message, "params");
    std::string uri = string_at(member(member(params, "textDocument"), "uri"));
    auto found = server.documents.find(uri);
    // Found before the branches and used only by the request branches at the end, which do not
    // alter the map. The branches that open, change or close a document look it up for themselves.
    const Document* document = found != server.documents.end() ? &found->second : nullptr;
    // This test comes first, so that after shutdown no request is worked on, not even another
    // initialize or shutdown.
    if (id != nullptr && server.shut_down && method != "exit") {
        respond_error(id_value, invalid_request, "the server is shut down");
    } else if (method == "initialize") {
        const Json* rename = member(member(member(params, "capabilities"), "textDocument"), "rename");
        const Json* prepare = member(rename, "prepareSupport");
        // Has to be set before capabilities is called in the next line, which reads it.
        server.prepare_rename = prepare != nullptr && prepare->is_boolean() && prepare->get<bool>();
        respond(id_value, capabilities(server));
    } else if (method == "shutdown") {
        server.shut_down = true;
        respond(id_value, nullptr);
    } else if (method == "textDocument/didOpen") {
        open_document(server, params);
    } else if (method == "textDocument/didChange") {
        change_document(server, params);
    } else if (method == "textDocument/didClose") {
        close_document(server, params);
    } else if (id == nullptr) {
        // A notification this server does not need.
    } else if (document == nullptr && method.starts_with("textDocument/")) {
        respond_error(id_value, request_failed, "the document " + uri + " is not open");
    } else if (method == "textDocument/completion") {
        respond(id_value, completions(*document, member(params, "position")));
    } else if (method == "textDocument/hover") {
        respond(id_value, hover(*document, params));
    } else if (method == "textDocument/definition") {
        respond(id_value, definition(uri, *document, params));
    } else if (method == "textDocument/references") {
        respond(id_value, references(uri, *document, params));
    } else if (method == "textDocument/prepareRename") {
        respond(id_value, prepare_rename(*document, params));
    } else if (method == "textDocument/rename") {
        rename(id_value, uri, *document, params);
    } else if (method == "textDocument/documentSymbol") {
        respond(id_value, document_symbols(*document));
    } else if (method == "textDocument/foldingRange") {
        respond(id_value, folding_ranges(*document));
    } else {
        respond_error(id_value, method_not_found, "unknown method " + method);
    }
}

} // namespace

int run_lsp(const std::vector<std::string>& arguments) {
    const char* help =
        "usage: vorlane lsp\n"
        "\n"
        "Serves one editor over the Language Server Protocol on standard input and output:\n"
        "the check's errors and warnings (with their codes) for every open document as it\n"
        "changes; completion of tales after `jump`, actors and keywords where a statement\n"
        "starts and an actor's fields after `Actor.`; hover, go to definition, references\n"
        "and rename of tales, actors and globals; the outline of a document and the folding\n"
        "of its tales and option blocks. Scripts with errors are served too. Editors start it.\n";
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(help, stdout);
            return 0;
        }
    }
    if (!arguments.empty()) {
        std::fprintf(stderr, "vorlane: lsp takes no arguments\n\n%s", help);
        return 2;
    }
#ifdef _WIN32
    // Content-Length counts bytes: no line-end translation on either stream.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Server server;
    std::string body;
    while (read_message(body)) {
        // With exceptions turned off, bad JSON gives a discarded value instead of ending the
        // server.
        Json parsed = Json::parse(body, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            // The id of an unreadable message is unknown, so the answer carries null. The framing
            // is still intact, because the whole body was read, and the loop goes on with the next
            // message.
            respond_error(nullptr, parse_error, "the message is not a JSON object");
            continue;
        }
        // Handled here and not in dispatch, because only this function can end the process with a
        // status. It is 0 when shutdown came first and 1 otherwise.
        if (string_at(member(&parsed, "method")) == "exit") return server.shut_down ? 0 : 1;
        dispatch(server, parsed);
    }
    // Input that ends without an exit message counts as a failure, even after a shutdown.
    return 1;
}
