/*
 * Gives the exports early disk writeback, checks on output names, and SHA-256 through OpenSSL. A
 * Sha256 object owns one digest context for its whole life: Update feeds it pieces, and FinishHex
 * takes the digest and readies the context for new data. Sha256File runs such an object over a
 * file in 1 MiB reads, so memory use does not grow with the file.
 */
#include "export/OutputFile.h"

#include "platform/OutputFile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>

namespace quillo {

void EarlyWriteback::Wrote(int fd, uint64_t written) {
    constexpr uint64_t kStep = 8u << 20;
    // With started_ at 8 MiB, a call at 15 MiB returns here, and one at 16 MiB covers the 8 MiB in
    // between.
    if (fd < 0 || written < started_ + kStep) return;
#ifdef __linux__
    ::sync_file_range(fd, static_cast<off64_t>(started_), static_cast<off64_t>(written - started_), SYNC_FILE_RANGE_WRITE);
#endif
    started_ = written;
}

bool IsStreamOutput(const std::string& name) {
    if (NamesStandardOutput(name) || NamesStandardError(name)) return true;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

bool IsSameFile(const std::string& path, const std::string& input) {
    struct stat a{}, b{};
    const bool haveA = ::stat(path.c_str(), &a) == 0;
    const bool haveB = ::stat(input.c_str(), &b) == 0;
    // Inodes decide only when both names resolve; otherwise the spelling does, so two spellings of
    // a missing file count as different.
    if (haveA && haveB) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return path == input;
}

std::string Sha256Hex(const uint8_t digest[32]) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (int i = 0; i < 32; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    return hex;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::Update(const void* data, size_t length) {
    if (length) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, length);
}

std::string Sha256::FinishHex() {
    uint8_t digest[32];
    unsigned n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &n);
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
    return Sha256Hex(digest);
}

bool Sha256File(const std::string& path, std::string& hex) {
    Sha256 sha;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[1 << 20]);
    // The descriptor has no owning object, so it must be closed before the throw.
    if (!buffer) {
        ::close(fd);
        throw std::bad_alloc();
    }
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), 1 << 20);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        sha.Update(buffer.get(), static_cast<size_t>(n));
    }
    ::close(fd);
    // After a failed open or read, hex keeps its former value.
    if (ok) hex = sha.FinishHex();
    return ok;
}

}  // namespace quillo
