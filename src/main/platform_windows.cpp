#include "main/platform.h"

#include "main/never_destroyed.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace {

bool colour_supported = false;

// A console's mode as the library found it, to be put back at unload.
struct Saved_Console_Mode {
    HANDLE handle = nullptr;
    DWORD mode = 0;
    bool changed = false;
};

Saved_Console_Mode saved_output;
Saved_Console_Mode saved_error;

// The process heap. HeapAlloc aligns to MEMORY_ALLOCATION_ALIGNMENT; a stricter request takes a larger
// block and keeps the block's own address just before the aligned address it hands out.
class Heap_Resource final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes == 0) bytes = 1;
        HANDLE heap = GetProcessHeap();
        if (alignment <= MEMORY_ALLOCATION_ALIGNMENT) {
            void* memory = HeapAlloc(heap, 0, bytes);
            if (memory == nullptr) std::abort();
            return memory;
        }
        void* block = HeapAlloc(heap, 0, bytes + alignment + sizeof(void*));
        if (block == nullptr) std::abort();
        std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
        std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
        reinterpret_cast<void**>(aligned)[-1] = block;
        return reinterpret_cast<void*>(aligned);
    }
    void do_deallocate(void* memory, std::size_t, std::size_t alignment) override {
        if (alignment > MEMORY_ALLOCATION_ALIGNMENT) memory = static_cast<void**>(memory)[-1];
        HeapFree(GetProcessHeap(), 0, memory);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

// Large arena blocks: reserved and committed on their own with VirtualAlloc, so they go back to the
// system whole when the arena releases them. Large pages need a privilege games do not hold, so
// ordinary pages serve.
class Arena_Block_Resource final : public std::pmr::memory_resource {
    static bool small(std::size_t bytes, std::size_t alignment) {
        return bytes < platform_large_block || alignment > 65536;
    }
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (small(bytes, alignment)) return platform_heap().allocate(bytes, alignment);
        void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (memory == nullptr) std::abort();
        return memory;
    }
    void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override {
        if (small(bytes, alignment)) {
            platform_heap().deallocate(memory, bytes, alignment);
            return;
        }
        VirtualFree(memory, 0, MEM_RELEASE);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

bool environment_has(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Adds processed output and virtual-terminal processing to the console behind `which`, if it is one.
void enable_escape_sequences(DWORD which, Saved_Console_Mode& saved) {
    HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return;
    if (SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        saved = {handle, mode, true};
    }
}

void restore(Saved_Console_Mode& saved) {
    if (saved.changed) SetConsoleMode(saved.handle, saved.mode);
    saved = {};
}

std::wstring to_wide(std::string_view text) {
    if (text.empty()) return {};
    int size = static_cast<int>(text.size());
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    int size = static_cast<int>(wide.size());
    int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), length, nullptr,
                        nullptr);
    return text;
}

} // namespace

void platform_console_setup() {
    // Standard error first: when both name one console, standard output then saves the mode as found.
    enable_escape_sequences(STD_ERROR_HANDLE, saved_error);
    enable_escape_sequences(STD_OUTPUT_HANDLE, saved_output);
    colour_supported = !environment_has("NO_COLOR") &&
                       (environment_has("COLORTERM") || environment_has("TERM") || saved_output.changed);
}

void platform_console_restore() {
    restore(saved_output);
    restore(saved_error);
}

bool platform_colour_supported() {
    return colour_supported;
}

void platform_write(std::FILE* stream, std::string_view text) {
    // A C runtime stream in text mode would turn each "\n" into "\r\n"; the library's bytes go out as
    // they are, and the stream's mode is left as the host set it.
    std::fflush(stream);
    int descriptor = _fileno(stream);
    int previous = descriptor >= 0 ? _setmode(descriptor, _O_BINARY) : -1;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    if (previous != -1) _setmode(descriptor, previous);
}

Absolute_Path platform_absolute_path(std::string_view path) {
    std::wstring wide = to_wide(path.empty() ? std::string_view(".") : path);
    if (wide.empty()) return {};
    DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return {};
    full.resize(written);
    std::string text = to_utf8(full);
    if (text.empty()) return {};
    return {text, true};
}

std::pmr::memory_resource& platform_arena_blocks() {
    return never_destroyed<Arena_Block_Resource>();
}

// The pages stay committed, their contents no longer wanted; unlocking pages that are not locked takes
// them out of the working set at once.
bool platform_discard(void* memory, std::size_t bytes) {
    if (VirtualAlloc(memory, bytes, MEM_RESET, PAGE_READWRITE) == nullptr) return false;
    VirtualUnlock(memory, bytes);
    return true;
}

std::pmr::memory_resource& platform_heap() {
    return never_destroyed<Heap_Resource>();
}
