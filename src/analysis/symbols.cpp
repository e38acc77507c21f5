// The names of a script for editors, read from its tokens one declaration at a time.
#include "analysis/symbols.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// The tokens that are code (no comments, no invalid bytes), by their index in `Source_Text::tokens`.
struct Code {
    // Held by reference, so the `Source_Text` has to outlive this value and every `Reader` built
    // on it.
    const Source_Text& source;
    // Two numberings meet here: a code index counts only the tokens kept, and `tokens[index]`
    // turns it into an index of `Source_Text::tokens`. The walks below use code indices; what
    // lands in `Script_Symbols` is converted first.
    std::vector<std::int64_t> tokens;
    std::vector<std::int64_t>
        matches; // for each code token that is a brace, the code index of its partner, else -1

    [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(tokens.size()); }
    // Has no range check, and neither have `line` and `span_text`, which go through it. `text`,
    // `is` and `match` check first, so callers may look ahead of or behind the tokens freely.
    [[nodiscard]] const Source_Token& at(std::int64_t index) const {
        return source.tokens[static_cast<std::size_t>(tokens[static_cast<std::size_t>(index)])];
    }
    [[nodiscard]] std::string_view text(std::int64_t index) const {
        if (index < 0 || index >= size()) return {};
        return source_token_text(source, at(index));
    }
    [[nodiscard]] bool is(std::int64_t index, Source_Token_Kind kind) const {
        return index >= 0 && index < size() && at(index).kind == kind;
    }
    // Compares the length before the bytes. Any kind but `String` can match, so a text never
    // passes for a keyword or an operator, whatever it holds.
    [[nodiscard]] bool is(std::int64_t index, std::string_view word) const {
        if (index < 0 || index >= size()) return false;
        const Source_Token& token = at(index);
        if (token.kind == Source_Token_Kind::String ||
            token.end - token.start != static_cast<std::int64_t>(word.size()))
            return false;
        // Words are a few bytes long: a loop beats a call.
        const char* text = source.text.data() + token.start;
        for (std::size_t byte = 0; byte < word.size(); byte += 1)
            if (text[byte] != word[byte]) return false;
        return true;
    }
    [[nodiscard]] std::int64_t line(std::int64_t index) const {
        return source_place(source, at(index).start).line;
    }
    [[nodiscard]] std::int64_t match(std::int64_t index) const {
        return index >= 0 && index < size() ? matches[static_cast<std::size_t>(index)] : -1;
    }
    // The text from the start of one code token to the end of another, its line breaks and runs of
    // blanks as one space.
    [[nodiscard]] std::string span_text(std::int64_t first, std::int64_t last) const {
        // Copies from the raw source rather than token by token, so the spacing between tokens
        // survives in squeezed form: `var  x =`, a line break, then `1` gives `var x = 1`. `first`
        // greater than `last` means an empty span and gives an empty string.
        std::string text;
        if (first > last) return text;
        std::string_view raw = std::string_view(source.text)
                                   .substr(static_cast<std::size_t>(at(first).start),
                                           static_cast<std::size_t>(at(last).end - at(first).start));
        for (char byte : raw) {
            bool blank = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
            if (!blank) {
                text += byte;
            } else if (!text.empty() && text.back() != ' ') {
                text += ' ';
            }
        }
        return text;
    }
};

// Decided by the keyword alone, whatever braces are open. That lets an unfinished declaration end
// where the next one begins instead of swallowing the rest of the script.
[[nodiscard]] bool starts_declaration(const Code& code, std::int64_t index) {
    if (!code.is(index, Source_Token_Kind::Keyword)) return false;
    std::string_view word = code.text(index);
    return word == "var" || word == "enum" || word == "function" || word == "actor" || word == "tale";
}

// An operator after which an expression goes on; at level 2 `and`, `or` and `not` too.
[[nodiscard]] bool continues_expression(const Code& code, std::int64_t index) {
    if (code.is(index, Source_Token_Kind::Keyword))
        return code.is(index, "and") || code.is(index, "or") || code.is(index, "not");
    if (!code.is(index, Source_Token_Kind::Operator)) return false;
    std::string_view word = code.text(index);
    // A closing parenthesis ends a value and braces bound blocks, so none of them asks for more.
    // An opening parenthesis does.
    return word != ")" && word != "}" && word != "{";
}

