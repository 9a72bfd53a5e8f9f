/*
 * Moves frames between two threads through buffers made in advance. Init puts every record on a
 * free stack; Put pops one, copies the frame in and appends it to the filled ring; Get copies out
 * the ring's oldest frame and pushes its record back. One mutex guards both containers and the
 * counters, and the data event changes under it too, so the event can't disagree with
 * filledCount_. Before Init, Put drops and Get returns false.
 */
#include "net/FrameQueue.h"

#include <cstring>

namespace quillo {

FrameQueue::~FrameQueue() = default;

bool FrameQueue::Init(uint32_t bufferSize, uint32_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    filled_.assign(count, nullptr);
    filledHead_ = 0;
    filledCount_ = 0;
    free_.clear();
    buffers_.clear();
    records_.assign(count, QueueRecord{});
    buffers_.reserve(count);
    free_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        buffers_.push_back(std::make_unique<uint8_t[]>(bufferSize));
        records_[i].data = buffers_.back().get();
        records_[i].capacity = bufferSize;
        // These pointers aim into records_, so that vector must keep its size until the next Init.
        free_.push_back(&records_[i]);
    }
    poolSize_ = count;
    bufferSize_ = bufferSize;
    dropped_ = 0;
    dataEvent_.Reset();
    return true;
}

bool FrameQueue::Put(const QueueRecord& record) {
    std::lock_guard<std::mutex> guard(lock_);
    // Taking the buffer only once the frame is known to fit keeps the free
    // list's order and every buffer usable after a refused frame.
    if (free_.empty() || free_.back()->capacity < record.length) {
        ++dropped_;
        return false;
    }
    QueueRecord* slot = free_.back();
    free_.pop_back();
    if (record.length) std::memcpy(slot->data, record.data, record.length);
    slot->length = record.length;
    slot->timeStamp = record.timeStamp;
    // With poolSize_ 4, filledHead_ 3 and filledCount_ 2, the new frame lands in slot (3 + 2) % 4
    // = 1.
    filled_[(filledHead_ + filledCount_) % poolSize_] = slot;
    ++filledCount_;
    dataEvent_.Set();
    return true;
}

bool FrameQueue::Get(QueueRecord& out) {
    std::lock_guard<std::mutex> guard(lock_);
    if (filledCount_ == 0) return false;
    QueueRecord* slot = filled_[filledHead_];
    filledHead_ = (filledHead_ + 1) % poolSize_;
    if (--filledCount_ == 0) dataEvent_.Reset();
    // The buffer counts as free before it is copied from; the lock, held until return, keeps Put
    // from overwriting it meanwhile.
    free_.push_back(slot);
    if (slot->length > out.capacity) return false;
    if (slot->length) std::memcpy(out.data, slot->data, slot->length);
    out.length = slot->length;
    out.timeStamp = slot->timeStamp;
    return true;
}

size_t FrameQueue::QueuedCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return filledCount_;
}

uint64_t FrameQueue::DroppedCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

}  // namespace quillo
