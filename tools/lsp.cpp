// `vorlane lsp`: the language server editors start. It reads JSON-RPC messages framed by a
// Content-Length header, keeps the open documents' texts, publishes the check's diagnostics when a
// document opens or changes, and completes tale names after `jump` and actor names where a statement
// starts (first on its line, or after `then`). Documents are synchronised whole. Positions travel as
// UTF-16 code units, as the protocol counts them by default.
#include "lsp.h"

#include "analysis.h"
#include "vorlane.h"

#include <nlohmann/json.hpp>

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

struct Document {
    std::string text;
    // The names of the last clean parse, kept while an edit in progress cuts the tree short.
    std::set<std::string> clean_tales;
    std::set<std::string> clean_actors;
    std::set<std::string> tales;
    std::set<std::string> actors;
};

struct Server {
    std::map<std::string, Document> documents; // by URI
    bool shut_down = false;
};

// ---- Framing ----

// One message body, or nothing when the input ends. Headers other than Content-Length are skipped,
// and so is a header block without one.
bool read_message(std::string& body) {
    long length = -1;
    std::string header;
    while (true) {
        int byte = std::fgetc(stdin);
        if (byte == EOF) return false;
        if (byte != '\n') {
            if (byte != '\r') header += static_cast<char>(byte);
            continue;
        }
        if (header.empty()) {
            if (length >= 0) break;
            continue;
        }
        constexpr std::string_view name = "content-length:";
        std::string lowered;
        for (char character : header.substr(0, name.size())) lowered += static_cast<char>(std::tolower(character));
        if (lowered == name) length = std::strtol(header.c_str() + name.size(), nullptr, 10);
        header.clear();
    }
    body.assign(static_cast<std::size_t>(length), '\0');
    return std::fread(body.data(), 1, body.size(), stdin) == body.size();
}

void send(const Answer& message) {
    // Texts from a document may hold bytes that are not UTF-8: they are replaced, not a reason to stop.
    std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fprintf(stdout, "Content-Length: %zu\r\n\r\n", body.size());
    std::fwrite(body.data(), 1, body.size(), stdout);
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

[[nodiscard]] std::string_view line_text(const std::string& text, std::int64_t line) {
    std::size_t start = 0;
    for (std::int64_t index = 0; index < line; index += 1) {
        start = text.find('\n', start);
        if (start == std::string::npos) return {};
        start += 1;
    }
    std::size_t end = text.find('\n', start);
    return std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// UTF-16 code units in the first `bytes` bytes of a line: one per code point, two past U+FFFF.
[[nodiscard]] std::int64_t utf16_units(std::string_view line, std::int64_t bytes) {
    std::int64_t units = 0;
    for (std::int64_t index = 0; index < bytes && index < static_cast<std::int64_t>(line.size()); index += 1) {
        auto byte = static_cast<unsigned char>(line[static_cast<std::size_t>(index)]);
        if ((byte & 0xC0) != 0x80) units += (byte >= 0xF0) ? 2 : 1;
    }
    if (bytes > static_cast<std::int64_t>(line.size())) units += bytes - static_cast<std::int64_t>(line.size());
    return units;
}

// The byte offset in a line of a position given in UTF-16 code units.
[[nodiscard]] std::size_t byte_offset(std::string_view line, std::int64_t units) {
    std::size_t index = 0;
    while (index < line.size() && units > 0) {
        auto byte = static_cast<unsigned char>(line[index]);
        std::size_t width = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        units -= byte >= 0xF0 ? 2 : 1;
        index += width;
    }
    return index < line.size() ? index : line.size();
}

// ---- Analysis ----

[[nodiscard]] Answer position_json(std::int64_t line, std::int64_t character) {
    return Answer{{"line", line}, {"character", character}};
}

// The LSP position (from 0, in UTF-16 code units) of a diagnostic's line and byte column (from 1).
[[nodiscard]] Answer lsp_position(const std::string& text, std::int64_t line, std::int64_t column) {
    std::int64_t row = line > 0 ? line - 1 : 0;
    return position_json(row, utf16_units(line_text(text, row), column > 0 ? column - 1 : 0));
}

// Lexes and parses the document, publishes its diagnostics and refreshes its names.
void analyse(const std::string& uri, Document& document) {
    std::string text = document.text;
    std::optional<Diagnostic> line_endings = analysis_take_out_cr_lf(text, uri);
    Check_Options checks;
    Script_Analysis analysis = analysis_analyse(text, uri, &checks);
    vorlane_free();
    if (line_endings) analysis.diagnostics.insert(analysis.diagnostics.begin(), *line_endings);
    std::set<std::string> tales;
    std::set<std::string> actors;
    for (const Declared_Name& declared : analysis.declarations) {
        if (declared.kind == Declaration_Kind::Tale) tales.insert(declared.name);
        if (declared.kind == Declaration_Kind::Actor) actors.insert(declared.name);
    }

    if (analysis.diagnostics.empty()) {
        document.clean_tales = tales;
        document.clean_actors = actors;
    }
    document.tales = tales;
    document.tales.insert(document.clean_tales.begin(), document.clean_tales.end());
    document.actors = actors;
    document.actors.insert(document.clean_actors.begin(), document.clean_actors.end());

    Answer list = Answer::array();
    std::vector<Diagnostic> found = analysis.diagnostics;
    found.insert(found.end(), analysis.warnings.begin(), analysis.warnings.end());
    for (const Diagnostic& diagnostic : found) {
        bool warning = diagnostic.severity == Diagnostic_Severity::Warning;
        list.push_back(Answer{
            {"range",
             {{"start", lsp_position(document.text, diagnostic.line, diagnostic.column)},
              {"end", lsp_position(document.text, diagnostic.end_line, diagnostic.end_column)}}},
            {"severity", diagnostic.severity == Diagnostic_Severity::Error ? 1 : 2},
            {"source", "vorlane"},
            {"code", warning ? diagnostic.code : std::string(analysis_diagnostic_category(diagnostic))},
            {"message", diagnostic.message + (diagnostic.hint.empty() ? "" : " (" + diagnostic.hint + ")")},
        });
    }
    send(Answer{{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"diagnostics", std::move(list)}}}});
}

