// The Nth-fault sweep: each writing command is run again and again with the
// Nth read, write, fsync or allocation failing, N from the first call through
// to the last. After every run the exit status must say what happened: 0 and
// every file as a run without faults writes it, or 1 with the reason on
// stderr and every file under a final name whole (a temporary never left).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "common/testutil.h"
#include "net/DvrSimulator.h"

namespace quillo::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifdef QUILLO_NTH_FAULT_SHIM

constexpr const char* kPassword = "sweep-1234";
constexpr const char* kPasswordVar = "QUILLO_SWEEP_TEST_PASSWORD";

// The names whose bytes differ between two listings of a folder, or that only one has.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string names;
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second != bytes) names += " " + name;
    }
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) names += " " + name;
    return names;
}

std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& n : ListDir(dir)) files[n] = Slurp(dir + "/" + n);
    return files;
}

// The Ns of one sweep: every one of the first calls, where set-up fails, then
// ever wider steps up to the last call.
std::vector<long> SweepPoints(long calls, long dense, double step) {
    std::vector<long> points;
    for (long n = 1; n <= calls && n <= dense; ++n) points.push_back(n);
    for (double n = dense * step; n < calls; n *= step) points.push_back(static_cast<long>(n));
    if (calls > dense) points.push_back(calls);
    return points;
}

class FaultSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = new TempDir;
        const CliResult r = RunCli({"synth", Rec(), "--seconds", "1", "--channels", "2", "--audio"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    static std::string Rec() { return shared_->File("rec.tvf"); }
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "the helper takes the place of the program's start, before a sanitizer's runtime is set up";
    }

    std::string Out() const { return work_.File("out"); }
    void Clear() {
        std::filesystem::remove_all(Out());
        std::filesystem::create_directory(Out());
    }
    // One run of args with the Nth call of kind failing (0: none); the calls made into *calls.
    Outcome Run(const std::vector<std::string>& args, const std::string& kind, long at, long* calls = nullptr) {
        Clear();
        const std::string countFile = io_.File("count");
        std::filesystem::remove(countFile);
        Child c(args,
                {"LD_PRELOAD=" QUILLO_NTH_FAULT_SHIM, "QUILLO_FAULT_KIND=" + kind, "QUILLO_FAULT_AT=" + std::to_string(at),
                 "QUILLO_FAULT_COUNT=" + countFile,
                 std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                     (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "")});
        const Outcome o = RunChild(c, io_);
        if (calls) *calls = std::atol(Slurp(countFile).c_str());
        return o;
    }

    // Sweeps every kind over a deterministic command: the files of a run
    // without faults are the reference every file of a faulty run is held to.
    void SweepDeterministic(const std::vector<std::string>& args, long dense, double step) {
        const Outcome clean = Run(args, "none", 0);
        ASSERT_EQ(clean.exitCode, 0) << clean.err;
        const std::map<std::string, std::string> reference = Files(Out());
        ASSERT_FALSE(reference.empty());
        for (const std::string kind : {"read", "write", "fsync", "alloc"}) {
            if (kind == "alloc" && kSanitized) continue;  // the sanitizer's allocator is not the shim's to fail
            long calls = 0;
            ASSERT_EQ(Run(args, kind, 0, &calls).exitCode, 0);
            for (const long n : SweepPoints(calls, dense, step)) {
                SCOPED_TRACE(kind + " #" + std::to_string(n) + " of " + std::to_string(calls));
                const Outcome o = Run(args, kind, n);
                ASSERT_FALSE(o.timedOut);
                ASSERT_TRUE(o.exitCode == 0 || o.exitCode == 1) << o.exitCode << "\n" << o.err;
                const std::map<std::string, std::string> got = Files(Out());
                if (o.exitCode == 0) {
                    EXPECT_TRUE(got == reference) << "status 0 but these differ:" << Differences(got, reference) << "\n"
                                                  << o.out << o.err;
                    continue;
                }
                EXPECT_FALSE(o.err.empty());
                for (const auto& [name, bytes] : got) {
                    const auto ref = reference.find(name);
                    ASSERT_NE(ref, reference.end()) << name << " left behind\n" << o.err;
                    // A manifest says what the failed run did: whole, not the same.
                    if (name.size() > 14 && name.compare(name.size() - 14, 14, ".manifest.json") == 0) {
                        EXPECT_FALSE(nlohmann::json::parse(bytes, nullptr, false).is_discarded()) << name;
                        continue;
                    }
                    EXPECT_TRUE(bytes == ref->second) << name << " is not whole under its name\n" << o.err;
                }
            }
        }
    }

    TempDir io_, work_;
    static TempDir* shared_;
};
TempDir* FaultSweep::shared_ = nullptr;

TEST_F(FaultSweep, ExportAvi) {
    SweepDeterministic({"export-avi", Rec(), Out() + "/v.avi", "--codec", "mjpeg"}, 16, 1.7);
}

TEST_F(FaultSweep, ExportTvf) {
    SweepDeterministic({"export-tvf", Rec(), "--from", "5000", "--to", "60000", Out() + "/cut"}, 16, 1.5);
}

TEST_F(FaultSweep, SynthDiskImage) {
    SweepDeterministic({"synth", Out() + "/disk.img", "--disk-image", "--seconds", "1"}, 16, 1.5);
}

// A live recording differs from run to run: held to what it is, whole blocks,
// and to its summary, which counts what the file holds.
TEST_F(FaultSweep, Record) {
    DvrSimulatorOptions so;
    so.password = kPassword;
    DvrSimulator sim(so);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    setenv(kPasswordVar, kPassword, 1);
    const std::string out = Out() + "/live.TVF";
    const std::vector<std::string> args = {"record", "--host", "127.0.0.1", "--port", std::to_string(sim.Port()),
                                           "--password-env", kPasswordVar, "--out", out, "--duration", "1"};
    // Allocations are not swept here: which of them the session's own thread
    // makes depends on timing, so the Nth is not the same call from run to run.
    for (const std::string kind : {"read", "write", "fsync"}) {
        long calls = 0;
        const Outcome clean = Run(args, kind, 0, &calls);
        ASSERT_EQ(clean.exitCode, 0) << clean.err;
        for (const long n : SweepPoints(calls, 6, 3.0)) {
            SCOPED_TRACE(kind + " #" + std::to_string(n) + " of " + std::to_string(calls));
            const Outcome o = Run(args, kind, n);
            ASSERT_FALSE(o.timedOut);
            ASSERT_TRUE(o.exitCode == 0 || o.exitCode == 1) << o.exitCode << "\n" << o.err;
            const std::vector<std::string> names = ListDir(Out());
            EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"live.TVF"}) << o.err;
            const auto lines = Lines(o.out);
            const nlohmann::json end =
                lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.back(), nullptr, false);
            if (o.exitCode == 1) {
                EXPECT_FALSE(o.err.empty() && (end.is_discarded() || end["error"].is_null())) << o.out;
            }
            if (names.empty()) continue;
            const uint64_t size = std::filesystem::file_size(out);
            EXPECT_EQ(size % 4096, 0u) << "the recording ends inside a block";
            if (end.is_object() && end.contains("bytes")) {
                EXPECT_EQ(end["bytes"].get<uint64_t>(), size) << o.out;
            }
            if (o.exitCode == 0) {
                EXPECT_GT(size, 0u);
            }
        }
    }
    unsetenv(kPasswordVar);
}

#endif  // QUILLO_NTH_FAULT_SHIM

}  // namespace
}  // namespace quillo::test
