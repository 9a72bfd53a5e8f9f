// The macroblock layer: key and update pictures, block placement, damaged
// frames, and encoder -> decoder round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "codec/CodecFixtures.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"

namespace quillo {
namespace {

using test::BitBuilder;
using test::Frame;
using test::PictureSize;
using test::Slice;

// Feeds hand-built bitstreams to VideoDecoder and checks VideoEncoder's output by decoding it
// again. KeySlice and UpdateSlices turn literal bits into slices, Frame joins them, and Decode
// parses the header before decoding into a guarded Picture, an order DecodePicture depends on. The
// round trips compare the decoded planes byte for byte with the encoder's own reconstruction.
// Pictures and EncodeWith's reconstruction start out as kFill unless told otherwise, so unwritten
// samples can be recognised and blocks left out of an update compare equal on both sides.
constexpr uint8_t kFill = 0x55;

// A picture buffer with guard bytes on both sides, to see stray writes.
struct Picture {
    // The buffer is PictureSize(height) plus a guard at each end. The whole of it is first set to
    // the fill value, then both ends are overwritten with 0xEE, which differs from kFill, so a
    // default fill can't pass for an intact guard.
    explicit Picture(int height, uint8_t fill = kFill) : height(height), bytes(PictureSize(height) + 2 * kGuard, fill) {
        std::memset(bytes.data(), 0xEE, kGuard);
        std::memset(bytes.data() + bytes.size() - kGuard, 0xEE, kGuard);
    }
    uint8_t* data() { return bytes.data() + kGuard; }
    // Reports the size without the guards, so the decoder is told exactly how much room it has.
    size_t size() const { return PictureSize(height); }
    // The planes lie one after another: luma with 640 samples to a line, then U and V with 320 to
    // a line and half as many lines. Coordinates are not checked, so x and y must lie inside the
    // plane.
    uint8_t Y(int x, int y) const { return bytes[kGuard + size_t(y) * 640 + x]; }
    uint8_t U(int x, int y) const { return bytes[kGuard + size_t(640) * height + size_t(y) * 320 + x]; }
    uint8_t V(int x, int y) const {
        // For 224 lines V starts 640 * 224 + 320 * 112 = 179200 bytes after the front guard.
        return bytes[kGuard + size_t(640) * height + size_t(320) * (height / 2) + size_t(y) * 320 + x];
    }
    // Walks both guards at once, the front one forwards and the back one from the last byte
    // inwards. A write that lands more than kGuard bytes outside the planes goes unnoticed here.
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != 0xEE || bytes[bytes.size() - 1 - i] != 0xEE) return false;
        return true;
    }
    // Copies the planes without the guards, in the layout the encoder uses for its source and
    // reconstruction, so the two can be compared directly.
    std::vector<uint8_t> Planes() const {
        return {bytes.begin() + kGuard, bytes.end() - kGuard};
    }
    static constexpr size_t kGuard = 64;
    int height;
    std::vector<uint8_t> bytes;
};

// Returns -1 when the header is refused and otherwise DecodePicture's own result. A test that
// expects 0 therefore also proves that the header was accepted and the failure came later.
int Decode(VideoDecoder& dec, const std::vector<uint8_t>& frame, Picture& pic) {
    if (!dec.ParseHeader(frame.data(), frame.size())) return -1;
    return dec.DecodePicture(frame.data(), frame.size(), pic.data(), pic.size());
}

// A key-picture slice whose macroblock m has DC values base + m for its six blocks.
std::vector<uint8_t> KeySlice(int row, int base) {
    BitBuilder b;
    for (int m = 0; m < 40; ++m)
        for (int i = 0; i < 6; ++i) b.DcBlock(uint8_t(base + m + 40 * (i == 4) + 80 * (i == 5)));
    return Slice(row, b);
}

// Update slices: the given body for row `row`, six zero bits for every other row.
std::vector<std::vector<uint8_t>> UpdateSlices(int rows, int row, const BitBuilder& body) {
    std::vector<std::vector<uint8_t>> s;
    for (int r = 0; r < rows; ++r) s.push_back(Slice(r, r == row ? body : BitBuilder().Put("000000")));
    return s;
}

TEST(DecodePicture, KeyPictureFillsEveryMacroblock) {
    std::vector<std::vector<uint8_t>> slices;
    // The base grows with the row, so a sample's value gives away both its row and its column. A
    // macroblock put in the wrong place shows up unless it moved along a diagonal.
    for (int r = 0; r < 14; ++r) slices.push_back(KeySlice(r, 10 + r));
    const auto frame = Frame(0xF9, {0x26}, slices);
    VideoDecoder dec;
    Picture pic(224);
    ASSERT_EQ(Decode(dec, frame, pic), 1);
    EXPECT_TRUE(pic.GuardsIntact());
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(pic.Y(x, y), 10 + y / 16 + x / 16) << x << "," << y;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 320; ++x) {
            // Row 0 has base 10, so its first macroblock has U 10 + 40 = 50 and V 10 + 80 = 90. A
            // macroblock covers 8x8 chroma samples, hence the division by 8 where luma divides by
            // 16.
            ASSERT_EQ(pic.U(x, y), 50 + y / 8 + x / 8);
            ASSERT_EQ(pic.V(x, y), 90 + y / 8 + x / 8);
        }
}

