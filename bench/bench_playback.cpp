// Playback timing on the real clock: how far each picture of a 4-channel demo
// lands from its due time at 1x, paced by sound (the normal case) and by the
// pictures themselves (no sound device); and the cost of handing one picture
// to the display (store, arrival conversion, layout).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"

namespace {

using quillo::FilePlayer;
using quillo::PlayOutput;
using SteadyClock = std::chrono::steady_clock;

// Two seconds longer than the 10 s each run plays, so at 1x the demo does not run out during a
// measurement.
constexpr int kDemoSeconds = 12;
constexpr double kPictureMs = 12.5;  // 4 channels, one picture every 12.5 ms in all

// Both playback benchmarks and main share one file: the first call writes it with the quillo
// program next to this executable, later calls return the stored name. A failed synth clears the
// name, so callers see an empty string and the next call tries again.
std::string DemoPath() {
    static std::string path;
    if (!path.empty()) return path;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // The "./x" fallback leaves "." once the part from the last slash on is cut off.
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/'));
    path = "/tmp/quillo_bench_playback_" + std::to_string(getpid()) + ".tvf";
    const std::string command = "'" + dir + "/quillo' synth '" + path + "' --seconds " +
                                std::to_string(kDemoSeconds) + " --channels 4 --audio > /dev/null";
    if (std::system(command.c_str()) != 0) path.clear();
    return path;
}

// Entry k of the three vectors describes the same picture, so they must grow together under the
// mutex.
struct Arrivals {
    std::mutex mutex;
    std::vector<SteadyClock::time_point> times;
    std::vector<int> channels;
    std::vector<double> soundAhead;  // ms of sound queued ahead of the device when a picture is shown
    quillo::AudioOutput* audio = nullptr;
    // The time is read before the lock, so waiting for the mutex does not count as lateness.
    static void OnPresent(void* self, int channel, uint32_t, const uint8_t*) {
        auto* a = static_cast<Arrivals*>(self);
        const auto now = SteadyClock::now();
        std::lock_guard<std::mutex> lock(a->mutex);
        a->times.push_back(now);
        a->channels.push_back(channel);
        // 16000 one-byte samples a second are 16 bytes per ms, so 3200 queued bytes read as 200
        // ms.
        a->soundAhead.push_back(a->audio ? a->audio->Queued() / 16.0 : 0.0);
    }
};

// Takes the nearest rank without interpolating, on its own copy because it sorts. With four values
// p = 0.5 gives size_t(0.5 * 3 + 0.5) = 2, the upper of the two middle ones. An empty input gives
// 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Plays the demo for 10 s and reports each picture's deviation from its due
// time (k x 12.5 ms), after taking out the constant delay (the median).
void PlayAndMeasure(benchmark::State& state, bool withSound) {
    const std::string path = DemoPath();
    if (path.empty()) {
        state.SkipWithError("quillo synth failed");
        return;
    }
    // Overwrite is 0, so a driver already chosen in the environment stays in force. The values
    // must be set before SDL opens its audio.
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    for (auto _ : state) {
        std::unique_ptr<quillo::AudioDevice> device;
        if (withSound) {
            device = std::make_unique<quillo::SdlAudioDevice>();
        } else {
            auto null = std::make_unique<quillo::NullAudioDevice>(quillo::RealClock::Instance());
            // Making the open fail leaves the output without a sound device, which is what has the
            // pictures set the pace.
            null->SetFailing(quillo::NullAudioDevice::kOpen, true);
            device = std::move(null);
        }
        PlayOutput output(quillo::RealClock::Instance(), std::move(device));
        FilePlayer player(output);
        output.Configure(quillo::Rect{0, 0, 1280, 544}, quillo::kAudioUpcm8, 16000, 4);
        player.Configure(quillo::kCodecZKB, quillo::kAudioUpcm8, 16000, 2);
        output.SetMode(quillo::EngineMode::kPlayer, -1);
        output.Display().SetLayout(4, 0);
        output.SetMute(false);
        Arrivals arrivals;
        // Set before the observer is registered, since OnPresent reads this pointer; the observer
        // in turn is in place before OpenSource, so the first pictures are recorded too.
        arrivals.audio = &output.Audio();
        output.SetPresentObserver(&Arrivals::OnPresent, &arrivals);
        player.OpenSource(path, quillo::SourceKind::kFile);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        player.Close();

        std::vector<double> deviation;
        std::vector<double> gaps;
        {
            std::lock_guard<std::mutex> lock(arrivals.mutex);
            const auto& t = arrivals.times;
            // The first second fills the sound ring as fast as it can; skip it.
            const size_t first = size_t(1000 / kPictureMs);
            // Counting starts at picture 1000 / 12.5 = 80, which also keeps t[k - 1] in range. If
            // picture 84 comes 52 ms after picture 80, its deviation is 52 - 4 * 12.5 = 2 ms. With
            // 80 pictures or fewer both vectors stay empty and the figures fall back to 0 or the
            // nominal gap.
            for (size_t k = first; k < t.size(); ++k) {
                const double ms = std::chrono::duration<double, std::milli>(t[k] - t[first]).count();
                deviation.push_back(ms - double(k - first) * kPictureMs);
                gaps.push_back(std::chrono::duration<double, std::milli>(t[k] - t[k - 1]).count());
            }
        }
        // Deviations are relative to picture 80, which may itself be early or late; subtracting
        // the median keeps that one picture from shifting the whole result.
        const double offset = Percentile(deviation, 0.5);
        std::vector<double> absolute;
        for (double d : deviation) absolute.push_back(std::fabs(d - offset));
        state.counters["pictures"] = double(deviation.size());
        state.counters["median_dev_ms"] = Percentile(absolute, 0.5);
        state.counters["p95_dev_ms"] = Percentile(absolute, 0.95);
        // Against the pace the pictures actually kept (a sound device's clock
        // need not run at exactly the wall clock's rate): a least-squares line.
        double sk = 0, st = 0, skk = 0, skt = 0;
        const double n = double(deviation.size());
        for (size_t k = 0; k < deviation.size(); ++k) {
            // Adding the due time back restores the arrival time since the first measured picture.
            const double t = deviation[k] + double(k) * kPictureMs;
            sk += double(k);
            st += t;
            skk += double(k) * double(k);
            skt += double(k) * t;
        }
        // Arrivals at 0, 13 and 26 ms give (3 * 65 - 3 * 39) / (3 * 5 - 9) = 13 ms per picture and
        // an intercept of 0. A single point would make the divisor 0, hence the nominal gap for n
        // of 1 or less.
        const double slope = n > 1 ? (n * skt - sk * st) / (n * skk - sk * sk) : kPictureMs;
        const double intercept = n > 0 ? (st - slope * sk) / n : 0;
        std::vector<double> residual;
        for (size_t k = 0; k < deviation.size(); ++k) {
            residual.push_back(std::fabs(deviation[k] + double(k) * kPictureMs - (intercept + slope * double(k))));
        }
        state.counters["fit_gap_ms"] = slope;
        // Each slot on its own: picture j of a channel is due j x 4 pictures after
        // the channel's first measured one; each channel's constant delay taken out.
        auto slotSpread = [&](double pictureMs, const char* medianName, const char* p95Name) {
            std::vector<double> channelDeviation;
            // The mutex is not recursive, so slotSpread must be called without holding it; that is
            // why the sound_ahead_ms reading below has a scope of its own.
            std::lock_guard<std::mutex> lock(arrivals.mutex);
            const size_t first = size_t(1000 / kPictureMs);
            for (int c = 0; c < 4; ++c) {
                std::vector<double> d;
                SteadyClock::time_point start{};
                int j = 0;
                for (size_t k = first; k < arrivals.times.size(); ++k) {
                    if (arrivals.channels[k] != c) continue;
                    if (j == 0) start = arrivals.times[k];
                    // At 12.5 ms a channel's pictures are 50 ms apart, so its picture j = 3 is due
                    // 150 ms after its start.
                    d.push_back(std::chrono::duration<double, std::milli>(arrivals.times[k] - start).count() -
                                double(j) * 4 * pictureMs);
                    ++j;
                }
                const double mid = Percentile(d, 0.5);
                // The median goes out per channel before pooling, so a fixed offset between
                // channels does not show up as spread.
                for (double v : d) channelDeviation.push_back(std::fabs(v - mid));
            }
            state.counters[medianName] = Percentile(channelDeviation, 0.5);
            state.counters[p95Name] = Percentile(channelDeviation, 0.95);
        };
        slotSpread(kPictureMs, "slot_median_dev_ms", "slot_p95_dev_ms");
        {
            std::lock_guard<std::mutex> lock(arrivals.mutex);
            // Unlike the timing figures, this median includes the first second, while the ring is
            // filling.
            state.counters["sound_ahead_ms"] = Percentile(arrivals.soundAhead, 0.5);
        }
        // Repeats the slot figures with the fitted gap, so a steady difference between the sound
        // clock and the wall clock is not counted as jitter.
        slotSpread(slope, "slot_fit_median_dev_ms", "slot_fit_p95_dev_ms");

        state.counters["fit_median_dev_ms"] = Percentile(residual, 0.5);
        state.counters["fit_p95_dev_ms"] = Percentile(residual, 0.95);
        double sum = 0;
        for (double g : gaps) sum += g;
        state.counters["mean_gap_ms"] = gaps.empty() ? 0 : sum / double(gaps.size());
    }
}

void BM_PlaySoundPaced(benchmark::State& state) { PlayAndMeasure(state, true); }
void BM_PlayPicturePaced(benchmark::State& state) { PlayAndMeasure(state, false); }
// One iteration already lasts over 10 s, nearly all of it asleep, so real time is reported rather
// than CPU time.
BENCHMARK(BM_PlaySoundPaced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayPicturePaced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowPicture(benchmark::State& state) {
    quillo::DisplayWindow display;
    // The area is exactly two 640x272 pictures wide and two high.
    display.Create(quillo::Rect{0, 0, 1280, 544});
    display.SetSlotCount(4);
    display.SetLayout(4, 0);
    // One and a half bytes per pixel, 261120 in all: a full-size luma plane plus two quarter-size
    // chroma planes.
    std::vector<uint8_t> picture(640 * 272 * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7);
    quillo::SystemTime t{};
    int channel = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(display.ShowPicture(channel, t, picture.data(), 640, 272));
        // The mask cycles through channels 0 to 3 and works because the slot count, 4, is a power
        // of two.
        channel = (channel + 1) & 3;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowPicture);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The file is removed only after all benchmarks have run, as they share it. An empty name
    // means synth failed and there is nothing to delete.
    const std::string path = DemoPath();
    if (!path.empty()) std::remove(path.c_str());
    return 0;
}
