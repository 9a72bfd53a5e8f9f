// The network client: splitter throughput beside memchr over the same bytes;
// how long Stop takes in each state of the session (max over 100 runs); how
// long the session takes to be logged in again after the DVR restarts, with
// the default time-out. Everything talks to the simulator on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codec/DemoScene.h"
#include "codec/VideoEncoder.h"
#include "net/DvrSimulator.h"
#include "net/NetworkSession.h"
#include "net/Protocol.h"
#include "net/Socket.h"
#include "net/StreamSplitter.h"

using namespace quillo;
using Steady = std::chrono::steady_clock;

namespace {

// Builds one synthetic DVR stream in memory, times the splitter and a plain memchr scan over it,
// then measures a live session against a simulator. MakeStream has to fill g_stream before the
// benchmarks run, because both only read it. Each benchmark leaves its best rate in a global,
// which main prints once the benchmark library is done. The Stop and reconnect figures need no
// such globals: their functions time themselves and return the result.
std::vector<uint8_t> g_stream;
double g_splitterMBps = 0, g_memchrMBps = 0;
// Both benchmarks cut the stream at the same places, so their ratio compares equal work per read.
constexpr size_t kRead = 131072;

// Live stream as a DVR sends it: type-2 pictures of a moving scene (a key
// picture every 60), a sound frame every 50 ms, a status report every second.
void MakeStream(size_t bytes) {
    DemoScene scene(640, 224, 3);
    VideoEncoder encoder;
    // recon outlives the loop body on purpose: each picture that is not a key picture is coded
    // against what the previous one left there.
    std::vector<uint8_t> picture(scene.PictureBytes()), recon(scene.PictureBytes()), out(VideoEncoder::kMaxFrameBytes);
    std::vector<uint8_t> piece;
    // 300 pictures hold five key pictures (0, 60, 120, 180, 240). The piece starts with one, so
    // every repeat of it in g_stream starts with a key picture too. Whole pieces are appended, so
    // the stream may end up longer than asked for.
    for (int i = 0; i < 300; ++i) {
        scene.Draw(0, uint64_t(i) * 33, "12:00:00", picture.data());
        PictureParams p;
        p.codecType = kCodecZKD;
        p.key = i % 60 == 0;
        p.previousYuv = p.key ? nullptr : recon.data();
        p.reconstruction = recon.data();
        const int n = encoder.Encode(p, picture.data(), 640, 224, out.data(), out.size());
        piece.insert(piece.end(), out.begin(), out.begin() + n);
        // Every third picture is followed by a six-byte header and 800 samples. The samples swing
        // by 60 around 128, from 68 to 188, so none is a 00 or 01 byte that could look like part
        // of a start code.
        if (i % 3 == 0) {
            piece.insert(piece.end(), {0, 0, 1, 0xFA, 0, 0});
            for (int s = 0; s < 800; ++s) piece.push_back(uint8_t(128 + std::lround(60 * std::sin(s * 0.17))));
        }
        // Pictures 0, 30, 60 and so on carry a 16-byte report, with the picture number written
        // from offset 12.
        if (i % 30 == 0) {
            uint8_t report[16];
            net::WriteControlHeader(report, 16, net::kStatusShort);
            net::WordToHex(uint16_t(i), reinterpret_cast<char*>(report + 12));
            piece.insert(piece.end(), report, report + 16);
        }
    }
    while (g_stream.size() < bytes) g_stream.insert(g_stream.end(), piece.begin(), piece.end());
}

void BM_Splitter(benchmark::State& state) {
    // One 128 KiB read of this stream may hold more than the session's 16
    // frames (its consumer empties the queues as they fill); the pools here are
    // big enough that no frame is dropped while one read is split.
    FrameQueue video, audio;
    video.Init(131072, 64);
    audio.Init(4096, 64);
    StreamSplitter splitter(video, audio);
    uint64_t messages = 0;
    // The lambda captures nothing, so it converts to a plain function pointer; the counter reaches
    // it through the void pointer.
    splitter.SetControlHandler([](void* n, const uint8_t*, size_t) { ++*static_cast<uint64_t*>(n); }, &messages);
    std::vector<uint8_t> buffer(131072);
    QueueRecord r{buffer.data(), uint32_t(buffer.size())};
    double best = 0;
    uint64_t total = 0, frames = 0;
    for (auto _ : state) {
        const auto start = Steady::now();
        // The queues are drained after every read, so frames never pile up over more than one
        // read, and the time includes taking them out again. The last read is cut to what is left
        // of the stream.
        for (size_t at = 0; at < g_stream.size(); at += kRead) {
            splitter.Feed(g_stream.data() + at, std::min(kRead, g_stream.size() - at));
            while (video.Get(r)) ++frames;
            while (audio.Get(r)) ++frames;
        }
        const double s = std::chrono::duration<double>(Steady::now() - start).count();
        // Keeps the fastest pass, which other load on the machine disturbs least. The unit is 10^6
        // bytes: 67,108,864 bytes in 0.05 s give about 1342 MB/s.
        best = std::max(best, g_stream.size() / s / 1e6);
        total += g_stream.size();
    }
    benchmark::DoNotOptimize(frames);
    // A dropped frame is work not done and would flatter the rate, so the run is reported as an
    // error.
    if (video.DroppedCount() || audio.DroppedCount()) state.SkipWithError("frames dropped");
    state.SetBytesProcessed(int64_t(total));
    g_splitterMBps = best;
}

void BM_Memchr(benchmark::State& state) {
    double best = 0;
    uint64_t total = 0, ones = 0;
    for (auto _ : state) {
        const auto start = Steady::now();
        for (size_t at = 0; at < g_stream.size(); at += kRead) {
            const uint8_t* p = g_stream.data() + at;
            const uint8_t* const e = p + std::min(kRead, g_stream.size() - at);
            // Continues one byte after each hit. When the hit was the last byte, p equals e, the
            // length is 0 and memchr returns null, which ends the loop.
            while ((p = static_cast<const uint8_t*>(std::memchr(p, 1, size_t(e - p)))) != nullptr) {
                ++p;
                ++ones;
            }
        }
        const double s = std::chrono::duration<double>(Steady::now() - start).count();
        best = std::max(best, g_stream.size() / s / 1e6);
        total += g_stream.size();
    }
    benchmark::DoNotOptimize(ones);
    state.SetBytesProcessed(int64_t(total));
    g_memchrMBps = best;
}

// The count is fixed, so the best rate is always taken from ten passes and not from a number the
// library picks.
BENCHMARK(BM_Splitter)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond)->Iterations(10);