TEST(DecodePicture, SlicesArriveInAnyOrderAndLaterOnesWin) {
    std::vector<std::vector<uint8_t>> slices;
    for (int r = 13; r >= 0; --r) slices.push_back(KeySlice(r, 20));
    // Slices run from row 13 down, so index 13 held row 0 and index 10 already holds row 3. The
    // frame still has 14 slices, as the header requires, although one row is missing.
    slices[13] = KeySlice(3, 100);  // row 0 never comes; row 3 twice, the second wins
    const auto frame = Frame(0xF9, {0x26}, slices);
    VideoDecoder dec;
    Picture pic(224);
    ASSERT_EQ(Decode(dec, frame, pic), 1);
    EXPECT_EQ(pic.Y(0, 0), kFill);
    EXPECT_EQ(pic.Y(0, 48), 100);
    EXPECT_EQ(pic.Y(17, 200), 21);
}

TEST(DecodePicture, UpdateMacroblockHeaders) {
    // A macroblock header is a six-bit column increment, counted from just before the row, and
    // four bits that say which luma blocks follow. Increment 3 thus lands on column 2, and 101000,
    // which is 40, on column 39. The coded luma blocks come in ascending order, then U and V,
    // which are present even when no luma is.
    struct {
        const char* what;
        BitBuilder body;
        int column;                 // macroblock written
        bool luma[4];               // which luma blocks were replaced
    } cases[] = {
        {"000001 0000: next macroblock, chroma only",
         BitBuilder().Put("000001 0000").DcBlock(200).DcBlock(201).Put("000000"), 0, {false, false, false, false}},
        {"000011 1001: skip two, luma 3 and 0",
         BitBuilder().Put("000011 1001").DcBlock(30).DcBlock(33).DcBlock(200).DcBlock(201).Put("000000"), 2,
         {true, false, false, true}},
        {"101000 1111: the last column, no end marker needed",
         BitBuilder().Put("101000 1111").DcBlock(30).DcBlock(31).DcBlock(32).DcBlock(33).DcBlock(200).DcBlock(201), 39,
         {true, true, true, true}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frame = Frame(0xF8, {0x26}, UpdateSlices(14, 5, c.body));
        VideoDecoder dec;
        Picture pic(224);
        ASSERT_EQ(Decode(dec, frame, pic), 1);
        EXPECT_TRUE(pic.GuardsIntact());
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = y / 16 == 5 && x / 16 == c.column;
                // Numbers the 8x8 luma blocks left to right, then top to bottom. The bodies give
                // block n the value 30 + n, so a block stored in the wrong quarter fails. At x %
                // 16 = 9 and y % 16 = 3 the block is 1 and the value 31.
                const int block = ((y % 16) / 8) * 2 + (x % 16) / 8;
                const int expected = inside && c.luma[block] ? 30 + block : kFill;
                ASSERT_EQ(pic.Y(x, y), expected) << x << "," << y;
            }
        for (int y = 0; y < 112; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = y / 8 == 5 && x / 8 == c.column;
                ASSERT_EQ(pic.U(x, y), inside ? 200 : kFill);
                ASSERT_EQ(pic.V(x, y), inside ? 201 : kFill);
            }
    }
}

TEST(DecodePicture, SixZeroBitsLeaveRowsUntouchedAndDecodingTwiceIsIdempotent) {
    BitBuilder body;
    // The first increment, 2, leads to column 1. The next one counts from there, so 000001 means
    // column 2 and not column 0.
    body.Put("000010 0110").DcBlock(40).DcBlock(41).DcBlock(42).DcBlock(43);
    body.Put("000001 1111").DcBlock(50).DcBlock(51).DcBlock(52).DcBlock(53).DcBlock(54).DcBlock(55).Put("000000");
    const auto frame = Frame(0xF8, {0x26}, UpdateSlices(17, 16, body));
    VideoDecoder dec;
    Picture once(272), twice(272);
    ASSERT_EQ(Decode(dec, frame, once), 1);
    ASSERT_EQ(Decode(dec, frame, twice), 1);
    ASSERT_EQ(Decode(dec, frame, twice), 1);
    // Compares the raw buffers, so a difference in the guard bytes would fail as well.
    EXPECT_EQ(once.bytes, twice.bytes);
    EXPECT_EQ(once.Y(16, 256), kFill);  // block 0 of macroblock 1 not coded
    EXPECT_EQ(once.Y(24, 256), 40);     // block 1
    EXPECT_EQ(once.Y(16, 264), 41);     // block 2
    EXPECT_EQ(once.Y(32, 256), 50);     // macroblock 2, all blocks
    EXPECT_EQ(once.Y(47, 271), 53);
    EXPECT_EQ(once.Y(48, 256), kFill);
    for (int y = 0; y < 256; ++y) ASSERT_EQ(once.Y(20, y), kFill);
}

