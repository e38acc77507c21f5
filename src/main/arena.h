#pragma once

#include "main/context.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

// Records in the scratch arena are never destroyed: `vorlane_free` drops them all at once.

template <typename T, typename... Arguments> [[nodiscard]] T* arena_new(Arguments&&... arguments) {
    static_assert(std::is_trivially_destructible_v<T>, "arena records are never destroyed");
    void* memory = context_scratch().allocate(sizeof(T), alignof(T));
    return new (memory) T{std::forward<Arguments>(arguments)...};
}

// A NUL-terminated copy of `text` in the arena.
[[nodiscard]] inline const char* arena_copy_text(std::string_view text) {
    char* copy = static_cast<char*>(context_scratch().allocate(text.size() + 1, 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// A growable array in the arena; growing leaves the old block behind until the arena is released.
template <typename T> struct Arena_Array {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    T* data = nullptr;
    std::int64_t count = 0;
    std::int64_t capacity = 0;
};

template <typename T> void arena_array_reserve(Arena_Array<T>& array, std::int64_t capacity) {
    if (capacity <= array.capacity) return;
    void* memory = context_scratch().allocate(static_cast<std::size_t>(capacity) * sizeof(T), alignof(T));
    if (array.count > 0) std::memcpy(memory, array.data, static_cast<std::size_t>(array.count) * sizeof(T));
    array.data = static_cast<T*>(memory);
    array.capacity = capacity;
}

template <typename T> void arena_array_push(Arena_Array<T>& array, const T& value) {
    if (array.count == array.capacity)
        arena_array_reserve(array, array.capacity < 8 ? 8 : array.capacity * 2);
    array.data[array.count++] = value;
}

template <typename T> [[nodiscard]] std::span<const T> arena_array_view(const Arena_Array<T>& array) {
    return {array.data, static_cast<std::size_t>(array.count)};
}
