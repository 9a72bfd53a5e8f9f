#pragma once
// Most-significant-bit-first reader over one frame. Reads past the end of the
// frame give zero bits; no byte outside [data, data + size) is ever loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillo {

// Big-endian value of 8 or 4 bytes in memory.
inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}
inline uint32_t LoadBigEndian32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
}

class BitReader {
public:
    BitReader() = default;
    BitReader(const uint8_t* data, size_t size, size_t bytePosition = 0) { Reset(data, size, bytePosition); }

    void Reset(const uint8_t* data, size_t size, size_t bytePosition = 0) {
        data_ = data;
        size_ = data ? size : 0;
        pos_ = uint64_t(bytePosition) * 8;
    }

    // The next n bits (1..32) as an unsigned number, not consumed.
    uint32_t Peek(int n) const { return uint32_t(Window() >> (64 - n)); }
    void Skip(int n) { pos_ += unsigned(n); }
    // Peek and consume n bits (1..32).
    uint32_t Read(int n) {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    void AlignToByte() { pos_ = (pos_ + 7) & ~uint64_t(7); }

    uint64_t BitPosition() const { return pos_; }
    void SetBitPosition(uint64_t pos) { pos_ = pos; }
    bool PastEnd() const { return pos_ > uint64_t(size_) * 8; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    // At least 57 bits from the current position, left-aligned.
    uint64_t Window() const { return WindowAt(data_, size_, pos_); }

    static uint64_t WindowAt(const uint8_t* data, size_t size, uint64_t pos) {
        const uint64_t byte = pos >> 3;
        if (byte + 8 <= size) return UncheckedWindowAt(data, pos);
        uint64_t w = 0;
        for (uint64_t i = byte; i < byte + 8 && i < size; ++i) w |= uint64_t(data[i]) << (56 - 8 * (i - byte));
        return w << (pos & 7);
    }
    // Only when (pos >> 3) + 8 <= size.
    static uint64_t UncheckedWindowAt(const uint8_t* data, uint64_t pos) {
        return LoadBigEndian64(data + (pos >> 3)) << (pos & 7);
    }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    uint64_t pos_ = 0;
};

}  // namespace quillo
