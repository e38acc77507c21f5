// The soak, shortened: the looping soak tale played as a host plays it takes nothing more from the
// heap or the arena once it is warm.
#include "soak/soak_play.h"

#include "support/capture.h"
#include "support/counting_resource.h"

#include <gtest/gtest.h>

namespace {

TEST(Soak, ALongPlayKeepsTheHeapAndArenaFlat) {
    vorlane_initialize_export();
    Counted_Context counted;
    Soak_Host host;
    bool played = false;
    discard_stdout([&] { played = soak_start(host) && soak_play(host, 2000); });
    ASSERT_TRUE(played);
    std::int64_t heap_before = counted.heap.outstanding;
    std::int64_t arena_before = counted.arena_upstream.outstanding;
    discard_stdout([&] { played = soak_play(host, 100000); });
    ASSERT_TRUE(played);
    EXPECT_EQ(counted.heap.outstanding, heap_before);
    EXPECT_EQ(counted.arena_upstream.outstanding, arena_before);
    EXPECT_GT(host.checksum, 0);
    vorlane_free();
}

} // namespace
