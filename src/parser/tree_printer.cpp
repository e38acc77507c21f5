/*
 * Turns a parsed script tree back into script-like text by appending pieces to a Text_Builder.
 * Control runs from parser_print through the top-level declarations into statements and then
 * expressions, recursing wherever blocks, options or operands nest. The depth argument counts
 * indent levels, while the indent flag tells some statement printers whether they start a row or
 * continue one after `then`. The Parser is only read, for its declarations and for the extras tied
 * to a dialogue line. Flushing happens in parser_print alone; parser_print_assignment and
 * parser_print_await just append to the caller's builder.
 */
#include "parser/parser.h"

#include "main/handle.h"
#include "main/output.h"
#include "main/text.h"
#include "vorlane.h"

#include <string_view>

namespace {

// One level is four spaces, so depth 2 writes eight and depth 0 writes none. Rows with fixed
// members, such as enum fields, spell out the same four spaces by hand, so a change of width has
// to reach them too.
void print_indent(Text_Builder& builder, std::int64_t depth) {
    text_append_repeated(builder, ' ', 4 * depth);
}

// Binary operators with the spaces around them; member access has none.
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
    case Token_Kind::Percent: return " % ";
    case Token_Kind::Keyword_And: return " and ";
    case Token_Kind::Keyword_Or: return " or ";
    // A kind not listed gives empty text, so the two operands would be printed with nothing
    // between them.
    default: return "";
    }
}

// Unlike the binary table, these texts carry no spaces; parser_print_assignment writes one on each
// side.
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
    // The trailing space keeps the word apart from its operand: `not x` rather than `notx`. The
    // symbol operators above sit directly against theirs.
    case Unary_Expression_Type::Not: return "not ";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // a newly added one. This return covers a value that matches no case, and the operand is then
    // printed alone.
    return "";
}

// Declared ahead because expressions and argument lists call each other: a call prints its
// arguments, and each argument is a full expression that may hold another call.
void print_expression(Text_Builder& builder, const AST_Node_Expression& expression);

// <expression>, <expression>, ...
void print_arguments(Text_Builder& builder, std::span<const AST_Node_Expression> arguments) {
    for (std::size_t index = 0; index < arguments.size(); index += 1) {
        // The separator goes before every argument but the first, so an empty list prints nothing
        // and the last argument has no trailing comma.
        if (index > 0) text_append(builder, ", ");
        print_expression(builder, arguments[index]);
    }
}

// <name>(<arguments>)
void print_call(Text_Builder& builder, const char* identifier,
                std::span<const AST_Node_Expression> arguments) {
    // Shared by call expressions, call statements, actions and `await`. It writes neither indent
    // nor newline, which lets each of those callers place the call inside a longer row.
    text_append(builder, text_or_empty(identifier));
    text_append(builder, "(");
    print_arguments(builder, arguments);
    text_append(builder, ")");
}

// A text between double quotes, nothing escaped; a number in the one number format; nothing without value.
void print_literal(Text_Builder& builder, const AST_Node_Literal_Expression& literal) {
    // The count guards the branches below: a further alternative stops the build here until
    // someone decides how it prints. Two of the three alternatives write text; the remaining one
    // falls through both tests and writes nothing.
    static_assert(std::variant_size_v<AST_Node_Literal_Value> == 3, "a kind of literal is not printed");
    if (const auto* text = std::get_if<const char*>(&literal.value)) {
        text_append(builder, "\"");
        text_append(builder, text_or_empty(*text));
        text_append(builder, "\"");
    } else if (const auto* number = std::get_if<double>(&literal.value)) {
        text_append_number(builder, *number);
    }
}