// Tests pred before the clock, so a condition that already holds succeeds at once. If the limit
// passes during a sleep, pred still gets one last test before the function gives up.
bool WaitUntil(const std::function<bool()>& pred, int limitMs) {
    const auto end = Steady::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (Steady::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

double StopMs(NetworkSession& session) {
    const auto start = Steady::now();
    session.Stop();
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// The result for one state. With runs at 0 nothing was measured, and maxMs then means nothing.
// bound is only text printed beside the figure; no code compares the two.
struct StopFigure {
    const char* state;
    double maxMs = 0;
    int runs = 0;
    const char* bound;
};

// Stop in one state, runs times: prepare brings a fresh session into the state.
StopFigure MeasureStop(const char* name, const char* bound, int runs, DvrScenario scenario, bool lookup,
                       uint32_t timeoutMs, const std::function<bool(NetworkSession&)>& inState) {
    StopFigure f{name, 0, 0, bound};
    DvrSimulatorOptions o;
    o.scenario = scenario;
    o.lookup = lookup;
    DvrSimulator sim(o);
    std::string error;
    // Returns with runs still 0, which shows in the table that this state was not measured.
    if (!sim.Start(error)) return f;
    for (int i = 0; i < runs; ++i) {
        NetworkSession session;
        session.SetTimeout(timeoutMs);
        if (lookup) {
            session.ConfigureLookup("127.0.0.1", sim.LookupPort(), "DVR000", "");
        } else {
            session.ConfigureDirect("127.0.0.1", sim.Port(), "");
        }
        session.Start();
        // A session that does not reach the state within 20 s is left out, so f.runs can end below
        // runs.
        if (!WaitUntil([&] { return inState(session); }, 20000)) continue;
        // Somewhere inside the state, not at its first instant.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + (i * 7919) % 20000));
        // The sleep above differs per run: 1000 us for i = 0, 8919 us for i = 1, 4757 us for i =
        // 3, and always under 21 ms. The session may have left the state meanwhile, and timing
        // Stop then would credit the figure to the wrong state.
        if (!inState(session)) continue;
        f.maxMs = std::max(f.maxMs, StopMs(session));
        ++f.runs;
    }
    sim.Stop();
    return f;
}

// A listener that never accepts, its queue filled: connects to it hang.
StopFigure MeasureStopConnecting(int runs) {
    StopFigure f{"1 connecting (connect hangs)", 0, 0, "100 ms"};
    uint16_t port = 0;
    int listener = net::ListenLoopback(0, 0, port);
    std::vector<int> fillers;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so these connects return at once instead of hanging here as the session's
        // connect is meant to. Their results are ignored: they only have to occupy the queue.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(s);
    }
    // Gives the connects time to settle in the queue before the first session tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < runs; ++i) {
        NetworkSession session;
        session.ConfigureDirect("127.0.0.1", port, "");
        session.Start();
        if (!WaitUntil([&] { return session.GetConnectionState() == kConnectionConnecting; }, 5000)) continue;
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + (i * 7919) % 50000));
        if (session.GetConnectionState() != kConnectionConnecting) continue;
        f.maxMs = std::max(f.maxMs, StopMs(session));
        ++f.runs;
    }
    // The fillers stay open until the last run is over, because they are what keeps the queue
    // full.
    for (int& s : fillers) net::CloseSocket(s);
    net::CloseSocket(listener);
    return f;
}

