// Words of language level 2 in a script read at level 1. A writer who knows the level-2 forms and
// forgets the script's first line `#language 2` gets syntax errors at best (`} else {`) and at worst
// a script that runs otherwise than written (`x = a and b` is three statements, `"{coins}"` is shown
// with its braces). These warnings say what was likely meant. They are read from the editor's tokens,
// so a script with syntax errors gets them too, and a level-2 word the script declares as a name of
// its own is taken for that name.
#include "analysis/checks.h"

#include "analysis/source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace {

// The hint that `warn` puts on each warning. `tag` overwrites it where the script already has a
// `#language 2` that does not count, since adding another would not fit there.
constexpr std::string_view add_the_line = "add '#language 2' as the first line of the script";

// The state of one pass over a script's tokens. `read` takes one index of `code` and picks the
// tests by the token's kind; they look at neighbours by index, so two code tokens with a comment
// between them count as adjacent. `source` is held by reference and must outlive this object.
// `code`, `declared` and `tales` must be complete before the first `read`, because the tests look
// ahead as well as back.
struct Reading {
    const Source_Text& source;
    std::vector<std::int64_t> code; // tokens that are no comments, by their index in `source.tokens`
    // `std::less<>` lets a `string_view` cut from the source be looked up without building a
    // string for it.
    std::set<std::string, std::less<>> declared;
    std::set<std::string, std::less<>> tales;
    std::string file;
    std::vector<Diagnostic> hints;

    [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(code.size()); }
    // An index before the first or past the last token gives null, and the helpers below turn that
    // into an empty text, a kind or a line that matches nothing. This is why the tests may ask for
    // `at - 1` or `at + 3` without checking bounds.
    [[nodiscard]] const Source_Token* token(std::int64_t at) const {
        if (at < 0 || at >= size()) return nullptr;
        return &source.tokens[static_cast<std::size_t>(code[static_cast<std::size_t>(at)])];
    }
    [[nodiscard]] std::string_view text(std::int64_t at) const {
        const Source_Token* found = token(at);
        return found != nullptr ? source_token_text(source, *found) : std::string_view();
    }
    // `Comment` stands for "no token here": comments are never put in `code`, so a real token
    // cannot be mistaken for it.
    [[nodiscard]] Source_Token_Kind kind(std::int64_t at) const {
        const Source_Token* found = token(at);
        return found != nullptr ? found->kind : Source_Token_Kind::Comment;
    }
    // An empty `word` accepts whatever text the token has, so only the kind is compared.
    [[nodiscard]] bool is(std::int64_t at, Source_Token_Kind wanted, std::string_view word = {}) const {
        return kind(at) == wanted && (word.empty() || text(at) == word);
    }
    [[nodiscard]] std::int64_t line(std::int64_t at) const {
        const Source_Token* found = token(at);
        return found != nullptr ? source_place(source, found->start).line : -1;
    }
    // Both tokens are checked first because `line` gives -1 for a missing one, and two missing
    // tokens would otherwise compare as being on the same line.
    [[nodiscard]] bool same_line(std::int64_t a, std::int64_t b) const {
        return token(a) != nullptr && token(b) != nullptr && line(a) == line(b);
    }
    // A level-2 word that the script does not claim as a name.
    [[nodiscard]] bool is_word(std::int64_t at, std::string_view word) const {
        return is(at, Source_Token_Kind::Name, word) && !declared.contains(word);
    }

    // What a value can end with, and start with.
    [[nodiscard]] bool ends_operand(std::int64_t at) const {
        // The logical words arrive as plain names, so they are ruled out by their text: in `a and
        // not b`, the `and` cannot serve as the value to the left of something else.
        Source_Token_Kind of = kind(at);
        if (of == Source_Token_Kind::Name) return text(at) != "and" && text(at) != "or" && text(at) != "not";
        return of == Source_Token_Kind::Number || of == Source_Token_Kind::String ||
               (of == Source_Token_Kind::Keyword && (text(at) == "true" || text(at) == "false")) ||
               is(at, Source_Token_Kind::Operator, ")");
    }
    [[nodiscard]] bool starts_operand(std::int64_t at) const {
        // Any name will do here, `not` included. So in `a and not b` the `and` is reported, with
        // `not` starting its right side, and `not` then gets a warning of its own.
        Source_Token_Kind of = kind(at);
        return of == Source_Token_Kind::Name || of == Source_Token_Kind::Number ||
               of == Source_Token_Kind::String ||
               (of == Source_Token_Kind::Keyword && (text(at) == "true" || text(at) == "false")) ||
               is(at, Source_Token_Kind::Operator, "(") || is(at, Source_Token_Kind::Operator, "!") ||
               is(at, Source_Token_Kind::Operator, "-");
    }
    // Where `not` may stand before a value at level 2: after `if`, an opening parenthesis, a comma,
    // an operator or another logical word.
    [[nodiscard]] bool before_negation(std::int64_t at) const {
        // At the first token of the script `at` is -1, whose kind matches none of these cases, so
        // the answer is false.
        if (is(at, Source_Token_Kind::Keyword, "if")) return true;
        if (kind(at) == Source_Token_Kind::Name)
            return text(at) == "and" || text(at) == "or" || text(at) == "not";
        if (kind(at) != Source_Token_Kind::Operator) return false;
        std::string_view word = text(at);
        return word != ")" && word != "}" && word != "{" && word != "." && word != ":" && word != "->";
    }

