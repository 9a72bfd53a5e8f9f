/*
 * Checks the queue's bookkeeping on a single thread: how many frames its pool takes, in what order
 * they come out, and when the data event is up. Refused frames must cost no buffer, whether the
 * pool was full or the frame too large.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/FrameQueue.h"

using namespace quillo;

namespace {
// The record borrows the vector's storage, so the vector must outlive its use.
QueueRecord Frame(std::vector<uint8_t>& bytes) {
    QueueRecord r;
    r.data = bytes.data();
    r.capacity = uint32_t(bytes.size());
    r.length = uint32_t(bytes.size());
    return r;
}
}  // namespace

TEST(FrameQueue, FullPoolDropsAndOneGetMakesRoom) {
    FrameQueue q;
    q.Init(131072, 16);
    std::vector<uint8_t> out(131072);
    QueueRecord rec{out.data(), uint32_t(out.size())};
    EXPECT_FALSE(q.GetDataEvent().IsSet());
    EXPECT_FALSE(q.Get(rec));

    // The pool has 16 buffers, so the seventeenth frame (i = 16) is refused and makes the dropped
    // count 1. Lengths 100 to 115 tell the frames apart.
    for (int i = 0; i < 17; ++i) {
        std::vector<uint8_t> f(100 + i, uint8_t(i));
        QueueRecord r = Frame(f);
        r.timeStamp.second = uint16_t(i);
        EXPECT_EQ(q.Put(r), i < 16) << i;
    }
    EXPECT_TRUE(q.GetDataEvent().IsSet());
    ASSERT_TRUE(q.Get(rec));
    EXPECT_EQ(rec.length, 100u);
    EXPECT_EQ(rec.timeStamp.second, 0);
    std::vector<uint8_t> f(5, 0xEE);
    EXPECT_TRUE(q.Put(Frame(f)));

    // Oldest first, and the event goes down with the last frame.
    for (int i = 1; i < 16; ++i) {
        ASSERT_TRUE(q.Get(rec));
        EXPECT_EQ(rec.length, uint32_t(100 + i));
        EXPECT_EQ(out[0], uint8_t(i));
    }
    EXPECT_TRUE(q.GetDataEvent().IsSet());
    ASSERT_TRUE(q.Get(rec));
    EXPECT_EQ(rec.length, 5u);
    EXPECT_FALSE(q.GetDataEvent().IsSet());
    EXPECT_EQ(q.DroppedCount(), 1u);
}

TEST(FrameQueue, OversizeFrameLeavesEveryBufferUsable) {
    FrameQueue q;
    q.Init(131072, 16);
    std::vector<uint8_t> big(200000, 1);
    EXPECT_FALSE(q.Put(Frame(big)));
    std::vector<uint8_t> exact(131072, 2);
    // A frame of exactly the buffer size fits, and 16 of them succeed only if the refused one took
    // no buffer.
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(q.Put(Frame(exact))) << i;
    EXPECT_EQ(q.QueuedCount(), 16u);
}

TEST(FrameQueue, ConsumerBufferTooSmallIsNeverOverrun) {
    FrameQueue q;
    q.Init(4096, 2);
    std::vector<uint8_t> f(3000, 7);
    q.Put(Frame(f));
    // The record admits to 1000 bytes; the 16 behind them are a guard that would show an overrun.
    std::vector<uint8_t> small(1000 + 16, 0xCC);
    QueueRecord rec{small.data(), 1000};
    EXPECT_FALSE(q.Get(rec));
    EXPECT_EQ(small[1000], 0xCC);
    // The frame is used up although Get failed, so it cannot block the ones behind it.
    EXPECT_EQ(q.QueuedCount(), 0u);
    EXPECT_FALSE(q.GetDataEvent().IsSet());
}
