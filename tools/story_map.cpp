// The story map: one node per tale, one edge per `jump`, built from the syntax tree. The graph reads
//
//     // Story map of <file>, written by `vorlane graph`.
//     digraph story {
//         node [shape=box, style=rounded];
//         "main" [label="main\n7 lines\nentry point", style="rounded,bold", color=darkgreen];
//         "lamp" [label="lamp\n1 line"];
//         "lost" [label="lost\n2 lines\nunreachable", style="rounded,dashed", color=grey50, fontcolor=grey50];
//         "nowhere" [label="nowhere\nnot a tale", shape=octagon, color=red, fontcolor=red];
//         "main" -> "lamp" [label="if oil > 0 then \"Climb the tower.\"\nif weather == Weather.Storm"];
//         "main" -> "nowhere" [color=red];
//     }
//
// Tales first, in source order, then the targets that are not tales, then the edges in source order.
// "lines" counts the dialogue lines anywhere in the tale. An edge's label has one row per enclosing
// option (its text, after `if <condition> then` when it has one) and `if` (its condition), outermost
// first. An entry point is a tale no other tale
// jumps to; a tale is unreachable when no path from an entry point leads to it. A name declared twice
// belongs to its first declaration, as in the interpreter (the analysis layer's outline says which).
#include "story_map.h"

#include <map>
#include <set>
#include <vector>

namespace {

// A DOT string: quotes and backslashes escaped, a line break in a text written as the label break `\n`.
[[nodiscard]] std::string dot_string(const std::string& text) {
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

[[nodiscard]] std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (std::size_t index = 0; index < rows.size(); index += 1) text += (index > 0 ? "\n" : "") + rows[index];
    return text;
}

} // namespace

std::string story_map_dot(const Story_Outline& map, const std::string& file) {

    std::set<std::string> tale_names;
    for (const Story_Tale& tale : map.tales) tale_names.insert(tale.name);
    std::map<std::string, std::vector<std::string>> targets; // tale -> the tales it jumps to
    std::set<std::string> entered;                             // tales another tale jumps to
    for (const Story_Jump& jump : map.jumps) {
        targets[jump.from].push_back(jump.to);
        if (jump.to != jump.from) entered.insert(jump.to);
    }
    std::set<std::string> reached;
    std::vector<std::string> pending;
    for (const Story_Tale& tale : map.tales) {
        if (!entered.contains(tale.name)) pending.push_back(tale.name);
    }
    while (!pending.empty()) {
        std::string name = pending.back();
        pending.pop_back();
        if (!reached.insert(name).second) continue;
        for (const std::string& target : targets[name]) {
            if (tale_names.contains(target)) pending.push_back(target);
        }
    }

    std::string dot = "// Story map of " + file + ", written by `vorlane graph`.\n";
    dot += "digraph story {\n";
    dot += "    node [shape=box, style=rounded];\n";
    for (const Story_Tale& tale : map.tales) {
        std::string label = tale.name + "\n" + std::to_string(tale.lines) + (tale.lines == 1 ? " line" : " lines");
        std::string attributes;
        if (!entered.contains(tale.name)) {
            label += "\nentry point";
            attributes = ", style=\"rounded,bold\", color=darkgreen";
        } else if (!reached.contains(tale.name)) {
            label += "\nunreachable";
            attributes = ", style=\"rounded,dashed\", color=grey50, fontcolor=grey50";
        }
        dot += "    " + dot_string(tale.name) + " [label=" + dot_string(label) + attributes + "];\n";
    }
    std::set<std::string> missing;
    for (const Story_Jump& jump : map.jumps) {
        if (tale_names.contains(jump.to) || !missing.insert(jump.to).second) continue;
        dot += "    " + dot_string(jump.to) + " [label=" + dot_string(jump.to + "\nnot a tale") +
               ", shape=octagon, color=red, fontcolor=red];\n";
    }
    for (const Story_Jump& jump : map.jumps) {
        std::vector<std::string> attributes;
        if (!jump.rows.empty()) attributes.push_back("label=" + dot_string(joined(jump.rows)));
        if (!tale_names.contains(jump.to)) attributes.push_back("color=red");
        dot += "    " + dot_string(jump.from) + " -> " + dot_string(jump.to);
        if (!attributes.empty()) {
            dot += " [";
            for (std::size_t index = 0; index < attributes.size(); index += 1) dot += (index > 0 ? ", " : "") + attributes[index];
            dot += "]";
        }
        dot += ";\n";
    }
    dot += "}\n";
    return dot;
}
