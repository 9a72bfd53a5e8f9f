// quillo record keeps free space on the disk it records to: a disk that seems to
// fill as the recording grows (the free-space shim) stops it with its blocks whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "common/testutil.h"
#include "net/DvrSimulator.h"
#include "stream/FrameSource.h"

namespace quillo::test {
namespace {

#ifdef QUILLO_FREE_SPACE_SHIM

constexpr const char* kPassword = "free-space-pw";
constexpr const char* kPasswordVar = "QUILLO_FREE_SPACE_TEST_PASSWORD";

class RecordFreeSpace : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(kPasswordVar, kPassword, 1);
        DvrSimulatorOptions o;
        o.password = kPassword;
        sim_ = std::make_unique<DvrSimulator>(o);
        std::string error;
        ASSERT_TRUE(sim_->Start(error)) << error;
    }
    void TearDown() override { unsetenv(kPasswordVar); }

    // quillo record into out on a disk that has `free` bytes while out is empty.
    Outcome Record(const std::string& out, long long free, std::vector<std::string> extra) {
        Child c{{"record", "--host", "127.0.0.1", "--port", std::to_string(sim_->Port()), "--password-env",
                 kPasswordVar, "--out", out},
                {"LD_PRELOAD=" QUILLO_FREE_SPACE_SHIM, "QUILLO_FREE_FILE=" + out,
                 "QUILLO_FREE_BYTES=" + std::to_string(free),
                 // The shim is not built with the sanitizers, whose runtime wants to be first.
                 std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                     (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "")}};
        c.args.insert(c.args.end(), extra.begin(), extra.end());
        return RunChild(c, io_);
    }

    static nlohmann::json End(const Outcome& o) {
        const std::vector<std::string> lines = Lines(o.out);
        return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.back(), nullptr, false);
    }

    TempDir work_, io_;
    std::unique_ptr<DvrSimulator> sim_;
};

TEST_F(RecordFreeSpace, StopsBelowTheMinimumWithItsBlocksWhole) {
    // 300 KB above the minimum: a couple of seconds of the simulator's stream.
    const std::string out = work_.File("live.TVF");
    const Outcome o = Record(out, (1 << 20) + 300000, {"--min-free", "1"});
    ASSERT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    const nlohmann::json end = End(o);
    ASSERT_TRUE(end.is_object()) << o.out;
    EXPECT_EQ(end["error"], out + ": recording stopped, less than 1.0 MiB free on the disk") << o.out;
    ASSERT_TRUE(std::filesystem::exists(out));
    const uint64_t size = std::filesystem::file_size(out);
    EXPECT_GT(size, 300000u) << "stopped only once below the minimum";
    EXPECT_EQ(size % 4096, 0u);
    EXPECT_EQ(end["bytes"].get<uint64_t>(), size);
    // What it holds plays.
    FrameSource source;
    ASSERT_TRUE(source.Open(out, false));
    source.SetFormat(6);
    uint64_t pictures = 0;
    while (source.ReadNext(nullptr) > 0) pictures += source.IsAudio() ? 0 : 1;
    EXPECT_EQ(pictures, end["pictures"].get<uint64_t>());
    EXPECT_GT(pictures, 0u);
}

TEST_F(RecordFreeSpace, DefaultMinimumRefusesANearlyFullDiskAndZeroChecksNothing) {
    // Without the option: 1 GiB, as the viewer's setting. Refused before a byte is written.
    const std::string refused = work_.File("refused.TVF");
    const Outcome o = Record(refused, 512ll << 20, {"--duration", "1"});
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_EQ(End(o)["error"], refused + ": less than 1 GiB free on the disk") << o.out;
    EXPECT_FALSE(std::filesystem::exists(refused));

    // 0: only a full disk stops it.
    const std::string kept = work_.File("kept.TVF");
    const Outcome z = Record(kept, 0, {"--duration", "1", "--min-free", "0"});
    EXPECT_EQ(z.exitCode, 0) << z.out << z.err;
    EXPECT_TRUE(End(z)["error"].is_null()) << z.out;
    EXPECT_GT(std::filesystem::file_size(kept), 0u);
}

#endif  // QUILLO_FREE_SPACE_SHIM

}  // namespace
}  // namespace quillo::test
