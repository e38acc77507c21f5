/*
 * Checks the parser by writing its tree and its errors as short texts and comparing them with
 * tables. The describe overloads call one another down the tree, operator first, so `1 + 2 * 3`
 * shows as `(+ 1 (* 2 3))`. A table row goes through ParserTest::check, which lexes and parses the
 * source and compares declarations, errors and status. The remaining tests look at what those
 * texts cannot show: shared pointers, released tokens, the cursor, failed allocations and the
 * depth bound. The fixture initializes the library before its first test and frees it after the
 * last.
 */
#include "parser/parser.h"

#include "main/number_format.h"
#include "main/platform.h"
#include "support/capture.h"
#include "support/small_stack.h"
#include "vorlane.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ---- The tree as nested lists, so each case shows the grouping the parser built ----

std::string text_or_absent(const char* text) {
    // The quotes keep an empty text, `""`, apart from an absent one, `<null>`, and a string apart
    // from a name, which is written bare.
    return text != nullptr ? "\"" + std::string(text) + "\"" : "<null>";
}

// Absence is a null start, not a zero length: the empty line in `A : ""` still has a start in the
// script and is written as `""`.
std::string text_or_absent(Script_Text text) {
    return text.start != nullptr ? "\"" + std::string(script_text_view(text)) + "\"" : "<null>";
}

std::string name_or_absent(const char* text) {
    return text != nullptr ? std::string(text) : "<null>";
}

// Entries of the token text table may end in spaces. They are cut off so that the describe
// functions decide the spacing and the expected texts hold one blank between an operator and its
// operand.
std::string operator_text(Token_Kind kind) {
    std::string text(token_kind_texts[token_kind_index(kind)]);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Declared ahead because describe_all and the definition below call each other: a call's arguments
// are expressions, and those may hold further calls.
std::string describe(const AST_Node_Expression& expression);

// Items are separated by one space and an empty list gives an empty text, so `f()` shows as `f[]`
// and `f(1, 2)` as `f[1 2]`.
std::string describe_all(std::span<const AST_Node_Expression> expressions) {
    std::string text;
    for (const AST_Node_Expression& expression : expressions)
        text += (text.empty() ? "" : " ") + describe(expression);
    return text;
}

// Tries the node's alternatives in turn and recurses into the children. An expression that holds
// none of them comes out as `_`, which is how the tables show an absent condition or duration, as
// in `(say A "hello" _ {})`.
std::string describe(const AST_Node_Expression& expression) {
    const auto& node = expression.node;
    if (const auto* unary = std::get_if<const AST_Node_Unary_Expression*>(&node)) {
        // Indexed by the numeric value of the operator, so the order here must follow the
        // enumeration; a value past the third shows as `?`. No space follows the sign, which keeps
        // the unary `(-a)` apart from the binary `(- a b)`.
        const char* operators[] = {"!", "-", "+"};
        auto type = static_cast<std::size_t>((*unary)->operator_);
        return std::string("(") + (type < 3 ? operators[type] : "?") + describe((*unary)->expression) + ")";
    }
    if (const auto* binary = std::get_if<const AST_Node_Binary_Expression*>(&node)) {
        return "(" + operator_text((*binary)->operation) + " " + describe((*binary)->left) + " " +
               describe((*binary)->right) + ")";
    }
    if (const auto* call = std::get_if<const AST_Node_Function_Call_Expression*>(&node)) {
        return name_or_absent((*call)->identifier) + "[" + describe_all((*call)->arguments) + "]";
    }
    // Parentheses are nodes of their own in the tree, so `(a + 1)` shows as `(paren (+ a 1))` and
    // not just as the sum.
    if (const auto* parenthesis = std::get_if<const AST_Node_Parenthesis_Expression*>(&node)) {
        return "(paren " + describe((*parenthesis)->expression) + ")";
    }
    if (const auto* identifier = std::get_if<AST_Node_Identifier_Expression>(&node)) {
        return name_or_absent(identifier->identifier);
    }
    if (const auto* literal_node = std::get_if<const AST_Node_Literal_Expression*>(&node)) {
        const AST_Node_Literal_Expression* literal = *literal_node;
        // The value is a text, a number or neither. `true` and `false` arrive as the numbers 1 and
        // 0, and an empty string in an expression has no value at all, so it shows as `<no
        // value>`, unlike an empty dialogue line.
        if (const auto* text = std::get_if<const char*>(&literal->value)) return text_or_absent(*text);
        if (const auto* number = std::get_if<double>(&literal->value))
            return std::string(number_format(*number).view());
        return "<no value>";
    }
    return "_";
}

// Declared ahead for describe_block, since blocks hold statements and many statements hold blocks.
std::string describe(const AST_Node_Statement_Tale& statement);

std::string describe_block(std::span<const AST_Node_Statement_Tale> statements) {
    // The text starts with the bracket, so a size above 1 means that a statement has already been
    // written and a space is due.
    std::string text = "[";
    for (const AST_Node_Statement_Tale& statement : statements)
        text += (text.size() > 1 ? " " : "") + describe(statement);
    return text + "]";
}

std::string describe(const AST_Node_Actor& actor) {
    std::string text = name_or_absent(actor.identifier);
    // An actor with empty braces and one without braces look the same from here on: `A {} : "s"`
    // and `A : "s"` both give the bare name `A`.
    if (actor.assignment_list.empty()) return text;
    text += "{";
    for (std::size_t index = 0; index < actor.assignment_list.size(); index += 1) {
        if (index > 0) text += " ";
        const auto& item = actor.assignment_list[index];
        // A list item is either an assignment to a member or a bare expression, so `A { x = 1, 2
        // }` shows as `A{(x = 1) 2}`.
        if (const auto* member = std::get_if<AST_Node_Assignment_Member_Variable>(&item)) {
            text += "(" + name_or_absent(member->identifier) + " = " + describe(member->expression) + ")";
        } else if (const auto* expression = std::get_if<AST_Node_Expression>(&item)) {
            text += describe(*expression);
        }
    }
    return text + "}";
}

std::string describe(const AST_Node_Statement_Tale& statement) {
    const auto& node = statement.node;
    if (const auto* call = std::get_if<const AST_Node_Function_Call_Expression*>(&node)) {
        // A null call is what an expression statement leaves in the tree when the expression is
        // not a call: `x` alone, or the `5` of `A : 5`, gives `(do _)`.
        if (*call == nullptr) return "(do _)";
        return "(do " + name_or_absent((*call)->identifier) + "[" + describe_all((*call)->arguments) + "])";
    }
    if (const auto* assignment = std::get_if<AST_Node_Assignment_Variable>(&node)) {
        return "(" + operator_text(assignment->operation) + " " + describe(assignment->left) + " " +
               describe(assignment->right) + ")";
    }
    // Written as actor, line, condition and then the options in braces. Each option repeats the
    // pattern with its own text, condition and block, so `-> if k > 1 then "d"` shows as `(-> "d"
    // (> k 1) [])`.
    if (const auto* dialogue = std::get_if<AST_Node_Statement_Tale_Dialogue>(&node)) {
        std::string options;
        for (const auto& option : dialogue->options) {
            options += (options.empty() ? "" : " ") + std::string("(-> ") + text_or_absent(option.line) +
                       " " + describe(option.condition) + " " + describe_block(option.statements) + ")";
        }
        return "(say " + describe(dialogue->actor) + " " + text_or_absent(dialogue->line) + " " +
               describe(dialogue->condition) + " {" + options + "})";
    }
    // The tree holds an action through a pointer. It is written as actor, function with arguments,
    // duration and an async mark: `A : walk(1, 2) for 3 async` gives `(act A walk[1 2] 3 async)`.
    if (const auto* boxed = std::get_if<const AST_Node_Statement_Tale_Action*>(&node)) {
        const AST_Node_Statement_Tale_Action* action = *boxed;
        std::string async;
        // Two separate facts: whether `async` was written at all, and whether it carries a tag. An
        // async action without a tag has a value whose tag is null.
        if (action->async.has_value()) async = action->async->tag == nullptr ? " async" : " async<tag>";
        return "(act " + describe(action->actor) + " " + name_or_absent(action->function.identifier) + "[" +
               describe_all(action->function.arguments) + "] " + describe(action->duration) + async + ")";
    }
    if (const auto* conditional = std::get_if<AST_Node_Statement_If>(&node)) {
        return "(if " + describe(conditional->condition) + " " + describe_block(conditional->statements) +
               ")";
    }
    // The form with `then` holds a single statement behind a pointer where the form with braces
    // holds a list. The word `then` in the text keeps `if x then join` apart from `if x { join }`.
    if (const auto* conditional = std::get_if<AST_Node_Statement_If_Then>(&node)) {
        return "(if " + describe(conditional->condition) + " then " +
               (conditional->statement != nullptr ? describe(*conditional->statement) : "<null>") + ")";
    }
    if (const auto* jump = std::get_if<AST_Node_Statement_Command_Jump>(&node)) {
        return "(jump " + name_or_absent(jump->label) + ")";
    }
    if (const auto* join = std::get_if<AST_Node_Statement_Command_Join>(&node)) {
        return join->tag == nullptr ? "(join)" : "(join <tag>)";
    }
    if (const auto* wait = std::get_if<AST_Node_Statement_Command_Wait>(&node)) {
        return "(wait " + describe(wait->duration) + ")";
    }
    return "<no statement>";
}

std::string describe(const AST_Node_Declaration& declaration) {
    if (const auto* variable = std::get_if<AST_Node_Declaration_Variable>(&declaration)) {
        return "(var " + name_or_absent(variable->identifier) + " " + describe(variable->expression) + ")";
    }
    if (const auto* enumeration = std::get_if<AST_Node_Assignment_Enum>(&declaration)) {
        std::string text = "(enum " + name_or_absent(enumeration->identifier);
        for (const char* field : enumeration->fields)
            text += " " + name_or_absent(field);
        return text + ")";
    }
    if (const auto* function = std::get_if<AST_Node_Assignment_Function>(&declaration)) {
        std::string text = "(function " + name_or_absent(function->identifier);
        for (const char* type : function->parameter_types)
            text += " " + name_or_absent(type);
        return text + ")";
    }
    if (const auto* assignment = std::get_if<AST_Node_Assignment_Variable>(&declaration)) {
        return "(" + operator_text(assignment->operation) + " " + describe(assignment->left) + " " +
               describe(assignment->right) + ")";
    }
    if (const auto* actor = std::get_if<AST_Node_Assignment_Actor>(&declaration)) {
        std::string text = "(actor " + name_or_absent(actor->identifier);
        for (const auto& member : actor->members) {
            text += " (" + name_or_absent(member.identifier) + " " + describe(member.expression) + ")";
        }
        return text + ")";
    }
    if (const auto* tale = std::get_if<AST_Node_Assignment_Tale>(&declaration)) {
        return "(tale " + name_or_absent(tale->identifier) + " " + describe_block(tale->statements) + ")";
    }
    return "<none>";
}

// Lists the declarations the parser stored, in order. Whatever was parsed after the first error is
// missing from this text, which is what the error tables rely on.
std::string describe_declarations(const Parser& parser) {
    std::string text;
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        text += (text.empty() ? "" : " ") + describe(declaration);
    }
    return text;
}

