// The recorder against the recorded-stream layout: block cuts, header contents,
// the network-picture header rewrite, the key-picture rule, padding, a
// recording read back through the frame source, sound of every level read back
// sample for sample, and the file as evidence: under its name from the start,
// whole blocks only, never over another file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "codec/VideoDecoder.h"
#include "export/StreamRecorder.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"
#include "common/testutil.h"

namespace quillo {
namespace {

using test::ReadFileBytes;
using test::TempDir;

constexpr uint32_t kPinnedTime = 0x4B915A13;  // 2010-03-05 19:03:15 UTC

// A live (type 2) picture: start code F8, header byte, sequence number, then
// filler that holds no start code.
std::vector<uint8_t> LivePicture(size_t length, bool key, uint16_t sequence, uint8_t quantiser = 3) {
    std::vector<uint8_t> f(length, 0x5A);
    f[0] = 0;
    f[1] = 0;
    f[2] = 1;
    f[3] = kKindUpdatePicture;
    f[4] = uint8_t((key ? 0x80 : 0) | (quantiser << 3));
    f[5] = uint8_t(sequence >> 8);
    f[6] = uint8_t(sequence);
    for (size_t i = 7; i < length; ++i) f[i] = uint8_t(0x20 + (i * 7) % 200);
    return f;
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.Init(kCodecZKD, kCodecZKB, 1);
        recorder.SetTimeSource([] { return kPinnedTime; });
        path = dir.File("rec.TVF");
    }

    bool Video(size_t length, bool key, uint16_t sequence) {
        std::vector<uint8_t> f = LivePicture(length, key, sequence);
        return recorder.WriteVideo(f.data(), f.size());
    }

    std::vector<uint8_t> StopAndRead() {
        EXPECT_TRUE(recorder.Stop()) << recorder.LastError();
        return ReadFileBytes(path);
    }

    // The payload bytes with every block header left out.
    static std::vector<uint8_t> Payload(const std::vector<uint8_t>& file) {
        std::vector<uint8_t> out;
        for (size_t b = 0; b + kBlockSize <= file.size(); b += kBlockSize)
            out.insert(out.end(), file.begin() + b + kBlockHeaderSize, file.begin() + b + kBlockSize);
        return out;
    }

    TempDir dir;
    StreamRecorder recorder;
    std::string path;
};

TEST_F(RecorderTest, NothingIsWrittenBeforeTheFirstKeyPicture) {
    ASSERT_TRUE(recorder.Start(path));
    // The recording is under its own name from the start, and nothing else is made.
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"rec.TVF"});
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_FALSE(Video(400, false, 1));
    EXPECT_FALSE(recorder.WriteAudio(std::vector<uint8_t>(64, 0x80).data(), 64));
    EXPECT_EQ(recorder.BytesWritten(), 0u);
    EXPECT_TRUE(StopAndRead().empty());
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"rec.TVF"});

    // A key picture starts the writing; the update pictures after it are kept.
    path = dir.File("second.TVF");
    ASSERT_TRUE(recorder.Start(path));
    EXPECT_FALSE(Video(400, false, 2));
    EXPECT_TRUE(Video(400, true, 3));
    EXPECT_TRUE(Video(400, false, 4));
    EXPECT_EQ(recorder.PicturesWritten(), 2u);
    EXPECT_EQ(recorder.BytesWritten(), 8u + 800u);
}

