/*
 * Builds byte streams from start codes, filler and control messages, feeds them to a stream
 * splitter, and compares the frames and messages that come out. A stream is put together with Cat
 * and passed to Split::Feed, which hands it to the splitter and then empties both queues into
 * plain vectors. Control messages take another path, a callback that runs while the splitter is
 * being fed. A frame comes out once a later start code and one byte more have arrived, so the
 * streams here end with an extra start code and a byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/Protocol.h"
#include "net/StreamSplitter.h"

using namespace quillo;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Start(uint8_t kind) { return {0, 0, 1, kind}; }
// Setting bit 4 keeps each byte at 0x10 or above, so filler cannot form a 00 00 01 prefix, even
// where it meets the zeros of a neighbouring part. The tests can then tell exactly where frames
// end.
Bytes Filler(size_t n, uint8_t first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i * 7) | 0x10;  // never 00 or 01
    return b;
}
// The text starts with four hex digits giving the length of the whole message, start code
// included: "0010" is 16, for 4 bytes of start code and 12 characters. New messages must keep the
// two in agreement, unless a bad length is the point of the test.
Bytes Control(const std::string& text) {
    Bytes b = Start(0xFE);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// A splitter over queues big enough for every test, and what came out of it.
struct Split {
    // Declared before the splitter, which is constructed with references to both queues.
    FrameQueue video, audio;
    StreamSplitter splitter{video, audio};
    std::vector<Bytes> videoFrames, audioFrames, controls;

    // Frames of the cut tests are short: small queue buffers keep thousands of splitters cheap.
    explicit Split(uint32_t videoBuffer = 131072) {
        video.Init(videoBuffer, 16);
        audio.Init(4096, 16);
        // The handler is a plain function with a context pointer, so the object passes itself as
        // the context and must stay at the same address while it is fed. The bytes are copied into
        // a vector of their own.
        splitter.SetControlHandler(
            [](void* self, const uint8_t* m, size_t n) {
                static_cast<Split*>(self)->controls.emplace_back(m, m + n);
            },
            this);
    }
    void Feed(const Bytes& b) { Feed(b.data(), b.size()); }
    void Feed(const uint8_t* p, size_t n) {
        splitter.Feed(p, n);
        Drain();
    }
    void Drain() {
        // Shared by all Split objects to spare an allocation in each. It is as large as the
        // biggest video buffer used here, so one record always fits.
        static Bytes buffer(131072);
        QueueRecord r{buffer.data(), uint32_t(buffer.size())};
        while (video.Get(r)) {
            videoFrames.emplace_back(buffer.begin(), buffer.begin() + r.length);
            EXPECT_EQ(r.timeStamp, StreamSplitter::kLiveTimeStamp);
        }
        while (audio.Get(r)) audioFrames.emplace_back(buffer.begin(), buffer.begin() + r.length);
    }
};

}  // namespace

TEST(StreamSplitter, VideoFrameIsHandedOnOneByteAfterTheStartCodeThatEndsIt) {
    Split s;
    const Bytes p = Filler(40, 3);
    s.Feed(Cat({Start(0xF8), p, Start(0xF9)}));
    EXPECT_TRUE(s.videoFrames.empty());
    // 0x42 completes the first frame but belongs to the second, which is why it turns up again
    // behind the F9 start code below.
    s.Feed(Bytes{0x42});
    ASSERT_EQ(s.videoFrames.size(), 1u);
    EXPECT_EQ(s.videoFrames[0], Cat({Start(0xF8), p}));
    s.Feed(Cat({Bytes{0x43}, Start(0xFA), Bytes{9}}));
    ASSERT_EQ(s.videoFrames.size(), 2u);
    EXPECT_EQ(s.videoFrames[1], Cat({Start(0xF9), Bytes{0x42, 0x43}}));
}

TEST(StreamSplitter, AudioFrameIsItsSamplesOnly) {
    Split s;
    const Bytes samples = Filler(100, 5);
    // The two bytes after the FA start code, 0x77 and 0x66, are not samples and must not reach the
    // queue, nor must the start code itself.
    s.Feed(Cat({Start(0xFA), Bytes{0x77, 0x66}, samples, Start(0xF8), Bytes{0x20}}));
    ASSERT_EQ(s.audioFrames.size(), 1u);
    EXPECT_EQ(s.audioFrames[0], samples);
    EXPECT_TRUE(s.videoFrames.empty());
}

TEST(StreamSplitter, BytesBeforeTheFirstStartCodeAreDropped) {
    Split s;
    const Bytes p = Filler(10, 1);
    // The two extra zeros make a run of four before the 01. The frame must still begin with
    // exactly 00 00 01 F8.
    s.Feed(Cat({Filler(300, 9), Bytes{0, 0}, Start(0xF8), p, Start(0xF8), Bytes{0x30}}));
    ASSERT_EQ(s.videoFrames.size(), 1u);
    EXPECT_EQ(s.videoFrames[0], Cat({Start(0xF8), p}));
}

TEST(StreamSplitter, ControlMessageInsideAFrameIsTakenOutWithItsStartCode) {
    Split s;
    const Bytes a = Filler(30, 2), b = Filler(25, 4);
    // Split inside the message, so it is handled only when its last byte arrives.
    const Bytes stream = Cat({Start(0xF9), a, Control("001000070003"), b, Start(0xF8), Bytes{0x20}});
    // 4 bytes of start code, the 30 of a, then 9 of the 16 message bytes: the length digits are
    // already in, but the message is not complete.
    const size_t cut = 4 + a.size() + 9;
    s.Feed(stream.data(), cut);
    EXPECT_TRUE(s.controls.empty());
    s.Feed(stream.data() + cut, stream.size() - cut);
    ASSERT_EQ(s.controls.size(), 1u);
    EXPECT_EQ(s.controls[0], Control("001000070003"));
    ASSERT_EQ(s.videoFrames.size(), 1u);
    EXPECT_EQ(s.videoFrames[0], Cat({Start(0xF9), a, b}));
}

TEST(StreamSplitter, ControlMessageInsideSoundSamplesIsTakenOutToo) {
    Split s;
    const Bytes a = Filler(30, 2), b = Filler(25, 4);
    s.Feed(Cat({Start(0xFA), Bytes{1, 2}, a, Control("000C0005"), b, Start(0xFA), Bytes{7}}));
    ASSERT_EQ(s.audioFrames.size(), 1u);
    EXPECT_EQ(s.audioFrames[0], Cat({a, b}));
    EXPECT_EQ(s.controls.size(), 1u);
}

TEST(StreamSplitter, OversizeAndMalformedControlMessagesKeepTheStreamInStep) {
    Split s;
    Bytes longMessage = Control("07D00007");
    // 0x07D0 is 2000, so the declared length matches the real size and the splitter can skip
    // exactly that many bytes.
    longMessage.resize(2000, 'A');
    const Bytes p = Filler(50, 6), q = Filler(60, 8);
    // "0008" declares 8 bytes, which is just the start code and the length digits. Its length is
    // valid, so only the 2,000-byte message counts as oversize.
    s.Feed(Cat({Start(0xF8), p, longMessage, Start(0xF8), q, Control("0008"), Start(0xF9), Bytes{0x20}}));
    // Neither the 2,000-byte message nor the one too short to have a type is dispatched.
    EXPECT_TRUE(s.controls.empty());
    EXPECT_EQ(s.splitter.OversizeControlCount(), 1u);
    ASSERT_EQ(s.videoFrames.size(), 2u);
    EXPECT_EQ(s.videoFrames[0], Cat({Start(0xF8), p}));
    EXPECT_EQ(s.videoFrames[1], Cat({Start(0xF8), q}));
}

TEST(StreamSplitter, FrameLongerThanAQueueBufferIsDroppedAndTheNextOneKept) {
    Split s;
    const Bytes big = Filler(200000, 1), p = Filler(70, 3);
    s.Feed(Cat({Start(0xF8), big, Start(0xF9), p, Start(0xFA), Bytes{1}}));
    ASSERT_EQ(s.videoFrames.size(), 1u);
    EXPECT_EQ(s.videoFrames[0], Cat({Start(0xF9), p}));
    // Exactly one buffer long still fits.
    Split t;
    // The start code is stored with a video frame, so 4 bytes of the buffer are already spoken
    // for.
    const Bytes fits = Filler(131072 - 4, 2);
    t.Feed(Cat({Start(0xF8), fits, Start(0xF8), Bytes{1}}));
    ASSERT_EQ(t.videoFrames.size(), 1u);
    EXPECT_EQ(t.videoFrames[0].size(), 131072u);
}

// The same bytes in any cutting give the same frames and messages.
TEST(StreamSplitter, EveryCutGivesTheSameResult) {
    // 180 bytes with awkward places for a cut: a 00 00 01 followed by 0x13, zeros straight after a
    // start code, an F8 code with no payload, and a message inside a frame.
    const Bytes stream =
        Cat({Filler(5, 1), Start(0xF9), Filler(40, 2), Bytes{0, 0, 1}, Filler(3, 3), Control("001000070003"), Filler(9, 4),
             Start(0xFA), Bytes{0, 0}, Filler(20, 5), Start(0xF8), Bytes{0, 0, 0}, Filler(8, 6),
             Control("0020000800010002000300040005"), Start(0xFB), Filler(6, 7), Start(0xF8), Start(0xFA), Filler(4, 8),
             Start(0xF9), Bytes{0x20}});
    Split whole;
    whole.Feed(stream);
    ASSERT_EQ(whole.videoFrames.size(), 3u);
    ASSERT_EQ(whole.audioFrames.size(), 2u);
    ASSERT_EQ(whole.controls.size(), 2u);
    for (size_t a = 0; a <= stream.size(); ++a) {
        // The first cut visits every position and the second moves on in steps of 7, which makes
        // 2,431 splitters. Cuts at 0, at the end, or with a equal to b also feed empty pieces,
        // which must change nothing.
        for (size_t b = a; b <= stream.size(); b += 7) {
            Split s(4096);
            s.Feed(stream.data(), a);
            s.Feed(stream.data() + a, b - a);
            s.Feed(stream.data() + b, stream.size() - b);
            ASSERT_EQ(s.videoFrames, whole.videoFrames) << a << " " << b;
            ASSERT_EQ(s.audioFrames, whole.audioFrames) << a << " " << b;
            ASSERT_EQ(s.controls, whole.controls) << a << " " << b;
        }
    }
    Split bytewise(4096);
    // One byte per call means that no start code, length or message ever arrives in one piece.
    for (uint8_t c : stream) bytewise.Feed(&c, 1);
    EXPECT_EQ(bytewise.videoFrames, whole.videoFrames);
    EXPECT_EQ(bytewise.audioFrames, whole.audioFrames);
}
