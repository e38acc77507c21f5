// The story outline: the tales with their dialogue lines and the jumps with the options and
// conditions they sit under, each condition written as the script writes it.
#include "analysis/story.h"

#include "main/number_format.h"
#include "main/text.h"

#include <map>
#include <string_view>

namespace {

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
                                : (*unary)->operator_ == Unary_Expression_Type::Not            ? "not "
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
        return std::string(text_or_empty((*call)->identifier)) + "(" + arguments_text((*call)->arguments) +
               ")";
    }
    if (const auto* parenthesis = std::get_if<const AST_Node_Parenthesis_Expression*>(&node)) {
        return "(" + expression_text((*parenthesis)->expression) + ")";
    }
    if (const auto* identifier = std::get_if<AST_Node_Identifier_Expression>(&node))
        return std::string(text_or_empty(identifier->identifier));
    if (const auto* literal_node = std::get_if<const AST_Node_Literal_Expression*>(&node)) {
        const AST_Node_Literal_Expression* literal = *literal_node;
        if (const auto* text = std::get_if<const char*>(&literal->value))
            return "\"" + std::string(text_or_empty(*text)) + "\"";
        if (const auto* number = std::get_if<double>(&literal->value))
            return std::string(number_format(*number).view());
        return "\"\"";
    }
    return "";
}

// Counts the lines and records each jump with the rows of what encloses it: an option as its text
// (after `once` for a once-only one), an
// `if` as its condition, the `else` of one as "else of if <condition>", so a jump under `else if b`
// has the rows "else of if a" and "if b".
struct Outline_Walk {
    const Parser& parser;
    Story_Outline& outline;
    std::vector<std::string> context; // rows of the options and ifs being walked

    void statements(std::span<const AST_Node_Statement_Tale> list) {
        for (const AST_Node_Statement_Tale& statement : list)
            this->statement(statement);
    }
    void nested(std::string row, std::span<const AST_Node_Statement_Tale> list) {
        context.push_back(std::move(row));
        statements(list);
        context.pop_back();
    }
    void statement(const AST_Node_Statement_Tale& statement) {
        const auto& node = statement.node;
        if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&node)) {
            outline.tales.back().lines += 1;
            for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue->options) {
                std::string row = "\"" + std::string(script_text_view(option.line)) + "\"";
                const AST_Node_Text_Extras* extras = parser_text_extras(parser, option.line);
                if (extras != nullptr && extras->once) row = "once " + row;
                if (option.condition.node.index() != 0)
                    row = "if " + expression_text(option.condition) + " then " + row;
                nested(std::move(row), option.statements);
            }
        } else if (const auto* block = std::get_if<AST_Node_Statement_If>(&node)) {
            std::string row = "if " + expression_text(block->condition);
            nested(row, block->statements);
            if (block->else_kind != AST_Else_Kind::None) nested("else of " + row, block->else_statements);
        } else if (const auto* single = std::get_if<AST_Node_Statement_If_Then>(&node)) {
            if (single->statement != nullptr)
                nested("if " + expression_text(single->condition), {single->statement, 1});
        } else if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&node)) {
            outline.jumps.push_back(
                {outline.tales.back().name, std::string(text_or_empty(jump->label)), context});
        }
    }
};

// Where the play can go from a run of statements: on past its end, and to the end of the play in it.
struct Flow {
    bool passes = true;
    bool ends = false;
};

// Names with whether their first declaration is a tale.
using Declared_Tales = std::map<std::string, bool, std::less<>>;

Flow flow_of_statements(const Declared_Tales& declared, std::span<const AST_Node_Statement_Tale> statements);

Flow flow_of_statement(const Declared_Tales& declared, const AST_Node_Statement_Tale& statement) {
    const auto& node = statement.node;
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&node)) {
        Flow flow{dialogue->options.empty(), false};
        for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue->options) {
            Flow taken = flow_of_statements(declared, option.statements);
            flow.passes = flow.passes || taken.passes;
            flow.ends = flow.ends || taken.ends;
        }
        return flow;
    }
    if (const auto* block = std::get_if<AST_Node_Statement_If>(&node)) {
        Flow taken = flow_of_statements(declared, block->statements);
        if (block->else_kind == AST_Else_Kind::None) return {true, taken.ends};
        // With an `else` one of the two branches runs: the play passes on if either passes.
        Flow other = flow_of_statements(declared, block->else_statements);
        return {taken.passes || other.passes, taken.ends || other.ends};
    }
    if (const auto* single = std::get_if<AST_Node_Statement_If_Then>(&node)) {
        Flow inside = single->statement != nullptr ? flow_of_statement(declared, *single->statement) : Flow{};
        return {true, inside.ends};
    }
    if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&node)) {
        // A jump to a tale leaves this one for good; one to another declaration ends the play; one to
        // an undeclared name fails and the tale goes on.
        auto found = declared.find(std::string(text_or_empty(jump->label)));
        if (found == declared.end()) return {};
        return found->second ? Flow{false, false} : Flow{false, true};
    }
    return {};
}

Flow flow_of_statements(const Declared_Tales& declared, std::span<const AST_Node_Statement_Tale> statements) {
    Flow flow;
    for (const AST_Node_Statement_Tale& statement : statements) {
        if (!flow.passes) break;
        Flow next = flow_of_statement(declared, statement);
        flow.ends = flow.ends || next.ends;
        flow.passes = next.passes;
    }
    return flow;
}

} // namespace

Story_Outline analysis_story_outline(const Parser& parser) {
    Story_Outline outline;
    std::vector<const AST_Node_Declaration*> owning = analysis_owning_declarations(parser);
    Declared_Tales declared;
    for (const AST_Node_Declaration* declaration : owning) {
        declared.emplace(parser_declared_name(*declaration),
                         std::holds_alternative<AST_Node_Assignment_Tale>(*declaration));
    }
    for (const AST_Node_Declaration* declaration : owning) {
        if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(declaration)) {
            outline.tales.push_back({std::string(text_or_empty(tale->identifier))});
            Outline_Walk walk{parser, outline, {}};
            walk.statements(tale->statements);
            Flow flow = flow_of_statements(declared, tale->statements);
            outline.tales.back().can_end = flow.passes || flow.ends;
        }
    }
    return outline;
}
