#pragma once

#include <cstdint>
#include <cstdio>
#include <memory_resource>
#include <string>
#include <string_view>

// What the library needs of the operating system, kept apart so each platform supplies its own file.

// At load: make the consoles behind standard output and standard error interpret ANSI sequences,
// remembering how they were; also judges colour support (which changes nothing printed).
void platform_console_setup();
// At unload: put the consoles back as they were found.
void platform_console_restore();
// Whether the environment seemed to support colour when the library was loaded.
[[nodiscard]] bool platform_colour_supported();

// Writes `text` to `stream` byte for byte (no line-end translation) and flushes.
void platform_write(std::FILE* stream, std::string_view text);

struct Absolute_Path {
    std::string path;
    bool ok = false;
};
// `path` made absolute against the current working directory (the directory itself for an empty
// path), resolved as text: the file need not exist.
[[nodiscard]] Absolute_Path platform_absolute_path(std::string_view path);

// The process heap, behind the general allocator.
[[nodiscard]] std::pmr::memory_resource& platform_heap();

// Where the scratch arena takes its blocks. Small blocks come from the process heap; a block of
// `platform_large_block` bytes or more is mapped on its own, aligned so the system can back it with
// large pages where it offers them, and unmapped when the arena gives it back.
inline constexpr std::size_t platform_large_block = std::size_t{2} << 20;
[[nodiscard]] std::pmr::memory_resource& platform_arena_blocks();

// The end of the large page `at` lies in, `at` itself on a page boundary: in a large arena block
// where the system backs it with large pages, the bytes from `at` on that became resident with the
// byte before it.
[[nodiscard]] inline char* platform_large_page_end(char* at) {
    auto address = reinterpret_cast<std::uintptr_t>(at);
    auto offset = static_cast<std::size_t>(address % platform_large_block);
    return offset == 0 ? at : at + (platform_large_block - offset);
}

// Gives the system back the pages of `bytes` bytes at `memory`, which must lie wholly inside one large
// arena block and start and end on a `platform_discard_unit` boundary (a whole number of pages on
// every system the library runs on); the block stays mapped. What the pages held is lost: read again,
// they hold zeros or stale bytes. False where memory cannot be given back (WebAssembly's): nothing
// happened and the bytes are still there.
inline constexpr std::size_t platform_discard_unit = std::size_t{64} << 10;
bool platform_discard(void* memory, std::size_t bytes);