TEST(DecodePicture, SkipPastTheRowEndEndsTheSlice) {
    // Increment 41 from column 0 would put the macroblock at column 40; 63 far past it.
    for (const char* increment : {"101001", "111111"}) {
        SCOPED_TRACE(increment);
        BitBuilder body;
        // This macroblock takes column 0, and the next increment counts on from it: 41 and 63 both
        // lead beyond column 39. Row 13 is the last row, so a block written there anyway could run
        // out of its plane, and from V into the back guard.
        body.Put("000001 1111").DcBlock(1).DcBlock(2).DcBlock(3).DcBlock(4).DcBlock(5).DcBlock(6);
        body.Put(increment).Put("1111").DcBlock(9).DcBlock(9).DcBlock(9).DcBlock(9).DcBlock(9).DcBlock(9);
        auto slices = UpdateSlices(14, 13, body);
        const auto frame = Frame(0xF8, {0x26}, slices);
        VideoDecoder dec;
        Picture pic(224);
        // An increment that is too large ends the slice but doesn't fail the picture, so what came
        // before it counts as decoded.
        ASSERT_EQ(Decode(dec, frame, pic), 1);
        EXPECT_TRUE(pic.GuardsIntact());
        EXPECT_EQ(pic.Y(0, 208), 1);
        const auto planes = pic.Planes();
        // The value 9 occurs only in the macroblock that must be dropped. The fill is 85 and the
        // accepted blocks hold 1 to 6, so a single 9 anywhere would prove a stray write.
        for (uint8_t b : planes) ASSERT_NE(b, 9);
    }
}

TEST(DecodePicture, Failures) {
    VideoDecoder dec;
    Picture pic(224);
    // Row 14 in a 224-line picture.
    std::vector<std::vector<uint8_t>> slices;
    // The slice in place 7 claims row 14, one past the last row, 13. The header doesn't object,
    // since the slice count is right; the failure comes while decoding.
    for (int r = 0; r < 14; ++r) slices.push_back(KeySlice(r == 7 ? 14 : r, 60));
    auto frame = Frame(0xF9, {0x26}, slices);
    EXPECT_EQ(Decode(dec, frame, pic), 0);
    EXPECT_EQ(pic.Y(0, 0), 60);        // rows before the bad one stay decoded
    // No slice names row 7 any more, so its lines must still hold the fill.
    EXPECT_EQ(pic.Y(0, 7 * 16), kFill);
    EXPECT_TRUE(pic.GuardsIntact());

    // Quantiser 0 is accepted by the header but cannot be decoded.
    slices.clear();
    for (int r = 0; r < 14; ++r) slices.push_back(KeySlice(r, 60));
    frame = Frame(0xF9, {0x06}, slices);
    // Decode would give 0 here too, but calling the two steps apart shows which one refuses.
    ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    EXPECT_EQ(dec.DecodePicture(frame.data(), frame.size(), pic.data(), pic.size()), 0);

    // Buffer missing or too small; no accepted header.
    frame = Frame(0xF9, {0x26}, slices);
    // The buffer checks need a header that was accepted, or the calls below would return 0 for
    // another reason.
    ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    EXPECT_EQ(dec.DecodePicture(frame.data(), frame.size(), nullptr, pic.size()), 0);
    EXPECT_EQ(dec.DecodePicture(frame.data(), frame.size(), pic.data(), pic.size() - 1), 0);
    // A frame length of 4 is shorter than the frame whose header was parsed, so the offsets found
    // then don't fit it.
    EXPECT_EQ(dec.DecodePicture(frame.data(), 4, pic.data(), pic.size()), 0);
    const auto bad = Frame(0xF9, {0x26}, test::EmptySlices(15));
    EXPECT_EQ(dec.ParseHeader(bad.data(), bad.size()), 0);
    // The frame itself is good and was accepted earlier, but the failed ParseHeader in between
    // cancels that. A decoder that has parsed nothing behaves the same way.
    EXPECT_EQ(dec.DecodePicture(frame.data(), frame.size(), pic.data(), pic.size()), 0);
    VideoDecoder fresh;
    EXPECT_EQ(fresh.DecodePicture(frame.data(), frame.size(), pic.data(), pic.size()), 0);
    EXPECT_TRUE(pic.GuardsIntact());
}

// --- with the encoder ---

struct Encoded {
    std::vector<uint8_t> frame;
    std::vector<uint8_t> recon;
};

