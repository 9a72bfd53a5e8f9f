// Sound output figures with the SDL2 device at 16 kHz:
//  - latency from Write to the play position passing the written bytes (median),
//    beside what the ring's fill alone implies (queued bytes / byte rate);
//  - CPU time of the device callback per second of audio, beside memcpy of the
//    same bytes in the same buffer sizes.
// Without sound hardware SDL's dummy driver is used (it paces the callback in
// real time); SDL_AUDIODRIVER chooses another.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/AudioDecoder.h"
#include "platform/AudioDevice.h"
#include "platform/UserMessages.h"
#include "playback/AudioOutput.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_driver;
struct LatencyFigures {
    double measuredMs = 0;
    double ringMs = 0;
    int samples = 0;
    double threadUsPerSecond = -1;  // CPU of SDL's whole audio thread per second played
};

// CPU time in ns of this process's SDL playback thread, from the scheduler's
// accounting; -1 when it cannot be found.
double AudioThreadCpuNs() {
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return -1;
    double ns = -1;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        char comm[64] = {};
        FILE* f = std::fopen((base + "/comm").c_str(), "r");
        if (!f) continue;
        const bool ok = std::fgets(comm, sizeof comm, f) != nullptr;
        std::fclose(f);
        if (!ok || std::strncmp(comm, "SDLAudioP", 9) != 0) continue;
        f = std::fopen((base + "/schedstat").c_str(), "r");
        if (!f) continue;
        unsigned long long run = 0;
        if (std::fscanf(f, "%llu", &run) == 1) ns = static_cast<double>(run);
        std::fclose(f);
    }
    ::closedir(dir);
    return ns;
}
LatencyFigures g_paced, g_shallow;
double g_fillNsPerSecond[3] = {0, 0, 0};
double g_memcpyNsPerSecond[3] = {0, 0, 0};