// Fills both lists. The tokens have to be complete before the braces are paired, since pairs are
// stored as code indices.
Code read_code(const Source_Text& source) {
    Code code{source, {}, {}};
    for (std::size_t index = 0; index < source.tokens.size(); index += 1) {
        Source_Token_Kind kind = source.tokens[index].kind;
        // Directives and tags are dropped along with comments and invalid bytes, so neighbours
        // such as `index + 1` mean the next token that matters to a declaration.
        if (kind != Source_Token_Kind::Comment && kind != Source_Token_Kind::Invalid &&
            kind != Source_Token_Kind::Directive && kind != Source_Token_Kind::Tag)
            code.tokens.push_back(static_cast<std::int64_t>(index));
    }
    code.matches.assign(code.tokens.size(), -1);
    // Braces pair within one declaration: a brace left open does not reach into the next one.
    std::vector<std::int64_t> open;
    for (std::int64_t index = 0; index < code.size(); index += 1) {
        // Cleared before the brace tests, so in `tale A { { } var x` the inner pair is matched
        // while the outer brace keeps -1.
        if (starts_declaration(code, index)) open.clear();
        if (code.is(index, "{")) open.push_back(index);
        // A closing brace with nothing open keeps its -1 as well.
        if (code.is(index, "}") && !open.empty()) {
            code.matches[static_cast<std::size_t>(open.back())] = index;
            code.matches[static_cast<std::size_t>(index)] = open.back();
            open.pop_back();
        }
    }
    return code;
}

// Where the declaration starting at `first` may run to: the token before the next declaration.
[[nodiscard]] std::int64_t declaration_limit(const Code& code, std::int64_t first) {
    // Starts one past `first`, which is itself a declaration's keyword. The result is never below
    // `first`, and for the last declaration it is the last code token.
    std::int64_t index = first + 1;
    while (index < code.size() && !starts_declaration(code, index))
        index += 1;
    return index - 1;
}

// The last token of a braced body opening at `open` (its closing brace, or the limit when it has none).
[[nodiscard]] std::int64_t body_end(const Code& code, std::int64_t open, std::int64_t limit) {
    // An open brace without a partner gives -1 here, and the body then runs to the limit.
    std::int64_t close = code.match(open);
    return close >= 0 && close <= limit ? close : limit;
}

// The last token of an expression starting at `first`: it goes on inside parentheses and on either
// side of an operator.
[[nodiscard]] std::int64_t expression_end(const Code& code, std::int64_t first, std::int64_t limit) {
    // An empty expression gives the token before it, so `var x =` with no value ends at its `=`.
    if (first > limit) return first - 1;
    // For `1 + 2 y` the walk passes `1` because an operator follows, passes `+` because it is one,
    // and stops at `2` because `y` is another value.
    std::int64_t index = first;
    std::int64_t depth = 0;
    while (index + 1 <= limit) {
        std::int64_t next = index + 1;
        // The depth is updated for the current token before deciding on the next. In `f(1) g` it
        // is 1 from the opening parenthesis on, returns to 0 at the closing one, and the
        // expression ends there.
        if (code.is(index, "(")) depth += 1;
        if (code.is(index, ")")) depth -= 1;
        // Two values side by side, on one line or two, are two statements.
        bool goes_on = depth > 0 || continues_expression(code, index) || continues_expression(code, next) ||
                       code.is(next, "(") || code.is(next, ")");
        if (!goes_on) break;
        index = next;
    }
    return index;
}

// Turns declarations into symbols, folds and jumps. `variable`, `function`, `record` and `tale`
// take the code index of the keyword and the declaration's limit, and return the code index to go
// on from. That is always past the keyword, so the caller's loop moves forward even on broken
// input. Names whose meaning depends on other declarations are only noted here and resolved once
// all have been read.
struct Reader {
    const Code& code;
    Script_Symbols& symbols;
    // `token` is a code index, `symbol` an index into `symbols.symbols`, and `field` an index into
    // that symbol's `fields`.
    struct Field_Place {
        std::int64_t token;
        std::int64_t symbol;
        std::int64_t field;
    };
    std::vector<Field_Place> field_places;
    // One entry for each code token, so it has to be created with the size of `code.tokens`.
    std::vector<bool> not_global; // code tokens that are names but not of globals (fields, members, types)

    // A span within one line has nothing to hide and is dropped. The same test discards the
    // reversed span that `fold_block` makes for a block opened and closed on one line.
    void fold(std::int64_t first_line, std::int64_t last_line) {
        if (last_line > first_line) symbols.folds.push_back({first_line, last_line});
    }

    // Folds a braced block from `from_line` to the line before its closing brace (or its last token).
    void fold_block(std::int64_t from_line, std::int64_t open, std::int64_t end) {
        bool closed = code.match(open) == end;
        fold(from_line, closed ? code.line(end) - 1 : code.line(end));
    }

    // Gives back an index and not a reference, because a later `push_back` may move the symbols.
    // `last_token` is the keyword until `close` sets the real end.
    std::int64_t add(Declaration_Kind kind, std::int64_t keyword) {
        Symbol symbol;
        symbol.kind = kind;
        symbol.keyword_token = code.tokens[static_cast<std::size_t>(keyword)];
        symbol.last_token = symbol.keyword_token;
        // A declaration keyword is not a `Name` token, so an unnamed declaration cannot take its
        // name from the one after it.
        if (code.is(keyword + 1, Source_Token_Kind::Name)) {
            symbol.name = std::string(code.text(keyword + 1));
            symbol.name_token = code.tokens[static_cast<std::size_t>(keyword + 1)];
        }
        symbols.symbols.push_back(std::move(symbol));
        return static_cast<std::int64_t>(symbols.symbols.size()) - 1;
    }