    // `start` and `end` are byte offsets into the source, `end` just past the last byte. The range
    // is widened to at least one byte, so an empty one still marks something. A caller that needs
    // another hint changes `hints.back()` right after this call.
    void warn(std::int64_t start, std::int64_t end, std::string message) {
        Source_Place first = source_place(source, start);
        Source_Place last = source_place(source, std::max(end, start + 1));
        Diagnostic hint;
        hint.file = file;
        hint.line = first.line;
        hint.column = first.column;
        hint.end_line = last.line;
        hint.end_column = last.column;
        hint.severity = Diagnostic_Severity::Warning;
        hint.code = "V015";
        hint.message = std::move(message);
        hint.hint = std::string(add_the_line);
        hints.push_back(std::move(hint));
    }
    void warn_token(std::int64_t at, std::string message) {
        warn(token(at)->start, token(at)->end, std::move(message));
    }

    // `{name}`, `{name.field}`, `{f(...)}` in a line's or an option's text, where the name is declared,
    // and `{visits(...)}`.
    void placeholder(std::int64_t at) {
        // Offsets found in `quoted` are added to the token's start further down, so this text has
        // to begin at the token's first byte, quotation mark included.
        std::string_view quoted = text(at);
        for (std::size_t open = quoted.find('{'); open != std::string_view::npos;
             open = quoted.find('{', open + 1)) {
            // A doubled `{{` opens no placeholder. Stepping onto the second brace makes the loop's
            // own step search after the pair: in `"{{a}"` the pair is at 1 and 2, and the search
            // goes on from 3.
            if (open + 1 < quoted.size() && quoted[open + 1] == '{') {
                open += 1;
                continue;
            }
            // With no closing brace after this one, no later opening brace can have one either, so
            // the search ends.
            std::size_t close = quoted.find('}', open);
            if (close == std::string_view::npos) return;
            std::string_view inside = quoted.substr(open + 1, close - open - 1);
            // For blank braces `first` is `npos`, and `name_end` with it, so the loop below does
            // not run and the test after it skips the placeholder before `first` is used as an
            // index.
            std::size_t first = inside.find_first_not_of(" \t");
            std::size_t name_end = first;
            while (
                name_end < inside.size() &&
                (std::isalnum(static_cast<unsigned char>(inside[name_end])) != 0 || inside[name_end] == '_'))
                name_end += 1;
            if (first == std::string_view::npos || name_end == first ||
                std::isdigit(static_cast<unsigned char>(inside[first])) != 0)
                continue;
            // Only the leading name decides; what follows it is not examined, which is how
            // `{name.field}` and `{f(...)}` are covered too. For `visits` the parenthesis must
            // follow directly.
            std::string_view name = inside.substr(first, name_end - first);
            bool visits = name == "visits" && inside.substr(name_end).starts_with('(');
            if (!declared.contains(name) && !visits) continue;
            // In `"{coins}"` the braces are at 1 and 7, so the range starts one byte into the
            // token and is 7 - 1 + 1 = 7 bytes long.
            std::int64_t start = token(at)->start + static_cast<std::int64_t>(open);
            warn(start, start + static_cast<std::int64_t>(close - open + 1),
                 "'" + std::string(quoted.substr(open, close - open + 1)) +
                     "' is shown as it is written: a value in a text needs language level 2");
            // One warning is enough for a text, however many placeholders it holds.
            return;
        }
    }

    // Is the text at `at` a line's (after `:`) or an option's (after `->` or `then`)?
    [[nodiscard]] bool is_line_text(std::int64_t at) const {
        return is(at - 1, Source_Token_Kind::Operator, ":") ||
               is(at - 1, Source_Token_Kind::Operator, "->") ||
               is(at - 1, Source_Token_Kind::Keyword, "then");
    }

