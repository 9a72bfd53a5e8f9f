#pragma once
// Most-significant-bit-first writer into a caller's buffer. Writing beyond the
// capacity sets Failed() and drops the bits; nothing outside the buffer is touched.
#include <cstddef>
#include <cstdint>

namespace quillo {

class BitWriter {
public:
    BitWriter(uint8_t* out, size_t capacity) : out_(out), capacity_(out ? capacity : 0) {}

    // The low n bits of value (n 0..32).
    void Write(uint32_t value, int n) {
        if (n <= 0) return;
        if (n < 32) value &= (1u << n) - 1;
        acc_ = (acc_ << n) | value;
        bits_ += n;
        while (bits_ >= 8) {
            bits_ -= 8;
            PutByte(uint8_t(acc_ >> bits_));
        }
    }
    // Pads with zero bits to the next byte boundary.
    void AlignToByte() {
        if (bits_ > 0) Write(0, 8 - bits_);
    }
    void WriteByte(uint8_t b) { Write(b, 8); }

    // Bytes completed so far (the position for byte-aligned writers).
    size_t BytesWritten() const { return size_; }
    uint64_t BitsWritten() const { return uint64_t(size_) * 8 + unsigned(bits_); }
    bool Failed() const { return failed_; }

private:
    void PutByte(uint8_t b) {
        if (size_ < capacity_) out_[size_++] = b;
        else failed_ = true;
    }

    uint8_t* out_;
    size_t capacity_;
    size_t size_ = 0;
    uint64_t acc_ = 0;
    int bits_ = 0;
    bool failed_ = false;
};

}  // namespace quillo
