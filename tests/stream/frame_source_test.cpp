#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "common/testutil.h"
#include "platform/UserMessages.h"
#include "stream/FrameSource.h"
#include "common/stream_fixture.h"

using namespace quillo;
using quillo::test::StreamFixture;
using quillo::test::TempDir;

namespace {

class FrameSourceTest : public ::testing::Test {
protected:
    // Writes the fixture's stream and opens it.
    void OpenStream(StreamFixture& fx, int codec = 6, bool disk = false, size_t extraTail = 0) {
        std::vector<uint8_t> data = fx.Finish();
        data.resize(data.size() + extraTail, 0x77);
        if (disk) SwapBytePairs(data.data(), data.size());
        path_ = dir_.File("s.tvf");
        ASSERT_TRUE(WriteWholeFile(path_, data));
        ASSERT_TRUE(src_.Open(path_, disk));
        src_.SetFormat(codec);
    }
    std::vector<uint8_t> Next() {
        const size_t n = src_.ReadNext(buf_.get());
        return std::vector<uint8_t>(buf_.get(), buf_.get() + n);
    }
    std::vector<uint8_t> Prev() {
        const size_t n = src_.ReadPrevious(buf_.get());
        return std::vector<uint8_t>(buf_.get(), buf_.get() + n);
    }

    TempDir dir_;
    std::string path_;
    FrameSource src_;
    std::unique_ptr<uint8_t[]> buf_{new uint8_t[FrameSource::kBufferSize]};
};

// A mixed stream: leading garbage, video on several channels, audio, frames across blocks.
StreamFixture MixedStream() {
    StreamFixture fx;
    fx.builder.SetBlockFields(1285750800, 1, 5);
    fx.Raw({0x12, 0x34, 0x00, 0x00});
    fx.Video(0, 3000, true, 1);
    fx.Audio(1, 512, 2);
    fx.Video(11, 9000, false, 3);  // spans three blocks
    fx.Audio(0, 800, 4);
    fx.Video(2, 40, true, 5);
    fx.Video(3, 5000, true, 6);
    return fx;
}

}  // namespace

TEST_F(FrameSourceTest, ForwardDeliversEveryFrameButTheLast) {
    StreamFixture fx = MixedStream();
    OpenStream(fx);
    for (size_t i = 0; i + 1 < fx.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Next(), fx.Delivered(i));
        const bool audio = IsAudioKind(fx.frames[i].kind);
        EXPECT_EQ(src_.IsAudio(), audio);
        EXPECT_EQ(src_.GetChannel(), audio ? fx.frames[i].kind - 0xFA : fx.frames[i].bytes[4] & 0x0F);
        // Left on the start code that ended the frame.
        EXPECT_EQ(src_.GetPosition(), fx.frames[i + 1].offset);
        EXPECT_EQ(src_.GetPictureSpacing(), 5);
    }
    EXPECT_EQ(src_.ReadNext(buf_.get()), 0u);
    EXPECT_FALSE(src_.IsAudio());
    EXPECT_EQ(src_.GetAudioChannelsSeen(), 0x3u);
    EXPECT_TRUE(src_.HasAudio());
}

TEST_F(FrameSourceTest, BackwardFromTheEndDeliversFramesInReverse) {
    StreamFixture fx = MixedStream();
    OpenStream(fx);
    src_.Seek(src_.GetSize() - 1);
    // The last frame has no start code after it, so the first frame delivered is the one before it.
    for (size_t i = fx.frames.size() - 1; i-- > 0;) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Prev(), fx.Delivered(i));
        // Left just past the delivered frame's start code.
        EXPECT_EQ(src_.GetPosition(), fx.frames[i].offset + 4);
    }
    EXPECT_EQ(src_.ReadPrevious(buf_.get()), 0u);
    EXPECT_EQ(src_.GetPosition(), 0u);
    EXPECT_EQ(src_.ReadPrevious(buf_.get()), 0u);
}