[[nodiscard]] bool is_name_byte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_';
}

// What the text before the cursor on its line asks for: tales after `jump`, actors where a statement
// starts, nothing inside a string or a comment.
enum class Completion_Context { None, Tale, Actor };

[[nodiscard]] Completion_Context completion_context(std::string_view before) {
    bool in_string = false;
    for (std::size_t index = 0; index < before.size(); index += 1) {
        if (before[index] == '"') in_string = !in_string;
        if (!in_string && before.substr(index, 2) == "//") return Completion_Context::None;
    }
    if (in_string) return Completion_Context::None;
    std::size_t end = before.size();
    while (end > 0 && is_name_byte(before[end - 1])) end -= 1; // the name being typed
    if (end < before.size() && before[end] >= '0' && before[end] <= '9') return Completion_Context::None; // a number
    std::size_t gap = end;
    while (gap > 0 && (before[gap - 1] == ' ' || before[gap - 1] == '\t')) gap -= 1;
    if (gap == 0) return Completion_Context::Actor;
    if (gap == end) return Completion_Context::None;
    std::size_t word = gap;
    while (word > 0 && is_name_byte(before[word - 1])) word -= 1;
    std::string_view previous = before.substr(word, gap - word);
    if (previous == "jump") return Completion_Context::Tale;
    if (previous == "then") return Completion_Context::Actor;
    return Completion_Context::None;
}

// Completion item kinds of the protocol.
constexpr int item_kind_module = 9;
constexpr int item_kind_class = 7;

[[nodiscard]] Answer completions(const Document& document, const Json* position) {
    std::int64_t line = number_at(member(position, "line"));
    std::string_view text = line_text(document.text, line);
    std::string_view before = text.substr(0, byte_offset(text, number_at(member(position, "character"))));
    Completion_Context context = completion_context(before);
    const std::set<std::string>* names = context == Completion_Context::Tale    ? &document.tales
                                         : context == Completion_Context::Actor ? &document.actors
                                                                                : nullptr;
    Answer items = Answer::array();
    if (names != nullptr) {
        bool tale = context == Completion_Context::Tale;
        for (const std::string& name : *names) {
            items.push_back(Answer{{"label", name},
                                   {"kind", tale ? item_kind_module : item_kind_class},
                                   {"detail", tale ? "tale" : "actor"}});
        }
    }
    return items;
}

// ---- Dispatch ----

[[nodiscard]] Answer capabilities() {
    return Answer{{"capabilities",
                   {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
                    {"completionProvider", {{"triggerCharacters", {" "}}}}}},
                  {"serverInfo", {{"name", "vorlane"}}}};
}

// JSON-RPC error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;

void open_document(Server& server, const Json* params) {
    const Json* item = member(params, "textDocument");
    std::string uri = string_at(member(item, "uri"));
    Document& document = server.documents[uri];
    document.text = string_at(member(item, "text"));
    analyse(uri, document);
}

// Full synchronisation: the last change carries the whole text.
void change_document(Server& server, const Json* params) {
    std::string uri = string_at(member(member(params, "textDocument"), "uri"));
    const Json* changes = member(params, "contentChanges");
    if (changes == nullptr || !changes->is_array() || changes->empty()) return;
    Document& document = server.documents[uri];
    document.text = string_at(member(&changes->back(), "text"));
    analyse(uri, document);
}

void close_document(Server& server, const Json* params) {
    std::string uri = string_at(member(member(params, "textDocument"), "uri"));
    server.documents.erase(uri);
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
    if (id != nullptr && server.shut_down && method != "exit") {
        respond_error(id_value, invalid_request, "the server is shut down");
    } else if (method == "initialize") {
        respond(id_value, capabilities());
    } else if (method == "shutdown") {
        server.shut_down = true;
        respond(id_value, nullptr);
    } else if (method == "textDocument/didOpen") {
        open_document(server, params);
    } else if (method == "textDocument/didChange") {
        change_document(server, params);
    } else if (method == "textDocument/didClose") {
        close_document(server, params);
    } else if (method == "textDocument/completion") {
        std::string uri = string_at(member(member(params, "textDocument"), "uri"));
        auto found = server.documents.find(uri);
        respond(id_value, found != server.documents.end() ? completions(found->second, member(params, "position")) : Answer::array());
    } else if (id != nullptr) {
        respond_error(id_value, method_not_found, "unknown method " + method);
    }
}

} // namespace

int run_lsp(const std::vector<std::string>& arguments) {
    const char* help = "usage: vorlane lsp\n"
                       "\n"
                       "Serves one editor over the Language Server Protocol on standard input and output:\n"
                       "the check's errors and warnings (as warnings, with their codes) for every open\n"
                       "document as it changes, tale names after `jump` and actor names where a statement\n"
                       "starts as completions. Editors start it.\n";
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
        Json parsed = Json::parse(body, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            respond_error(nullptr, parse_error, "the message is not a JSON object");
            continue;
        }
        if (string_at(member(&parsed, "method")) == "exit") return server.shut_down ? 0 : 1;
        dispatch(server, parsed);
    }
    return 1;
}
