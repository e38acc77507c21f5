// Saving and loading the run-time state. The state is one JSON text; where the record holds addresses
// (scopes, the lines that saved actor fields, actors, tales, enumerations) the text holds names and
// paths into the script, so it loads into any interpreter created from the same script text, and
// each place also by the stable id of its statement, so it can be found again in an edited script:
//
//   {"format": "vorlane-state", "version": 2, "script": "<FNV-1a of the script text, hex>",
//    "status": 0, "locking_statement": 1, "wait_duration": 0, "chosen_option": 0,
//    "globals": {"<name>": <value>, ...},
//    "actors": {"<name>": {"id": 3, "fields": {"<field>": <value>, ...}}, ...},  (each actor once)
//    "scopes": [{"tale": "main", "index": 4, "at": <place>},
//               {"branch": 1, "option": "<option id>", "index": 0, "at": <place>}, ...],
//    "saved_fields": [{"line": ["main", 4, 1, 0], "fields": {...}}, ...],
//    "function_calls": [{"function": <value>, "actor": "<name>" or null, "arguments": [<value>, ...]}],
//    "synchronous_action": <action>, "background_actions": [<action>, ...]}
//
// A state of a level-2 script is version 3 and ends in five more parts:
//
//    "visits": {"<tale>": <times started or jumped to>, ...},
//    "once_taken": [{"line": ["main", 4], "option": 0, "id": "<option id>"}, ...],
//    "answer": <the host's answer to the call the tale awaits (stop 6): a Number, a String, or null>,
//    "line_texts": [<the line's text as built>, <each option's>, ...] or null,
//    "awaited": <the call the tale awaits, as a queued call is written> or null
//
// A load queues the awaited call again when the saved queue lacks it (the host took it off the queue
// before it saved), so the host performs it and answers. A state without "awaited" loads as one with
// null.
//
// A level-1 script's state is version 2, byte for byte as it was before there was a level 2.
//
// A value is null (nil) or an object of one member: {"number": 1.5}, {"string": "..."},
// {"bytes": "<hex>"} (a text that is not UTF-8), {"actor": "<name>"}, {"enum": "<name>"},
// {"tale": "<name>"}, {"function": <id>}, and in a queued call's function {"action": "<name>"}.
// Numbers that JSON cannot write are the texts "NaN", "Infinity", "-Infinity" and "-0". An action is
// {"actor": ..., "action": "<name>", "arguments": [...], "duration": <number>}.
// A scope below the first names the branch its opener took: -1 for an if block or an if-then
// statement, -2 for an if block's else, the option's index for the statements of a chosen option; its opener
// is the statement the scope below stands on. A line's path is its tale, then the statement index in each
// enclosing list with the branch taken between them. A place is the statement a scope stands on:
// {"id": "<statement id>", "kind": "line", "speaker": "<actor>", "next": "<id of the next one>"}
// (null before the first statement);
// "option" is given for the statements of a chosen option. A state of version 1 has neither: it
// loads as before, into the same script only.
#include "interpreter/state.h"

#include "main/context.h"
#include "main/text.h"
#include "parser/walk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The search for the dialogue line whose braces are `items`: the walk stops on it, and `path` holds
// index, branch, index, ... down to it.
// The steps of a walk's path below its tale: index, branch, index, ... (the statement's own index is
// pushed by the walker that knows what else to do on entering it).
struct Path_Steps {
    std::pmr::vector<std::int64_t>& path;
};

struct Line_Search : Path_Steps {
    const AST_Node_Actor_Assignment_List_Value* items = nullptr;

    bool enter_statement(const AST_Node_Statement_Tale& statement, std::size_t index) {
        path.push_back(static_cast<std::int64_t>(index));
        const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node);
        return dialogue == nullptr || dialogue->actor.assignment_list.data() != items;
    }
};

struct Writer {
    std::pmr::string& text;
};

void write_raw(Writer& writer, std::string_view raw) {
    writer.text.append(raw);
}

