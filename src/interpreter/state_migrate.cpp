// Carrying a saved state into an edited script. The state is rewritten into one of the present script,
// and that text then goes through the same reading and checking as any other, so a state carried over
// obeys every rule a loaded state does and a refused load changes nothing.
//
// Globals and actor fields are matched by name: one that still exists takes its saved value when the
// value is of the kind it holds now (a Number, a String, nil, a bound function; an actor, tale or
// enumeration only as the same one), any other keeps what it holds; one the save lacks keeps what it
// holds (in an interpreter just created, its declared value); one the script lost is dropped. Each
// scope is found by the id of the statement it stands on within its statement list, or else at the
// same position when the statement there is of the same kind and speaker (and not the one that came
// after it, moved up into its place by a deletion); the statements of a chosen
// option by the option's id, or else by its position. A scope that cannot be found is refused, or,
// when the host asks, restarts its tale from the top: the scopes above it in that tale are dropped and
// the fields their lines saved are put back on the actors.
#include "interpreter/state.h"

#include "main/context.h"
#include "main/text.h"
#include "parser/walk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>

namespace {

[[nodiscard]] const Json5_Value* member(const Json5_Value& object, std::string_view key) {
    if (object.kind != Json5_Kind::Object) return nullptr;
    for (const Json5_Member& entry : object.members) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

[[nodiscard]] std::string_view string_member(const Json5_Value& object, std::string_view key) {
    const Json5_Value* value = member(object, key);
    return value != nullptr && value->kind == Json5_Kind::String ? value->string : std::string_view();
}

// The global declared under `name` that held neither a number nor a text once the declarations ran.
[[nodiscard]] const Vorlane_Value* declared_named(const Interpreter& interpreter, std::string_view name) {
    const auto& declared = interpreter.declared_globals;
    auto found = std::lower_bound(
        declared.begin(), declared.end(), name,
        [](const Declared_Global& global, std::string_view key) { return global.name < key; });
    return found != declared.end() && found->name == name ? &found->value : nullptr;
}

// The members of an object by key (the first of a key given twice), for objects of many members.
using Member_Index = std::pmr::unordered_map<std::string_view, const Json5_Value*>;

[[nodiscard]] Member_Index index_members(const Json5_Value* object, std::pmr::memory_resource* memory) {
    Member_Index index(memory);
    if (object == nullptr || object->kind != Json5_Kind::Object) return index;
    index.reserve(object->members.size());
    for (const Json5_Member& entry : object->members)
        index.try_emplace(entry.key, &entry.value);
    return index;
}

[[nodiscard]] const Json5_Value* indexed(const Member_Index& index, std::string_view key) {
    auto found = index.find(key);
    return found != index.end() ? found->second : nullptr;
}

// A value of the state written out again: scalars as they were written, containers member by member.
void copy_json(std::pmr::string& out, const Json5_Value& value) {
    switch (value.kind) {
    case Json5_Kind::Array:
        out += '[';
        for (std::size_t index = 0; index < value.elements.size(); index += 1) {
            if (index > 0) out += ',';
            copy_json(out, value.elements[index]);
        }
        out += ']';
        return;
    case Json5_Kind::Object:
        out += '{';
        for (std::size_t index = 0; index < value.members.size(); index += 1) {
            if (index > 0) out += ',';
            state_write_string(out, value.members[index].key);
            out += ':';
            copy_json(out, value.members[index].value);
        }
        out += '}';
        return;
    default: out.append(value.token.empty() ? std::string_view("null") : value.token); return;
    }
}

[[nodiscard]] std::string_view value_tag(const Json5_Value& value) {
    if (value.kind == Json5_Kind::Null) return "nil";
    if (value.kind != Json5_Kind::Object || value.members.size() != 1) return "";
    std::string_view tag = value.members[0].key;
    return tag == "bytes" ? "string" : tag;
}

// An actor field's saved value when it is of the kind of the field's value in this script, else the
// present one: a field whose declared kind an edit changed takes its new value.
void write_carried(std::pmr::string& out, const Json5_Value* saved, const Vorlane_Value& present) {
    std::pmr::string now(out.get_allocator());
    state_write_value(now, present);
    bool fits = false;
    if (saved != nullptr) {
        switch (present.index()) {
        case 0: fits = saved->kind == Json5_Kind::Null; break;
        case 2: fits = value_tag(*saved) == "function"; break;
        case 3: fits = value_tag(*saved) == "number"; break;
        case 4: fits = value_tag(*saved) == "string"; break;
        default: fits = false; break; // an actor, tale or enumeration: only the one it is now
        }
    }
    if (fits) {
        copy_json(out, *saved);
    } else {
        out += now;
    }
}

// Whether the declaration `name` of this script is of the kind `tag` names ("actor", "tale", "enum").
[[nodiscard]] bool declares(const Interpreter& interpreter, std::string_view tag, std::string_view name) {
    const Vorlane_Value* value = declared_named(interpreter, name);
    if (value == nullptr) return false;
    if (const auto* actor = std::get_if<Vorlane_Actor*>(value))
        return tag == "actor" && text_or_empty((*actor)->name) == name;
    if (const auto* tale = std::get_if<Vorlane_Tale>(value))
        return tag == "tale" && text_or_empty(tale->name) == name;
    if (const auto* enumeration = std::get_if<Vorlane_Enum>(value))
        return tag == "enum" && text_or_empty(enumeration->name) == name;
    return false;
}

// A global's saved value where this script lets it hold that value, else what it holds now. A variable
// that held a number or a text when the declarations ran may hold any value an assignment gives
// (what it names must still be declared); any other global only the one it holds, or a function a
// bind gave it.
void write_carried_global(std::pmr::string& out, const Interpreter& interpreter, std::string_view name,
                          const Json5_Value* saved, const Vorlane_Value& present) {
    bool assignable = declared_named(interpreter, name) == nullptr;
    std::string_view tag = saved != nullptr ? value_tag(*saved) : "";
    bool fits = tag == "function" || (assignable && (tag == "nil" || tag == "number" || tag == "string"));
    if (assignable && (tag == "actor" || tag == "tale" || tag == "enum")) {
        const Json5_Value& named = saved->members[0].value;
        fits = named.kind == Json5_Kind::String && declares(interpreter, tag, named.string);
    }
    if (fits) {
        copy_json(out, *saved);
    } else {
        state_write_value(out, present);
    }
}

[[nodiscard]] std::string_view statement_kind(const AST_Node_Statement_Tale& statement) {
    static constexpr std::array<std::string_view, 11> names = {
        "", "call", "assignment", "line", "action", "if", "if_then", "jump", "join", "wait", "await"};
    static_assert(names.size() == std::variant_size_v<AST_Node_Statement_Tale_Variant>);
    return names[statement.node.index()];
}

[[nodiscard]] std::string_view speaker_of(const AST_Node_Statement_Tale& statement) {
    if (const auto* line = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node))
        return text_or_empty(line->actor.identifier);
    if (const auto* action = ast_statement_action(statement.node))
        return text_or_empty(action->actor.identifier);
    return "";
}

[[nodiscard]] const Vorlane_Tale* tale_named(const Interpreter& interpreter, std::string_view name) {
    const Vorlane_Value* value = declared_named(interpreter, name);
    const auto* tale = value != nullptr ? std::get_if<Vorlane_Tale>(value) : nullptr;
    return tale != nullptr && text_or_empty(tale->name) == name ? tale : nullptr;
}

// The name of the actor a line's speaker names: an actor, or a variable holding one.
[[nodiscard]] std::string_view actor_spoken_by(const Interpreter& interpreter, std::string_view speaker) {
    const Vorlane_Value* value = declared_named(interpreter, speaker);
    Vorlane_Actor* const* actor = value != nullptr ? std::get_if<Vorlane_Actor*>(value) : nullptr;
    return actor != nullptr ? text_or_empty((*actor)->name) : speaker;
}

// A scope of the saved state and where it went.
struct Carried_Scope {
    bool is_tale = false;
    bool kept = false;
    std::pmr::string old_path; // the saved path of the statement it stood on, as a saved line gives it
    std::pmr::string new_path; // the same in the present script
    std::string_view speaker;  // of the statement it stood on
};

struct Migration {
    Interpreter& interpreter;
    const Json5_Value& root;
    State_Load_Policy policy;
    std::pmr::memory_resource* memory;
    std::pmr::string failure{memory};
    std::pmr::string note{memory};
    std::pmr::vector<Scope> scopes{memory}; // the scopes in the present script
    std::pmr::vector<Carried_Scope> carried{memory};
    std::size_t last_restarted = SIZE_MAX; // in `scopes`, the tale scope restarted last
    Statement_Ids tale_ids{memory};        // of the tale being carried, in this script
    // Fields put back by the lines of dropped scopes: actor name and field name to the saved value.
    std::pmr::vector<std::tuple<std::string_view, std::string_view, const Json5_Value*>> restored{memory};
};

[[nodiscard]] std::pmr::string gone(Migration& migration, const Json5_Value* at, std::string_view tale) {
    std::pmr::string what(migration.memory);
    std::string_view kind = at != nullptr ? string_member(*at, "kind") : "";
    std::string_view id = at != nullptr ? string_member(*at, "id") : "";
    std::string_view speaker = at != nullptr ? string_member(*at, "speaker") : "";
    what += "the ";
    what += kind.empty() ? "statement" : kind;
    what += ' ';
    what += id;
    if (!speaker.empty()) {
        what += " (";
        what += speaker;
        what += ')';
    }
    what += " in tale '";
    what += tale;
    what += "' is gone from the script";
    return what;
}

// The index in `statements` of the statement a saved scope stood on; -2 when it is gone.
[[nodiscard]] std::int64_t find_place(Migration& migration,
                                      std::span<const AST_Node_Statement_Tale> statements, std::int64_t index,
                                      const Json5_Value* at) {
    if (index < 0) return index; // before the first statement, or a malformed place the reading refuses
    std::string_view id = at != nullptr ? string_member(*at, "id") : "";
    if (!id.empty()) {
        for (std::size_t position = 0; position < statements.size(); position += 1) {
            if (interpreter_statement_id(migration.tale_ids, statements[position]) == id)
                return static_cast<std::int64_t>(position);
        }
    }
    if (at != nullptr && index < static_cast<std::int64_t>(statements.size())) {
        const AST_Node_Statement_Tale& there = statements[static_cast<std::size_t>(index)];
        std::string_view next = string_member(*at, "next");
        bool slid_in = !next.empty() && interpreter_statement_id(migration.tale_ids, there) == next;
        if (!slid_in && statement_kind(there) == string_member(*at, "kind") &&
            speaker_of(there) == string_member(*at, "speaker"))
            return index;
    }
    return -2;
}

// The statements of the branch a saved scope ran, found on the present opener.
[[nodiscard]] bool find_branch(Migration& migration, const AST_Node_Statement_Tale& opener,
                               const Json5_Value& entry, std::span<const AST_Node_Statement_Tale>& statements,
                               std::int64_t& branch) {
    const Json5_Value* saved = member(entry, "branch");
    if (saved == nullptr || saved->kind != Json5_Kind::Number || !saved->fits_int64) return false;
    branch = saved->integer;
    if (const auto* line = std::get_if<AST_Node_Statement_Tale_Dialogue>(&opener.node)) {
        std::string_view id = string_member(entry, "option");
        for (std::size_t option = 0; option < line->options.size() && !id.empty(); option += 1) {
            auto found = migration.tale_ids.find(&line->options[option]);
            if (found != migration.tale_ids.end() && found->second == id) {
                branch = static_cast<std::int64_t>(option);
                break;
            }
        }
    }
    return state_branch_statements(opener, branch, statements);
}

void append_step(std::pmr::string& path, std::int64_t step) {
    path += ',';
    path += std::to_string(step);
}

// Puts back the tale of the tale scope `tale` at its top: the scopes above it in its tale are dropped.
void restart(Migration& migration, std::size_t tale, std::string_view tale_name,
             const std::pmr::string& why) {
    while (migration.scopes.size() > tale + 1)
        migration.scopes.pop_back();
    migration.scopes[tale].index = -1;
    migration.last_restarted = tale;
    for (std::size_t earlier = migration.carried.size(); earlier > 0; earlier -= 1) {
        Carried_Scope& dropped = migration.carried[earlier - 1];
        dropped.kept = false;
        if (dropped.is_tale) break;
    }
    if (!migration.note.empty()) migration.note += "; ";
    migration.note += "tale '";
    migration.note += tale_name;
    migration.note += "' restarts from the top: ";
    migration.note += why;
}

bool carry_scopes(Migration& migration) {
    const Json5_Value* saved = member(migration.root, "scopes");
    if (saved == nullptr || saved->kind != Json5_Kind::Array) {
        migration.failure = "the scopes are malformed";
        return false;
    }
    std::size_t tale_scope = 0; // in `scopes`, of the tale being carried
    std::string_view tale_name;
    bool skipping = false; // the rest of a restarted tale
    // The paths of the statement the scope below stands on, in the saved script and in this one.
    std::pmr::string old_base(migration.memory);
    std::pmr::string new_base(migration.memory);
    for (const Json5_Value& entry : saved->elements) {
        const Json5_Value* index_value = member(entry, "index");
        if (index_value == nullptr || index_value->kind != Json5_Kind::Number || !index_value->fits_int64 ||
            index_value->integer < -1) {
            migration.failure = "the scopes are malformed";
            return false;
        }
        std::int64_t index = index_value->integer;
        const Json5_Value* place = member(entry, "at");
        if (place != nullptr && place->kind != Json5_Kind::Object) place = nullptr;
        Carried_Scope carried{false, false, std::pmr::string(migration.memory),
                              std::pmr::string(migration.memory),
                              place != nullptr ? string_member(*place, "speaker") : std::string_view()};
        const Json5_Value* branch_value = member(entry, "branch");
        carried.is_tale = branch_value == nullptr;
        if (carried.is_tale) {
            tale_name = string_member(entry, "tale");
            old_base = "[";
            state_write_string(old_base, tale_name);
        } else {
            if (migration.scopes.empty()) {
                migration.failure = "the scopes are malformed";
                return false;
            }
            old_base += ',';
            old_base.append(branch_value->token);
        }
        carried.old_path = old_base + ",";
        carried.old_path.append(index_value->token);
        carried.old_path += ']';
        old_base += ',';
        old_base.append(index_value->token);
        if (!carried.is_tale && skipping) {
            migration.carried.push_back(std::move(carried));
            continue;
        }
        Scope scope;
        if (carried.is_tale) {
            skipping = false;
            const Vorlane_Tale* tale = tale_named(migration.interpreter, tale_name);
            if (tale == nullptr) {
                migration.failure = "the tale '";
                migration.failure += tale_name;
                migration.failure += "' is gone from the script";
                return false;
            }
            tale_scope = migration.scopes.size();
            scope.statements = tale->statements;
            migration.tale_ids.clear();
            interpreter_tale_statement_ids(tale_name, tale->statements, migration.tale_ids);
            new_base = "[";
            state_write_string(new_base, tale_name);
            scope.index = find_place(migration, scope.statements, index, place);
        } else {
            const Scope& below = migration.scopes.back();
            std::int64_t branch = 0;
            bool found = below.index >= 0;
            if (found) {
                scope.statement = below.statements[static_cast<std::size_t>(below.index)];
                found = find_branch(migration, scope.statement, entry, scope.statements, branch);
            }
            scope.index = found ? find_place(migration, scope.statements, index, place) : -2;
            if (found) append_step(new_base, branch);
        }
        migration.scopes.push_back(scope);
        if (scope.index == -2) {
            std::pmr::string why = gone(migration, place, tale_name);
            if (migration.policy != State_Load_Policy::Restart_Tale) {
                migration.failure = why;
                return false;
            }
            migration.carried.push_back(std::move(carried));
            restart(migration, tale_scope, tale_name, why);
            skipping = true;
            continue;
        }
        carried.kept = true;
        carried.new_path = new_base;
        append_step(carried.new_path, scope.index);
        carried.new_path += ']';
        append_step(new_base, scope.index);
        migration.carried.push_back(std::move(carried));
    }
    return true;
}

void write_scopes(Migration& migration, std::pmr::string& out) {
    out += '[';
    for (std::size_t index = 0; index < migration.scopes.size(); index += 1) {
        const Scope& scope = migration.scopes[index];
        if (index > 0) out += ',';
        if (std::holds_alternative<std::monostate>(scope.statement.node)) {
            out += "{\"tale\":";
            const AST_Node_Assignment_Tale* tale = state_tale_of(migration.interpreter, scope.statements);
            state_write_string(out, tale != nullptr ? text_or_empty(tale->identifier) : "");
        } else {
            out += "{\"branch\":";
            out += std::to_string(state_branch_of(scope.statement, scope.statements));
        }
        out += ",\"index\":";
        out += std::to_string(scope.index);
        out += '}';
    }
    out += ']';
}

[[nodiscard]] const Vorlane_Actor* actor_named(const Interpreter& interpreter, std::string_view name) {
    const Vorlane_Value* value = declared_named(interpreter, name);
    Vorlane_Actor* const* actor = value != nullptr ? std::get_if<Vorlane_Actor*>(value) : nullptr;
    return actor != nullptr && text_or_empty((*actor)->name) == name ? *actor : nullptr;
}

// A line's saved map: each field as the actor has it now where the saved value no longer fits its kind.
void write_saved_map(Migration& migration, std::pmr::string& out, const Json5_Value* fields,
                     std::string_view speaker) {
    if (fields == nullptr || fields->kind != Json5_Kind::Object) {
        out += fields != nullptr ? "[]" : "null";
        return;
    }
    const Vorlane_Actor* actor =
        actor_named(migration.interpreter, actor_spoken_by(migration.interpreter, speaker));
    out += '{';
    for (std::size_t index = 0; index < fields->members.size(); index += 1) {
        const Json5_Member& field = fields->members[index];
        if (index > 0) out += ',';
        state_write_string(out, field.key);
        out += ':';
        auto present =
            actor != nullptr ? actor->field_map.find(field.key) : Vorlane_Field_Map::const_iterator();
        if (actor != nullptr && present != actor->field_map.end()) {
            write_carried(out, &field.value, present->second);
        } else {
            copy_json(out, field.value);
        }
    }
    out += '}';
}

// Each saved map goes with its line to that line's new path; the map of a line whose scope was dropped
// is put back on its actor.
void write_saved_fields(Migration& migration, std::pmr::string& out) {
    out += '[';
    const Json5_Value* saved = member(migration.root, "saved_fields");
    bool first = true;
    std::size_t next_scope = 0;
    if (saved != nullptr && saved->kind == Json5_Kind::Array) {
        for (const Json5_Value& entry : saved->elements) {
            const Json5_Value* line = member(entry, "line");
            std::pmr::string path(migration.memory);
            if (line != nullptr) copy_json(path, *line);
            std::size_t scope = next_scope;
            while (scope < migration.carried.size() && migration.carried[scope].old_path != path)
                scope += 1;
            if (scope < migration.carried.size()) {
                next_scope = scope + 1;
                const Carried_Scope& carried = migration.carried[scope];
                if (!carried.kept) {
                    const Json5_Value* fields = member(entry, "fields");
                    if (fields != nullptr && fields->kind == Json5_Kind::Object) {
                        for (const Json5_Member& field : fields->members)
                            migration.restored.emplace_back(
                                actor_spoken_by(migration.interpreter, carried.speaker), field.key,
                                &field.value);
                    }
                    continue;
                }
            }
            if (!first) out += ',';
            first = false;
            out += "{\"line\":";
            if (scope < migration.carried.size()) {
                out += migration.carried[scope].new_path;
            } else {
                out += path;
            }
            out += ",\"fields\":";
            write_saved_map(migration, out, member(entry, "fields"),
                            scope < migration.carried.size() ? migration.carried[scope].speaker
                                                             : std::string_view());
            out += '}';
        }
    }
    out += ']';
}

void write_globals(Migration& migration, std::pmr::string& out) {
    const Member_Index saved = index_members(member(migration.root, "globals"), migration.memory);
    std::pmr::vector<std::pair<std::string_view, const Vorlane_Value*>> globals(migration.memory);
    interpreter_each_global(migration.interpreter, [&](std::string_view name, const Vorlane_Value& value) {
        globals.emplace_back(name, &value);
    });
    std::sort(globals.begin(), globals.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out += '{';
    for (std::size_t index = 0; index < globals.size(); index += 1) {
        if (index > 0) out += ',';
        state_write_string(out, globals[index].first);
        out += ':';
        write_carried_global(out, migration.interpreter, globals[index].first,
                             indexed(saved, globals[index].first), *globals[index].second);
    }
    out += '}';
}

void write_actors(Migration& migration, std::pmr::string& out) {
    const Member_Index saved = index_members(member(migration.root, "actors"), migration.memory);
    std::pmr::vector<Vorlane_Actor*> actors(migration.memory);
    for (const Declared_Global& global : migration.interpreter.declared_globals) {
        Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&global.value);
        if (actor != nullptr && text_or_empty((*actor)->name) == global.name) actors.push_back(*actor);
    }
    out += '{';
    for (std::size_t index = 0; index < actors.size(); index += 1) {
        const Vorlane_Actor& actor = *actors[index];
        std::string_view name = text_or_empty(actor.name);
        const Json5_Value* was = indexed(saved, name);
        if (index > 0) out += ',';
        state_write_string(out, name);
        out += ":{\"id\":";
        const Json5_Value* id = was != nullptr ? member(*was, "id") : nullptr;
        if (id != nullptr && id->kind != Json5_Kind::Object && id->kind != Json5_Kind::Array) {
            copy_json(out, *id);
        } else {
            state_write_number(out, actor.id);
        }
        out += ",\"fields\":{";
        const Json5_Value* fields = was != nullptr ? member(*was, "fields") : nullptr;
        std::pmr::vector<const Vorlane_Field_Map::value_type*> present(migration.memory);
        for (const auto& entry : actor.field_map)
            present.push_back(&entry);
        std::sort(present.begin(), present.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        for (std::size_t field = 0; field < present.size(); field += 1) {
            if (field > 0) out += ',';
            state_write_string(out, present[field]->first);
            out += ':';
            const Json5_Value* value = fields != nullptr ? member(*fields, present[field]->first) : nullptr;
            for (const auto& [speaker, restored, restored_value] : migration.restored) {
                if (speaker == name && restored == present[field]->first) value = restored_value;
            }
            write_carried(out, value, present[field]->second);
        }
        out += "}}";
    }
    out += '}';
}

void write_copied(Migration& migration, std::pmr::string& out, std::string_view key,
                  std::string_view fallback) {
    const Json5_Value* value = member(migration.root, key);
    if (value != nullptr) {
        copy_json(out, *value);
    } else {
        out += fallback;
    }
}

// The visit counts of the tales still declared; a tale that runs is counted at least once per scope of
// it, which also gives a state of a level-1 version of the script the visits its scopes show.
void write_visits(Migration& migration, std::pmr::string& out) {
    std::pmr::vector<std::pair<std::string_view, std::int64_t>> visits(migration.memory);
    const Json5_Value* saved = member(migration.root, "visits");
    if (saved != nullptr && saved->kind == Json5_Kind::Object) {
        for (const Json5_Member& entry : saved->members) {
            const Vorlane_Tale* tale = tale_named(migration.interpreter, entry.key);
            if (tale == nullptr) continue; // the edit took the tale out
            if (entry.value.kind != Json5_Kind::Number || !entry.value.is_integer ||
                !entry.value.fits_int64) {
                visits.emplace_back(text_or_empty(tale->name), 0); // refused as malformed by the reading
                continue;
            }
            visits.emplace_back(text_or_empty(tale->name), entry.value.integer);
        }
    }
    for (const Scope& scope : migration.scopes) {
        if (!std::holds_alternative<std::monostate>(scope.statement.node)) continue;
        const AST_Node_Assignment_Tale* tale = state_tale_of(migration.interpreter, scope.statements);
        if (tale == nullptr) continue;
        std::int64_t scopes = 0;
        for (const Scope& other : migration.scopes) {
            if (std::holds_alternative<std::monostate>(other.statement.node) &&
                other.statements.data() == scope.statements.data())
                scopes += 1;
        }
        std::string_view name = text_or_empty(tale->identifier);
        auto known = std::find_if(visits.begin(), visits.end(),
                                  [&](const auto& entry) { return entry.first == name; });
        if (known == visits.end()) {
            visits.emplace_back(name, scopes);
        } else if (known->second >= 1 && known->second < scopes) {
            known->second = scopes;
        }
    }
    std::sort(visits.begin(), visits.end());
    out += '{';
    for (std::size_t index = 0; index < visits.size(); index += 1) {
        if (index > 0) out += ',';
        state_write_string(out, visits[index].first);
        out += ':';
        out += std::to_string(visits[index].second);
    }
    out += '}';
}

// The once-only options of the script, by their ids.
struct Once_Options {
    const Interpreter& interpreter;
    const Line_Table& table;
    std::pmr::unordered_map<std::string_view, const AST_Node_Statement_Tale_Dialogue_Option*>& by_id;
    void enter_option(const AST_Node_Statement_Tale_Dialogue&,
                      const AST_Node_Statement_Tale_Dialogue_Option& option) {
        if (!interpreter_option_is_once(interpreter, option)) return;
        auto id = table.ids.find(&option);
        if (id != table.ids.end()) by_id.try_emplace(id->second, &option);
    }
};

// The once-only options taken that are still there, found by their ids; an option the edit took out,
// or that is no longer once-only, is dropped (it is offered as open again).
void write_once_taken(Migration& migration, std::pmr::string& out) {
    std::pmr::unordered_set<const AST_Node_Statement_Tale_Dialogue_Option*> options(migration.memory);
    const Json5_Value* saved = member(migration.root, "once_taken");
    if (saved != nullptr && saved->kind == Json5_Kind::Array && !saved->elements.empty()) {
        std::pmr::unordered_map<std::string_view, const AST_Node_Statement_Tale_Dialogue_Option*> by_id(
            migration.memory);
        Once_Options walk{migration.interpreter, interpreter_line_table(migration.interpreter), by_id};
        for (const AST_Node_Declaration& declaration :
             arena_array_view(migration.interpreter.parser->declarations)) {
            if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration))
                parser_walk_statements(tale->statements, walk);
        }
        for (const Json5_Value& entry : saved->elements) {
            auto found = by_id.find(string_member(entry, "id"));
            if (found != by_id.end()) options.insert(found->second);
        }
    }
    state_write_once_taken(out, migration.interpreter, options);
}