// The DVR goes away and comes back on the same port at once: time until the
// session is logged in again, from the moment the DVR is back.
double MeasureReconnectMs() {
    DvrSimulatorOptions o;
    o.pace = 1;
    // Held by pointer so that it can be destroyed before the second simulator takes over its port.
    auto first = std::make_unique<DvrSimulator>(o);
    std::string error;
    if (!first->Start(error)) return -1;
    o.port = first->Port();
    NetworkSession session;  // default time-out
    session.ConfigureDirect("127.0.0.1", o.port, "");
    session.Start();
    if (!WaitUntil([&] { return session.GetConnectionState() == kConnectionLoggedIn; }, 10000)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    first->Stop();
    first.reset();
    DvrSimulator second(o);
    if (!second.Start(error)) return -1;
    // The clock starts once the second simulator is up, so its own start-up is not counted.
    const auto back = Steady::now();
    // IsLoggedIn alone could still be true from the old connection. A login counted by the second
    // simulator proves that the session has really come back.
    if (!WaitUntil([&] { return second.Summary().logins == 1 && session.IsLoggedIn(); }, 30000)) return -1;
    const double ms = std::chrono::duration<double, std::milli>(Steady::now() - back).count();
    session.Stop();
    second.Stop();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    MakeStream(size_t(64) << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-40s %12s %12s %8s\n", "figure", "quillo", "peer", "ratio");
    // A benchmark left out by a command-line filter leaves its rate at 0, hence the guard on the
    // division.
    std::printf("%-40s %9.0f MB/s %7.0f MB/s %8.2f   (peer: memchr for every 01 byte, same reads)\n",
                "splitter, 64 MiB live stream, Put+Get", g_splitterMBps, g_memchrMBps,
                g_memchrMBps > 0 ? g_splitterMBps / g_memchrMBps : 0.0);

    const int runs = 100;
    std::vector<StopFigure> stops;
    stops.push_back(MeasureStop("3 receiving", "6 ms", runs, DvrScenario::kAccept, false, 7000,
                                [](NetworkSession& s) { return s.GetConnectionState() == kConnectionLoggedIn; }));
    stops.push_back(MeasureStopConnecting(runs));
    // The 7000 ms time-out is far longer than the wait of at most 21 ms before Stop, so the
    // session is still waiting for the reply when it is stopped.
    stops.push_back(MeasureStop("2 login reply awaited", "5000 ms", runs, DvrScenario::kNoReply, false, 7000,
                                [](NetworkSession& s) { return s.GetConnectionState() == kConnectionLoggingIn; }));
    stops.push_back(MeasureStop("5 lookup reply awaited", "5000 ms", runs, DvrScenario::kLookupNoReply, true, 7000,
                                [](NetworkSession& s) {
                                    return s.GetConnectionState() == kConnectionLookupWaiting;
                                }));
    // The 20 ms time-out makes each run reach the pause quickly. The pause is recognised by two
    // answers that differ: the connection state still says logged in while IsLoggedIn is already
    // false.
    stops.push_back(MeasureStop("pause after a silence", "1000 ms", runs, DvrScenario::kSilenceAfterLogin, false, 20,
                                [](NetworkSession& s) {
                                    return s.GetConnectionState() == kConnectionLoggedIn && !s.IsLoggedIn();
                                }));
    std::printf("\n%-40s %12s %8s %14s\n", "Stop latency, state", "max", "runs", "Part's bound");
    for (const StopFigure& f : stops) std::printf("%-40s %9.1f ms %8d %14s\n", f.state, f.maxMs, f.runs, f.bound);

    std::printf("\n%-40s %12s\n", "reconnect after the DVR restarts", "time");
    // A run that failed returns -1 and is printed as -1 ms.
    for (int i = 0; i < 3; ++i) {
        const double ms = MeasureReconnectMs();
        std::printf("%-40s %9.0f ms   (time-out 7000 ms, then the 1000 ms pause)\n", "DVR back -> logged in again", ms);
    }
    return 0;
}