void write_string(Writer& writer, std::string_view string) {
    std::pmr::string& text = writer.text;
    text.push_back('"');
    for (char byte : string) {
        auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            text.push_back('\\');
            text.push_back(byte);
        } else if (code < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            text.append(escape);
        } else {
            text.push_back(byte);
        }
    }
    text.push_back('"');
}

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
[[nodiscard]] bool is_utf8(std::string_view text) {
    static constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            at += 1;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        if ((byte & 0xE0u) == 0xC0u) {
            length = 2;
            code = byte & 0x1Fu;
        } else if ((byte & 0xF0u) == 0xE0u) {
            length = 3;
            code = byte & 0x0Fu;
        } else if ((byte & 0xF8u) == 0xF0u) {
            length = 4;
            code = byte & 0x07u;
        } else {
            return false;
        }
        if (text.size() - at < length) return false;
        for (std::size_t next = 1; next < length; next += 1) {
            auto continuation = static_cast<unsigned char>(text[at + next]);
            if ((continuation & 0xC0u) != 0x80u) return false;
            code = code << 6 | (continuation & 0x3Fu);
        }
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// A String value: its text when it is UTF-8, otherwise its bytes in hexadecimal, so the state stays
// UTF-8 whatever the encoding of the script or of the host's texts.
void write_text_value(Writer& writer, std::string_view text) {
    if (is_utf8(text)) {
        write_raw(writer, "{\"string\":");
        write_string(writer, text);
    } else {
        static constexpr std::string_view digits = "0123456789abcdef";
        write_raw(writer, "{\"bytes\":\"");
        for (char byte : text) {
            auto code = static_cast<unsigned char>(byte);
            writer.text.push_back(digits[code >> 4]);
            writer.text.push_back(digits[code & 0xFu]);
        }
        write_raw(writer, "\"");
    }
    write_raw(writer, "}");
}

void write_integer(Writer& writer, std::int64_t integer) {
    write_raw(writer, std::to_string(integer));
}

// The shortest digits that read back as the same double; what JSON has no numbers for goes as a text.
void write_number(Writer& writer, double number) {
    if (std::isnan(number)) return write_string(writer, "NaN");
    if (std::isinf(number)) return write_string(writer, number > 0 ? "Infinity" : "-Infinity");
    if (number == 0 && std::signbit(number)) return write_string(writer, "-0");
    char digits[40];
    auto written = std::to_chars(digits, digits + sizeof digits, number);
    writer.text.append(digits, written.ptr);
}

void write_key(Writer& writer, std::string_view key) {
    write_string(writer, key);
    write_raw(writer, ":");
}

void write_tagged(Writer& writer, std::string_view tag, std::string_view name) {
    write_raw(writer, "{");
    write_key(writer, tag);
    write_string(writer, name);
    write_raw(writer, "}");
}

void write_value(Writer& writer, const Vorlane_Value& value) {
    switch (value.index()) {
    case 0: write_raw(writer, "null"); return;
    case 1: write_tagged(writer, "enum", text_or_empty(std::get_if<Vorlane_Enum>(&value)->name)); return;
    case 2: {
        const Vorlane_Function& function = *std::get_if<Vorlane_Function>(&value);
        if (const auto* action = std::get_if<const char*>(&function)) {
            write_tagged(writer, "action", text_or_empty(*action));
            return;
        }
        write_raw(writer, "{\"function\":");
        const auto* id = std::get_if<std::int64_t>(&function);
        if (id != nullptr) {
            write_integer(writer, *id);
        } else {
            write_raw(writer, "null");
        }
        write_raw(writer, "}");
        return;
    }
    case 3:
        write_raw(writer, "{\"number\":");
        write_number(writer, *std::get_if<double>(&value));
        write_raw(writer, "}");
        return;
    case 4: write_text_value(writer, text_or_empty(*std::get_if<const char*>(&value))); return;
    case 5:
        write_tagged(writer, "actor", text_or_empty((*std::get_if<Vorlane_Actor*>(&value))->name));
        return;
    case 6: write_tagged(writer, "tale", text_or_empty(std::get_if<Vorlane_Tale>(&value)->name)); return;
    }
}

// Written in the order of the names, so the same state is always the same text.
void write_field_map(Writer& writer, const Vorlane_Field_Map& fields) {
    std::pmr::vector<const Vorlane_Field_Map::value_type*> entries(&context_heap());
    entries.reserve(fields.size());
    for (const auto& entry : fields)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    write_raw(writer, "{");
    for (std::size_t index = 0; index < entries.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_key(writer, entries[index]->first);
        write_value(writer, entries[index]->second);
    }
    write_raw(writer, "}");
}

// Every global, in the order of the names.
void write_globals(Writer& writer, const Interpreter& interpreter) {
    struct Entry {
        std::string_view name;
        const Vorlane_Value* value = nullptr;
    };
    std::pmr::vector<Entry> entries(&context_heap());
    entries.reserve(interpreter_global_count(interpreter));
    interpreter_each_global(const_cast<Interpreter&>(interpreter),
                            [&](std::string_view name, const Vorlane_Value& value) {
                                entries.push_back({name, &value});
                            });
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    write_raw(writer, "{");
    for (std::size_t index = 0; index < entries.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_key(writer, entries[index].name);
        write_value(writer, *entries[index].value);
    }
    write_raw(writer, "}");
}

void write_arguments(Writer& writer, const Vorlane_Arguments& arguments) {
    write_raw(writer, "[");
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_value(writer, arguments[index]);
    }
    write_raw(writer, "]");
}