TEST_F(FrameSourceTest, DirectionChangesGiveKThenKMinusOneThenK) {
    StreamFixture fx = MixedStream();
    OpenStream(fx);
    Next();
    Next();
    EXPECT_EQ(Next(), fx.Delivered(2));
    EXPECT_EQ(Prev(), fx.Delivered(1));
    EXPECT_EQ(Next(), fx.Delivered(2));
    EXPECT_EQ(Next(), fx.Delivered(3));
    // And backwards first: after k backwards, forward gives k+1.
    EXPECT_EQ(Prev(), fx.Delivered(2));
    EXPECT_EQ(Prev(), fx.Delivered(1));
    EXPECT_EQ(Next(), fx.Delivered(2));
}

TEST_F(FrameSourceTest, StartCodesStraddlingBlocks) {
    // For each split of the start code across a block boundary (k bytes before it).
    for (size_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        StreamFixture fx;
        fx.Video(1, 100, true, 1);
        fx.PadToBlockEnd(k);
        fx.Video(2, 200, true, 2);
        fx.Video(3, 300, true, 3);
        FrameSource& src = src_;
        src.Close();
        OpenStream(fx);
        EXPECT_EQ(Next(), fx.Delivered(0));
        // The start code's first byte lies in the earlier block.
        EXPECT_EQ(src.GetPosition(), fx.frames[1].offset);
        EXPECT_EQ(src.GetPosition() % kBlockSize, kBlockSize - k);
        EXPECT_EQ(Next(), fx.Delivered(1));
        src.Seek(src.GetSize() - 1);
        EXPECT_EQ(Prev(), fx.Delivered(1));
        EXPECT_EQ(Prev(), fx.Delivered(0));
        EXPECT_EQ(Next(), fx.Delivered(1));
    }
}

TEST_F(FrameSourceTest, LongFramesKeepTheirFirstBytesInBothDirections) {
    // Sizes around the limit: nothing is lost below it, longer frames are cut to it.
    for (size_t len : {131068u, 131071u, 131072u, 131073u, 200000u}) {
        SCOPED_TRACE(len);
        StreamFixture fx;
        fx.Video(1, 50, true, 1);
        fx.Video(2, len, true, 2);
        fx.Video(3, 70, true, 3);
        fx.Video(4, 70, true, 4);
        src_.Close();
        OpenStream(fx);
        Next();
        std::vector<uint8_t> got = Next();
        EXPECT_EQ(got.size(), std::min<size_t>(len, kMaxFrameSize));
        EXPECT_EQ(got, fx.Delivered(1));
        EXPECT_EQ(Next(), fx.Delivered(2));  // the next frame is still found
        src_.Seek(src_.GetSize() - 1);
        EXPECT_EQ(Prev(), fx.Delivered(2));
        EXPECT_EQ(Prev(), fx.Delivered(1));
        EXPECT_EQ(Prev(), fx.Delivered(0));
    }
}

TEST_F(FrameSourceTest, AudioWithoutSamplesIsSkippedBothWays) {
    StreamFixture fx;
    fx.Video(1, 60, true, 1);
    fx.Raw({0, 0, 1, 0xFC});          // no bytes after the start code
    fx.Raw({0, 0, 1, 0xFB, 9, 9});    // the two unused bytes only
    fx.Video(2, 60, true, 2);
    fx.Video(3, 60, true, 3);
    OpenStream(fx);
    // The empty audio frames were appended to frame 0's bytes by Raw; rebuild expectations.
    std::vector<uint8_t> first = fx.frames[0].bytes;
    first.resize(60);
    EXPECT_EQ(Next(), first);
    EXPECT_EQ(Next(), fx.Delivered(1));
    EXPECT_FALSE(src_.IsAudio());
    src_.Seek(src_.GetSize() - 1);
    EXPECT_EQ(Prev(), fx.Delivered(1));
    EXPECT_EQ(Prev(), first);
    EXPECT_EQ(src_.GetAudioChannelsSeen(), 0u);
}

TEST_F(FrameSourceTest, ChannelMaskAndWordOrderFollowTheCodecType) {
    for (int codec : {6, 0, 2}) {
        SCOPED_TRACE(codec);
        StreamFixture fx(codec == 6);
        fx.builder.SetBlockFields(100, 0x0100, 3);
        fx.Video(0x2B, 60, true, 1);
        fx.Video(1, 60, true, 2);
        src_.Close();
        OpenStream(fx, codec);
        Next();
        EXPECT_EQ(src_.GetChannel(), codec == 0 ? 3 : 11);
        EXPECT_TRUE(src_.AudioIsOffset());
        EXPECT_EQ(src_.GetBlockWord(), 0x0100);
    }
}

