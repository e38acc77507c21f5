/*
 * Builds benchmark scripts by appending fixed templates to one string and filling them with
 * counters and pseudo-random words. The dialogue, expression and branching generators each start
 * their own Text_Random from the same seed, so their output depends on their arguments alone; the
 * silent and declarations generators draw nothing. Spoken text goes through append_line and
 * append_sentence, which draw from the caller's generator, so adding or removing one draw shifts
 * the random choices that follow it.
 */
#include "script_generator.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 32> words = {
    "the",  "tide",   "is",   "out",     "and",    "a",     "gull",  "cries", "over",  "harbour", "fog",
    "lamp", "keeper", "says", "nothing", "boat",   "rope",  "salt",  "wind",  "north", "late",    "again",
    "we",   "must",   "go",   "now",     "before", "night", "falls", "quiet", "stone", "bell",
};
// bind_globals in bench/game_binding.h looks for these same names in game_actors; an actor renamed
// only here would stay unbound.
constexpr std::array<std::string_view, 4> speakers = {"Mira", "Oskar", "Ada", "Pip"};

// A small linear congruential generator: enough variety for texts, the same sequence every run.
struct Text_Random {
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
};

// The state wraps modulo 2^64 and the top 31 bits are returned. The low bits of such a generator
// repeat with short periods, and callers take small remainders, so the shift keeps those bits away
// from them.
std::uint64_t next(Text_Random& random) {
    random.state = random.state * 6364136223846793005ULL + 1442695040888963407ULL;
    return random.state >> 33;
}

// Appends words until the text holds at least `length` bytes.
void append_sentence(std::string& out, Text_Random& random, std::size_t length) {
    // The length is measured from here because `out` already holds the script so far. Spaces count
    // towards it, the full stop does not: a length of 12 gives at most 20 bytes, as the longest
    // word has 7 letters.
    std::size_t start = out.size();
    while (out.size() - start < length) {
        if (out.size() != start) out += ' ';
        out += words[next(random) % words.size()];
    }
    out += '.';
}

// Leaves the line without a newline, so that the caller can either end it or open an option block
// on it.
void append_line(std::string& out, Text_Random& random, std::int64_t speaker) {
    out += "    ";
    out += speakers[static_cast<std::size_t>(speaker) % speakers.size()];
    out += ": \"";
    // Asks for 40 to 69 bytes; the sentence may run over by part of a word.
    append_sentence(out, random, 40 + next(random) % 30);
    out += '"';
}

void append_actors(std::string& out) {
    for (std::string_view speaker : speakers) {
        out += "actor ";
        out += speaker;
        out += " { name = \"";
        out += speaker;
        out += "\", mood = \"calm\" }\n";
    }
}

// Successive speaker numbers let all four actors speak once before the first returns with the two
// options.
void append_beat(std::string& out, Text_Random& random, std::int64_t beat) {
    append_line(out, random, beat);
    out += "\n    coins += 1\n";
    append_line(out, random, beat + 1);
    out += "\n    trust = trust + 2\n";
    append_line(out, random, beat + 2);
    // A line followed by `if` would take it as its condition: the conditional follows an assignment.
    out += "\n    visits -= 1\n    if coins > 40 then coins = 0\n";
    append_line(out, random, beat + 3);
    out += "\n    mood = coins * 2 - trust\n";
    append_line(out, random, beat);
    out += " {\n        -> \"";
    append_sentence(out, random, 12);
    out += "\"\n        -> \"";
    append_sentence(out, random, 12);
    out += "\"\n    }\n";
}

// Must equal the number of append_line calls in append_beat; the tale count and the total in the
// script's header rest on it.
constexpr std::int64_t lines_per_beat = 5;
constexpr std::int64_t beats_per_tale = 8;

} // namespace

std::int64_t dialogue_script_tale_count(std::int64_t written_lines) {
    std::int64_t per_tale = lines_per_beat * beats_per_tale;
    // Rounds up to whole tales of 40 lines: 100 lines give (100 + 39) / 40 = 3 tales, so 120 lines
    // are written. Zero or less still gives one tale, which keeps tale_0 defined for the variable
    // at the end.
    return written_lines <= 0 ? 1 : (written_lines + per_tale - 1) / per_tale;
}

