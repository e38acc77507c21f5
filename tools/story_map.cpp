// The story map: one node per tale, one edge per `jump`, from the analysis layer's outline of the script. The
// graph reads
//
//     // Story map of <file>, written by `vorlane graph`.
//     digraph story {
//         rankdir=LR;
//         node [shape=box, style=rounded];
//         "main" [label="main\n7 lines\nstart", style="rounded,bold", color=darkgreen];
//         "lamp" [label="lamp\n1 line\nends the play", peripheries=2];
//         "lost" [label="lost\n2 lines\nunreachable", style="rounded,dashed", color=grey50,
//         fontcolor=grey50]; "nowhere" [label="nowhere\nnot a tale", shape=octagon, color=red,
//         fontcolor=red]; "main" -> "lamp" [label="if oil > 0 then \"Climb the\ntower.\"\nif weather ==
//         Weather.Storm"]; "main" -> "nowhere" [color=red]; "lamp" -> "main" [label="\"Go back down.\"",
//         constraint=false];
//     }
//
// Tales first, in source order, then the targets that are not tales, then the edges in source order.
// "lines" counts the dialogue lines anywhere in the tale. The play starts in the start tale (`main`
// unless the command names another) and in the entry points a host starts; those are drawn bold
// ("start", "entry point"). A tale no path of jumps from them leads to is "unreachable", drawn dashed.
// A tale "ends the play" when some path through it reaches its end without jumping to a tale, or
// reaches a jump to a declaration that is not a tale (which ends the play; a jump to an undeclared
// name fails and the tale goes on). Every option is offered and no condition is known, so an `if`
// may be passed by and any option taken. An edge's label has one row per enclosing option (its text, after
// `if <condition> then` when it has one) and `if` (its condition), outermost first, each wrapped at
// spaces to about 30 characters. A name declared twice belongs to its first declaration, as in the
// interpreter.
//
// The map reads left to right, from the entries. A jump back to a tale fewer jumps from the entries
// is marked `constraint=false`, so that loops do not fold the map back on itself: every other jump
// points right, and a tale stands at least as many columns right as its fewest jumps from the entries
// (an unreachable tale just before the tales it jumps to). A map of more than 500 tales is drawn
// lighter, in seconds where labels would take minutes: the rows of each jump become its `tooltip`
// (shown on hover in an SVG) instead of its label, `nslimit=0.2` bounds Graphviz's placement work,
// and the header says so.
//
// Drawn around one tale, the map holds that tale's neighbourhood and the jumps among it (with the
// targets that are not tales), laid out by those jumps alone; the marks stay those of the whole story.
#include "story_map.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>

namespace {

// A DOT string: quotes and backslashes escaped, a line break in a text written as the label break `\n`.
[[nodiscard]] std::string dot_string(std::string_view text) {
    std::string quoted = "\"";
    for (char byte : text) {
        if (byte == '"' || byte == '\\') quoted += '\\';
        if (byte == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += byte;
    }
    return quoted + "\"";
}

constexpr std::size_t label_width = 30;

// Characters in UTF-8 text: bytes that do not continue a sequence.
[[nodiscard]] std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The bytes of the first `count` characters of the text.
[[nodiscard]] std::size_t prefix_bytes(std::string_view text, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t seen = 0; bytes < text.size(); bytes += 1) {
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80) {
            if (seen == count) break;
            seen += 1;
        }
    }
    return bytes;
}
// Beyond this many tales Graphviz takes minutes over a map with edge labels (1,000 tales: 5 s, 3,000:
// over a minute and a half); a lighter map stays within seconds.
constexpr std::int64_t light_map_tales = 500;

[[nodiscard]] std::string joined_wrapped(const std::vector<std::string>& rows) {
    std::string text;
    for (std::size_t index = 0; index < rows.size(); index += 1) {
        text += (index > 0 ? "\n" : "") + story_wrapped(rows[index], label_width);
    }
    return text;
}

// The jumps of each tale to tales, forwards (`from` to `to`) or backwards.
using Adjacency = std::unordered_map<std::string_view, std::vector<std::string_view>>;

