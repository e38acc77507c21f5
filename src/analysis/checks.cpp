// The checker. The syntax tree keeps no positions and drops the expression of a statement that is not
// a call, so the checker reads the tokens of a script the parser accepted into an outline of its own:
// the same grammar, each node with the tokens it spans. The outline follows the parser's rules
// exactly (its precedences, the call named by an expression's first token, a speaker dropped before
// anything but a name or a text); it is only built for token lists the parser took whole, and the
// checks are skipped should it come out with another number of declarations than the parser's.
#include "analysis/checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace {

// ---- Where each token lies in the text ----

struct Place {
    // Both count from 1 once place() fills them, the column in bytes. The zeros stand only in a
    // Place nobody has filled.
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// Byte offsets of tokens and the line and column an editor shows for an offset.
class Geometry {
  public:
    // Keeps views of the lexer's source and of the tokens, so both must outlive this object.
    // `line_starts_` holds 0 and then the offset just after each newline: for "ab\ncd" it is {0,
    // 3}. It is built in rising order, which the binary search in place() needs.
    Geometry(const Lexer& lexer, std::span<const Token> tokens) : tokens_(tokens), source_(lexer.source) {
        line_starts_.push_back(0);
        for (std::size_t at = 0; at < source_.size(); at += 1) {
            if (source_[at] == '\n') line_starts_.push_back(static_cast<std::int64_t>(at) + 1);
        }
    }

    // [start, end) of token `index` in the text. A name or keyword stands at its first byte, every
    // other token at its last.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> span(std::int64_t index) const {
        const Token& token = tokens_[static_cast<std::size_t>(index)];
        // A token without an offset becomes -1 and is then clamped to 0, so every offset used
        // below lies between 0 and the size of the source. The size itself is allowed; byte()
        // answers '\0' there and beyond, which ends the scanning loops without a test of their
        // own.
        std::int64_t at = token.offset == token_no_offset ? -1 : static_cast<std::int64_t>(token.offset);
        at = std::clamp<std::int64_t>(at, 0, static_cast<std::int64_t>(source_.size()));
        auto byte = [&](std::int64_t offset) {
            return offset >= 0 && offset < static_cast<std::int64_t>(source_.size())
                       ? source_[static_cast<std::size_t>(offset)]
                       : '\0';
        };
        auto is_name_byte = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        };
        Token_Kind kind = token.essence.kind;
        // A number literal that does not stand on a digit is one written as a word, such as
        // `true`. It is measured like a name, forward from its first byte.
        if (kind == Token_Kind::Identifier || token_kind_is_keyword(kind) ||
            (kind == Token_Kind::Number_Literal && !(byte(at) >= '0' && byte(at) <= '9'))) {
            std::int64_t end = at;
            while (is_name_byte(byte(end)))
                end += 1;
            // The span holds at least one byte even when no name byte stands at `at`, so a warning
            // placed on it is not empty.
            return {at, std::max(end, at + 1)};
        }
        // The token stands at the last digit, so the start is found by walking back over digits
        // and points. For `12.5` at offsets 6 to 9, `at` is 9, the walk stops at 6 and the span is
        // [6, 10).
        if (kind == Token_Kind::Number_Literal) {
            std::int64_t start = at;
            while (start > 0 &&
                   ((byte(start - 1) >= '0' && byte(start - 1) <= '9') || byte(start - 1) == '.'))
                start -= 1;
            return {start, at + 1};
        }
        if (kind == Token_Kind::String_Literal) {
            // Starting one byte before a closing quote keeps the loop from taking that quote for
            // the opening one. For `"hi"` at offsets 10 to 13 the walk starts at 12, stops at 10
            // and gives [10, 14); for `""` at 10 and 11 it stops at once and gives [10, 12).
            std::int64_t start = byte(at) == '"' ? at - 1 : at;
            while (start > 0 && byte(start) != '"')
                start -= 1;
            return {start, at + 1};
        }
        // An operator of two bytes stands at its second one, so its span reaches one byte back.
        // `<=` is named on its own beside the kinds for which token_trailing() returns something.
        bool two_bytes = !token_trailing(kind).empty() || kind == Token_Kind::Lesser_Than_Equal;
        return {two_bytes ? at - 1 : at, at + 1};
    }

    [[nodiscard]] Place place(std::int64_t offset) const {
        auto line = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) - 1;
        return {line - line_starts_.begin() + 1, offset - *line + 1};
    }

    // Both tokens are included, with whatever stands between them in the source, so messages quote
    // an expression as it was written. The result is a view into the lexer's source, and callers
    // copy it into a string before building a message.
    [[nodiscard]] std::string_view text(std::int64_t first, std::int64_t last) const {
        std::int64_t start = span(first).first;
        return std::string_view(source_).substr(static_cast<std::size_t>(start),
                                                static_cast<std::size_t>(span(last).second - start));
    }

  private:
    std::span<const Token> tokens_;
    std::string_view source_;
    std::vector<std::int64_t> line_starts_;
};

// ---- The tokens the checker reads ----

// The lexer's tokens, then (at level 2) those of every value in braces inside a string, each scanned
// on its own as the parser scans them; `values` gives, for a string's token, the ranges [first, end)
// of its values' tokens in that list.
struct Checked_Tokens {
    std::span<const Token> script; // the lexer's
    // Stays empty until a first value in braces is found, and tokens() then falls back to the
    // lexer's own list without a copy. When it is filled, the script's tokens come first, so an
    // index below `script_count` means the same token in both lists.
    std::vector<Token> joined;     // the lexer's and the values', when there are values in braces
    // Marks where the script's tokens end in either list. The reader stops there, or it would take
    // the appended tokens of the values for further declarations.
    std::int64_t script_count = 0;
    [[nodiscard]] std::span<const Token> tokens() const {
        return joined.empty() ? script : std::span<const Token>(joined);
    }
    // The key is the index of the string's token. A string with no entry has no values to check,
    // or none that could be scanned.
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> values;
};

// Builds the list that both the reader and the geometry index into. Below, each string with a
// brace is walked byte by byte, each value between `{` and `}` is scanned as a fragment of the
// source, and its tokens are appended with their range noted under the string.
Checked_Tokens checked_tokens(const Lexer& lexer) {
    Checked_Tokens checked;
    std::span<const Token> script = lexer_tokens(lexer);
    checked.script = script;
    checked.script_count = static_cast<std::int64_t>(script.size());
    // At any other level the braces in a text are left alone, and the result is just a view of the
    // lexer's tokens.
    if (lexer.level != 2) return checked;
    Lexer_Fragment_Names* names = nullptr;
    for (std::int64_t index = 0; index < checked.script_count; index += 1) {
        const Token& token = script[static_cast<std::size_t>(index)];
        std::string_view text = token_value_text(token.essence.value);
        if (token.essence.kind != Token_Kind::String_Literal || token.offset == token_no_offset ||
            text.find_first_of("{}") == std::string_view::npos)
            continue;
        auto offset = static_cast<std::int64_t>(token.offset);
        // `base` is the source offset of the text's first byte, which lets a position in the text
        // be turned into one in the source. For `"a{b}"` starting at offset 20 the text has 4
        // bytes and the token stands at 25, so `base` is 21; the brace is at 1, and the fragment
        // is the range from 23 to 24, the single byte `b`.
        auto length = static_cast<std::int64_t>(text.size());
        // The token stands at its closing quote.
        std::int64_t base = lexer.source[offset] == '"' ? offset - length : offset - length + 1;
        for (std::size_t at = 0; at < text.size(); at += 1) {
            // A doubled brace does not open or close a value. Both bytes are passed over, one here
            // and one by the loop, so `{{x}}` yields no value at all.
            if ((text[at] == '{' || text[at] == '}') && at + 1 < text.size() && text[at + 1] == text[at]) {
                at += 1;
                continue;
            }
            if (text[at] != '{') continue;
            std::size_t close = text.find('}', at + 1);
            if (close == std::string_view::npos) break;
            Lexer_Fragment fragment = lexer_scan_fragment(lexer, base + static_cast<std::int64_t>(at) + 1,
                                                          base + static_cast<std::int64_t>(close), names);
            // A value that does not scan, or is empty, gets no range and so no checks. The other
            // values of the same string are still collected.
            if (fragment.errors.empty() && !fragment.tokens.empty()) {
                if (checked.joined.empty()) checked.joined.assign(script.begin(), script.end());
                // Ranges follow one another at the end of the list. With 10 script tokens, a first
                // value of 3 tokens gets [10, 13) and the next value starts at 13.
                auto first = static_cast<std::int64_t>(checked.joined.size());
                checked.joined.insert(checked.joined.end(), fragment.tokens.begin(), fragment.tokens.end());
                checked.values[index].push_back({first, static_cast<std::int64_t>(checked.joined.size())});
            }
            // The walk goes on after the closing brace, so nothing inside the value is looked at
            // again as text.
            at = close;
        }
    }
    return checked;
}