TEST_F(RecorderTest, FramesAreCutAtBlockBoundaries) {
    ASSERT_TRUE(recorder.Start(path));
    // A 10,000-byte picture at a block boundary: 8 + 4088, 8 + 4088, 8 + 1824.
    std::vector<uint8_t> big = LivePicture(10000, true, 1);
    ASSERT_TRUE(recorder.WriteVideo(big.data(), big.size()));
    EXPECT_EQ(recorder.BytesWritten(), 10024u);
    // Fill the third block up to 4090 bytes; a 100-byte picture then puts 6
    // bytes there and 94 after the next block header.
    const size_t fill = 4090 - (10024 - 2 * kBlockSize);
    std::vector<uint8_t> filler = LivePicture(fill, false, 2);
    ASSERT_TRUE(recorder.WriteVideo(filler.data(), filler.size()));
    ASSERT_EQ(recorder.BytesWritten() % kBlockSize, 4090u);
    std::vector<uint8_t> small = LivePicture(100, false, 3);
    ASSERT_TRUE(recorder.WriteVideo(small.data(), small.size()));
    EXPECT_EQ(recorder.BytesWritten(), 3 * kBlockSize + 8 + 94);

    const std::vector<uint8_t> file = StopAndRead();
    ASSERT_EQ(file.size(), 4 * kBlockSize);
    // The frames sit one after another in the payload, headers never inside.
    std::vector<uint8_t> expected = big;
    expected.insert(expected.end(), filler.begin(), filler.end());
    expected.insert(expected.end(), small.begin(), small.end());
    const std::vector<uint8_t> payload = Payload(file);
    ASSERT_GE(payload.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), payload.begin()));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 3 * kBlockSize + 8, file.begin() + 3 * kBlockSize + 8 + 94),
              std::vector<uint8_t>(small.begin() + 6, small.end()));
}

TEST_F(RecorderTest, StopPadsTheLastBlockWithZeros) {
    ASSERT_TRUE(recorder.Start(path));
    ASSERT_TRUE(Video(5000 - 16, true, 1));  // 5000 bytes with the two block headers
    ASSERT_EQ(recorder.BytesWritten(), 5000u);
    const std::vector<uint8_t> file = StopAndRead();
    ASSERT_EQ(file.size(), 8192u);
    EXPECT_EQ(std::count(file.begin() + 5000, file.end(), 0), 3192);
    EXPECT_EQ(recorder.BytesWritten(), 8192u);
}

TEST_F(RecorderTest, BlockHeaderCarriesTimeWordSpacingAndCheck) {
    recorder.SetTimeSource([] { return 0u; });
    ASSERT_TRUE(recorder.Start(path));
    ASSERT_TRUE(Video(64, true, 0));  // first picture after a fresh recorder: spacing 0 -> 1
    std::vector<uint8_t> file = StopAndRead();
    ASSERT_EQ(file.size(), kBlockSize);
    // Time 0, block word 1 (the sound stored as received), spacing 1.
    const std::vector<uint8_t> header(file.begin(), file.begin() + 8);
    const uint8_t seven[7] = {0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(header, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1, HeaderCheck(seven, 7)}));
    // The checksum itself: 00 00 00 00 00 01 00 gives 0x1E.
    const uint8_t known[7] = {0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(HeaderCheck(known, 7), 0x1E);

    // Types 4 and 5 keep time and word little-endian.
    StreamRecorder le;
    le.Init(kCodecZKD, kCodecZKE2, 1);
    le.SetTimeSource([] { return 0x01020304u; });
    const std::string lePath = dir.File("le.TVF");
    ASSERT_TRUE(le.Start(lePath));
    std::vector<uint8_t> f = LivePicture(64, true, 1);
    ASSERT_TRUE(le.WriteVideo(f.data(), f.size()));
    ASSERT_TRUE(le.Stop());
    file = ReadFileBytes(lePath);
    ASSERT_EQ(file.size(), kBlockSize);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 6), (std::vector<uint8_t>{4, 3, 2, 1, 1, 0}));
}