[[nodiscard]] Adjacency adjacency_of(const Story_Outline& graph, bool forwards) {
    std::set<std::string_view> tales;
    for (const Story_Tale& tale : graph.tales)
        tales.insert(tale.name);
    Adjacency next;
    for (const Story_Jump& jump : graph.jumps) {
        if (!tales.contains(jump.to)) continue;
        if (forwards)
            next[jump.from].push_back(jump.to);
        else
            next[jump.to].push_back(jump.from);
    }
    return next;
}

// Breadth first from `starts`, no further than `depth` jumps (negative: no bound).
[[nodiscard]] std::vector<Story_Distance>
breadth_first(const Adjacency& next, std::span<const std::string> starts, std::int64_t depth) {
    std::vector<Story_Distance> order;
    std::set<std::string_view> seen;
    std::deque<std::pair<std::string_view, std::int64_t>> pending;
    for (const std::string& start : starts) {
        if (seen.insert(start).second) pending.emplace_back(start, 0);
    }
    while (!pending.empty()) {
        auto [tale, jumps] = pending.front();
        pending.pop_front();
        order.push_back({std::string(tale), jumps});
        if (depth >= 0 && jumps >= depth) continue;
        auto found = next.find(tale);
        if (found == next.end()) continue;
        for (std::string_view target : found->second) {
            if (seen.insert(target).second) pending.emplace_back(target, jumps + 1);
        }
    }
    return order;
}

} // namespace

bool story_has_tale(const Story_Outline& graph, std::string_view name) {
    for (const Story_Tale& tale : graph.tales) {
        if (tale.name == name) return true;
    }
    return false;
}

std::vector<Story_Distance> story_reachable(const Story_Outline& graph,
                                            std::span<const std::string> entries) {
    std::vector<std::string> tales;
    for (const std::string& entry : entries) {
        if (story_has_tale(graph, entry)) tales.push_back(entry);
    }
    return breadth_first(adjacency_of(graph, true), tales, -1);
}

std::set<std::string> story_neighbourhood(const Story_Outline& graph, const std::string& tale,
                                          std::int64_t depth) {
    std::set<std::string> near;
    if (!story_has_tale(graph, tale)) return near;
    const std::string starts[] = {tale};
    for (bool forwards : {true, false}) {
        for (const Story_Distance& reached : breadth_first(adjacency_of(graph, forwards), starts, depth)) {
            near.insert(reached.tale);
        }
    }
    return near;
}

std::string story_wrapped(std::string_view text, std::size_t width) {
    if (width == 0) width = 1;
    std::string wrapped;
    std::size_t column = 0; // characters on the line being written
    // Places `piece` on the line, after a space when `spaced`, or on a new line when it does not fit.
    auto place = [&](std::string_view piece, bool spaced) {
        std::size_t length = characters(piece);
        if (column > 0 && column + (spaced ? 1 : 0) + length > width) {
            wrapped += '\n';
            column = 0;
        } else if (column > 0 && spaced) {
            wrapped += ' ';
            column += 1;
        }
        wrapped.append(piece);
        column += length;
    };
    std::size_t line_start = 0;
    while (line_start <= text.size()) {
        std::size_t line_end = std::min(text.find('\n', line_start), text.size());
        std::string_view line = text.substr(line_start, line_end - line_start);
        std::size_t word_start = 0;
        while (word_start < line.size()) {
            std::size_t word_end = std::min(line.find(' ', word_start), line.size());
            std::string_view word = line.substr(word_start, word_end - word_start);
            word_start = word_end + 1;
            if (word.empty()) continue;
            if (characters(word) <= width) {
                place(word, true);
                continue;
            }
            // Too long for a line: broken after its hyphens, and what is still too long cut at the width.
            bool first = true;
            while (!word.empty()) {
                std::size_t hyphen = word.find('-');
                std::string_view part =
                    word.substr(0, hyphen == std::string_view::npos ? word.size() : hyphen + 1);
                if (characters(part) > width) part = word.substr(0, prefix_bytes(word, width));
                place(part, first);
                first = false;
                word.remove_prefix(part.size());
            }
        }
        if (line_end == text.size()) break;
        wrapped += '\n';
        column = 0;
        line_start = line_end + 1;
    }
    return wrapped;
}

