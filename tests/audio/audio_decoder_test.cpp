#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/testutil.h"
#include "codec/AudioDecoder.h"
#include "platform/UserMessages.h"

using namespace quillo;

namespace {

// G.711 decoder output written from the recommendation's description rather
// than from the bit tricks of the tables: A-law codes carry sign, a 3-bit
// segment and a 4-bit step with the even bits inverted; in segment 0 the
// reconstruction is 2*step+1, in segment s>0 it is (2*step+33) * 2^(s-1), in
// 13-bit units (x8 for 16 bits); a set sign bit means positive.
int AlawFromFormula(uint8_t code) {
    const int x = code ^ 0x55;
    const int segment = (x >> 4) & 7;
    const int step = x & 15;
    const int magnitude = segment == 0 ? 2 * step + 1 : (2 * step + 33) * (1 << (segment - 1));
    return (x & 0x80) ? 8 * magnitude : -8 * magnitude;
}

// mu-law codes are fully inverted; the reconstruction is (2*step+33) * 2^s - 33
// in 14-bit units (x4 for 16 bits); a set sign bit means negative.
int MulawFromFormula(uint8_t code) {
    const int x = code ^ 0xFF;
    const int segment = (x >> 4) & 7;
    const int step = x & 15;
    const int magnitude = (2 * step + 33) * (1 << segment) - 33;
    return (x & 0x80) ? -4 * magnitude : 4 * magnitude;
}

int Sample16(const std::vector<uint8_t>& out, size_t i) {
    return static_cast<int16_t>(out[2 * i] | (out[2 * i + 1] << 8));
}

std::vector<uint8_t> ConvertWith(int format, const std::vector<uint8_t>& in) {
    AudioDecoder dec;
    WaveFormat wf;
    EXPECT_TRUE(dec.SetFormat(format, 16000, &wf));
    std::vector<uint8_t> out(2 * in.size() + 1, 0xEE);
    size_t n = 12345;
    EXPECT_TRUE(dec.Convert(in.data(), in.size(), out.data(), &n));
    EXPECT_EQ(n, dec.ConvertedLength(in.size()));
    EXPECT_EQ(out[n], 0xEE) << "wrote past the converted length";
    out.resize(n);
    return out;
}

TEST(G711, TablesMatchTheRecommendation) {
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(AudioDecoder::AlawTable()[c], AlawFromFormula(static_cast<uint8_t>(c))) << "A-law code " << c;
        EXPECT_EQ(AudioDecoder::MulawTable()[c], MulawFromFormula(static_cast<uint8_t>(c))) << "mu-law code " << c;
    }
    // Known points of the standard tables.
    EXPECT_EQ(AudioDecoder::AlawTable()[0xD5], 8);
    EXPECT_EQ(AudioDecoder::AlawTable()[0x55], -8);
    EXPECT_EQ(AudioDecoder::AlawTable()[0xAA], 32256);
    EXPECT_EQ(AudioDecoder::AlawTable()[0x2A], -32256);
    EXPECT_EQ(AudioDecoder::MulawTable()[0xFF], 0);
    EXPECT_EQ(AudioDecoder::MulawTable()[0x7F], 0);
    EXPECT_EQ(AudioDecoder::MulawTable()[0x00], -32124);
    EXPECT_EQ(AudioDecoder::MulawTable()[0x80], 32124);
}

TEST(AudioDecoder, ConversionsOfEachFormat) {
    const std::vector<uint8_t> bytes = {0x00, 0x80, 0xFF, 0x01, 0x7F};
    EXPECT_EQ(ConvertWith(kAudioUpcm8, bytes), bytes);
    EXPECT_EQ(ConvertWith(kAudioUpcm16, bytes), bytes);
    EXPECT_EQ(ConvertWith(kAudioSpcm16, bytes), bytes);
    EXPECT_EQ(ConvertWith(kAudioSpcm8, {0x00, 0x80, 0xFF}), (std::vector<uint8_t>{0x80, 0x00, 0x7F}));
    EXPECT_EQ(ConvertWith(kAudioSpcm8, {0x01, 0x7F}), (std::vector<uint8_t>{0x81, 0xFF}));

    const std::vector<uint8_t> alaw = ConvertWith(kAudioAlaw, {0xD5, 0x55, 0xAA});
    ASSERT_EQ(alaw.size(), 6u);
    EXPECT_EQ(Sample16(alaw, 0), 8);
    EXPECT_EQ(Sample16(alaw, 1), -8);
    EXPECT_EQ(Sample16(alaw, 2), 32256);
    // Little-endian on the wire: 8 is 08 00.
    EXPECT_EQ(alaw[0], 0x08);
    EXPECT_EQ(alaw[1], 0x00);

    const std::vector<uint8_t> mulaw = ConvertWith(kAudioMlaw, {0xFF, 0x00, 0x80});
    ASSERT_EQ(mulaw.size(), 6u);
    EXPECT_EQ(Sample16(mulaw, 0), 0);
    EXPECT_EQ(Sample16(mulaw, 1), -32124);
    EXPECT_EQ(Sample16(mulaw, 2), 32124);
}

