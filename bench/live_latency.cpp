// Live view: how long a picture takes from the DVR's socket to the display, and
// what the live view costs in CPU, at 25 pictures a second over 127.0.0.1.
//
// A minimal DVR in this process accepts the login and sends pre-encoded live
// pictures, each followed by its sound frame (as a DVR interleaves them), noting
// the time right before each send. The live view (null sound device)
// notes when each picture is handed to the display. CPU is that of every thread
// but the sender's. --yuv writes the same pictures as raw 640x224 YUV 4:2:0 for
// the ffplay comparison in live_latency.sh.
//
//   live_latency [--pictures N] [--yuv FILE]
// prints one JSON line: {"pictures":N,"shown":S,"median_ms":M,"p95_ms":P,"cpu_per_s":C}
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/DemoScene.h"
#include "codec/VideoEncoder.h"
#include "net/Protocol.h"
#include "platform/AudioDevice.h"
#include "playback/LiveView.h"
#include "playback/PlayOutput.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using quillo::LiveView;
using quillo::PlayOutput;

constexpr int kWidth = 640;
constexpr int kHeight = 224;
constexpr int kPicturesPerSecond = 25;
// 16000 / 25 = 640 samples, one byte each, so a sound frame lasts as long as its picture, 40 ms.
constexpr int kSamplesPerPicture = 16000 / kPicturesPerSecond;

// The clock's starting point is arbitrary, so only differences mean anything. Sender and observer
// share one process and one clock, which lets their times be subtracted.
double Ms(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// CPU seconds of every thread of this process except one.
double ProcessCpuExcept(pid_t skip) {
    double total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    // The kernel counts thread times in clock ticks; dividing by ticks per second gives seconds.
    const double tick = double(sysconf(_SC_CLK_TCK));
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        if (atoi(e->d_name) == skip) continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The thread name stands in parentheses and may itself hold spaces or a parenthesis, so
        // the fields are counted from the last one.
        const size_t close = stat.rfind(')');
        // A thread that ended after it was listed yields no text and is passed over.
        if (close == std::string::npos) continue;
        // Fields after the name: state is field 3; utime and stime are 14 and 15.
        std::vector<std::string> fields;
        size_t pos = close + 2;
        while (pos < stat.size()) {
            const size_t next = stat.find(' ', pos);
            fields.push_back(stat.substr(pos, next - pos));
            if (next == std::string::npos) break;
            pos = next + 1;
        }
        // The list starts at field 3, so field n is at index n - 3: utime (14) at 11, stime (15)
        // at 12.
        if (fields.size() > 12) total += (std::stod(fields[11]) + std::stod(fields[12])) / tick;
    }
    closedir(dir);
    return total;
}

// Filled by the observer and read by main, hence the mutex. The times stand in the order of
// display, which main relies on to pair them with the send times.
struct Shown {
    std::mutex mutex;
    std::vector<double> times;
};

void OnShown(void* context, int, uint32_t, const uint8_t*) {
    auto* shown = static_cast<Shown*>(context);
    // Taken before the lock, so waiting for the mutex is not counted as latency.
    const double now = Ms(SteadyClock::now());
    std::lock_guard<std::mutex> lock(shown->mutex);
    shown->times.push_back(now);
}