void write_actor_name(Writer& writer, const Vorlane_Actor* actor) {
    if (actor == nullptr) return write_raw(writer, "null");
    write_string(writer, text_or_empty(actor->name));
}

void write_action(Writer& writer, const Action_Call& call) {
    write_raw(writer, "{\"actor\":");
    write_actor_name(writer, call.actor);
    write_raw(writer, ",\"action\":");
    if (call.action != nullptr) {
        write_string(writer, call.action);
    } else {
        write_raw(writer, "null");
    }
    write_raw(writer, ",\"arguments\":");
    write_arguments(writer, call.arguments);
    write_raw(writer, ",\"duration\":");
    write_number(writer, call.duration);
    write_raw(writer, "}");
}

// The names of the tales the scopes run. A save with few tale scopes finds each in the declarations;
// one with more looks them up in an index built for it.
struct Tale_Names {
    const Interpreter& interpreter;
    std::pmr::unordered_map<const AST_Node_Statement_Tale*, const char*> index{&context_heap()};

    Tale_Names(const Interpreter& of, std::size_t tale_scopes) : interpreter(of) {
        if (tale_scopes <= 4) return;
        for (const auto& [name, value] : interpreter.declared_globals) {
            const auto* tale = std::get_if<Vorlane_Tale>(&value);
            if (tale != nullptr && text_or_empty(tale->name) == name)
                index.try_emplace(tale->statements.data(), tale->name);
        }
    }

    [[nodiscard]] std::string_view name_of(std::span<const AST_Node_Statement_Tale> statements) const {
        if (!index.empty()) {
            auto found = index.find(statements.data());
            return found != index.end() ? text_or_empty(found->second) : "";
        }
        const AST_Node_Assignment_Tale* tale = state_tale_of(interpreter, statements);
        return tale != nullptr ? text_or_empty(tale->identifier) : "";
    }
};

[[nodiscard]] bool is_tale_scope(const Scope& scope) {
    return std::holds_alternative<std::monostate>(scope.statement.node);
}

// The names of the kinds of statement, by the kind's number, as a place gives them.
constexpr std::array<std::string_view, 11> statement_kind_names = {
    "", "call", "assignment", "line", "action", "if", "if_then", "jump", "join", "wait", "await"};
static_assert(statement_kind_names.size() == std::variant_size_v<AST_Node_Statement_Tale_Variant>);

[[nodiscard]] std::string_view speaker_of(const AST_Node_Statement_Tale& statement) {
    if (const auto* line = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node))
        return text_or_empty(line->actor.identifier);
    if (const auto* action = ast_statement_action(statement.node))
        return text_or_empty(action->actor.identifier);
    return "";
}

void write_place(Writer& writer, const Statement_Ids& ids, const Scope& scope) {
    if (scope.index < 0 || scope.index >= static_cast<std::int64_t>(scope.statements.size()))
        return write_raw(writer, "null");
    const AST_Node_Statement_Tale& statement = scope.statements[static_cast<std::size_t>(scope.index)];
    write_raw(writer, "{\"id\":");
    write_string(writer, interpreter_statement_id(ids, statement));
    write_raw(writer, ",\"kind\":");
    write_string(writer, statement_kind_names[statement.node.index()]);
    write_raw(writer, ",\"speaker\":");
    write_string(writer, speaker_of(statement));
    // What comes next, so that a line deleted is not mistaken for the one that took its place.
    write_raw(writer, ",\"next\":");
    auto next = static_cast<std::size_t>(scope.index) + 1;
    write_string(writer,
                 next < scope.statements.size() ? interpreter_statement_id(ids, scope.statements[next]) : "");
    write_raw(writer, "}");
}

