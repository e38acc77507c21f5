// `vorlane migrate`: which saves a content patch would refuse. A save stands on a line, an option, an
// action, a wait or a join; in the patched script it finds that place again by the statement's id or,
// where the id changed (a corrected text), at the same position when the statement there is of the
// same kind and speaker. Every place found neither way is listed.
#include "migrate.h"

#include "places.h"
#include "script.h"

#include <cstdio>

namespace {

const char* const migrate_help =
    "usage: vorlane migrate OLD.vl NEW.vl\n"
    "\n"
    "Lists the places a save can stand on in OLD (lines, options, actions, waits, joins) that a save\n"
    "cannot find again in NEW: a save standing on one of them is refused by a strict load, or restarts\n"
    "its tale under the restart_tale policy. A place is found again by its stable id, or at the same\n"
    "position when the statement there is of the same kind and speaker. Exits 0 when no place is\n"
    "lost, 1 when some are or a script has errors, 2 on a usage or file error.\n";

// index, branch, index, ... as "2 > option 1 > 0" ("if" for the statements of an if).
std::string path_text(const Lost_Place& place) {
    std::string text;
    for (std::size_t step = 0; step < place.path.size(); step += 1) {
        std::int64_t value = place.path[step];
        if (step % 2 == 0) {
            text += std::to_string(value);
            continue;
        }
        if (value == -2) {
            text += " > else > "; // level 2: the else of an if block
        } else {
            text += value < 0 ? " > if > " : " > option " + std::to_string(value) + " > ";
        }
    }
    // An option's path ends with its branch.
    if (place.path.size() % 2 == 0 && text.size() >= 3) text.erase(text.size() - 3);
    return text;
}

// The script with its reports printed; the declarations' own messages are left out.
bool read_clean(Script& script, const std::string& path, bool& clean) {
    if (!load(script, path)) return false;
    clean = script.lexically_clean && script.syntactically_clean;
    return true;
}

} // namespace

int run_migrate(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(migrate_help, stdout);
            return 0;
        }
        if (argument.rfind("--", 0) == 0) {
            std::fprintf(stderr, "vorlane: unknown option %s\n\n%s", argument.c_str(), migrate_help);
            return 2;
        }
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "vorlane: %s\n\n%s",
                     arguments.size() < 2 ? "migrate needs OLD and NEW" : "too many arguments", migrate_help);
        return 2;
    }
    Script original;
    Script edited;
    bool original_clean = false;
    bool edited_clean = false;
    if (!read_clean(original, arguments[0], original_clean) ||
        !read_clean(edited, arguments[1], edited_clean))
        return 2;
    if (!original_clean || !edited_clean) return 1;
    std::vector<Lost_Place> lost;
    bool compared = analysis_lost_places(original.source, edited.source, lost);
    if (!compared) return 1;
    if (lost.empty()) {
        std::printf("Every place a save can stand on in %s is found in %s.\n", arguments[0].c_str(),
                    arguments[1].c_str());
        return 0;
    }
    std::printf("%zu place%s a save can stand on in %s %s lost in %s:\n", lost.size(),
                lost.size() == 1 ? "" : "s", arguments[0].c_str(), lost.size() == 1 ? "is" : "are",
                arguments[1].c_str());
    for (const Lost_Place& place : lost) {
        std::string who = place.speaker.empty() ? "" : place.speaker + " ";
        std::string what =
            place.kind == "line" || place.kind == "option" ? "\"" + place.text + "\"" : place.text;
        std::string detail = who + what;
        if (!detail.empty() && detail.back() == ' ') detail.pop_back();
        std::printf("  %s %s in tale '%s' at %s%s%s\n", place.kind.c_str(), place.id.c_str(),
                    place.tale.c_str(), path_text(place).c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    return 1;
}