quillo::WaveFormat Format(int audioFormat) {
    quillo::WaveFormat wf;
    quillo::AudioDecoder::DeriveWaveFormat(audioFormat, 16000, wf);
    return wf;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Feeds 20 ms frames for `seconds` of audio. maxQueued 0: as the player does
// (write until refused, retry after 5 ms); otherwise only while fewer than
// maxQueued bytes are queued, the least the 1 KiB margin lets run.
LatencyFigures MeasureLatency(double seconds, uint32_t maxQueued) {
    quillo::AudioOutput out(std::make_unique<quillo::SdlAudioDevice>());
    LatencyFigures f;
    if (!out.Open(Format(quillo::kAudioUpcm8)) || !out.Start()) return f;
    g_driver = static_cast<quillo::SdlAudioDevice&>(out.Device()).DriverName();
    out.Service();
    // SDL names its thread from inside it, so the first reading waits for that.
    double cpuBefore = -1;
    uint64_t playedBefore = 0;
    struct Pending {
        Clock::time_point written;
        uint64_t end;
        double ringMs;
    };
    std::deque<Pending> pending;
    std::vector<double> measured, ring;
    std::vector<uint8_t> frame(320, 0x80);
    const uint64_t total = static_cast<uint64_t>(seconds * 16000);
    uint64_t fed = 0;
    Clock::time_point retryAt = Clock::now();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds * 3 + 2));
    while (Clock::now() < deadline) {
        out.Service();
        const Clock::time_point now = Clock::now();
        uint64_t position = 0;
        out.Device().GetPosition(position);
        if (cpuBefore < 0) {
            cpuBefore = AudioThreadCpuNs();
            playedBefore = position;
        }
        while (!pending.empty() && position >= pending.front().end) {
            measured.push_back(std::chrono::duration<double, std::milli>(now - pending.front().written).count());
            ring.push_back(pending.front().ringMs);
            pending.pop_front();
        }
        if (fed >= total) {
            if (pending.empty()) break;
            // Silence behind the last frame carries it past the margin.
            out.Write(frame.data(), frame.size());
        } else if (now >= retryAt) {
            const uint64_t queued = out.BytesWritten() > position ? out.BytesWritten() - position : 0;
            if (maxQueued == 0 || queued < maxQueued) {
                if (out.Write(frame.data(), frame.size())) {
                    const uint64_t end = out.BytesWritten();
                    const uint64_t ahead = end - std::min(end, position);
                    pending.push_back({now, end, ahead * 1000.0 / 16000});
                    fed += frame.size();
                } else {
                    retryAt = now + std::chrono::milliseconds(5);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    uint64_t played = 0;
    out.Device().GetPosition(played);
    const double cpuAfter = AudioThreadCpuNs();
    if (cpuBefore >= 0 && cpuAfter >= 0 && played > playedBefore) {
        f.threadUsPerSecond = (cpuAfter - cpuBefore) / 1e3 / ((played - playedBefore) / 16000.0);
    }
    // The first frames fill the ring from empty; the steady state is what counts.
    const size_t skip = measured.size() / 5;
    f.measuredMs = Median(std::vector<double>(measured.begin() + skip, measured.end()));
    f.ringMs = Median(std::vector<double>(ring.begin() + skip, ring.end()));
    f.samples = static_cast<int>(measured.size() - skip);
    return f;
}

void BM_WriteToPlay_PlayerPaced(benchmark::State& state) {
    for (auto _ : state) g_paced = MeasureLatency(3.0, 0);
    if (g_paced.samples == 0) state.SkipWithError("SDL audio device could not be opened");
    state.counters["median_ms"] = g_paced.measuredMs;
    state.counters["ring_ms"] = g_paced.ringMs;
}

void BM_WriteToPlay_Shallow(benchmark::State& state) {
    for (auto _ : state) g_shallow = MeasureLatency(3.0, quillo::AudioOutput::kMargin + 320);
    if (g_shallow.samples == 0) state.SkipWithError("SDL audio device could not be opened");
    state.counters["median_ms"] = g_shallow.measuredMs;
    state.counters["ring_ms"] = g_shallow.ringMs;
}

// One second of audio through Fill in the device's buffer size, and the same
// bytes through memcpy.
struct FillCase {
    int audioFormat;
    uint32_t volume;
};
const FillCase kFillCases[3] = {
    {quillo::kAudioUpcm8, 0xFFFF},   // 8-bit, full level: a copy
    {quillo::kAudioUpcm8, 0x8000},   // 8-bit with gain
    {quillo::kAudioSpcm16, 0x8000},  // 16-bit with gain
};

void BM_CallbackFill(benchmark::State& state) {
    const FillCase& c = kFillCases[state.range(0)];
    const quillo::WaveFormat wf = Format(c.audioFormat);
    quillo::SdlAudioDevice dev;
    std::vector<uint8_t> ring(quillo::AudioOutput::kRingSize);
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i * 37);
    if (!dev.Open(wf)) {
        state.SkipWithError("SDL audio device could not be opened");
        return;
    }
    dev.Pause();  // the benchmark is the only caller of Fill
    dev.Prepare(ring.data(), ring.size());
    dev.Play();
    dev.SetVolume(c.volume * 0x10001u);
    const int buffer = std::max(1, dev.BufferSamples()) * wf.blockAlign;
    const int second = static_cast<int>(wf.avgBytesPerSec);
    std::vector<uint8_t> out(static_cast<size_t>(buffer));
    for (auto _ : state) {
        for (int done = 0; done < second; done += buffer) {
            dev.Fill(out.data(), buffer);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * second);
    dev.Close();
}

void BM_MemcpyPeer(benchmark::State& state) {
    const FillCase& c = kFillCases[state.range(0)];
    const quillo::WaveFormat wf = Format(c.audioFormat);
    std::vector<uint8_t> ring(quillo::AudioOutput::kRingSize);
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i * 37);
    const int buffer = 256 * wf.blockAlign;
    const int second = static_cast<int>(wf.avgBytesPerSec);
    std::vector<uint8_t> out(static_cast<size_t>(buffer));
    size_t at = 0;
    for (auto _ : state) {
        for (int done = 0; done < second; done += buffer) {
            std::memcpy(out.data(), ring.data() + at, static_cast<size_t>(buffer));
            at = (at + static_cast<size_t>(buffer)) % ring.size();
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * second);
}

class Capture : public benchmark::BenchmarkReporter {
public:
    explicit Capture(benchmark::BenchmarkReporter* inner) : inner_(inner) {}
    bool ReportContext(const Context& c) override { return inner_->ReportContext(c); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            const double ns = r.GetAdjustedCPUTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
            for (int i = 0; i < 3; ++i) {
                const std::string suffix = "/" + std::to_string(i);
                if (name == "BM_CallbackFill" + suffix) g_fillNsPerSecond[i] = ns;
                if (name == "BM_MemcpyPeer" + suffix) g_memcpyNsPerSecond[i] = ns;
            }
        }
        inner_->ReportRuns(runs);
    }
    void Finalize() override { inner_->Finalize(); }

private:
    benchmark::BenchmarkReporter* inner_;
};

BENCHMARK(BM_WriteToPlay_PlayerPaced)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WriteToPlay_Shallow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CallbackFill)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemcpyPeer)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    quillo::RecordingMessages quiet;
    quillo::SetMessages(&quiet);
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
        // Real hardware when there is some, else the dummy driver.
        quillo::SdlAudioDevice probe;
        if (!probe.Open(Format(quillo::kAudioUpcm8))) setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter console;
    Capture capture(&console);
    benchmark::RunSpecifiedBenchmarks(&capture);
    benchmark::Shutdown();

    std::printf("\nSDL audio driver: %s, 16000 Hz\n", g_driver.empty() ? "(none opened)" : g_driver.c_str());
    std::printf("%-44s %10s %10s %8s\n", "figure", "quillo", "peer", "ratio");
    auto latency = [](const char* what, const LatencyFigures& f) {
        std::printf("%-44s %7.1f ms %7.1f ms %8.2f   (peer: queued bytes / byte rate; %d frames)\n", what,
                    f.measuredMs, f.ringMs, f.ringMs > 0 ? f.measuredMs / f.ringMs : 0.0, f.samples);
    };
    latency("Write -> played, player-paced (median)", g_paced);
    latency("Write -> played, shallow queue (median)", g_shallow);
    const char* fills[3] = {"callback CPU / s audio, 8-bit full level", "callback CPU / s audio, 8-bit gain 0x8000",
                            "callback CPU / s audio, 16-bit gain 0x8000"};
    for (int i = 0; i < 3; ++i) {
        std::printf("%-44s %7.1f us %7.1f us %8.2f   (peer: memcpy in 256-sample buffers)\n", fills[i],
                    g_fillNsPerSecond[i] / 1e3, g_memcpyNsPerSecond[i] / 1e3,
                    g_memcpyNsPerSecond[i] > 0 ? g_fillNsPerSecond[i] / g_memcpyNsPerSecond[i] : 0.0);
    }
    if (g_paced.threadUsPerSecond >= 0) {
        std::printf("%-44s %7.1f us %10s %8s   (SDL's audio thread in all, %s driver)\n",
                    "audio thread CPU / s audio, in place", g_paced.threadUsPerSecond, "-", "-",
                    g_driver.c_str());
    }
    return 0;
}
