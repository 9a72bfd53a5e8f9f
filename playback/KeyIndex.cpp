/*
 * Scans a recording on a thread of its own and lists its video frames with position, time,
 * channels and what the player would show of them. Begin resets the state and starts the thread;
 * Run reads with its own FrameSource, fills in one entry per video frame and appends it. The
 * lookup methods may be called while the scan goes on, so they and Append share one mutex, while
 * the progress counters are atomic. The searches by position and PlanSeek rely on entries being
 * appended in reading order, and they know only what has been scanned so far.
 */
#include "playback/KeyIndex.h"

#include <algorithm>
#include <memory>
#include <new>

#include "codec/VideoDecoder.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"

namespace quillo {

KeyIndex::KeyIndex() = default;

// Run works on this object's members, so its thread has to end before they are destroyed.
KeyIndex::~KeyIndex() { End(); }

void KeyIndex::Begin(const std::string& name, bool isDisk, int codecType, uint32_t followMs, uint64_t ringFirst,
                     uint64_t ringBytes) {
    // The old scan must end first: Run reads the name, ring and codec fields without a lock, so
    // they may change only while no thread runs.
    End();
    name_ = name;
    isDisk_ = isDisk;
    ringFirst_ = ringFirst;
    ringBytes_ = ringBytes;
    codecType_ = codecType;
    followMs_ = followMs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }
    scanned_.store(0);
    frames_.store(0);
    size_.store(0);
    reachedEnd_.store(false);
    // Below the player's priority: the index must never hold playback back.
    Start(ThreadPriority::Normal);
}

void KeyIndex::End() {
    if (IsRunning()) Stop();
}

// A finished scan counts as 1.0 whatever the size, which also covers a source that could not be
// opened. Otherwise 50 of 200 bytes scanned gives 0.25, and a size not yet known gives 0.
double KeyIndex::Progress() const {
    if (reachedEnd_.load()) return 1.0;
    const uint64_t size = size_.load();
    return size == 0 ? 0.0 : std::min(1.0, double(scanned_.load()) / double(size));
}

size_t KeyIndex::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

KeyIndex::Entry KeyIndex::At(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry is copied out under the lock, as a later push_back may move the vector's storage.
    // An index past the end gives a default Entry.
    return index < entries_.size() ? entries_[index] : Entry{};
}

void KeyIndex::Append(const Entry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
}

bool KeyIndex::Find(uint64_t position, size_t& index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), position,
                                     [](const Entry& e, uint64_t p) { return e.position < p; });
    // Only an exact start position matches; one inside a frame gives false and leaves index
    // untouched.
    if (it == entries_.end() || it->position != position) return false;
    index = size_t(it - entries_.begin());
    return true;
}

bool KeyIndex::LastBefore(uint64_t position, size_t& index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), position,
                                     [](const Entry& e, uint64_t p) { return e.position < p; });
    // The entry found is strictly before position: one that starts exactly there is not taken.
    if (it == entries_.begin()) return false;
    index = size_t(it - entries_.begin()) - 1;
    return true;
}

bool KeyIndex::ShownAtOrAfter(uint64_t position, size_t& index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), position,
                               [](const Entry& e, uint64_t p) { return e.position < p; });
    for (; it != entries_.end(); ++it) {
        if (it->flags & kShown) {
            index = size_t(it - entries_.begin());
            return true;
        }
    }
    // Nothing shown lies at or after position, so the last shown entry of the whole index stands
    // in. False is left for an index without a shown entry.
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].flags & kShown) {
            index = i;
            return true;
        }
    }
    return false;
}

bool KeyIndex::PreviousShown(size_t index, size_t& previous) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry at index itself is not considered: for index 5 the search starts at 4. An index
    // beyond the end is cut to the count.
    for (size_t i = std::min(index, entries_.size()); i-- > 0;) {
        if (entries_[i].flags & kShown) {
            previous = i;
            return true;
        }
    }
    return false;
}

bool KeyIndex::ShownAtTime(uint32_t time, size_t& index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Times only grow in a recording; a damaged block time does not stop the search.
    size_t last = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (!(e.flags & kShown)) continue;
        last = i;
        if (e.time != 0 && e.time >= time) {
            index = i;
            return true;
        }
    }
    // A time later than all known ones lands on the last shown entry, even if that entry has no
    // valid time.
    if (last == entries_.size()) return false;
    index = last;
    return true;
}

bool KeyIndex::PlanSeek(size_t target, SeekPlan& plan) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target >= entries_.size() || !(entries_[target].flags & kShown)) return false;
    // The earliest picture still on screen after the target: each slot shows its channel's
    // last shown picture.
    const uint16_t wanted = entries_[target].shownBefore;
    // Walks back until each channel seen up to the target has its latest picture. With wanted
    // 0b011, a target 9 filling 0b010, entry 8 filling 0b010 and entry 6 filling 0b001, entry 8
    // adds nothing and earliest becomes 6.
    uint16_t found = 0;
    size_t earliest = target;
    for (size_t i = target + 1; i-- > 0 && found != wanted;) {
        const Entry& e = entries_[i];
        if (!(e.flags & kShown) || (e.fills & ~found) == 0) continue;
        found = uint16_t(found | e.fills);
        earliest = i;
    }
    plan = SeekPlan{};
    plan.target = target;
    for (size_t i = earliest + 1; i-- > 0;) {
        if (entries_[i].flags & kWholeKey) {
            plan.restart = i;
            plan.position = entries_[i].position;
            // Inverting keyedBefore gives back the scan's key wait mask as it stood ahead of the
            // restart entry, so decoding from there drops the same frames.
            plan.keyWait = uint16_t(~entries_[i].keyedBefore);
            return true;
        }
    }
    // No whole key picture before it: only decoding from the start gives the same buffer.
    return true;
}