TEST_F(RecorderTest, PictureSpacingFollowsSequenceNumbers) {
    struct Case {
        uint16_t previous, last;
        uint32_t spacing;
    } cases[] = {
        {100, 103, 3},
        {100, 101, 1},
        {100, 100, 1},
        {100, 228, 128},  // only the low 7 bits reach a header (0)
        // Going backwards or wrapping gives a 32-bit distance past the limit.
        {65535, 2, 0x80000001u},
        {103, 100, 0x80000001u},
    };
    int n = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(recorder.Start(dir.File("spacing" + std::to_string(n++) + ".TVF")));
        ASSERT_TRUE(Video(64, true, c.previous));
        ASSERT_TRUE(Video(64, true, c.last));
        EXPECT_EQ(recorder.PictureSpacing(), c.spacing) << c.previous << " -> " << c.last;
        ASSERT_TRUE(recorder.Stop());
    }
    // The spacing reaches the header of the next block started.
    ASSERT_TRUE(recorder.Start(path));
    ASSERT_TRUE(Video(64, true, 10));
    ASSERT_TRUE(Video(kBlockSize, true, 13));
    const std::vector<uint8_t> file = StopAndRead();
    ASSERT_EQ(file.size(), 2 * kBlockSize);
    EXPECT_EQ(file[kBlockSize + 6], 3);
}

TEST_F(RecorderTest, NetworkHeaderIsRewrittenForTheRecordingCodec) {
    struct Case {
        int split;
        bool key;
        uint16_t sequence;
        uint8_t kind, b4, b5;
    } cases[] = {
        // Quantiser 3 moves from bits 3-6 to the high nibble; key pictures become F9.
        {1, true, 0x1234, kKindKeyPicture, 0x30, 0x12},
        {1, false, 0x1234, kKindUpdatePicture, 0x30, 0x12},
        {16, true, 0x1234, kKindKeyPicture, 0x30, 0x02},
    };
    int n = 0;
    for (const Case& c : cases) {
        StreamRecorder r;
        r.Init(kCodecZKD, kCodecZKB, c.split);
        ASSERT_TRUE(r.Start(dir.File("rewrite" + std::to_string(n++) + ".TVF")));
        std::vector<uint8_t> key = LivePicture(64, true, 1);
        ASSERT_TRUE(r.WriteVideo(key.data(), key.size()));
        std::vector<uint8_t> f = LivePicture(64, c.key, c.sequence);
        ASSERT_TRUE(r.WriteVideo(f.data(), f.size()));
        EXPECT_EQ(f[3], c.kind);
        EXPECT_EQ(f[4], c.b4);
        EXPECT_EQ(f[5], c.b5);
        EXPECT_EQ(f[6], 0x34);
        ASSERT_TRUE(r.Stop());
        // The rewritten header decodes as a type-6 picture of the same quantiser.
        VideoDecoder dec;
        dec.Reset(kCodecZKB);
        dec.ParseHeader(f.data(), f.size());
        EXPECT_EQ(dec.IsKey(), c.key);
    }
}

TEST_F(RecorderTest, RecordingReadsBackFrameForFrameWithEverySample) {
    ASSERT_TRUE(recorder.Start(path));
    std::vector<std::vector<uint8_t>> sent;
    std::vector<bool> audio;
    // Sound frames of every size that matters: empty, two samples, one that
    // lands its start code across a block boundary, one longer than a block.
    const size_t soundSizes[] = {2, 0, 320, 4100, 1, 3000, 2, 640};
    uint16_t sequence = 7;
    for (size_t i = 0; i < 40; ++i) {
        std::vector<uint8_t> pic = LivePicture(700 + 97 * i, i % 10 == 0, sequence++);
        ASSERT_TRUE(recorder.WriteVideo(pic.data(), pic.size()));
        sent.push_back(pic);  // as rewritten
        audio.push_back(false);
        std::vector<uint8_t> samples(soundSizes[i % 8]);
        for (size_t s = 0; s < samples.size(); ++s) samples[s] = uint8_t(0x80 + (s * 13 + i) % 90);
        ASSERT_TRUE(recorder.WriteAudio(samples.data(), samples.size()));
        // An empty sound frame is written, but readers pass over it.
        if (samples.empty()) continue;
        sent.push_back(samples);
        audio.push_back(true);
    }
    // One more picture, so that the last sound frame is ended by a start code.
    std::vector<uint8_t> last = LivePicture(100, false, sequence);
    ASSERT_TRUE(recorder.WriteVideo(last.data(), last.size()));
    EXPECT_EQ(recorder.SoundFramesWritten(), 40u);
    ASSERT_TRUE(recorder.Stop());

    FrameSource source;
    ASSERT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKB);
    std::vector<uint8_t> buffer(FrameSource::kBufferSize);
    for (size_t i = 0; i < sent.size(); ++i) {
        const size_t n = source.ReadNext(buffer.data());
        ASSERT_GT(n, 0u) << "frame " << i;
        ASSERT_EQ(source.IsAudio(), audio[i]) << "frame " << i;
        // The sound is stored as it came, and the blocks say so.
        if (audio[i]) {
            ASSERT_FALSE(source.AudioIsOffset());
        }
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), sent[i]) << "frame " << i;
        if (audio[i]) {
            EXPECT_EQ(source.GetChannel(), 0);
        }
    }
}

