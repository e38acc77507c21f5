#include "main/platform.h"

#include "main/never_destroyed.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Large arena blocks: a mapping of their own, aligned to the large page size and marked for large
// pages, so filling a token array of a hundred megabytes takes a few dozen page faults, not tens of
// thousands. Where the system offers no large pages the advice is ignored and ordinary pages serve.
class Arena_Block_Resource final : public std::pmr::memory_resource {
    static constexpr std::size_t page = platform_large_block;
    static std::size_t mapped_size(std::size_t bytes) { return (bytes + page - 1) / page * page; }
    static bool small(std::size_t bytes, std::size_t alignment) { return bytes < page || alignment > page; }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (small(bytes, alignment)) return platform_heap().allocate(bytes, alignment);
        std::size_t size = mapped_size(bytes);
        void* mapping =
            mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) std::abort();
        auto start = reinterpret_cast<std::uintptr_t>(mapping);
        std::uintptr_t aligned = (start + page - 1) / page * page;
        // Trim the slack on both sides so the block is exactly `size` bytes from an aligned address.
        if (aligned > start) munmap(mapping, aligned - start);
        std::size_t after = start + size + page - (aligned + size);
        if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
#ifdef MADV_HUGEPAGE
        // Only the large pages the block fills: the arena uses `bytes` of it, and a large page over its
        // end would be resident whole once its first byte is written.
        madvise(reinterpret_cast<void*>(aligned), bytes / page * page, MADV_HUGEPAGE);
#endif
        return reinterpret_cast<void*>(aligned);
    }
    void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override {
        if (small(bytes, alignment)) {
            platform_heap().deallocate(memory, bytes, alignment);
            return;
        }
        munmap(memory, mapped_size(bytes));
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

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
    for (std::string_view part : parts)
        length += 1 + part.size();
    std::string result(length == 0 ? 1 : length, '/');
    std::size_t at = 0;
    for (std::string_view part : parts) {
        part.copy(result.data() + at + 1, part.size());
        at += 1 + part.size();
    }
    return result;
}

} // namespace

Absolute_Path platform_absolute_path(std::string_view path) {
    if (!path.empty() && path.front() == '/') return {normalise("", path), true};
    std::string directory = current_directory();
    if (directory.empty()) return {};
    return {normalise(directory, path), true};
}

std::pmr::memory_resource& platform_arena_blocks() {
    return never_destroyed<Arena_Block_Resource>();
}

// Private anonymous pages given back read as zeros if touched again.
bool platform_discard(void* memory, std::size_t bytes) {
    return madvise(memory, bytes, MADV_DONTNEED) == 0;
}