std::string describe(const Lexer& lexer, const Token& token) {
    std::array<std::int64_t, 2> position = token_position(lexer, token);
    return std::string(token_kind_names[token_kind_index(token.essence.kind)]) + "@" +
           std::to_string(position[0]) + ":" + std::to_string(position[1]);
}

// "unexpected Kind@column:line" or "missing Expected, got Kind@column:line after Kind@column:line".
std::string describe_errors(const Parser& parser) {
    std::string text;
    for (const Parser_Error& error : arena_array_view(parser.errors)) {
        if (!text.empty()) text += "; ";
        if (const auto* unexpected = std::get_if<Parser_Unexpected_Token>(&error)) {
            text += "unexpected " + describe(*parser.lexer, unexpected->token);
        } else if (const auto* missing = std::get_if<Parser_Non_Expected_Token>(&error)) {
            // What the parser wanted decides the wording. For an expression the expected kind is
            // replaced, as there is no single kind to name; where a comma would do as well, it is
            // put in front, so the `2` in `f(1 2)` reports `Comma|Parentheses_Right`.
            std::string expected(token_kind_names[token_kind_index(missing->expected)]);
            if (missing->wanted == Parser_Wanted::Expression) expected = "Expression";
            if (missing->wanted == Parser_Wanted::Kind_Or_Comma) expected = "Comma|" + expected;
            text += "missing " + expected + ", got " + describe(*parser.lexer, missing->got) + " after " +
                    describe(*parser.lexer, missing->current);
        }
    }
    return text;
}

const char* status_name(Parser_Status status) {
    switch (status) {
    case Parser_Status::Ok: return "Ok";
    case Parser_Status::Recoverable: return "Recoverable";
    case Parser_Status::Fatal: return "Fatal";
    }
    return "?";
}

