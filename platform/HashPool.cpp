#include "platform/HashPool.h"

#include <openssl/evp.h>

#include <algorithm>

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

HashPool::HashPool(HashKind kind, unsigned threads) : kind_(kind) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    if (kind == HashKind::kNone || threads <= 1) return;
    window_ = 4 * size_t{threads};
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

HashPool::~HashPool() {
    Finish();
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
    auto job = std::make_shared<Job>();
    const auto* bytes = static_cast<const uint8_t*>(data);
    job->bytes.assign(bytes, bytes + len);
    job->done = std::move(done);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        order_.push_back(job);
        queue_.push_back(job);
    }
    workReady_.notify_one();
    Deliver(false, 0);
    if (order_.size() >= window_) Deliver(true, window_ - 1);
}

void HashPool::Finish() {
    if (!workers_.empty()) Deliver(true, 0);
}

// Runs the Done of finished jobs at the head of the order; with wait, until at
// most keep jobs are left.
void HashPool::Deliver(bool wait, size_t keep) {
    for (;;) {
        std::shared_ptr<Job> head;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (order_.size() <= keep && wait) return;
            if (order_.empty()) return;
            if (!order_.front()->ready) {
                if (!wait) return;
                jobDone_.wait(lock, [&] { return order_.front()->ready; });
            }
            head = std::move(order_.front());
            order_.pop_front();
        }
        head->done(head->hex);
    }
}

void HashPool::Work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        std::string hex = HashHex(kind_, job->bytes.data(), job->bytes.size());
        std::vector<uint8_t>().swap(job->bytes);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->hex = std::move(hex);
            job->ready = true;
        }
        jobDone_.notify_all();
    }
}

}  // namespace quillo
