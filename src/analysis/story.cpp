// The story outline: the tales with their dialogue lines and the jumps with the options and
// conditions they sit under, each condition written as the script writes it.
#include "analysis/story.h"

#include "main/number_format.h"
#include "main/text.h"
#include "parser/walk.h"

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

// Counts the lines and records each jump with the rows of what encloses it.
struct Outline_Walk {
    Story_Outline& outline;
    std::vector<std::string> context; // rows of the options and ifs being walked

    void statement(const AST_Node_Statement_Tale& statement) {
        if (std::holds_alternative<AST_Node_Statement_Tale_Dialogue>(statement.node))
            outline.tales.back().lines += 1;
        if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&statement.node))
            outline.jumps.push_back(
                {outline.tales.back().name, std::string(text_or_empty(jump->label)), context});
    }
    void enter_option(const AST_Node_Statement_Tale_Dialogue&,
                      const AST_Node_Statement_Tale_Dialogue_Option& option) {
        std::string row = "\"" + std::string(text_or_empty(option.line)) + "\"";
        if (option.condition.node.index() != 0)
            row = "if " + expression_text(option.condition) + " then " + row;
        context.push_back(row);
    }
    void leave_option() { context.pop_back(); }
    void enter_if(const AST_Node_Expression& condition) {
        context.push_back("if " + expression_text(condition));
    }
    void leave_if() { context.pop_back(); }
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
        return {true, flow_of_statements(declared, block->statements).ends};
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
            Outline_Walk walk{outline, {}};
            parser_walk_statements(tale->statements, walk);
            Flow flow = flow_of_statements(declared, tale->statements);
            outline.tales.back().can_end = flow.passes || flow.ends;
        }
    }
    return outline;
}
