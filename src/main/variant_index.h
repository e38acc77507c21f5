#pragma once

#include <cstddef>
#include <type_traits>
#include <variant>

// The tag a variant gives the alternative `T`: the number a host or a printer sees.
template <typename Variant, typename T, std::size_t Index = 0> consteval std::size_t variant_index_of() {
    static_assert(Index < std::variant_size_v<Variant>, "type is not an alternative of the variant");
    if constexpr (std::is_same_v<std::variant_alternative_t<Index, Variant>, T>) {
        return Index;
    } else {
        return variant_index_of<Variant, T, Index + 1>();
    }
}