// What a level-2 state adds. An answer and the awaited call go with the await: a tale restarted at the
// top of the stack stands on nothing and keeps neither.
void write_level_2(Migration& migration, std::pmr::string& out) {
    out += ",\"visits\":";
    write_visits(migration, out);
    out += ",\"once_taken\":";
    write_once_taken(migration, out);
    out += ",\"answer\":";
    bool restarted_on_top = migration.last_restarted + 1 == migration.scopes.size();
    if (restarted_on_top) {
        out += "null";
    } else {
        write_copied(migration, out, "answer", "null");
    }
    // The line may read otherwise now: its texts are built again when the state is put in place.
    out += ",\"line_texts\":null";
    out += ",\"awaited\":";
    if (restarted_on_top) {
        out += "null";
    } else {
        write_copied(migration, out, "awaited", "null");
    }
}

} // namespace

namespace {

[[nodiscard]] bool is_value(const Json5_Value& value) {
    static constexpr std::array<std::string_view, 7> tags = {"nil",   "number", "string", "function",
                                                             "actor", "tale",   "enum"};
    return std::find(tags.begin(), tags.end(), value_tag(value)) != tags.end();
}

// The parts a rewrite reads are of their shapes, so that nothing malformed is passed over: what a
// value holds is read afterwards with the rest of the state.
[[nodiscard]] const char* malformed_part(const Json5_Value& root) {
    const Json5_Value* globals = member(root, "globals");
    if (globals == nullptr || globals->kind != Json5_Kind::Object) return "the globals are malformed";
    for (const Json5_Member& global : globals->members) {
        if (!is_value(global.value)) return "a value is malformed";
    }
    const Json5_Value* actors = member(root, "actors");
    if (actors == nullptr || actors->kind != Json5_Kind::Object) return "the actors are malformed";
    for (const Json5_Member& actor : actors->members) {
        const Json5_Value* fields = member(actor.value, "fields");
        const Json5_Value* id = member(actor.value, "id");
        if (fields == nullptr || fields->kind != Json5_Kind::Object || id == nullptr ||
            (id->kind != Json5_Kind::Number && id->kind != Json5_Kind::String))
            return "an actor is malformed";
        for (const Json5_Member& field : fields->members) {
            if (!is_value(field.value)) return "a value is malformed";
        }
    }
    const Json5_Value* saved_fields = member(root, "saved_fields");
    if (saved_fields == nullptr || saved_fields->kind != Json5_Kind::Array)
        return "the saved fields are malformed";
    for (const Json5_Value& entry : saved_fields->elements) {
        const Json5_Value* fields = member(entry, "fields");
        if (fields == nullptr || fields->kind != Json5_Kind::Object) return "the saved fields are malformed";
    }
    return nullptr;
}

} // namespace

