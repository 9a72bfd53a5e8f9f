#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/testutil.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/HashPool.h"
#include "platform/Md5Lanes.h"
#include "platform/RawReader.h"
#include "platform/WorkerThread.h"
#include "stream/StreamBuilder.h"

using namespace quillo;

namespace {
// A worker whose loop can be watched from the test thread, hence the atomics. Waiting on the stop
// event paces the turns at about a millisecond and also ends the pause early when a stop is asked
// for.
class CountingWorker : public WorkerThread {
public:
    std::atomic<int> turns{0};
    std::atomic<bool> sawStop{false};

protected:
    void Run() override {
        while (!StopRequested()) {
            ++turns;
            StopEvent().Wait(1);
        }
        // Set as the last act of the thread, so finding it true straight after Stop shows that
        // Stop waited for Run to end.
        sawStop = true;
    }
};
}  // namespace

TEST(WorkerThread, StartIsRefusedWhileRunningAndStopWaits) {
    CountingWorker w;
    EXPECT_EQ(w.Start(ThreadPriority::AboveNormal), 1);
    EXPECT_EQ(w.Start(), 0);
    while (w.turns < 3) std::this_thread::yield();
    EXPECT_EQ(w.Stop(), 1);
    EXPECT_TRUE(w.sawStop);
    EXPECT_FALSE(w.IsRunning());
    // Restartable: Start resets the stop event, so the new thread runs turns again.
    w.sawStop = false;
    // Cleared while no thread is running, so the turns counted below can only come from the second
    // start.
    w.turns = 0;
    EXPECT_EQ(w.Start(), 1);
    // If the stop event were still set, the new thread would leave its loop at once and the count
    // would stay at 0. The deadline turns that into a failed check instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w.turns < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_GE(w.turns, 3);
    EXPECT_EQ(w.Stop(), 1);
    EXPECT_TRUE(w.sawStop);
    EXPECT_EQ(w.Stop(), 1);  // stopping an idle object is harmless
}

TEST(Events, WaitAnyReportsTheFirstSetEventOrTimeout) {
    ManualResetEvent a, b;
    // With neither event set, the wait runs out after 5 ms and gives -1, which cannot be mistaken
    // for an index.
    EXPECT_EQ(WaitAny({&a, &b}, 5), -1);
    b.Set();
    EXPECT_EQ(WaitAny({&a, &b}, 5), 1);
    a.Set();
    EXPECT_EQ(WaitAny({&a, &b}, 0), 0);  // lowest index wins
    a.Reset();
    b.Reset();
    // Sets the event from another thread after 20 ms, so that the endless wait below normally has
    // to block and be woken.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        a.Set();
    });
    EXPECT_EQ(WaitAny({&a, &b}, ManualResetEvent::kInfinite), 0);
    setter.join();
    EXPECT_TRUE(a.IsSet());  // manual reset: stays set after a wait
    EXPECT_TRUE(a.Wait(0));
}

TEST(Clock, ManualClockAndWrap) {
    // Starts 16 ms before the 32-bit counter wraps. Sleeping 40 ms uses those 16 and leaves 24,
    // which is 0x18, and the elapsed time must still come out as 40.
    ManualClock c(0xFFFFFFF0u);
    const uint32_t t0 = c.NowMs();
    c.SleepMs(40);
    EXPECT_EQ(c.NowMs(), 0x18u);  // wrapped like a tick count
    EXPECT_EQ(TicksSince(t0, c.NowMs()), 40u);
    EXPECT_EQ(c.SleepCount(), 1u);
    c.Advance(2);
    EXPECT_EQ(TicksSince(t0, c.NowMs()), 42u);
    RealClock& r = RealClock::Instance();
    const uint32_t s = r.NowMs();
    r.SleepMs(5);
    // One millisecond of slack, because both readings are in whole milliseconds.
    EXPECT_GE(TicksSince(s, r.NowMs()), 4u);
}

TEST(RawReader, FileSizeSectorAndShortReads) {
    quillo::test::TempDir dir;
    const std::string path = dir.File("img");
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(WriteWholeFile(path, data));
    RawReader r;
    // A missing file and a directory are both refused, and the same reader can still open the real
    // file afterwards.
    EXPECT_FALSE(r.Open(dir.File("none")));
    EXPECT_FALSE(r.Open(dir.Path()));
    ASSERT_TRUE(r.Open(path));
    uint64_t size = 0;
    ASSERT_TRUE(r.QuerySize(size));
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(r.SectorSize(), 512u);
    uint8_t buf[4096];
    // Only 5000 - 4096 = 904 bytes are left, so the read is short. One that starts beyond the end
    // gives 0.
    EXPECT_EQ(r.ReadAt(4096, buf, sizeof buf), 904u);
    EXPECT_EQ(buf[0], static_cast<uint8_t>(4096));
    EXPECT_EQ(r.ReadAt(1 << 20, buf, sizeof buf), 0u);
}