    // Takes a code index and stores a source token index.
    void close(std::int64_t symbol, std::int64_t last) {
        if (last >= 0)
            symbols.symbols[static_cast<std::size_t>(symbol)].last_token =
                code.tokens[static_cast<std::size_t>(last)];
    }

    // var NAME = value
    std::int64_t variable(std::int64_t first, std::int64_t limit) {
        std::int64_t symbol = add(Declaration_Kind::Variable, first);
        std::int64_t last = std::min(first + 1, limit);
        // In `var x = 1 + 2` the keyword is at `first`, the `=` at `first + 2` and the value
        // starts at `first + 3`, so the declaration ends at `first + 5`.
        if (code.is(first + 2, "=") && first + 2 <= limit) last = expression_end(code, first + 3, limit);
        last = std::max(last, std::min(first + 2, limit));
        symbols.symbols[static_cast<std::size_t>(symbol)].text = code.span_text(first, last);
        close(symbol, last);
        return last + 1;
    }

    // function NAME(types)
    std::int64_t function(std::int64_t first, std::int64_t limit) {
        std::int64_t symbol = add(Declaration_Kind::Function, first);
        std::int64_t last = std::min(first + 1, limit);
        if (code.is(first + 2, "(")) {
            last = first + 2;
            // Stops at the first closing parenthesis or at the limit. Names passed on the way are
            // types, and marking them keeps them from being reported as uses of a global with the
            // same name.
            while (last < limit && !code.is(last, ")")) {
                last += 1;
                if (code.is(last, Source_Token_Kind::Name)) not_global[static_cast<std::size_t>(last)] = true;
            }
        }
        symbols.symbols[static_cast<std::size_t>(symbol)].text = code.span_text(first, last);
        close(symbol, last);
        return last + 1;
    }

    // enum NAME { members } and actor NAME { field = value ... }
    std::int64_t record(Declaration_Kind kind, std::int64_t first, std::int64_t limit) {
        std::int64_t symbol = add(kind, first);
        std::int64_t open = first + 2;
        // Without a body the symbol still exists and ends at its name, so a half-written
        // declaration can be found and completed.
        if (!code.is(open, "{") || open > limit) {
            close(symbol, std::min(first + 1, limit));
            return std::min(first + 1, limit) + 1;
        }
        std::int64_t end = body_end(code, open, limit);
        fold_block(code.line(first), open, end);
        std::int64_t index = open + 1;
        // When the body is closed, `end` is the closing brace and holds no field. When it is not,
        // `end` is the last token of the body and has to be read too.
        while (index < end || (index == end && code.match(open) != end)) {
            // Commas, numbers, texts and whatever else is not a name are stepped over one at a
            // time.
            if (!code.is(index, Source_Token_Kind::Name)) {
                index += 1;
                continue;
            }
            Symbol_Field field;
            field.name = std::string(code.text(index));
            field.token = code.tokens[static_cast<std::size_t>(index)];
            // Without this mark a field or member would also be looked up as a global in
            // `analysis_symbols`.
            not_global[static_cast<std::size_t>(index)] = true;
            std::int64_t next = index + 1;
            // Only an actor's fields have values. In an enumeration each name found between the
            // braces becomes a member with an empty value.
            if (kind == Declaration_Kind::Actor && code.is(index + 1, "=")) {
                // The value runs to a comma, the next `field =`, or the closing brace.
                std::int64_t last = index + 1;
                // Inside parentheses a comma belongs to the value: `pos = f(1, 2), hp = 3` gives
                // `pos` the value `f(1, 2)`. In `a = b c = 3` the value of `a` stops at `b`, since
                // `c` is followed by `=` and `b` is no operator.
                std::int64_t depth = 0;
                while (last + 1 <= end &&
                       !(depth == 0 && (code.is(last + 1, ",") || code.is(last + 1, "}") ||
                                        (code.is(last + 1, Source_Token_Kind::Name) &&
                                         code.is(last + 2, "=") && !continues_expression(code, last))))) {
                    last += 1;
                    if (code.is(last, "(")) depth += 1;
                    if (code.is(last, ")")) depth -= 1;
                }
                // With nothing after the `=`, `last` is still `index + 1`, the span is empty and
                // so is the value.
                field.value = code.span_text(index + 2, last);
                next = last + 1;
            } else if (kind == Declaration_Kind::Actor) {
                // A bare value is no field of its own.
                not_global[static_cast<std::size_t>(index)] = false;
                index += 1;
                continue;
            }
            // Has to come before the field is added: the present number of fields is the index the
            // new one will get.
            field_places.push_back(
                {index, symbol,
                 static_cast<std::int64_t>(symbols.symbols[static_cast<std::size_t>(symbol)].fields.size())});
            symbols.symbols[static_cast<std::size_t>(symbol)].fields.push_back(std::move(field));
            index = next;
        }
        close(symbol, end);
        return end + 1;
    }