bool state_migrate(Interpreter& interpreter, const Json5_Value& root, State_Load_Policy policy,
                   std::pmr::memory_resource& memory, std::pmr::string& text, std::pmr::string& note,
                   std::pmr::string& failure) {
    // A state of another script altogether shares no tale with this one. Every tale is a global that
    // holds itself, so the globals name the tales of the script the state was saved from.
    const Json5_Value* saved_globals = member(root, "globals");
    bool shared = false;
    if (saved_globals != nullptr && saved_globals->kind == Json5_Kind::Object) {
        for (const Json5_Member& global : saved_globals->members) {
            if (shared) break;
            shared = value_tag(global.value) == "tale" &&
                     global.value.members[0].value.kind == Json5_Kind::String &&
                     global.value.members[0].value.string == global.key &&
                     tale_named(interpreter, global.key) != nullptr;
        }
    }
    if (!shared) {
        failure = "the state is from another script";
        return false;
    }
    if (const char* malformed = malformed_part(root)) {
        failure = malformed;
        return false;
    }
    Migration migration{interpreter, root, policy, &memory};
    if (!carry_scopes(migration)) {
        failure = migration.failure;
        return false;
    }
    std::pmr::string scopes(&memory), saved_fields(&memory), globals(&memory), actors(&memory);
    write_scopes(migration, scopes);
    write_saved_fields(migration, saved_fields);
    write_globals(migration, globals);
    write_actors(migration, actors);
    bool level_2 = interpreter_is_level_2(interpreter);
    text = "{\"format\":";
    state_write_string(text, state_format_name);
    text += ",\"version\":";
    text += std::to_string(level_2 ? state_format_level_2_version : state_format_version);
    text += ",\"script\":";
    state_write_string(text, state_fingerprint_text(interpreter));
    for (std::string_view key : {"status", "locking_statement", "wait_duration", "chosen_option"}) {
        text += ',';
        state_write_string(text, key);
        text += ':';
        // A tale restarted at the top of the stack stands before its first statement, stopped on nothing.
        if (key == "locking_statement" && migration.last_restarted + 1 == migration.scopes.size()) {
            text += '0';
        } else {
            write_copied(migration, text, key, "null");
        }
    }
    text += ",\"globals\":" + globals + ",\"actors\":" + actors + ",\"scopes\":" + scopes;
    text += ",\"saved_fields\":" + saved_fields + ",\"function_calls\":";
    write_copied(migration, text, "function_calls", "null");
    text += ",\"synchronous_action\":";
    write_copied(migration, text, "synchronous_action", "null");
    text += ",\"background_actions\":";
    write_copied(migration, text, "background_actions", "null");
    if (level_2) write_level_2(migration, text);
    text += '}';
    note = migration.note;
    return true;
}