// ---- The outline ----

struct Expression {
    // The kind decides what `operands` holds: one expression for Unary and Parenthesis, two for
    // Binary, the arguments for Call, and none for a name or a literal. A field access is a Binary
    // whose operator token is the period.
    enum class Kind { Name, Number, Text, Unary, Binary, Call, Parenthesis } kind = Kind::Name;
    std::int64_t first = 0; // tokens spanned, both included
    std::int64_t last = 0;
    std::int64_t token = 0; // the name, literal or operator; a call's name
    std::vector<Expression> operands;
};

// Used for a speaker's temporary values and for an actor's fields. In an actor's declaration
// `field` is set for each item, since the grammar there has no bare values.
struct Item {
    std::int64_t field = -1; // the name of `field = value`; -1 for a bare value
    Expression value;
};

// Options hold statements and statements hold options, so one of the two has to be named before it
// is complete; std::vector allows the element type to be completed later.
struct Statement;

// `text` is the index of the option's string token and also the key under which its values are
// found. The statements are those up to the next arrow or the closing brace of the list.
struct Option {
    std::int64_t text = 0;
    std::optional<Expression> condition;
    std::vector<Expression> values; // the values in braces in its text (level 2)
    std::vector<Statement> statements;
};

// One record serves every kind of statement, and `kind` says which members are filled. Token
// members that do not apply stay at -1, and the optional ones stay empty.
struct Statement {
    enum class Kind {
        Expression,
        Assignment,
        Dialogue,
        Action,
        If,
        If_Then,
        Jump,
        Join,
        Wait,
        Await // `await f()`, or `target = await f()`: the target, if any, then the call
    } kind = Kind::Expression;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t speaker = -1; // a dialogue line's or an action's actor, or one dropped before an expression
    std::vector<Item> temporary;
    std::int64_t name = -1;              // the line's text, the action's name, the jump's target
    std::vector<Expression> expressions; // the expression; an assignment's target and value; arguments
    std::optional<Expression> condition;
    std::optional<Expression> duration;
    std::vector<Option> options;
    std::vector<Statement> statements; // of an `if` block; the one of `if ... then`
    std::vector<Statement> otherwise;  // of its `else` block, or the one `if` of `else if` (level 2)
    std::vector<Expression> values;    // the values in braces in a line's text (level 2)
};

// `name` stays at -1 for an assignment, which declares nothing; the passes over the names test for
// that. `expressions` holds a variable's value, or an assignment's target followed by its value.
struct Declaration {
    enum class Kind { Variable, Enumeration, Function, Assignment, Actor, Tale } kind = Kind::Variable;
    std::int64_t first = 0;
    std::int64_t name = -1;
    std::vector<std::int64_t> names; // enumeration members, a function's parameter types
    std::vector<Item> members;       // an actor's fields
    std::vector<Expression> expressions;
    std::vector<Statement> statements;
};

// A recursive-descent reader with one cursor, `at_`. Each method starts at the first token it has
// to read and leaves the cursor just after its last one. A mismatch sets `failed_`, which is not
// cleared again; the loops then stop, and whatever was built is incomplete and must be thrown
// away, as run() does.
class Reader {
  public:
    // Keeps a view of the tokens and a reference to the map of values, so `checked` must outlive
    // the reader and must not be changed while it reads.
    explicit Reader(const Checked_Tokens& checked)
        : tokens_(checked.tokens()), values_(checked.values), limit_(checked.script_count) {}

    [[nodiscard]] bool failed() const { return failed_; }

    // Reads until the script's tokens are used up. After a failure the list ends with a half-read
    // declaration, so failed() has to be asked before the list is used.
    std::vector<Declaration> declarations() {
        std::vector<Declaration> list;
        while (!failed_ && at_ < count())
            list.push_back(declaration());
        return list;
    }

  private:
    std::span<const Token> tokens_;
    const std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>>& values_;
    std::int64_t limit_ = 0; // the end of what is read: the script's tokens, or one value's
    std::int64_t at_ = 0;
    bool failed_ = false;

    [[nodiscard]] std::int64_t count() const { return limit_; }

    // The values in braces of the string at token `text`, each read from its own tokens.
    std::vector<Expression> values(std::int64_t text) {
        std::vector<Expression> list;
        auto found = values_.find(text);
        if (found == values_.end()) return list;
        // The cursor and the limit are saved, moved onto each value's own tokens and put back, so
        // reading the script goes on after the string as if nothing had happened. With `limit_` at
        // the value's end, kind() gives Invalid there and an expression cannot run on into the
        // tokens of the next value.
        std::int64_t at = at_;
        std::int64_t limit = limit_;
        for (auto [first, end] : found->second) {
            at_ = first;
            limit_ = end;
            Expression value = expression(0);
            // A value must be one whole expression. For `{a b}` the cursor stops after `a`, one
            // token short of `end`, and the whole reading fails.
            if (at_ != end) failed_ = true;
            list.push_back(std::move(value));
        }
        at_ = at;
        limit_ = limit;
        return list;
    }
    // Tags are stepped over and not kept, as no check looks at them.
    void skip_tags() {
        while (is_at(Token_Kind::Tag))
            advance();
    }
    // Gives Invalid for any index outside the tokens being read, so callers may look ahead without
    // testing for the end. A negative offset looks back: kind(-1) is the token advance() has just
    // taken.
    [[nodiscard]] Token_Kind kind(std::int64_t offset = 0) const {
        std::int64_t index = at_ + offset;
        return index >= 0 && index < count() ? tokens_[static_cast<std::size_t>(index)].essence.kind
                                             : Token_Kind::Invalid;
    }
    [[nodiscard]] bool is_at(Token_Kind wanted) const { return kind() == wanted; }
    // Returns the index of the token taken and moves on without testing the limit. The cursor may
    // thus pass the end, where kind() gives Invalid and remain() is false.
    std::int64_t advance() { return at_++; }
    // On a mismatch, or after an earlier failure, the cursor stays where it is and its position is
    // returned. That index need not be a token of the wanted kind, so it means something only
    // while `failed_` is false.
    std::int64_t expect(Token_Kind wanted) {
        if (!is_at(wanted)) failed_ = true;
        return failed_ ? at_ : advance();
    }
    [[nodiscard]] bool remain() const { return !failed_ && at_ < count(); }

    // Called with the opening parenthesis already taken, and takes the closing one itself. A comma
    // promises another argument: in `f(a,)` the next call of expression() meets `)`, which
    // prefix() refuses.
    std::vector<Expression> arguments() {
        std::vector<Expression> list;
        if (is_at(Token_Kind::Parentheses_Right)) {
            advance();
            return list;
        }
        while (remain()) {
            list.push_back(expression(0));
            Token_Kind separator = kind();
            advance();
            if (separator == Token_Kind::Comma) continue;
            if (separator != Token_Kind::Parentheses_Right) failed_ = true;
            break;
        }
        return list;
    }

    Expression prefix() {
        Expression node;
        // The token is taken before it is looked at, hence kind(-1) in the switch. At the end of
        // the input that kind is Invalid, so a missing operand lands in the default case and
        // fails.
        node.first = node.token = advance();
        switch (kind(-1)) {
        case Token_Kind::Parentheses_Left:
            node.kind = Expression::Kind::Parenthesis;
            node.operands.push_back(expression(0));
            expect(Token_Kind::Parentheses_Right);
            break;
        case Token_Kind::Minus:
        case Token_Kind::Plus:
        case Token_Kind::Exclamation:
        case Token_Kind::Keyword_Not:
            node.kind = Expression::Kind::Unary;
            // The operand is read with the parser's own precedence for unary operators. An infix
            // operator that binds no tighter than that is left for the caller, so it takes the
            // whole unary expression as its left side.
            node.operands.push_back(expression(parser_unary_operand_precedence));
            break;
        case Token_Kind::Identifier: node.kind = Expression::Kind::Name; break;
        case Token_Kind::String_Literal: node.kind = Expression::Kind::Text; break;
        case Token_Kind::Number_Literal: node.kind = Expression::Kind::Number; break;
        default: failed_ = true; break;
        }
        node.last = at_ - 1;
        return node;
    }