    // tale NAME { statements }
    std::int64_t tale(std::int64_t first, std::int64_t limit) {
        std::int64_t symbol = add(Declaration_Kind::Tale, first);
        std::int64_t open = first + 2;
        if (!code.is(open, "{") || open > limit) {
            close(symbol, std::min(first + 1, limit));
            return std::min(first + 1, limit) + 1;
        }
        std::int64_t end = body_end(code, open, limit);
        fold_block(code.line(first), open, end);
        // This reference holds only because no symbol is added while the body is read; another
        // `add` could move the vector's storage.
        Symbol& record = symbols.symbols[static_cast<std::size_t>(symbol)];
        for (std::int64_t index = open + 1; index <= end; index += 1) {
            // `Anna: "Hi"` counts as a line, while an option's text follows `->` and does not.
            if (code.is(index, Source_Token_Kind::String) && code.is(index - 1, ":")) record.lines += 1;
            // The target is kept as a token and not looked up, since the tale it names may be
            // declared further down.
            if (code.is(index, "jump") && code.is(index + 1, Source_Token_Kind::Name)) {
                symbols.jumps.push_back({symbol, code.tokens[static_cast<std::size_t>(index + 1)]});
            }
            // The walk does not jump over the inner block, so blocks nested deeper are reached in
            // turn and get their own folds and options.
            if (code.is(index, "{") && index != open) {
                std::int64_t inner_end = body_end(code, index, end);
                fold_block(code.line(index), index, inner_end);
                temporary_fields(index, inner_end);
                options(index, inner_end);
            }
        }
        close(symbol, end);
        return end + 1;
    }

    // `Actor { field = value }: ...`: the names before `=` are the actor's fields.
    void temporary_fields(std::int64_t open, std::int64_t end) {
        // All three signs are needed. `if ready { ... }` also has a name before its brace, but no
        // colon after the closing one.
        if (!code.is(open - 1, Source_Token_Kind::Name) || code.match(open) != end || !code.is(end + 1, ":"))
            return;
        for (std::int64_t index = open + 1; index < end; index += 1) {
            // A name after a dot, as in `other.mood = 1`, is a member of something else and not a
            // field of this actor.
            if (code.is(index, Source_Token_Kind::Name) && code.is(index + 1, "=") &&
                !code.is(index - 1, ".")) {
                not_global[static_cast<std::size_t>(index)] = true;
                // Recorded as a pair of code indices because the actor may be declared later in
                // the script; `analysis_symbols` looks both up afterwards.
                field_names.emplace_back(index, open - 1);
            }
        }
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> field_names; // (field name, actor name) code indices

    // Each `->` of a block, to the token before the next one at its depth or the closing brace.
    void options(std::int64_t open, std::int64_t end) {
        // Code index of the arrow of the option being read, or -1 before the first one.
        std::int64_t option = -1;
        auto finish = [&](std::int64_t last) {
            if (option >= 0 && last >= option) fold(code.line(option), code.line(last));
        };
        for (std::int64_t index = open + 1; index <= end; index += 1) {
            // Jumps to the partner of a nested brace, so arrows inside belong to that block, for
            // which `tale` calls this method separately. An unmatched brace has -1, and the
            // comparison keeps the loop from going backwards.
            if (code.is(index, "{") && code.match(index) > index) {
                index = code.match(index);
                continue;
            }
            if (code.is(index, "->")) {
                finish(index - 1);
                option = index;
            }
        }
        // The last option has no arrow after it. Its fold leaves out the block's closing brace
        // when there is one.
        finish(code.match(open) == end ? end - 1 : end);
    }
};

} // namespace