// Works on a copy of the parameters because the reconstruction pointer has to aim at this result's
// own buffer. A refused picture gives an empty frame, so callers check the size before they
// decode. Blocks the encoder leaves out stay kFill in recon, just as they do in a Picture with the
// default fill.
Encoded EncodeWith(VideoEncoder& enc, const PictureParams& params, const std::vector<uint8_t>& yuv, int height) {
    Encoded e;
    e.frame.resize(VideoEncoder::kMaxFrameBytes);
    PictureParams p = params;
    e.recon.assign(PictureSize(height), kFill);
    p.reconstruction = e.recon.data();
    const int n = enc.Encode(p, yuv.data(), 640, height, e.frame.data(), e.frame.size());
    // Cuts the buffer to the bytes really written, so the decoder isn't handed the unused rest as
    // slice data.
    e.frame.resize(size_t(n > 0 ? n : 0));
    return e;
}

TEST(EncoderRoundTrip, KeyPicturesMeetQualityBoundsAndMatchTheReconstruction) {
    struct {
        const char* what;
        bool noisy;
        int height, quantiser;
        double minPsnr;
    } const cases[] = {
        {"smooth q2", false, 272, 2, 48}, {"smooth q4", false, 224, 4, 45}, {"smooth q8", false, 272, 8, 40},
        {"smooth q14", false, 224, 14, 38}, {"noise q1", true, 272, 1, 38}, {"noise q4", true, 224, 4, 26},
    };
    VideoEncoder enc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto src = c.noisy ? test::NoisePicture(c.height, 7) : test::SmoothPicture(c.height);
        PictureParams p;
        p.quantiser = c.quantiser;
        p.channel = 3;
        const Encoded e = EncodeWith(enc, p, src, c.height);
        ASSERT_GT(e.frame.size(), 0u);
        VideoDecoder dec;
        // Filled with 0 while the reconstruction starts as kFill: a macroblock that neither side
        // wrote would make the planes differ, so a match also means that the key picture was
        // complete.
        Picture pic(c.height, 0);
        ASSERT_EQ(Decode(dec, e.frame, pic), 1);
        EXPECT_EQ(dec.Height(), uint32_t(c.height));
        EXPECT_EQ(dec.Channel(), 3);
        EXPECT_EQ(pic.Planes(), e.recon);  // the encoder knows exactly what is shown
        const double psnr = test::Psnr(src, pic.Planes());
        EXPECT_GE(psnr, c.minPsnr);
        RecordProperty(std::string(c.what) + " psnr", std::to_string(psnr));
        RecordProperty(std::string(c.what) + " bytes", std::to_string(e.frame.size()));
    }
}

TEST(EncoderRoundTrip, UpdatePicturesOverABufferTrackTheSource) {
    const int height = 272;
    VideoEncoder enc;
    VideoDecoder dec;
    Picture shown(height, 0);
    // Starts with the same zeros as the shown picture and must stay equal to it, because an update
    // is coded as a change to this content.
    std::vector<uint8_t> reference(PictureSize(height), 0);  // what the encoder believes is shown
    for (int t = 0; t < 12; ++t) {
        const auto src = test::SceneWithSquare(height, 30 + 23 * t, 20 + 9 * t);
        PictureParams p;
        p.quantiser = 3;
        // Pictures 0 and 6 are key pictures, the other ten are updates.
        p.key = t % 6 == 0;
        p.previousYuv = p.key ? nullptr : reference.data();
        p.updateThreshold = 6;
        // The same buffer is both previous picture and reconstruction. Macroblocks that aren't
        // coded keep their old samples in it, exactly as they do on the decoder's side, so the
        // buffer carries the state from one picture to the next.
        p.reconstruction = reference.data();
        std::vector<uint8_t> frame(VideoEncoder::kMaxFrameBytes);
        const int n = enc.Encode(p, src.data(), 640, height, frame.data(), frame.size());
        ASSERT_GT(n, 0) << t;
        frame.resize(size_t(n));
        if (!p.key) {
            EXPECT_LT(enc.CodedMacroblocks(), 40) << t;  // a moving square touches few macroblocks
            EXPECT_GT(enc.CodedMacroblocks(), 0) << t;
        } else {
            EXPECT_EQ(enc.CodedMacroblocks(), 17 * 40);
        }
        ASSERT_EQ(Decode(dec, frame, shown), 1) << t;
        EXPECT_EQ(dec.IsKey(), p.key ? 1 : 0);
        // Must hold after each step: once the two differ, later updates would be chosen against a
        // picture that isn't on show.
        ASSERT_EQ(shown.Planes(), reference) << t;
        EXPECT_GE(test::Psnr(src, shown.Planes()), 38) << t;
    }
}