    // Precedence climbing: a prefix, then infix operators for as long as they bind tighter than
    // `minimum`. Callers that want a full expression pass 0, so a token whose infix precedence is
    // 0 or less ends it.
    Expression expression(std::int64_t minimum) {
        std::int64_t first = at_;
        Expression node = prefix();
        while (!failed_) {
            std::int64_t binding = parser_infix_precedence(kind());
            // Stopping at an equal precedence makes operators group to the left. In `a - b - c`
            // the right side of the first minus is read with that minus's precedence as its
            // minimum, so it stops before the second one, and the outer loop builds `(a - b) - c`.
            if (binding <= minimum) break;
            std::int64_t operation = advance();
            if (kind(-1) == Token_Kind::Parentheses_Left) {
                Expression call;
                call.kind = Expression::Kind::Call;
                // A call is named by the first token of the expression, whatever was read as the
                // left side; that node is dropped. For `(f)(x)` the token is therefore the opening
                // parenthesis, a case check_call() has to expect.
                call.first = call.token = first;
                call.operands = arguments();
                call.last = at_ - 1;
                node = std::move(call);
            } else {
                Expression binary;
                binary.kind = Expression::Kind::Binary;
                binary.first = first;
                binary.token = operation;
                binary.operands.push_back(std::move(node));
                binary.operands.push_back(expression(binding));
                binary.last = at_ - 1;
                node = std::move(binary);
            }
        }
        return node;
    }

    // These five operators turn an expression into an assignment, in a tale as well as at the top
    // of a script. Which of them was written is not kept, so later passes treat `x += 1` and `x =
    // 1` alike.
    static bool is_assignment(Token_Kind kind) {
        return kind == Token_Kind::Equal || kind == Token_Kind::Plus_Equal ||
               kind == Token_Kind::Minus_Equal || kind == Token_Kind::Star_Equal ||
               kind == Token_Kind::Slash_Equal;
    }

    void expression_statement(Statement& statement) {
        statement.expressions.push_back(expression(0));
        if (!failed_ && is_assignment(kind())) {
            bool plain = is_at(Token_Kind::Equal);
            advance();
            statement.kind = Statement::Kind::Assignment;
            // `await` is accepted after a plain `=` only. After `+=` and the like it goes on to
            // expression(), where prefix() fails on it. For an Await statement with a target,
            // `expressions` holds the target and then the call; without one, the call alone.
            if (plain && is_at(Token_Kind::Keyword_Await)) {
                advance();
                statement.kind = Statement::Kind::Await;
            }
            statement.expressions.push_back(expression(0));
        }
    }

    std::vector<Item> items() {
        std::vector<Item> list;
        if (is_at(Token_Kind::Curly_Right)) {
            advance();
            return list;
        }
        while (remain()) {
            Item item;
            // Two tokens are needed to tell `field = value` from a bare value, since a bare value
            // may itself begin with a name.
            if (is_at(Token_Kind::Identifier) && kind(1) == Token_Kind::Equal) {
                item.field = advance();
                advance();
            }
            item.value = expression(0);
            list.push_back(std::move(item));
            Token_Kind separator = kind();
            advance();
            if (separator == Token_Kind::Comma) continue;
            if (separator != Token_Kind::Curly_Right) failed_ = true;
            break;
        }
        return list;
    }

    // Called with the opening brace already taken; takes the closing one. An empty block is
    // handled first because statement() has to find something to read.
    std::vector<Statement> block() {
        std::vector<Statement> list;
        if (is_at(Token_Kind::Curly_Right)) {
            advance();
            return list;
        }
        while (remain()) {
            list.push_back(statement());
            if (is_at(Token_Kind::Curly_Right)) {
                advance();
                break;
            }
        }
        return list;
    }

    // Starts at the first arrow and takes the brace that closes the list. Options have no braces
    // of their own, so the statements of one run until the next arrow or that closing brace.
    std::vector<Option> options() {
        std::vector<Option> list;
        while (remain()) {
            Option option;
            expect(Token_Kind::Arrow_Right);
            // `once` is read past and not recorded: an option with it is checked like any other.
            if (is_at(Token_Kind::Keyword_Once)) advance();
            if (is_at(Token_Kind::Keyword_If)) {
                advance();
                option.condition = expression(0);
                expect(Token_Kind::Keyword_Then);
            }
            option.text = expect(Token_Kind::String_Literal);
            option.values = values(option.text);
            skip_tags();
            while (remain() && !is_at(Token_Kind::Curly_Right) && !is_at(Token_Kind::Arrow_Right)) {
                option.statements.push_back(statement());
            }
            list.push_back(std::move(option));
            if (is_at(Token_Kind::Curly_Right)) {
                advance();
                break;
            }
        }
        return list;
    }

    // Reached when the token after the name is a colon or an opening brace, so the `else` branch
    // below can step over the colon without testing it. In the other case the items in braces come
    // first and the colon after them is still required.
    void actor_statement(Statement& statement) {
        statement.speaker = advance();
        if (kind() == Token_Kind::Curly_Left) {
            advance();
            statement.temporary = items();
            expect(Token_Kind::Colon);
        } else {
            advance();
        }
        if (is_at(Token_Kind::Identifier)) {
            statement.kind = Statement::Kind::Action;
            statement.name = advance();
            expect(Token_Kind::Parentheses_Left);
            statement.expressions = arguments();
            if (is_at(Token_Kind::Keyword_For)) {
                advance();
                statement.duration = expression(0);
                if (is_at(Token_Kind::Keyword_Async)) advance();
            }
        } else if (is_at(Token_Kind::String_Literal)) {
            statement.kind = Statement::Kind::Dialogue;
            statement.name = advance();
            statement.values = values(statement.name);
            if (is_at(Token_Kind::Keyword_If)) {
                advance();
                statement.condition = expression(0);
            }
            skip_tags();
            if (is_at(Token_Kind::Curly_Left)) {
                advance();
                // Empty braces after a line leave `options` empty, which the check of options
                // later treats the same as a line that has none.
                if (is_at(Token_Kind::Curly_Right)) {
                    advance();
                } else {
                    statement.options = options();
                }
            }
        } else {
            // What follows the colon is neither an action nor a line, so it is read as a plain
            // statement. `speaker` stays set, which lets no_effect() start its warning at the
            // dropped name instead of after the colon.
            expression_statement(statement);
        }
    }

    // conditional -> 'if' expression ('then' statement | '{' statements ['else' ('{' statements |
    // conditional)])
    void conditional(Statement& statement) {
        advance();
        statement.condition = expression(0);
        if (is_at(Token_Kind::Keyword_Then)) {
            advance();
            statement.kind = Statement::Kind::If_Then;
            // The `then` form holds exactly one statement and has no `else`, so the method returns
            // before looking for one.
            statement.statements.push_back(this->statement());
            return;
        }
        statement.kind = Statement::Kind::If;
        expect(Token_Kind::Curly_Left);
        statement.statements = block();
        if (!remain() || !is_at(Token_Kind::Keyword_Else)) return;
        advance();
        if (is_at(Token_Kind::Keyword_If)) {
            // An `else if` becomes a single nested `if` in `otherwise`, so a chain of them is a
            // chain of nested statements. Passes that follow `otherwise` by recursion reach every
            // branch without a case of their own for it.
            Statement next;
            next.first = at_;
            conditional(next);
            next.last = std::max(next.first, at_ - 1);
            statement.otherwise.push_back(std::move(next));
        } else {
            expect(Token_Kind::Curly_Left);
            statement.otherwise = block();
        }
    }

    Statement statement() {
        Statement statement;
        statement.first = at_;
        switch (kind()) {
        case Token_Kind::Identifier:
            // A name followed by a colon or an opening brace belongs to an actor; any other name
            // starts an expression. One token of lookahead settles it, as the cursor has not moved
            // yet.
            if (kind(1) == Token_Kind::Colon || kind(1) == Token_Kind::Curly_Left) {
                actor_statement(statement);
            } else {
                expression_statement(statement);
            }
            break;
        case Token_Kind::Keyword_If: conditional(statement); break;
        case Token_Kind::Keyword_Await:
            advance();
            statement.kind = Statement::Kind::Await;
            statement.expressions.push_back(expression(0));
            break;
        case Token_Kind::Keyword_Jump:
            advance();
            statement.kind = Statement::Kind::Jump;
            statement.name = expect(Token_Kind::Identifier);
            break;
        case Token_Kind::Keyword_Join:
            advance();
            statement.kind = Statement::Kind::Join;
            break;
        case Token_Kind::Keyword_Wait:
            advance();
            statement.kind = Statement::Kind::Wait;
            statement.duration = expression(0);
            break;
        default: expression_statement(statement); break;
        }
        // The cursor stands just after the statement, so its last token is the one before. The
        // maximum keeps `last` from falling before `first` when nothing was taken.
        statement.last = std::max(statement.first, at_ - 1);
        return statement;
    }