// The id of the option whose statements a scope runs, looked up on the line the scope below stands on.
[[nodiscard]] std::string_view option_id(const Statement_Ids& ids, const Scope& below, std::int64_t branch) {
    if (below.index < 0 || below.index >= static_cast<std::int64_t>(below.statements.size()) || branch < 0)
        return "";
    const auto* line = std::get_if<AST_Node_Statement_Tale_Dialogue>(
        &below.statements[static_cast<std::size_t>(below.index)].node);
    if (line == nullptr || branch >= static_cast<std::int64_t>(line->options.size())) return "";
    auto found = ids.find(&line->options[static_cast<std::size_t>(branch)]);
    return found != ids.end() ? std::string_view(found->second) : "";
}

// The ids are worked out for the tales the scopes run, each once, rather than for the whole script.
void write_scopes(Writer& writer, std::span<const Scope> scopes, const Tale_Names& tales) {
    std::pmr::vector<std::pair<const AST_Node_Statement_Tale*, Statement_Ids>> tale_ids(&context_heap());
    const Statement_Ids* ids = nullptr;
    write_raw(writer, "[");
    for (std::size_t index = 0; index < scopes.size(); index += 1) {
        const Scope& scope = scopes[index];
        if (index > 0) write_raw(writer, ",");
        write_raw(writer, "{");
        if (is_tale_scope(scope)) {
            std::string_view name = tales.name_of(scope.statements);
            write_key(writer, "tale");
            write_string(writer, name);
            auto known = std::find_if(tale_ids.begin(), tale_ids.end(), [&scope](const auto& entry) {
                return entry.first == scope.statements.data();
            });
            if (known == tale_ids.end()) {
                tale_ids.emplace_back(scope.statements.data(), Statement_Ids(&context_heap()));
                interpreter_tale_statement_ids(name, scope.statements, tale_ids.back().second);
                known = tale_ids.end() - 1;
            }
            ids = &known->second;
        } else {
            std::int64_t branch = state_branch_of(scope.statement, scope.statements);
            write_key(writer, "branch");
            write_integer(writer, branch);
            if (std::holds_alternative<AST_Node_Statement_Tale_Dialogue>(scope.statement.node)) {
                write_raw(writer, ",\"option\":");
                write_string(writer, ids != nullptr ? option_id(*ids, scopes[index - 1], branch) : "");
            }
        }
        write_raw(writer, ",\"index\":");
        write_integer(writer, scope.index);
        write_raw(writer, ",\"at\":");
        if (ids != nullptr) {
            write_place(writer, *ids, scope);
        } else {
            write_raw(writer, "null");
        }
        write_raw(writer, "}");
    }
    write_raw(writer, "]");
}

// The path of the line whose braces are `items`, found by a search of the script: its tale's name, then
// index, branch, index, ...
void write_line_path(Writer& writer, const Interpreter& interpreter,
                     const AST_Node_Actor_Assignment_List_Value* items) {
    std::pmr::vector<std::int64_t> path(&context_heap());
    for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        if (tale == nullptr) continue;
        Line_Search search{{path}, items};
        if (parser_walk_statements(tale->statements, search)) continue;
        write_raw(writer, "[");
        write_string(writer, text_or_empty(tale->identifier));
        for (std::int64_t step : path) {
            write_raw(writer, ",");
            write_integer(writer, step);
        }
        write_raw(writer, "]");
        return;
    }
    write_raw(writer, "null");
}