namespace {

// Every place of a tale with the scopes a state standing there would have.
struct Place_Walk {
    const Statement_Ids& ids;
    std::string_view tale;
    std::vector<std::pair<State_Place, std::vector<Scope>>>& places;
    std::vector<Scope> chain;
    std::vector<std::int64_t> path;

    void record(std::string_view kind, std::string_view id, std::string_view speaker, std::string_view text) {
        State_Place place{std::string(kind),    std::string(id),   std::string(tale),
                          std::string(speaker), std::string(text), path};
        places.emplace_back(std::move(place), chain);
    }
    [[nodiscard]] const AST_Node_Statement_Tale& standing() const {
        return chain.back().statements[static_cast<std::size_t>(chain.back().index)];
    }
    bool enter_statement(const AST_Node_Statement_Tale& statement, std::size_t index) {
        chain.back().index = static_cast<std::int64_t>(index);
        path.push_back(static_cast<std::int64_t>(index));
        std::string_view kind = statement_kind(statement);
        std::string_view text;
        if (const auto* line = std::get_if<AST_Node_Statement_Tale_Dialogue>(&statement.node))
            text = script_text_view(line->line);
        if (const auto* action = ast_statement_action(statement.node))
            text = text_or_empty(action->function.identifier);
        const auto* awaited = std::get_if<AST_Node_Statement_Await>(&statement.node);
        if (awaited != nullptr && awaited->call != nullptr) text = text_or_empty(awaited->call->identifier);
        if (kind == "line" || kind == "action" || kind == "wait" || kind == "join" || kind == "await")
            record(kind, interpreter_statement_id(ids, statement), speaker_of(statement), text);
        return true;
    }
    void leave_statement() { path.pop_back(); }
    void enter_option(const AST_Node_Statement_Tale_Dialogue& dialogue,
                      const AST_Node_Statement_Tale_Dialogue_Option& option) {
        Scope scope;
        scope.statement = standing();
        scope.statements = option.statements;
        scope.index = -1;
        chain.push_back(scope);
        path.push_back(&option - dialogue.options.data());
        auto id = ids.find(&option);
        record("option", id != ids.end() ? std::string_view(id->second) : "",
               text_or_empty(dialogue.actor.identifier), script_text_view(option.line));
    }
    void leave_option() { leave_scope(); }
    // The block or the else branch of the `if` standing, as a scope of its own.
    void enter_branch(std::int64_t branch) {
        Scope scope;
        scope.statement = standing();
        (void)state_branch_statements(scope.statement, branch, scope.statements);
        scope.index = -1;
        chain.push_back(scope);
        path.push_back(branch);
    }
    void leave_scope() {
        chain.pop_back();
        path.pop_back();
    }
    void enter_if(const AST_Node_Expression&) { enter_branch(state_branch_block); }
    void leave_if() { leave_scope(); }
    void enter_else(const AST_Node_Statement_If&) { enter_branch(state_branch_else); }
    void leave_else() { leave_scope(); }
};

} // namespace