    // `#word` or `#word:word` right after a line's text (or its condition, or another tag).
    void tag(std::int64_t at) {
        const Source_Token* hash = token(at);
        // The word must touch the `#`: `#happy` is looked at, `# happy` is not. Keywords and
        // numbers are accepted, since a tag's word may happen to be one.
        const Source_Token* next = token(at + 1);
        if (next == nullptr || next->start != hash->end ||
            (next->kind != Source_Token_Kind::Name && next->kind != Source_Token_Kind::Keyword &&
             next->kind != Source_Token_Kind::Number))
            return;
        // This comes before the search for a preceding text, because a misplaced `#language 2` is
        // worth a warning wherever it stands.
        if (text(at + 1) == "language" && is(at + 2, Source_Token_Kind::Number, "2") &&
            same_line(at, at + 2)) {
            // On the first line, something after it kept it from counting: a space, a comment, a
            // carriage return, or the end of the text with no line end.
            if (hash->start == 0) {
                warn(hash->start, token(at + 2)->end,
                     "'#language 2' counts only as a whole first line ended by a line feed: this script is "
                     "read at level 1");
                hints.back().hint = "end the line right after '#language 2'";
                return;
            }
            warn(hash->start, token(at + 2)->end,
                 "'#language 2' counts only as the very first line of a script: this one is read at level 1");
            hints.back().hint = "move it to the first line, with nothing before it";
            return;
        }
        bool after_text = false;
        // Walks back to the start of the line. Whatever lies between the text and the `#`, such as
        // a condition or an earlier tag, is passed over; one string on the line is enough.
        for (std::int64_t before = at - 1; before >= 0 && same_line(before, at); before -= 1) {
            if (kind(before) == Source_Token_Kind::String) after_text = true;
        }
        if (!after_text) return;
        std::int64_t end = next->end;
        // Takes in the part after a colon only if nothing separates the pieces. With `#mood:sad`
        // at offset 10, `mood` ends at 15, the colon starts at 15 and `sad` at 16, so the end
        // moves to 19. In `#mood: sad` it stays at 15.
        if (is(at + 2, Source_Token_Kind::Operator, ":") && token(at + 2)->start == end &&
            token(at + 3) != nullptr && token(at + 3)->start == end + 1)
            end = token(at + 3)->end;
        warn(hash->start, end,
             "'" +
                 std::string(std::string_view(source.text)
                                 .substr(static_cast<std::size_t>(hash->start),
                                         static_cast<std::size_t>(end - hash->start))) +
                 "' is no tag at level 1: tags need language level 2");
    }

    void read(std::int64_t at) {
        switch (kind(at)) {
        case Source_Token_Kind::Invalid:
            // `#` and `%` come as `Invalid` tokens, so they are told apart by their text.
            if (text(at) == "#") tag(at);
            if (text(at) == "%" && ends_operand(at - 1) && starts_operand(at + 1) && same_line(at - 1, at) &&
                same_line(at, at + 1))
                warn_token(at, "'%' gives the remainder only at language level 2");
            return;
        case Source_Token_Kind::String:
            // Strings in other places, such as a value assigned to a variable, are left alone.
            if (is_line_text(at)) placeholder(at);
            return;
        case Source_Token_Kind::Operator:
            // The warning goes to the `once` token, one ahead. When `read` reaches that token
            // itself, none of the tests for names matches it, so it is not reported twice.
            if (text(at) == "->" && is_word(at + 1, "once") &&
                (kind(at + 2) == Source_Token_Kind::String || is(at + 2, Source_Token_Kind::Keyword, "if")))
                warn_token(at + 1, "'-> once' offers an option once only at language level 2");
            return;
        case Source_Token_Kind::Name: break;
        default: return;
        }
        // The tests form one chain, so a name gets at most one warning. This one asks for no
        // common line: `else` may stand on the line below its `}`. The tests for `and`, `or` and
        // `not` do ask for it, as names on neighbouring lines may belong to separate statements.
        if (is_word(at, "else") && is(at - 1, Source_Token_Kind::Operator, "}") &&
            (is(at + 1, Source_Token_Kind::Operator, "{") || is(at + 1, Source_Token_Kind::Keyword, "if"))) {
            warn_token(at, "'else' after an if's block needs language level 2");
        } else if ((is_word(at, "and") || is_word(at, "or")) && ends_operand(at - 1) &&
                   starts_operand(at + 1) && same_line(at - 1, at) && same_line(at, at + 1)) {
            warn_token(at, "'" + std::string(text(at)) + "' joins conditions only at language level 2");
        } else if (is_word(at, "not") && before_negation(at - 1) && starts_operand(at + 1) &&
                   same_line(at - 1, at) && same_line(at, at + 1)) {
            warn_token(at, "'not' negates a condition only at language level 2");
        } else if (is_word(at, "await") && kind(at + 1) == Source_Token_Kind::Name &&
                   is(at + 2, Source_Token_Kind::Operator, "(") && same_line(at, at + 1)) {
            warn_token(at, "'await' waits for the game's answer only at language level 2");
        } else if (is_word(at, "visits") && is(at + 1, Source_Token_Kind::Operator, "(") &&
                   kind(at + 2) == Source_Token_Kind::Name && tales.contains(text(at + 2)) &&
                   is(at + 3, Source_Token_Kind::Operator, ")")) {
            warn_token(at, "'visits' counts a tale's visits only at language level 2");
        }
    }
};

} // namespace