// Works in two passes: all declarations are read first, then names are resolved against them, so a
// name may be used above its declaration. `uses` and `folds` are sorted before they are returned.
Script_Symbols analysis_symbols(const Source_Text& source) {
    Script_Symbols symbols;
    Code code = read_code(source);
    // Members are given in the order `Reader` declares them, ending with `field_names`; a member
    // added in between has to be added here as well.
    Reader reader{code, symbols, {}, std::vector<bool>(code.tokens.size(), false), {}};
    std::int64_t index = 0;
    // Tokens outside a declaration, such as a top-level assignment, make no symbol, but the names
    // in them are still resolved below.
    while (index < code.size()) {
        if (!starts_declaration(code, index)) {
            index += 1;
            continue;
        }
        std::int64_t limit = declaration_limit(code, index);
        std::string_view word = code.text(index);
        if (word == "var")
            index = reader.variable(index, limit);
        else if (word == "function")
            index = reader.function(index, limit);
        else if (word == "enum")
            index = reader.record(Declaration_Kind::Enumeration, index, limit);
        else if (word == "actor")
            index = reader.record(Declaration_Kind::Actor, index, limit);
        else
            index = reader.tale(index, limit);
    }

    // The first declaration of a name owns it.
    std::unordered_map<std::string_view, std::int64_t> owners;
    // The keys of `owners` are views into the names held by the symbols, so from here on
    // `symbols.symbols` must not grow or be reordered.
    for (std::size_t at = 0; at < symbols.symbols.size(); at += 1) {
        Symbol& symbol = symbols.symbols[at];
        if (symbol.name_token < 0) continue;
        // `emplace` leaves an existing entry alone and reports false, which makes a second
        // declaration of the same name no owner.
        symbol.owner = owners.emplace(symbol.name, static_cast<std::int64_t>(at)).second;
    }
    auto owner = [&](std::string_view name) {
        auto found = owners.find(name);
        return found != owners.end() ? found->second : -1;
    };
    // Accepts the -1 that `owner` gives for an unknown name, so the two can be chained. Among
    // fields of the same name the first is found.
    auto field_of = [&](std::int64_t symbol, std::string_view name) -> std::int64_t {
        if (symbol < 0) return -1;
        const auto& fields = symbols.symbols[static_cast<std::size_t>(symbol)].fields;
        for (std::size_t at = 0; at < fields.size(); at += 1) {
            if (fields[at].name == name) return static_cast<std::int64_t>(at);
        }
        return -1;
    };

    std::vector<std::pair<std::int64_t, Symbol_Use>> uses; // by code index; a later entry for a token wins
    for (const auto& place : reader.field_places) {
        // A field's own name, in the braces of the first declaration of its actor.
        const Symbol& symbol = symbols.symbols[static_cast<std::size_t>(place.symbol)];
        // The fields of a repeated declaration get no use: other mentions of that name lead to the
        // first declaration.
        if (symbol.owner)
            uses.push_back({place.token,
                            {code.tokens[static_cast<std::size_t>(place.token)], place.symbol, place.field}});
    }
    for (const auto& [field, actor] : reader.field_names) {
        std::int64_t symbol = owner(code.text(actor));
        std::int64_t found = field_of(symbol, code.text(field));
        // A field the actor does not have is left out altogether, since its mark also keeps it
        // from being read as a global.
        if (found >= 0)
            uses.push_back({field, {code.tokens[static_cast<std::size_t>(field)], symbol, found}});
    }
    for (std::int64_t at = 0; at < code.size(); at += 1) {
        if (!code.is(at, Source_Token_Kind::Name) || reader.not_global[static_cast<std::size_t>(at)])
            continue;
        // In `Anna.mood` the owner's name stands two tokens before `mood`. The `continue` applies
        // even when nothing is found, so an unknown member is not mistaken for a global.
        if (code.is(at - 1, ".")) {
            std::int64_t symbol = code.is(at - 2, Source_Token_Kind::Name) ? owner(code.text(at - 2)) : -1;
            std::int64_t found = field_of(symbol, code.text(at));
            if (found >= 0) uses.push_back({at, {code.tokens[static_cast<std::size_t>(at)], symbol, found}});
            continue;
        }
        // In `Anna: wave(1)`, `wave` has a colon before it and a parenthesis after it.
        if (code.is(at - 1, ":") && code.is(at + 1, "(")) continue; // an action's name
        // The name in a declaration passes here too, so it counts as a use of its own symbol, and
        // a repeated declaration's name as a use of the first. A field index of -1 means the
        // global itself.
        std::int64_t symbol = owner(code.text(at));
        if (symbol >= 0) uses.push_back({at, {code.tokens[static_cast<std::size_t>(at)], symbol, -1}});
    }
    // Stable, so that entries for one token keep the order they were added in. Code indices rise
    // with source token indices, so the final list is also in the token order that
    // `analysis_use_at` searches by.
    std::stable_sort(uses.begin(), uses.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t at = 0; at < uses.size(); at += 1) {
        // Skips every entry but the last for a token. With an actor's braces nested in another's,
        // a field can be recorded for both, and the inner actor, noted later, wins.
        if (at + 1 < uses.size() && uses[at + 1].first == uses[at].first) continue;
        symbols.uses.push_back(uses[at].second);
    }
    // Where two folds start on the same line the longer comes first, so 3 to 9 precedes 3 to 5 and
    // an outer fold precedes what it holds.
    std::sort(symbols.folds.begin(), symbols.folds.end(), [](const Symbol_Fold& a, const Symbol_Fold& b) {
        return a.first_line != b.first_line ? a.first_line < b.first_line : a.last_line > b.last_line;
    });
    return symbols;
}

// Gives the index of the symbol that owns the name, or -1. Repeated and unnamed declarations are
// passed over.
std::int64_t analysis_symbol_named(const Script_Symbols& symbols, std::string_view name) {
    for (std::size_t at = 0; at < symbols.symbols.size(); at += 1) {
        if (symbols.symbols[at].owner && symbols.symbols[at].name_token >= 0 &&
            symbols.symbols[at].name == name)
            return static_cast<std::int64_t>(at);
    }
    return -1;
}

