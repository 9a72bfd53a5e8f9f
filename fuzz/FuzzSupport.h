#pragma once
// Shared by the libFuzzer targets: a scratch file per process (the frame source
// reads files, not memory), a tiny input reader, and seed writing.
//
// Every target writes its own seed corpus when started with
// QUILLO_FUZZ_SEEDS=DIR: it fills DIR with inputs made by the project's own
// builders and exits, so scripts/fuzz.sh needs no committed binaries.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/UserMessages.h"

namespace quillo::fuzz {

// Messages meant for the user ("Sound device open error !") would flood the
// fuzzer's output; install with SetMessages(&Quiet()).
class QuietMessages final : public UserMessages {
public:
    using UserMessages::Show;
    void Show(const std::string&, const std::string&) override {}
};
inline UserMessages& Quiet() {
    static QuietMessages quiet;
    return quiet;
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// For a target's own models and checks, which are not what is being explored:
// leaving their comparisons uninstrumented keeps the fuzzer several times faster.
#define FUZZ_NOT_EXPLORED __attribute__((no_sanitize("coverage")))

#define FUZZ_CHECK(cond)                               \
    do {                                               \
        if (!(cond)) ::quillo::fuzz::Fail(#cond);      \
    } while (0)

// A file under /dev/shm (or /tmp) that belongs to this process and is
// rewritten for every input.
class ScratchFile {
public:
    explicit ScratchFile(const char* tag) {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ = std::string(dir) + "/quillo-fuzz-" + tag + "-" + std::to_string(getpid());
    }
    ~ScratchFile() { unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }

    bool Write(const uint8_t* data, size_t len) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        size_t done = 0;
        while (done < len) {
            const ssize_t n = write(fd, data + done, len - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        return done == len;
    }
    bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }

private:
    std::string path_;
};

// Takes control bytes from the front of an input; zeros once it runs dry.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t len) : data_(data), len_(len) {}
    uint8_t Byte() { return pos_ < len_ ? data_[pos_++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }
    // Passes over n bytes (fewer when the input runs dry).
    void Skip(size_t n) { pos_ += std::min(n, RestSize()); }
    const uint8_t* Rest() const { return data_ + pos_; }
    size_t RestSize() const { return len_ - pos_; }
    bool Empty() const { return pos_ >= len_; }

private:
    const uint8_t* data_;
    size_t len_;
    size_t pos_ = 0;
};

// Deterministic bytes for seeds (no rand(): seeds must be the same on every run).
inline uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// When QUILLO_FUZZ_SEEDS names a folder, calls make(write) and exits; write(name, bytes)
// stores one seed. Called from LLVMFuzzerInitialize.
template <typename Maker>
void WriteSeedsIfAsked(Maker make) {
    const char* dir = std::getenv("QUILLO_FUZZ_SEEDS");
    if (!dir || !*dir) return;
    int count = 0;
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = std::string(dir) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "cannot write seed %s\n", path.c_str());
            std::exit(1);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ++count;
    };
    make(write);
    std::fprintf(stderr, "wrote %d seeds to %s\n", count, dir);
    std::exit(0);
}

}  // namespace quillo::fuzz
