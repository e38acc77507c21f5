#include "lexer/lexer.h"

#include <memory_resource>
#include <new>

Keyword_Table* keyword_table = nullptr;
Keyword_Filter keyword_filter;

void define_keywords() {
    // Lives as long as the library: the heap is never released.
    void* memory = context_heap().allocate(sizeof(Keyword_Table), alignof(Keyword_Table));
    auto* table = new (memory) Keyword_Table(14, &context_heap());
    struct Entry {
        std::string_view key;
        Token_Essence essence;
    };
    const Entry entries[] = {
        {"var", {Token_Kind::Keyword_Var, {}}},
        {"if", {Token_Kind::Keyword_If, {}}},
        {"for", {Token_Kind::Keyword_For, {}}},
        {"then", {Token_Kind::Keyword_Then, {}}},
        {"actor", {Token_Kind::Keyword_Actor, {}}},
        {"tale", {Token_Kind::Keyword_Tale, {}}},
        {"function", {Token_Kind::Keyword_Function, {}}},
        {"enum", {Token_Kind::Keyword_Enum, {}}},
        {"jump", {Token_Kind::Keyword_Jump, {}}},
        {"join", {Token_Kind::Keyword_Join, {}}},
        {"wait", {Token_Kind::Keyword_Wait, {}}},
        {"async", {Token_Kind::Keyword_Async, {}}},
        {"true", {Token_Kind::Number_Literal, 1.0}},
        {"false", {Token_Kind::Number_Literal, 0.0}},
    };
    Keyword_Filter filter;
    for (const Entry& entry : entries) table->emplace(entry.key, entry.essence);
    // Slots point into the table, whose entries never move.
    for (const Keyword_Table::value_type& entry : *table) {
        filter.lengths |= std::uint64_t{1} << entry.first.size();
        const Keyword_Table::value_type*& slot = filter.slots[keyword_slot(entry.first)];
        if (slot != nullptr) filter.direct = false;
        slot = &entry;
    }
    keyword_table = table;
    keyword_filter = filter;
}
