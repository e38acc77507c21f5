#include "main/platform.h"

#include <string>

// WebAssembly under WASI: one linear memory that only grows, no working directory of the library's
// own. The host behind the WASI imports decides where standard output and error go; consoles, writes
// and the heap are those of platform_stdio.cpp, as on POSIX.

// There is no working directory to resolve against: a path stays as it was given.
Absolute_Path platform_absolute_path(std::string_view path) {
    return {std::string(path), true};
}

// Large arena blocks come from the heap too: linear memory has no mappings to give back.
std::pmr::memory_resource& platform_arena_blocks() {
    return platform_heap();
}

// Linear memory never shrinks.
bool platform_discard(void*, std::size_t) {
    return false;
}