TEST_F(FrameSourceTest, DiskByteOrderReadsLikeTheFile) {
    StreamFixture fx = MixedStream();
    OpenStream(fx, 6, /*disk=*/true);
    EXPECT_TRUE(src_.IsDisk());
    for (size_t i = 0; i + 1 < fx.frames.size(); ++i) EXPECT_EQ(Next(), fx.Delivered(i)) << i;
    SystemTime t;
    ASSERT_TRUE(src_.GetTime(t));
    EXPECT_EQ(FormatTime(t), "2010-09-29 17:00:00");
}

TEST_F(FrameSourceTest, PartialLastBlockIsNeverUsed) {
    StreamFixture fx;
    fx.Video(1, 60, true, 1);
    fx.Video(2, 60, true, 2);
    // A start code in the partial tail would end frame 1 if the tail were read.
    std::vector<uint8_t> data = fx.Finish();
    const std::vector<uint8_t> tail = {0, 0, 1, 0xF9, 5, 5, 5, 5, 0, 0, 1, 0xF9};
    data.insert(data.end(), tail.begin(), tail.end());
    path_ = dir_.File("p.tvf");
    ASSERT_TRUE(WriteWholeFile(path_, data));
    ASSERT_TRUE(src_.Open(path_, false));
    src_.SetFormat(6);
    EXPECT_EQ(Next(), fx.Delivered(0));
    EXPECT_EQ(src_.ReadNext(buf_.get()), 0u);
    EXPECT_EQ(src_.GetPosition(), kBlockSize);  // stopped at the block that could not be read
}

// Scans read ahead in runs of many blocks; a stream several runs long, in disk
// byte order, must read as the frames written, both ways and after a turn.
TEST_F(FrameSourceTest, LongStreamReadsTheSameAcrossReadAheadRuns) {
    StreamFixture fx;
    for (int i = 0; i < 900; ++i) {
        if (i % 3 == 2) fx.Audio(i % 2, 200 + i % 500, static_cast<uint8_t>(i));
        else fx.Video(i % 4, 1000 + (i * 977) % 9000, i % 10 == 0, static_cast<uint8_t>(i));
    }
    OpenStream(fx, 6, true);
    ASSERT_GT(src_.GetSize(), uint64_t{3} << 20);
    for (size_t i = 0; i + 1 < fx.frames.size(); ++i) ASSERT_EQ(Next(), fx.Delivered(i)) << i;
    EXPECT_EQ(src_.ReadNext(buf_.get()), 0u);
    src_.Seek(src_.GetSize() - 1);
    for (size_t i = fx.frames.size() - 1; i-- > 0;) ASSERT_EQ(Prev(), fx.Delivered(i)) << i;
    src_.Seek(fx.frames[400].offset);
    EXPECT_EQ(Next(), fx.Delivered(400));
    EXPECT_EQ(Prev(), fx.Delivered(399));
    EXPECT_EQ(Prev(), fx.Delivered(398));
    EXPECT_EQ(Next(), fx.Delivered(399));
}

// A recording still being written: the block that was short at the first read
// is read again once the file has grown, and the frame across it comes whole.
TEST_F(FrameSourceTest, AGrowingFileIsReadOnAsItGrows) {
    StreamFixture fx;
    for (int i = 0; i < 12; ++i) fx.Video(i % 4, 3000 + 150 * i, true, static_cast<uint8_t>(i));
    const std::vector<uint8_t> data = fx.Finish();
    path_ = dir_.File("g.tvf");
    const size_t firstPart = 5 * kBlockSize + 1000;
    ASSERT_TRUE(WriteWholeFile(path_, std::vector<uint8_t>(data.begin(), data.begin() + firstPart)));
    ASSERT_TRUE(src_.Open(path_, false));
    src_.SetFormat(6);
    size_t read = 0;
    while (Next().size() != 0) ++read;
    ASSERT_LT(read, fx.frames.size() - 1);
    const uint64_t stoppedAt = src_.GetPosition();
    ASSERT_TRUE(WriteWholeFile(path_, data));
    src_.Seek(stoppedAt);
    // The scan lost its partial frame at the failed read: it resumes at the next start code.
    std::vector<std::vector<uint8_t>> rest;
    for (std::vector<uint8_t> f = Next(); !f.empty(); f = Next()) rest.push_back(f);
    ASSERT_FALSE(rest.empty());
    for (size_t k = 0; k < rest.size(); ++k) EXPECT_EQ(rest[k], fx.Delivered(fx.frames.size() - 1 - rest.size() + k)) << k;
}