// send may accept only part of the data, so it is repeated until all is gone. MSG_NOSIGNAL turns a
// closed connection into a false result instead of a signal that would end the bench.
bool SendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 500;
    std::string yuvPath;
    // Arguments are read in pairs, and a last one without a value is ignored. The count is at
    // least 10, also when its text is no number, since atoi then gives 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--pictures") count = std::max(10, atoi(argv[i + 1]));
        if (a == "--yuv") yuvPath = argv[i + 1];
    }

    // The pictures, encoded before anything is timed.
    quillo::DemoScene scene(kWidth, kHeight, 7);
    quillo::VideoEncoder encoder;
    std::vector<uint8_t> picture(scene.PictureBytes()), recon(scene.PictureBytes());
    std::vector<uint8_t> out(quillo::VideoEncoder::kMaxFrameBytes);
    std::vector<std::vector<uint8_t>> frames;
    std::ofstream yuv;
    if (!yuvPath.empty()) yuv.open(yuvPath, std::ios::binary);
    for (int k = 0; k < count; ++k) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "00:%02d:%02d", k / 25 / 60, (k / 25) % 60);
        scene.Draw(0, uint64_t(k) * 40, clock, picture.data());
        quillo::PictureParams p;
        p.codecType = quillo::kCodecZKD;
        p.quantiser = 5;
        // A key picture every 50, which is every 2 s. The others are coded against recon, which
        // still holds the previous picture as decoded, so the pictures must be encoded in order.
        p.key = k % 50 == 0;
        p.sequence = uint16_t(k);
        p.previousYuv = p.key ? nullptr : recon.data();
        p.reconstruction = recon.data();
        const int n = encoder.Encode(p, picture.data(), kWidth, kHeight, out.data(), out.size());
        if (n <= 0) {
            std::fprintf(stderr, "live_latency: encoding failed\n");
            return 1;
        }
        frames.emplace_back(out.begin(), out.begin() + n);
        // The reconstruction is written, not the drawn picture, so the raw file carries the same
        // coding losses as the stream.
        if (yuv) yuv.write(reinterpret_cast<const char*>(recon.data()), std::streamsize(recon.size()));
    }
    yuv.close();
    // Six header bytes, then 640 samples at 128, the middle of the unsigned 8-bit range and thus
    // silence.
    std::vector<uint8_t> sound = {0, 0, 1, quillo::kKindAudioFirst, 0, 0};
    sound.resize(6 + kSamplesPerPicture, 128);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port was left at zero, so the system picks a free one and getsockname reads it back.
    // Listening starts before the viewer connects, so its connection can't be refused for coming
    // early.
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("live_latency: listen");
        return 1;
    }
    const uint16_t port = ntohs(addr.sin_port);

    // Written by the sender without a lock; main reads it only after joining that thread.
    std::vector<double> sent(size_t(count), 0.0);
    std::atomic<pid_t> senderTid{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // Main waits for this id, since its first CPU reading must already leave the sender out.
        senderTid.store(pid_t(syscall(SYS_gettid)));
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        const int one = 1;
        // Without it, small writes could be held back to be merged, and that delay would count as
        // latency.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        uint8_t request[quillo::net::kLoginRequestBytes];
        size_t got = 0;
        // TCP may deliver the login request in pieces; the reply goes out only once it is
        // complete.
        while (got < sizeof request) {
            const ssize_t r = recv(fd, request + got, sizeof request - got, 0);
            if (r <= 0) return;
            got += size_t(r);
        }
        uint8_t reply[16];
        quillo::net::WriteControlHeader(reply, 16, quillo::net::kReplyAccepted);
        std::memcpy(reply + 12, "0000", 4);
        SendAll(fd, reply, sizeof reply);
        // Give the viewer a moment to take the reply before the stream starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto t0 = SteadyClock::now();
        for (int k = 0; k < count; ++k) {
            // Each time is reckoned from t0 and not from the previous send, so delays don't add
            // up: picture 3 is due at 120 ms however late picture 2 was.
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(int64_t(k) * 1000000 / kPicturesPerSecond));
            sent[size_t(k)] = Ms(SteadyClock::now());
            if (!SendAll(fd, frames[size_t(k)].data(), frames[size_t(k)].size())) break;
            if (!SendAll(fd, sound.data(), sound.size())) break;
        }
        // Time for the last pictures to reach the display before main stops waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        done.store(true);
        // Takes whatever the viewer has sent, because closing a socket with unread data resets the
        // connection.
        while (recv(fd, request, sizeof request, MSG_DONTWAIT) > 0) {
        }
        close(fd);
    });

    // Declared before the output and the live view, so it outlives both; the observer holds a
    // pointer to it.
    Shown shown;
    quillo::Clock& clock = quillo::RealClock::Instance();
    PlayOutput output(clock, std::make_unique<quillo::NullAudioDevice>(clock));
    LiveView live(output);
    output.Configure(quillo::Rect{0, 0, 640, 448}, quillo::kAudioUpcm8, 16000, 4);
    live.Configure(quillo::kAudioUpcm8, 16000);
    output.SetMode(quillo::EngineMode::kNetwork, -1);
    output.SetPresentObserver(&OnShown, &shown);
    while (senderTid.load() == 0) std::this_thread::yield();
    // Read after the encoding and before the connection, so the figure covers login and viewing
    // but not the preparation.
    const double cpu0 = ProcessCpuExcept(senderTid.load());
    const auto wall0 = SteadyClock::now();
    if (!live.ConnectDirect("127.0.0.1", port, "")) {
        std::fprintf(stderr, "live_latency: %s\n", live.GetLastError().c_str());
        return 1;
    }
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Read before the players are stopped: a thread that has ended is no longer listed under
    // /proc/self/task, and its time would drop out of the sum.
    const double cpu1 = ProcessCpuExcept(senderTid.load());
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();
    output.StopPlayers();
    sender.join();
    close(listener);

    std::vector<double> latency;
    {
        std::lock_guard<std::mutex> lock(shown.mutex);
        // The k-th picture shown is paired with the k-th sent, which relies on display in sending
        // order without gaps.
        for (size_t k = 0; k < shown.times.size() && k < sent.size(); ++k) latency.push_back(shown.times[k] - sent[k]);
    }
    if (latency.empty()) {
        std::fprintf(stderr, "live_latency: no picture was shown\n");
        return 1;
    }
    std::vector<double> sorted = latency;
    std::sort(sorted.begin(), sorted.end());
    // For 500 pictures the median is element 250 and p95 element 475 of the sorted times.
    const double median = sorted[sorted.size() / 2];
    const double p95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    std::printf("{\"pictures\":%d,\"shown\":%zu,\"median_ms\":%.2f,\"p95_ms\":%.2f,\"cpu_per_s\":%.4f}\n", count,
                latency.size(), median, p95, (cpu1 - cpu0) / wall);
    return 0;
}
