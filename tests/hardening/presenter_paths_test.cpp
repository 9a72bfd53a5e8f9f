// The player and `quillo decode` present through the same routine: played
// forwards from the start, the player must hand the display exactly the
// pictures (channel and bytes) that decode lists, on sound recordings of both
// picture kinds and on the damaged ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/AudioDecoder.h"
#include "codec/VideoDecoder.h"
#include "common/testutil.h"
#include "damaged_recordings.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Md5.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"

namespace quillo::test {
namespace {

// Runs a recording through the decode command and through a live player, and compares the two
// picture by picture. The command's output lines become a list of channel, byte count and MD5; an
// observer on the output then hashes each presented picture and checks it against the entry at the
// same position. The observer only collects mismatches, and they are reported once the players are
// stopped. Order matters: the list is complete and the observer installed before the source is
// opened.
struct Listed {
    int channel = -1;
    size_t bytes = 0;
    std::string md5;
};

// Reads the integer right after the quoted name and its colon, so "channel":3 gives 3; a line
// without the key gives -1.
int Field(const std::string& line, const char* name) {
    const std::string key = std::string("\"") + name + "\":";
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

std::vector<Listed> DecodeListing(const std::string& file, int codec) {
    const CliResult r = RunCli({"decode", file, "--codec", std::to_string(codec)});
    EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
    std::vector<Listed> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        Listed l;
        l.channel = Field(line, "channel");
        // One luma byte per pixel and half as much again for chroma: 640 x 448 gives 430,080
        // bytes.
        l.bytes = size_t(Field(line, "width")) * Field(line, "height") * 3 / 2;
        const size_t at = line.find("\"md5\":\"");
        if (at != std::string::npos) l.md5 = line.substr(at + 7, 32);
        out.push_back(l);
    }
    return out;
}

// What the player hands the display, checked picture by picture against the listing.
struct Shown {
    const std::vector<Listed>* expected = nullptr;
    std::atomic<int> count{0};
    std::mutex mutex;
    std::vector<std::string> mismatches;

    static void OnPresent(void* context, int channel, uint32_t, const uint8_t* picture) {
        auto& self = *static_cast<Shown*>(context);
        // Pictures beyond the list are counted too, so the final count shows a surplus as well as
        // a shortfall.
        const int i = self.count.fetch_add(1);
        std::lock_guard<std::mutex> lock(self.mutex);
        if (i >= int(self.expected->size())) {
            self.mismatches.push_back("picture " + std::to_string(i) + " not listed by decode");
            return;
        }
        const Listed& l = (*self.expected)[i];
        uint8_t digest[16];
        // The hash covers as many bytes as the listing gives, so the index must be known to lie in
        // the list first.
        Md5(picture, l.bytes, digest);
        char hex[33];
        for (int k = 0; k < 16; ++k) std::snprintf(hex + 2 * k, 3, "%02x", digest[k]);
        if (channel != l.channel || l.md5 != hex) {
            self.mismatches.push_back("picture " + std::to_string(i) + ": channel " + std::to_string(channel) +
                                      " md5 " + hex + ", decode listed channel " + std::to_string(l.channel) +
                                      " md5 " + l.md5);
        }
    }
};

void ExpectPlayerShowsTheListing(const std::string& file, int codec) {
    const std::vector<Listed> listed = DecodeListing(file, codec);
    ASSERT_FALSE(listed.empty()) << file;
    Shown shown;
    shown.expected = &listed;
    ManualClock clock;
    // Destruction runs in reverse: the player goes before the output it refers to, and both before
    // the clock and the Shown that the observer writes to.
    auto output = std::make_unique<PlayOutput>(clock, std::make_unique<NullAudioDevice>(clock));
    auto player = std::make_unique<FilePlayer>(*output);
    output->Configure(Rect{0, 0, 640, 448}, kAudioUpcm8, 16000, 4);
    player->Configure(codec, kAudioUpcm8, 16000, 2);
    output->SetMode(EngineMode::kPlayer, -1);
    output->Display().SetLayout(output->GetSplit(), 0);
    output->SetPresentObserver(&Shown::OnPresent, &shown);
    ASSERT_EQ(player->OpenSource(file, SourceKind::kFile), 1) << file;
    // The hand-driven clock lets the thread run flat out; the limit only guards against a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const uint64_t sleeps = clock.SleepCount();
    // A pause state alone does not end the wait, so one seen right after opening is not taken for
    // the end. More than 20 further sleeps are needed as well: from a count of 5, at least 26.
    while (std::chrono::steady_clock::now() < end &&
           !(clock.SleepCount() > sleeps + 20 && player->GetState() == kStatePause)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(player->GetState(), kStatePause) << file << ": the player did not reach the end";
    // Stopped before the results are read, because mismatches is read below without its mutex.
    output->StopPlayers();
    // Pictures missing at the end leave no mismatch behind; only the count reveals them.
    EXPECT_EQ(shown.count.load(), int(listed.size())) << file;
    for (const std::string& m : shown.mismatches) ADD_FAILURE() << file << ": " << m;
}

TEST(PresenterPaths, PlayerShowsWhatDecodeLists) {
    TempDir dir;
    ASSERT_EQ(MakeDamagedRecordings(dir), "");
    // Type 5 pairs the channels into two-channel pictures, handed over as halves.
    ASSERT_EQ(RunCli({"synth", dir.File("pairs.tvf"), "--seconds", "3", "--channels", "4", "--codec", "5",
                      "--audio"})
                  .exitCode,
              0);
    const struct {
        const char* file;
        int codec;
    } cases[] = {
        {"good.tvf", kCodecZKB},
        {"pairs.tvf", kCodecZKE3},
        {"corrupt.tvf", kCodecZKB},
        {"truncated.tvf", kCodecZKB},
        {"late-one-block.tvf", kCodecZKB},
    };
    // A failed ASSERT in the helper returns from the helper only, so the recordings after it are
    // still checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectPlayerShowsTheListing(dir.File(c.file), c.codec);
    }
}

}  // namespace
}  // namespace quillo::test
