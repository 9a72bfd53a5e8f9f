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
#include <iterator>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "stream/FrameSource.h"

// Times FrameSource walking through a large recording, beside cat and a bare pread and memchr scan
// of the same file. main picks the path, makes the recording if no usable one is there, and reads
// it once so that the disk plays no part. The three benchmarks then read the file through g_path
// and leave their best rates in globals, from which main prints the ratios. environ is declared
// here because POSIX leaves that to the program; it passes our environment on to cat.
extern char** environ;

namespace {

std::string g_path;
// A rate stays 0 when its benchmark did not run; main checks the divisors for that.
double g_readNextMBps = 0, g_catMBps = 0, g_floorMBps = 0;

// Realistic content: what `quillo synth` writes (coded pictures of four cameras
// and their sound), repeated to the size wanted. Coded pictures are dense in 01
// bytes and in 00 00 01 slice codes, which random bytes are not, and that is
// what a start-code search meets on a real recording.
void MakeRecording(const std::string& path, uint64_t bytes) {
    char self[4096];
    // readlink adds no terminating zero, so one byte is kept free for the one set below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) std::abort();
    self[n] = 0;
    const std::string quillo = (std::filesystem::path(self).parent_path() / "quillo").string();
    const std::string piece = path + ".piece";
    const std::string cmd = quillo + " synth '" + piece + "' --seconds 60 --channels 4 --audio > /dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "bench_readnext: cannot run %s\n", cmd.c_str());
        std::exit(1);
    }
    std::ifstream in(piece, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(piece.c_str());
    // Written under another name and renamed at the end, so an interrupted run cannot leave a
    // short file under the name that later runs reuse.
    const std::string tmp = path + ".tmp";
    std::ofstream out(tmp, std::ios::binary);
    // Writes whole pieces only, so the file may pass the size asked for: pieces of 60 MiB would
    // give five copies, 300 MiB, for 256 MiB.
    for (uint64_t done = 0; done < bytes; done += data.size()) out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    // Tested after close, because the last buffered bytes are written there and may still fail.
    if (!out || data.empty() || std::rename(tmp.c_str(), path.c_str()) != 0) std::abort();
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
        // Each pass starts again from the beginning; without this the second pass would find the
        // source at its end and measure nothing.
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
        // The time covers starting the process, the copy and its exit, as a shell user would see
        // it. The file action opens /dev/null as the child's standard output only; ours is
        // untouched.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char cat[] = "cat";
        // argv must end with a null pointer and wants writable strings, hence the local array for
        // the name.
        std::vector<char*> argv = {cat, g_path.data(), nullptr};
        pid_t pid;
        // posix_spawnp returns an error number, not -1, so anything but 0 is a failure.
        if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot run cat");
            return;
        }
        int status = 0;
        // Waits for cat to finish before the clock is read, and reaps it so that no zombie is left
        // per pass.
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, size / s / 1e6);
        total += size;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
    g_catMBps = best;
}

// The floor for any scan of this file: large preads and a memchr for every 01
// byte, the byte a start code must contain.
void BM_PreadMemchr(benchmark::State& state) {
    const int fd = ::open(g_path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<uint8_t> buf(256 * 1024);
    uint64_t total = 0;
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        uint64_t ones = 0;
        off_t offset = 0;
        ssize_t got;
        // pread takes its offset as an argument, so each pass can start at 0 without a seek. Both
        // the end of the file (0) and an error (-1) end the loop.
        while ((got = ::pread(fd, buf.data(), buf.size(), offset)) > 0) {
            offset += got;
            const uint8_t* p = buf.data();
            const uint8_t* const e = p + got;
            while ((p = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(e - p)))) != nullptr) {
                ++p;
                ++ones;
            }
        }
        benchmark::DoNotOptimize(ones);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Uses the bytes really read, so the rate holds even if the loop ended early.
        best = std::max(best, static_cast<double>(offset) / s / 1e6);
        total += static_cast<uint64_t>(offset);
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(total));
    g_floorMBps = best;
}

BENCHMARK(BM_ReadNext)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PreadMemchr)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("QUILLO_BENCH_DIR");
    g_path = (std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().string()) /
              "quillo-bench-synth-256MiB.tvf").string();
    const uint64_t size = uint64_t{256} << 20;
    std::error_code ec;
    // A recording from an earlier run is reused if it has at least 268,435,456 - 65,536 bytes. For
    // a missing file file_size returns the largest possible value, which passes the size test, so
    // ec has to be checked as well.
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
    std::printf("%-34s %9.0f MB/s %7.0f MB/s %8.2f   (peer: 256 KiB preads + memchr for 01)\n",
                "ReadNext, 256 MiB page-cached", g_readNextMBps, g_floorMBps,
                g_floorMBps > 0 ? g_readNextMBps / g_floorMBps : 0.0);
    return 0;
}
