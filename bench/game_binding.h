#pragma once

// The game's own functions and actors, and the walk over the global snapshot that binds them by name
// as a game does after creating an interpreter: the suite and the fresh-load program bind alike.
#include "vorlane.h"

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::array<std::string_view, 4> game_functions = {"ping", "play_sound", "give_item",
                                                                   "shake"};
inline constexpr std::array<std::string_view, 4> game_actors = {"Mira", "Oskar", "Ada", "Pip"};

inline void bind_globals(double interpreter) {
    double count = interpreter_get_number_of_global_symbols_export(interpreter);
    for (double index = 0; index < count; ++index) {
        if (interpreter_get_global_key_type_export(interpreter, index) != 2) continue;
        const char* name = interpreter_get_global_key_export(interpreter, index);
        for (std::size_t id = 0; id < game_functions.size(); ++id)
            if (game_functions[id] == name)
                (void)interpreter_bind_function_export(interpreter, name, double(id + 1));
        for (std::size_t id = 0; id < game_actors.size(); ++id)
            if (game_actors[id] == name)
                (void)interpreter_bind_actor_export(interpreter, name, double(id + 10));
    }
}
