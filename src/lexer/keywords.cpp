#include "lexer/lexer.h"

#include <array>
#include <iterator>
#include <memory_resource>
#include <new>

Keyword_Table* keyword_table = nullptr;
Keyword_Filter keyword_filter;

namespace {

struct Keyword_Entry {
    std::string_view key;
    Token_Essence essence;
};

constexpr Keyword_Entry keyword_entries[] = {
    {"var", {.value = {}, .kind = Token_Kind::Keyword_Var}},
    {"if", {.value = {}, .kind = Token_Kind::Keyword_If}},
    {"for", {.value = {}, .kind = Token_Kind::Keyword_For}},
    {"then", {.value = {}, .kind = Token_Kind::Keyword_Then}},
    {"actor", {.value = {}, .kind = Token_Kind::Keyword_Actor}},
    {"tale", {.value = {}, .kind = Token_Kind::Keyword_Tale}},
    {"function", {.value = {}, .kind = Token_Kind::Keyword_Function}},
    {"enum", {.value = {}, .kind = Token_Kind::Keyword_Enum}},
    {"jump", {.value = {}, .kind = Token_Kind::Keyword_Jump}},
    {"join", {.value = {}, .kind = Token_Kind::Keyword_Join}},
    {"wait", {.value = {}, .kind = Token_Kind::Keyword_Wait}},
    {"async", {.value = {}, .kind = Token_Kind::Keyword_Async}},
    {"true", {.value = 1.0, .kind = Token_Kind::Number_Literal}},
    {"false", {.value = 0.0, .kind = Token_Kind::Number_Literal}},
};

// The words a level-2 script reserves besides; at level 1 they are names.
constexpr Keyword_Entry level_2_keyword_entries[] = {
    {"else", {.value = {}, .kind = Token_Kind::Keyword_Else}},
    {"and", {.value = {}, .kind = Token_Kind::Keyword_And}},
    {"or", {.value = {}, .kind = Token_Kind::Keyword_Or}},
    {"not", {.value = {}, .kind = Token_Kind::Keyword_Not}},
    {"once", {.value = {}, .kind = Token_Kind::Keyword_Once}},
    {"await", {.value = {}, .kind = Token_Kind::Keyword_Await}},
};

// Every keyword kind is spelled once in the two tables, the level-1 kinds in the first and the level-2
// kinds in the second, and the tables spell nothing else but `true` and `false`.
constexpr bool keyword_entries_cover_the_keyword_kinds() {
    std::array<int, keyword_count> spellings{};
    for (const Keyword_Entry& entry : keyword_entries) {
        if (entry.essence.kind == Token_Kind::Number_Literal) continue;
        if (!token_kind_is_keyword(entry.essence.kind) || entry.essence.kind >= first_level_2_keyword)
            return false;
        ++spellings[token_kind_index(entry.essence.kind) - token_kind_index(first_keyword)];
    }
    for (const Keyword_Entry& entry : level_2_keyword_entries) {
        if (entry.essence.kind < first_level_2_keyword || entry.essence.kind > last_keyword) return false;
        ++spellings[token_kind_index(entry.essence.kind) - token_kind_index(first_keyword)];
    }
    for (int count : spellings) {
        if (count != 1) return false;
    }
    return true;
}
static_assert(keyword_entries_cover_the_keyword_kinds(),
              "one entry per keyword kind, from `first_keyword` to `last_keyword`");

// The lexer finds a keyword by its slot alone, so no two keywords may share one.
constexpr bool keyword_slots_are_distinct() {
    std::array<bool, Keyword_Filter::slot_count> taken{};
    for (const Keyword_Entry& entry : keyword_entries) {
        if (taken[keyword_slot(entry.key)]) return false;
        taken[keyword_slot(entry.key)] = true;
    }
    return true;
}
static_assert(keyword_slots_are_distinct(), "two keywords share a slot: change `keyword_slot`");

} // namespace

Token_Kind keyword_find_level_2(std::string_view name) {
    for (const Keyword_Entry& entry : level_2_keyword_entries)
        if (entry.key == name) return entry.essence.kind;
    return Token_Kind::Identifier;
}

void define_keywords() {
    // Lives as long as the library. The table never changes, so a host that initialises again keeps
    // it rather than leaving a copy behind each time.
    if (keyword_table != nullptr) return;
    void* memory = context_heap().allocate(sizeof(Keyword_Table), alignof(Keyword_Table));
    auto* table = new (memory) Keyword_Table(std::size(keyword_entries), &context_heap());
    for (const Keyword_Entry& entry : keyword_entries)
        table->emplace(entry.key, entry.essence);
    // Slots point into the table, whose entries never move.
    Keyword_Filter filter;
    for (const Keyword_Table::value_type& entry : *table) {
        filter.lengths |= std::uint64_t{1} << entry.first.size();
        filter.slots[keyword_slot(entry.first)] = &entry;
    }
    keyword_table = table;
    keyword_filter = filter;
}
