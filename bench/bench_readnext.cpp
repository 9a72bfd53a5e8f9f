// ReadNext throughput over a page-cached 256 MiB recording, beside `cat FILE > /dev/null`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "stream/FrameSource.h"
#include "stream/StreamBuilder.h"

extern char** environ;

namespace {

std::string g_path;
double g_readNextMBps = 0, g_catMBps = 0;

// Four cameras at about 25 pictures per second in all: key pictures ~30 KB, update
// pictures 4-12 KB, and 16 kHz audio on two channels in 800-byte frames.
void MakeRecording(const std::string& path, uint64_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    quillo::StreamBuilder builder(true, [f](const uint8_t* b, size_t n) { return std::fwrite(b, 1, n, f) == n; });
    std::mt19937 rng(1);
    std::vector<uint8_t> body(40000);
    for (auto& b : body) b = static_cast<uint8_t>(0x10 + rng() % 0xE0);
    uint32_t t = 1285750800;
    for (uint64_t pic = 0; builder.Offset() < bytes; ++pic) {
        if (pic % 25 == 0) builder.SetBlockFields(t++, 1, 4);
        const int channel = static_cast<int>(pic % 4);
        const bool key = pic % 100 < 4;
        const size_t len = key ? 30000 : 4000 + rng() % 8000;
        body[0] = static_cast<uint8_t>(channel);
        builder.AddFrame(key ? 0xF9 : 0xF8, body.data(), len);
        if (pic % 2 == 0) builder.AddAudioFrame(static_cast<int>(pic / 2 % 2), body.data() + 7, 800);
    }
    builder.Finish();
    std::fclose(f);
}

void BM_ReadNext(benchmark::State& state) {
    quillo::FrameSource src;
    if (!src.Open(g_path, false)) {
        state.SkipWithError("open failed");
        return;
    }
    src.SetFormat(6);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[quillo::FrameSource::kBufferSize]);
    uint64_t total = 0;
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        src.Seek(0);
        uint64_t frames = 0;
        while (src.ReadNext(buf.get()) != 0) ++frames;
        benchmark::DoNotOptimize(frames);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, src.GetSize() / s / 1e6);
        total += src.GetSize();
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
    g_readNextMBps = best;
}

void BM_Cat(benchmark::State& state) {
    uint64_t total = 0;
    double best = 0;
    const uint64_t size = std::filesystem::file_size(g_path);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char cat[] = "cat";
        std::vector<char*> argv = {cat, g_path.data(), nullptr};
        pid_t pid;
        if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot run cat");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, size / s / 1e6);
        total += size;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
    g_catMBps = best;
}

BENCHMARK(BM_ReadNext)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("QUILLO_BENCH_DIR");
    g_path = (std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().string()) /
              "quillo-bench-256MiB.tvf").string();
    const uint64_t size = uint64_t{256} << 20;
    std::error_code ec;
    if (std::filesystem::file_size(g_path, ec) < size - 65536 || ec) MakeRecording(g_path, size);
    {
        // Warm the page cache.
        quillo::FrameSource warm;
        warm.Open(g_path, false);
        std::vector<uint8_t> b(1 << 20);
        int fd = ::open(g_path.c_str(), O_RDONLY);
        while (::read(fd, b.data(), b.size()) > 0) {
        }
        ::close(fd);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-34s %12s %12s %8s\n", "figure", "quillo", "peer", "ratio");
    std::printf("%-34s %9.0f MB/s %7.0f MB/s %8.2f   (peer: cat FILE > /dev/null)\n", "ReadNext, 256 MiB page-cached",
                g_readNextMBps, g_catMBps, g_catMBps > 0 ? g_readNextMBps / g_catMBps : 0.0);
    return 0;
}
