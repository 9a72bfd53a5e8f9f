#pragma once
// Digests of many independent buffers (decoded pictures, frames) on worker
// threads, handed back in the order they were given, so that a listing keeps
// its order while hashing no longer sets its pace.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillo {

enum class HashKind { kMd5, kSha256, kNone };

// "md5", "sha256", "none"; nullopt for anything else.
std::optional<HashKind> ParseHashKind(const std::string& name);
// The listing key of a digest: "md5" or "sha256" (none has no key).
const char* HashKey(HashKind kind);
// The digest of one buffer (MD5 or SHA-256) into out (EVP_MAX_MD_SIZE bytes);
// false when the crypto library could not take it (out of memory).
bool Digest(HashKind kind, const void* data, size_t len, unsigned char* out, unsigned* outLen);
// Lower-case hexadecimal digest of one buffer; empty for kNone.
std::string HashHex(HashKind kind, const void* data, size_t len);

class HashPool {
public:
    // Called on the submitting thread, in submission order, with the digest
    // (empty for kNone).
    using Done = std::function<void(const std::string& hex)>;
    // The listing's form: each digest completes a line of text kept with its
    // bytes, and one function prints them all (no function object per buffer).
    using Line = std::function<void(std::string_view text, std::string_view hex)>;

    // threads 0: one per processor, at most 16. With kNone or one thread the
    // digest is taken (or not) at once on the caller's thread.
    explicit HashPool(HashKind kind, unsigned threads = 0);
    ~HashPool();  // Finish()es
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    HashKind Kind() const { return kind_; }

    // Copies the bytes, so the caller's buffer may be reused at once. Buffers
    // are gathered into batches (a worker per batch: the hand-over costs more
    // than the digest of one small frame). Runs the Done of every earlier job
    // whose batch has finished; waits while too many batches are in flight, so
    // memory stays bounded. Throws std::bad_alloc as new does.
    void Submit(const void* data, size_t len, Done done);

    // The line form, without the copy: Space(most) is where the next buffer
    // (up to most bytes) may be read into, valid until the next call on the
    // pool; SubmitLine(len, text) then takes its first len bytes with the line's
    // text, and line(text, hex) prints it in its turn. One line function per pool.
    void SetLine(Line line) { line_ = std::move(line); }
    uint8_t* Space(size_t most);
    void SubmitLine(size_t len, std::string_view text);

    // Runs every outstanding Done, in order.
    void Finish();

private:
    struct Batch {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used = 0, capacity = 0;
        std::vector<std::pair<size_t, size_t>> items;  // offset and length in bytes
        std::vector<Done> dones;                       // Submit's jobs; empty for lines
        std::string text;                              // SubmitLine's texts, one after another
        std::vector<size_t> textEnds;
        std::string hexes;  // every item's digest, each hexLen_ characters
        bool ready = false;
        bool outOfMemory = false;  // a worker could not take the digests
    };
    Batch& Filling(size_t room);
    void Handed();
    void Work();
    void Deliver(bool wait, size_t keep);
    void Hand();

    HashKind kind_;
    size_t hexLen_ = 0;
    size_t window_ = 0;
    Line line_;
    std::unique_ptr<uint8_t[]> scratch_;  // Space without workers
    size_t scratchSize_ = 0;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    std::shared_ptr<Batch> filling_;             // being gathered by Submit
    std::deque<std::shared_ptr<Batch>> order_;  // handed over, not yet delivered, oldest first
    std::deque<std::shared_ptr<Batch>> queue_;  // handed over, not yet taken by a worker
    std::vector<std::shared_ptr<Batch>> spare_;  // delivered, kept for their buffers
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

}  // namespace quillo