// A row for a valid source needs just the source and the tree; the defaults then require that no
// error was recorded and that the status is Ok.
struct Row {
    const char* source;
    const char* declarations;
    const char* errors = "";
    const char* status = "Ok";
};

// The library is set up once for the whole suite, so the tests run one after another on the same
// library state and none of them may shut it down.
class ParserTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { vorlane_initialize_export(); }
    static void TearDownTestSuite() { vorlane_free(); }

    static Parser& parse(const char* source) {
        const Lexer* lexer = lexer_create(source, nullptr);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function has to return a reference.
        EXPECT_NE(lexer, nullptr);
        Parser* parser = parser_create(*lexer, nullptr);
        EXPECT_NE(parser, nullptr);
        return *parser;
    }

    // Compares three things per row, since they can go wrong separately: the declarations kept
    // from before an error, the errors in the order they were recorded, and the status.
    static void check(const Row& row) {
        SCOPED_TRACE(row.source);
        const Parser& parser = parse(row.source);
        EXPECT_EQ(describe_declarations(parser), row.declarations);
        EXPECT_EQ(describe_errors(parser), row.errors);
        EXPECT_STREQ(status_name(parser.status), row.status);
    }
};

TEST_F(ParserTest, ParsesDeclarations) {
    // Declarations need no separator, and line breaks count as blanks: `var x = 1 var y = 2` gives
    // two variables, and a declaration spread over four lines gives the same tree as on one.
    const Row rows[] = {
        {"", ""},
        {"var x = 1 var y = 2", "(var x 1) (var y 2)"},
        {"var\nx\n=\n\"s\"", "(var x \"s\")"},
        {"x = 1 x += 1 x -= 1 x *= 1 x /= 1", "(= x 1) (+= x 1) (-= x 1) (*= x 1) (/= x 1)"},
        // Any expression is a target.
        {"a.b = f(1)", "(= (. a b) f[1])"},
        {"enum E { A, B, P }", "(enum E A B P)"},
        {"enum E {}", "(enum E)"},
        {"function f()", "(function f)"},
        {"function f(T, U)", "(function f T U)"},
        {"actor A {}", "(actor A)"},
        // Commas between members are optional and one trailing comma is accepted.
        {"actor A { size = 2 age = 3, }", "(actor A (size 2) (age 3))"},
        {"actor A { name = \"Ann\", age = 3 }", "(actor A (name \"Ann\") (age 3))"},
        {"tale T {}", "(tale T [])"},
        {"tale t { join } tale u { jump t }", "(tale t [(join)]) (tale u [(jump t)])"},
    };
    for (const Row& row : rows)
        check(row);
}

TEST_F(ParserTest, RecordsDeclarationErrorsAndStoresNothingAfterThem) {
    // A missing token is recorded while the token found stays in place for the loop over
    // declarations. In `var = 3` the `=` at column 5 is therefore reported twice: as found instead
    // of the name, then as unable to begin a declaration, which makes the status Fatal. In `var x
    // = 1 tale t var y = 2` the token found is `var`, which does begin one, so a single error
    // remains and the status is Recoverable.
    const Row rows[] = {
        // A call alone at the top level has no assignment operator: the token after it is unexpected.
        {"f(1)", "", "unexpected Invalid@5:1", "Fatal"},
        {"f(1) var x = 1", "", "unexpected Keyword_Var@6:1", "Fatal"},
        {"x", "", "unexpected Invalid@2:1", "Fatal"},
        {"if", "", "unexpected Keyword_If@1:1", "Fatal"},
        {"var x = 1 ) var y = 2", "(var x 1)", "unexpected Parentheses_Right@11:1", "Fatal"},
        // The loop resumes at the token found instead of the missing one.
        {"var = 3", "", "missing Identifier, got Equal@5:1 after Keyword_Var@1:1; unexpected Equal@5:1",
         "Fatal"},
        {"var x 3 var y = 2", "",
         "missing Equal, got Number_Literal@7:1 after Identifier@5:1; unexpected Number_Literal@7:1",
         "Fatal"},
        {"var x", "", "missing Equal, got Invalid@6:1 after Identifier@5:1", "Recoverable"},
        // The end token stands after the last byte of the last line that is not empty.
        {"var x\n\n", "", "missing Equal, got Invalid@6:1 after Identifier@5:1", "Recoverable"},
        {"var x = 1\nvar y // end\n", "(var x 1)", "missing Equal, got Invalid@13:2 after Identifier@5:2",
         "Recoverable"},
        // After the first error nothing is stored, though later declarations are parsed.
        {"var x = 1 function f(T,) var y = 2 var z = 3", "(var x 1)",
         "missing Identifier, got Parentheses_Right@24:1 after Comma@23:1; unexpected Parentheses_Right@24:1",
         "Fatal"},
        {"function f(T U) var y = 2", "",
         "missing Comma, got Identifier@14:1 after Identifier@12:1; unexpected Parentheses_Right@15:1",
         "Fatal"},
        {"var x = 1 tale t var y = 2", "(var x 1)",
         "missing Curly_Left, got Keyword_Var@18:1 after Identifier@16:1", "Recoverable"},
        // A trailing comma is refused in enumerations.
        {"enum E { A, }", "",
         "missing Identifier, got Curly_Right@13:1 after Comma@11:1; unexpected Curly_Right@13:1", "Fatal"},
        // An enumeration member without a separator is unexpected and the body goes on after it; a
        // missing token after that sets the status back to Recoverable.
        {"enum E { A B }", "",
         "unexpected Identifier@12:1; missing Identifier, got Curly_Right@14:1 after Identifier@12:1; "
         "unexpected Curly_Right@14:1",
         "Fatal"},
        {"enum E { A B var x = 1", "",
         "unexpected Identifier@12:1; missing Identifier, got Keyword_Var@14:1 after Identifier@12:1",
         "Recoverable"},
        {"enum E { A B, C }", "",
         "unexpected Identifier@12:1; missing Identifier, got Comma@13:1 after Identifier@12:1; unexpected "
         "Comma@13:1",
         "Fatal"},
        // The input ends inside the braces: the separator is the end token.
        {"enum E { A", "", "unexpected Invalid@11:1", "Fatal"},
        {"actor A { x = 1", "", "missing Identifier, got Invalid@16:1 after Number_Literal@15:1",
         "Recoverable"},
        {"actor A { x 1 }", "",
         "missing Equal, got Number_Literal@13:1 after Identifier@11:1; unexpected Number_Literal@13:1",
         "Fatal"},
        {"tale", "", "missing Identifier, got Invalid@5:1 after Keyword_Tale@1:1", "Recoverable"},
        {"x 1", "", "unexpected Number_Literal@3:1", "Fatal"},
    };
    for (const Row& row : rows)
        check(row);
}