TEST_F(RecorderTest, RefusalsAndMisuse) {
    EXPECT_FALSE(recorder.Stop());
    EXPECT_FALSE(recorder.Start(dir.File("missing/rec.TVF")));
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_NE(recorder.LastError().find("cannot create"), std::string::npos) << recorder.LastError();

    ASSERT_TRUE(recorder.Start(path));
    EXPECT_FALSE(recorder.Start(dir.File("other.TVF")));
    EXPECT_EQ(recorder.FileName(), path);
    ASSERT_TRUE(Video(100, true, 1));
    ASSERT_TRUE(recorder.Stop());

    // A recording is never made over a file, not even an earlier recording.
    const std::vector<uint8_t> before = ReadFileBytes(path);
    ASSERT_EQ(before.size(), kBlockSize);
    EXPECT_FALSE(recorder.Start(path));
    EXPECT_TRUE(recorder.NameTaken());
    EXPECT_NE(recorder.LastError().find("already exists"), std::string::npos) << recorder.LastError();
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(recorder.IsRecording());

    for (int type : {kCodecZKA, kCodecZKC, kCodecZKD, kCodecZKE}) {
        StreamRecorder r;
        r.Init(kCodecZKD, type, 1);
        EXPECT_FALSE(r.Start(dir.File("t.TVF"))) << type;
        EXPECT_NE(r.LastError().find("not supported"), std::string::npos);
    }
    // A disk with less free space than asked for is refused before a file is made.
    StreamRecorder full;
    full.Init(kCodecZKD, kCodecZKB, 1);
    full.SetMinimumFreeSpace(uint64_t(1) << 62);
    EXPECT_FALSE(full.Start(dir.File("full.TVF")));
    EXPECT_NE(full.LastError().find("free on the disk"), std::string::npos) << full.LastError();
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"rec.TVF"});
}