// No parentheses are added: only parenthesis nodes print them, so the grouping shown is the script's.
void print_expression(Text_Builder& builder, const AST_Node_Expression& expression) {
    // Six of the seven alternatives have a branch below. The seventh matches none and appends
    // nothing, so an expression without content leaves no trace in the row.
    static_assert(std::variant_size_v<AST_Node_Expression_Variant> == 7,
                  "a kind of expression is not printed");
    const auto& node = expression.node;
    if (const auto* unary = std::get_if<const AST_Node_Unary_Expression*>(&node)) {
        // The variant holds this node through a pointer that is dereferenced without a test, as
        // are those for binary, call, parenthesis and literal nodes. Code that builds the tree
        // must therefore never store a null pointer in them.
        text_append(builder, unary_operator_text((*unary)->operator_));
        print_expression(builder, (*unary)->expression);
    } else if (const auto* binary = std::get_if<const AST_Node_Binary_Expression*>(&node)) {
        // Left, operator, right gives the operands in source order. For `a * (b + c)` this prints
        // `a`, then ` * `, then descends into a parenthesis node that writes `(`, the inner binary
        // `b + c`, and `)`. Were that parenthesis node dropped from the tree, the row would read
        // `a * b + c`.
        print_expression(builder, (*binary)->left);
        text_append(builder, binary_operator_text((*binary)->operation));
        print_expression(builder, (*binary)->right);
    } else if (const auto* call = std::get_if<const AST_Node_Function_Call_Expression*>(&node)) {
        print_call(builder, (*call)->identifier, (*call)->arguments);
    } else if (const auto* parenthesis = std::get_if<const AST_Node_Parenthesis_Expression*>(&node)) {
        text_append(builder, "(");
        print_expression(builder, (*parenthesis)->expression);
        text_append(builder, ")");
    } else if (const auto* identifier = std::get_if<AST_Node_Identifier_Expression>(&node)) {
        text_append(builder, text_or_empty(identifier->identifier));
    } else if (const auto* literal = std::get_if<const AST_Node_Literal_Expression*>(&node)) {
        print_literal(builder, **literal);
    }
}

} // namespace

// <indent><left> <operator> <right>
void parser_print_assignment(Text_Builder& builder, const AST_Node_Assignment_Variable& assignment,
                             std::int64_t depth) {
    // The indent is written unconditionally, and the row is closed with its own newline, so
    // callers add neither. With depth 1, a Plus_Equal assignment of `y` to `x` gives four spaces
    // and `x += y`. Top-level assignments use the same code with depth 0.
    print_indent(builder, depth);
    print_expression(builder, assignment.left);
    text_append(builder, " ");
    text_append(builder, assignment_operator_text(assignment.operation));
    text_append(builder, " ");
    print_expression(builder, assignment.right);
    text_append(builder, "\n");
}

