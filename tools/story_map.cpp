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
// belongs to its first declaration, as in the interpreter.
#include "story_map.h"

#include "main/number_format.h"

#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace {

struct Jump {
    std::string from;
    std::string to;
    std::vector<std::string> rows; // option texts and conditions around the jump, outermost first
};

struct Tale_Summary {
    std::string name;
    std::int64_t lines = 0;
};

struct Map_Builder {
    std::vector<Tale_Summary> tales;
    std::vector<Jump> jumps;
    std::vector<std::string> context; // rows of the options and ifs being walked
};

[[nodiscard]] std::string text_of(const char* text) { return text != nullptr ? text : ""; }

std::string expression_text(const AST_Node_Expression& expression);

[[nodiscard]] std::string arguments_text(std::span<const AST_Node_Expression> arguments) {
    std::string text;
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        if (index > 0) text += ", ";
        text += expression_text(arguments[index]);
    }
    return text;
}

// The expression as the script writes it: binary operators spaced, member access and calls tight.
std::string expression_text(const AST_Node_Expression& expression) {
    const auto& node = expression.node;
    if (const auto* unary = std::get_if<const AST_Node_Unary_Expression*>(&node)) {
        std::string_view sign = (*unary)->operator_ == Unary_Expression_Type::Logical_Negation ? "!"
                                : (*unary)->operator_ == Unary_Expression_Type::Negation       ? "-"
                                                                                               : "+";
        return std::string(sign) + expression_text((*unary)->expression);
    }
    if (const auto* binary = std::get_if<const AST_Node_Binary_Expression*>(&node)) {
        Token_Kind operation = (*binary)->operation;
        std::size_t index = token_kind_index(operation);
        std::string symbol(index < token_kind_count ? token_kind_texts[index] : "?");
        if (!symbol.empty() && symbol.back() == ' ') symbol.pop_back(); // ">= " and "<= " in reports
        if (operation == Token_Kind::Period) {
            return expression_text((*binary)->left) + "." + expression_text((*binary)->right);
        }
        return expression_text((*binary)->left) + " " + symbol + " " + expression_text((*binary)->right);
    }
    if (const auto* call = std::get_if<const AST_Node_Function_Call_Expression*>(&node)) {
        return text_of((*call)->identifier) + "(" + arguments_text((*call)->arguments) + ")";
    }
    if (const auto* parenthesis = std::get_if<const AST_Node_Parenthesis_Expression*>(&node)) {
        return "(" + expression_text((*parenthesis)->expression) + ")";
    }
    if (const auto* identifier = std::get_if<AST_Node_Identifier_Expression>(&node)) return text_of(identifier->identifier);
    if (const auto* literal = std::get_if<AST_Node_Literal_Expression>(&node)) {
        if (const auto* text = std::get_if<const char*>(&literal->value)) return "\"" + text_of(*text) + "\"";
        if (const auto* number = std::get_if<double>(&literal->value)) return std::string(number_format(*number).view());
        return "\"\"";
    }
    return "";
}

void walk_statements(Map_Builder& map, std::span<const AST_Node_Statement_Tale> statements);

void walk_statement(Map_Builder& map, const AST_Node_Statement_Tale& statement) {
    const auto& node = statement.node;
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&node)) {
        map.tales.back().lines += 1;
        for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue->options) {
            std::string row = "\"" + text_of(option.line) + "\"";
            if (option.condition.node.index() != 0) row = "if " + expression_text(option.condition) + " then " + row;
            map.context.push_back(row);
            walk_statements(map, option.statements);
            map.context.pop_back();
        }
    } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&node)) {
        map.context.push_back("if " + expression_text(block->condition));
        walk_statements(map, block->statements);
        map.context.pop_back();
    } else if (const auto* single = std::get_if<AST_Node_Statement_If_Then>(&node)) {
        map.context.push_back("if " + expression_text(single->condition));
        if (single->statement != nullptr) walk_statement(map, *single->statement);
        map.context.pop_back();
    } else if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&node)) {
        map.jumps.push_back({map.tales.back().name, text_of(jump->label), map.context});
    }
}

void walk_statements(Map_Builder& map, std::span<const AST_Node_Statement_Tale> statements) {
    for (const AST_Node_Statement_Tale& statement : statements) walk_statement(map, statement);
}

// The name each declaration claims; tales keep theirs only when it was not taken before.
[[nodiscard]] const char* declared_name(const AST_Node_Declaration& declaration) {
    if (const auto* variable = std::get_if<AST_Node_Declaration_Variable>(&declaration)) return variable->identifier;
    if (const auto* enumeration = std::get_if<AST_Node_Assignment_Enum>(&declaration)) return enumeration->identifier;
    if (const auto* function = std::get_if<AST_Node_Assignment_Function>(&declaration)) return function->identifier;
    if (const auto* actor = std::get_if<AST_Node_Assignment_Actor>(&declaration)) return actor->identifier;
    if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration)) return tale->identifier;
    return nullptr;
}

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

std::string story_map_dot(const Parser& parser, const std::string& file) {
    Map_Builder map;
    std::set<std::string> taken;
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        const char* name = declared_name(declaration);
        if (name == nullptr || !taken.insert(name).second) continue;
        if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration)) {
            map.tales.push_back({text_of(tale->identifier)});
            walk_statements(map, tale->statements);
        }
    }

    std::set<std::string> tale_names;
    for (const Tale_Summary& tale : map.tales) tale_names.insert(tale.name);
    std::map<std::string, std::vector<std::string>> targets; // tale -> the tales it jumps to
    std::set<std::string> entered;                             // tales another tale jumps to
    for (const Jump& jump : map.jumps) {
        targets[jump.from].push_back(jump.to);
        if (jump.to != jump.from) entered.insert(jump.to);
    }
    std::set<std::string> reached;
    std::vector<std::string> pending;
    for (const Tale_Summary& tale : map.tales) {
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
    for (const Tale_Summary& tale : map.tales) {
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
    for (const Jump& jump : map.jumps) {
        if (tale_names.contains(jump.to) || !missing.insert(jump.to).second) continue;
        dot += "    " + dot_string(jump.to) + " [label=" + dot_string(jump.to + "\nnot a tale") +
               ", shape=octagon, color=red, fontcolor=red];\n";
    }
    for (const Jump& jump : map.jumps) {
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