TEST_F(RecorderTest, ASecondRecordingUnderTheSameNameGetsTheNextNumber) {
    const std::string name = dir.File("20100305-140307.TVF");
    std::ofstream(name) << "earlier";
    ASSERT_TRUE(recorder.StartNumbered(name));
    EXPECT_EQ(recorder.FileName(), dir.File("20100305-140307-2.TVF"));
    ASSERT_TRUE(recorder.Stop());
    // Started again in the same second: the next name.
    ASSERT_TRUE(recorder.StartNumbered(name));
    EXPECT_EQ(recorder.FileName(), dir.File("20100305-140307-3.TVF"));
    ASSERT_TRUE(recorder.Stop());
    EXPECT_EQ(ReadFileBytes(name), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_EQ(test::ListDir(dir.Path()),
              (std::vector<std::string>{"20100305-140307-2.TVF", "20100305-140307-3.TVF", "20100305-140307.TVF"}));
    // Any other failure is not tried under another name.
    EXPECT_FALSE(recorder.StartNumbered(dir.File("missing/rec.TVF")));
    EXPECT_FALSE(recorder.NameTaken());
}

TEST_F(RecorderTest, WriteErrorEndsTheRecordingAndKeepsWhatWasWritten) {
    // A file-size limit makes the writes fail the way a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    ASSERT_TRUE(recorder.Start(path));
    int written = 0;
    for (int i = 0; i < 100 && recorder.IsRecording(); ++i) written += Video(4000, true, uint16_t(i));
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_TRUE(recorder.Failed());
    EXPECT_NE(recorder.LastError().find(path + ": write failed: file too large"), std::string::npos)
        << recorder.LastError();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 100);
    // The file has its name and holds whole blocks of what reached it, and says
    // no more than it holds; nothing more is written.
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"rec.TVF"});
    const uint64_t size = std::filesystem::file_size(path);
    EXPECT_EQ(size, 64u * 1024u);
    EXPECT_EQ(recorder.FileBytes(), size);
    EXPECT_LT(recorder.FilePictures(), recorder.PicturesWritten());
    FrameSource source;
    ASSERT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKB);
    uint64_t readable = 0;
    while (source.ReadNext(nullptr) > 0) ++readable;
    // Every picture counted is whole in the file (the one cut off by the full
    // disk begins there, and ends the one before it).
    EXPECT_EQ(readable, recorder.FilePictures());
    EXPECT_FALSE(Video(100, true, 200));
    EXPECT_FALSE(recorder.Stop());

    // The next recording starts afresh.
    ASSERT_TRUE(recorder.Start(dir.File("next.TVF")));
    EXPECT_FALSE(recorder.Failed());
    EXPECT_EQ(recorder.LastError(), "");
    EXPECT_TRUE(recorder.Stop());
}

TEST_F(RecorderTest, LowFreeSpaceStopsTheRecordingWithItsBlocksWhole) {
    ASSERT_TRUE(recorder.Start(path));
    ASSERT_TRUE(Video(3000, true, 1));
    // Whatever the disk holds now, asking for a GiB more than is free is below the minimum.
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(dir.Path().c_str(), &vfs), 0);
    recorder.SetMinimumFreeSpace(uint64_t(vfs.f_bavail) * vfs.f_frsize + (uint64_t(1) << 30));
    recorder.SetSyncInterval(0);
    for (uint16_t i = 2; i < 20 && recorder.IsRecording(); ++i) Video(3000, false, i);
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_TRUE(recorder.Failed());
    EXPECT_TRUE(recorder.StoppedForSpace());
    EXPECT_NE(recorder.LastError().find("free on the disk"), std::string::npos) << recorder.LastError();
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"rec.TVF"});
    EXPECT_EQ(std::filesystem::file_size(path), kBlockSize);
    EXPECT_EQ(recorder.FileBytes(), kBlockSize);
    // The next recording without the minimum is not held by the last one's stop.
    recorder.SetMinimumFreeSpace(0);
    ASSERT_TRUE(recorder.Start(dir.File("next.TVF")));
    EXPECT_FALSE(recorder.StoppedForSpace());
    EXPECT_TRUE(recorder.Stop());
}

