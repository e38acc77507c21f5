#include "interpreter/interpreter.h"

#include "interpreter/messages.h"

#include <cmath>
#include <cstring>

namespace {

[[nodiscard]] Evaluation failed() {
    return {};
}

[[nodiscard]] Evaluation number_result(double number) {
    return {number, nullptr, true};
}

// !, not, - and + take a Number; the result keeps the operand's storage place.
Evaluation evaluate_unary(Interpreter& interpreter, const AST_Node_Unary_Expression& unary) {
    Evaluation operand = interpreter_evaluate_expression(interpreter, unary.expression);
    if (!operand.ok) return failed();
    auto [number, ok] = value_check<double>(operand.value);
    if (!ok) return failed();
    switch (unary.operator_) {
    case Unary_Expression_Type::Logical_Negation:
    case Unary_Expression_Type::Not: number = value_number_is_true(number) ? 0 : 1; break;
    case Unary_Expression_Type::Negation: number = -number; break;
    case Unary_Expression_Type::Positive: break;
    }
    return {number, operand.place, true};
}

Evaluation evaluate_call(Interpreter& interpreter, const AST_Node_Function_Call_Expression& call) {
    auto [value, ok] = interpreter_evaluate_function_call(interpreter, call);
    return {value, nullptr, ok};
}

// A parenthesised expression passes its value on, without a storage place.
Evaluation evaluate_parenthesis(Interpreter& interpreter,
                                const AST_Node_Parenthesis_Expression& parenthesis) {
    Evaluation inner = interpreter_evaluate_expression(interpreter, parenthesis.expression);
    return {inner.value, nullptr, inner.ok};
}

Evaluation evaluate_identifier(Interpreter& interpreter, const AST_Node_Identifier_Expression& identifier) {
    Vorlane_Value* global = interpreter_find_global(interpreter, identifier.identifier);
    if (global == nullptr) {
        message_not_declared(identifier.identifier);
        return failed();
    }
    return {*global, global, true};
}

// A text literal gives a String over the literal's own text; the empty literal carries no text.
Evaluation evaluate_literal(const AST_Node_Literal_Expression& literal) {
    if (const auto* number = std::get_if<double>(&literal.value)) return number_result(*number);
    const auto* text = std::get_if<const char*>(&literal.value);
    return {(text != nullptr && *text != nullptr) ? *text : "", nullptr, true};
}

// The member name is the right operand's identifier; any other right operand names nothing.
[[nodiscard]] const char* member_name(const AST_Node_Expression& right) {
    const auto* identifier = std::get_if<AST_Node_Identifier_Expression>(&right.node);
    return identifier != nullptr ? identifier->identifier : nullptr;
}

// <actor>.<field> reads the field (nil when missing) with the field as storage place;
// <enum>.<member> gives the member's position (0 when missing). Anything else fails silently.
Evaluation evaluate_member_access(const Vorlane_Value& left, const AST_Node_Expression& right) {
    const char* name = member_name(right);
    if (Vorlane_Actor* const* actor = std::get_if<Vorlane_Actor*>(&left)) {
        if (name == nullptr) return {Vorlane_Value{}, nullptr, true};
        auto found = (*actor)->field_map.find(name);
        if (found == (*actor)->field_map.end()) return {Vorlane_Value{}, nullptr, true};
        return {found->second, &found->second, true};
    }
    if (const auto* enumeration = std::get_if<Vorlane_Enum>(&left)) {
        if (name == nullptr) return number_result(0);
        auto found = enumeration->field_map->find(name);
        return number_result(found != enumeration->field_map->end() ? static_cast<double>(found->second) : 0);
    }
    return failed();
}

// == and != compare Numbers with Numbers and Strings with Strings, as the left operand decides.
Evaluation evaluate_equality(Token_Kind operation, const Vorlane_Value& left, const Vorlane_Value& right) {
    bool equal_wanted = operation == Token_Kind::Equal_Equal;
    if (const double* left_number = std::get_if<double>(&left)) {
        auto [right_number, ok] = value_check<double>(right);
        if (!ok) return failed();
        bool equal = *left_number == right_number;
        return number_result(equal == equal_wanted ? 1 : 0);
    }
    if (const char* const* left_text = std::get_if<const char*>(&left)) {
        auto [right_text, ok] = value_check<const char*>(right);
        if (!ok) return failed();
        bool equal = std::strcmp(*left_text, right_text) == 0;
        return number_result(equal == equal_wanted ? 1 : 0);
    }
    if (equal_wanted) {
        message_cannot_compare_equality();
    } else {
        message_cannot_compare_inequality();
    }
    return failed();
}

// Arithmetic and ordering take two Numbers; the first operand that is not one is reported.
Evaluation evaluate_arithmetic(Token_Kind operation, const Vorlane_Value& left, const Vorlane_Value& right) {
    auto [a, left_ok] = value_check<double>(left);
    if (!left_ok) return failed();
    auto [b, right_ok] = value_check<double>(right);
    if (!right_ok) return failed();
    switch (operation) {
    case Token_Kind::Plus: return number_result(a + b);
    case Token_Kind::Minus: return number_result(a - b);
    case Token_Kind::Star: return number_result(a * b);
    case Token_Kind::Slash: return number_result(a / b);
    case Token_Kind::Percent: return number_result(std::fmod(a, b));
    // An ordering with NaN is false, so it gives 0.
    case Token_Kind::Lesser_Than: return number_result(a < b ? 1 : 0);
    case Token_Kind::Greater_Than: return number_result(a > b ? 1 : 0);
    case Token_Kind::Lesser_Than_Equal: return number_result(a <= b ? 1 : 0);
    case Token_Kind::Greater_Than_Equal: return number_result(a >= b ? 1 : 0);
    default: return failed();
    }
}

[[nodiscard]] bool is_equality(Token_Kind operation) {
    return operation == Token_Kind::Equal_Equal || operation == Token_Kind::Exclamation_Equal;
}

[[nodiscard]] bool holds_number_or_string(const Vorlane_Value& value) {
    return std::holds_alternative<double>(value) || std::holds_alternative<const char*>(value);
}

// left <operation> right for the four compound assignments.
[[nodiscard]] double compound(Token_Kind operation, double left, double right) {
    switch (operation) {
    case Token_Kind::Plus_Equal: return left + right;
    case Token_Kind::Minus_Equal: return left - right;
    case Token_Kind::Star_Equal: return left * right;
    default: return left / right;
    }
}

// <left> and <right>, <left> or <right>: Numbers, giving 1 or 0. The right side is evaluated only when
// the left does not decide, so a call there is not made (nor queued) when it does.
Evaluation evaluate_logical(Interpreter& interpreter, const AST_Node_Binary_Expression& binary) {
    Evaluation left = interpreter_evaluate_expression(interpreter, binary.left);
    if (!left.ok) return failed();
    auto [a, left_ok] = value_check<double>(left.value);
    if (!left_ok) return failed();
    bool decided_by_left = value_number_is_true(a) == (binary.operation == Token_Kind::Keyword_Or);
    if (decided_by_left) return number_result(value_number_is_true(a) ? 1 : 0);
    Evaluation right = interpreter_evaluate_expression(interpreter, binary.right);
    if (!right.ok) return failed();
    auto [b, right_ok] = value_check<double>(right.value);
    if (!right_ok) return failed();
    return number_result(value_number_is_true(b) ? 1 : 0);
}

template <typename T>
constexpr std::size_t expression_kind = variant_index_of<AST_Node_Expression_Variant, T>();

} // namespace