bool analysis_may_hold_level_2_forms(std::string_view source) {
    // Plain ASCII ranges, independent of the locale; a byte of a multi-byte character is no name
    // byte.
    auto is_name_byte = [](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
               byte == '_';
    };
    constexpr std::array<std::string_view, 7> words = {"else", "and", "or", "not", "once", "await", "visits"};
    for (std::size_t at = 0; at < source.size();) {
        char byte = source[at];
        if (byte == '"') {
            // A text with no closing quote runs to the end of the source; `at` then lands past the
            // size and the loop ends.
            std::size_t closing = source.find('"', at + 1);
            std::size_t end = closing == std::string_view::npos ? source.size() : closing;
            if (source.substr(at, end - at).find('{') != std::string_view::npos) return true;
            at = end + 1;
        } else if (byte == '/' && at + 1 < source.size() && source[at + 1] == '/') {
            // The line feed itself is left for the next round. In a last line without one, `find`
            // gives `npos`, which also ends the loop.
            at = source.find('\n', at);
        } else if (byte == '#' || byte == '%') {
            return true;
        } else if (is_name_byte(byte)) {
            // The whole run of name bytes is taken before comparing, so `band` or `android` does
            // not count as `and`.
            std::size_t end = at;
            while (end < source.size() && is_name_byte(source[end]))
                end += 1;
            std::string_view word = source.substr(at, end - at);
            std::size_t next = source.find_first_not_of(" \t\n", end);
            // At the end of the source this is a zero byte, which rules out `visits`, `else`,
            // `once` and `await` but lets `and`, `or` and `not` through.
            char after = next == std::string_view::npos ? '\0' : source[next];
            // What may follow each word in the forms looked for: a name declared and used as one
            // (`var visits = 0`, `visits += 1`) does not cost the scan.
            bool may_be_form = word == "visits"  ? after == '('
                               : word == "else"  ? after == '{' || after == 'i'
                               : word == "once"  ? after == '"' || after == 'i'
                               : word == "await" ? is_name_byte(after)
                                                 : after != '=' && after != ':' && after != '.' &&
                                                       after != ',' && after != ')' && after != '+' &&
                                                       after != '*' && after != '/' && after != '{';
            // A true answer only costs the token scan, so the tests may be loose: `else item`
            // passes because of its `i`, and `and -= 1` passes because `-` can also start a value,
            // as in `a and -b`.
            if (may_be_form && std::find(words.begin(), words.end(), word) != words.end()) return true;
            at = end;
        } else {
            at += 1;
        }
    }
    return false;
}

bool analysis_is_level_2(std::string_view source) {
    return source.starts_with(lexer_level_2_opening);
}

std::vector<Diagnostic> analysis_level_2_hints(const Source_Text& source,
                                               const std::vector<Declared_Name>& declarations,
                                               std::string_view file) {
    // Past this point a `#language 2` at offset 0 is known not to match the opening the lexer
    // looks for, which `tag` relies on when it words its warning.
    if (analysis_is_level_2(source.text)) return {};
    Reading reading{source, {}, {}, {}, std::string(file), {}};
    for (std::size_t at = 0; at < source.tokens.size(); at += 1) {
        if (source.tokens[at].kind != Source_Token_Kind::Comment)
            reading.code.push_back(static_cast<std::int64_t>(at));
    }
    for (const Declared_Name& declared : declarations) {
        reading.declared.insert(declared.name);
        // A tale's name goes into both sets: `declared` keeps it from being read as a level-2
        // word, and `tales` is what the argument of `visits(...)` is checked against.
        if (declared.kind == Declaration_Kind::Tale) reading.tales.insert(declared.name);
    }
    for (std::int64_t at = 0; at < reading.size(); at += 1)
        reading.read(at);
    // The move is written out because `hints` is a member, not a local variable, and returning it
    // plainly would copy the list.
    return std::move(reading.hints);
}
