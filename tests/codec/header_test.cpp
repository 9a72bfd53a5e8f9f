// Picture header fields by codec type, the slice search and the geometry.
#include <gtest/gtest.h>

#include <random>

#include "codec/CodecFixtures.h"
#include "codec/VideoDecoder.h"

namespace quillo {
namespace {

using test::EmptySlices;
using test::Frame;

// Checks how a picture header is read: the codec type selects the bit layout, the slice start
// codes are searched, and their number decides the height and whether the frame is accepted. The
// tests build frames from header bytes and filler slices, since parsing needs the slice starts but
// not decodable macroblocks. Hand-made cases pin down each rule, and the last test compares the
// search with a simple reference on random bytes.
TEST(CodecNames, NameTableRoundTripsAndRejectsUnknownNames) {
    for (int t = 0; t < kCodecTypeCount; ++t) EXPECT_EQ(CodecTypeFromName(CodecTypeName(t)), t);
    EXPECT_EQ(CodecTypeFromName("ZK_ZKB"), kCodecZKB);
    EXPECT_EQ(CodecTypeFromName("ZK_ZKE3"), kCodecZKE3);
    // The lookup is case-sensitive, and unknown or null names give -1.
    EXPECT_EQ(CodecTypeFromName("zk_zkb"), -1);
    EXPECT_EQ(CodecTypeFromName("ZK_ZKF"), -1);
    EXPECT_EQ(CodecTypeFromName(nullptr), -1);
    EXPECT_EQ(CodecTypeName(7), nullptr);
    EXPECT_EQ(CodecTypeName(-1), nullptr);
}

// One frame and the fields expected from it. The key flag is an int because the decoder's 0 or 1
// is compared directly.
struct HeaderCase {
    const char* what;
    int codecType;
    uint8_t code;
    std::vector<uint8_t> header;
    int channel, quantiser, key;
};

// Types 1, 3, 4 and 6 put the quantiser in the high four bits and the channel in the low four, and
// take the key flag from the picture code: 0x35 is quantiser 3, channel 5. Types 0 and 2 take the
// key flag from the top bit and the quantiser from the next four: 0x9E is 1 0011 110, a key
// picture with quantiser 3. Its low bits say channel 6, which type 0 reports as 0.
TEST(ParseHeader, FieldsByCodecType) {
    const HeaderCase cases[] = {
        {"type 1 key by F9", kCodecZKC, 0xF9, {0x35}, 5, 3, 1},
        {"type 1 update by F8", kCodecZKC, 0xF8, {0x35}, 5, 3, 0},
        {"type 6 high channel", kCodecZKB, 0xF9, {0xEB}, 11, 14, 1},
        {"type 3", kCodecZKE, 0xF8, {0x1F}, 15, 1, 0},
        {"type 4", kCodecZKE2, 0xF9, {0x20}, 0, 2, 1},
        {"type 0 channel 6 reads as 0", kCodecZKA, 0xF8, {0x9E}, 0, 3, 1},
        {"type 0 channel 3", kCodecZKA, 0xF9, {0x23}, 3, 4, 0},
        {"type 0 ignores the picture code", kCodecZKA, 0xF9, {0x0B}, 3, 1, 0},
        {"type 2 has no channel", kCodecZKD, 0xF8, {0x9F, 0x12, 0x34}, 0, 3, 1},
        {"type 2 update", kCodecZKD, 0xF9, {0x41, 0x00, 0x00}, 0, 8, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        VideoDecoder dec;
        dec.Reset(c.codecType);
        // Fourteen slices are an accepted count, so a wrong field cannot be hidden by a refused
        // frame.
        const auto frame = Frame(c.code, c.header, EmptySlices(14));
        ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
        EXPECT_EQ(dec.Channel(), c.channel);
        EXPECT_EQ(dec.Quantiser(), c.quantiser);
        EXPECT_EQ(dec.IsKey(), c.key);
        EXPECT_EQ(dec.IsTwoChannel(), 0);
    }
}

TEST(ParseHeader, TwoChannelFieldsOfType5) {
    // From the top, the second byte holds the two-channel flag, four bits of second channel and
    // the two hide flags: 0xB4 is 1 0110 1 0 0, so second channel 6 with the first hidden. The
    // second channel is reported even when the flag is 0, as 0x7A shows.
    struct {
        uint8_t b5;
        int two, second, hide1, hide2;
    } const cases[] = {
        {0xB4, 1, 6, 1, 0},
        {0xFF, 1, 15, 1, 1},
        {0x7A, 0, 15, 0, 1},
        {0x01, 0, 0, 0, 0},  // bit 0 means nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.b5));
        VideoDecoder dec;
        dec.Reset(kCodecZKE3);
        const auto frame = Frame(0xF9, {0x47, c.b5}, EmptySlices(17));
        ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
        EXPECT_EQ(dec.Channel(), 7);
        EXPECT_EQ(dec.Quantiser(), 4);
        EXPECT_EQ(dec.IsKey(), 1);
        EXPECT_EQ(dec.IsTwoChannel(), c.two);
        EXPECT_EQ(dec.SecondChannel(), c.second);
        EXPECT_EQ(dec.HideFirst(), c.hide1);
        EXPECT_EQ(dec.HideSecond(), c.hide2);
    }
    // The same bytes in a type-6 stream carry no two-channel fields.
    VideoDecoder dec;
    dec.Reset(kCodecZKB);
    const auto frame = Frame(0xF9, {0x47, 0xB4}, EmptySlices(17));
    ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    EXPECT_EQ(dec.IsTwoChannel(), 0);
    EXPECT_EQ(dec.HideFirst(), 0);
}

// A slice is 16 rows high, so 14 slices make 224 rows and 17 make 272; every other count tried is
// refused and leaves the size at 0.
TEST(ParseHeader, SliceCountFixesGeometry) {
    struct {
        int slices;
        int accepted;
        uint32_t height;
    } const cases[] = {{0, 0, 0}, {1, 0, 0}, {13, 0, 0}, {14, 1, 224}, {15, 0, 0},
                       {16, 0, 0}, {17, 1, 272}, {18, 0, 0}, {20, 0, 0}, {25, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slices);
        VideoDecoder dec;
        const auto frame = Frame(0xF9, {0x35}, EmptySlices(c.slices));
        EXPECT_EQ(dec.ParseHeader(frame.data(), frame.size()), c.accepted);
        EXPECT_EQ(dec.Height(), c.height);
        EXPECT_EQ(dec.Width(), c.accepted ? 640u : 0u);
        // Above 17 the reported count is not checked, only that the frame is refused.
        if (c.slices <= 17) {
            EXPECT_EQ(dec.SliceCount(), c.slices);
        }
        // Header fields describe the frame even when its slices reject it.
        if (c.slices > 0) {
            EXPECT_EQ(dec.Channel(), 5);
            EXPECT_EQ(dec.Quantiser(), 3);
        }
    }
}

TEST(ParseHeader, SliceOffsetsPointAtStartCodes) {
    const auto frame = Frame(0xF9, {0x35}, EmptySlices(14));
    VideoDecoder dec;
    ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    // Four bytes of start code and one header byte come first. Each filler slice is five bytes
    // long, so the next ones follow at 10, 15 and so on.
    EXPECT_EQ(dec.SliceOffset(0), 5u);  // directly after the header byte
    for (int i = 0; i < 14; ++i) {
        const uint32_t at = dec.SliceOffset(i);
        ASSERT_LT(at + 3, frame.size());
        EXPECT_EQ(frame[at], 0);
        EXPECT_EQ(frame[at + 1], 0);
        EXPECT_EQ(frame[at + 2], 1);
        // The row fills the top five bits of the byte after 00 00 01.
        EXPECT_EQ(frame[at + 3] >> 3, i);
    }
    // An index outside the slices found gives 0, which cannot be a real offset because the search
    // starts at byte 5.
    EXPECT_EQ(dec.SliceOffset(14), 0u);
    EXPECT_EQ(dec.SliceOffset(-1), 0u);
}

TEST(ParseHeader, RejectsShortFramesBadStartCodesAndQuantiser15) {
    VideoDecoder dec;
    const auto good = Frame(0xF9, {0x35}, EmptySlices(14));
    struct {
        const char* what;
        std::vector<uint8_t> frame;
    } cases[] = {
        {"six bytes, no slices", {0, 0, 1, 0xF9, 0x35, 0x00}},
        {"five bytes", {0, 0, 1, 0xF9, 0x35}},
        {"audio start code", Frame(0xFA, {0x35}, EmptySlices(14))},
        {"slice start code", Frame(0x08, {0x35}, EmptySlices(14))},
        {"quantiser 15", Frame(0xF9, {0xF5}, EmptySlices(14))},
    };
    cases[0].frame.resize(6);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dec.ParseHeader(c.frame.data(), c.frame.size()), 0);
    }
    auto badPrefix = good;
    badPrefix[2] = 2;
    EXPECT_EQ(dec.ParseHeader(badPrefix.data(), badPrefix.size()), 0);
    // A null pointer is refused whatever size is passed with it.
    EXPECT_EQ(dec.ParseHeader(nullptr, 100), 0);

