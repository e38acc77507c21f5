#include "main/platform.h"

#include "main/c_heap.h"
#include "main/never_destroyed.h"

#include <cstdlib>
#include <new>

// WebAssembly under WASI: one linear memory that only grows, no consoles, no working directory of
// the library's own. The host behind the WASI imports decides where standard output and error go.

namespace {

bool colour_supported = false;

bool environment_has(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

void platform_console_setup() {
    // Colour support is judged from the environment the host hands the module, as on POSIX.
    colour_supported =
        !environment_has("NO_COLOR") && (environment_has("COLORTERM") || environment_has("TERM"));
}

void platform_console_restore() {}

bool platform_colour_supported() {
    return colour_supported;
}

void platform_write(std::FILE* stream, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// There is no working directory to resolve against: a path stays as it was given.
Absolute_Path platform_absolute_path(std::string_view path) {
    return {std::string(path), true};
}

std::pmr::memory_resource& platform_heap() {
    return never_destroyed<C_Heap_Resource>();
}

// Large arena blocks come from the heap too: linear memory has no mappings to give back.
std::pmr::memory_resource& platform_arena_blocks() {
    return platform_heap();
}
