// `vorlane lines`: the string table of a script, for translators and voice-over scripts, and the
// reader of a translated table that `vorlane play --strings` plays with.
#include "lines.h"

#include "analysis.h"
#include "script.h"
#include "vorlane.h"

#include <cstdio>
#include <optional>

namespace {

const char* const lines_help =
    "usage: vorlane lines FILE\n"
    "\n"
    "Writes every dialogue line and option of FILE as CSV (id, tale, speaker, kind, text; RFC 4180\n"
    "quoting). An id names a line within its tale and stays the same when other lines are added,\n"
    "removed or moved. Exits 1 when the script has errors.\n";

// The fields of one RFC 4180 record from `at` on; false at the end of the text or on a stray quote.
bool next_record(const std::string& text, std::size_t& at, std::vector<std::string>& fields) {
    // On return `at` stands after the record's line end, so repeated calls walk through the table.
    // The caller's vector is emptied and filled again for each record.
    fields.clear();
    if (at >= text.size()) return false;
    std::string field;
    bool quoted = false;
    // Stays set after the closing quote, so an empty quoted field cannot be opened a second time.
    bool was_quoted = false;
    while (at < text.size()) {
        char byte = text[at++];
        if (quoted) {
            // Within quotes commas and line ends are plain text, so one record may run over
            // several lines.
            if (byte != '"') {
                field += byte;
            } else if (at < text.size() && text[at] == '"') {
                field += '"';
                at += 1;
            } else {
                quoted = false;
            }
        } else if (byte == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (byte == ',') {
            fields.push_back(field);
            field.clear();
            was_quoted = false;
        } else if (byte == '\n' || byte == '\r') {
            // CR LF is taken as one line end; otherwise each such row would be followed by an
            // empty record.
            if (byte == '\r' && at < text.size() && text[at] == '\n') at += 1;
            break;
        } else {
            field += byte;
        }
    }
    // The last field has no comma after it and is added here. A blank line therefore gives one
    // empty field, not none.
    fields.push_back(field);
    return !quoted;
}

} // namespace

bool read_string_table(const std::string& path, std::map<std::string, std::string>& texts) {
    std::optional<std::string> table = read_script(path);
    return table && read_string_table_text(*table, path, texts);
}

bool read_string_table_text(const std::string& text, const std::string& path,
                            std::map<std::string, std::string>& texts) {
    std::size_t at = 0;
    std::vector<std::string> fields;
    bool header = true;
    std::optional<std::size_t> id_column;
    std::optional<std::size_t> text_column;
    while (at < text.size()) {
        // The loop condition rules out the end of the text, so false can only mean an open quote.
        // Rows read before it stay in `texts`.
        if (!next_record(text, at, fields)) {
            std::fprintf(stderr, "vorlane: %s is not a CSV table (an unclosed quote)\n", path.c_str());
            return false;
        }
        if (header) {
            header = false;
            for (std::size_t column = 0; column < fields.size(); column += 1) {
                // Columns are found by name, so their order is free and further ones are ignored.
                if (fields[column] == "id") id_column = column;
                if (fields[column] == "text") text_column = column;
            }
            if (!id_column || !text_column) break;
            continue;
        }
        // Rows too short for either column and rows without an id, blank lines among them, are
        // passed over. When an id is repeated, the last row wins.
        if (fields.size() > *id_column && fields.size() > *text_column && !fields[*id_column].empty()) {
            texts[fields[*id_column]] = fields[*text_column];
        }
    }
    // An empty table also ends here, having no header row, and is reported as lacking 'id'.
    if (!id_column || !text_column) {
        std::fprintf(stderr,
                     "vorlane: %s has no '%s' column: its first row must name the columns, with 'id' and "
                     "'text' among them, as 'vorlane lines' writes it\n",
                     path.c_str(), !id_column ? "id" : "text");
        return false;
    }
    return true;
}

int run_lines(const std::vector<std::string>& arguments) {
    // Arguments are taken in order, so help wins only over what comes after it. A single dash
    // followed by other letters than h counts as a file name.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(lines_help, stdout);
            return 0;
        }
        if (argument.rfind("--", 0) == 0) {
            std::fprintf(stderr, "vorlane: unknown option %s\n\n%s", argument.c_str(), lines_help);
            return 2;
        }
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "vorlane: %s\n\n%s", arguments.empty() ? "missing FILE" : "too many arguments",
                     lines_help);
        return 2;
    }
    Script script;
    // Status 2 is for wrong usage or a script that cannot be loaded, 1 for a script that loads but
    // has errors.
    if (!load(script, arguments.front())) return 2;
    if (!script.lexically_clean || !script.syntactically_clean) return 1;
    // The declarations run as the interpreter is made; what they print is no part of the table.
    analysis_set_quiet_output(true);
    double interpreter = interpreter_create_export(script.parser, nullptr);
    analysis_set_quiet_output(false);
    if (interpreter == 0.0) return 1;
    std::fputs(interpreter_get_string_table_export(interpreter), stdout);
    return 0;
}