TEST_F(ParserTest, EveryGrammarFailureIsRecordedWhereItHappens) {
    // Here the token found is used up, unlike a missing name or `=`. In `f(1 2)` the `2` at column
    // 13 is reported once and the next complaint is about the `)` at 14, whereas `var x 3` above
    // reports its `3` twice. With `wait }` the closing brace is swallowed, so the `var x = 1`
    // after it causes no second error.
    const Row rows[] = {
        // A token that cannot begin an expression is a missing expression; it stays consumed and the
        // parse goes on after it, storing nothing more.
        {"tale t { wait } var x = 1", "", "missing Expression, got Curly_Right@15:1 after Keyword_Wait@10:1",
         "Recoverable"},
        {"var x = )", "", "missing Expression, got Parentheses_Right@9:1 after Equal@7:1", "Recoverable"},
        {"var x =", "", "missing Expression, got Invalid@8:1 after Equal@7:1", "Recoverable"},
        {"var x = f(1,) var y = 2", "", "missing Expression, got Parentheses_Right@13:1 after Comma@12:1",
         "Recoverable"},
        // An argument followed by anything but ',' or ')'.
        {"var x = f(1 2) var y = 2", "",
         "missing Comma|Parentheses_Right, got Number_Literal@13:1 after Number_Literal@11:1; "
         "unexpected Parentheses_Right@14:1",
         "Fatal"},
        {"var x = f(1", "", "missing Comma|Parentheses_Right, got Invalid@12:1 after Number_Literal@11:1",
         "Recoverable"},
        // A block left open: the statement at the end of the input finds no '}'.
        {"tale t { x", "", "missing Curly_Right, got Invalid@11:1 after Identifier@10:1", "Recoverable"},
        {"tale t {\n  A: \"hi\" {\n    -> \"yes\" jump t\n", "",
         "missing Curly_Right, got Invalid@20:3 after Identifier@19:3", "Recoverable"},
        // `async` without a duration begins the next statement, which cannot begin with it.
        {"tale t { A : walk() async } var y = 2", "",
         "missing Expression, got Keyword_Async@21:1 after Parentheses_Right@19:1; unexpected "
         "Curly_Right@27:1",
         "Fatal"},
        // A line's `if x then`: the `then` is left over and begins the next statement.
        {"tale t { A : \"s\" if x then jump y }", "",
         "missing Expression, got Keyword_Then@23:1 after Identifier@21:1; unexpected Keyword_Jump@28:1",
         "Fatal"},
    };
    for (const Row& row : rows)
        check(row);
}

TEST_F(ParserTest, ParsesTaleStatements) {
    // Statements follow one another without separators, and an expression ends where the next
    // token cannot continue it: `wait seconds(1) + 2 join` is a wait for the sum and then a join.
    // For a dialogue line, the texts show whether a following `if` became the line's condition and
    // whether a following block became its options.
    const Row rows[] = {
        {"tale t { A : \"hello\" }", "(tale t [(say A \"hello\" _ {})])"},
        {"tale t { A { x = 1, 2 } : \"s\" }", "(tale t [(say A{(x = 1) 2} \"s\" _ {})])"},
        {"tale t { A {} : \"s\" }", "(tale t [(say A \"s\" _ {})])"},
        {"tale t { A : \"a\" { -> \"b\" B : \"c\" -> if k > 1 then \"d\" } }",
         "(tale t [(say A \"a\" _ {(-> \"b\" _ [(say B \"c\" _ {})]) (-> \"d\" (> k 1) [])})])"},
        {"tale t { A : \"s\" if met == 0 { -> \"o\" jump b k -= 1 } join }",
         "(tale t [(say A \"s\" (== met 0) {(-> \"o\" _ [(jump b) (-= k 1)])}) (join)])"},
        // An empty option block: the line has no options.
        {"tale t { A : \"s\" {} join }", "(tale t [(say A \"s\" _ {}) (join)])"},
        // A line followed by an if-block reads the condition as the line's and the block as its options.
        {"tale t { A : \"s\" if x { -> \"o\" } }", "(tale t [(say A \"s\" x {(-> \"o\" _ [])})])"},
        {"tale t { A : walk(1, 2) for 3 async }", "(tale t [(act A walk[1 2] 3 async)])"},
        {"tale t { A : walk() }", "(tale t [(act A walk[] _)])"},
        {"tale t { A : walk(x) for seconds(2) }", "(tale t [(act A walk[x] seconds[2])])"},
        {"tale t { A { mood = 1 } : wave() }", "(tale t [(act A{(mood = 1)} wave[] _)])"},
        // Anything but a name or a string after the colon: the actor is dropped.
        {"tale t { A : 5 }", "(tale t [(do _)])"},
        {"tale t { A : f(1) }", "(tale t [(act A f[1] _)])"},
        {"tale t { A : (f(1)) x = 2 }", "(tale t [(do _) (= x 2)])"},
        {"tale t { x += 2 x }", "(tale t [(+= x 2) (do _)])"},
        {"tale t { f(x) g() }", "(tale t [(do f[x]) (do g[])])"},
        {"tale t { if k < 5 { jump b } }", "(tale t [(if (< k 5) [(jump b)])])"},
        {"tale t { if x {} }", "(tale t [(if x [])])"},
        {"tale t { if x then if y then jump z }", "(tale t [(if x then (if y then (jump z)))])"},
        {"tale t { if x then A : \"s\" wait 1.5 }", "(tale t [(if x then (say A \"s\" _ {})) (wait 1.5)])"},
        {"tale t { wait seconds(1) + 2 join jump end }",
         "(tale t [(wait (+ seconds[1] 2)) (join) (jump end)])"},
        // A dialogue line or option written as "" holds the empty text.
        {"tale t { A : \"\" { -> \"\" } }", "(tale t [(say A \"\" _ {(-> \"\" _ [])})])"},
        // Sequences nested in sequences of the same kind, each followed by more of the outer one: every
        // list keeps exactly its own items.
        {"tale t { A : \"a\" { -> \"b\" if x { B : \"c\" { -> \"d\" f(g(1, 2), 3) } k = 1 } "
         "-> \"e\" } join }",
         "(tale t [(say A \"a\" _ {(-> \"b\" _ [(if x [(say B \"c\" _ {(-> \"d\" _ [(do f[g[1 2] 3])])}) "
         "(= k 1)])]) (-> \"e\" _ [])}) (join)])"},
    };
    for (const Row& row : rows)
        check(row);
}

