#include "main/options.h"

#include "main/context.h"
#include "main/json5.h"
#include "main/output.h"

#include <array>
#include <cstring>
#include <memory_resource>
#include <span>
#include <string_view>
#include <variant>

namespace {

enum class Field_Kind : std::int64_t {
    String = 0,
    Boolean = 1,
    Integer = 2,
    Object = 3, // only the top level: no field holds an object
};

constexpr std::array<std::string_view, 4> field_kind_names = {"string", "boolean", "integer", "object"};
static_assert(field_kind_names.size() == static_cast<std::size_t>(Field_Kind::Object) + 1);

// One field of an option record: its key, its kind and the member it is stored in (the member
// pointer of its kind; the others stay null).
template <typename Record> struct Option_Field {
    std::string_view name;
    Field_Kind kind = Field_Kind::String;
    const char* Record::*text = nullptr;
    bool Record::*flag = nullptr;
    std::int64_t Record::*integer = nullptr;
};

constexpr std::array<Option_Field<Lexer_Options>, 4> lexer_fields = {{
    {.name = "filepath", .kind = Field_Kind::String, .text = &Lexer_Options::filepath},
    {.name = "absolute_filepath", .kind = Field_Kind::Boolean, .flag = &Lexer_Options::absolute_filepath},
    {.name = "error_context_amount",
     .kind = Field_Kind::Integer,
     .integer = &Lexer_Options::error_context_amount},
    {.name = "maximum_amount_of_errors_to_print",
     .kind = Field_Kind::Integer,
     .integer = &Lexer_Options::maximum_amount_of_errors_to_print},
}};

constexpr std::array<Option_Field<Interpreter_Options>, 3> interpreter_fields = {{
    {.name = "print_prefix", .kind = Field_Kind::String, .text = &Interpreter_Options::print_prefix},
    {.name = "maximum_statements_per_step",
     .kind = Field_Kind::Integer,
     .integer = &Interpreter_Options::maximum_statements_per_step},
    {.name = "trace", .kind = Field_Kind::Boolean, .flag = &Interpreter_Options::trace},
}};

// The largest record has four fields; `assigned` below keeps one slot per field.
constexpr std::size_t most_fields = 4;
static_assert(lexer_fields.size() <= most_fields && interpreter_fields.size() <= most_fields);

// A value whose kind is not its field's (or a top level that is not an object).
struct Unsupported_Type_Error {
    Field_Kind expected = Field_Kind::String;
    std::string_view token;
    Json5_Position position;
};

using Option_Error = std::variant<std::monostate, Json5_Error, Unsupported_Type_Error>;

[[nodiscard]] bool is_of_kind(const Json5_Value& value, Field_Kind kind) {
    switch (kind) {
    case Field_Kind::String: return value.kind == Json5_Kind::String;
    case Field_Kind::Boolean: return value.kind == Json5_Kind::Boolean;
    // A fraction, an exponent or a value past the int64 range is no integer for these fields.
    case Field_Kind::Integer: return value.kind == Json5_Kind::Number && value.is_integer && value.fits_int64;
    case Field_Kind::Object: return value.kind == Json5_Kind::Object;
    }
    return false;
}

// Option strings outlive the text they were read from: a NUL-terminated copy in the scratch arena,
// which outlives every lexer and interpreter that holds options.
[[nodiscard]] const char* heap_copy_text(std::string_view text) {
    char* copy = static_cast<char*>(context_scratch().allocate(text.size() + 1, 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

template <typename Record>
void assign_field(Record& record, const Option_Field<Record>& field, const Json5_Value& value) {
    switch (field.kind) {
    case Field_Kind::String: record.*field.text = heap_copy_text(value.string); break;
    case Field_Kind::Boolean: record.*field.flag = value.boolean; break;
    case Field_Kind::Integer: record.*field.integer = value.integer; break;
    case Field_Kind::Object: break;
    }
}

// Reads the members of the top-level object into `record`. Every member is checked before any field
// is assigned, so a failed text copies nothing.
template <typename Record>
[[nodiscard]] Option_Error read_fields(const char* text, std::span<const Option_Field<Record>> fields,
                                       Record& record) {
    std::pmr::monotonic_buffer_resource memory(&context_heap());
    Json5_Result parsed = json5_parse(text, memory);
    if (!parsed.ok) return Json5_Error::Invalid_Data;
    const Json5_Value& top = parsed.value;
    if (!is_of_kind(top, Field_Kind::Object)) {
        return Unsupported_Type_Error{Field_Kind::Object, top.token, json5_position(text, top.token.data())};
    }

    std::array<const Json5_Value*, most_fields> assigned{};
    for (const Json5_Member& member : top.members) {
        for (std::size_t index = 0; index < fields.size(); index += 1) {
            const Option_Field<Record>& field = fields[index];
            if (member.key != field.name) continue;
            if (assigned[index] != nullptr) return Json5_Error::Multiple_Use_Field;
            const Json5_Value& value = member.value;
            if (!is_of_kind(value, field.kind)) {
                return Unsupported_Type_Error{field.kind, value.token,
                                              json5_position(text, value.token.data())};
            }
            assigned[index] = &value;
        }
    }
    for (std::size_t index = 0; index < fields.size(); index += 1) {
        if (assigned[index] != nullptr) assign_field(record, fields[index], *assigned[index]);
    }
    return {};
}

// The token as a double-quoted text on one line: quotes, backslashes and control bytes escaped.
void append_quoted(Text_Builder& builder, std::string_view token) {
    text_append(builder, "\"");
    for (char byte : token) {
        switch (byte) {
        case '"': text_append(builder, "\\\""); break;
        case '\\': text_append(builder, "\\\\"); break;
        case '\n': text_append(builder, "\\n"); break;
        case '\r': text_append(builder, "\\r"); break;
        case '\t': text_append(builder, "\\t"); break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
                text_append_format(builder, "\\x%02X",
                                   static_cast<unsigned>(static_cast<unsigned char>(byte)));
            } else {
                text_append(builder, std::string_view(&byte, 1));
            }
        }
    }
    text_append(builder, "\"");
}

// Unsupported_Type_Error{expected = integer, token = "1.5" (line 1, column 23)}
void append_error(Text_Builder& builder, const Option_Error& error) {
    if (const auto* code = std::get_if<Json5_Error>(&error)) {
        text_append(builder, json5_error_name(*code));
    } else if (const auto* unsupported = std::get_if<Unsupported_Type_Error>(&error)) {
        text_append(builder, "Unsupported_Type_Error{expected = ");
        text_append(builder, field_kind_names[static_cast<std::size_t>(unsupported->expected)]);
        text_append(builder, ", token = ");
        append_quoted(builder, unsupported->token);
        text_append(builder, " (line ");
        text_append_integer(builder, unsupported->position.line);
        text_append(builder, ", column ");
        text_append_integer(builder, unsupported->position.column);
        text_append(builder, ")}");
    }
}

// Prints "Error unmarshaling <which> options: <error>" and a newline on failure.
template <typename Record>
[[nodiscard]] bool options_read(const char* text, Record& options,
                                std::span<const Option_Field<Record>> fields, std::string_view which) {
    library_context_enter();
    options = Record{};
    if (text == nullptr || text[0] == '\0') return true;
    Option_Error error = read_fields(text, fields, options);
    if (error.index() == 0) return true;

    Text_Builder line;
    text_append(line, "Error unmarshaling ");
    text_append(line, which);
    text_append(line, " options: ");
    append_error(line, error);
    text_append(line, "\n");
    text_flush(line);
    return false;
}

} // namespace

bool lexer_options_read(const char* text, Lexer_Options& options) {
    return options_read<Lexer_Options>(text, options, lexer_fields, "lexer");
}

bool parser_options_read(const char* text, Parser_Options& options) {
    return options_read<Parser_Options>(text, options, {}, "parser");
}

bool interpreter_options_read(const char* text, Interpreter_Options& options) {
    return options_read<Interpreter_Options>(text, options, interpreter_fields, "interpreter");
}