std::vector<State_Place> state_lost_places(Interpreter& original, Interpreter& edited) {
    interpreter_complete_declared_globals(original);
    interpreter_complete_declared_globals(edited);
    std::vector<std::pair<State_Place, std::vector<Scope>>> places;
    for (const AST_Node_Declaration& declaration : arena_array_view(original.parser->declarations)) {
        const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration);
        // A tale declared twice is played as its first declaration.
        const Vorlane_Tale* owner =
            tale != nullptr ? tale_named(original, text_or_empty(tale->identifier)) : nullptr;
        if (owner == nullptr || owner->statements.data() != tale->statements.data()) continue;
        Scope top;
        top.statements = tale->statements;
        top.index = -1;
        Statement_Ids ids(&context_heap());
        interpreter_tale_statement_ids(text_or_empty(tale->identifier), tale->statements, ids);
        Place_Walk walk{ids, text_or_empty(tale->identifier), places, {top}, {}};
        parser_walk_statements(tale->statements, walk);
    }
    std::vector<State_Place> lost;
    for (auto& [place, chain] : places) {
        std::pmr::monotonic_buffer_resource memory(&context_heap());
        std::pmr::string text("{\"scopes\":", &memory);
        state_write_scopes(text, original, chain);
        text += '}';
        Json5_Result parsed = json5_parse(text.c_str(), memory, {.raw_bytes_in_strings = true});
        Migration migration{edited, parsed.value, State_Load_Policy::Strict, &memory};
        if (!parsed.ok || !carry_scopes(migration)) lost.push_back(std::move(place));
    }
    return lost;
}