    // Quantiser 15 is refused before the slices are searched.
    VideoDecoder fresh;
    const auto q15 = Frame(0xF9, {0xF5}, EmptySlices(14));
    EXPECT_EQ(fresh.ParseHeader(q15.data(), q15.size()), 0);
    // The frame holds 14 good slices, so a count of 0 shows that the search never ran.
    EXPECT_EQ(fresh.SliceCount(), 0);
    // Type 0 has no room for quantiser 15 in the same bits: 0x78 is q 15 there.
    fresh.Reset(kCodecZKA);
    // 0x78 is 0 1111 000 in the type 0 layout. Read as high and low halves it would be quantiser 7
    // and pass, so the refusal also proves that the right layout was used.
    const auto q15a = Frame(0xF9, {0x78}, EmptySlices(14));
    EXPECT_EQ(fresh.ParseHeader(q15a.data(), q15a.size()), 0);
}

TEST(ParseHeader, FrameStartCodeInsideEndsTheSliceSearch) {
    for (uint8_t kind : {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD}) {
        SCOPED_TRACE(int(kind));
        auto slices = EmptySlices(14);
        slices.push_back({0, 0, 1, kind, 0x11});
        for (auto& s : EmptySlices(3)) slices.push_back(s);  // 17 in all, but only 14 before the stop
        const auto frame = Frame(0xF9, {0x35}, slices);
        VideoDecoder dec;
        ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
        // A search that ignored the stop would go on to the three later slices and reach at least
        // 17, so both the count and the height would change.
        EXPECT_EQ(dec.SliceCount(), 14);
        EXPECT_EQ(dec.Height(), 224u);
    }
    // 00 00 01 FE is no frame start: it counts as a slice.
    auto slices = EmptySlices(16);
    slices.push_back({0, 0, 1, 0xFE, 0x11});
    const auto frame = Frame(0xF9, {0x35}, slices);
    VideoDecoder dec;
    EXPECT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    EXPECT_EQ(dec.SliceCount(), 17);
}

TEST(ParseHeader, SearchStartsAfterByteFour) {
    // 00 00 01 at bytes 4..6 is not seen: the scanner starts at byte 5.
    auto frame = Frame(0xF9, {0x00, 0x00, 0x01, 0x08}, EmptySlices(14));
    VideoDecoder dec;
    // Counting the start code at byte 4 would make 15 slices, and the frame would be refused.
    EXPECT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    EXPECT_EQ(dec.SliceCount(), 14);
    EXPECT_EQ(dec.SliceOffset(0), 8u);
    // A slice may begin at byte 5.
    frame = Frame(0xF9, {0x10}, EmptySlices(14));
    ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    EXPECT_EQ(dec.SliceOffset(0), 5u);
}

TEST(ParseHeader, ResetClearsGeometryAndRefusesUnknownTypes) {
    VideoDecoder dec;
    const auto frame = Frame(0xF9, {0x35}, EmptySlices(17));
    // A successful parse comes first so that the reset has a size and a quantiser to clear.
    ASSERT_EQ(dec.ParseHeader(frame.data(), frame.size()), 1);
    EXPECT_EQ(dec.Reset(kCodecZKD), 1);
    EXPECT_EQ(dec.Width(), 0u);
    EXPECT_EQ(dec.Height(), 0u);
    EXPECT_EQ(dec.Quantiser(), 0);
    EXPECT_EQ(dec.GetCodecType(), kCodecZKD);
    // After a refused type the decoder rejects even the frame it accepted before.
    EXPECT_EQ(dec.Reset(7), 0);
    EXPECT_EQ(dec.ParseHeader(frame.data(), frame.size()), 0);
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// The slice search as a byte-by-byte shift register, the plain way.
int ReferenceSliceSearch(const std::vector<uint8_t>& f, std::vector<uint32_t>& offsets) {
    // All ones keep the first bytes from completing a start code with zeros that are not in the
    // data.
    uint32_t scanner = 0xFFFFFFFF;
    offsets.clear();
    for (size_t i = 5; i < f.size(); ++i) {
        scanner = (scanner << 8) | f[i];
        // Compares all four bytes, 00 00 01 F8 to 00 00 01 FD. It has to precede the slice test,
        // which would match these as well.
        if (scanner >= 0x1F8 && scanner <= 0x1FD) break;
        if ((scanner >> 8) == 1) {
            // The scanner holds bytes i - 3 to i, so the start code begins three back. The fourth
            // byte may already open the next code: 00 00 01 00 00 01 08 counts as two slices,
            // three bytes apart.
            offsets.push_back(uint32_t(i - 3));
            // One more than the largest accepted count is enough to refuse the frame.
            if (offsets.size() == 18) break;
        }
    }
    return int(offsets.size());
}

TEST(ParseHeader, SliceSearchAgreesWithAShiftRegister) {
    std::mt19937 rng(17);
    int accepted = 0;
    for (int n = 0; n < 20000; ++n) {
        // Mostly zeros and ones, so that start codes, near misses and runs of
        // zeros are frequent; now and then a frame start code.
        std::vector<uint8_t> f = {0, 0, 1, 0xF9, 0x35};
        const size_t len = 1 + rng() % 160;
        for (size_t i = 0; i < len; ++i) {
            const uint32_t r = rng() % 100;
            f.push_back(r < 55 ? 0 : r < 80 ? 1 : r < 82 ? uint8_t(0xF8 + rng() % 6) : uint8_t(rng()));
        }
        if (n % 3 == 0) {  // plant 14 or 17 slices
            const int slices = n % 2 ? 14 : 17;
            for (int s = 0; s < slices; ++s) {
                // The position ranges from byte 5 to the very end of the frame. A later insertion
                // can split an earlier start code, and the random bytes can add more, so the
                // planted number is only likely and the reference supplies the expected count.
                const size_t at = 5 + rng() % (f.size() - 4);
                // The highest row gives 16 << 3 = 0x80, so a planted slice is never taken for a
                // frame start code.
                const uint8_t sc[] = {0, 0, 1, uint8_t((s % 17) << 3)};
                f.insert(f.begin() + long(at), sc, sc + 4);
            }
        }
        std::vector<uint32_t> want;
        const int count = ReferenceSliceSearch(f, want);
        VideoDecoder dec;
        const int r = dec.ParseHeader(f.data(), f.size());
        // Header byte 0x35 is valid throughout, so acceptance depends on the slice count alone.
        ASSERT_EQ(r, count == 14 || count == 17 ? 1 : 0) << n;
        accepted += r;
        if (count <= 17) {
            ASSERT_EQ(dec.SliceCount(), count) << n;
            for (int s = 0; s < count; ++s) ASSERT_EQ(dec.SliceOffset(s), want[size_t(s)]) << n;
        }
    }
    // Guards against a run in which nearly every frame is refused and the agreement would prove
    // little.
    EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace quillo