std::string generate_dialogue_script(std::int64_t written_lines) {
    std::int64_t tales = dialogue_script_tale_count(written_lines);
    std::string out;
    out.reserve(static_cast<std::size_t>(tales * beats_per_tale * 560 + 512));
    Text_Random random;
    out += "// A synthetic story: ";
    out += std::to_string(tales * beats_per_tale * lines_per_beat);
    out += " lines.\nvar coins = 0\nvar trust = 0\nvar visits = 0\nvar mood = 0\n";
    append_actors(out);
    for (std::int64_t tale = 0; tale < tales; ++tale) {
        out += "\ntale tale_";
        out += std::to_string(tale);
        out += " {\n";
        // Adding the tale number moves the first speaker on by one in each tale: tale_0 opens with
        // Mira, tale_1 with Oskar.
        for (std::int64_t beat = 0; beat < beats_per_tale; ++beat)
            append_beat(out, random, tale + beat);
        if (tale + 1 < tales) {
            out += "    jump tale_";
            out += std::to_string(tale + 1);
            out += '\n';
        }
        out += "}\n";
    }
    // Variables holding an actor and a tale, as stories keep them.
    out += "\nvar hero = Mira\nvar opening = tale_0\n";
    return out;
}

std::string generate_expression_script(std::int64_t target_bytes) {
    std::string out;
    // The extra 4096 bytes leave room for the last tale, which can run past the target.
    out.reserve(static_cast<std::size_t>(target_bytes + 4096));
    Text_Random random;
    out += "// A synthetic script heavy in expressions, calls and actions.\n"
           "var score = 1\nvar bonus = 2\nvar level = 3\nvar label = \"start\"\n"
           "function play_sound(string, number, number)\nfunction give_item(string, number)\n"
           "function shake(number)\n"
           "enum Mood { Calm, Wary, Cross }\n";
    append_actors(out);
    // The size is tested only between tales, so the last one is always complete. A target no
    // larger than the declarations gives no tale at all.
    for (std::int64_t tale = 0; static_cast<std::int64_t>(out.size()) < target_bytes; ++tale) {
        std::string number = std::to_string(tale);
        out += "\ntale busy_" + number + " {\n";
        for (int block = 0; block < 4; ++block) {
            std::string small = std::to_string(next(random) % 100);
            std::string speaker(speakers[next(random) % speakers.size()]);
            out += "    score = (score + " + small + ") * 2 - bonus / 4 + level * (3 - bonus)\n";
            out += "    play_sound(\"step\", score + " + small + ", seconds(0.5) * level)\n";
            // The 32 is the size of `words` and must follow it. The three actions differ in form:
            // one with a duration, one without, and one with a duration and `async`.
            out += "    " + speaker + ": walk(score, 4 * bonus, \"" + std::string(words[next(random) % 32]) +
                   "\") for seconds(2)\n";
            out += "    " + speaker + ": wave(\"hello\", -1, level + " + small + ")\n";
            out += "    " + speaker + ": hum(3, bonus * bonus) for seconds(1.5) async\n";
            out += "    if !(score < 100) then score = score / 2 + " + small + "\n";
            out += "    if level >= 2 {\n        bonus -= give_item(\"apple\", 3 + level) + 5\n"
                   "        shake(minutes(0.25) / 60)\n    }\n";
            // Compares with the mood text that append_actors writes; no statement in this script
            // changes that field.
            out += "    if " + speaker + ".mood == \"calm\" then level = level * Mood.Wary + 1\n";
            out += "    wait seconds(0.25) + score / 1000\n    join\n";
        }
        out += "}\n";
    }
    return out;
}

// Counted by hand from the text of generate_silent_script, so the two must change together. With 8
// blocks a tale executes 8 * 7 + 2 = 58 statements.
std::int64_t silent_statements_per_tale(std::int64_t blocks) {
    // Per block: the if and the call in it, the false if-then, the call, the wait of zero, the true
    // if-then and its wait of zero. Then the stopping wait and the jump.
    return blocks * 7 + 2;
}