TEST(AudioDecoder, ConvertsInPlaceForTheByteFormats) {
    AudioDecoder dec;
    WaveFormat wf;
    dec.SetFormat(kAudioSpcm8, 8000, &wf);
    std::vector<uint8_t> buf = {0x00, 0x80, 0xFF};
    size_t n = 0;
    ASSERT_TRUE(dec.Convert(buf.data(), buf.size(), buf.data(), &n));
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x80, 0x00, 0x7F}));
    EXPECT_EQ(n, 3u);
    // Expansion in place, as into a buffer twice the frame's size.
    dec.SetFormat(kAudioAlaw, 8000, &wf);
    std::vector<uint8_t> wide = {0xD5, 0x55, 0xAA, 0x2A, 0, 0, 0, 0};
    ASSERT_TRUE(dec.Convert(wide.data(), 4, wide.data(), &n));
    ASSERT_EQ(n, 8u);
    EXPECT_EQ(Sample16(wide, 0), 8);
    EXPECT_EQ(Sample16(wide, 1), -8);
    EXPECT_EQ(Sample16(wide, 2), 32256);
    EXPECT_EQ(Sample16(wide, 3), -32256);
    // An empty frame converts to nothing.
    ASSERT_TRUE(dec.Convert(buf.data(), 0, buf.data(), &n));
    EXPECT_EQ(n, 0u);
}

TEST(AudioDecoder, WaveFormatOfEachFormat) {
    struct Case {
        int format;
        uint16_t bits;
        uint16_t align;
    };
    const Case cases[] = {{1, 8, 1}, {2, 8, 1}, {3, 16, 2}, {4, 16, 2}, {5, 16, 2}, {6, 16, 2}};
    for (const Case& c : cases) {
        AudioDecoder dec;
        WaveFormat wf;
        wf.extraSize = 99;
        ASSERT_TRUE(dec.SetFormat(c.format, 16000, &wf));
        EXPECT_EQ(wf.formatTag, 1) << c.format;
        EXPECT_EQ(wf.channels, 1) << c.format;
        EXPECT_EQ(wf.samplesPerSec, 16000u) << c.format;
        EXPECT_EQ(wf.bitsPerSample, c.bits) << c.format;
        EXPECT_EQ(wf.blockAlign, c.align) << c.format;
        EXPECT_EQ(wf.avgBytesPerSec, 16000u * c.bits / 8) << c.format;
        EXPECT_EQ(wf.extraSize, 0) << c.format;
        EXPECT_EQ(dec.GetFormat(), c.format);
        EXPECT_EQ(dec.GetSampleRate(), 16000u);
    }
    AudioDecoder dec;
    EXPECT_EQ(dec.GetFormat(), kAudioUpcm8);
    EXPECT_EQ(dec.GetSampleRate(), 8000u);
    // No structure to fill: refused, but the format is still taken.
    EXPECT_FALSE(dec.SetFormat(kAudioAlaw, 11025, nullptr));
    EXPECT_EQ(dec.GetFormat(), kAudioAlaw);
    EXPECT_EQ(dec.GetSampleRate(), 11025u);
}

TEST(AudioDecoder, FormatNames) {
    const char* names[] = {"ZK_UPCM8", "ZK_SPCM8", "ZK_UPCM16", "ZK_SPCM16", "ZK_ALAW", "ZK_MLAW"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(AudioDecoder::FindFormat(names[i]), i + 1);
        EXPECT_STREQ(AudioDecoder::FormatName(i + 1), names[i]);
    }
    EXPECT_STREQ(AudioDecoder::FormatName(7), "");

    RecordingMessages rec;
    EXPECT_EQ(AudioDecoder::LookupFormat("ZK_ALAW", test::ReportTo(rec)), kAudioAlaw);
    EXPECT_TRUE(rec.Texts().empty());
    EXPECT_EQ(AudioDecoder::LookupFormat("zk_upcm8", test::ReportTo(rec)), 0);
    EXPECT_EQ(AudioDecoder::FindFormat("ZK_PCM"), 0);
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{"Unkown Audio Format"});
}

}  // namespace
