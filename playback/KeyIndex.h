#pragma once
// Where every picture of a recording is, built in the background after open so that stepping
// back and seeking can show exactly what forward play shows there.
//
// Forward play decodes every channel into one shared picture buffer, and an update picture draws
// on top of whatever that buffer holds. What a slot shows after a picture therefore depends on
// the stream since the last key picture that decoded whole, of any channel. The index keeps, for
// each video frame, where it starts, its time, its channel and whether forward play shows it, so
// a seek can restart at such a key picture and decode forward, unseen, to the wanted picture.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Status.h"
#include "platform/WorkerThread.h"

namespace quillo {

class KeyIndex : public WorkerThread {
public:
    enum Flags : uint8_t {
        kParsed = 1,      // the header was accepted
        kKey = 2,         // a key picture
        kWholeKey = 4,    // a key picture that decoded without error: the buffer is known after it
        kShown = 8,       // forward play hands it to the display (key wait and channel check pass)
        kTwoChannel = 16,
    };

    struct Entry {
        uint64_t position = 0;  // where a forward read that delivers this frame starts
        uint32_t time = 0;      // block time (seconds since 1970) after the read; 0: none known
        uint8_t channel = 0;
        uint8_t flags = 0;
        uint16_t fills = 0;         // the slots a shown picture fills (two for a two-channel one)
        uint16_t shownBefore = 0;  // channels with a shown picture up to and including this one
        uint16_t keyedBefore = 0;  // channels whose key wait forward play has cleared before this one
    };

    // Where to start decoding so that, after `target`, the display is as forward play leaves it.
    struct SeekPlan {
        size_t restart = 0;          // first entry to decode
        uint64_t position = 0;       // where to read from (0 when decoding from the start)
        uint16_t keyWait = 0xFFFF;   // the key-wait set forward play has at that point
        size_t target = 0;
    };

    KeyIndex();
    ~KeyIndex() override;

    // Starts building for the named source (the old index is dropped). A growing file is
    // followed: at its end the size is checked again every `followMs` milliseconds.
    // A DVR disk's ring is read through the same view as the player's (FrameSource::SetRing).
    void Begin(const std::string& name, bool isDisk, int codecType, uint32_t followMs = 1000,
               uint64_t ringFirst = 0, uint64_t ringBytes = 0);
    void End();
    // Where the source it reads reports (FrameSource::SetStatusReport).
    void SetStatusReport(StatusReport report) { report_ = std::move(report); }

    // 0..1 of the source read so far; 1 once the end was reached.
    double Progress() const;
    bool ReachedEnd() const { return reachedEnd_.load(); }
    size_t Count() const;
    // Frames of any kind read so far (a source with none is no recording).
    uint64_t FramesSeen() const { return frames_.load(); }
    bool Empty() const { return Count() == 0; }
    Entry At(size_t index) const;

    // The entry whose frame starts at `position`; false when no entry does.
    bool Find(uint64_t position, size_t& index) const;
    // The last entry whose frame starts before `position` (a read of it leaves the source there).
    bool LastBefore(uint64_t position, size_t& index) const;
    // The first shown picture at or after `position`, or the last shown one when none follows.
    bool ShownAtOrAfter(uint64_t position, size_t& index) const;
    // The shown picture before `index`.
    bool PreviousShown(size_t index, size_t& previous) const;
    // The first shown picture whose time is at or after `time`, or the last shown one.
    bool ShownAtTime(uint32_t time, size_t& index) const;
    bool PlanSeek(size_t target, SeekPlan& plan) const;
    // Video frames whose block time is that of the frame read from `position`; 0 while unknown
    // (not indexed yet, or the frame has no time). Their count is what paces a recorded second.
    int FramesInSecondAt(uint64_t position) const;

protected:
    void Run() override;

private:
    void Append(const Entry& entry);

    std::string name_;
    StatusReport report_;
    bool isDisk_ = false;
    uint64_t ringFirst_ = 0;
    uint64_t ringBytes_ = 0;
    int codecType_ = 6;
    uint32_t followMs_ = 1000;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::atomic<uint64_t> scanned_{0};
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> size_{0};
    std::atomic<bool> reachedEnd_{false};
};

}  // namespace quillo
