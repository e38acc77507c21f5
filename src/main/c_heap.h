#pragma once

// The C library's heap as a memory resource, for the platforms whose heap is malloc (POSIX, WASI).
#include <cstddef>
#include <cstdlib>
#include <memory_resource>

// Aligned requests above what malloc guarantees go through aligned_alloc; a failed request aborts,
// as the rest of the library expects allocation to succeed.
class C_Heap_Resource final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes == 0) bytes = 1;
        void* memory = alignment <= alignof(std::max_align_t)
                           ? std::malloc(bytes)
                           : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
        if (memory == nullptr) std::abort();
        return memory;
    }
    void do_deallocate(void* memory, std::size_t, std::size_t) override { std::free(memory); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};
