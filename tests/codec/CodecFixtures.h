#pragma once
// Builders for hand-made bitstreams and synthetic pictures used by the codec tests.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillo::test {

// Collects bits MSB first; Put("000001 0000") takes 0/1 characters, spaces ignored.
class BitBuilder {
public:
    BitBuilder& Put(const std::string& bits) {
        for (char c : bits)
            if (c == '0' || c == '1') PutBit(c == '1');
        return *this;
    }
    BitBuilder& Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) PutBit((value >> i) & 1);
        return *this;
    }
    // One block coded as DC only: the DC byte and end of block.
    BitBuilder& DcBlock(uint8_t dc) { return Put(dc, 8).Put("10"); }
    size_t BitCount() const { return bits_; }
    // Zero-padded to whole bytes.
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    void PutBit(bool b) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
        ++bits_;
    }
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// A slice: 00 00 01, the 5-bit row, then the macroblock bits.
inline std::vector<uint8_t> Slice(int row, const BitBuilder& body) {
    BitBuilder b;
    b.Put(0x000001, 24).Put(uint32_t(row), 5);
    const std::vector<uint8_t> bytes = body.Bytes();
    for (size_t i = 0; i < body.BitCount(); ++i) b.Put((bytes[i / 8] >> (7 - i % 8)) & 1, 1);
    return b.Bytes();
}

// 00 00 01 code, the header bytes, then the slices one after another.
inline std::vector<uint8_t> Frame(uint8_t code, const std::vector<uint8_t>& header,
                                  const std::vector<std::vector<uint8_t>>& slices) {
    std::vector<uint8_t> f = {0, 0, 1, code};
    f.insert(f.end(), header.begin(), header.end());
    for (const auto& s : slices) f.insert(f.end(), s.begin(), s.end());
    return f;
}

// Slices 0..n-1 with a filler body, enough for ParseHeader.
inline std::vector<std::vector<uint8_t>> EmptySlices(int n) {
    std::vector<std::vector<uint8_t>> s;
    for (int r = 0; r < n; ++r) s.push_back(Slice(r % 17, BitBuilder().Put("000000 00000")));
    return s;
}

inline size_t PictureSize(int height) { return size_t(640) * height * 3 / 2; }

// Gradients and soft shapes: what a camera sees of walls and floors.
inline std::vector<uint8_t> SmoothPicture(int height, int phase = 0) {
    std::vector<uint8_t> p(PictureSize(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 640; ++x) {
            const double v = 128 + 60 * std::sin((x + phase) / 53.0) + 40 * std::cos(y / 37.0 + x / 300.0);
            p[size_t(y) * 640 + x] = uint8_t(std::lround(v));
        }
    uint8_t* u = p.data() + size_t(640) * height;
    uint8_t* v = u + size_t(320) * (height / 2);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < 320; ++x) {
            u[y * 320 + x] = uint8_t(128 + 30 * std::sin((x + y) / 40.0));
            v[y * 320 + x] = uint8_t(128 - 25 * std::cos((x - y + phase) / 45.0));
        }
    return p;
}

inline std::vector<uint8_t> NoisePicture(int height, uint32_t seed) {
    std::vector<uint8_t> p(PictureSize(height));
    std::mt19937 rng(seed);
    for (auto& b : p) b = uint8_t(rng());
    return p;
}

// Smooth background with a sharp-edged square at (x, y): the usual update content.
inline std::vector<uint8_t> SceneWithSquare(int height, int sx, int sy) {
    std::vector<uint8_t> p = SmoothPicture(height);
    for (int y = sy; y < sy + 40 && y < height; ++y)
        for (int x = sx; x < sx + 40 && x < 640; ++x) p[size_t(y) * 640 + x] = 235;
    return p;
}

inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

}  // namespace quillo::test
