#include "main/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

bool colour_supported = false;

// The C heap; aligned requests above what malloc guarantees go through aligned_alloc.
class Heap_Resource final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes == 0) bytes = 1;
        void* memory = alignment <= alignof(std::max_align_t)
                           ? std::malloc(bytes)
                           : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
        if (memory == nullptr) std::abort();
        return memory;
    }
    void do_deallocate(void* memory, std::size_t, std::size_t) override { std::free(memory); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

bool environment_has(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::string current_directory() {
    std::string buffer(256, '\0');
    while (true) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// Joins `path` onto `base` and folds "." and ".." components and repeated separators.
std::string normalise(std::string_view base, std::string_view path) {
    std::vector<std::string_view> parts;
    auto take = [&parts](std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('/', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view part = text.substr(start, end - start);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
    };
    if (path.empty() || path.front() != '/') take(base);
    take(path);
    std::size_t length = 0;
    for (std::string_view part : parts) length += 1 + part.size();
    std::string result(length == 0 ? 1 : length, '/');
    std::size_t at = 0;
    for (std::string_view part : parts) {
        part.copy(result.data() + at + 1, part.size());
        at += 1 + part.size();
    }
    return result;
}

} // namespace

void platform_console_setup() {
    // POSIX terminals interpret ANSI sequences as they are: there is no mode to switch.
    colour_supported = !environment_has("NO_COLOR") && (environment_has("COLORTERM") || environment_has("TERM"));
}

void platform_console_restore() {}

bool platform_colour_supported() { return colour_supported; }

void platform_write(std::FILE* stream, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

Absolute_Path platform_absolute_path(std::string_view path) {
    if (!path.empty() && path.front() == '/') return {normalise("", path), true};
    std::string directory = current_directory();
    if (directory.empty()) return {};
    return {normalise(directory, path), true};
}

std::pmr::memory_resource& platform_heap() {
    // Never destroyed: the scratch arena hands its memory back to it at unload, after static destructors.
    union Never_Destroyed {
        Heap_Resource heap;
        Never_Destroyed() : heap() {}
        ~Never_Destroyed() {}
    };
    static Never_Destroyed storage;
    return storage.heap;
}