// A statement is parsed into its place on the statement stack before the lists nested in it grow the
// stack: every statement must stay whole and in order however often that happens, at every depth.
TEST_F(ParserTest, StatementsStayWholeWhileNestedListsGrowTheStack) {
    // Both texts list the same forty calls, f(0) to f(39). The source version has a space before
    // each call, the expected one just between them, because it stands directly after a bracket.
    std::string inner, expected_inner;
    for (int index = 0; index < 40; ++index) {
        inner += " f(" + std::to_string(index) + ")";
        expected_inner += std::string(index == 0 ? "" : " ") + "(do f[" + std::to_string(index) + "])";
    }
    // The forty calls appear at two depths. `a()` is stored before the nested lists grow the stack
    // and `b()` after they have ended, so a statement lost, moved or damaged by the growth at
    // either depth changes the text.
    std::string source = "tale t { a() if x {" + inner + " if y {" + inner + " } } b() }";
    std::string expected =
        "(tale t [(do a[]) (if x [" + expected_inner + " (if y [" + expected_inner + "])]) (do b[])])";
    // A Row holds plain pointers, which is fine here because both strings outlive the call.
    check({source.c_str(), expected.c_str()});
}

TEST_F(ParserTest, RecordsStatementErrors) {
    // Only the first two rows go on after the error. In `tale t { (1 + 2 }` the `}` at column 17
    // is found instead of `)`, stays in place and closes the block, so one error remains and the
    // status is Recoverable. In the other rows the statement is given up and the leftover token is
    // met again where it fits nothing: the `3` of `jump 3` is first a missing name, then
    // unexpected, and the status is Fatal.
    const Row rows[] = {
        // A missing `)` is recorded; the parenthesis is made and parsing goes on.
        {"tale t { (1 + 2 }", "", "missing Parentheses_Right, got Curly_Right@17:1 after Number_Literal@15:1",
         "Recoverable"},
        // A missing `(` after an action name is recorded; the arguments follow all the same.
        {"tale t { A : walk 1, 2) }", "",
         "missing Parentheses_Left, got Number_Literal@19:1 after Identifier@14:1", "Recoverable"},
        {"tale t { A { x = 1 y = 2 } : \"s\" }", "", "unexpected Identifier@20:1", "Fatal"},
        {"tale t { A { x = 1 : \"s\" }", "", "unexpected Colon@20:1", "Fatal"},
        {"tale t { A { x = 1 } \"s\" }", "",
         "missing Colon, got String_Literal@24:1 after Curly_Right@20:1; "
         "unexpected String_Literal@24:1",
         "Fatal"},
        {"tale t { jump 3 }", "",
         "missing Identifier, got Number_Literal@15:1 after Keyword_Jump@10:1; "
         "unexpected Number_Literal@15:1",
         "Fatal"},
        {"tale t { if x jump y }", "",
         "missing Curly_Left, got Keyword_Jump@15:1 after Identifier@13:1; "
         "unexpected Keyword_Jump@15:1",
         "Fatal"},
        {"tale t { A : \"s\" if x { jump y } }", "",
         "missing Arrow_Right, got Keyword_Jump@25:1 after Curly_Left@23:1; unexpected Keyword_Jump@25:1",
         "Fatal"},
        {"tale t { A : \"s\" { -> if k \"o\" } }", "",
         "missing Keyword_Then, got String_Literal@30:1 after Identifier@26:1; unexpected "
         "String_Literal@30:1",
         "Fatal"},
        {"tale t { A : \"s\" { -> jump } }", "",
         "missing String_Literal, got Keyword_Jump@23:1 after Arrow_Right@21:1; unexpected Keyword_Jump@23:1",
         "Fatal"},
    };
    for (const Row& row : rows)
        check(row);
}

TEST_F(ParserTest, ClimbsPrecedence) {
    // From loosest to tightest the rows show `!=`, the comparisons, `+` and `-`, `*` and `/`, then
    // `.`. Equal operators group to the left, so `a - b - c` is `(- (- a b) c)`. A sign or `!`
    // takes just the operand next to it, even before a period: `-a.b` is `(. (-a) b)`. Changing an
    // operator's level moves the brackets in at least one of these texts.
    const Row rows[] = {
        {"var x = 1 + 2 * 3 == 7", "(var x (== (+ 1 (* 2 3)) 7))"},
        {"var x = a < b < c", "(var x (< (< a b) c))"},
        {"var x = a - b - c", "(var x (- (- a b) c))"},
        {"var x = a.b.c", "(var x (. (. a b) c))"},
        {"var x = -a * b", "(var x (* (-a) b))"},
        {"var x = !a == b", "(var x (== (!a) b))"},
        {"var x = -a.b", "(var x (. (-a) b))"},
        {"var x = a.b * c", "(var x (* (. a b) c))"},
        {"var x = a >= b != c <= d", "(var x (!= (>= a b) (<= c d)))"},
        {"var x = a / b + c > d", "(var x (> (+ (/ a b) c) d))"},
        {"var x = -(a + 1) * 2", "(var x (* (-(paren (+ a 1))) 2))"},
        {"var x = - - +!a", "(var x (-(-(+(!a)))))"},
        {"var x = -1", "(var x (-1))"},
        {"var x = true + false", "(var x (+ 1 0))"},
        {"var x = \"s\" + \"\"", "(var x (+ \"s\" <no value>))"},
        // `=` ends an expression.
        {"x = y = 1", "(= x y)", "unexpected Equal@7:1", "Fatal"},
    };
    for (const Row& row : rows)
        check(row);
}

