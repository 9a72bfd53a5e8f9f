// Live view after a DVR reboot: how long from the moment the DVR serves logins
// again to the first live picture in the session's queue, beside the silence
// time-out that would otherwise be what brings the stream back.
//
// The DVR simulator on 127.0.0.1 closes the first connection after a few
// pictures, then accepts and closes every connection (before and during the
// login) for --reboot-ms, then streams again. The session runs with its default
// time-out and auto reconnection on. A real reboot ends at any moment between
// two of the session's attempts (one a second): the runs spread the reboot's
// length over that second, run i adding (2i + 1) / 2N of it.
//
//   bench_reconnect [--runs N] [--reboot-ms MS]
// prints one JSON line per run and a summary:
//   {"runs":N,"median_ms":M,"min_ms":A,"max_ms":B,"timeout_ms":T,"ratio_to_timeout":R}
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/DvrSimulator.h"
#include "net/NetworkSession.h"

namespace {

using Clock = std::chrono::steady_clock;

// One reboot; the milliseconds from the DVR's return to the next picture, or -1.
double OneRun(uint32_t rebootMs) {
    quillo::DvrSimulatorOptions o;
    o.password = "reboot";
    o.scenario = quillo::DvrScenario::kReboot;
    o.eventAfterFrames = 10;
    o.rebootMs = rebootMs;
    o.statusEveryMs = 0;
    quillo::DvrSimulator sim(o);
    std::string error;
    if (!sim.Start(error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return -1;
    }
    quillo::NetworkSession session;
    session.ConfigureDirect("127.0.0.1", sim.Port(), o.password);
    if (!session.Start()) return -1;
    std::vector<uint8_t> buffer(quillo::NetworkSession::kVideoBufferBytes);
    quillo::FrameQueue& video = session.GetVideoQueue();
    quillo::FrameQueue& audio = session.GetAudioQueue();
    double result = -1;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(rebootMs + 30000);
    while (Clock::now() < giveUp) {
        quillo::WaitAny({&video.GetDataEvent(), &audio.GetDataEvent()}, 5);
        const auto now = Clock::now();
        quillo::QueueRecord r{buffer.data(), uint32_t(buffer.size()), 0, {}};
        bool picture = false;
        while (video.Get(r)) picture = true;
        while (audio.Get(r)) {
        }
        const Clock::time_point back = sim.BackAt();
        if (picture && back != Clock::time_point{} && now > back && sim.Summary().logins >= 2) {
            result = std::chrono::duration<double, std::milli>(now - back).count();
            break;
        }
    }
    session.Stop();
    sim.Stop();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    uint32_t rebootMs = 3000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--reboot-ms") == 0) rebootMs = uint32_t(std::max(0, std::atoi(argv[i + 1])));
    }
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double t = OneRun(rebootMs + uint32_t((2 * i + 1) * 500 / runs));
        std::printf("{\"run\":%d,\"ms\":%.1f}\n", i + 1, t);
        std::fflush(stdout);
        if (t < 0) return 1;
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    const double timeout = quillo::NetworkSession::kDefaultTimeoutMs;
    std::printf("{\"runs\":%d,\"median_ms\":%.1f,\"min_ms\":%.1f,\"max_ms\":%.1f,\"timeout_ms\":%.0f,"
                "\"ratio_to_timeout\":%.3f}\n",
                runs, median, ms.front(), ms.back(), timeout, median / timeout);
    return 0;
}