TEST(EncoderRoundTrip, ExplicitMaskCodesExactlyTheChosenBlocks) {
    const int height = 224;
    const auto before = test::SmoothPicture(height);
    const auto after = test::NoisePicture(height, 3);
    VideoEncoder enc;
    // One entry for each macroblock, row by row: entry 41 is row 1, column 1, and entry 13 * 40 +
    // 39 = 559 is the last one.
    std::vector<uint8_t> mask(14 * 40, kMacroblockSkip);
    mask[0] = kMacroblockAll;
    mask[41] = kMacroblockChromaOnly;
    mask[13 * 40 + 39] = 0x09;  // luma 0 and 3
    PictureParams p;
    p.key = false;
    p.mask = mask.data();
    p.previousYuv = before.data();  // ignored when a mask is given
    const Encoded e = EncodeWith(enc, p, after, height);
    ASSERT_GT(e.frame.size(), 0u);
    // The source differs from the previous picture far beyond three macroblocks, so this count
    // shows that the mask alone made the choice.
    EXPECT_EQ(enc.CodedMacroblocks(), 3);
    VideoDecoder dec;
    Picture pic(height, kFill);
    ASSERT_EQ(Decode(dec, e.frame, pic), 1);
    EXPECT_EQ(pic.Planes(), e.recon);
    size_t changed = 0;
    for (uint8_t b : pic.Planes()) changed += b != kFill;
    // 4 luma + 2 chroma, then 2 chroma, then 2 luma + 2 chroma blocks of 64 samples,
    // less the few decoded samples that happen to equal the fill.
    EXPECT_LE(changed, size_t(12 * 64));
    // 12 blocks make 768 samples. The bound lets at most 11 of them come out as 0x55 by chance,
    // while a missing block would take away 64.
    EXPECT_GT(changed, size_t(12 * 64 - 12));
    EXPECT_EQ(pic.Y(20, 20), kFill);            // macroblock 41's luma untouched
    EXPECT_NE(pic.U(8, 8), kFill);              // its chroma coded
    EXPECT_EQ(pic.Y(39 * 16 + 8, 13 * 16), kFill);  // luma 1 of the last one untouched
}

TEST(EncoderRoundTrip, EveryHeaderLayoutIsReadBack) {
    const auto src = test::SmoothPicture(272);
    struct {
        int codecType;
        int channel;
        bool key;
        uint16_t sequence;
        bool two, hide1, hide2;
        int second;
    } const cases[] = {
        {kCodecZKA, 3, true, 0, false, false, false, 0},   {kCodecZKA, 0, false, 0, false, false, false, 0},
        {kCodecZKC, 9, true, 0, false, false, false, 0},   {kCodecZKD, 0, true, 0x1234, false, false, false, 0},
        {kCodecZKD, 0, false, 0x0001, false, false, false, 0}, {kCodecZKD, 0, true, 0x0000, false, false, false, 0},
        {kCodecZKE, 15, false, 0, false, false, false, 0}, {kCodecZKE2, 1, true, 0, false, false, false, 0},
        {kCodecZKE3, 2, true, 0, true, true, false, 6},    {kCodecZKE3, 0, false, 0, true, false, true, 15},
        {kCodecZKE3, 4, true, 0, false, false, false, 0},  {kCodecZKB, 12, true, 0, false, false, false, 0},
    };
    VideoEncoder enc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.codecType << " key " << c.key);
        PictureParams p;
        p.codecType = c.codecType;
        p.channel = c.channel;
        p.key = c.key;
        p.quantiser = 5;
        p.sequence = c.sequence;
        p.twoChannel = c.two;
        p.secondChannel = c.second;
        p.hideFirst = c.hide1;
        p.hideSecond = c.hide2;
        // The update cases have neither a mask nor a previous picture. The comparison at the end
        // still works, because recon and pic both start as kFill.
        const Encoded e = EncodeWith(enc, p, src, 272);
        ASSERT_GT(e.frame.size(), 0u);
        EXPECT_EQ(e.frame[3], c.key ? 0xF9 : 0xF8);
        if (c.codecType == kCodecZKD) {
            // The sequence number is stored with its high byte first: 0x1234 gives 0x12 in byte 5
            // and 0x34 in byte 6.
            EXPECT_EQ(e.frame[5], c.sequence >> 8);
            EXPECT_EQ(e.frame[6], c.sequence & 0xFF);
        }
        VideoDecoder dec;
        // The header layout depends on the codec type, so the decoder has to be told the type
        // before it parses.
        dec.Reset(c.codecType);
        Picture pic(272);
        ASSERT_EQ(Decode(dec, e.frame, pic), 1);
        EXPECT_EQ(dec.Channel(), c.channel);
        EXPECT_EQ(dec.IsKey(), c.key ? 1 : 0);
        EXPECT_EQ(dec.Quantiser(), 5);
        EXPECT_EQ(dec.IsTwoChannel(), c.two ? 1 : 0);
        EXPECT_EQ(dec.SecondChannel(), c.second);
        EXPECT_EQ(dec.HideFirst(), c.hide1 ? 1 : 0);
        EXPECT_EQ(dec.HideSecond(), c.hide2 ? 1 : 0);
        EXPECT_EQ(pic.Planes(), e.recon);
    }
}

