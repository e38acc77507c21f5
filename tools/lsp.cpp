// `vorlane lsp`: the language server editors start. It reads JSON-RPC messages framed by a
// Content-Length header, keeps the open documents' texts, publishes the check's diagnostics when a
// document opens or changes, and completes tale names after `jump` and actor names where a statement
// starts (first on its line, or after `then`). Documents are synchronised whole. Positions travel as
// UTF-16 code units, as the protocol counts them by default.
#include "lsp.h"

#include "diagnostics.h"
#include "json_writer.h"
#include "main/context.h"
#include "main/json5.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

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

void send(const std::string& body) {
    std::fprintf(stdout, "Content-Length: %zu\r\n\r\n", body.size());
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fflush(stdout);
}

void respond(std::string_view id, const std::string& result) {
    send("{\"jsonrpc\":\"2.0\",\"id\":" + std::string(id) + ",\"result\":" + result + "}");
}

void respond_error(std::string_view id, int code, const std::string& message) {
    send("{\"jsonrpc\":\"2.0\",\"id\":" + std::string(id) + ",\"error\":{\"code\":" + std::to_string(code) +
         ",\"message\":" + json_string(message) + "}}");
}

// ---- Reading the tree of a message ----

[[nodiscard]] const Json5_Value* member(const Json5_Value* object, std::string_view key) {
    if (object == nullptr || object->kind != Json5_Kind::Object) return nullptr;
    for (const Json5_Member& entry : object->members) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

[[nodiscard]] std::string string_at(const Json5_Value* value) {
    return value != nullptr && value->kind == Json5_Kind::String ? std::string(value->string) : std::string();
}

[[nodiscard]] std::int64_t number_at(const Json5_Value* value) {
    return value != nullptr && value->kind == Json5_Kind::Number ? static_cast<std::int64_t>(value->number) : 0;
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

[[nodiscard]] std::string position_json(std::int64_t line, std::int64_t character) {
    return "{\"line\":" + std::to_string(line) + ",\"character\":" + std::to_string(character) + "}";
}

// Lexes and parses the document, publishes its diagnostics and refreshes its names.
void analyse(const std::string& uri, Document& document) {
    std::string text = document.text;
    std::optional<Diagnostic> line_endings = take_out_cr_lf(text, uri);
    Script_Tree tree = parse_quietly(text);
    std::vector<Diagnostic> diagnostics = diagnostics_of(tree, uri);
    if (line_endings) diagnostics.insert(diagnostics.begin(), *line_endings);
    bool clean = diagnostics.empty();
    std::vector<Diagnostic> warnings = warnings_of(tree, uri, Check_Options{});
    std::set<std::string> tales;
    std::set<std::string> actors;
    std::set<std::string> taken;
    if (tree.parser != nullptr) {
        for (const AST_Node_Declaration& declaration : arena_array_view(tree.parser->declarations)) {
            if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration)) {
                if (taken.insert(tale->identifier).second) tales.insert(tale->identifier);
            } else if (const auto* actor = std::get_if<AST_Node_Assignment_Actor>(&declaration)) {
                if (taken.insert(actor->identifier).second) actors.insert(actor->identifier);
            } else if (const auto* variable = std::get_if<AST_Node_Declaration_Variable>(&declaration)) {
                taken.insert(variable->identifier);
            } else if (const auto* enumeration = std::get_if<AST_Node_Assignment_Enum>(&declaration)) {
                taken.insert(enumeration->identifier);
            } else if (const auto* function = std::get_if<AST_Node_Assignment_Function>(&declaration)) {
                taken.insert(function->identifier);
            }
        }
    }
    library_context_release_scratch();

    if (clean) {
        document.clean_tales = tales;
        document.clean_actors = actors;
    }
    document.tales = tales;
    document.tales.insert(document.clean_tales.begin(), document.clean_tales.end());
    document.actors = actors;
    document.actors.insert(document.clean_actors.begin(), document.clean_actors.end());

    diagnostics.insert(diagnostics.end(), warnings.begin(), warnings.end());
    std::string list;
    for (const Diagnostic& diagnostic : diagnostics) {
        std::int64_t line = diagnostic.line > 0 ? diagnostic.line - 1 : 0;
        std::int64_t start_byte = diagnostic.column > 0 ? diagnostic.column - 1 : 0;
        std::int64_t start = utf16_units(line_text(text, line), start_byte);
        std::int64_t end_line = diagnostic.end_line > diagnostic.line ? diagnostic.end_line - 1 : line;
        std::int64_t end_byte = end_line == line ? std::max(diagnostic.end_column - 1, start_byte + 1)
                                                 : std::max<std::int64_t>(diagnostic.end_column - 1, 0);
        std::int64_t end = utf16_units(line_text(text, end_line), end_byte);
        bool warning = diagnostic.severity == "warning";
        std::string message = diagnostic.message + (diagnostic.hint.empty() ? "" : " (" + diagnostic.hint + ")");
        if (!list.empty()) list += ",";
        list += "{\"range\":{\"start\":" + position_json(line, start) + ",\"end\":" + position_json(end_line, end) +
                "},\"severity\":" + (warning ? "2" : "1") + ",\"source\":\"vorlane\",\"code\":" +
                json_string(warning ? diagnostic.code : diagnostic.category) + ",\"message\":" + json_string(message) + "}";
    }
    send("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":" +
         json_string(uri) + ",\"diagnostics\":[" + list + "]}}");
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

[[nodiscard]] std::string completions(const Document& document, const Json5_Value* position) {
    std::int64_t line = number_at(member(position, "line"));
    std::string_view text = line_text(document.text, line);
    std::string_view before = text.substr(0, byte_offset(text, number_at(member(position, "character"))));
    Completion_Context context = completion_context(before);
    const std::set<std::string>* names = context == Completion_Context::Tale    ? &document.tales
                                         : context == Completion_Context::Actor ? &document.actors
                                                                                : nullptr;
    std::string items;
    if (names != nullptr) {
        for (const std::string& name : *names) {
            if (!items.empty()) items += ",";
            items += "{\"label\":" + json_string(name) + ",\"kind\":" +
                     std::to_string(context == Completion_Context::Tale ? item_kind_module : item_kind_class) +
                     ",\"detail\":" + (context == Completion_Context::Tale ? "\"tale\"" : "\"actor\"") + "}";
        }
    }
    return "[" + items + "]";
}

// ---- Dispatch ----

const char* const capabilities = "{\"capabilities\":{\"textDocumentSync\":{\"openClose\":true,\"change\":1},"
                                 "\"completionProvider\":{\"triggerCharacters\":[\" \"]}},"
                                 "\"serverInfo\":{\"name\":\"vorlane\"}}";

// JSON-RPC error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;

void open_document(Server& server, const Json5_Value* params) {
    const Json5_Value* item = member(params, "textDocument");
    std::string uri = string_at(member(item, "uri"));
    Document& document = server.documents[uri];
    document.text = string_at(member(item, "text"));
    analyse(uri, document);
}

// Full synchronisation: the last change carries the whole text.
void change_document(Server& server, const Json5_Value* params) {
    std::string uri = string_at(member(member(params, "textDocument"), "uri"));
    const Json5_Value* changes = member(params, "contentChanges");
    if (changes == nullptr || changes->kind != Json5_Kind::Array || changes->elements.empty()) return;
    Document& document = server.documents[uri];
    document.text = string_at(member(&changes->elements.back(), "text"));
    analyse(uri, document);
}

void close_document(Server& server, const Json5_Value* params) {
    std::string uri = string_at(member(member(params, "textDocument"), "uri"));
    server.documents.erase(uri);
    send("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":" +
         json_string(uri) + ",\"diagnostics\":[]}}");
}

// A request (with an id) gets exactly one answer; notifications get none, unknown ones are ignored.
void dispatch(Server& server, const Json5_Value& message) {
    const Json5_Value* id = member(&message, "id");
    std::string_view id_text = id != nullptr ? id->token : std::string_view();
    std::string method = string_at(member(&message, "method"));
    const Json5_Value* params = member(&message, "params");
    if (id != nullptr && server.shut_down && method != "exit") {
        respond_error(id_text, invalid_request, "the server is shut down");
    } else if (method == "initialize") {
        respond(id_text, capabilities);
    } else if (method == "shutdown") {
        server.shut_down = true;
        respond(id_text, "null");
    } else if (method == "textDocument/didOpen") {
        open_document(server, params);
    } else if (method == "textDocument/didChange") {
        change_document(server, params);
    } else if (method == "textDocument/didClose") {
        close_document(server, params);
    } else if (method == "textDocument/completion") {
        std::string uri = string_at(member(member(params, "textDocument"), "uri"));
        auto found = server.documents.find(uri);
        respond(id_text, found != server.documents.end() ? completions(found->second, member(params, "position")) : "[]");
    } else if (id != nullptr) {
        respond_error(id_text, method_not_found, "unknown method " + method);
    }
}

} // namespace

int run_lsp(const std::vector<std::string>& arguments) {
    const char* help = "usage: vorlane lsp\n"
                       "\n"
                       "Serves one editor over the Language Server Protocol on standard input and output:\n"
                       "the check's errors for every open document as it changes, tale names after `jump`\n"
                       "and actor names where a statement starts as completions. Editors start it.\n";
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
        std::pmr::monotonic_buffer_resource memory;
        Json5_Result parsed = json5_parse(body.c_str(), memory);
        if (!parsed.ok || parsed.value.kind != Json5_Kind::Object) {
            respond_error("null", parse_error, "the message is not a JSON object");
            continue;
        }
        if (string_at(member(&parsed.value, "method")) == "exit") return server.shut_down ? 0 : 1;
        dispatch(server, parsed.value);
    }
    return 1;
}