namespace {

// <name>, then {<item>, <item>} when the actor has an assignment list.
void print_actor(Text_Builder& builder, const AST_Node_Actor& actor) {
    text_append(builder, text_or_empty(actor.identifier));
    // Without this return, an actor that has no list would be printed with an empty pair of braces
    // after its name.
    if (actor.assignment_list.empty()) return;
    text_append(builder, "{");
    for (std::size_t index = 0; index < actor.assignment_list.size(); index += 1) {
        if (index > 0) text_append(builder, ", ");
        const AST_Node_Actor_Assignment_List_Value& item = actor.assignment_list[index];
        // An item is either a named member or a bare expression, and both kinds may be mixed in
        // one list. A member `mood` set to `happy` followed by the expression `x` prints as `{mood
        // = happy, x}` after the actor's name.
        if (const auto* member = std::get_if<AST_Node_Assignment_Member_Variable>(&item)) {
            text_append(builder, text_or_empty(member->identifier));
            text_append(builder, " = ");
            print_expression(builder, member->expression);
        } else if (const auto* expression = std::get_if<AST_Node_Expression>(&item)) {
            print_expression(builder, *expression);
        }
    }
    text_append(builder, "}");
}

// Declared ahead because statements nest: options, `if` blocks and `if ... then` all come back to
// it. Passing false for indent means that the row has already been started by the caller.
void print_statement(Text_Builder& builder, const Parser& parser, const AST_Node_Statement_Tale& statement,
                     std::int64_t depth, bool indent);

void print_statements(Text_Builder& builder, const Parser& parser,
                      std::span<const AST_Node_Statement_Tale> statements, std::int64_t depth) {
    for (const AST_Node_Statement_Tale& statement : statements)
        print_statement(builder, parser, statement, depth, true);
}

// " #<tag>" for each tag of a level-2 line or option.
void print_tags(Text_Builder& builder, const AST_Node_Text_Extras* extras) {
    // Null stands for a line that has no extras, so callers can pass on the result of
    // parser_text_extras untested.
    if (extras == nullptr) return;
    for (const char* tag : extras->tags) {
        text_append(builder, " #");
        text_append(builder, text_or_empty(tag));
    }
}

// [indent]<name>(<arguments>); an expression statement that is no call shows as an empty row.
void print_call_statement(Text_Builder& builder, const AST_Node_Function_Call_Expression* call,
                          std::int64_t depth, bool indent) {
    if (indent) print_indent(builder, depth);
    // The newline below is written even when there is no call, so the row is closed in either case
    // and the next statement starts on a fresh one.
    if (call != nullptr) print_call(builder, call->identifier, call->arguments);
    text_append(builder, "\n");
}

// <indent>-> [once ][if <condition> then ]"<line>"[ #<tag>...], then its statements one level deeper.
// The line shows as written, placeholders and doubled braces included.
void print_option(Text_Builder& builder, const Parser& parser,
                  const AST_Node_Statement_Tale_Dialogue_Option& option, std::int64_t depth) {
    // The extras are looked up by the line's text, not stored in the option node. The result may
    // be null, hence the test before reading `once`; print_tags makes its own.
    const AST_Node_Text_Extras* extras = parser_text_extras(parser, option.line);
    print_indent(builder, depth);
    text_append(builder, "-> ");
    if (extras != nullptr && extras->once) text_append(builder, "once ");
    // Index 0 of the expression variant is treated as "no condition" here, and likewise for
    // dialogue conditions, action durations and `await` targets. Reordering the alternatives of
    // that variant would silently change what all these tests mean.
    if (option.condition.node.index() != 0) {
        text_append(builder, "if ");
        print_expression(builder, option.condition);
        text_append(builder, " then ");
    }
    text_append(builder, "\"");
    text_append(builder, script_text_view(option.line));
    text_append(builder, "\"");
    print_tags(builder, extras);
    text_append(builder, "\n");
    // No braces surround an option's statements; the deeper indent alone shows that they belong to
    // it. With options at depth 1, the arrow follows four spaces and the statements follow eight.
    print_statements(builder, parser, option.statements, depth + 1);
}

// [indent]<actor>: "<line>"[ if <condition>][ #<tag>...][ {, the options, <indent>}]
void print_dialogue(Text_Builder& builder, const Parser& parser,
                    const AST_Node_Statement_Tale_Dialogue& dialogue, std::int64_t depth, bool indent) {
    if (indent) print_indent(builder, depth);
    print_actor(builder, dialogue.actor);
    text_append(builder, ": \"");
    text_append(builder, script_text_view(dialogue.line));
    text_append(builder, "\"");
    if (dialogue.condition.node.index() != 0) {
        text_append(builder, " if ");
        print_expression(builder, dialogue.condition);
    }
    print_tags(builder, parser_text_extras(parser, dialogue.line));
    // A dialogue without options ends its row here, so no empty braces appear.
    if (dialogue.options.empty()) {
        text_append(builder, "\n");
        return;
    }
    text_append(builder, " {\n");
    // Options are printed at the dialogue's own depth, not one deeper, so their arrows line up
    // with the closing brace.
    for (const AST_Node_Statement_Tale_Dialogue_Option& option : dialogue.options)
        print_option(builder, parser, option, depth);
    // The closing brace gets its indent even when the indent flag is false, because it starts a
    // new row. After `then` the depth is that of the enclosing `if`, so the brace lines up with
    // that row.
    print_indent(builder, depth);
    text_append(builder, "}\n");
}

// [indent]<actor>: <action>(<arguments>)[ for <duration>[ async]]; `async` shows only with a duration.
void print_action(Text_Builder& builder, const AST_Node_Statement_Tale_Action& action, std::int64_t depth,
                  bool indent) {
    if (indent) print_indent(builder, depth);
    print_actor(builder, action.actor);
    text_append(builder, ": ");
    print_call(builder, action.function.identifier, action.function.arguments);
    if (action.duration.node.index() != 0) {
        text_append(builder, " for ");
        print_expression(builder, action.duration);
        // Only the presence of the optional is tested; the value it holds does not affect the
        // output.
        if (action.async.has_value()) text_append(builder, " async");
    }
    text_append(builder, "\n");
}

// if <condition> {, the block one level deeper, <indent>}, then for a level-2 `else` " else {", its block
// and <indent>}, or " else " and the next `if` of the chain on the same row.
void print_if_chain(Text_Builder& builder, const Parser& parser, const AST_Node_Statement_If& conditional,
                    std::int64_t depth) {
    text_append(builder, "if ");
    print_expression(builder, conditional.condition);
    text_append(builder, " {\n");
    print_statements(builder, parser, conditional.statements, depth + 1);
    print_indent(builder, depth);
    // No newline yet: an `else` has to continue on the brace's row.
    text_append(builder, "}");
    const AST_Node_Statement_If* next = nullptr;
    // Chaining needs all three: the `else` is marked as If, it holds exactly one statement, and
    // that statement really is an AST_Node_Statement_If. If any fails, next stays null and the
    // `else` is printed as an ordinary block, so its statements still appear.
    if (conditional.else_kind == AST_Else_Kind::If && conditional.else_statements.size() == 1)
        next = std::get_if<AST_Node_Statement_If>(&conditional.else_statements[0].node);
    if (next != nullptr) {
        text_append(builder, " else ");
        // The depth is unchanged, so all braces of a chain line up however long it is. For `if a`,
        // `else if b`, `else`, the first call prints a's block and hands over, and the second
        // prints b's block and the final ` else {`. The nested call also writes the closing
        // newline, which is why this one returns at once.
        print_if_chain(builder, parser, *next, depth);
        return;
    }
    if (conditional.else_kind != AST_Else_Kind::None) {
        text_append(builder, " else {\n");
        print_statements(builder, parser, conditional.else_statements, depth + 1);
        print_indent(builder, depth);
        text_append(builder, "}");
    }
    text_append(builder, "\n");
}

// <indent>if <condition> {, the block one level deeper, <indent>}, and the `else` that follows.
void print_if(Text_Builder& builder, const Parser& parser, const AST_Node_Statement_If& conditional,
              std::int64_t depth) {
    // The indent is kept out of print_if_chain because that function calls itself in the middle of
    // a row, after ` else `, where an indent would open a gap.
    print_indent(builder, depth);
    print_if_chain(builder, parser, conditional, depth);
}

// [indent][<target> = ]await <name>(<arguments>)
void print_await(Text_Builder& builder, const AST_Node_Statement_Await& await, std::int64_t depth,
                 bool indent) {
    if (indent) print_indent(builder, depth);
    // Without a target the result of the call is not assigned, and the row starts directly with
    // `await`.
    if (await.target.node.index() != 0) {
        print_expression(builder, await.target);
        text_append(builder, " = ");
    }
    text_append(builder, "await ");
    if (await.call != nullptr) print_call(builder, await.call->identifier, await.call->arguments);
    text_append(builder, "\n");
}

// <indent>if <condition> then , and the statement on the same row without its indent of its own (a
// statement that always writes its indent still does).
void print_if_then(Text_Builder& builder, const Parser& parser, const AST_Node_Statement_If_Then& conditional,
                   std::int64_t depth) {
    print_indent(builder, depth);
    text_append(builder, "if ");
    print_expression(builder, conditional.condition);
    text_append(builder, " then ");
    // This function writes no newline; the nested statement ends the row. It receives the same
    // depth, so any further rows it prints, such as an `if` block or a dialogue's closing brace,
    // are laid out relative to this row.
    if (conditional.statement != nullptr)
        print_statement(builder, parser, *conditional.statement, depth, false);
}

// <indent>jump <label>: the indent is written even after `then`.
void print_jump(Text_Builder& builder, const AST_Node_Statement_Command_Jump& jump, std::int64_t depth) {
    print_indent(builder, depth);
    text_append(builder, "jump ");
    text_append(builder, text_or_empty(jump.label));
    text_append(builder, "\n");
}

// [indent]join: the tag is not shown.
void print_join(Text_Builder& builder, std::int64_t depth, bool indent) {
    // The flag is honoured here, so `join` follows `then` directly, whereas the jump and wait
    // printers take no such flag.
    if (indent) print_indent(builder, depth);
    text_append(builder, "join\n");
}

// <indent>wait <duration>: the indent is written even after `then`.
void print_wait(Text_Builder& builder, const AST_Node_Statement_Command_Wait& wait, std::int64_t depth) {
    print_indent(builder, depth);
    text_append(builder, "wait ");
    print_expression(builder, wait.duration);
    text_append(builder, "\n");
}

// Picks the printer by the alternative the node holds. Only calls, dialogues, actions, joins and
// awaits are given the indent flag; the other printers write their indent regardless. A new
// printer must end its output with a newline, since print_statements puts nothing between two
// statements.
void print_statement(Text_Builder& builder, const Parser& parser, const AST_Node_Statement_Tale& statement,
                     std::int64_t depth, bool indent) {
    // Ten of the eleven alternatives have a branch; the remaining one prints nothing, not even an
    // empty row.
    static_assert(std::variant_size_v<AST_Node_Statement_Tale_Variant> == 11,
                  "a kind of statement is not printed");
    const auto& node = statement.node;
    if (const auto* call = std::get_if<const AST_Node_Function_Call_Expression*>(&node)) {
        print_call_statement(builder, *call, depth, indent);
    } else if (const auto* assignment = std::get_if<AST_Node_Assignment_Variable>(&node)) {
        parser_print_assignment(builder, *assignment, depth);
    } else if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&node)) {
        print_dialogue(builder, parser, *dialogue, depth, indent);
    } else if (const auto* action = std::get_if<const AST_Node_Statement_Tale_Action*>(&node)) {
        print_action(builder, **action, depth, indent);
    } else if (const auto* conditional = std::get_if<AST_Node_Statement_If>(&node)) {
        print_if(builder, parser, *conditional, depth);
    } else if (const auto* conditional_then = std::get_if<AST_Node_Statement_If_Then>(&node)) {
        print_if_then(builder, parser, *conditional_then, depth);
    } else if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&node)) {
        print_jump(builder, *jump, depth);
    } else if (std::holds_alternative<AST_Node_Statement_Command_Join>(node)) {
        print_join(builder, depth, indent);
    } else if (const auto* wait = std::get_if<AST_Node_Statement_Command_Wait>(&node)) {
        print_wait(builder, *wait, depth);
    } else if (const auto* await = std::get_if<AST_Node_Statement_Await>(&node)) {
        print_await(builder, *await, depth, indent);
    }
}