Evaluation interpreter_evaluate_expression(Interpreter& interpreter, const AST_Node_Expression& expression) {
    using Unary = const AST_Node_Unary_Expression*;
    using Binary = const AST_Node_Binary_Expression*;
    using Call = const AST_Node_Function_Call_Expression*;
    using Parenthesis = const AST_Node_Parenthesis_Expression*;
    static_assert(std::variant_size_v<AST_Node_Expression_Variant> == 7, "a kind of expression has no case");
    const auto& node = expression.node;
    switch (node.index()) {
    case expression_kind<std::monostate>: return failed();
    case expression_kind<Unary>: return evaluate_unary(interpreter, **std::get_if<Unary>(&node));
    case expression_kind<Binary>:
        return interpreter_evaluate_binary_expression(interpreter, **std::get_if<Binary>(&node));
    case expression_kind<Call>: return evaluate_call(interpreter, **std::get_if<Call>(&node));
    case expression_kind<Parenthesis>:
        return evaluate_parenthesis(interpreter, **std::get_if<Parenthesis>(&node));
    case expression_kind<AST_Node_Identifier_Expression>:
        return evaluate_identifier(interpreter, *std::get_if<AST_Node_Identifier_Expression>(&node));
    case expression_kind<const AST_Node_Literal_Expression*>:
        return evaluate_literal(**std::get_if<const AST_Node_Literal_Expression*>(&node));
    }
    return failed();
}

// Both operands are evaluated before their kinds are looked at; member access evaluates only the left,
// and `and` and `or` the right only when needed.
Evaluation interpreter_evaluate_binary_expression(Interpreter& interpreter,
                                                  const AST_Node_Binary_Expression& binary) {
    if (binary.operation == Token_Kind::Keyword_And || binary.operation == Token_Kind::Keyword_Or)
        return evaluate_logical(interpreter, binary);
    Evaluation left = interpreter_evaluate_expression(interpreter, binary.left);
    if (!left.ok) return failed();
    if (binary.operation == Token_Kind::Period) return evaluate_member_access(left.value, binary.right);
    Evaluation right = interpreter_evaluate_expression(interpreter, binary.right);
    if (!right.ok) return failed();
    if (is_equality(binary.operation)) return evaluate_equality(binary.operation, left.value, right.value);
    return evaluate_arithmetic(binary.operation, left.value, right.value);
}

// <left> <operation> <right>. Only a Number or a String can be assigned over, and only through a
// storage place: a left side without one (a literal, a call, arithmetic, an enumeration member) is
// refused after both sides are evaluated, changing nothing. An assignment never creates a global or
// an actor field.
bool interpreter_execute_assignment(Interpreter& interpreter,
                                    const AST_Node_Assignment_Variable& assignment) {
    if (interpreter.options.trace) message_doing(assignment);
    Evaluation left = interpreter_evaluate_expression(interpreter, assignment.left);
    if (!left.ok) return false;
    Evaluation right = interpreter_evaluate_expression(interpreter, assignment.right);
    if (!right.ok) return false;
    if (!holds_number_or_string(left.value)) return false;
    if (left.place == nullptr) return false;
    if (assignment.operation == Token_Kind::Equal) {
        *left.place = right.value;
        return true;
    }
    switch (assignment.operation) {
    case Token_Kind::Plus_Equal:
    case Token_Kind::Minus_Equal:
    case Token_Kind::Star_Equal:
    case Token_Kind::Slash_Equal: break;
    default: return false;
    }
    auto [left_number, left_ok] = value_check<double>(left.value);
    if (!left_ok) return false;
    auto [right_number, right_ok] = value_check<double>(right.value);
    if (!right_ok) return false;
    *left.place = compound(assignment.operation, left_number, right_number);
    return true;
}