std::string generate_silent_script(std::int64_t tales, std::int64_t blocks) {
    std::string out;
    // No tale assigns `a`, so its value of 2 fixes which branches run: `a > 1` and `a == 2` hold,
    // `a < 1` does not. The statement count depends on this.
    out +=
        "// A ring of tales whose statements print nothing.\nvar a = 2\nvar b = 5\nfunction ping(number)\n";
    for (std::int64_t tale = 0; tale < tales; ++tale) {
        out += "\ntale silent_" + std::to_string(tale) + " {\n";
        for (std::int64_t block = 0; block < blocks; ++block) {
            out += "    if a > 1 { ping(a) }\n"
                   "    if a < 1 then ping(b)\n"
                   "    ping(b)\n"
                   "    wait 0\n"
                   "    if a == 2 then wait 0\n";
        }
        // The remainder closes the ring: with 64 tales, silent_63 jumps to silent_0, and a single
        // tale jumps to itself. With no tales the loop is never entered, so there is no division
        // by zero.
        out += "    wait 1\n    jump silent_" + std::to_string((tale + 1) % tales) + "\n}\n";
    }
    return out;
}

// Either count may be zero. No tale is written, so a caller that wants to play the script appends
// one.
std::string generate_declarations_script(std::int64_t globals, std::int64_t actors) {
    std::string out;
    out.reserve(static_cast<std::size_t>((globals + actors) * 60));
    for (std::int64_t global = 0; global < globals; ++global) {
        std::string number = std::to_string(global);
        out += "var global_" + number + " = " + number + " * 2 + 1\n";
    }
    for (std::int64_t actor = 0; actor < actors; ++actor) {
        std::string number = std::to_string(actor);
        out += "actor Actor_" + number + " { name = \"Actor " + number +
               "\", mood = \"calm\", age = " + number + " }\n";
    }
    return out;
}

std::string generate_branching_script(std::int64_t tales) {
    if (tales < 1) tales = 1;
    std::string out;
    Text_Random random;
    out += "// A synthetic branching story: " + std::to_string(tales) + " tales.\nvar trust = 0\n";
    append_actors(out);
    // Tale headings and jumps both take their names from here, which keeps every jump target
    // spelled as it is declared.
    auto name = [](std::int64_t tale) {
        return tale == 0 ? std::string("main") : "scene_" + std::to_string(tale);
    };
    auto orphan = [](std::int64_t tale) { return tale % 50 == 25; };
    // Clamps to the last tale first, then steps off an orphan, backwards only if the orphan is the
    // last tale. With 100 tales, 25 becomes 26 and 103 becomes 99.
    auto onwards = [&](std::int64_t tale) { // the tale a jump to `tale` lands on: orphans are passed over
        if (tale >= tales) tale = tales - 1;
        return orphan(tale) ? tale + 1 < tales ? tale + 1 : tale - 1 : tale;
    };
    for (std::int64_t tale = 0; tale < tales; ++tale) {
        out += "\ntale " + name(tale) + " {\n";
        append_line(out, random, tale);
        out += "\n";
        append_line(out, random, tale + 1);
        // The second spoken line is still open here: the last tale ends it plainly, the others
        // continue it with an option block.
        if (tale + 1 == tales) {
            out += "\n}\n";
            continue;
        }
        out += " {\n        -> \"";
        append_sentence(out, random, 24);
        out += "\"\n            jump " + name(onwards(tale + 1)) + "\n";
        // Aims 2 to 7 tales ahead before onwards adjusts the target. The script declares trust as
        // 0 and never assigns it, so this option's condition is false unless the host changes the
        // variable.
        if (tale % 3 == 0 && tale + 2 < tales) {
            out += "        -> if trust > 2 then \"";
            append_sentence(out, random, 30);
            out += "\"\n            jump " +
                   name(onwards(tale + 2 + static_cast<std::int64_t>(next(random) % 6))) + "\n";
        }
        // The first such tale is 27, which loops back to scene_7. Targets end in 7 and orphans in
        // 5, so onwards leaves them unchanged.
        if (tale % 10 == 7 && tale >= 20) {
            out += "        -> \"";
            append_sentence(out, random, 16);
            out += "\"\n            if trust < 1 {\n                jump " + name(onwards(tale - 20)) +
                   "\n            }\n";
        }
        // This option has no jump, so choosing it lets the tale run out: 39, 79 and so on.
        if (tale % 40 == 39) {
            out += "        -> \"";
            append_sentence(out, random, 12);
            out += "\"\n";
        }
        out += "    }\n}\n";
    }
    return out;
}