    // The first token chooses the form. In each form the loops over members end at the closing
    // token and fail on a separator that does not belong there; what the parser accepts as empty
    // (`enum`, `function` or `actor` without members) is left early with an empty list.
    Declaration declaration() {
        Declaration declaration;
        declaration.first = at_;
        switch (kind()) {
        case Token_Kind::Keyword_Var:
            advance();
            declaration.kind = Declaration::Kind::Variable;
            declaration.name = expect(Token_Kind::Identifier);
            expect(Token_Kind::Equal);
            declaration.expressions.push_back(expression(0));
            break;
        case Token_Kind::Keyword_Enum:
            advance();
            declaration.kind = Declaration::Kind::Enumeration;
            declaration.name = expect(Token_Kind::Identifier);
            expect(Token_Kind::Curly_Left);
            if (is_at(Token_Kind::Curly_Right)) {
                advance();
                break;
            }
            while (remain()) {
                declaration.names.push_back(expect(Token_Kind::Identifier));
                Token_Kind separator = kind();
                advance();
                if (separator == Token_Kind::Comma) continue;
                if (separator != Token_Kind::Curly_Right) failed_ = true;
                break;
            }
            break;
        case Token_Kind::Keyword_Function:
            advance();
            declaration.kind = Declaration::Kind::Function;
            declaration.name = expect(Token_Kind::Identifier);
            expect(Token_Kind::Parentheses_Left);
            if (is_at(Token_Kind::Parentheses_Right)) {
                advance();
                break;
            }
            while (remain()) {
                declaration.names.push_back(expect(Token_Kind::Identifier));
                if (is_at(Token_Kind::Parentheses_Right)) {
                    advance();
                    break;
                }
                expect(Token_Kind::Comma);
            }
            break;
        case Token_Kind::Keyword_Actor:
            advance();
            declaration.kind = Declaration::Kind::Actor;
            declaration.name = expect(Token_Kind::Identifier);
            expect(Token_Kind::Curly_Left);
            if (is_at(Token_Kind::Curly_Right)) {
                advance();
                break;
            }
            while (remain()) {
                Item member;
                member.field = expect(Token_Kind::Identifier);
                expect(Token_Kind::Equal);
                member.value = expression(0);
                declaration.members.push_back(std::move(member));
                // The comma between an actor's fields is optional, and one before the closing
                // brace is accepted too.
                if (is_at(Token_Kind::Comma)) advance();
                if (is_at(Token_Kind::Curly_Right)) {
                    advance();
                    break;
                }
            }
            break;
        case Token_Kind::Keyword_Tale:
            advance();
            declaration.kind = Declaration::Kind::Tale;
            declaration.name = expect(Token_Kind::Identifier);
            expect(Token_Kind::Curly_Left);
            declaration.statements = block();
            break;
        default:
            declaration.kind = Declaration::Kind::Assignment;
            declaration.expressions.push_back(expression(0));
            // Anything that does not start with a declaring keyword has to be an assignment. A
            // bare expression at the top of a script fails the reading.
            if (!is_assignment(kind())) failed_ = true;
            advance();
            declaration.expressions.push_back(expression(0));
            break;
        }
        return declaration;
    }
};

// ---- Names ----

enum class Kind { Number, Text, Actor, Enumeration, Function, Tale, Unknown };

// The words complete a message of the form "'x' is ..., not a tale". Number and Text speak of a
// variable, since a name gets those kinds from the value of its `var`.
[[nodiscard]] const char* kind_words(Kind kind) {
    switch (kind) {
    case Kind::Number: return "a variable holding a number";
    case Kind::Text: return "a variable holding a text";
    case Kind::Actor: return "an actor";
    case Kind::Enumeration: return "an enumeration";
    case Kind::Function: return "a function";
    case Kind::Tale: return "a tale";
    case Kind::Unknown: break;
    }
    return "a variable";
}

// What is known of one declared name. `kind` comes from its first declaration; for a variable that
// is the kind of its first value, so a variable set to an actor has the kind Actor but neither
// `own_record` nor any fields.
struct Global {
    Kind kind = Kind::Unknown;
    std::int64_t token = 0;                    // its name where it is first declared
    std::set<std::string, std::less<>> fields; // an actor's fields, an enumeration's members
    std::vector<std::string> parameters;       // a function's parameter types
    bool own_record = false; // an actor, enumeration or function itself, not a variable holding one
    std::set<Kind> also;     // what assignments give a variable besides its first kind

    // Whether it may hold a value of `wanted` (or something not known) at some point of the play.
    [[nodiscard]] bool may_hold(Kind wanted) const {
        // Checks that would call a name the wrong kind ask this first. After `var x = 0` and `x =
        // shake`, with `shake` a function, `kind` is Number and `also` holds Function: x may hold
        // a function but not a tale, so calling x is accepted and jumping to it is reported.
        return kind == wanted || kind == Kind::Unknown || also.contains(wanted) ||
               also.contains(Kind::Unknown);
    }
};

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbouring bytes each count one.
[[nodiscard]] std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i bytes of `a` and the first j bytes of `b`. The
    // first row and column are the cost of building a text from nothing, and each later cell needs
    // the ones above, to the left and diagonally before it.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); i += 1)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); j += 1)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); i += 1) {
        for (std::size_t j = 1; j <= b.size(); j += 1) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The last two bytes are the same pair in reverse order, so one swap joins the
            // prefixes before them. For "wiat" and "wait", d[3][3] becomes d[1][1] + 1 = 1, where
            // substitutions alone would give 2, and the whole distance is 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The candidate nearest to `name`, if it is near enough to be a slip: one edit for short names, two
// from six bytes on, or the same name but for case.
template <typename Names>
[[nodiscard]] std::string closest(std::string_view name, const Names& candidates, std::size_t most = 0) {
    // `most` replaces the limit that goes by length when it is above 0. The best distance starts
    // one above the limit, so a candidate has to be within it to be taken.
    std::size_t limit = most > 0 ? most : name.size() >= 6 ? 2 : 1;
    std::string best;
    std::size_t best_distance = limit + 1;
    for (const auto& candidate : candidates) {
        std::string_view text = candidate;
        // One edit changes the length by at most one, so a candidate whose length differs by more
        // than the limit cannot be near enough. Leaving it out here saves filling the table.
        if (text == name || std::max(text.size(), name.size()) - std::min(text.size(), name.size()) > limit)
            continue;
        std::size_t distance = edit_distance(name, text);
        // The letters differ from their other case by the bit 0x20, which the comparison sets on
        // both sides. `MAIN` is four substitutions away from `main`, but counts as one edit here
        // and so fits even the smallest limit.
        bool same_but_case =
            text.size() == name.size() && std::equal(text.begin(), text.end(), name.begin(),
                                                     [](char x, char y) { return (x | 0x20) == (y | 0x20); });
        if (same_but_case) distance = std::min<std::size_t>(distance, 1);
        // The distance must be less than the length of the name, so a name of one byte gets no
        // suggestion: one edit would turn it into any other. The comparison is strict, so of two
        // equally near candidates the first one stays.
        if (distance < best_distance && distance < name.size()) {
            best = text;
            best_distance = distance;
        }
    }
    return best;
}

// Words a statement may have been meant to start or go on with; no_effect() compares a stray name
// with them. The constructor adds the further words of level 2 for a script of that level.
constexpr std::array<std::string_view, 12> keywords = {"var",  "enum", "function", "actor", "tale", "if",
                                                       "then", "for",  "async",    "jump",  "join", "wait"};
// Calls by these names are accepted without a declaration, and the names take part in suggestions.
// At level 2 the constructor adds `visits`.
constexpr std::array<std::string_view, 4> builtins = {"print", "seconds", "minutes", "hours"};

// ---- The checks ----

class Checker {
  public:
    // The parser, the outline of the story and the options are kept by reference and must outlive
    // the checker; the file's name is copied. The lexer has to stay as well, since the tokens and
    // the geometry view its data.
    Checker(const Lexer& lexer, const Parser& parser, const Story_Outline& story,
            const Check_Options& options, std::string_view file)
        : parser_(parser), story_(story), options_(options), file_(file), checked_(checked_tokens(lexer)),
          geometry_(lexer, checked_.tokens()), level_2_(lexer.level == 2) {
        keywords_.assign(keywords.begin(), keywords.end());
        builtins_.assign(builtins.begin(), builtins.end());
        if (level_2_) {
            keywords_.insert(keywords_.end(), level_2_keyword_texts.begin(), level_2_keyword_texts.end());
            builtins_.push_back("visits");
        }
    }

