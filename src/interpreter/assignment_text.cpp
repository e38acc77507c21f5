// A private copy of the tree printer's rendering of an assignment, for the "Doing: " trace line. The
// printer keeps its procedures to itself for now; once it shares the rendering of one assignment,
// `text_append_assignment` calls that instead and this file goes.
#include "interpreter/messages.h"

namespace {

// A string_view built from a null pointer is undefined, so null becomes the empty text here and
// callers can pass node texts unchecked.
[[nodiscard]] std::string_view text_of(const char* text) { return text != nullptr ? text : ""; }

// The blanks belong to the operator text, so the caller adds none. The period has none, which
// keeps a field access tight: `a.b` beside `a + b`. A kind not listed gives nothing, and the
// operands then touch.
[[nodiscard]] std::string_view binary_operator_text(Token_Kind kind) {
    switch (kind) {
    case Token_Kind::Lesser_Than: return " < ";
    case Token_Kind::Greater_Than: return " > ";
    case Token_Kind::Lesser_Than_Equal: return " <= ";
    case Token_Kind::Greater_Than_Equal: return " >= ";
    case Token_Kind::Minus: return " - ";
    case Token_Kind::Plus: return " + ";
    case Token_Kind::Star: return " * ";
    case Token_Kind::Slash: return " / ";
    case Token_Kind::Equal_Equal: return " == ";
    case Token_Kind::Exclamation_Equal: return " != ";
    case Token_Kind::Period: return ".";
    default: return "";
    }
}

// Unlike the binary operators these carry no blanks, because text_append_assignment writes one on
// each side.
[[nodiscard]] std::string_view assignment_operator_text(Token_Kind kind) {
    switch (kind) {
    case Token_Kind::Equal: return "=";
    case Token_Kind::Plus_Equal: return "+=";
    case Token_Kind::Minus_Equal: return "-=";
    case Token_Kind::Star_Equal: return "*=";
    case Token_Kind::Slash_Equal: return "/=";
    default: return "";
    }
}

[[nodiscard]] std::string_view unary_operator_text(Unary_Expression_Type type) {
    switch (type) {
    case Unary_Expression_Type::Logical_Negation: return "!";
    case Unary_Expression_Type::Negation: return "-";
    case Unary_Expression_Type::Positive: return "+";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new enumerator is not handled above.
    return "";
}

// Declared ahead because append_call and append_expression call each other.
void append_expression(Text_Builder& builder, const AST_Node_Expression& expression);

void append_call(Text_Builder& builder, const AST_Node_Function_Call_Expression& call) {
    text_append(builder, text_of(call.identifier));
    text_append(builder, "(");
    for (std::size_t index = 0; index < call.arguments.size(); index += 1) {
        // The separator goes before each argument but the first, so no arguments give `f()` and
        // two give `f(a, b)`.
        if (index > 0) text_append(builder, ", ");
        append_expression(builder, call.arguments[index]);
    }
    text_append(builder, ")");
}

// Only texts get quotes, which tells the text "gold" from the identifier gold. A literal holding
// neither a text nor a number writes nothing.
void append_literal(Text_Builder& builder, const AST_Node_Literal_Expression& literal) {
    if (const auto* text = std::get_if<const char*>(&literal.value)) {
        text_append(builder, "\"");
        text_append(builder, text_of(*text));
        text_append(builder, "\"");
    } else if (const auto* number = std::get_if<double>(&literal.value)) {
        text_append_number(builder, *number);
    }
}

// Walks the tree depth first and writes operands in source order. Compound nodes are held by
// pointer and leaves by value, hence the differing get_if types; a node of any other kind writes
// nothing.
void append_expression(Text_Builder& builder, const AST_Node_Expression& expression) {
    const auto& node = expression.node;
    if (const auto* unary = std::get_if<const AST_Node_Unary_Expression*>(&node)) {
        text_append(builder, unary_operator_text((*unary)->operator_));
        append_expression(builder, (*unary)->expression);
    } else if (const auto* binary = std::get_if<const AST_Node_Binary_Expression*>(&node)) {
        append_expression(builder, (*binary)->left);
        text_append(builder, binary_operator_text((*binary)->operation));
        append_expression(builder, (*binary)->right);
    } else if (const auto* call = std::get_if<const AST_Node_Function_Call_Expression*>(&node)) {
        append_call(builder, **call);
    } else if (const auto* parenthesis = std::get_if<const AST_Node_Parenthesis_Expression*>(&node)) {
        // Parentheses come only from their own node, never from precedence, so `(a + b) * c` keeps
        // its grouping because the tree holds a parenthesis node as the left operand of the star.
        text_append(builder, "(");
        append_expression(builder, (*parenthesis)->expression);
        text_append(builder, ")");
    } else if (const auto* identifier = std::get_if<AST_Node_Identifier_Expression>(&node)) {
        text_append(builder, text_of(identifier->identifier));
    } else if (const auto* literal = std::get_if<AST_Node_Literal_Expression>(&node)) {
        append_literal(builder, *literal);
    }
}

} // namespace

// Writes one whole line, its end included, so the caller adds none. For `gold += bonus * rate` the
// left side gives `gold`, the operator `+=` between two blanks, and the right side `bonus * rate`.
// Only the tree is read: nothing is evaluated, so the line shows names rather than their values.
void text_append_assignment(Text_Builder& builder, const AST_Node_Assignment_Variable& assignment) {
    append_expression(builder, assignment.left);
    text_append(builder, " ");
    text_append(builder, assignment_operator_text(assignment.operation));
    text_append(builder, " ");
    append_expression(builder, assignment.right);
    text_append(builder, "\n");
}