// enum <name> {}, or enum <name> { and one row per field, each but the last ending in ", ", then }
void print_enum(Text_Builder& builder, const AST_Node_Assignment_Enum& enumeration) {
    text_append(builder, "enum ");
    text_append(builder, text_or_empty(enumeration.identifier));
    if (enumeration.fields.empty()) {
        text_append(builder, " {}\n");
        return;
    }
    text_append(builder, " {\n");
    for (std::size_t index = 0; index < enumeration.fields.size(); index += 1) {
        text_append(builder, "    ");
        text_append(builder, text_or_empty(enumeration.fields[index]));
        // Comparing index + 1 with the size marks the last field without subtracting from an
        // unsigned size. With three fields, indexes 0 and 1 get the comma and index 2 does not.
        if (index + 1 < enumeration.fields.size()) text_append(builder, ", ");
        text_append(builder, "\n");
    }
    text_append(builder, "}\n");
}

// function <name>(<type>, <type>)
void print_function(Text_Builder& builder, const AST_Node_Assignment_Function& function) {
    text_append(builder, "function ");
    text_append(builder, text_or_empty(function.identifier));
    text_append(builder, "(");
    // Only types are listed for the parameters, so a function with none prints as its name and
    // `()`.
    for (std::size_t index = 0; index < function.parameter_types.size(); index += 1) {
        if (index > 0) text_append(builder, ", ");
        text_append(builder, text_or_empty(function.parameter_types[index]));
    }
    text_append(builder, ")\n");
}