    std::vector<Diagnostic> run() {
        Reader reader(checked_);
        std::vector<Declaration> declarations = reader.declarations();
        // Should the reader fail or count other declarations than the parser did, its outline
        // cannot be relied on, and no warning at all is better than wrong ones.
        if (reader.failed() || declarations.size() != static_cast<std::size_t>(parser_.declarations.count))
            return {};
        // The passes depend on this order. declare() records every name, so a tale may use one
        // declared further down; widen_reassigned() then adds the kinds that assignments bring;
        // remember_variables() notes what variables name. Only with all three done can the checks
        // say what a name may hold.
        declare(declarations);
        widen_reassigned(declarations);
        remember_variables(declarations);
        for (const Declaration& declaration : declarations)
            check(declaration);
        unreachable(declarations);
        // The checks run declaration by declaration, with the unreachable tales and repeated names
        // reported apart, so warnings are not found in text order. The stable sort keeps the order
        // in which those at one place were found.
        std::stable_sort(warnings_.begin(), warnings_.end(), [](const Diagnostic& a, const Diagnostic& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        return std::move(warnings_);
    }

  private:
    const Parser& parser_;
    const Story_Outline& story_;
    const Check_Options& options_;
    std::string file_;
    // Must stay declared before `geometry_`: members are initialised in the order of their
    // declaration, and the geometry is given a view of this member's tokens.
    Checked_Tokens checked_;
    Geometry geometry_;
    bool level_2_ = false;
    std::vector<std::string_view> keywords_; // of the script's level
    std::vector<std::string_view> builtins_;
    std::map<std::string, Global, std::less<>> globals_;
    std::vector<Diagnostic> warnings_;
    std::map<std::string, std::string, std::less<>> variables_; // a variable to the name its first value is
    // Set anew by check() for each declaration. At -1 the test for use before declaration is off,
    // since a tale's statements may use names from anywhere in the script.
    std::int64_t declaration_start_ = -1;        // the first token of the declaration checked, outside tales
    // Valid only while `globals_` stays as it is, so nearest() must not be called before declare()
    // has finished. An empty answer is remembered too.
    std::map<std::string, std::string> nearest_; // what `nearest` found, by its question

    [[nodiscard]] std::string text(std::int64_t token) const {
        return std::string(
            token_value_text(checked_.tokens()[static_cast<std::size_t>(token)].essence.value));
    }
    [[nodiscard]] Token_Kind token_kind(std::int64_t token) const {
        return checked_.tokens()[static_cast<std::size_t>(token)].essence.kind;
    }
    [[nodiscard]] Place start_of(std::int64_t token) const {
        return geometry_.place(geometry_.span(token).first);
    }

    void warn(std::int64_t first, std::int64_t last, const char* code, std::string message,
              std::string hint = {}) {
        Place start = geometry_.place(geometry_.span(first).first);
        Place end = geometry_.place(geometry_.span(last).second);
        Diagnostic warning;
        warning.file = file_;
        warning.line = start.line;
        warning.column = start.column;
        warning.end_line = end.line;
        warning.end_column = end.column;
        warning.severity = Diagnostic_Severity::Warning;
        warning.code = code;
        warning.message = std::move(message);
        warning.hint = std::move(hint);
        warnings_.push_back(std::move(warning));
    }

    // Null for a name nobody declared, which callers take as a case of its own and not as a
    // failure. The pointer goes to the map's own entry.
    [[nodiscard]] const Global* global(std::string_view name) const {
        auto found = globals_.find(name);
        return found != globals_.end() ? &found->second : nullptr;
    }

    [[nodiscard]] std::vector<std::string> names_of(std::initializer_list<Kind> kinds) const {
        std::vector<std::string> names;
        for (const auto& [name, entry] : globals_) {
            // An empty list of kinds means every name. The match is on the first kind alone, so a
            // variable that only an assignment makes an actor is not offered as a suggestion for
            // one.
            if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), entry.kind) != kinds.end())
                names.push_back(name);
        }
        return names;
    }

    // The kind a variable's first value gives it: a name takes the kind of what it names.
    [[nodiscard]] Kind kind_of_value(const Expression& value) const {
        switch (value.kind) {
        case Expression::Kind::Text: return Kind::Text;
        // While declare() runs, names further down are not yet recorded, so `var a = b` above the
        // declaration of `b` gives Unknown, about which the checks make no claim. In widen(),
        // which runs later, all names are there.
        case Expression::Kind::Name: {
            const Global* named = global(text(value.token));
            return named != nullptr ? named->kind : Kind::Unknown;
        }
        case Expression::Kind::Parenthesis: return kind_of_value(value.operands.front());
        case Expression::Kind::Binary:
            // What a field holds is not followed, so reading one is Unknown. The other binary
            // operators are taken to give a number, as are unary ones and calls in the default
            // case.
            return token_kind(value.token) == Token_Kind::Period ? Kind::Unknown : Kind::Number;
        default: return Kind::Number;
        }
    }

    // Every name, first declaration first; a name declared again is reported and keeps its first meaning.
    void declare(const std::vector<Declaration>& declarations) {
        for (const Declaration& declaration : declarations) {
            if (declaration.name < 0) continue;
            std::string name = text(declaration.name);
            // The entry of the first declaration is left untouched, so kinds, fields and
            // parameters in every later check are those of the declaration that is kept. The
            // earlier one's line goes into the hint.
            if (const Global* earlier = global(name)) {
                warn(declaration.name, declaration.name, "V007", "'" + name + "' is declared again",
                     "the first declaration, on line " + std::to_string(start_of(earlier->token).line) +
                         ", is the one kept");
                continue;
            }
            Global entry;
            entry.token = declaration.name;
            switch (declaration.kind) {
            case Declaration::Kind::Variable:
                entry.kind = kind_of_value(declaration.expressions.front());
                break;
            case Declaration::Kind::Enumeration:
                entry.kind = Kind::Enumeration;
                entry.own_record = true;
                for (std::int64_t member : declaration.names)
                    entry.fields.insert(text(member));
                break;
            case Declaration::Kind::Function:
                entry.kind = Kind::Function;
                entry.own_record = true;
                for (std::int64_t type : declaration.names)
                    entry.parameters.push_back(text(type));
                break;
            case Declaration::Kind::Actor:
                entry.kind = Kind::Actor;
                entry.own_record = true;
                for (const Item& member : declaration.members)
                    entry.fields.insert(text(member.field));
                break;
            case Declaration::Kind::Tale: entry.kind = Kind::Tale; break;
            case Declaration::Kind::Assignment: break;
            }
            globals_.emplace(name, std::move(entry));
        }
    }

    // A variable that some assignment gives a value of another kind than its first (`finale =
    // shake_screen` after `var finale = 0`) may hold either, and no check claims it holds only one.
    void widen_reassigned(const std::vector<Declaration>& declarations) {
        // Assignments count wherever they stand, at the top of the script or deep in a tale, since
        // no order of play is known. The recursion goes through blocks, `else` branches and
        // options.
        for (const Declaration& declaration : declarations) {
            if (declaration.kind == Declaration::Kind::Assignment) widen(declaration.expressions);
            widen_in(declaration.statements);
        }
    }
    void widen_in(const std::vector<Statement>& statements) {
        for (const Statement& statement : statements) {
            if (statement.kind == Statement::Kind::Assignment) widen(statement.expressions);
            widen_in(statement.statements);
            widen_in(statement.otherwise);
            for (const Option& option : statement.options)
                widen_in(option.statements);
        }
    }
    void widen(const std::vector<Expression>& assignment) {
        // Only an assignment to a plain name changes what a variable holds; one to a field leaves
        // the name on its left as it was.
        if (assignment.size() < 2 || assignment[0].kind != Expression::Kind::Name) return;
        auto found = globals_.find(text(assignment[0].token));
        // Actors, enumerations, functions and tales keep their one kind even when assigned to, so
        // a later check still reports a wrong use of them. Undeclared names have no entry to
        // widen.
        if (found == globals_.end() || found->second.own_record || found->second.kind == Kind::Tale) return;
        Kind given = kind_of_value(assignment[1]);
        if (given != found->second.kind) found->second.also.insert(given);
    }

    // The declared name of one of `kinds` (any kind when empty) nearest to `name`, with the built-in
    // functions among the candidates when `built_ins` is set; remembered, as a misspelt name recurs.
    [[nodiscard]] std::string nearest(const std::string& name, std::initializer_list<Kind> kinds,
                                      bool built_ins, std::size_t most = 0) {
        // The key holds everything the answer depends on: the name, the limit, whether built-ins
        // count, and one digit for each kind. For "mian" among tales with a limit of 2 it is
        // "mian", a newline, "2-" and "5", as Tale is the sixth kind. A newline cannot be part of
        // a name, so two questions do not share a key.
        std::string key = name + '\n' + std::to_string(most) + (built_ins ? "+" : "-");
        for (Kind kind : kinds)
            key += static_cast<char>('0' + static_cast<int>(kind));
        auto known = nearest_.find(key);
        if (known != nearest_.end()) return known->second;
        std::vector<std::string> candidates = names_of(kinds);
        if (built_ins) candidates.insert(candidates.end(), builtins_.begin(), builtins_.end());
        return nearest_[key] = closest(name, candidates, most);
    }

    [[nodiscard]] static std::string did_you_mean(const std::string& name) {
        return name.empty() ? std::string() : "did you mean '" + name + "'?";
    }

    // A name nobody declared, with the nearest one of the kinds it should be as a hint.
    void undeclared(std::int64_t token, const std::string& what, std::initializer_list<Kind> kinds,
                    bool built_ins) {
        std::string name = text(token);
        // From four bytes on, two edits are allowed here, where closest() by itself would ask for
        // six bytes. Shorter names get one edit.
        warn(token, token, "V002", what + " '" + name + "' is not declared",
             did_you_mean(nearest(name, kinds, built_ins, name.size() >= 4 ? 2 : 1)));
    }

    void check_field(const Expression& access, const char* verb) {
        const Expression& left = access.operands[0];
        const Expression& right = access.operands[1];
        // The left side is checked as a value that is read, even when its field is being assigned.
        // The right side is the name of a field and not a declared name, so it must not go through
        // check(), which would report it as undeclared.
        check(left);
        if (right.kind != Expression::Kind::Name) {
            check(right);
            return;
        }
        const Global* owner = resolved(left);
        // Without a known record there is no list of fields to compare with, so nothing is claimed
        // about the field.
        if (owner == nullptr) return;
        std::string field = text(right.token);
        if (owner->fields.count(field) != 0) return;
        // The message gives the name of the record and not that of the variable. With `var hero =
        // Ann`, a wrong field in `hero.mod` is reported as one that actor 'Ann' does not declare.
        std::string owner_name = text(owner->token);
        std::string near = closest(field, owner->fields);
        if (owner->kind == Kind::Actor) {
            warn(right.token, right.token, "V006",
                 std::string("Actor '") + owner_name + "' declares no field '" + field + "' to " + verb,
                 did_you_mean(near));
        } else if (owner->kind == Kind::Enumeration) {
            warn(right.token, right.token, "V006",
                 std::string("Enumeration '") + owner_name + "' has no member '" + field + "'",
                 did_you_mean(near));
        }
    }

    // The actor or enumeration record behind an expression: a name of one, or a variable whose first
    // value names one.
    [[nodiscard]] const Global* resolved(const Expression& value) const {
        if (value.kind == Expression::Kind::Parenthesis) return resolved(value.operands.front());
        if (value.kind != Expression::Kind::Name) return nullptr;
        std::string name = text(value.token);
        // Follows variables from name to name, as in `var a = b` and `var b = Ann`. The limit of
        // eight steps ends the walk when variables name each other in a circle.
        for (int hops = 0; hops < 8; hops += 1) {
            auto found = variables_.find(name);
            if (found == variables_.end()) break;
            name = found->second;
        }
        const Global* named = global(name);
        if (named == nullptr || (named->kind != Kind::Actor && named->kind != Kind::Enumeration))
            return nullptr;
        // A variable may have the kind Actor without being a record. Its set of fields is empty,
        // and using it would make every field look undeclared, so the answer is null instead.
        return named->own_record ? named : nullptr;
    }

    void remember_variables(const std::vector<Declaration>& declarations) {
        std::set<std::string> seen;
        for (const Declaration& declaration : declarations) {
            // Each declared name is marked as seen before its kind is tested. A `var` that repeats
            // the name of an earlier actor is thereby skipped, as in declare(), and does not
            // redirect that actor's name.
            if (declaration.name < 0 || !seen.insert(text(declaration.name)).second) continue;
            if (declaration.kind != Declaration::Kind::Variable) continue;
            const Expression* value = &declaration.expressions.front();
            // Parentheses around the value make no difference: `var a = (b)` is remembered as `a`
            // naming `b`.
            while (value->kind == Expression::Kind::Parenthesis)
                value = &value->operands.front();
            if (value->kind == Expression::Kind::Name)
                variables_[text(declaration.name)] = text(value->token);
        }
    }

    // Names read in an expression, calls and field reads.
    void check(const Expression& value) {
        switch (value.kind) {
        case Expression::Kind::Name:
            if (const Global* named = global(text(value.token)); named == nullptr) {
                undeclared(value.token, "Name", {}, true);
            } else {
                too_early(value.token, *named);
            }
            break;
        case Expression::Kind::Call:
            // The operands of a call are its arguments only; its name is judged by check_call(),
            // as a function and not as any value.
            check_call(value);
            for (const Expression& argument : value.operands)
                check(argument);
            break;
        case Expression::Kind::Binary:
            if (token_kind(value.token) == Token_Kind::Period) {
                check_field(value, "read");
            } else {
                for (const Expression& operand : value.operands)
                    check(operand);
            }
            break;
        default:
            for (const Expression& operand : value.operands)
                check(operand);
            break;
        }
    }

    // A declaration's value can only use what is declared above it: they run from the top.
    bool too_early(std::int64_t token, const Global& named) {
        // Token indices rise with the text, so a name declared at or after the start of this
        // declaration is too late to be used in it. That includes its own: in `var a = a + 1` the
        // name stands one token after `var`, and the second `a` is reported.
        if (declaration_start_ < 0 || named.token < declaration_start_) return false;
        std::string name = text(token);
        warn(token, token, "V013",
             "'" + name + "' is used before its declaration, on line " +
                 std::to_string(start_of(named.token).line),
             "declarations run from the top: move this below it");
        return true;
    }

    // A call names a declared function (or a built-in one) and gives it what its declaration lists:
    // the host receives whatever the script passes.
    void check_call(const Expression& call) {
        std::string name = text(call.token);
        // Built-ins are settled before the declared names are looked at, and their arguments are
        // not counted, except for `visits`. That name is in the list at level 2 only; at other
        // levels it is a function like any other and has to be declared.
        if (std::find(builtins_.begin(), builtins_.end(), name) != builtins_.end()) {
            if (name == "visits") check_visits(call);
            return;
        }
        const Global* called = global(name);
        if (called == nullptr) {
            // The call may begin with something other than a name, such as a parenthesis. There is
            // then no name to report as undeclared.
            if (token_kind(call.token) == Token_Kind::Identifier)
                undeclared(call.token, "Function", {Kind::Function}, true);
            return;
        }
        if (too_early(call.token, *called)) return;
        if (called->kind != Kind::Function) {
            // A variable that may hold a function at some point passes, and so does one of unknown
            // kind; the call is left unchecked in either case.
            if (!called->may_hold(Kind::Function)) {
                warn(call.token, call.token, "V003",
                     "'" + name + "' is " + kind_words(called->kind) +
                         ", not a function: it cannot be called");
            }
            return;
        }
        const Global* function = resolved_function(name);
        if (function == nullptr) return;
        const std::vector<std::string>& types = function->parameters;
        // Builds the list as it would be written, for example "(number, string)". The string is
        // longer than its opening parenthesis once a type has been added, which is when a comma is
        // needed.
        std::string declared = "(";
        for (const std::string& type : types)
            declared += (declared.size() > 1 ? ", " : "") + type;
        declared += ")";
        // After a wrong count the types are not compared. The return also guards the loop below,
        // which indexes the arguments by the number of declared types.
        if (call.operands.size() != types.size()) {
            warn(call.first, call.last, "V014",
                 "'" + name + "' is declared with " + std::to_string(types.size()) + " argument" +
                     (types.size() == 1 ? "" : "s") + " " + declared + ", but given " +
                     std::to_string(call.operands.size()),
                 "the game receives the call as it is written");
            return;
        }
        for (std::size_t index = 0; index < types.size(); index += 1) {
            // Only a literal shows its type in the text; names, calls and sums are passed over.
            // Types other than `number` and `string` in a declaration are not compared with
            // anything.
            const Expression* given = literal(call.operands[index]);
            if (given == nullptr) continue;
            bool is_text = given->kind == Expression::Kind::Text;
            if ((types[index] == "number" && is_text) || (types[index] == "string" && !is_text)) {
                warn(given->first, given->last, "V014",
                     "Argument " + std::to_string(index + 1) + " of '" + name + "' is " +
                         (is_text ? "a text" : "a number") + ", but it is declared '" + types[index] + "'");
            }
        }
    }

    // The function a name calls: itself, or the one a variable's first value names.
    [[nodiscard]] const Global* resolved_function(std::string name) const {
        // The same walk as in resolved(), with the same limit against circles, but it accepts only
        // a function's own declaration, since that is where the parameter types are.
        for (int hops = 0; hops < 8; hops += 1) {
            auto found = variables_.find(name);
            if (found == variables_.end()) break;
            name = found->second;
        }
        const Global* named = global(name);
        return named != nullptr && named->kind == Kind::Function && named->own_record ? named : nullptr;
    }

    void check_speaker(std::int64_t token) {
        std::string name = text(token);
        const Global* speaker = global(name);
        if (speaker == nullptr) {
            undeclared(token, "Actor", {Kind::Actor}, false);
        } else if (!speaker->may_hold(Kind::Actor)) {
            // The hint may well name another thing than the one found: a variable called `ana`
            // that holds a number can lead to an actor called `Ann`.
            std::string near = nearest(name, {Kind::Actor}, false);
            warn(token, token, "V004",
                 "'" + name + "' is " + kind_words(speaker->kind) + ", not an actor: it cannot speak or act",
                 did_you_mean(near));
        }
    }

    void check_temporary(std::int64_t speaker, const std::vector<Item>& items) {
        const Global* actor = nullptr;
        if (const Global* named = global(text(speaker)); named != nullptr && named->kind == Kind::Actor) {
            // The speaker is only a token, so a Name expression is made of it (the default kind)
            // to let resolved() follow a variable to the actor behind it.
            Expression name;
            name.token = name.first = name.last = speaker;
            actor = resolved(name);
        }
        for (const Item& item : items) {
            check(item.value);
            // Each item's value is checked in any case. Its field is compared only when it has one
            // and the actor is known; a speaker of the wrong kind has been reported by
            // check_speaker() already.
            if (item.field < 0 || actor == nullptr) continue;
            std::string field = text(item.field);
            if (actor->fields.count(field) != 0) continue;
            std::string near = closest(field, actor->fields);
            warn(item.field, item.field, "V006",
                 "Actor '" + text(speaker) + "' declares no field '" + field + "' to set",
                 near.empty() ? std::string("the item is ignored") : "did you mean '" + near + "'?");
        }
    }

    // `true`, `2`, `"yes"` alone, or in parentheses.
    [[nodiscard]] static const Expression* literal(const Expression& value) {
        // Looks through any number of parentheses and returns the literal inside, or null. The
        // pointer goes into the outline itself, so it holds as long as the expression given does.
        if (value.kind == Expression::Kind::Parenthesis) return literal(value.operands.front());
        return value.kind == Expression::Kind::Number || value.kind == Expression::Kind::Text ? &value
                                                                                              : nullptr;
    }

    [[nodiscard]] double number(std::int64_t token) const {
        const auto* value =
            std::get_if<double>(&checked_.tokens()[static_cast<std::size_t>(token)].essence.value);
        return value != nullptr ? *value : 0.0;
    }

    // False when the condition is a literal that is always false.
    bool check_condition(const Expression& condition) {
        check(condition);
        const Expression* fixed = literal(condition);
        if (fixed == nullptr) return true;
        std::string written(geometry_.text(condition.first, condition.last));
        // A text is reported but does not count as false, so an option with such a condition is
        // not taken for one that is never offered.
        if (fixed->kind == Expression::Kind::Text) {
            warn(condition.first, condition.last, "V011",
                 "The condition " + written + " is a text, not a number",
                 "a condition must be a number; compare the text with '=='");
            return true;
        }
        // The number is cut to a whole one before the test, so `0.5` counts as 0 and the condition
        // is reported as always false, while `1.5` counts as true.
        bool holds = static_cast<long long>(number(fixed->token)) != 0;
        warn(condition.first, condition.last, "V011",
             "The condition '" + written + "' is always " + (holds ? "true" : "false"));
        return holds;
    }

    void check_duration(const Expression& duration, const char* keyword) {
        check(duration);
        const Expression* fixed = literal(duration);
        // A thousand or more reads as microseconds meant; less is over before a frame is drawn.
        if (fixed == nullptr || fixed->kind != Expression::Kind::Number) return;
        // Only values above 0 and below 1000 are reported. `wait 2` gives "'wait 2' lasts 2
        // microseconds" with the hint "write 'wait seconds(2)'"; `wait 0` and `wait 1000` give
        // nothing.
        if (double length = number(fixed->token); length <= 0 || length >= 1000) return;
        std::string written(geometry_.text(fixed->first, fixed->last));
        warn(duration.first, duration.last, "V010",
             std::string("'") + keyword + " " + written + "' lasts " + written +
                 " microseconds: durations are counted in millionths of a second",
             std::string("write '") + keyword + " seconds(" + written + ")'");
    }

    // A statement that does nothing: a name, a literal or a value that is not called or assigned.
    // True when the name is a slip for a keyword, whose next words on the line are then its own.
    bool no_effect(const Statement& statement, bool in_option) {
        const Expression& value = statement.expressions.front();
        // A call does something by itself, so only its name and arguments are checked.
        if (value.kind == Expression::Kind::Call) {
            check(value);
            return false;
        }
        // With a dropped speaker the warning starts at the speaker's name, since that part of the
        // line has no effect either.
        std::int64_t first = statement.speaker >= 0 ? statement.speaker : value.first;
        if (value.kind == Expression::Kind::Text) {
            if (in_option) {
                warn(value.first, value.last, "V008",
                     "This text stands where an option was expected, and is never shown",
                     "write '-> " + std::string(geometry_.text(value.first, value.last)) +
                         "' to offer it as an option");
            } else {
                warn(first, value.last, "V001", "This text on its own does nothing",
                     "a line needs its speaker: 'Name: " +
                         std::string(geometry_.text(value.first, value.last)) + "'");
            }
            return false;
        }
        if (value.kind == Expression::Kind::Name) {
            std::string name = text(value.token);
            // One edit at most, so that ordinary names are not taken for keywords. In `Ann: wave()
            // fro 2` the action ends at `)`, `fro` becomes a statement of its own, and a swap of
            // two letters makes it `for`.
            std::string keyword = closest(name, keywords_, 1);
            if (!keyword.empty()) {
                std::string hint = "did you mean '" + keyword + "'?";
                if (keyword == "for") hint += " As written, the action before it is instant";
                warn(value.first, value.last, "V001", "'" + name + "' on its own does nothing", hint);
                return true;
            }
            // The hint follows from what the name is: a tale suggests a jump, a function its
            // parentheses, and an undeclared name the nearest known one. Other declared names get
            // no hint.
            const Global* named = global(name);
            std::string hint;
            if (named != nullptr && named->kind == Kind::Tale) {
                hint = "did you mean 'jump " + name + "'?";
            } else if (named != nullptr && named->kind == Kind::Function) {
                hint = "a call needs its parentheses: '" + name + "(...)'";
            } else if (named == nullptr) {
                std::string near = nearest(name, {}, true);
                if (!near.empty()) hint = "did you mean '" + near + "'?";
            }
            warn(first, value.last, "V001", "'" + name + "' on its own does nothing", hint);
            return false;
        }
        // Names inside a sum or a comparison are still checked, so an undeclared one is reported
        // along with the unused value.
        check(value);
        if (value.kind == Expression::Kind::Number) {
            warn(first, value.last, "V001", "This number on its own does nothing");
        } else {
            warn(first, value.last, "V001", "The value of this expression is never used",
                 "assign it with '=' or use it in a condition");
        }
        return false;
    }

    // Skips the statements after a misspelt keyword that stand on the same line as it.
    void check(const std::vector<Statement>& statements, bool in_option) {
        std::int64_t swallow_line = -1;
        for (const Statement& statement : statements) {
            // After a misspelt keyword the rest of its line is read as separate statements. In
            // `jmup ending` the name `ending` would be reported too, although correcting the first
            // word settles both. The next line ends the skipping, and each list of statements
            // keeps its own state.
            if (swallow_line >= 0 && start_of(statement.first).line == swallow_line) continue;
            swallow_line = -1;
            if (check(statement, in_option)) swallow_line = start_of(statement.first).line;
        }
    }

    // The result is true only where no_effect() found a slip for a keyword; every other kind of
    // statement returns false.
    bool check(const Statement& statement, bool in_option) {
        switch (statement.kind) {
        case Statement::Kind::Expression: return no_effect(statement, in_option);
        case Statement::Kind::Assignment:
            check_target(statement.expressions[0]);
            check(statement.expressions[1]);
            break;
        case Statement::Kind::Dialogue: {
            check_speaker(statement.speaker);
            check_temporary(statement.speaker, statement.temporary);
            for (const Expression& value : statement.values)
                check(value);
            if (statement.condition) check_condition(*statement.condition);
            // A line without options has nothing to offer and must not be reported, so it counts
            // as shown from the start.
            bool some_shown = statement.options.empty();
            for (const Option& option : statement.options) {
                // An option without a condition is offered. For the others check_condition() runs
                // on each one, even when an earlier option is already known to be shown, because
                // it also reports what is wrong inside the condition.
                if (!option.condition || check_condition(*option.condition)) some_shown = true;
                for (const Expression& value : option.values)
                    check(value);
                // `in_option` is true for the direct statements of an option, where a stray text
                // is likely an option without its arrow. Blocks nested in it pass false again.
                check(option.statements, true);
            }
            if (!some_shown) {
                warn(statement.name, statement.name, "V009",
                     "None of this line's options can ever be offered",
                     "every option's condition is always false");
            }
            break;
        }
        case Statement::Kind::Action:
            check_speaker(statement.speaker);
            check_temporary(statement.speaker, statement.temporary);
            for (const Expression& argument : statement.expressions)
                check(argument);
            if (statement.duration) check_duration(*statement.duration, "for");
            break;
        case Statement::Kind::If:
        case Statement::Kind::If_Then:
            check_condition(*statement.condition);
            check(statement.statements, false);
            check(statement.otherwise, false);
            break;
        case Statement::Kind::Await:
            // Two expressions mean that the answer is assigned, with the target first. The call is
            // the last one in either form.
            if (statement.expressions.size() > 1) check_target(statement.expressions[0]);
            check_await(statement.expressions.back());
            break;
        case Statement::Kind::Jump: {
            std::string target = text(statement.name);
            const Global* tale = global(target);
            if (tale == nullptr) {
                // A jump to a name that may hold a tale passes, so a variable can serve as a
                // target. Only an undeclared name, or one that cannot be a tale, is reported.
                undeclared(statement.name, "Tale", {Kind::Tale}, false);
            } else if (!tale->may_hold(Kind::Tale)) {
                std::string near = nearest(target, {Kind::Tale}, false);
                warn(statement.name, statement.name, "V005",
                     "'" + target + "' is " + kind_words(tale->kind) +
                         ", not a tale: the jump cannot be made",
                     did_you_mean(near));
            }
            break;
        }
        case Statement::Kind::Join: break;
        case Statement::Kind::Wait: check_duration(*statement.duration, "wait"); break;
        }
        return false;
    }

    // `visits(tale)`: one argument, naming a tale (or a variable that may hold one).
    void check_visits(const Expression& call) {
        if (call.operands.size() != 1) {
            warn(call.first, call.last, "V016",
                 "'visits' takes one tale, but is given " + std::to_string(call.operands.size()) +
                     " argument" + (call.operands.size() == 1 ? "" : "s"),
                 "write 'visits(tale)'");
            return;
        }
        const Expression& argument = call.operands.front();
        const Expression* named = &argument;
        while (named->kind == Expression::Kind::Parenthesis)
            named = &named->operands.front();
        const Global* tale = named->kind == Expression::Kind::Name ? global(text(named->token)) : nullptr;
        // An undeclared name is let through here because check() goes over the arguments after
        // check_call() and reports it as undeclared; a second warning on the same word would add
        // nothing.
        if (named->kind == Expression::Kind::Name && (tale == nullptr || tale->may_hold(Kind::Tale))) return;
        std::string written(geometry_.text(argument.first, argument.last));
        // Stands in the middle of the message: the kind of the thing named, or "no tale" when the
        // argument is a literal or a computed value.
        std::string what = tale != nullptr ? std::string(kind_words(tale->kind)) : std::string("no tale");
        std::string near = named->kind == Expression::Kind::Name
                               ? nearest(text(named->token), {Kind::Tale}, false)
                               : std::string();
        warn(argument.first, argument.last, "V016",
             "'" + written + "' is " + what + ", not a tale: 'visits' counts the visits of a tale",
             near.empty() ? std::string("give it a tale's name") : did_you_mean(near));
    }

    // `await f()`: a call of a function the game answers. A built-in answers at once, and nothing else
    // can be called.
    void check_await(const Expression& call) {
        check(call);
        if (call.kind != Expression::Kind::Call) return;
        std::string name = text(call.token);
        if (std::find(builtins_.begin(), builtins_.end(), name) != builtins_.end() &&
            global(name) == nullptr) {
            warn(call.first, call.last, "V017",
                 "'" + name + "' is a built-in function: the game is not asked, so there is nothing to await",
                 "call it without 'await'");
        }
    }

    // The left side of an assignment: a declared variable or a declared field.
    void check_target(const Expression& target) {
        if (target.kind == Expression::Kind::Binary && token_kind(target.token) == Token_Kind::Period) {
            check_field(target, "assign");
        } else {
            check(target);
        }
    }

    void check(const Declaration& declaration) {
        // Must be set before the values below are checked, as too_early() compares against it. A
        // tale runs after the declarations, so -1 lifts the limit for its statements.
        declaration_start_ = declaration.kind == Declaration::Kind::Tale ? -1 : declaration.first;
        switch (declaration.kind) {
        case Declaration::Kind::Variable: check(declaration.expressions.front()); break;
        case Declaration::Kind::Assignment:
            check_target(declaration.expressions[0]);
            check(declaration.expressions[1]);
            break;
        case Declaration::Kind::Actor:
            for (const Item& member : declaration.members)
                check(member.value);
            break;
        case Declaration::Kind::Tale: check(declaration.statements, false); break;
        // Enumerations and functions consist of names alone, which declare() has already taken in.
        default: break;
        }
    }

    void unreachable(const std::vector<Declaration>& declarations) {
        // The search starts from the tales the game is said to start itself, and from the start
        // tale when it exists. A start name that belongs to something other than a tale counts as
        // missing.
        std::vector<std::string> roots = options_.entries;
        const Global* start = global(options_.start_tale);
        if (start != nullptr && start->kind == Kind::Tale) {
            roots.push_back(options_.start_tale);
        } else {
            // Without the start tale, any tale no other tale jumps to may be where the game begins.
            std::vector<std::string> entries = analysis_entry_tales(story_);
            roots.insert(roots.end(), entries.begin(), entries.end());
        }
        // A jump to a variable whose first value names a tale goes to that tale.
        Story_Outline story = story_;
        for (Story_Jump& jump : story.jumps) {
            auto held = variables_.find(jump.to);
            const Global* named = held != variables_.end() ? global(held->second) : nullptr;
            if (named != nullptr && named->kind == Kind::Tale) jump.to = held->second;
        }
        std::set<std::string> reached = analysis_reachable_tales(story, roots);
        for (const Declaration& declaration : declarations) {
            if (declaration.kind != Declaration::Kind::Tale || declaration.name < 0) continue;
            std::string name = text(declaration.name);
            const Global* tale = global(name);
            // Only the declaration that owns the name is judged. A repeated one has its own
            // warning from declare(), and the play does not use it.
            if (tale == nullptr || tale->token != declaration.name || reached.count(name) != 0) continue;
            std::string from = start != nullptr && start->kind == Kind::Tale ? "'" + options_.start_tale + "'"
                                                                             : "any entry tale";
            warn(declaration.name, declaration.name, "V012",
                 "Tale '" + name + "' cannot be reached from " + from,
                 "jump to it, or tell the check the game starts it with '--entry " + name + "'");
        }
    }
};

} // namespace

