// The platform layer: the process heap behind the general allocator, and the colour judgement made at load.
#include "main/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Thirty blocks, six alignments by five sizes, are all live at once before the first is returned,
// so the heap has to keep them apart by itself. The zero-byte request must also give a non-null,
// aligned pointer.
TEST(Platform, TheHeapHonoursEveryAlignmentAndTakesBlocksBack) {
    std::pmr::memory_resource& heap = platform_heap();
    struct Block {
        void* memory;
        std::size_t bytes;
        std::size_t alignment;
    };
    std::vector<Block> blocks;
    for (std::size_t alignment : {1, 8, 16, 32, 64, 4096}) {
        for (std::size_t bytes : {0, 1, 24, 1000, 70000}) {
            void* memory = heap.allocate(bytes, alignment);
            ASSERT_NE(memory, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u) << bytes << " bytes";
            std::memset(memory, 0xA5, bytes);
            blocks.push_back({memory, bytes, alignment});
        }
    }
    // A memory_resource must be given the same size and alignment at deallocate as at allocate,
    // which is why each Block records both.
    for (const Block& block : blocks)
        heap.deallocate(block.memory, block.bytes, block.alignment);
    // Equal resources may free each other's blocks, so a second call to platform_heap() has to
    // give an interchangeable heap.
    EXPECT_TRUE(heap.is_equal(platform_heap()));
}

// The arena's blocks: small ones from the heap, large ones mapped on their own. Every block is usable
// to its last byte, honours its alignment and goes back whole.
TEST(Platform, ArenaBlocksOfEverySizeAreUsableAndGoBack) {
    std::pmr::memory_resource& blocks = platform_arena_blocks();
    // Each block goes back before the next request, so later rounds allocate after blocks of the
    // same sizes were returned.
    for (int round = 0; round < 3; ++round) {
        // The three middle sizes straddle platform_large_block by one byte either way, to cover
        // both sides of the limit and the limit itself.
        for (std::size_t bytes : {std::size_t{64} << 10, platform_large_block - 1, platform_large_block,
                                  platform_large_block + 1, std::size_t{9} << 20}) {
            for (std::size_t alignment : {std::size_t{16}, std::size_t{64}}) {
                auto* memory = static_cast<unsigned char*>(blocks.allocate(bytes, alignment));
                ASSERT_NE(memory, nullptr);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u) << bytes;
                // For the 65536-byte block these are offsets 0, 32768 and 65535. Distinct values
                // make the sum 1 + 2 + 3 = 6 only if each byte kept its own.
                memory[0] = 1;
                memory[bytes / 2] = 2;
                memory[bytes - 1] = 3;
                EXPECT_EQ(memory[0] + memory[bytes / 2] + memory[bytes - 1], 6);
                blocks.deallocate(memory, bytes, alignment);
            }
        }
    }
}

// A null value removes the variable. On Windows an empty value removes it too, so there the row
// with an empty NO_COLOR runs with it unset.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Only the judgement changes: what the library prints carries its colours whatever it says.
TEST(Platform, ColourIsJudgedFromTheEnvironmentAtLoad) {
    struct Row {
        const char* no_color;
        const char* term;
        const char* colorterm;
        bool supported;
    };
    const Row rows[] = {
        {nullptr, "xterm-256color", nullptr, true},
        {nullptr, nullptr, "truecolor", true},
        {nullptr, "", "", false},
        {nullptr, nullptr, nullptr, false},
        {"1", "xterm-256color", "truecolor", false},
        {"", "xterm", nullptr, true},
    };
    std::vector<std::string> saved;
    const char* names[] = {"NO_COLOR", "TERM", "COLORTERM"};
    // Copies are kept because a pointer from getenv may not survive later changes to the
    // environment. The order follows names, since the restore pairs the two by index.
    for (const char* name : names)
        saved.push_back(std::getenv(name) != nullptr ? std::getenv(name) : "");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.term != nullptr ? row.term : "-") + " " +
                     (row.colorterm ? row.colorterm : "-"));
        set_variable("NO_COLOR", row.no_color);
        set_variable("TERM", row.term);
        set_variable("COLORTERM", row.colorterm);
        // The variables must be set before this call, and the answer is read after the restore, so
        // it has to outlast it.
        platform_console_setup();
        platform_console_restore();
        EXPECT_EQ(platform_colour_supported(), row.supported);
    }
    for (std::size_t index = 0; index < saved.size(); index += 1) {
        set_variable(names[index], saved[index].empty() ? nullptr : saved[index].c_str());
    }
}

} // namespace