// The path of the line scope `at` stands on, read off the scopes from the tale scope below it.
void write_scope_path(Writer& writer, const Interpreter& interpreter, const Tale_Names& tales,
                      std::size_t at) {
    std::size_t bottom = at;
    while (bottom > 0 && !is_tale_scope(interpreter.scopes[bottom]))
        bottom -= 1;
    write_raw(writer, "[");
    write_string(writer, tales.name_of(interpreter.scopes[bottom].statements));
    for (std::size_t index = bottom; index <= at; index += 1) {
        const Scope& scope = interpreter.scopes[index];
        if (index > bottom) {
            write_raw(writer, ",");
            write_integer(writer, state_branch_of(scope.statement, scope.statements));
        }
        write_raw(writer, ",");
        write_integer(writer, scope.index);
    }
    write_raw(writer, "]");
}

// Each saved map belongs to a line a scope stands on, in the order of the scopes.
void write_saved_fields(Writer& writer, const Interpreter& interpreter, const Tale_Names& tales) {
    write_raw(writer, "[");
    std::size_t next_scope = 0;
    for (std::size_t index = 0; index < interpreter.saved_fields.size(); index += 1) {
        const Saved_Fields& saved = interpreter.saved_fields[index];
        if (index > 0) write_raw(writer, ",");
        write_raw(writer, "{\"line\":");
        while (next_scope < interpreter.scopes.size()) {
            const AST_Node_Statement_Tale_Dialogue* line = nullptr;
            const Scope& scope = interpreter.scopes[next_scope];
            if (scope.index >= 0 && scope.index < static_cast<std::int64_t>(scope.statements.size())) {
                line = std::get_if<AST_Node_Statement_Tale_Dialogue>(
                    &scope.statements[static_cast<std::size_t>(scope.index)].node);
            }
            if (line != nullptr && line->actor.assignment_list.data() == saved.items) break;
            next_scope += 1;
        }
        if (next_scope < interpreter.scopes.size()) {
            write_scope_path(writer, interpreter, tales, next_scope);
            next_scope += 1;
        } else {
            write_line_path(writer, interpreter, saved.items);
        }
        write_raw(writer, ",\"fields\":");
        write_field_map(writer, saved.fields);
        write_raw(writer, "}");
    }
    write_raw(writer, "]");
}

void write_header(Writer& writer, const Interpreter& interpreter, std::string_view fingerprint) {
    write_raw(writer, "{\"format\":");
    write_string(writer, state_format_name);
    write_raw(writer, ",\"version\":");
    write_integer(writer,
                  interpreter_is_level_2(interpreter) ? state_format_level_2_version : state_format_version);
    write_raw(writer, ",\"script\":");
    write_string(writer, fingerprint);
    write_raw(writer, ",\"status\":");
    write_integer(writer, static_cast<std::int64_t>(interpreter.status));
    write_raw(writer, ",\"locking_statement\":");
    write_integer(writer, static_cast<std::int64_t>(interpreter.locking_statement));
    write_raw(writer, ",\"wait_duration\":");
    write_number(writer, interpreter.wait_duration);
    write_raw(writer, ",\"chosen_option\":");
    write_integer(writer, interpreter.chosen_option);
}

// Each declared actor once, under its own name (a variable holding an actor names the same record),
// in the order of the names.
void write_actors(Writer& writer, const Interpreter& interpreter) {
    std::pmr::vector<Vorlane_Actor*> actors(&context_heap());
    for (const auto& [name, value] : interpreter.declared_globals) {
        Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&value);
        if (actor != nullptr && text_or_empty((*actor)->name) == name) actors.push_back(*actor);
    }
    std::sort(actors.begin(), actors.end(), [](const Vorlane_Actor* a, const Vorlane_Actor* b) {
        return text_or_empty(a->name) < text_or_empty(b->name);
    });
    write_raw(writer, "{");
    for (std::size_t index = 0; index < actors.size(); index += 1) {
        const Vorlane_Actor& actor = *actors[index];
        if (index > 0) write_raw(writer, ",");
        write_key(writer, text_or_empty(actor.name));
        write_raw(writer, "{\"id\":");
        write_number(writer, actor.id);
        write_raw(writer, ",\"fields\":");
        write_field_map(writer, actor.field_map);
        write_raw(writer, "}");
    }
    write_raw(writer, "}");
}

void write_function_call(Writer& writer, const Function_Call& call) {
    write_raw(writer, "{\"function\":");
    write_value(writer, Vorlane_Value{call.function});
    write_raw(writer, ",\"actor\":");
    write_actor_name(writer, call.actor);
    write_raw(writer, ",\"arguments\":");
    write_arguments(writer, call.arguments);
    write_raw(writer, "}");
}

