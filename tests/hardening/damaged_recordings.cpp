/*
 * Makes one healthy recording by running the command line tool, then derives the damaged copies
 * from its bytes in memory and writes each into the given directory. Writes are chained through
 * one flag, so the first failure skips the later ones and is reported at the end. A single
 * fixed-seed generator supplies all random bytes in turn, so adding or moving a draw changes the
 * contents of the files made after it.
 */
#include "damaged_recordings.h"

#include <sys/stat.h>

#include <random>
#include <vector>

#include "stream/StreamBlock.h"
#include "stream/StreamBuilder.h"

namespace quillo::test {

std::string MakeDamagedRecordings(const TempDir& dir) {
    auto path = [&](const char* name) { return dir.File(name); };
    const CliResult made = RunCli({"synth", path("good.tvf"), "--seconds", "3", "--channels", "2", "--audio"});
    if (made.exitCode != 0) return "quillo synth failed: " + made.err;
    const std::vector<unsigned char> bytes = ReadFileBytes(path("good.tvf"));
    const std::vector<uint8_t> good(bytes.begin(), bytes.end());
    if (good.size() < 16 * kBlockSize) return "the demo recording is too short";
    std::mt19937 rng(11);
    bool ok = WriteWholeFile(path("empty.tvf"), {});
    // mkfifo fails when the name already exists, so the directory must not hold a pipe from an
    // earlier call.
    if (mkfifo(path("pipe").c_str(), 0600) != 0) return "mkfifo failed";

    std::vector<uint8_t> noise(64 * 1024);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    ok = ok && WriteWholeFile(path("random.bin"), noise);
    std::vector<uint8_t> soup;
    const uint8_t kinds[] = {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0x00, 0x3A};
    // The last round may overshoot: from 65,535 bytes it can add 4 + 399, giving 65,938 at most.
    while (soup.size() < 64 * 1024) {
        for (uint8_t b : {uint8_t{0}, uint8_t{0}, uint8_t{1}, kinds[rng() % 8]}) soup.push_back(b);
        for (size_t n = rng() % 400; n > 0; --n) soup.push_back(static_cast<uint8_t>(rng()));
    }
    ok = ok && WriteWholeFile(path("startcodes.bin"), soup);

    const std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2 + 1234);
    ok = ok && WriteWholeFile(path("truncated.tvf"), cut);
    // If half the recording is a multiple of 512, the extra 1234 bytes end 210 into a sector, and
    // dropping two leaves 208.
    std::vector<uint8_t> diskCut(cut.begin(), cut.end() - 2);
    if (diskCut.size() % 512 == 0) return "the cut-off disk image ends on a sector";
    SwapBytePairs(diskCut.data(), diskCut.size());
    ok = ok && WriteWholeFile(path("truncated.img"), diskCut);

    // Rounds down to a block start: 33 blocks give block 16.
    const size_t mid = good.size() / kBlockSize / 2 * kBlockSize;
    ok = ok && WriteWholeFile(path("before-corrupt.tvf"), std::vector<uint8_t>(good.begin(), good.begin() + mid));
    std::vector<uint8_t> corrupt = good;
    for (size_t i = 0; i < kBlockSize; ++i) corrupt[mid + i] = static_cast<uint8_t>(rng());
    ok = ok && WriteWholeFile(path("corrupt.tvf"), corrupt);

    std::vector<uint8_t> late = good, lateOne = good;
    for (size_t b = 0; b < late.size(); b += kBlockSize) {
        // Block 0 gets 2147483648 and block 1 gets 2147484625, stored high byte first.
        const uint32_t t = 0x80000000u + static_cast<uint32_t>(b / kBlockSize) * 977u;
        for (int i = 0; i < 4; ++i) late[b + i] = static_cast<uint8_t>(t >> (24 - 8 * i));
        // Computed after the time bytes are in place, because they are part of its input.
        late[b + 7] = HeaderCheck(late.data() + b, 7);
    }
    for (int i = 0; i < 4; ++i) lateOne[mid + i] = 0xFF;
    ok = ok && WriteWholeFile(path("late.tvf"), late);
    ok = ok && WriteWholeFile(path("late-one-block.tvf"), lateOne);

    // Sound frames far larger than the player's 8 KiB conversion buffer, then a
    // start code so that the last one is delivered too.
    std::vector<uint8_t> loud = good;
    StreamBuilder more(true);
    more.SetBlockFields(1285750803u, 1, 4);
    std::vector<uint8_t> samples(kMaxFrameSize + 100);
    for (auto& b : samples) b = static_cast<uint8_t>(rng());
    more.AddAudioFrame(0, samples.data(), 20000);
    more.AddAudioFrame(1, samples.data(), 4097);
    more.AddAudioFrame(0, samples.data(), samples.size());
    more.AddAudioFrame(1, samples.data(), 16);
    more.Finish(0);
    loud.insert(loud.end(), more.Data().begin(), more.Data().end());
    ok = ok && WriteWholeFile(path("big-sound.tvf"), loud);
    return ok ? "" : "a file could not be written";
}

}  // namespace quillo::test
