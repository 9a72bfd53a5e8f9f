// DVR disks: what a scan of a sparse 100 GiB disk image costs (wall time and the
// bytes the kernel reports read, from /proc/self/io, beside the image's size), in
// process and as `quillo disk-info`; and the CPU the player spends on a disk image
// beside the same recording as a TVF file, played the same way at 1x.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"
#include "stream/DiskImageBuilder.h"
#include "stream/DiskLayout.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kDemoSeconds = 12;
constexpr uint64_t kBigDiskMb = 100 * 1024;

std::string BinDir() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
    return exe.substr(0, exe.rfind('/'));
}

struct Files {
    std::string tvf, image, bigImage;
    bool ok = false;
    ~Files() {
        for (const std::string* p : {&tvf, &image, &bigImage}) {
            if (!p->empty()) std::remove(p->c_str());
        }
    }
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The demo as a TVF file, the same recording on an (unwrapped) disk image, and a sparse
// 100 GiB image whose ring has wrapped.
Files& Fixture() {
    static Files f;
    static bool made = false;
    if (made) return f;
    made = true;
    const std::string base = "/tmp/quillo_bench_disk_" + std::to_string(getpid());
    f.tvf = base + ".tvf";
    f.image = base + ".img";
    f.bigImage = base + "_100g.img";
    const std::string quillo = "'" + BinDir() + "/quillo'";
    const std::string synth = quillo + " synth '" + f.tvf + "' --seconds " + std::to_string(kDemoSeconds) +
                              " --channels 4 --audio > /dev/null";
    const std::string big = quillo + " synth '" + f.bigImage + "' --disk-image --wrap --seconds 30 --disk-mb " +
                            std::to_string(kBigDiskMb) + " > /dev/null";
    if (std::system(synth.c_str()) != 0 || std::system(big.c_str()) != 0) return f;
    quillo::DiskImageOptions options;
    std::string error;
    f.ok = quillo::BuildDiskImage(f.image, ReadAll(f.tvf), options, nullptr, &error);
    if (!f.ok) std::fprintf(stderr, "bench_disk: %s\n", error.c_str());
    return f;
}

std::map<std::string, uint64_t> ProcIo(const std::string& file) {
    std::map<std::string, uint64_t> values;
    std::ifstream in(file);
    std::string key;
    uint64_t value;
    while (in >> key >> value) values[key.substr(0, key.size() - 1)] = value;
    return values;
}

void BM_ScanSparse100GiB(benchmark::State& state) {
    Files& f = Fixture();
    if (!f.ok) return state.SkipWithError("fixture failed");
    uint64_t rchar = 0, syscr = 0, scans = 0;
    for (auto _ : state) {
        const auto before = ProcIo("/proc/self/io");
        quillo::DiskInfo info;
        benchmark::DoNotOptimize(quillo::ScanDisk(f.bigImage, info));
        const auto after = ProcIo("/proc/self/io");
        rchar += after.at("rchar") - before.at("rchar");
        syscr += after.at("syscr") - before.at("syscr");
        ++scans;
    }
    state.counters["bytes_read"] = double(rchar) / double(scans);
    state.counters["reads"] = double(syscr) / double(scans);
    state.counters["image_bytes"] = double(kBigDiskMb << 20);
    state.counters["read_ratio"] = double(rchar) / double(scans) / double(kBigDiskMb << 20);
}

// `quillo disk-info` as a user runs it: wall time from fork to exit, and the child's own
// /proc/PID/io read while it is a zombie (not yet reaped).
void BM_DiskInfoCommand(benchmark::State& state) {
    Files& f = Fixture();
    if (!f.ok) return state.SkipWithError("fixture failed");
    const std::string quillo = BinDir() + "/quillo";
    uint64_t rchar = 0, runs = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stdout)) _exit(127);
            execl(quillo.c_str(), "quillo", "disk-info", f.bigImage.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        rchar += ProcIo("/proc/" + std::to_string(pid) + "/io")["rchar"];
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("quillo disk-info failed");
        ++runs;
    }
    // rchar counts every read of the process, its own program's loading included.
    state.counters["bytes_read"] = double(rchar) / double(runs);
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::map<std::string, double>& CpuShare() {
    static std::map<std::string, double> share;
    return share;
}

// Plays 10 s at 1x, sound paced on SDL's disk driver into /dev/null, and reports the
// process's CPU time over the wall time.
void Play(benchmark::State& state, bool disk) {
    Files& f = Fixture();
    if (!f.ok) return state.SkipWithError("fixture failed");
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    for (auto _ : state) {
        quillo::PlayOutput output(quillo::RealClock::Instance(), std::make_unique<quillo::SdlAudioDevice>());
        quillo::FilePlayer player(output);
        output.Configure(quillo::Rect{0, 0, 1280, 544}, quillo::kAudioUpcm8, 16000, 4);
        player.Configure(quillo::kCodecZKB, quillo::kAudioUpcm8, 16000, 2);
        output.SetMode(quillo::EngineMode::kPlayer, -1);
        output.Display().SetLayout(4, 0);
        output.SetMute(false);
        const double cpu0 = CpuSeconds();
        const auto t0 = SteadyClock::now();
        if (disk) {
            quillo::DiskInfo info;
            quillo::ScanDisk(f.image, info);
            const quillo::RingView ring = quillo::PlaybackRing(info);
            player.OpenSource(f.image, quillo::SourceKind::kDisk, ring.firstByte, ring.ringBytes);
        } else {
            player.OpenSource(f.tvf, quillo::SourceKind::kFile);
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const uint64_t played = player.GetPosition();
        player.Close();
        const double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
        const double share = (CpuSeconds() - cpu0) / wall;
        state.counters["cpu_percent"] = 100 * share;
        state.counters["bytes_played"] = double(played);
        CpuShare()[disk ? "disk" : "tvf"] = share;
        if (disk && CpuShare().count("tvf")) state.counters["cpu_vs_tvf"] = share / CpuShare()["tvf"];
    }
}

void BM_PlayTvf(benchmark::State& state) { Play(state, false); }
void BM_PlayDiskImage(benchmark::State& state) { Play(state, true); }

}  // namespace

BENCHMARK(BM_ScanSparse100GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskInfoCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_PlayTvf)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayDiskImage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