// actor <name>, {, one row per member: four spaces, <field> = <expression>; then }
void print_actor_declaration(Text_Builder& builder, const AST_Node_Assignment_Actor& actor) {
    text_append(builder, "actor ");
    text_append(builder, text_or_empty(actor.identifier));
    text_append(builder, "\n{\n");
    // An actor without members still gets both braces, each on its own row; there is no short form
    // as there is for an empty enum.
    for (const AST_Node_Assignment_Member_Variable& member : actor.members) {
        text_append(builder, "    ");
        text_append(builder, text_or_empty(member.identifier));
        text_append(builder, " = ");
        print_expression(builder, member.expression);
        text_append(builder, "\n");
    }
    text_append(builder, "}\n");
}

// tale <name>, {, the statements one level deep, }
void print_tale(Text_Builder& builder, const Parser& parser, const AST_Node_Assignment_Tale& tale) {
    text_append(builder, "tale ");
    text_append(builder, text_or_empty(tale.identifier));
    text_append(builder, "\n{\n");
    // Depth 1 puts the statements one step inside the braces, which stand at the margin. An empty
    // tale prints the two braces on consecutive rows.
    print_statements(builder, parser, tale.statements, 1);
    text_append(builder, "}\n");
}

// var <name> = <expression>
void print_variable(Text_Builder& builder, const AST_Node_Declaration_Variable& variable) {
    text_append(builder, "var ");
    text_append(builder, text_or_empty(variable.identifier));
    text_append(builder, " = ");
    print_expression(builder, variable.expression);
    text_append(builder, "\n");
}