// The side-by-side MD5 gives the crypto library's digest for every length around
// the padding's edges (55/56/63/64 bytes and their next blocks), for fewer buffers
// than lanes, and for many of mixed lengths, so that lanes finish at different
// blocks and take the next buffer while the others go on.
TEST(Md5Lanes, MatchesTheLibraryAcrossPaddingEdgesAndLaneRefills) {
    // Each buffer starts up to 6 bytes in (i % 7), the longest runs 69999 bytes from there.
    std::vector<uint8_t> bytes(70000 + 6);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const std::vector<size_t> edges = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65536};
    std::vector<size_t> mixed;
    for (size_t i = 0; i < 61; ++i) mixed.push_back(i * i * 37 % 9000);
    mixed[30] = 69999;  // one long buffer while the other lanes turn over many short ones
    int kernels = 0;
    for (quillo::Md5Kernel kernel : {quillo::Md5Kernel::kAvx2, quillo::Md5Kernel::kAvx512}) {
        if (!quillo::Md5LanesAvailable(kernel)) continue;
        ++kernels;
        for (const auto& lens : {edges, std::vector<size_t>{3}, std::vector<size_t>{64, 0, 200}, mixed}) {
            std::vector<const uint8_t*> starts;
            for (size_t i = 0; i < lens.size(); ++i) starts.push_back(bytes.data() + i % 7);
            std::vector<uint8_t> out(16 * lens.size(), 0xEE);
            quillo::Md5Lanes(starts.data(), lens.data(), lens.size(), out.data(), kernel);
            for (size_t i = 0; i < lens.size(); ++i) {
                static const char* const hex = "0123456789abcdef";
                std::string got;
                for (int k = 0; k < 16; ++k) got += {hex[out[16 * i + k] >> 4], hex[out[16 * i + k] & 15]};
                ASSERT_EQ(got, quillo::HashHex(quillo::HashKind::kMd5, starts[i], lens[i]))
                    << "kernel " << static_cast<int>(kernel) << ", length " << lens[i];
            }
        }
    }
    if (kernels == 0) GTEST_SKIP() << "the processor lacks the vector instructions";
}

// Digests handed back by the pool: the same as taken at once, in the order
// given, for every kind and however many workers, whether copied in (Submit)
// or read into the pool's space with a line's text (SubmitLine); a buffer
// reused at once after Submit does not change an earlier digest, and one
// larger than a batch (the 300 KB one) is whole.
TEST(HashPool, DigestsComeBackInOrderAndMatch) {
    using quillo::HashKind;
    std::vector<std::vector<uint8_t>> inputs;
    for (int i = 0; i < 300; ++i) inputs.emplace_back(static_cast<size_t>(i * 131 % 5000), static_cast<uint8_t>(i));
    inputs[150].assign(300000, 0x5A);
    for (HashKind kind : {HashKind::kMd5, HashKind::kSha256, HashKind::kNone}) {
        for (unsigned threads : {1u, 3u, 8u}) {
            for (bool lines : {false, true}) {
                SCOPED_TRACE(std::string(quillo::HashKey(kind)) + " threads " + std::to_string(threads) +
                             (lines ? " lines" : " copied"));
                std::vector<std::string> got, texts;
                {
                    quillo::HashPool pool(kind, threads);
                    pool.SetLine([&](std::string_view text, std::string_view hex) {
                        texts.emplace_back(text);
                        got.emplace_back(hex);
                    });
                    std::vector<uint8_t> scratch;
                    for (size_t i = 0; i < inputs.size(); ++i) {
                        if (lines) {
                            uint8_t* into = pool.Space(300000);
                            std::copy(inputs[i].begin(), inputs[i].end(), into);
                            pool.SubmitLine(inputs[i].size(), "line " + std::to_string(i));
                            continue;
                        }
                        scratch = inputs[i];
                        pool.Submit(scratch.data(), scratch.size(),
                                    [&got](const std::string& hex) { got.push_back(hex); });
                        std::fill(scratch.begin(), scratch.end(), 0xEE);
                    }
                    pool.Finish();
                }
                ASSERT_EQ(got.size(), inputs.size());
                ASSERT_EQ(texts.size(), lines ? inputs.size() : 0u);
                for (size_t i = 0; i < inputs.size(); ++i) {
                    ASSERT_EQ(got[i], quillo::HashHex(kind, inputs[i].data(), inputs[i].size())) << i;
                    if (lines) ASSERT_EQ(texts[i], "line " + std::to_string(i));
                }
            }
        }
    }
    EXPECT_EQ(quillo::HashHex(HashKind::kMd5, "", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(quillo::HashHex(HashKind::kSha256, "abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(quillo::HashHex(HashKind::kNone, "abc", 3), "");
    EXPECT_FALSE(quillo::ParseHashKind("MD5").has_value());
}