int KeyIndex::FramesInSecondAt(uint64_t position) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), position,
                                     [](const Entry& e, uint64_t p) { return e.position < p; });
    if (it == entries_.end() || it->time == 0) return 0;
    const uint32_t time = it->time;
    // Only a whole second counts: the first and the last second of a recording (or of a run of
    // readable blocks) may hold a part of a second only, and one still being indexed is not known.
    auto last = it;
    while (last != entries_.end() && last->time == time) ++last;
    if (last == entries_.end()) return 0;
    auto first = it;
    while (first != entries_.begin() && (first - 1)->time == time) --first;
    // The neighbouring seconds must follow without a gap: times 10, 11, 11, 11, 12 give 3 for
    // second 11, but 10, 11, 11, 11, 13 give 0.
    if (first == entries_.begin() || (first - 1)->time + 1 != time || last->time != time + 1) return 0;
    return int(last - first);
}

void KeyIndex::Run() {
    FrameSource source;
    source.SetStatusReport(report_);
    if (!source.Open(name_, isDisk_)) {
        // Marked as ended so that Progress does not stay at 0 for a scan that will never run.
        reachedEnd_.store(true);
        return;
    }
    source.SetPassOverUnreadable(isDisk_);
    if (isDisk_ && ringBytes_ != 0) source.SetRing(ringFirst_, ringBytes_);
    source.SetFormat(codecType_);
    // A long stretch without frames (a disk's zeroed area) is read in one call: End must not wait for it.
    source.SetStopFlag(&StopFlag());
    VideoDecoder decoder;
    decoder.Reset(codecType_);
    std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[kMaxFrameSize]);
    std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[kPictureBufferBytes]());
    if (!frame || !picture) {
        reachedEnd_.store(true);
        return;
    }
    size_.store(source.GetSize());
    // One bit per channel, set while that channel still waits for its first key picture.
    uint16_t keyWait = 0xFFFF;
    uint16_t shown = 0;
    while (!StopRequested()) {
        // Taken ahead of the read, so that a seek to the entry's position reads this frame next.
        const uint64_t before = source.GetPosition();
        const size_t length = source.ReadNext(frame.get());
        scanned_.store(source.GetPosition());
        // Tested before the other empty reads, or a stop would pass for an unreadable block or the
        // end.
        if (length == 0 && source.Interrupted()) break;
        if (length == 0) {
            const uint64_t position = source.GetPosition();
            if (position + kBlockSize <= source.GetSize()) {
                // A block that cannot be read: what follows it can still be found.
                const uint64_t next = (position / kBlockSize + 1) * kBlockSize;
                if (next < source.GetSize()) {
                    source.Seek(next);
                    continue;
                }
            }
            reachedEnd_.store(true);
            // The thread stays alive at the end and looks for growth every followMs_, until End
            // stops it. Without growth the next read comes back empty and leads here again.
            if (StopEvent().Wait(followMs_)) break;
            if (source.RefreshSize()) {
                size_.store(source.GetSize());
                reachedEnd_.store(false);
            }
            continue;
        }
        // Audio frames count here too, though they get no entry.
        frames_.fetch_add(1);
        if (source.IsAudio()) continue;

        Entry e;
        e.position = before;
        SystemTime t{};
        if (source.GetTime(t)) e.time = SystemTimeToBlockTime(t);
        // Stored before this frame can clear its own bit, so it describes the state a restart at
        // this entry needs.
        e.keyedBefore = uint16_t(~keyWait);
        const bool parsed = decoder.ParseHeader(frame.get(), length) != 0;
        const int c = decoder.Channel();
        const bool validChannel = c >= 0 && c <= 15;
        e.channel = uint8_t(validChannel ? c : source.GetChannel() & 15);
        const bool key = decoder.IsKey() != 0;
        if (parsed) e.flags |= kParsed;
        if (key) e.flags |= kKey;
        const bool two = decoder.IsTwoChannel() != 0;
        if (two) e.flags |= kTwoChannel;
        // The same checks, in the same order, as the player's path from a read frame to the display.
        const bool passesKeyWait = !validChannel || !((keyWait >> c) & 1) || key;
        // A two-channel frame is dropped only when both halves are hidden.
        const bool passesChannel = !(two && decoder.HideFirst() && decoder.HideSecond());
        if (parsed && passesKeyWait && passesChannel) {
            // Once channel 2 has had its key picture, 0xFFFF becomes 0xFFFB, and its later non-key
            // frames pass.
            if (validChannel) keyWait = uint16_t(keyWait & ~(1u << c));
            if (validChannel) {
                if (!two) {
                    e.fills = uint16_t(1u << c);
                } else {
                    if (!decoder.HideFirst()) e.fills = uint16_t(e.fills | (1u << c));
                    const int second = decoder.SecondChannel();
                    if (!decoder.HideSecond() && second >= 0 && second <= 15)
                        e.fills = uint16_t(e.fills | (1u << second));
                }
            }
            // Only key pictures are decoded, to prove them usable as a restart point; the others
            // are judged by their header alone.
            const bool decoded = key && decoder.DecodePicture(frame.get(), length, picture.get(), kPictureBufferBytes);
            if (decoded) e.flags |= kWholeKey;
            if (e.fills != 0) e.flags |= kShown;
        }
        // Despite the field's name this entry's own channels are included, and PlanSeek counts on
        // that when it starts its walk at the target.
        shown = uint16_t(shown | e.fills);
        e.shownBefore = shown;
        Append(e);
    }
}

}  // namespace quillo
