// The position slider on sources of any 64-bit size: its int range must not
// wrap (8 TiB is 2^31 blocks), or the status poll takes every position for the
// end and pauses playback as soon as it starts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "app/MainLayout.h"
#include "playback/PlayerState.h"

namespace quillo {
namespace {

TEST(SliderScale, AnySizeFitsTheSliderAndPlaybackIsNotParked) {
    constexpr uint64_t kTiB = uint64_t{1} << 40;
    const struct {
        uint64_t size;
        int shift;
    } cases[] = {
        {0, 0}, {10 * 4096 + 5, 0}, {8 * kTiB - 4096, 0}, {8 * kTiB, 1}, {16 * kTiB + 4096, 2}, {UINT64_MAX, 21},
    };
    for (const auto& c : cases) {
        const uint64_t blocks = c.size / 4096;
        const int shift = PositionShift(c.size);
        const int max = PositionRangeMax(c.size);
        EXPECT_EQ(shift, c.shift) << c.size;
        EXPECT_GE(max, 0) << c.size;
        // Every block has a slider step, and the last step is the source's end.
        EXPECT_EQ(uint64_t(max), blocks >> shift) << c.size;
        if (blocks == 0) continue;
        // Playing from the start, and from the middle, the poll follows the position.
        for (const uint64_t block : {uint64_t{0}, blocks / 2}) {
            const PollStep step = EvaluatePoll(block * 4096, 0, 0, max, kStatePlay, shift);
            EXPECT_EQ(step.kind, PollStep::kTrack) << c.size << " at block " << block;
            EXPECT_EQ(uint64_t(step.block), block >> shift) << c.size;
            // The slider's step goes back to a position at or just before the block.
            EXPECT_LE(uint64_t(step.block) << shift, block);
            EXPECT_GT((uint64_t(step.block) + 1) << shift, block);
        }
    }
}

}  // namespace
}  // namespace quillo
