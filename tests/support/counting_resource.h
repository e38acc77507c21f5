#pragma once

// Counts what the library takes from and gives back to its heap and arena, for tests that check that
// memory stays flat however long a tale runs.
#include "main/context.h"
#include "vorlane.h"

#include <cstdint>
#include <memory_resource>

class Counting_Resource final : public std::pmr::memory_resource {
  public:
    explicit Counting_Resource(std::pmr::memory_resource* upstream) : upstream_(upstream) {}
    std::int64_t outstanding = 0; // bytes taken and not given back
    std::int64_t allocations = 0;

  private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        outstanding += static_cast<std::int64_t>(bytes);
        allocations += 1;
        return upstream_->allocate(bytes, alignment);
    }
    void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override {
        outstanding -= static_cast<std::int64_t>(bytes);
        upstream_->deallocate(memory, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    std::pmr::memory_resource* upstream_;
};

// Routes the library's heap and a fresh scratch arena through counters for as long as it lives; at
// its end `vorlane_free` ends what was made meanwhile, while the counters still stand.
class Counted_Context {
  public:
    Counted_Context()
        : saved_(library_context), heap(saved_.heap), arena_upstream(saved_.heap), arena_(&arena_upstream) {
        library_context.heap = &heap;
        library_context.scratch = &arena_;
    }
    ~Counted_Context() {
        vorlane_free();
        library_context = saved_;
    }
    Counted_Context(const Counted_Context&) = delete;
    Counted_Context& operator=(const Counted_Context&) = delete;

  private:
    Library_Context saved_;

  public:
    Counting_Resource heap;
    Counting_Resource arena_upstream;

  private:
    std::pmr::monotonic_buffer_resource arena_;
};