TEST_F(FrameSourceTest, TimesFollowTheBlockWhereTheFrameCompletes) {
    StreamFixture fx;
    EXPECT_FALSE(src_.GetTime(*std::make_unique<SystemTime>()));
    fx.builder.SetBlockFields(1285777805);  // block 0: 2010-09-29 16:30:05 UTC
    fx.Video(1, 3000, true, 1);
    fx.builder.SetBlockFields(1285777810);  // block 1: five seconds later
    fx.Video(2, 3000, true, 2);              // starts in block 0, ends in block 1
    fx.builder.SetBlockFields(0x80000000u);  // block 2: not a valid time
    fx.Video(3, 4000, true, 3);              // ends in block 2
    fx.Video(4, 60, true, 4);
    OpenStream(fx);
    SystemTime t;
    EXPECT_FALSE(src_.GetTime(t));  // opened, nothing read yet
    Next();
    ASSERT_TRUE(src_.GetTime(t));
    EXPECT_EQ(FormatTime(t), "2010-09-30 00:30:05");
    Next();
    ASSERT_TRUE(src_.GetTime(t));
    EXPECT_EQ(FormatTime(t), "2010-09-30 00:30:10");
    Next();  // ends in a block whose time is 2^31: the earlier time stands
    ASSERT_TRUE(src_.GetTime(t));
    EXPECT_EQ(FormatTime(t), "2010-09-30 00:30:10");
    // Backwards, frame 1 completes at its start code, in block 0.
    Prev();
    Prev();
    ASSERT_TRUE(src_.GetTime(t));
    EXPECT_EQ(FormatTime(t), "2010-09-30 00:30:05");
}

TEST_F(FrameSourceTest, ZeroedBlocksAfterTheLastFrameLeaveItsTime) {
    // A disk's newest chunk ends in space nothing was written to: read up to the end, the
    // time is still the last recorded one, not the zero of the empty headers (1970).
    StreamFixture fx;
    fx.builder.SetBlockFields(1285777805);
    fx.Video(1, 3000, true, 1);
    fx.Video(2, 5000, true, 2);
    std::vector<uint8_t> data = fx.Finish();
    data.resize(data.size() + 3 * kBlockSize, 0);
    SwapBytePairs(data.data(), data.size());
    path_ = dir_.File("zeroed-end.img");
    ASSERT_TRUE(WriteWholeFile(path_, data));
    ASSERT_TRUE(src_.Open(path_, true));
    src_.SetFormat(6);
    EXPECT_EQ(Next(), fx.Delivered(0));
    for (int reads = 0; reads < 5 && !Next().empty();) ++reads;  // to the end, as the player reads
    EXPECT_TRUE(Next().empty());
    EXPECT_GE(src_.GetPosition(), data.size() - kBlockSize);
    SystemTime t;
    ASSERT_TRUE(src_.GetTime(t));
    EXPECT_EQ(FormatTime(t), "2010-09-30 00:30:05");
}

TEST_F(FrameSourceTest, ABackwardScanThatReachesTheStartDropsItsPartialFrame) {
    StreamFixture fx;
    for (int i = 0; i < 4; ++i) fx.Video(i, 104, true, static_cast<uint8_t>(i));
    OpenStream(fx);
    EXPECT_EQ(Next(), fx.Delivered(0));
    // Backwards from frame 1's start code, only the leading bytes are left: nothing.
    EXPECT_EQ(src_.ReadPrevious(buf_.get()), 0u);
    EXPECT_EQ(src_.GetPosition(), 0u);
    // A later backward read from inside frame 2 delivers frame 1 whole, not a cut-off piece of frame 2.
    src_.Seek(fx.frames[2].offset + 50);
    EXPECT_EQ(Prev(), fx.Delivered(1));
}