// `token` is an index of `Source_Text::tokens`. The binary search relies on `uses` being sorted by
// token, and the pointer stays good only while that vector is unchanged. A token without a use
// gives null.
const Symbol_Use* analysis_use_at(const Script_Symbols& symbols, std::int64_t token) {
    auto found = std::lower_bound(symbols.uses.begin(), symbols.uses.end(), token,
                                  [](const Symbol_Use& use, std::int64_t at) { return use.token < at; });
    return found != symbols.uses.end() && found->token == token ? &*found : nullptr;
}

// Judges the place from the last code token before the word being typed, and from the declaration
// around the cursor. The tests run from the most specific to the most general, and the order
// matters: `jump` or a dot settles the answer before lines and statements are considered.
// `symbols` has to come from this same `source`, because its token indices are used directly.
Completion_Context analysis_completion_context(const Source_Text& source, const Script_Symbols& symbols,
                                               std::int64_t offset) {
    // The token the cursor stands in or just after.
    std::int64_t previous = -1;
    auto after =
        std::lower_bound(source.tokens.begin(), source.tokens.end(), offset,
                         [](const Source_Token& token, std::int64_t at) { return token.start < at; });
    // `after` is the first token starting at or past the cursor, so the walk begins with the last
    // one that starts before it. If there is none, `previous` stays -1.
    for (std::int64_t at = (after - source.tokens.begin()) - 1; at >= 0; at -= 1) {
        const Source_Token& token = source.tokens[static_cast<std::size_t>(at)];
        if (token.kind == Source_Token_Kind::Comment && offset <= token.end) return {};
        if (token.kind == Source_Token_Kind::String) {
            std::string_view text = source_token_text(source, token);
            // The length test keeps a lone opening quote from counting as its own closing one.
            bool closed = text.size() >= 2 && text.back() == '"';
            // At level 2 a text cut before a value in braces: just after the brace, a value is written.
            bool opens_value = source.level_2 && text.size() >= 2 && text.back() == '{';
            if (opens_value && offset == token.end) return {Completion_Place::Expression, -1, true};
            // Just after a closed text the cursor is outside it, and the text becomes the previous
            // token. An unclosed text still holds the cursor at its end.
            if (offset < token.end || (!closed && offset == token.end)) return {};
        }
        if (token.kind == Source_Token_Kind::Directive && offset <= token.end) return {};
        if (token.kind == Source_Token_Kind::Tag && offset <= token.end) return {};
        if (token.kind == Source_Token_Kind::Comment || token.kind == Source_Token_Kind::Invalid ||
            token.kind == Source_Token_Kind::Directive || token.kind == Source_Token_Kind::Tag)
            continue;
        // The word touching the cursor is what is being completed, so it is skipped. In `jump Ca`
        // with the cursor at the end, `Ca` is passed over and `jump` decides.
        bool typing = (token.kind == Source_Token_Kind::Name || token.kind == Source_Token_Kind::Keyword) &&
                      offset <= token.end;
        if (token.kind == Source_Token_Kind::Number && offset <= token.end) return {};
        if (typing) continue;
        previous = at;
        break;
    }
    // From here on indices are those of `Source_Text::tokens`, not code indices. `text` and `kind`
    // accept a negative index, giving an empty text and `Invalid`, so the checks below can look
    // back past the start of the script.
    auto text = [&](std::int64_t at) {
        return at >= 0 ? source_token_text(source, source.tokens[static_cast<std::size_t>(at)])
                       : std::string_view();
    };
    auto kind = [&](std::int64_t at) {
        return at >= 0 ? source.tokens[static_cast<std::size_t>(at)].kind : Source_Token_Kind::Invalid;
    };
    // Steps back to the nearest token that is not a comment, invalid or a tag; a directive is not
    // skipped. The result is negative at the start of the script.
    auto code_before = [&](std::int64_t at) {
        at -= 1;
        while (at >= 0 && (kind(at) == Source_Token_Kind::Comment || kind(at) == Source_Token_Kind::Invalid ||
                           kind(at) == Source_Token_Kind::Tag))
            at -= 1;
        return at;
    };
    const bool level_2 = source.level_2;
    // The first piece of a text that values cut at level 2 (one starting with its quote).
    auto string_start = [&](std::int64_t at) {
        // A later piece of a cut text does not begin with a quote, so the walk passes it and the
        // values between. A negative index comes back when no such piece is found.
        while (at >= 0 && !(kind(at) == Source_Token_Kind::String && text(at).starts_with('"')))
            at = code_before(at);
        return at;
    };
    // Whether the token at `at` ends a value that stands in a condition, an assignment's value, an
    // argument or a text's braces, on one line: `and` and `or` may follow it at level 2.
    auto in_value = [&](std::int64_t at) {
        Source_Token_Kind of = kind(at);
        bool ends_value = of == Source_Token_Kind::Name || of == Source_Token_Kind::Number ||
                          (of == Source_Token_Kind::String && text(at).ends_with('"')) ||
                          (of == Source_Token_Kind::Keyword && (text(at) == "true" || text(at) == "false")) ||
                          (of == Source_Token_Kind::Operator && text(at) == ")");
        if (!ends_value) return false;
        std::int64_t line = source_place(source, source.tokens[static_cast<std::size_t>(at)].start).line;
        // Only what stands outside the parentheses the value closes counts.
        std::int64_t depth = of == Source_Token_Kind::Operator ? 1 : 0;
        for (std::int64_t before = code_before(at); before >= 0; before = code_before(before)) {
            const Source_Token& token = source.tokens[static_cast<std::size_t>(before)];
            if (source_place(source, token.start).line != line) return false;
            std::string_view word = text(before);
            if (token.kind == Source_Token_Kind::Operator && (word == ")" || word == "(")) {
                depth += word == ")" ? 1 : -1;
                if (depth >= 0) continue;
            }
            if (depth > 0) continue;
            if (token.kind == Source_Token_Kind::String) {
                // A piece ending in `{` means the value stands in a text's braces. Other texts are
                // just operands.
                if (word.size() >= 2 && word.ends_with('{')) return true;
                continue;
            }
            if (token.kind == Source_Token_Kind::Keyword) {
                if (word == "if") return true;
                // What follows these words is not a value that `and` or `or` could extend.
                if (word == "then" || word == "jump" || word == "join" || word == "wait" || word == "await")
                    return false;
                // Keywords such as `and`, `not` or `true` are part of the value, so the search
                // continues beyond them.
                continue;
            }
            if (token.kind != Source_Token_Kind::Operator) continue;
            if (word == "{" || word == "}" || word == ":" || word == "->") return false;
            // `ends_with` takes in comparisons such as `==` along with plain assignment.
            if (word == "(" || word == "," || word.ends_with('=')) return true;
        }
        return false;
    };
    // Whether the `}` at `at` closes the block of an `if` (not of its `else`, nor a line's options,
    // whose `if` is the line's condition and stands after its text), which `else` may follow.
    auto closes_if_block = [&](std::int64_t at) {
        // The brace at `at` is counted first, giving 1, and the walk back stops at the opening
        // brace that returns the depth to 0. If there is none, `open` ends up negative and the
        // answer is false.
        std::int64_t depth = 0;
        std::int64_t open = at;
        for (; open >= 0; open = code_before(open)) {
            if (kind(open) != Source_Token_Kind::Operator) continue;
            if (text(open) == "}") depth += 1;
            if (text(open) == "{" && --depth == 0) break;
        }
        // Reads the condition backwards from the opening brace: for `if a and b {` it passes `b`,
        // `and` and `a`, then meets `if`. An `else` before the brace stops it with false.
        for (std::int64_t before = code_before(open); before >= 0; before = code_before(before)) {
            Source_Token_Kind of = kind(before);
            std::string_view word = text(before);
            if (of == Source_Token_Kind::Keyword && word == "if") {
                // After a line's text (line breaks mean nothing) `if` is the line's condition.
                std::int64_t ahead = code_before(before);
                // In `Anna: "Hi" if ready { ... }` a text stands before `if` and a colon before
                // that text, so the block holds the line's options.
                return !(kind(ahead) == Source_Token_Kind::String &&
                         text(code_before(string_start(ahead))) == ":");
            }
            if (of == Source_Token_Kind::String ||
                (of == Source_Token_Kind::Keyword && word != "and" && word != "or" && word != "not" &&
                 word != "true" && word != "false"))
                return false;
            if (of == Source_Token_Kind::Operator &&
                (word == "{" || word == "}" || word == ":" || word == "->"))
                return false;
        }
        return false;
    };
    // Whether the text at `at` is an option's: `->` before it, or `-> once` at level 2.
    auto after_option_arrow = [&](std::int64_t at) {
        std::int64_t before = code_before(at);
        if (level_2 && kind(before) == Source_Token_Kind::Keyword && text(before) == "once")
            before = code_before(before);
        return text(before) == "->";
    };
    if (kind(previous) == Source_Token_Kind::Keyword && text(previous) == "jump")
        return {Completion_Place::Tale_Name, -1, level_2};
    if (level_2 && kind(previous) == Source_Token_Kind::Operator && text(previous) == "(" &&
        kind(code_before(previous)) == Source_Token_Kind::Name && text(code_before(previous)) == "visits")
        return {Completion_Place::Tale_Name, -1, level_2};
    // A cursor directly after the brace was answered in the loop above. This covers blanks or a
    // partly typed word following it.
    if (level_2 && kind(previous) == Source_Token_Kind::String && text(previous).size() >= 2 &&
        text(previous).back() == '{')
        return {Completion_Place::Expression, -1, level_2};
    // After an option's arrow: `once` or `if` at level 2.
    if (level_2 && kind(previous) == Source_Token_Kind::Operator && text(previous) == "->")
        return {Completion_Place::Option, -1, level_2};
    // Whatever the outcome, a dot is settled here: an unknown name, or one that is neither an
    // actor nor an enumeration, has no members to offer.
    if (kind(previous) == Source_Token_Kind::Operator && text(previous) == ".") {
        std::int64_t before = code_before(previous);
        std::int64_t symbol =
            kind(before) == Source_Token_Kind::Name ? analysis_symbol_named(symbols, text(before)) : -1;
        if (symbol < 0) return {};
        Declaration_Kind of = symbols.symbols[static_cast<std::size_t>(symbol)].kind;
        if (of != Declaration_Kind::Actor && of != Declaration_Kind::Enumeration) return {};
        return {Completion_Place::Member, symbol, level_2};
    }

    // Inside which declaration the cursor stands.
    const Symbol* inside = nullptr;
    // The last match wins, so a declaration written after an unclosed tale takes over from it when
    // the cursor is inside.
    for (const Symbol& symbol : symbols.symbols) {
        const Source_Token& first = source.tokens[static_cast<std::size_t>(symbol.keyword_token)];
        const Source_Token& last = source.tokens[static_cast<std::size_t>(symbol.last_token)];
        // A tale without its closing brace is taken to go on past its last token, so statements
        // can be completed while it is being written. With the brace present, the cursor just
        // after it is already outside.
        bool open_ended = symbol.kind == Declaration_Kind::Tale && source_token_text(source, last) != "}";
        if (first.start < offset && (offset < last.end || (open_ended && offset >= last.end)))
            inside = &symbol;
    }
    if (inside != nullptr && inside->kind != Declaration_Kind::Tale) {
        // Inside an actor's, a variable's or an enumeration's declaration: a value may be written there.
        bool value = kind(previous) == Source_Token_Kind::Operator && text(previous) != "{" &&
                     text(previous) != "}" && text(previous) != ")";
        return {value ? Completion_Place::Expression : Completion_Place::Nothing, -1, level_2};
    }
    std::int64_t cursor_line = source_place(source, offset).line;
    // Compares the line the previous token starts on with the cursor's line.
    bool new_line =
        previous < 0 ||
        source_place(source, source.tokens[static_cast<std::size_t>(previous)].start).line < cursor_line;
    std::string_view word = text(previous);
    Source_Token_Kind previous_kind = kind(previous);
    // Places where a statement may begin even on the same line. An option's text is one, and for a
    // cut text the arrow is looked for before its first piece.
    bool boundary =
        previous < 0 || (previous_kind == Source_Token_Kind::Operator && (word == "{" || word == "}")) ||
        (previous_kind == Source_Token_Kind::Keyword && word == "then") ||
        (previous_kind == Source_Token_Kind::String && after_option_arrow(string_start(previous)));
    // After an option's arrow or a speaker's colon comes a text, a condition or an action's own name.
    if (previous_kind == Source_Token_Kind::Operator && (word == "->" || word == ":")) return {};
    // An operator left at the end of a line still waits for its value, so the line break after it
    // starts no statement.
    bool continuing =
        previous_kind == Source_Token_Kind::Operator && word != ")" && word != "}" && word != "{";
    bool in_tale = inside != nullptr;
    std::int64_t named = previous_kind == Source_Token_Kind::Operator && word == "{" &&
                                 kind(code_before(previous)) == Source_Token_Kind::Name
                             ? analysis_symbol_named(symbols, text(code_before(previous)))
                             : -1;
    // Has to come before the boundary test, which would take the opening brace for the start of a
    // block. In `if ready {` the name is not an actor's, so statements are still offered.
    if (in_tale && named >= 0 &&
        symbols.symbols[static_cast<std::size_t>(named)].kind == Declaration_Kind::Actor) {
        // `Actor {`: temporary fields, not statements.
        return {};
    }
    if (boundary || (new_line && !continuing)) {
        // Tells the caller that `else` may come here as well.
        bool after_block = level_2 && previous_kind == Source_Token_Kind::Operator && word == "}" &&
                           closes_if_block(previous);
        return {in_tale ? Completion_Place::Statement : Completion_Place::Declaration, -1, level_2,
                after_block};
    }
    bool opens_value = previous_kind == Source_Token_Kind::Keyword &&
                       (word == "if" || word == "for" ||
                        (level_2 && (word == "and" || word == "or" || word == "not" || word == "await")));
    if (continuing || opens_value) return {Completion_Place::Expression, -1, level_2};
    // Tried last, once no statement or value can start here: in `if ready` followed by a blank,
    // only a joining operator fits. The line check matters because the value and the cursor have
    // to share a line.
    if (level_2 && !new_line && in_value(previous)) return {Completion_Place::Operator, -1, level_2};
    return {};
}
