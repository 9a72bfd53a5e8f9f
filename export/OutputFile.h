#pragma once
// What the exports share beside platform/OutputFile, through which they write
// every file: the check that an output is not the recording read, whether an
// output name stands for a stream, and SHA-256.
#include <cstdint>
#include <string>

namespace quillo {

// "-", /dev/stdout, or a name that is (through its links) a FIFO or a
// character device: an export writes one stream into it, straight, instead
// of files named after it.
bool IsStreamOutput(const std::string& name);

// True when path names the same file as input (same device and inode), or
// both name the same path while neither exists yet.
bool IsSameFile(const std::string& path, const std::string& input);

// SHA-256 of a whole file (false when it cannot be read), or of bytes.
bool Sha256File(const std::string& path, std::string& hex);
std::string Sha256Hex(const uint8_t digest[32]);

// Starts the disk writes of what a long export has written so far, some megabytes at a
// time, so that the sync that completes the file waits for the last of them only instead
// of for the whole file. Advisory: an error shows at that sync.
class EarlyWriteback {
public:
    // After a write: the file's first `written` bytes are what it holds so far.
    void Wrote(int fd, uint64_t written);

private:
    uint64_t started_ = 0;
};

// Incremental SHA-256 for data read in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(const void* data, size_t length);
    std::string FinishHex();

private:
    void* ctx_;
};

}  // namespace quillo
