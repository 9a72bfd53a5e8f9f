#pragma once
// A fixed pool of equal frame buffers handed from the network session's thread
// (the producer) to the engine's network-mode thread (the consumer) by copying.
//
// Neither side ever blocks: Put drops a frame when no buffer is free or the
// frame does not fit one, Get returns false when nothing is queued. The consumer
// sleeps on the data event, which is set exactly while at least one frame is
// queued:
//
//     FrameQueue& q = session.GetVideoQueue();
//     QueueRecord rec{buffer, sizeof buffer};   // room for a whole queue buffer
//     while (WaitAny({&stop, &q.GetDataEvent()}, ManualResetEvent::kInfinite) == 1)
//         while (q.Get(rec)) Show(rec.data, rec.length);
//
// All buffers are made by Init; nothing is allocated afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Events.h"
#include "stream/StreamBlock.h"

namespace quillo {

// The unit a queue stores, and the form in which callers hand frames in and
// take them out.
struct QueueRecord {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;  // size of the buffer at data
    uint32_t length = 0;    // frame bytes
    SystemTime timeStamp{};
};

class FrameQueue {
public:
    FrameQueue() = default;
    virtual ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // count buffers of bufferSize bytes, all free. Returns true.
    bool Init(uint32_t bufferSize, uint32_t count);

    // Copies record.length bytes of record.data and the time stamp into a free
    // buffer and queues it. False (the frame is dropped) when every buffer is in
    // use or the frame is longer than a buffer.
    bool Put(const QueueRecord& record);
    // Takes the oldest queued frame: copies its bytes into out.data, its length
    // and time stamp into out, and frees its buffer. False when nothing is queued.
    // out.capacity should cover BufferSize(); a frame longer than out.capacity
    // is freed without being copied (and false returned) rather than overrun it.
    virtual bool Get(QueueRecord& out);
    // Set while at least one frame is queued.
    virtual const ManualResetEvent& GetDataEvent() const { return dataEvent_; }

    uint32_t PoolSize() const { return poolSize_; }
    uint32_t BufferSize() const { return bufferSize_; }
    // Frames queued now (for tests and the status of the live view).
    size_t QueuedCount() const;
    // Frames dropped by Put since Init.
    uint64_t DroppedCount() const;

private:
    mutable std::mutex lock_;
    ManualResetEvent dataEvent_;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
    std::vector<QueueRecord> records_;
    // Filled records, oldest first, in a ring of poolSize_ slots.
    std::vector<QueueRecord*> filled_;
    size_t filledHead_ = 0;
    size_t filledCount_ = 0;
    std::vector<QueueRecord*> free_;
    uint32_t poolSize_ = 0;
    uint32_t bufferSize_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace quillo
