#pragma once

#include <cstdint>
#include <memory_resource>

// The allocation context every export runs with: the general allocator (the process heap), for data
// that lives as long as the library, and the scratch arena, for lexers, parsers and syntax trees.
struct Library_Context {
    std::pmr::memory_resource* heap = nullptr;
    std::pmr::monotonic_buffer_resource* scratch = nullptr;
};

extern Library_Context library_context;

// Sets up the context; a second call keeps the arena (and all that lives in it) as it is.
void library_context_initialize();
// Releases everything in the scratch arena at once.
void library_context_release_scratch();
// Per-call frame: makes sure the context exists, so an export called before initialisation still works.
void library_context_enter();

[[nodiscard]] inline std::pmr::memory_resource& context_heap() {
    return *library_context.heap;
}
[[nodiscard]] inline std::pmr::memory_resource& context_scratch() {
    return *library_context.scratch;
}