TEST_F(RecorderTest, TheFileHoldsWholeBlocksAsTheyComplete) {
    ASSERT_TRUE(recorder.Start(path));
    uint16_t sequence = 0;
    std::vector<uint8_t> samples(700, 0x80);
    while (recorder.BytesWritten() < 5 * kBlockSize + 1000) {
        ASSERT_TRUE(Video(1500, sequence % 8 == 0, sequence));
        ++sequence;
        ASSERT_TRUE(recorder.WriteAudio(samples.data(), samples.size()));
        // What another program sees while the recording runs: every completed
        // block, not one byte of the block in progress.
        const uint64_t whole = recorder.BytesWritten() / kBlockSize * kBlockSize;
        ASSERT_EQ(std::filesystem::file_size(path), whole);
        ASSERT_EQ(recorder.FileBytes(), whole);
    }
    // Such a file reads as a recording (the program was killed here).
    const std::vector<uint8_t> file = ReadFileBytes(path);
    for (size_t b = 0; b < file.size(); b += kBlockSize) {
        EXPECT_EQ(file[b + 7], HeaderCheck(file.data() + b, 7)) << "block " << b / kBlockSize;
    }
    FrameSource source;
    ASSERT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKB);
    uint64_t frames = 0;
    while (source.ReadNext(nullptr) > 0) ++frames;
    // Every frame counted is whole in the file; a reader hands on the last of
    // them once the next frame's start code is there too.
    const uint64_t counted = recorder.FilePictures() + recorder.FileSoundFrames();
    EXPECT_LE(frames, counted);
    EXPECT_GE(frames + 1, counted);
    ASSERT_TRUE(recorder.Stop());
    EXPECT_EQ(std::filesystem::file_size(path), 6 * kBlockSize);
}

TEST_F(RecorderTest, SoundOfEveryLevelReadsBackSampleForSample) {
    // Silence, the quietest sound (a run 80 80 81 ... that offset by 128 would be
    // a start code), loud and full-scale sound, and sound that holds what a
    // reader takes for a start code as it came (00 00 01 FB), also right at the
    // start of a frame (01 FC after the two zero bytes before the samples).
    std::vector<std::vector<uint8_t>> frames = {
        std::vector<uint8_t>(800, 0x80),
        {0x80, 0x80, 0x81, 0x7F, 0x80, 0x80, 0x81, 0x7C, 0x80, 0x7F, 0x7F, 0x81, 0x80},
        {},
        {0x00, 0x00, 0x01, 0xFB, 0x10, 0x00, 0x00, 0x01, 0xF8, 0x00, 0x00, 0x01, 0xFD, 0x00, 0x00, 0x01},
        {0x01, 0xFC, 0x80},
        {0x00, 0x01, 0xFA, 0x00},
        {0x00, 0x00, 0x00, 0x01, 0xF9, 0xFF},
    };
    std::vector<uint8_t> loud(3000), full(5000);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = uint8_t(128 + std::lround(120 * std::sin(i * 0.3)));
    for (size_t i = 0; i < full.size(); ++i) full[i] = (i / 7) % 2 ? 0xFF : 0x00;
    frames.push_back(loud);
    frames.push_back(full);
    for (int i = 0; i < 300; ++i) frames.push_back({uint8_t(0x80 + (i % 3) - 1), 0x80, 0x81, uint8_t(0x78 + i % 6)});

    ASSERT_TRUE(recorder.Start(path));
    ASSERT_TRUE(Video(200, true, 1));
    std::vector<uint8_t> sent;
    for (const std::vector<uint8_t>& f : frames) {
        ASSERT_TRUE(recorder.WriteAudio(f.data(), f.size()));
        sent.insert(sent.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(Video(200, false, 2));  // ends the last sound frame
    ASSERT_TRUE(recorder.Stop());
    EXPECT_EQ(recorder.SoundFramesWritten(), frames.size());

    FrameSource source;
    ASSERT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKB);
    std::vector<uint8_t> buffer(FrameSource::kBufferSize);
    std::vector<uint8_t> heard;
    size_t pictures = 0;
    for (size_t n; (n = source.ReadNext(buffer.data())) > 0;) {
        if (!source.IsAudio()) {
            ++pictures;
            continue;
        }
        EXPECT_FALSE(source.AudioIsOffset());
        EXPECT_EQ(source.GetChannel(), 0);
        heard.insert(heard.end(), buffer.begin(), buffer.begin() + n);
    }
    // Nothing taken for a picture that was not one, no sample lost or changed.
    EXPECT_EQ(pictures, 1u);
    ASSERT_EQ(heard.size(), sent.size());
    EXPECT_EQ(heard, sent);
}

}  // namespace
}  // namespace quillo