TEST_F(ParserTest, NamesCallsAfterTheFirstTokenOfTheirExpression) {
    // A `(` after an operand turns it into a call named by the operand's first token. In `f(x)(y)`
    // that token is still `f`, so the second call replaces the first and `x` disappears from the
    // tree. In `a.f(x)` the right side of the period starts at `f`, so the call stays inside the
    // period. In `(f)(x)` the first token is a parenthesis, which has no name to give, so the
    // second `(` is unexpected.
    const Row rows[] = {
        {"var x = f()", "(var x f[])"},
        {"var x = f(1, g(2), 3 + 4)", "(var x f[1 g[2] (+ 3 4)])"},
        {"var x = a.f(x)", "(var x (. a f[x]))"},
        {"var x = f(x).g", "(var x (. f[x] g))"},
        {"var x = a + f(x) * 2", "(var x (+ a (* f[x] 2)))"},
        // What came before the `(` is replaced by the call.
        {"var x = f(x)(y)", "(var x f[y])"},
        {"var x = \"s\"(1)", "(var x s[1])"},
        {"var x = \"\"(1)", "(var x [1])"},
        // A sign or negation applies to the call after it.
        {"var x = -f(x)", "(var x (-f[x]))"},
        {"var x = +f(x) * 2", "(var x (* (+f[x]) 2))"},
        {"var x = !f(x) == g(y)", "(var x (== (!f[x]) g[y]))"},
        {"var x = -f(x)(y)", "(var x (-f[y]))"},
        // A token that gives no name makes the `(` unexpected.
        {"var x = 3(x)", "", "unexpected Parentheses_Left@10:1", "Fatal"},
        {"var x = (f)(x)", "", "unexpected Parentheses_Left@12:1", "Fatal"},
        {"var x = -(f)(x)", "", "unexpected Parentheses_Left@13:1", "Fatal"},
        {"var x = true(1)", "", "unexpected Parentheses_Left@13:1", "Fatal"},
        {"tale t { (f)(x) }", "", "unexpected Parentheses_Left@13:1", "Fatal"},
    };
    for (const Row& row : rows)
        check(row);
}

TEST_F(ParserTest, KeepsTheLexersTextsAndLeavesTagsAbsent) {
    const Parser& parser = parse("var name = \"words\" tale t { A : go() for 1 async join }");
    const auto& tokens = parser.lexer->tokens;
    const auto& variable = std::get<AST_Node_Declaration_Variable>(parser.declarations.data[0]);
    // Two `const char*` are compared as addresses here: the tree has to hold the token's own name
    // string, not an equal copy. Token 1 is `name`, after `var`.
    EXPECT_EQ(variable.identifier, std::get<const char*>(tokens[1].essence.value));
    const auto& literal = *std::get<const AST_Node_Literal_Expression*>(variable.expression.node);
    // A string literal's token points into the script; a string in an expression is copied.
    EXPECT_EQ(std::get<Script_Text>(tokens[3].essence.value).start, parser.lexer->source + 12);
    EXPECT_STREQ(std::get<const char*>(literal.value), "words");

    const auto& tale = std::get<AST_Node_Assignment_Tale>(parser.declarations.data[1]);
    ASSERT_EQ(tale.statements.size(), 2u);
    const auto& action = *std::get<const AST_Node_Statement_Tale_Action*>(tale.statements[0].node);
    EXPECT_EQ(action.actor.identifier, std::get<const char*>(tokens[7].essence.value));
    // The action is marked async while its tag stays null, and the join has a null tag too, so
    // code reading the tree must check a tag before using it.
    ASSERT_TRUE(action.async.has_value());
    EXPECT_EQ(action.async->tag, nullptr);
    EXPECT_EQ(std::get<AST_Node_Statement_Command_Join>(tale.statements[1].node).tag, nullptr);
}

// Lines and options hold where their texts start in the script; nothing is copied while parsing, and
// a copy asked for is made once, NUL-terminated, the same one each time.
TEST_F(ParserTest, LinesStayInTheScriptUntilACopyIsAsked) {
    const Parser& parser = parse("tale t {\n    A: \"hi {x}\" {\n        -> \"\"\n    }\n}\n");
    const auto& tale = std::get<AST_Node_Assignment_Tale>(parser.declarations.data[0]);
    const auto& dialogue = std::get<AST_Node_Statement_Tale_Dialogue>(tale.statements[0].node);
    const char* source = parser.lexer->source;
    // Offsets count from the start of the script. The first line takes 9 bytes, then four spaces,
    // `A`, `:` and a space take 9 to 15, the quote is 16 and the text starts at 17. The option's
    // opening quote is at 38, so its empty text starts at 39, on the closing quote.
    EXPECT_EQ(dialogue.line.start, source + 17);
    EXPECT_EQ(dialogue.options[0].line.start, source + 39) << "an empty text starts at its closing quote";
    // Has to be checked before the first parser_text_copy below, since asking for a copy is what
    // creates one.
    EXPECT_EQ(parser.lexer->text_copies, nullptr);

    const char* copy = parser_text_copy(parser, dialogue.line);
    EXPECT_STREQ(copy, "hi {x}");
    EXPECT_NE(copy, dialogue.line.start);
    // Asking again for the same line must give the same address, so callers may compare or keep
    // the pointer.
    EXPECT_EQ(parser_text_copy(parser, dialogue.line), copy);
    EXPECT_STREQ(parser_text_copy(parser, dialogue.options[0].line), "");
    // Read once more after another text was copied: the later copy must not move or overwrite the
    // earlier one.
    EXPECT_STREQ(copy, "hi {x}");
}

