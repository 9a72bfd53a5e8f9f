#include "platform/HashPool.h"

#include <openssl/evp.h>

#include <algorithm>
#include <new>
#include <system_error>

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

std::string HashHex(HashKind kind, const void* data, size_t len) {
    if (kind == HashKind::kNone) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data, len, digest, &n, kind == HashKind::kMd5 ? EVP_md5() : EVP_sha256(), nullptr);
    static const char* const hex = "0123456789abcdef";
    std::string s(2 * n, '0');
    for (unsigned i = 0; i < n; ++i) {
        s[2 * i] = hex[digest[i] >> 4];
        s[2 * i + 1] = hex[digest[i] & 15];
    }
    return s;
}

namespace {
constexpr size_t kBatchBytes = 256 * 1024;
constexpr size_t kBatchItems = 128;
}  // namespace

HashPool::HashPool(HashKind kind, unsigned threads) : kind_(kind) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    if (kind == HashKind::kNone || threads <= 1) return;
    // With little memory left a thread's stack may not be mapped: the pool then
    // works with the threads it got, or on the caller's thread with none.
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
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

void HashPool::Submit(const void* data, size_t len, Done done) {
    if (workers_.empty()) {
        done(HashHex(kind_, data, len));
        return;
    }
    if (!filling_) filling_ = std::make_shared<Batch>();
    Batch& b = *filling_;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Out of memory half way, the batch must not list bytes it does not hold:
    // the destructor hands it to a worker on the way out.
    const size_t offset = b.bytes.size();
    b.bytes.insert(b.bytes.end(), bytes, bytes + len);
    try {
        b.items.emplace_back(offset, len);
        b.dones.push_back(std::move(done));
    } catch (const std::bad_alloc&) {
        if (b.items.size() > b.dones.size()) b.items.pop_back();
        b.bytes.resize(offset);
        throw;
    }
    if (b.bytes.size() >= kBatchBytes || b.items.size() >= kBatchItems) {
        Hand();
        Deliver(false, 0);
        if (order_.size() >= window_) Deliver(true, window_ - 1);
    }
}

void HashPool::Hand() {
    if (!filling_) return;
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
        for (size_t i = 0; i < head->dones.size(); ++i) head->dones[i](head->hexes[i]);
    }
}

void HashPool::Work() {
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            batch = std::move(queue_.front());
            queue_.pop_front();
        }
        std::vector<std::string> hexes;
        bool outOfMemory = false;
        // An exception must not leave a worker: it goes to the caller's thread, in Deliver.
        try {
            hexes.reserve(batch->items.size());
            for (const auto& [offset, len] : batch->items) {
                hexes.push_back(HashHex(kind_, batch->bytes.data() + offset, len));
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        std::vector<uint8_t>().swap(batch->bytes);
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
