#include "platform/HashPool.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/Md5Lanes.h"

namespace quillo {

std::optional<HashKind> ParseHashKind(const std::string& name) {
    if (name == "md5") return HashKind::kMd5;
    if (name == "sha256") return HashKind::kSha256;
    if (name == "none") return HashKind::kNone;
    return std::nullopt;
}

const char* HashKey(HashKind kind) {
    switch (kind) {
    case HashKind::kMd5:
        return "md5";
    case HashKind::kSha256:
        return "sha256";
    case HashKind::kNone:
        break;
    }
    return "";
}

namespace {

// The digest's implementation is looked up once, and each thread keeps one
// context per kind that it reinitialises for every buffer: a lookup or a new
// context per frame costs more (locks, allocation) than the digest of a small
// frame itself.
const EVP_MD* Algorithm(HashKind kind) {
    static const EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static const EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return kind == HashKind::kMd5 ? md5 : sha256;
}

struct ThreadContexts {
    EVP_MD_CTX* ctx[2] = {nullptr, nullptr};
    ~ThreadContexts() {
        for (EVP_MD_CTX* c : ctx) EVP_MD_CTX_free(c);
    }
};

}  // namespace

namespace {
void ToHex(const unsigned char* digest, unsigned n, char* out);
}  // namespace

bool Digest(HashKind kind, const void* data, size_t len, unsigned char* out, unsigned* outLen) {
    thread_local ThreadContexts contexts;
    const EVP_MD* md = Algorithm(kind);
    EVP_MD_CTX*& ctx = contexts.ctx[kind == HashKind::kMd5 ? 0 : 1];
    if (!ctx) ctx = EVP_MD_CTX_new();
    if (!md || !ctx) {
        // Without a context of its own (no memory for one) the one-shot call still may work.
        return EVP_Digest(data, len, out, outLen, kind == HashKind::kMd5 ? EVP_md5() : EVP_sha256(), nullptr) == 1;
    }
    return EVP_DigestInit_ex2(ctx, md, nullptr) == 1 && EVP_DigestUpdate(ctx, data, len) == 1 &&
           EVP_DigestFinal_ex(ctx, out, outLen) == 1;
}

std::string HashHex(HashKind kind, const void* data, size_t len) {
    if (kind == HashKind::kNone) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!Digest(kind, data, len, digest, &n)) throw std::bad_alloc();
    std::string s(2 * n, '0');
    ToHex(digest, n, s.data());
    return s;
}

namespace {
constexpr size_t kBatchBytes = 512 * 1024;
constexpr size_t kBatchItems = 512;

void ToHex(const unsigned char* digest, unsigned n, char* out) {
    static const char* const hex = "0123456789abcdef";
    for (unsigned i = 0; i < n; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
}
}  // namespace

HashPool::HashPool(HashKind kind, unsigned threads)
    : kind_(kind), hexLen_(kind == HashKind::kMd5 ? 32 : kind == HashKind::kSha256 ? 64 : 0) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    if (kind == HashKind::kNone || threads <= 1) return;
    // With little memory left a thread's stack may not be mapped: the pool then
    // works with the threads it got, or on the caller's thread with none.
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            // The list of threads could not grow: leaving here would destroy the
            // ones started while they run (an abort).
            break;
        }
    }
    window_ = 2 * workers_.size();
}