TEST_F(FrameSourceTest, SeekTargetAndReadAt) {
    StreamFixture fx = MixedStream();
    OpenStream(fx);
    const uint64_t size = src_.GetSize();
    src_.Seek(100);
    src_.Seek(size);
    EXPECT_EQ(src_.GetPosition(), 100u);
    EXPECT_FALSE(src_.SetTarget(size));
    // Inside the first audio frame: the first video frame after it is delivered.
    ASSERT_TRUE(src_.SetTarget(fx.frames[1].offset + 10));
    EXPECT_EQ(src_.ReadAt(buf_.get()), fx.Delivered(2).size());
    EXPECT_EQ(0, std::memcmp(buf_.get(), fx.Delivered(2).data(), fx.Delivered(2).size()));
    ASSERT_TRUE(src_.SetTarget(size - 1));
    EXPECT_EQ(src_.ReadAt(buf_.get()), 0u);

    FrameSource closed;
    EXPECT_FALSE(closed.SetTarget(0));
    EXPECT_EQ(closed.ReadPrevious(buf_.get()), 0u);
    EXPECT_EQ(closed.ReadNext(nullptr), 0u);
}

TEST_F(FrameSourceTest, CountPicturesOfAFourChannelPalStream) {
    StreamFixture fx;
    for (int i = 0; i < 80; ++i) {
        fx.Video(i % 4, 300, i % 8 == 0, static_cast<uint8_t>(i));
        if (i % 4 == 3) fx.Audio(0, 200, 1);
    }
    OpenStream(fx);
    ASSERT_TRUE(src_.CountPictures(/*isPal=*/true, /*doubled=*/true));
    int total = 0;
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_GE(src_.GetPictureCount(ch), 12);
        EXPECT_LE(src_.GetPictureCount(ch), 13);
        total += src_.GetPictureCount(ch);
    }
    EXPECT_EQ(total, 50);
    EXPECT_EQ(src_.GetPictureCount(4), 0);
    EXPECT_EQ(src_.GetPosition(), 0u);
    EXPECT_TRUE(src_.HasAudio());
    // Too few pictures left: false, left where the scan stopped.
    src_.Seek(fx.frames[80].offset);
    EXPECT_FALSE(src_.CountPictures(false, true));
    EXPECT_EQ(src_.GetPosition(), kBlockSize * (src_.GetSize() / kBlockSize));
}

TEST_F(FrameSourceTest, OpenFailures) {
    RecordingMessages rec;
    src_.SetStatusReport(test::ReportTo(rec));
    EXPECT_FALSE(src_.Open(dir_.File("missing.tvf"), false));
    EXPECT_FALSE(src_.Open(dir_.Path(), false));
    EXPECT_TRUE(rec.Texts().empty());
    // A name that opens but has no size.
    EXPECT_FALSE(src_.Open("/dev/null", true));
    EXPECT_FALSE(src_.IsOpen());
    ASSERT_EQ(rec.Texts().size(), 1u);
    EXPECT_EQ(rec.Texts()[0], "Open Error");
    src_.SetStatusReport(nullptr);
}

TEST_F(FrameSourceTest, SparseFileBeyondFourGiB) {
    StreamFixture fx = MixedStream();
    std::vector<uint8_t> data = fx.Finish();
    path_ = dir_.File("big.tvf");
    const uint64_t base = (uint64_t{5} << 30);
    {
        std::ofstream out(path_, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(base));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    ASSERT_TRUE(src_.Open(path_, false));
    src_.SetFormat(6);
    EXPECT_EQ(src_.GetSize(), base + data.size());
    src_.Seek(base);
    for (size_t i = 0; i + 1 < fx.frames.size(); ++i) {
        EXPECT_EQ(Next(), fx.Delivered(i)) << i;
        EXPECT_EQ(src_.GetPosition(), base + fx.frames[i + 1].offset);
    }
    src_.Seek(src_.GetSize() - 1);
    EXPECT_EQ(Prev(), fx.Delivered(fx.frames.size() - 2));
}