std::string story_map_dot(const Story_Outline& graph, const Story_Map_Options& options) {
    std::vector<std::string> entries = {options.start};
    for (const std::string& entry : options.entries)
        entries.push_back(entry);
    std::unordered_map<std::string_view, std::int64_t> distance; // reachable tales and their columns
    std::vector<Story_Distance> reached = story_reachable(graph, entries);
    for (const Story_Distance& tale : reached)
        distance.emplace(tale.tale, tale.jumps);
    std::set<std::string_view> tale_names;
    for (const Story_Tale& tale : graph.tales)
        tale_names.insert(tale.name);

    std::set<std::string> near;
    if (options.around) near = story_neighbourhood(graph, *options.around, options.depth);
    auto drawn = [&](std::string_view tale) { return !options.around || near.contains(std::string(tale)); };

    std::string dot = "// Story map of " + options.file + ", written by `vorlane graph`";
    if (options.around) {
        dot += ": the tales within " + std::to_string(options.depth) +
               (options.depth == 1 ? " jump" : " jumps") + " of " + *options.around;
    }
    std::int64_t drawn_tales = 0;
    for (const Story_Tale& tale : graph.tales)
        drawn_tales += drawn(tale.name) ? 1 : 0;
    bool light = drawn_tales > light_map_tales;
    dot += ".\n";
    if (light)
        dot += "// " + std::to_string(drawn_tales) + " tales: the options of each jump are in its tooltip.\n";
    dot += "digraph story {\n";
    dot += "    rankdir=LR;\n";
    if (light) dot += "    nslimit=0.2;\n";
    dot += "    node [shape=box, style=rounded];\n";
    for (const Story_Tale& tale : graph.tales) {
        if (!drawn(tale.name)) continue;
        std::string label =
            tale.name + "\n" + std::to_string(tale.lines) + (tale.lines == 1 ? " line" : " lines");
        std::string attributes;
        if (tale.name == options.start || (distance.contains(tale.name) && distance.at(tale.name) == 0)) {
            label += tale.name == options.start ? "\nstart" : "\nentry point";
            attributes = ", style=\"rounded,bold\", color=darkgreen";
        } else if (!distance.contains(tale.name)) {
            label += "\nunreachable";
            attributes = ", style=\"rounded,dashed\", color=grey50, fontcolor=grey50";
        }
        if (tale.can_end) {
            label += "\nends the play";
            attributes += ", peripheries=2";
        }
        dot += "    " + dot_string(tale.name) + " [label=" + dot_string(label) + attributes + "];\n";
    }
    std::set<std::string_view> missing;
    for (const Story_Jump& jump : graph.jumps) {
        if (!drawn(jump.from) || tale_names.contains(jump.to) || !missing.insert(jump.to).second) continue;
        dot += "    " + dot_string(jump.to) + " [label=" + dot_string(jump.to + "\nnot a tale") +
               ", shape=octagon, color=red, fontcolor=red];\n";
    }
    for (const Story_Jump& jump : graph.jumps) {
        bool tale = tale_names.contains(jump.to);
        if (!drawn(jump.from) || (tale && !drawn(jump.to))) continue;
        std::vector<std::string> attributes;
        if (!jump.rows.empty())
            attributes.push_back((light ? "tooltip=" : "label=") + dot_string(joined_wrapped(jump.rows)));
        if (!tale) attributes.push_back("color=red");
        auto from = distance.find(jump.from);
        auto to = distance.find(jump.to);
        bool back = from != distance.end() && to != distance.end() && to->second < from->second;
        if (back && !options.around) attributes.push_back("constraint=false");
        dot += "    " + dot_string(jump.from) + " -> " + dot_string(jump.to);
        if (!attributes.empty()) {
            dot += " [";
            for (std::size_t index = 0; index < attributes.size(); index += 1)
                dot += (index > 0 ? ", " : "") + attributes[index];
            dot += "]";
        }
        dot += ";\n";
    }
    dot += "}\n";
    return dot;
}
