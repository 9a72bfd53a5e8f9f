// The viewer's side of the edges: long scans that must stop when asked, names
// that are not recordings (a FIFO, a device) and settings files that are not
// settings files (a FIFO, a link to /dev/zero, something huge).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/testutil.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Md5.h"
#include "platform/Settings.h"
#include "platform/UserMessages.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"
#include "stream/FrameSource.h"
#include "stream/StreamBuilder.h"

namespace quillo::test {
namespace {

// Runs fn with a bound; a call that does not return in time fails the test, and
// unblock (when given) is called to let it end so the test can finish.
template <typename T>
bool ReturnsInTime(std::function<T()> fn, T& result, const std::function<void()>& unblock = {}) {
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        if (unblock) unblock();
        done.wait();
        return false;
    }
    result = done.get();
    return true;
}

// Opening a FIFO for writing frees anyone blocked opening it for reading.
void FreeReaderOf(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

std::vector<std::string> ReadAll(FrameSource& source, bool backward, int* stops) {
    std::vector<uint8_t> buffer(FrameSource::kBufferSize);
    std::vector<std::string> frames;
    for (;;) {
        const size_t n = backward ? source.ReadPrevious(buffer.data()) : source.ReadNext(buffer.data());
        if (n == 0 && source.Interrupted()) {
            ++*stops;
            continue;
        }
        if (n == 0) return frames;
        frames.push_back(std::to_string(source.GetChannel()) + (source.IsAudio() ? "a" : "v") +
                         Md5Hex(buffer.data(), n));
    }
}

// With the stop flag set every read ends at its first block boundary, and the
// reads that follow go on exactly where it stopped: the same frames come out,
// forwards and backwards, as without it; a frame spread over a megabyte takes
// one read per block instead of one read.
TEST(FrameSourceStop, StoppedScansGoOnWhereTheyStopped) {
    TempDir dir;
    StreamBuilder b;
    b.SetBlockFields(1285750800, 1, 3);
    std::vector<uint8_t> body(200, 0x55);
    body[0] = 1;
    b.AddFrame(kKindKeyPicture, body);
    b.AddAudioFrame(0, body.data(), 100);
    std::vector<uint8_t> zeros(1 << 20, 0);  // a disk's zeroed stretch inside one frame
    b.AddFrame(kKindKeyPicture, zeros);
    body[0] = 2;
    b.AddFrame(kKindUpdatePicture, body);
    b.AddAudioFrame(1, body.data(), 60);
    b.AddFrame(kKindUpdatePicture, nullptr, 0);
    b.Finish();
    const std::string path = dir.File("s.tvf");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.Data().data()), static_cast<std::streamsize>(b.Data().size()));

    for (const bool backward : {false, true}) {
        FrameSource plain, stopped;
        ASSERT_TRUE(plain.Open(path, false));
        ASSERT_TRUE(stopped.Open(path, false));
        plain.SetFormat(kCodecZKB);
        stopped.SetFormat(kCodecZKB);
        std::atomic<bool> stop{true};
        stopped.SetStopFlag(&stop);
        if (backward) {
            plain.Seek(plain.GetSize() - 1);
            stopped.Seek(stopped.GetSize() - 1);
        }
        int none = 0, stops = 0;
        const auto expected = ReadAll(plain, backward, &none);
        const auto got = ReadAll(stopped, backward, &stops);
        EXPECT_EQ(none, 0);
        EXPECT_GE(expected.size(), 5u);
        EXPECT_EQ(got, expected) << (backward ? "backward" : "forward");
        EXPECT_GE(stops, 250) << (backward ? "backward" : "forward");
    }
}

void CountPresent(void* context, int, uint32_t, const uint8_t*) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