HashPool::~HashPool() {
    // Reached while an exception (out of memory) unwinds, Finish may throw again: a
    // destructor must not let it out, and the lines it would print are lost with the run.
    try {
        Finish();
    } catch (const std::bad_alloc&) {
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// The batch being gathered, with room for room more bytes. A batch comes from
// the spares when one is there: its buffer is not allocated (and faulted in) again.
HashPool::Batch& HashPool::Filling(size_t room) {
    if (filling_ && filling_->used + room > filling_->capacity) {
        if (filling_->items.empty()) {
            filling_.reset();
        } else {
            Handed();
        }
    }
    if (!filling_) {
        std::shared_ptr<Batch> b;
        if (!spare_.empty()) {
            b = std::move(spare_.back());
            spare_.pop_back();
        } else {
            b = std::make_shared<Batch>();
        }
        const size_t want = std::max(kBatchBytes, room);
        if (b->capacity < want) {
            b->bytes.reset();
            b->capacity = 0;
            b->bytes.reset(new uint8_t[want]);
            b->capacity = want;
        }
        filling_ = std::move(b);
    }
    return *filling_;
}

// The batch is full: it goes to a worker, and what is finished is delivered.
void HashPool::Handed() {
    Hand();
    Deliver(false, 0);
    if (order_.size() >= window_) Deliver(true, window_ - 1);
}

void HashPool::Submit(const void* data, size_t len, Done done) {
    if (workers_.empty()) {
        done(HashHex(kind_, data, len));
        return;
    }
    Batch& b = Filling(len);
    // Out of memory half way, the batch must not list bytes it does not hold:
    // the destructor hands it to a worker on the way out.
    try {
        b.items.emplace_back(b.used, len);
        b.dones.push_back(std::move(done));
    } catch (const std::bad_alloc&) {
        if (b.items.size() > b.dones.size()) b.items.pop_back();
        throw;
    }
    if (len) std::memcpy(b.bytes.get() + b.used, data, len);
    b.used += len;
    if (b.used >= kBatchBytes || b.items.size() >= kBatchItems) Handed();
}

uint8_t* HashPool::Space(size_t most) {
    if (workers_.empty()) {
        if (scratchSize_ < most) {
            scratch_.reset();
            scratchSize_ = 0;
            scratch_.reset(new uint8_t[most]);
            scratchSize_ = most;
        }
        return scratch_.get();
    }
    Batch& b = Filling(most);
    return b.bytes.get() + b.used;
}

void HashPool::SubmitLine(size_t len, std::string_view text) {
    if (workers_.empty()) {
        const std::string hex = HashHex(kind_, scratch_.get(), len);
        line_(text, hex);
        return;
    }
    // Space made the room: the bytes are in place already.
    Batch& b = *filling_;
    const size_t textSize = b.text.size();
    try {
        b.text.append(text);
        b.textEnds.push_back(b.text.size());
        b.items.emplace_back(b.used, len);
    } catch (const std::bad_alloc&) {
        b.text.resize(textSize);
        if (b.textEnds.size() > b.items.size()) b.textEnds.pop_back();
        throw;
    }
    b.used += len;
    if (b.used >= kBatchBytes || b.items.size() >= kBatchItems) Handed();
}

void HashPool::Hand() {
    if (!filling_) return;
    if (filling_->items.empty()) {
        filling_.reset();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(filling_);
        queue_.push_back(std::move(filling_));
    }
    filling_.reset();
    workReady_.notify_one();
}

void HashPool::Finish() {
    if (workers_.empty()) return;
    Hand();
    Deliver(true, 0);
}

// Runs the Done of every job in finished batches at the head of the order;
// with wait, until at most keep batches are left.
void HashPool::Deliver(bool wait, size_t keep) {
    for (;;) {
        std::shared_ptr<Batch> head;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (order_.empty() || (wait && order_.size() <= keep)) return;
            if (!order_.front()->ready) {
                if (!wait) return;
                jobDone_.wait(lock, [&] { return order_.front()->ready; });
            }
            head = std::move(order_.front());
            order_.pop_front();
        }
        if (head->outOfMemory) throw std::bad_alloc();
        const std::string_view hexes(head->hexes);
        if (!head->dones.empty()) {
            std::string hex;
            for (size_t i = 0; i < head->dones.size(); ++i) {
                hex.assign(hexes.substr(i * hexLen_, hexLen_));
                head->dones[i](hex);
            }
        } else {
            size_t from = 0;
            for (size_t i = 0; i < head->textEnds.size(); ++i) {
                const size_t end = head->textEnds[i];
                line_(std::string_view(head->text).substr(from, end - from), hexes.substr(i * hexLen_, hexLen_));
                from = end;
            }
        }
        head->used = 0;
        head->items.clear();
        head->dones.clear();
        head->text.clear();
        head->textEnds.clear();
        head->ready = false;
        // Enough spares for the batches in flight; more would only hold memory.
        if (spare_.size() < window_ + 1) {
            try {
                spare_.push_back(std::move(head));
            } catch (const std::bad_alloc&) {
            }
        }
    }
}

void HashPool::Work() {
    const bool lanes = Md5LanesAvailable();
    std::vector<const uint8_t*> starts;
    std::vector<size_t> lengths;
    std::vector<uint8_t> digests;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            batch = std::move(queue_.front());
            queue_.pop_front();
        }
        std::string hexes;
        bool outOfMemory = false;
        // An exception must not leave a worker: it goes to the caller's thread, in Deliver.
        try {
            hexes.swap(batch->hexes);
            hexes.resize(batch->items.size() * hexLen_);
            unsigned char digest[EVP_MAX_MD_SIZE];
            size_t at = 0;
            if (kind_ == HashKind::kMd5 && lanes && batch->items.size() >= 4) {
                // A batch of small frames is what the lanes are for: several digests at once.
                // A picture or two alone would leave most lanes idle.
                const size_t n = batch->items.size();
                starts.resize(n);
                lengths.resize(n);
                digests.resize(16 * n);
                for (size_t i = 0; i < n; ++i) {
                    starts[i] = batch->bytes.get() + batch->items[i].first;
                    lengths[i] = batch->items[i].second;
                }
                Md5Lanes(starts.data(), lengths.data(), n, digests.data());
                for (size_t i = 0; i < n; ++i, at += hexLen_) ToHex(digests.data() + 16 * i, 16, hexes.data() + at);
            } else {
                for (const auto& [offset, len] : batch->items) {
                    unsigned n = 0;
                    if (!Digest(kind_, batch->bytes.get() + offset, len, digest, &n)) throw std::bad_alloc();
                    ToHex(digest, std::min<unsigned>(n, static_cast<unsigned>(hexLen_ / 2)), hexes.data() + at);
                    at += hexLen_;
                }
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batch->hexes = std::move(hexes);
            batch->outOfMemory = outOfMemory;
            batch->ready = true;
        }
        jobDone_.notify_one();
    }
}

}  // namespace quillo
