#pragma once
// Files the exports write: each is written under NAME.part beside its final
// name and renamed when complete, so no half-written file ever carries the
// name, and an export never writes over the recording it reads.
#include <cstdint>
#include <string>

namespace quillo {

// The temporary name a file is written under.
std::string PartName(const std::string& finalName);

// Renames the finished temporary file to its final name (replacing a file of
// that name). False when the rename fails.
bool CommitPart(const std::string& finalName);

// True when path names the same file as input (same device and inode), or
// both name the same path while neither exists yet.
bool IsSameFile(const std::string& path, const std::string& input);

// SHA-256 of a whole file (false when it cannot be read), or of bytes.
bool Sha256File(const std::string& path, std::string& hex);
std::string Sha256Hex(const uint8_t digest[32]);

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