// A recording followed by a terabyte of zeros (a DVR disk's empty area): once
// the player is deep in the zeros, Close and Shutdown come back at once rather
// than after the minutes that reading the zeros takes.
TEST(FrameSourceStop, CloseReturnsWhileThePlayerScansZeros) {
    TempDir dir;
    const std::string path = dir.File("zeros.tvf");
    const auto synth = RunCli({"synth", path, "--seconds", "1", "--channels", "1"});
    ASSERT_EQ(synth.exitCode, 0) << synth.err;
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);

    ManualClock clock;
    auto output = std::make_unique<PlayOutput>(clock, std::make_unique<NullAudioDevice>(clock));
    auto player = std::make_unique<FilePlayer>(*output);
    output->Configure(Rect{0, 0, 640, 448}, kAudioUpcm8, 16000, 4);
    player->Configure(kCodecZKB, kAudioUpcm8, 16000, 2);
    output->SetMode(EngineMode::kPlayer, -1);
    std::atomic<int> shown{0};
    output->SetPresentObserver(&CountPresent, &shown);
    ASSERT_EQ(player->OpenSource(path, SourceKind::kFile), 1);
    // Every picture shown and nothing more for a while: the thread is in the zeros.
    int last = -1;
    for (int stable = 0; stable < 30;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int now = shown.load();
        stable = now > 0 && now == last ? stable + 1 : 0;
        last = now;
    }
    const auto start = std::chrono::steady_clock::now();
    player->Close();
    output->StopPlayers();
    const auto waited = std::chrono::steady_clock::now() - start;
    // A guard against the wait for the whole scan, not a measure of speed.
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_FALSE(player->IsSourceOpen());
}

class OddNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo(Fifo().c_str(), 0600), 0);
    }
    std::string Fifo() const { return dir_.File("fifo"); }

    TempDir dir_;
    RecordingMessages messages_;
};

// Nothing but a regular file or a block device is opened as a recording, and
// looking at the name never waits: a FIFO without a writer and an endless
// device are refused at once with "Open Error".
TEST_F(OddNames, OnlyRegularFilesAndBlockDevicesOpenAsRecordings) {
    for (const std::string& name : {Fifo(), std::string("/dev/zero"), std::string("/dev/null")}) {
        messages_.Clear();
        FrameSource source;
        source.SetStatusReport(test::ReportTo(messages_));
        bool opened = true;
        ASSERT_TRUE(ReturnsInTime<bool>([&] { return source.Open(name, false); }, opened,
                                        [&] { FreeReaderOf(Fifo()); }))
            << name << ": the open waited";
        EXPECT_FALSE(opened) << name;
        EXPECT_FALSE(source.IsOpen()) << name;
        EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Open Error"}) << name;
    }
}

// A settings file that is not one is not read: the viewer starts with the
// defaults (and says so on stderr) and does not write over it on exit.
TEST_F(OddNames, SettingsFilesThatAreNotSettingsFilesGiveTheDefaults) {
    ViewerSettings defaults;
    LoadSettingsFile(dir_.File("missing.INI"), defaults);
    IniFile expected;
    SaveSettings(expected, defaults);

    const std::string zero = dir_.File("zero.INI"), huge = dir_.File("huge.INI");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    {
        std::ofstream out(huge);
        out << "[Quillo Viewer]\nVolume=5\n";
        out << std::string(IniFile::kMaxProfileBytes, ';') << "\n";
    }
    for (const std::string& name : {Fifo(), zero, huge}) {
        ViewerSettings s;
        s.volume = 12345;
        bool done = false;
        ASSERT_TRUE(ReturnsInTime<bool>(
            [&] {
                LoadSettingsFile(name, s);
                return true;
            },
            done, [&] { FreeReaderOf(Fifo()); }))
            << name << ": the load waited";
        IniFile got;
        SaveSettings(got, s);
        EXPECT_EQ(got.Text(), expected.Text()) << name;
        bool saved = true;
        ASSERT_TRUE(ReturnsInTime<bool>([&] { return SaveSettingsFile(name, s); }, saved, [&] { FreeReaderOf(Fifo()); }));
        EXPECT_FALSE(saved) << name << " was written over";
    }
    struct stat st {};
    ASSERT_EQ(::lstat(Fifo().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(zero.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_GT(std::filesystem::file_size(huge), IniFile::kMaxProfileBytes);

    // A profile reached through a link is saved into the link's target; the link stays.
    const std::string real = dir_.File("real.INI"), link = dir_.File("link.INI");
    std::ofstream(real) << "[Other]\nKeep=1\n";
    ASSERT_EQ(::symlink("real.INI", link.c_str()), 0);
    ViewerSettings s = defaults;
    s.volume = 7;
    ASSERT_TRUE(SaveSettingsFile(link, s));
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    IniFile back(real);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.GetInt("Other", "Keep", 0), 1);
    EXPECT_EQ(back.GetInt("Quillo Viewer", "Volume", 0), 7);
}

}  // namespace
}  // namespace quillo::test