TEST(Encoder, RefusesWhatItCannotWrite) {
    const auto src = test::SmoothPicture(224);
    std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
    VideoEncoder enc;
    // These calls each break one limit of the call that succeeds further down: height, width,
    // quantiser too high and too low, channel, channel for this codec type, codec type, room for
    // the output, and source.
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 240, 0, kCodecZKB, 4, true, nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(enc.EncodePicture(src.data(), 320, 224, 0, kCodecZKB, 4, true, nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 0, kCodecZKB, 15, true, nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 0, kCodecZKB, 0, true, nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 16, kCodecZKB, 4, true, nullptr, out.data(), out.size()), 0);
    // The channel range depends on the type: 4 is refused for this one, while the header test
    // writes channel 12 with kCodecZKB.
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 4, kCodecZKA, 4, true, nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 0, 7, 4, true, nullptr, out.data(), out.size()), 0);
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 0, kCodecZKB, 4, true, nullptr, out.data(), 1000), 0);
    EXPECT_EQ(enc.EncodePicture(nullptr, 640, 224, 0, kCodecZKB, 4, true, nullptr, out.data(), out.size()), 0);
    const int n = enc.EncodePicture(src.data(), 640, 224, 0, kCodecZKB, 4, true, nullptr, out.data(), out.size());
    ASSERT_GT(n, 0);
    // Exactly enough room must do and one byte less must not, so the check goes by the bytes this
    // picture needs and not by the worst case, kMaxFrameBytes.
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 0, kCodecZKB, 4, true, nullptr, out.data(), size_t(n)), n);
    EXPECT_EQ(enc.EncodePicture(src.data(), 640, 224, 0, kCodecZKB, 4, true, nullptr, out.data(), size_t(n - 1)), 0);
}

// Pictures that drive the codes to their limits: black (DC 0 is never written),
// white, hard checkerboards, noise, stripes, single bright samples; every codec
// type, key and update. The frame must hold exactly the slices written, so no
// byte sequence in it reads as a start code.
TEST(Encoder, NeverWritesAStartCodeIntoSliceData) {
    std::vector<std::vector<uint8_t>> pictures;
    const int height = 224;
    pictures.push_back(std::vector<uint8_t>(PictureSize(height), 0));
    pictures.push_back(std::vector<uint8_t>(PictureSize(height), 255));
    for (int kind = 0; kind < 5; ++kind) {
        std::vector<uint8_t> p(PictureSize(height));
        for (size_t i = 0; i < p.size(); ++i) {
            // The patterns run over the whole buffer as if it were 640 wide, so the chroma planes
            // get hard patterns too, though not the same shapes as luma.
            const size_t x = i % 640, y = (i / 640) % 224;
            switch (kind) {
            case 0: p[i] = ((x + y) & 1) ? 255 : 0; break;
            case 1: p[i] = (x / 4 % 2) ? 255 : 0; break;
            case 2: p[i] = (x % 8 == 3 && y % 8 == 5) ? 255 : 0; break;
            case 3: p[i] = (y % 8 == 0) ? 0 : 1; break;
            default: p[i] = uint8_t((x * 37 + y * 101) & 0x81); break;
            }
        }
        pictures.push_back(p);
    }
    for (uint32_t seed = 0; seed < 3; ++seed) pictures.push_back(test::NoisePicture(height, seed));

    VideoEncoder enc;
    std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
    int encoded = 0;
    int longestZeroRun = 0;
    for (size_t pi = 0; pi < pictures.size(); ++pi)
        for (int type = 0; type < kCodecTypeCount; ++type)
            for (int q : {1, 2, 7, 14})
                for (bool key : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "picture " << pi << " type " << type << " q " << q);
                    std::vector<uint8_t> mask(14 * 40);
                    // 7 and 17 have no common factor, so the entries pass through all values from
                    // 0 to 16. That gives every combination of the four luma bits, with coded and
                    // skipped macroblocks close together, and pi shifts the pattern for each
                    // picture.
                    for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t((i * 7 + pi) % 17);
                    PictureParams p;
                    p.codecType = type;
                    p.quantiser = q;
                    p.key = key;
                    p.mask = key ? nullptr : mask.data();
                    // Puts pi into both bytes, so picture 0 has two zero bytes in its sequence
                    // number and picture 3 has 0x0303.
                    p.sequence = uint16_t(pi * 0x0101);
                    p.twoChannel = true;
                    const int n = enc.Encode(p, pictures[pi].data(), 640, height, out.data(), out.size());
                    ASSERT_GT(n, 0);
                    ++encoded;
                    VideoDecoder dec;
                    dec.Reset(type);
                    ASSERT_EQ(dec.ParseHeader(out.data(), size_t(n)), 1);
                    ASSERT_EQ(dec.SliceCount(), 14);
                    // A false start code would add a slice or move the later ones, so equal
                    // offsets show that the decoder found the slices where the encoder put them.
                    for (int s = 0; s < 14; ++s) ASSERT_EQ(dec.SliceOffset(s), enc.SliceOffset(s));
                    // Nor would the frame source cut the frame short.
                    for (int i = 4; i + 3 < n; ++i)
                        ASSERT_FALSE(out[i] == 0 && out[i + 1] == 0 && out[i + 2] == 1 && out[i + 3] >= 0xF8 &&
                                     out[i + 3] <= 0xFD)
                            << i;
                    Picture pic(height);
                    ASSERT_EQ(dec.DecodePicture(out.data(), size_t(n), pic.data(), pic.size()), 1);
                    // The margin behind it: no run of zero bits inside a slice comes
                    // near the 23 that a start code needs.
                    for (int s = 0; s < 14; ++s) {
                        // Steps over the slice's own 00 00 01, whose 23 zero bits would otherwise
                        // be counted.
                        const size_t from = enc.SliceOffset(s) + 3;
                        const size_t to = s + 1 < 14 ? enc.SliceOffset(s + 1) : size_t(n);
                        int run = 0;
                        for (size_t i = from; i < to; ++i)
                            for (int bit = 7; bit >= 0; --bit) {
                                // Bits are taken from the top down and the run carries over from
                                // byte to byte: 0x10 0x08 ends its first byte with four zeros and
                                // adds four more, which makes a run of 8.
                                run = (out[i] >> bit) & 1 ? 0 : run + 1;
                                longestZeroRun = std::max(longestZeroRun, run);
                            }
                    }
                }
    // Four quantisers times key and update make 8 frames for each picture and type. The count
    // guards against loops that silently cover less.
    EXPECT_EQ(encoded, int(pictures.size()) * kCodecTypeCount * 8);
    EXPECT_LE(longestZeroRun, 18);
    RecordProperty("longest zero run", longestZeroRun);
}

