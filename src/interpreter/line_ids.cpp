// Stable ids for dialogue lines and options, and the script's string table. An id names a line within
// its tale by what the line says: "<tale>.<hash of the speaker and the text>", with ".<n>" added for
// the n-th repeat of the same text in the tale, so adding, removing or moving other lines, or moving
// the tale, leaves it as it is. Every other statement has an id too, by which a saved state finds
// its place in an edited script (they are not in the string table, and are worked out for one tale
// when a save or a load needs them): an action by
// its actor and action name, any other statement by its kind and the id of the line or option before
// it in the tale, so each stays as it is while the lines around it do.
#include "interpreter/interpreter.h"

#include "main/context.h"
#include "main/text.h"
#include "parser/walk.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Builds either the string table (the ids of lines and options, in the arena, with the CSV) or the ids
// of every statement of one tale.
struct Table_Builder {
    Interpreter* interpreter = nullptr;
    Line_Table* table = nullptr;
    Statement_Ids* statements = nullptr;
    std::string_view tale;
    bool tags = false; // a level-2 script's table has a column of the lines' and options' tags
    std::pmr::string last_line{&context_heap()}; // the id of the line or option last met in the tale
    std::pmr::unordered_map<std::pmr::string, std::int64_t> seen{&context_heap()}; // per tale
};

// 32-bit FNV-1a over the kind, the speaker and the text, each ended by a zero byte.
[[nodiscard]] std::uint32_t line_hash(char kind, std::string_view speaker, std::string_view text) {
    std::uint32_t hash = 2166136261u;
    auto add = [&hash](std::string_view bytes) {
        for (char byte : bytes) {
            hash ^= static_cast<unsigned char>(byte);
            hash *= 16777619u;
        }
        hash ^= 0u;
        hash *= 16777619u;
    };
    add(std::string_view(&kind, 1));
    add(speaker);
    add(text);
    return hash;
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
void append_csv_field(std::pmr::string& csv, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        csv.append(field);
        return;
    }
    csv.push_back('"');
    for (char byte : field) {
        if (byte == '"') csv.push_back('"');
        csv.push_back(byte);
    }
    csv.push_back('"');
}

// The id of a statement of `kind` within the builder's tale, counting repeats.
std::pmr::string add_id(Table_Builder& builder, const void* node, char kind, std::string_view speaker,
                        std::string_view text) {
    std::array<char, 16> hash_text{};
    std::snprintf(hash_text.data(), hash_text.size(), "%08x", line_hash(kind, speaker, text));
    std::pmr::string id(builder.tale, &context_heap());
    id += '.';
    id += hash_text.data();
    std::int64_t& repeats = builder.seen[id];
    repeats += 1;
    if (repeats > 1) {
        id += '.';
        id += std::to_string(repeats);
    }
    if (builder.statements != nullptr) builder.statements->emplace(node, id);
    return id;
}

// One row: id, tale, speaker, kind, the text as written (placeholders and all, so a translation
// carries the same ones) and, at level 2, the tags.
void add_entry(Table_Builder& builder, const void* node, char kind, std::string_view speaker,
               Script_Text line) {
    std::string_view text = script_text_view(line);
    builder.last_line = add_id(builder, node, kind, speaker, text);
    if (builder.table == nullptr) return;
    // The ids live in the arena with the syntax tree they name.
    auto* interned = static_cast<char*>(context_scratch().allocate(builder.last_line.size() + 1, 1));
    std::memcpy(interned, builder.last_line.c_str(), builder.last_line.size() + 1);
    builder.table->ids.emplace(node, interned);
    std::pmr::string& csv = builder.table->csv;
    append_csv_field(csv, interned);
    csv += ',';
    append_csv_field(csv, builder.tale);
    csv += ',';
    append_csv_field(csv, speaker);
    csv += kind == 'l' ? ",line," : ",option,";
    append_csv_field(csv, text);
    if (builder.tags) {
        const AST_Node_Text_Extras* extras = parser_text_extras(*builder.interpreter->parser, line);
        csv += ',';
        append_csv_field(csv, extras != nullptr ? text_or_empty(extras->tags_text) : "");
    }
    csv += "\r\n";
}

// The letter of each kind of statement in its id's hash, by the kind's number.
constexpr std::array<char, 11> statement_letters = {'-', 'c', 's', 'l', 'a', 'i', 't', 'g', 'j', 'w', 'y'};
static_assert(statement_letters.size() == std::variant_size_v<AST_Node_Statement_Tale_Variant>);

// Every line, then each of its options before the statements the option runs.
struct Table_Walk {
    Table_Builder& builder;
    void statement(const AST_Node_Statement_Tale& statement) {
        if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node)) {
            add_entry(builder, dialogue, 'l', text_or_empty(dialogue->actor.identifier), dialogue->line);
            return;
        }
        if (builder.statements == nullptr) return;
        char letter = statement_letters[statement.node.index()];
        if (const auto* action = ast_statement_action(statement.node)) {
            add_id(builder, &statement, letter, text_or_empty(action->actor.identifier),
                   text_or_empty(action->function.identifier));
            return;
        }
        add_id(builder, &statement, letter, "", builder.last_line);
    }
    void enter_option(const AST_Node_Statement_Tale_Dialogue& dialogue,
                      const AST_Node_Statement_Tale_Dialogue_Option& option) {
        add_entry(builder, &option, 'o', text_or_empty(dialogue.actor.identifier), option.line);
    }
};

} // namespace

// Built once per parsed script, on the first request of any interpreter made from it, in the arena.
const Line_Table& interpreter_line_table(Interpreter& interpreter) {
    const Script_Globals& script = *interpreter.script_globals;
    if (script.line_table != nullptr) return *script.line_table;
    std::pmr::memory_resource* arena = &context_scratch();
    void* memory = arena->allocate(sizeof(Line_Table), alignof(Line_Table));
    auto* table = new (memory)
        Line_Table{std::pmr::unordered_map<const void*, const char*>(arena), std::pmr::string(arena)};
    Table_Builder builder;
    builder.interpreter = &interpreter;
    builder.table = table;
    builder.tags = parser_level(*interpreter.parser) == 2;
    table->csv = builder.tags ? "id,tale,speaker,kind,text,tags\r\n" : "id,tale,speaker,kind,text\r\n";
    for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        if (tale == nullptr) continue;
        builder.tale = text_or_empty(tale->identifier);
        builder.seen.clear();
        builder.last_line.clear();
        Table_Walk walk{builder};
        parser_walk_statements(tale->statements, walk);
    }
    script.line_table = table;
    return *table;
}

void interpreter_tale_statement_ids(std::string_view tale,
                                    std::span<const AST_Node_Statement_Tale> statements, Statement_Ids& ids) {
    Table_Builder builder;
    builder.statements = &ids;
    builder.tale = tale;
    Table_Walk walk{builder};
    parser_walk_statements(statements, walk);
}
