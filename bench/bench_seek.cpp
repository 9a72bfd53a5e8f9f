// Two figures of the viewer's player on the real clock:
//  - drift at 1x: wall time for 60 s of a 4-channel recording, paced by the pictures (no sound)
//    and by the sound device (SDL; its dummy driver when no other is set);
//  - a paused seek to the pictures shown: from GoTo to the last channel's picture handed to the
//    display, beside mpv's paused exact seek on an MPEG-1 file of the same size, rate and key
//    spacing (`mpv --pause` and `seek ... absolute+exact` through its IPC socket, until its
//    playback-restart event), same run.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"
#include "stream/FrameSource.h"

namespace {

using quillo::FilePlayer;
using quillo::PlayOutput;
using Steady = std::chrono::steady_clock;

// Drift waits for the first picture of recorded second 61, counted from the first one seen, so 60
// s of recording would be too short. MpvSeeks is given the same length to turn its fractions into
// seconds.
constexpr int kSeconds = 62;
constexpr int kSeeks = 40;

// The bench looks for the quillo tool beside its own binary. readlink writes no terminating zero,
// so the string is built from the returned length. If the link can't be read, "./x" is cut at its
// slash and the current directory is used.
std::string Dir() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
    return dir.substr(0, dir.rfind('/'));
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Takes its own copy to sort, so the caller's order is kept, and picks the nearest rank without
// interpolation. With 40 values, p = 0.5 gives index 20 (19.5 + 0.5) and p = 0.95 gives index 37
// (37.55 cut). There must be at least one value, as size() - 1 wraps round at zero.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// What the present observer leaves for the waiting function. OurSeeks only needs the count in
// shown and leaves player null; Drift sets player and waits for the two time stamps.
struct Watch {
    std::atomic<int> shown{0};
    std::atomic<uint32_t> second{0};
    Steady::time_point firstOf1{}, firstOf61{};
    uint32_t start = 0;
    FilePlayer* player = nullptr;
    static void OnPresent(void* self, int, uint32_t, const uint8_t*) {
        auto* w = static_cast<Watch*>(self);
        // Counted before the player check, so pictures are counted even when no player is set.
        w->shown.fetch_add(1);
        quillo::SystemTime t{};
        if (!w->player || !w->player->GetFrameTime(t)) return;
        const uint32_t s = quillo::SystemTimeToBlockTime(t);
        // Zero means that no picture has been seen yet. If the first picture belongs to second
        // 1000, the stamps are taken at 1001 and 1061. Starting one second late keeps the player's
        // start-up out of the figure.
        if (w->start == 0) w->start = s;
        // Many pictures of four channels fall in the same second; a stamp still at its default
        // value marks the first of them, and later ones leave it alone.
        if (s == w->start + 1 && w->firstOf1 == Steady::time_point{}) w->firstOf1 = Steady::now();
        if (s == w->start + 61 && w->firstOf61 == Steady::time_point{}) w->firstOf61 = Steady::now();
    }
};

// Shared by Drift and OurSeeks, so both figures come from the same codec, sound format and
// four-channel layout.
void Configure(PlayOutput& output, FilePlayer& player) {
    output.Configure(quillo::Rect{0, 0, 640, 448}, quillo::kAudioUpcm8, 16000, 4);
    player.Configure(quillo::kCodecZKB, quillo::kAudioUpcm8, 16000, 2);
    output.SetMode(quillo::EngineMode::kPlayer, -1);
    output.Display().SetLayout(4, 0);
}

// kPictures gets a sound device whose opening fails, kNominalDevice the same device working, and
// kSdl no device from the bench at all.
enum class Pace { kPictures, kSdl, kNominalDevice };

// Wall seconds for recorded seconds 1 to 61.
double Drift(const std::string& path, Pace pace) {
    std::unique_ptr<quillo::AudioDevice> device;
    if (pace != Pace::kSdl) {
        // A device that plays exactly the nominal rate by the real clock, or none at all.
        auto null = std::make_unique<quillo::NullAudioDevice>(quillo::RealClock::Instance());
        // With the device failing to open there is no sound to follow, which leaves the pacing to
        // the pictures.
        if (pace == Pace::kPictures) null->SetFailing(quillo::NullAudioDevice::kOpen, true);
        device = std::move(null);
    }
    // For kSdl the pointer is still null here. The player is built on the output and declared
    // after it, so it is destroyed first.
    PlayOutput output(quillo::RealClock::Instance(), std::move(device));
    FilePlayer player(output);
    Configure(output, player);
    output.SetMute(false);
    Watch w;
    w.player = &player;
    output.SetPresentObserver(&Watch::OnPresent, &w);
    if (!player.OpenSource(path, quillo::SourceKind::kFile)) return -1;
    // Seconds 1 to 61 play in real time, so 90 s leaves roughly half a minute for start-up and
    // drift. Past that the run counts as unfinished and returns -1, which main prints as such.
    const auto deadline = Steady::now() + std::chrono::seconds(90);
    while (w.firstOf61 == Steady::time_point{} && Steady::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    player.Close();
    if (w.firstOf61 == Steady::time_point{}) return -1;
    return std::chrono::duration<double>(w.firstOf61 - w.firstOf1).count();
}

// Returns one time in milliseconds per fraction, or an empty vector when the recording can't be
// opened.
std::vector<double> OurSeeks(const std::string& path, const std::vector<double>& fractions) {
    PlayOutput output(quillo::RealClock::Instance());
    FilePlayer player(output);
    Configure(output, player);
    Watch w;
    output.SetPresentObserver(&Watch::OnPresent, &w);
    std::vector<double> ms;
    if (!player.OpenSource(path, quillo::SourceKind::kFile)) return ms;
    while (!player.Index().ReachedEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The index has reached its end by now, so building it doesn't compete with the timed seeks.
    player.Pause();
    while (player.GetState() != quillo::kStatePause) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (double f : fractions) {
        // Read before GoTo: a picture shown between the call and a later reading would be missed,
        // and the wait for four more would not end.
        const int before = w.shown.load();
        const auto t0 = Steady::now();
        // The fraction is taken of the recording's size here and of the duration for mpv, so both
        // players seek to about the same relative place.
        player.GoTo(uint64_t(f * double(player.GetSize())));
        // Every channel's picture there is handed to the display.
        while (w.shown.load() < before + 4) std::this_thread::yield();
        // The wait above yields instead of sleeping, so no sleep interval is added to the measured
        // time.
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
        // The same gap as between mpv's seeks, outside the timed part.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    player.Close();
    return ms;
}

// Owns one mpv process and the connection to its IPC socket. Start must succeed before Send or
// WaitFor is used; the destructor ends the process.
class Mpv {
public:
    bool Start(const std::string& file, const std::string& socketPath) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string ipc = "--input-ipc-server=" + socketPath;
            // The null outputs keep window and sound device out of the peer's figure. execlp
            // returns only if mpv could not be started.
            execlp("mpv", "mpv", "--no-config", "--pause", "--vo=null", "--ao=null", "--really-quiet", ipc.c_str(),
                   file.c_str(), static_cast<char*>(nullptr));
            // _exit skips the exit handlers and stdio buffers the child inherited from the bench,
            // which exit would run and flush a second time.
            _exit(127);
        }
        // The socket appears only once mpv is up, so connecting is retried for about 5 s (200
        // times 25 ms), each time with a fresh socket. If mpv is not installed, all tries fail and
        // the result is false.
        for (int i = 0; i < 200; ++i) {
            fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
            if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    ~Mpv() {
        if (fd_ >= 0) {
            // Sent before waitpid, because a paused mpv would not end by itself and the wait would
            // block.
            Send("{\"command\":[\"quit\"]}\n");
            close(fd_);
        }
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    void Send(const std::string& line) { (void)!write(fd_, line.data(), line.size()); }
    // Reads lines until one contains `what`.
    bool WaitFor(const char* what) {
        // One read may bring several lines or part of one. Complete lines are taken from the
        // buffer first and the rest stays for the next call. A matched line is removed, so the
        // same event can't answer two seeks.
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.find(what) != std::string::npos) return true;
                continue;
            }
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            // End of stream or a read error: mpv is gone, and MpvSeeks stops with the times it
            // has.
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

std::vector<double> MpvSeeks(const std::string& file, double duration, const std::vector<double>& fractions) {
    std::vector<double> ms;
    const std::string socketPath = "/tmp/quillo_bench_mpv_" + std::to_string(getpid()) + ".sock";
    Mpv mpv;
    if (!mpv.Start(file, socketPath)) return ms;
    // The file is loaded and its first picture decoded before the first seek.
    mpv.Send("{\"command\":[\"seek\",\"0\",\"absolute+exact\"]}\n");
    mpv.WaitFor("playback-restart");
    for (double f : fractions) {
        const auto t0 = Steady::now();
        // A fraction of 0.5 of 62 s is sent as 31.000000 seconds.
        mpv.Send("{\"command\":[\"seek\",\"" + std::to_string(f * duration) + "\",\"absolute+exact\"]}\n");
        if (!mpv.WaitFor("playback-restart")) break;
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Removes only the name; the open connection goes on working, so the destructor can still send
    // its quit.
    unlink(socketPath.c_str());
    return ms;
}

}  // namespace

int main() {
    // Set before any player exists, so the device opened later sees it. A driver chosen by the
    // user is kept.
    setenv("SDL_AUDIODRIVER", getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "dummy", 1);
    const std::string dir = Dir();
    const std::string base = "/tmp/quillo_bench_seek_" + std::to_string(getpid());
    const std::string silent = base + "_silent.tvf";
    const std::string sound = base + "_sound.tvf";
    const std::string mpg = base + ".mpg";
    const std::string synth = "'" + dir + "/quillo' synth ";
    if (!Run(synth + "'" + silent + "' --seconds " + std::to_string(kSeconds) + " --channels 4 > /dev/null") ||
        !Run(synth + "'" + sound + "' --seconds " + std::to_string(kSeconds) + " --channels 4 --audio > /dev/null")) {
        std::fprintf(stderr, "bench_seek: quillo synth failed\n");
        return 1;
    }
    // The peer's file: the four 640 x 272 cameras as one 1280 x 544 picture, 25 a second, a key
    // picture every 2 s (as each camera of the demo has), no B pictures.
    const bool haveMpeg = Run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1280x544:rate=25 -t " +
                              std::to_string(kSeconds) + " -c:v mpeg1video -q:v 4 -bf 0 -g 50 -an '" + mpg + "'");

    // A fixed seed gives the same positions in every run, and the range stays clear of both ends:
    // 1.24 s to 58.9 s of the 62.
    std::mt19937 random(19);
    std::uniform_real_distribution<double> where(0.02, 0.95);
    std::vector<double> fractions(kSeeks);
    for (double& f : fractions) f = where(random);

    // The two players are measured one after the other, and before the drift threads start, so
    // they don't take processor time from each other.
    const std::vector<double> ours = OurSeeks(silent, fractions);
    const std::vector<double> theirs = haveMpeg ? MpvSeeks(mpg, double(kSeconds), fractions) : std::vector<double>{};
    std::printf("paused seek to the pictures shown, %d seeks      median      p95\n", kSeeks);
    if (!ours.empty()) {
        std::printf("  quillo player (exact, 4 x 640x272)      %8.1f ms %8.1f ms\n", Percentile(ours, 0.5),
                    Percentile(ours, 0.95));
    }
    if (!theirs.empty()) {
        std::printf("  mpv --pause, seek absolute+exact (MPEG-1 1280x544) %6.1f ms %8.1f ms\n",
                    Percentile(theirs, 0.5), Percentile(theirs, 0.95));
        std::printf("  ratio quillo / mpv                      %8.2f    %8.2f\n",
                    Percentile(ours, 0.5) / Percentile(theirs, 0.5), Percentile(ours, 0.95) / Percentile(theirs, 0.95));
    } else {
        std::printf("  mpv or ffmpeg not available: no peer figure\n");
    }

    // The three runs take about a minute each in real time, so they go side by side. Each writes
    // its own element, and the array is read only after both joins.
    double drift[3] = {-1, -1, -1};
    std::thread sdl([&] { drift[1] = Drift(sound, Pace::kSdl); });
    std::thread nominal([&] { drift[2] = Drift(sound, Pace::kNominalDevice); });
    drift[0] = Drift(silent, Pace::kPictures);
    sdl.join();
    nominal.join();
    const char* const names[3] = {"paced by the pictures (no sound)", "paced by the sound, SDL device",
                                  "paced by the sound, device at the nominal rate"};
    std::printf("drift at 1x over 60 s of recording (wall time / 60 s - 1)\n");
    for (int i = 0; i < 3; ++i) {
        if (drift[i] < 0) {
            std::printf("  %-48s   (did not finish)\n", names[i]);
        } else {
            // A run of 60.06 s prints as +0.100 %; a positive figure means playback slower than
            // real time.
            std::printf("  %-48s %+7.3f %%\n", names[i], (drift[i] / 60.0 - 1) * 100);
        }
    }
    std::remove(silent.c_str());
    std::remove(sound.c_str());
    std::remove(mpg.c_str());
    return 0;
}
