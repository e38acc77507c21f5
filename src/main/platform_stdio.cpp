// What the POSIX and WASI platform layers share: consoles that take ANSI sequences as they are,
// colour judged from the environment, writes through the C library's streams, and the C heap.
#include "main/c_heap.h"
#include "main/never_destroyed.h"
#include "main/platform.h"

#include <cstdlib>

namespace {

bool colour_supported = false;

bool environment_has(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

void platform_console_setup() {
    // Such terminals interpret ANSI sequences as they are: there is no mode to switch.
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

std::pmr::memory_resource& platform_heap() {
    return never_destroyed<C_Heap_Resource>();
}