// Top-level counterpart of print_statement. The declaration is itself the variant, so it is tested
// directly instead of through a node member. Six of the seven alternatives print something, and
// only tales need the parser passed on, for the extras of their dialogue lines.
void print_declaration(Text_Builder& builder, const Parser& parser, const AST_Node_Declaration& declaration) {
    static_assert(std::variant_size_v<AST_Node_Declaration> == 7, "a kind of declaration is not printed");
    if (const auto* variable = std::get_if<AST_Node_Declaration_Variable>(&declaration)) {
        print_variable(builder, *variable);
    } else if (const auto* enumeration = std::get_if<AST_Node_Assignment_Enum>(&declaration)) {
        print_enum(builder, *enumeration);
    } else if (const auto* function = std::get_if<AST_Node_Assignment_Function>(&declaration)) {
        print_function(builder, *function);
    } else if (const auto* assignment = std::get_if<AST_Node_Assignment_Variable>(&declaration)) {
        parser_print_assignment(builder, *assignment, 0);
    } else if (const auto* actor = std::get_if<AST_Node_Assignment_Actor>(&declaration)) {
        print_actor_declaration(builder, *actor);
    } else if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration)) {
        print_tale(builder, parser, *tale);
    }
}

} // namespace

// Prints the declarations in the order in which the parser holds them, after a banner row. The
// parser is not changed.
void parser_print(const Parser& parser) {
    Text_Builder builder;
    text_append(builder, "\n========== PRINTING AST ==========\n");
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        print_declaration(builder, parser, declaration);
        // Checking between declarations keeps the builder from collecting the whole script first.
        // One declaration is still appended completely before the next check, so a long tale can
        // exceed the limit for a while.
        text_flush_when_large(builder);
    }
    // Writes out what the last check in the loop left behind, including the banner when there are
    // no declarations at all.
    text_flush(builder);
}

// C entry point that takes the parser as a numeric handle. The library context is entered before
// the handle is resolved, and a handle that resolves to null prints nothing.
extern "C" VORLANE_API void parser_print_export(double parser) {
    library_context_enter();
    const Parser* record = handle_to<const Parser>(parser);
    if (record != nullptr) parser_print(*record);
}

// Makes print_await, which is local to this unit, available to other code. Nothing is written
// before the statement, so the text starts wherever the caller's builder stands; the newline at
// its end is included.
void parser_print_await(Text_Builder& builder, const AST_Node_Statement_Await& await) {
    print_await(builder, await, 0, false);
}