// Damaged frames: cut short or with bytes changed. Nothing is read or written
// outside the buffers (the sanitizer build checks that), the decoder says 0
// or 1, and a cut frame keeps the rows before the cut.
TEST(DecodePicture, TruncatedAndCorruptFrames) {
    const int height = 272;
    VideoEncoder enc;
    PictureParams p;
    p.quantiser = 3;
    const auto src = test::SmoothPicture(height);
    const Encoded e = EncodeWith(enc, p, src, height);
    ASSERT_GT(e.frame.size(), 0u);

    // Cut inside the last slice: all 17 start codes are there, the last row fails.
    {
        const size_t cut = enc.SliceOffset(16) + 40;
        std::vector<uint8_t> frame(e.frame.begin(), e.frame.begin() + cut);  // exact size: reads past it would show
        VideoDecoder dec;
        Picture pic(height, 0);
        ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
        EXPECT_EQ(dec.DecodePicture(frame.data(), frame.size(), pic.data(), pic.size()), 0);
        const auto planes = pic.Planes();
        // Rows 0 to 15 lie before the cut and cover 256 luma lines, which must match the
        // reconstruction exactly.
        EXPECT_TRUE(std::equal(planes.begin(), planes.begin() + 640 * 256, e.recon.begin()));
        EXPECT_TRUE(pic.GuardsIntact());
    }
    // Header parsed on the whole frame, then handed a shorter one.
    {
        VideoDecoder dec;
        Picture pic(height, 0);
        ASSERT_EQ(dec.ParseHeader(e.frame.data(), e.frame.size()), 1);
        // The offsets kept from the header now point past the end for slice 8 and later, so
        // DecodePicture has to check them against the length it is given.
        std::vector<uint8_t> shorter(e.frame.begin(), e.frame.begin() + enc.SliceOffset(8));
        EXPECT_EQ(dec.DecodePicture(shorter.data(), shorter.size(), pic.data(), pic.size()), 0);
        EXPECT_TRUE(pic.GuardsIntact());
    }
    // Every cut length in the first slices, and random damage.
    std::mt19937 rng(99);
    int ok = 0, failed = 0;
    for (int n = 0; n < 600; ++n) {
        std::vector<uint8_t> frame = e.frame;
        if (n < 200) {
            // Lengths go up in steps of 7, from 6 to 199 * 7 + 6 = 1399 bytes.
            frame.resize(size_t(n) * 7 + 6);
        } else {
            const int damage = 1 + int(rng() % 8);
            // Changes one to eight bytes from byte 5 on. The first five stay as they were, so the
            // frame still begins with its start code; every third damaged frame is cut as well.
            for (int d = 0; d < damage; ++d) frame[5 + rng() % (frame.size() - 5)] = uint8_t(rng());
            if (n % 3 == 0) frame.resize(5 + rng() % (frame.size() - 5));
        }
        for (int type = 0; type < kCodecTypeCount; type += 3) {
            VideoDecoder dec;
            dec.Reset(type);
            Picture pic(height);
            if (!dec.ParseHeader(frame.data(), frame.size())) continue;
            // Damage can change the height the header reports, so the buffer is sized from what
            // the decoder says and not from the source picture.
            Picture sized(int(dec.Height()));
            const int r = dec.DecodePicture(frame.data(), frame.size(), sized.data(), sized.size());
            ASSERT_TRUE(r == 0 || r == 1);
            ASSERT_TRUE(sized.GuardsIntact());
            (r ? ok : failed)++;
        }
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

TEST(Encoder, ChangedMacroblocksPicksBlocksByThreshold) {
    const int height = 224;
    const auto base = test::SmoothPicture(height);
    struct {
        const char* what;
        size_t at;  // sample changed
        int delta, threshold;
        int macroblock;
        uint8_t expected;
    } const cases[] = {
        {"luma block 2 of (row 5, column 3)", size_t(5 * 16 + 9) * 640 + 3 * 16 + 2, 20, 0, 5 * 40 + 3, 0x04},
        {"luma block 1 of (0, 39)", size_t(0) * 640 + 39 * 16 + 15, 1, 0, 39, 0x02},
        {"at the threshold: not coded", size_t(100) * 640 + 200, 5, 5, -1, 0},
        {"above the threshold", size_t(100) * 640 + 200, 6, 5, 6 * 40 + 12, 0x02},
        {"U only", size_t(640) * height + size_t(3 * 8 + 1) * 320 + 7 * 8, 9, 0, 3 * 40 + 7, kMacroblockChromaOnly},
        {"V only", size_t(640) * height + size_t(320) * 112 + size_t(13 * 8 + 7) * 320 + 319, 9, 0, 13 * 40 + 39,
         kMacroblockChromaOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto changed = base;
        // Moves the sample towards the middle of the range, so it can't wrap around and the
        // difference is exactly delta.
        changed[c.at] = uint8_t(changed[c.at] > 128 ? changed[c.at] - c.delta : changed[c.at] + c.delta);
        // Filled with a value that isn't expected anywhere, so entries for unchanged macroblocks
        // must really be written as 0.
        std::vector<uint8_t> mask(14 * 40, 0xAA);
        const int n = VideoEncoder::ChangedMacroblocks(changed.data(), base.data(), 640, height, c.threshold, mask.data());
        EXPECT_EQ(n, c.macroblock >= 0 ? 1 : 0);
        for (int m = 0; m < 14 * 40; ++m) ASSERT_EQ(mask[size_t(m)], m == c.macroblock ? c.expected : 0) << m;
    }
}

TEST(Encoder, TwoChannelPictureCarriesBothHalves) {
    const int height = 272;
    // Each half is a full picture of its own, 320 samples wide with 160-wide chroma.
    std::vector<uint8_t> l(size_t(320) * height * 3 / 2), r(l.size());
    for (size_t i = 0; i < l.size(); ++i) {
        // The left picture holds 40 to 46 and the right one 196 to 200, so a sample shows which
        // side it came from. The remainders 7 and 5 make most shifted copies visible as well.
        l[i] = uint8_t(40 + i % 7);
        r[i] = uint8_t(200 - i % 5);
    }
    std::vector<uint8_t> composed(PictureSize(height));
    VideoEncoder::ComposeTwoChannel(l.data(), r.data(), height, composed.data());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(composed[size_t(y) * 640 + x], x < 320 ? l[size_t(y) * 320 + x] : r[size_t(y) * 320 + x - 320]);
    const size_t lumaHalf = size_t(320) * height, chromaHalf = size_t(160) * (height / 2);
    for (int plane = 0; plane < 2; ++plane)
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < 320; ++x) {
                // Both halves use the same index into their own source: in the first chroma line,
                // x = 0 reads l and x = 160 reads r, both at the start of the plane.
                const size_t src = lumaHalf + plane * chromaHalf + size_t(y) * 160 + (x % 160);
                const uint8_t want = x < 160 ? l[src] : r[src];
                ASSERT_EQ(composed[size_t(640) * height + plane * size_t(320) * (height / 2) + size_t(y) * 320 + x], want);
            }

    PictureParams p;
    p.codecType = kCodecZKE3;
    p.channel = 1;
    p.twoChannel = true;
    p.secondChannel = 9;
    p.hideSecond = true;
    VideoEncoder enc;
    const Encoded e = EncodeWith(enc, p, composed, height);
    ASSERT_GT(e.frame.size(), 0u);
    VideoDecoder dec;
    dec.Reset(kCodecZKE3);
    Picture pic(height);
    ASSERT_EQ(Decode(dec, e.frame, pic), 1);
    EXPECT_EQ(dec.IsTwoChannel(), 1);
    EXPECT_EQ(dec.Channel(), 1);
    EXPECT_EQ(dec.SecondChannel(), 9);
    EXPECT_EQ(dec.HideFirst(), 0);
    EXPECT_EQ(dec.HideSecond(), 1);
    // Measured over the whole picture, so the second half must have been decoded although its hide
    // flag is set: the flag is reported and doesn't blank anything. The seam at sample 320 falls
    // on a macroblock border, 320 / 16 = 20, so no block mixes the two halves.
    EXPECT_GE(test::Psnr(composed, pic.Planes()), 30);
}

}  // namespace
}  // namespace quillo