void write_function_calls(Writer& writer, const Interpreter& interpreter) {
    write_raw(writer, "[");
    for (std::size_t index = 0; index < interpreter.function_calls.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_function_call(writer, interpreter.function_calls[index]);
    }
    write_raw(writer, "]");
}

void write_background_actions(Writer& writer, const Interpreter& interpreter) {
    write_raw(writer, "[");
    for (std::size_t index = 0; index < interpreter.asynchronous_action_calls.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_action(writer, interpreter.asynchronous_action_calls[index]);
    }
    write_raw(writer, "]");
}

// The visit counts, by tale name in the order of the names.
void write_visits(Writer& writer, const Interpreter& interpreter) {
    std::pmr::vector<std::pair<std::string_view, std::int64_t>> visits(
        interpreter.progress->tale_visits.begin(), interpreter.progress->tale_visits.end(), &context_heap());
    std::sort(visits.begin(), visits.end());
    write_raw(writer, "{");
    for (std::size_t index = 0; index < visits.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_key(writer, visits[index].first);
        write_integer(writer, visits[index].second);
    }
    write_raw(writer, "}");
}

// The once-only options taken, found in one walk over the script: each written with the path of its
// line, its index there and its id.
struct Taken_Search : Path_Steps {
    const std::pmr::unordered_set<const AST_Node_Statement_Tale_Dialogue_Option*>& taken;
    const Line_Table& table;
    std::string_view tale;
    std::pmr::vector<std::pmr::string>& entries;

    void enter_statement(const AST_Node_Statement_Tale& statement, std::size_t index) {
        path.push_back(static_cast<std::int64_t>(index));
        const auto* line = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node);
        if (line == nullptr) return;
        for (std::size_t option = 0; option < line->options.size(); option += 1) {
            if (!taken.contains(&line->options[option])) continue;
            std::pmr::string& entry = entries.emplace_back();
            Writer out{entry};
            write_raw(out, "{\"line\":[");
            write_string(out, tale);
            for (std::int64_t step : path) {
                write_raw(out, ",");
                write_integer(out, step);
            }
            write_raw(out, "],\"option\":");
            write_integer(out, static_cast<std::int64_t>(option));
            write_raw(out, ",\"id\":");
            auto id = table.ids.find(&line->options[option]);
            write_string(out, id != table.ids.end() ? std::string_view(id->second) : "");
            write_raw(out, "}");
        }
    }
    void leave_statement() { path.pop_back(); }
    void enter_option(const AST_Node_Statement_Tale_Dialogue& dialogue,
                      const AST_Node_Statement_Tale_Dialogue_Option& option) {
        path.push_back(&option - dialogue.options.data());
    }
    void leave_option() { path.pop_back(); }
    void enter_if(const AST_Node_Expression&) { path.push_back(state_branch_block); }
    void leave_if() { path.pop_back(); }
    void enter_else(const AST_Node_Statement_If&) { path.push_back(state_branch_else); }
    void leave_else() { path.pop_back(); }
};

// In the order of their texts, so that the same state is always written the same.
void write_once_taken(Writer& writer, Interpreter& interpreter,
                      const std::pmr::unordered_set<const AST_Node_Statement_Tale_Dialogue_Option*>& taken) {
    std::pmr::vector<std::pmr::string> entries(&context_heap());
    if (!taken.empty()) {
        std::pmr::vector<std::int64_t> path(&context_heap());
        const Line_Table& table = interpreter_line_table(interpreter);
        for (const AST_Node_Declaration& declaration : arena_array_view(interpreter.parser->declarations)) {
            const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
            if (tale == nullptr) continue;
            Taken_Search search{{path}, taken, table, text_or_empty(tale->identifier), entries};
            parser_walk_statements(tale->statements, search);
        }
    }
    std::sort(entries.begin(), entries.end());
    write_raw(writer, "[");
    for (std::size_t index = 0; index < entries.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        write_raw(writer, entries[index]);
    }
    write_raw(writer, "]");
}