std::vector<Diagnostic> analysis_check(const Lexer& lexer, const Parser& parser, const Story_Outline& story,
                                       const Check_Options& options, std::string_view file) {
    // With syntax errors, parts of the script are lost to the parser and names would seem
    // undeclared that are not, so the check gives nothing at all.
    if (parser.errors.count > 0) return {};
    for (const AST_Node_Declaration& declaration : arena_array_view(parser.declarations)) {
        if (declaration.index() == 0) return {}; // a declaration the parser dropped: names may be missing
    }
    Checker checker(lexer, parser, story, options, file);
    return checker.run();
}

std::optional<Diagnostic> analysis_take_out_cr_lf(std::string& source, std::string_view file) {
    std::size_t lines = 0;
    // Counts the pairs, stepping over both bytes each time. A carriage return without a line feed
    // after it is not counted, nor taken out below.
    for (std::size_t at = source.find("\r\n"); at != std::string::npos; at = source.find("\r\n", at + 2))
        lines += 1;
    // The text is left exactly as it was when it holds no such pair.
    if (lines == 0) return std::nullopt;
    std::size_t first = source.find("\r\n");
    // The newline that ends the line before. At offset 0 there is none, and `first - 1` would wrap
    // around, so that case is set apart.
    std::size_t line_start = first == 0 ? std::string::npos : source.rfind('\n', first - 1);
    // The severity stays at its default, Error, unlike the records made by warn().
    Diagnostic diagnostic;
    diagnostic.file = std::string(file);
    diagnostic.line = diagnostic.end_line =
        1 + static_cast<std::int64_t>(
                std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(first), '\n'));
    diagnostic.column =
        static_cast<std::int64_t>(first - (line_start == std::string::npos ? 0 : line_start + 1)) + 1;
    diagnostic.end_column = diagnostic.column + 1;
    diagnostic.code = "L003";
    diagnostic.message = "Windows line endings (CR LF) on " + std::to_string(lines) + " line" +
                         (lines == 1 ? "" : "s") + ": save the file with LF line endings";
    std::string kept;
    kept.reserve(source.size());
    for (std::size_t at = 0; at < source.size(); at += 1) {
        // Only the carriage return right before a line feed is dropped, so "\r\r\n" keeps its
        // first one.
        if (source[at] == '\r' && at + 1 < source.size() && source[at + 1] == '\n') continue;
        kept += source[at];
    }
    // Replaced last, after the line and column above were taken from the text as it was given.
    source = std::move(kept);
    return diagnostic;
}
