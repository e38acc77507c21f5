// The kind of a global by name, as a host reads it to bind the script's functions and actors.
#include "host/interpreter_host.h"

#include <map>
#include <string>
#include <vector>

namespace {

using Global_Kind = Interpreter_Host;

TEST_F(Global_Kind, NamesTheKindOfEveryValue) {
    Script_Host host(R"(
var coins = 3
var greeting = "hello"
enum Mood { Calm, Cross }
function ring(number)
actor Mira { name = "Mira" }
tale main { }
var hero = Mira
var opening = main
var bell = ring
var mood = Mood
var missing = Mira.age
var late = later
var later = 1
var coins = "again"
actor broken { a = 1, b = nowhere }
)");
    struct Row {
        const char* name;
        const char* kind;
    };
    const Row rows[] = {
        {"coins", "number"},
        {"greeting", "string"},
        {"Mood", "enum"},
        {"ring", "function"},
        {"Mira", "actor"},
        {"main", "tale"},
        {"hero", "actor"},
        {"opening", "tale"},
        {"bell", "function"},
        {"mood", "enum"},
        {"missing", "nil"},
        {"later", "number"},
        // Not declared: never written, a failed initializer, an abandoned actor, the wrong case.
        {"nobody", ""},
        {"late", ""},
        {"broken", ""},
        {"mira", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(interpreter_get_global_kind_export(host.interpreter, row.name), row.kind);
    }
    EXPECT_STREQ(interpreter_get_global_kind_export(host.interpreter, nullptr), "");
    EXPECT_STREQ(interpreter_get_global_kind_export(0.0, "coins"), "") << "no interpreter, nothing declared";
}

// The answer is the value the global holds now, not the declaration that made it.
TEST_F(Global_Kind, FollowsTheValueAsItChanges) {
    Script_Host host(R"(
var coins = 3
actor Mira { name = "Mira" }
tale main { coins = "spent" }
)");
    EXPECT_STREQ(interpreter_get_global_kind_export(host.interpreter, "coins"), "number");
    host.start("main");
    EXPECT_STREQ(interpreter_get_global_kind_export(host.interpreter, "coins"), "string");
    EXPECT_STREQ(interpreter_set_global_number_export(host.interpreter, "coins", 1), "");
    EXPECT_STREQ(interpreter_get_global_kind_export(host.interpreter, "coins"), "number");
    // Binding a function replaces whatever the global held: the actor is gone from that name.
    EXPECT_STREQ(interpreter_bind_function_export(host.interpreter, "Mira", 5), "");
    EXPECT_STREQ(interpreter_get_global_kind_export(host.interpreter, "Mira"), "function");
}

// A host that knows nothing of the script binds every function and actor it finds among the globals,
// and the tale's calls reach it with those ids; nothing else is touched.
TEST_F(Global_Kind, LetsAHostBindExactlyTheFunctionsAndActors) {
    Script_Host host(R"(
var coins = 3
function ring(number)
actor Mira { name = "Mira" }
tale main {
    ring(coins)
    Mira: wave()
}
)");
    std::map<std::string, std::string> kinds;
    double count = interpreter_get_number_of_global_symbols_export(host.interpreter);
    double next_id = 10;
    for (double index = 0; index < count; index += 1) {
        std::string name = interpreter_get_global_key_export(host.interpreter, index);
        std::string kind = interpreter_get_global_kind_export(host.interpreter, name.c_str());
        kinds[name] = kind;
        if (kind == "function") {
            EXPECT_STREQ(interpreter_bind_function_export(host.interpreter, name.c_str(), next_id++), "");
        }
        if (kind == "actor") {
            EXPECT_STREQ(interpreter_bind_actor_export(host.interpreter, name.c_str(), next_id++), "");
        }
    }
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                         {"coins", "number"}, {"ring", "function"}, {"Mira", "actor"}, {"main", "tale"}}));
    EXPECT_EQ(host.start("main").message, "");
    std::vector<double> ids; // a host function's id, an action's actor
    while (true) {
        double calls = interpreter_get_number_of_function_calls_export(host.interpreter);
        for (double call = 0; call < calls; call += 1) {
            double actor = interpreter_get_function_call_actor_export(host.interpreter, call);
            ids.push_back(actor == -1 ? interpreter_get_function_call_id_export(host.interpreter, call)
                                      : actor);
        }
        interpreter_function_calls_clear_export(host.interpreter);
        if (interpreter_is_executing_export(host.interpreter) == 0) break;
        host.advance();
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE((ids[0] == 10 && ids[1] == 11) || (ids[0] == 11 && ids[1] == 10)) << ids[0] << " " << ids[1];
    EXPECT_EQ(interpreter_get_global_number_export(host.interpreter, "coins"), 3);
}

} // namespace