// The texts of the line the tale stands on and of its options as they were built when the tale reached
// it, placeholders filled in; null when the tale stands on no line or the line has no placeholders.
// A load puts them back as they were rather than building them again, which could queue host calls.
void write_line_texts(Writer& writer, const Interpreter& interpreter) {
    const AST_Node_Statement_Tale_Dialogue* line = interpreter_current_dialogue(interpreter);
    auto built = line != nullptr && interpreter.locking_statement == Locking_Statement::Dialogue
                     ? interpreter.progress->built_dialogues.find(line)
                     : interpreter.progress->built_dialogues.end();
    if (built == interpreter.progress->built_dialogues.end()) return write_raw(writer, "null");
    write_raw(writer, "[");
    for (std::size_t index = 0; index <= line->options.size(); index += 1) {
        if (index > 0) write_raw(writer, ",");
        auto option = static_cast<std::int64_t>(index) - 1;
        write_value(writer, Vorlane_Value{interpreter_dialogue_text(interpreter, *line, option)});
    }
    write_raw(writer, "]");
}

// What a level-2 state adds: the visits, the once-only options taken, the host's answer to the call
// the tale awaits (null before the host answers) and that call as the await queued it (null when the
// tale awaits none).
void write_level_2(Writer& writer, Interpreter& interpreter) {
    write_raw(writer, ",\n\"visits\":");
    write_visits(writer, interpreter);
    write_raw(writer, ",\n\"once_taken\":");
    write_once_taken(writer, interpreter, interpreter.progress->once_taken);
    write_raw(writer, ",\n\"answer\":");
    write_value(writer, interpreter.progress->await_answer);
    write_raw(writer, ",\n\"line_texts\":");
    write_line_texts(writer, interpreter);
    write_raw(writer, ",\n\"awaited\":");
    if (const Function_Call* awaited = interpreter_awaited_call(interpreter)) {
        write_function_call(writer, *awaited);
    } else {
        write_raw(writer, "null");
    }
}

void write_state(Writer& writer, Interpreter& interpreter, std::string_view fingerprint) {
    write_header(writer, interpreter, fingerprint);
    write_raw(writer, ",\n\"globals\":");
    write_globals(writer, interpreter);
    write_raw(writer, ",\n\"actors\":");
    write_actors(writer, interpreter);
    std::size_t tale_scopes = 0;
    for (const Scope& scope : interpreter.scopes)
        tale_scopes += is_tale_scope(scope) ? 1 : 0;
    Tale_Names tales(interpreter, tale_scopes);
    write_raw(writer, ",\n\"scopes\":");
    write_scopes(writer, interpreter.scopes, tales);
    write_raw(writer, ",\n\"saved_fields\":");
    write_saved_fields(writer, interpreter, tales);
    write_raw(writer, ",\n\"function_calls\":");
    write_function_calls(writer, interpreter);
    write_raw(writer, ",\n\"synchronous_action\":");
    write_action(writer, interpreter.synchronous_action_call);
    write_raw(writer, ",\n\"background_actions\":");
    write_background_actions(writer, interpreter);
    if (interpreter.progress != nullptr) write_level_2(writer, interpreter);
    write_raw(writer, "}\n");
}

} // namespace

const char* interpreter_save_state(Interpreter& interpreter) {
    interpreter_complete_declared_globals(interpreter);
    interpreter.saved_state.clear();
    std::string fingerprint = state_fingerprint_text(interpreter);
    Writer writer{interpreter.saved_state};
    write_state(writer, interpreter, fingerprint);
    return interpreter.saved_state.c_str();
}

void state_write_string(std::pmr::string& text, std::string_view string) {
    Writer writer{text};
    write_string(writer, string);
}

void state_write_value(std::pmr::string& text, const Vorlane_Value& value) {
    Writer writer{text};
    write_value(writer, value);
}

void state_write_number(std::pmr::string& text, double number) {
    Writer writer{text};
    write_number(writer, number);
}

void state_write_scopes(std::pmr::string& text, Interpreter& interpreter, std::span<const Scope> scopes) {
    Writer writer{text};
    Tale_Names tales(interpreter, 0);
    write_scopes(writer, scopes, tales);
}

void state_write_once_taken(
    std::pmr::string& text, Interpreter& interpreter,
    const std::pmr::unordered_set<const AST_Node_Statement_Tale_Dialogue_Option*>& taken) {
    Writer writer{text};
    write_once_taken(writer, interpreter, taken);
}
