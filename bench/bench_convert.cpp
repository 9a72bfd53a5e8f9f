// Arrival conversion of one 640 x 272 picture to RGB 24, beside libswscale
// converting the same YUV 4:2:0 picture to BGR24 at the same size.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/ColourConversion.h"

namespace {

// Both sizes are even, so each chroma plane is exactly a quarter of the luma: 174080 luma bytes,
// then 43520 each for U and V. The ramps below use 912 (640 + 272), 320 and 136, all worked out
// from these sizes, so a change here must reach them too.
constexpr int kWidth = 640;
constexpr int kHeight = 272;

// Smooth ramps with some noise: the conversion does not branch on content,
// but the picture should still look like one.
const std::vector<uint8_t>& Picture() {
    // Built on the first call and only read afterwards, so the kernels and libswscale convert the
    // same bytes. Both benchmarks fetch it before their timed loop, which keeps its cost out of
    // the results.
    static const std::vector<uint8_t> picture = [] {
        std::vector<uint8_t> p(kWidth * kHeight * 3 / 2);
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> noise(-8, 8);
        // The ramp climbs from 16 at the top left to 16 + 910 * 219 / 912 = 234 at the bottom
        // right, so with noise the luma stays within 8 to 242.
        for (int r = 0; r < kHeight; ++r)
            for (int x = 0; x < kWidth; ++x)
                p[r * kWidth + x] = static_cast<uint8_t>(std::clamp(16 + (x + r) * 219 / 912 + noise(rng), 0, 255));
        uint8_t* u = p.data() + kWidth * kHeight;
        uint8_t* v = u + kWidth * kHeight / 4;
        for (int r = 0; r < kHeight / 2; ++r)
            for (int x = 0; x < kWidth / 2; ++x) {
                // U rises from 64 to 191 across the picture and V falls from 192 to 65 down it.
                u[r * kWidth / 2 + x] = static_cast<uint8_t>(64 + x * 128 / 320);
                v[r * kWidth / 2 + x] = static_cast<uint8_t>(192 - r * 128 / 136);
            }
        return p;
    }();
    return picture;
}

void QuilloArrival(benchmark::State& state, quillo::ConvertKernel kernel) {
    // Returning before the loop means an unavailable kernel is not called, and the reporter leaves
    // the errored run out of the ratios.
    if (!quillo::ConvertKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    const auto& picture = Picture();
    std::vector<uint8_t> out(kWidth * kHeight * 3);
    for (auto _ : state) {
        quillo::ConvertArrivalWith(kernel, picture.data(), kWidth, kHeight, out.data(), quillo::kPixelRgb24, true);
        // Together these two make the compiler assume the output is read after each pass, so it
        // cannot drop the stores.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Swscale(benchmark::State& state, int flags) {
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGR24, flags,
                                     nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const auto& picture = Picture();
    std::vector<uint8_t> out(kWidth * kHeight * 3);
    // The planes lie back to back as Picture() wrote them: U at 174080 and V at 174080 * 5 / 4 =
    // 217600.
    const uint8_t* src[4] = {picture.data(), picture.data() + kWidth * kHeight,
                             picture.data() + kWidth * kHeight * 5 / 4, nullptr};
    const int srcStride[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {kWidth * 3, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    sws_freeContext(sws);
}

// main looks results up by function and case name, such as QuilloArrival/scalar, so a renamed case
// vanishes from the summary unless main's lists change too.
BENCHMARK_CAPTURE(QuilloArrival, scalar, quillo::ConvertKernel::kScalar);
BENCHMARK_CAPTURE(QuilloArrival, ssse3, quillo::ConvertKernel::kSsse3);
BENCHMARK_CAPTURE(QuilloArrival, avx2, quillo::ConvertKernel::kAvx2);
BENCHMARK_CAPTURE(Swscale, fast_bilinear, SWS_FAST_BILINEAR);
BENCHMARK_CAPTURE(Swscale, point, SWS_POINT);

// Keeps the time per picture of every run so that the ratios can be printed
// after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The adjusted time is in the run's own unit, which is nanoseconds as long as the
                // registrations set no Unit(). With repetitions the last run replaces the earlier
                // ones.
                nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.nanoseconds;
    const auto find = [&](const char* name) {
        const auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    };
    std::printf("\nArrival conversion 640x272 -> RGB 24, pictures per second (higher is better)\n");
    for (const char* name : {"QuilloArrival/scalar", "QuilloArrival/ssse3", "QuilloArrival/avx2",
                             "Swscale/fast_bilinear", "Swscale/point"}) {
        const double ns = find(name);
        if (ns > 0) std::printf("  %-24s %10.0f /s\n", name, 1e9 / ns);
    }
    std::printf("Ratios (libswscale time / quillo time; above 1 means quillo is faster)\n");
    for (const char* ours : {"QuilloArrival/scalar", "QuilloArrival/ssse3", "QuilloArrival/avx2"}) {
        for (const char* peer : {"Swscale/fast_bilinear", "Swscale/point"}) {
            // find gives 0 for a skipped or filtered benchmark, which drops the pair and avoids a
            // division by zero. A peer at 200000 ns against ours at 50000 ns prints 4.00x.
            if (find(ours) > 0 && find(peer) > 0) {
                std::printf("  %-22s vs %-22s %6.2fx\n", ours, peer, find(peer) / find(ours));
            }
        }
    }
    return 0;
}