// A large script's tokens hold the tree or go back to the system once the parse has passed them;
// whoever reads them after has them scanned again, the same kinds, values and places, and a second
// parser builds the same tree. The first parser also takes the end of the block the texts were cut
// from, and the second parser must not build over it.
TEST_F(ParserTest, ReleasedTokensAreScannedAgainTheSame) {
    std::string source = "var x = 0\nactor A { name = \"A\" }\n";
    // Each round adds a tale that uses dialogue, options, conditions, numbers, calls and commands,
    // so that many token kinds pass through the release and the second scan.
    for (int tale = 0; tale < 14000; tale += 1) {
        source += "tale t" + std::to_string(tale) + " {\n    A: \"line \" {\n        -> \"yes\" x += 1\n";
        source += "        -> \"\"\n    }\n    if x >= 2.5 then x = x * 2 - (x / 3)\n";
        source += "    A: go(x, \"v\") for 1.25 async\n    wait 0 join jump t0\n}\n";
    }
    // Without this size the script could stay below the point where tokens are released, and the
    // rest would say nothing about releasing them. A change to the platform's block size may call
    // for more rounds above.
    ASSERT_GT(source.size(), platform_large_block);
    const Lexer* lexer = lexer_create(source.c_str(), nullptr);
    ASSERT_NE(lexer, nullptr);
    ASSERT_NE(lexer->spare, nullptr);
    // Taken before any parser has run, so it describes the tokens of the first scan and serves as
    // the reference for the later listings.
    std::string listing = capture_stdout([&] { lexer_print_tokens(*lexer); });

    const Parser* first = parser_create(*lexer, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(lexer->tokens_released);
    // The first parser has taken the spare memory, so none may be left for the second one to build
    // in.
    EXPECT_EQ(lexer->spare, nullptr);
    std::string tree = capture_stdout([&] { parser_print(*first); });
    // Printing the tokens has them scanned again, which is why the released flag, true a few lines
    // above, is false afterwards. The listing must match the first one exactly.
    EXPECT_EQ(capture_stdout([&] { lexer_print_tokens(*lexer); }), listing);
    EXPECT_FALSE(lexer->tokens_released);

    // Parses the tokens of the second scan. The tree must print the same as the first, and the
    // tokens must still list the same once this parser has passed over them.
    const Parser* second = parser_create(*lexer, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->errors.count, 0);
    EXPECT_EQ(capture_stdout([&] { parser_print(*second); }), tree);
    EXPECT_EQ(capture_stdout([&] { lexer_print_tokens(*lexer); }), listing);
    // The first tree, in the memory of the first scan's tokens, is untouched by all that came after.
    EXPECT_EQ(capture_stdout([&] { parser_print(*first); }), tree);
}

// ---- Cursor ----

TEST_F(ParserTest, TheCursorGivesTheEmptyTokenPastTheEnd) {
    const Lexer* lexer = lexer_create("a b", nullptr);
    // A parser filled in by hand, with nothing parsed, so the cursor functions can be called from
    // chosen places. The script has two tokens, `a` at column 1 and `b` at column 3, and the
    // cursor starts on the second.
    Parser parser;
    parser.lexer = lexer;
    parser.cursor = 1;
    EXPECT_EQ(describe(*lexer, parser_peek(parser)), "Identifier@3:1");
    // One place past the last token gives an empty token at 0:0 whose value is the variant's first
    // alternative. This differs from the errors in the tables above, where the end of the input
    // has the position after the last byte.
    EXPECT_EQ(describe(*lexer, parser_peek(parser, 1)), "Invalid@0:0");
    EXPECT_EQ(parser_peek(parser, 1).essence.value.index(), 0u);

    // Advancing returns the token under the cursor and then moves on, past the end as well: the
    // cursor goes from 1 to 2 to 3, so the code must not take it for a valid index.
    EXPECT_EQ(describe(*lexer, parser_advance(parser)), "Identifier@3:1");
    EXPECT_EQ(parser.cursor, 2);
    EXPECT_EQ(describe(*lexer, parser_advance(parser)), "Invalid@0:0");
    EXPECT_EQ(parser.cursor, 3);

    // Put back to 2, just past the last token, so that the error recorded next names `b` as the
    // token before it.
    parser.cursor = 2;
    auto [token, ok] = parser_expect(parser, Token_Kind::Identifier);
    EXPECT_FALSE(ok);
    EXPECT_EQ(describe(*lexer, token), "Invalid@0:0");
    // A failed expectation leaves the cursor where it was. This is what lets a parse resume at the
    // token found instead of the wanted one, while a successful one moves the cursor on, from 0 to
    // 1 below.
    EXPECT_EQ(parser.cursor, 2);
    EXPECT_EQ(describe_errors(parser), "missing Identifier, got Invalid@0:0 after Identifier@3:1");
    EXPECT_EQ(parser.status, Parser_Status::Recoverable);

    parser.cursor = 0;
    auto [found, found_ok] = parser_expect(parser, Token_Kind::Identifier);
    EXPECT_TRUE(found_ok);
    EXPECT_EQ(describe(*lexer, found), "Identifier@1:1");
    EXPECT_EQ(parser.cursor, 1);
}

TEST_F(ParserTest, TheStatusFollowsTheErrorRecordedLast) {
    const Lexer* lexer = lexer_create("", nullptr);
    Parser parser;
    parser.lexer = lexer;
    // The status is set anew by each error and is not the worst one so far: an unexpected token
    // gives Fatal, a missing one brings it back to Recoverable, and another unexpected one gives
    // Fatal again. The errors themselves add up to three.
    parser_error(parser, Parser_Unexpected_Token{});
    EXPECT_EQ(parser.status, Parser_Status::Fatal);
    parser_error(parser, Parser_Non_Expected_Token{});
    EXPECT_EQ(parser.status, Parser_Status::Recoverable);
    parser_error(parser, Parser_Unexpected_Token{});
    EXPECT_EQ(parser.status, Parser_Status::Fatal);
    EXPECT_EQ(parser.errors.count, 3);
}

// Hands out `left` allocations from the arena, then none.
void* allocate_while_any_left(void* state, std::size_t size, std::size_t alignment) {
    int& left = *static_cast<int*>(state);
    // At zero the count stays at zero, so later requests fail too and not just the first one.
    if (left == 0) return nullptr;
    left -= 1;
    return context_scratch().allocate(size, alignment);
}

TEST_F(ParserTest, ANodeThatCannotBeAllocatedStopsTheParse) {
    struct Case {
        const char* source;
        // Number of node allocations that succeed before the next one fails. Children are
        // allocated before their parents: `-(f(1))` takes the literal, the call, the parenthesis
        // and the unary node, in that order, and `b = 2` takes a fifth. With 3 the unary node is
        // the one that fails; with 5 both declarations are complete.
        int nodes;
        const char* printed;
        // Declarations finished before the failure stay in the list. With 2 nodes, `var a = 1` is
        // kept, `1 + 2` fails at its binary node, and `var c = 3` is not reached.
        const char* declarations;
    };
    const Case cases[] = {
        // A literal is a node; the second `1` shares the first one's.
        {"var a = 1 var b = 1 + 2 var c = 3", 0,
         "FATAL ERROR: Could not allocate new node 'AST_Node_Literal_Expression'\n", ""},
        {"var a = 1 var b = 1 + 2 var c = 3", 2,
         "FATAL ERROR: Could not allocate new node 'AST_Node_Binary_Expression'\n", "(var a 1)"},
        {"var a = -(f(1)) var b = 2", 1,
         "FATAL ERROR: Could not allocate new node 'AST_Node_Function_Call_Expression'\n", ""},
        {"var a = -(f(1)) var b = 2", 2,
         "FATAL ERROR: Could not allocate new node 'AST_Node_Parenthesis_Expression'\n", ""},
        {"var a = -(f(1)) var b = 2", 3,
         "FATAL ERROR: Could not allocate new node 'AST_Node_Unary_Expression'\n", ""},
        {"var a = -(f(1)) var b = 2", 4,
         "FATAL ERROR: Could not allocate new node 'AST_Node_Literal_Expression'\n",
         "(var a (-(paren f[1])))"},
        {"var a = -(f(1)) var b = 2", 5, "", "(var a (-(paren f[1]))) (var b 2)"},
        {"tale t { if x then join } var b = 2", 0,
         "FATAL ERROR: Could not allocate new node 'AST_Node_Statement_Tale'\n", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.source);
        int left = each.nodes;
        Parser parser;
        parser.lexer = lexer_create(each.source, nullptr);
        // Set after the lexer has been created and before parsing starts, so the limited allocator
        // serves the parser's nodes and not the scan.
        parser.node_memory = {allocate_while_any_left, &left};
        EXPECT_EQ(capture_stdout([&] { parser_parse_declarations(parser); }), each.printed);
        EXPECT_EQ(describe_declarations(parser), each.declarations);
        // Running out of nodes is reported on standard output and is not recorded among the parse
        // errors, so an empty error list alone does not mean that the whole script was parsed.
        EXPECT_EQ(parser.errors.count, 0);
    }
}

// ---- Depth ----

std::string repeated(const std::string& text, std::int64_t times) {
    std::string result;
    for (std::int64_t index = 0; index < times; index += 1)
        result += text;
    return result;
}

TEST_F(ParserTest, BoundsTheDepthOfTheTree) {
    constexpr std::int64_t limit = parser_maximum_depth;
    // "var x = " is 8 bytes; the expression's root sits at level 1.
    struct Case {
        std::string source;
        std::string errors;
    };
    // Most forms come as a pair, one exactly at the limit and one a level deeper. With `limit`
    // parentheses the number would sit at level limit + 1, and its column is the 8 bytes before,
    // one per parenthesis, plus 1. `f(` takes two bytes, hence 2 * limit. In the chain each `+1`
    // pushes the first operand a level down, so the `+` number `limit` is refused, at 8 + 2 *
    // limit. With 200 ifs the wait is at level 201 and its expression at 202, which leaves room
    // for limit - 202 parentheses around the number.
    const Case cases[] = {
        // The innermost number sits one level below the last parenthesis.
        {"var x = " + repeated("(", limit - 1) + "1" + repeated(")", limit - 1), ""},
        {"var x = " + repeated("(", limit) + "1" + repeated(")", limit),
         "unexpected Number_Literal@" + std::to_string(8 + limit + 1) + ":1"},
        {"var x = " + repeated("-", limit - 1) + "1", ""},
        {"var x = " + repeated("-", limit) + "1",
         "unexpected Number_Literal@" + std::to_string(8 + limit + 1) + ":1"},
        {"var x = " + repeated("f(", limit - 1) + "1" + repeated(")", limit - 1), ""},
        {"var x = " + repeated("f(", limit) + "1" + repeated(")", limit),
         "unexpected Number_Literal@" + std::to_string(8 + 2 * limit + 1) + ":1"},
        // A left-leaning chain: the first operand of `limit` terms sits at level `limit`.
        {"var x = 1" + repeated("+1", limit - 1), ""},
        {"var x = 1" + repeated("+1", limit), "unexpected Plus@" + std::to_string(8 + 2 * limit) + ":1"},
        {"var x = a" + repeated(".a", limit), "unexpected Period@" + std::to_string(8 + 2 * limit) + ":1"},
        // Statements and expressions share the bound: `join` sits one level below the last `if`, each
        // condition too.
        {"tale t {" + repeated(" if x {", limit - 1) + " join" + repeated(" }", limit), ""},
        {"tale t {" + repeated(" if x {", limit) + " join" + repeated(" }", limit + 1),
         "unexpected Identifier@" + std::to_string(8 + 7 * (limit - 1) + 5) + ":1"},
        {"tale t {" + repeated(" if x then", limit - 1) + " join }", ""},
        {"tale t {" + repeated(" if x {", 200) + " wait " + repeated("(", limit - 202) + "1" +
             repeated(")", limit - 202) + repeated(" }", 201),
         ""},
        {"tale t {" + repeated(" if x {", 200) + " wait " + repeated("(", limit - 201) + "1" +
             repeated(")", limit - 201) + repeated(" }", 201),
         "unexpected Number_Literal@" + std::to_string(8 + 7 * 200 + 6 + (limit - 201) + 1) + ":1"},
    };
    for (const Case& each : cases) {
        // The sources can be very long, so the trace shows the first 40 bytes and the size.
        SCOPED_TRACE(each.source.substr(0, 40) + "... " + std::to_string(each.source.size()) + " bytes");
        const Parser& parser = parse(each.source.c_str());
        EXPECT_EQ(describe_errors(parser), each.errors);
        // The declaration that goes too deep is dropped as a whole; no shortened tree is stored in
        // its place.
        EXPECT_EQ(parser.declarations.count, each.errors.empty() ? 1 : 0);
    }
}

TEST_F(ParserTest, TheDeepestTreeParsesAndPrintsOnAHostStack) {
    constexpr std::int64_t limit = parser_maximum_depth;
    // Three ways to nest an expression to the limit: parentheses, signs and call arguments. They
    // are spelled exactly as the printer writes them, with a final line break, so the source
    // itself is the expected output after the heading.
    const std::string sources[] = {
        "var x = " + repeated("(", limit - 1) + "1" + repeated(")", limit - 1) + "\n",
        "var x = " + repeated("-", limit - 1) + "1\n",
        "var x = " + repeated("f(", limit - 1) + "1" + repeated(")", limit - 1) + "\n",
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 20));
        std::string printed;
        // Parsing and printing both happen on the small stack, where too much stack used per level
        // would show at this depth. The text is stored outside the lambda so that the comparison
        // runs on the normal stack.
        run_on_small_stack([&] {
            const Parser& parser = parse(source.c_str());
            EXPECT_EQ(parser.errors.count, 0);
            printed = capture_stdout([&] { parser_print(parser); });
        });
        EXPECT_EQ(printed, "\n========== PRINTING AST ==========\n" + source);
    }
    std::string nested = "tale t {" + repeated(" if x {", limit - 1) + " join" + repeated(" }", limit);
    // Built by level: the ifs stand at levels 1 to limit - 1 with four spaces of indentation per
    // level, and `join` at level `limit`. The closing braces come back in the opposite order, and
    // the last one, without indentation, closes the tale.
    std::string expected = "\n========== PRINTING AST ==========\ntale t\n{\n";
    for (std::int64_t level = 1; level < limit; level += 1)
        expected += repeated("    ", level) + "if x {\n";
    expected += repeated("    ", limit) + "join\n";
    for (std::int64_t level = limit - 1; level >= 1; level -= 1)
        expected += repeated("    ", level) + "}\n";
    expected += "}\n";
    std::string printed;
    run_on_small_stack([&] {
        const Parser& parser = parse(nested.c_str());
        EXPECT_EQ(parser.errors.count, 0);
        printed = capture_stdout([&] { parser_print(parser); });
    });
    EXPECT_EQ(printed, expected);
}

} // namespace
