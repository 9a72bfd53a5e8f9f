#pragma once
// TVF export: copies a marked span of a recording (a TVF file or a DVR disk)
// into new TVF files, whole 4096-byte blocks in stream byte order, files of at
// most 1 GiB. Nothing is decoded; the span is never held in memory.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/RawReader.h"
#include "platform/WorkerThread.h"

namespace quillo {

constexpr uint64_t kTvfFileLimit = 1ull << 30;

struct TvfPiece {
    std::string name;
    uint64_t end = 0;  // source position at which this file ends
};

struct TvfPlan {
    uint64_t start = 0;   // mark-in rounded down to a block
    uint64_t end = 0;     // mark-out rounded up to a block
    uint64_t length = 0;  // mark-out - mark-in, the span the percentage counts
    std::vector<TvfPiece> files;
};

// The files a span makes: one OUTPUT.TVF up to 1 GiB, else OUTPUT_1.TVF ...
// with the first taking the remainder. False (plan untouched) unless
// markIn < markOut < sourceSize.
bool PlanTvfExport(uint64_t markIn, uint64_t markOut, uint64_t sourceSize, const std::string& output, TvfPlan& plan);

// One exported file, as the manifest and the command line report it.
struct TvfFileResult {
    std::string name;
    uint64_t bytes = 0;
    std::string sha256;
};

class TvfExporter : private WorkerThread {
public:
    struct Callbacks {
        std::function<void(int percent)> progress;             // 0..100, when it changes
        std::function<void(const std::string&)> status;        // the status line
        std::function<void(const std::string&)> message;       // tell the user
        std::function<void()> finished;                        // the thread is about to end
    };

    TvfExporter();
    ~TvfExporter() override;

    void SetSource(const std::string& path, bool isDisk) {
        sourcePath_ = path;
        isDisk_ = isDisk;
        ringFirst_ = ringBytes_ = 0;
    }
    // A DVR disk read through the player's ring view (FrameSource::SetRing): the marks
    // are positions of that view, a span across the ring's end is copied in recording
    // order, and the manifest gives the disk bytes it came from. ringBytes 0: the disk in
    // its own order. Set after SetSource.
    void SetRing(uint64_t firstByte, uint64_t ringBytes) {
        ringFirst_ = firstByte;
        ringBytes_ = ringBytes;
    }
    void SetSpan(uint64_t markIn, uint64_t markOut) {
        markIn_ = markIn;
        markOut_ = markOut;
    }
    // A file's unreadable blocks passed over as a disk's always are (zeros in the copy,
    // listed in Unreadable and the manifest, the export not complete); off, a read error
    // ends the copy after the last block that could be read.
    void SetKeepGoing(bool on) { keepGoing_ = on; }
    // Bytes of the disk or file the last copy passed over, in order.
    const std::vector<ByteRange>& Unreadable() const { return unreadable_; }
    // OUTPUT.TVF (or OUTPUT_1.TVF ...) beside the manifest; an OUTPUT that is
    // itself a pipe, a device or - takes the whole span as one stream instead.
    void SetOutput(const std::string& name) { output_ = name; }
    // Files (pieces, the manifest) that exist under the output's names are
    // replaced (on) or refused before anything is copied (off, the default).
    void SetReplace(bool on) { replace_ = on; }
    // OUTPUT.manifest.json.
    static std::string ManifestNameFor(const std::string& output) { return output + ".manifest.json"; }
    // When *stop is set the copy ends between two chunks: the file being
    // written is removed, files already complete stay, no manifest is written.
    // The viewer's copy is never cut short and sets none.
    void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }
    bool Interrupted() const { return interrupted_; }
    // An output that is a pipe no program reads from: the copy waits for a
    // reader (on, the command line's way) or ends at once saying so (off).
    void SetWaitForReader(bool on) { waitForReader_ = on; }
    void SetCallbacks(Callbacks c) { callbacks_ = std::move(c); }

    // Waits for an earlier export, then starts the copy on its own thread.
    // There, running out of memory ends the copy as a stop does (the file in
    // progress removed, no manifest), with LastError "out of memory" told.
    // No memory for the thread itself: std::bad_alloc, and nothing runs.
    bool Start();
    // Waits for the running copy to end (the copy is never cut short).
    void Wait();
    // The same, except that a copy into a pipe (opened without waiting for a
    // reader) whose reader has stopped taking data ends at once as a failed write.
    void WaitOrGiveUp();
    // The copy on the calling thread; true when every planned byte was copied.
    // std::bad_alloc reaches the caller, the file in progress removed.
    bool RunNow();

    bool IsExporting() const { return exporting_.load(); }
    uint64_t Remaining() const { return remaining_.load(); }
    const std::vector<TvfFileResult>& Results() const { return results_; }
    const std::string& ManifestName() const { return manifestName_; }
    bool Succeeded() const { return succeeded_; }
    const std::string& LastError() const { return lastError_; }
    // LastError is about an output file (and names it), not the source.
    bool OutputError() const { return outputError_; }

    // Seconds left from two remaining counts taken 5 s apart (at least 1); 0
    // when nothing moved.
    static uint64_t RemainingSeconds(uint64_t previous, uint64_t now);
    static std::string RemainingText(uint64_t seconds);

private:
    void Run() override;
    bool Copy();
    void Tell(const std::string& text);
    bool WriteManifest(const TvfPlan& plan, uint64_t copied, const std::string& sourceSha);

    std::string sourcePath_;
    bool isDisk_ = false;
    uint64_t ringFirst_ = 0, ringBytes_ = 0;
    bool keepGoing_ = false;
    std::vector<ByteRange> unreadable_;
    // Block times of the first and the last block copied (0: none read).
    uint32_t firstBlockTime_ = 0, lastBlockTime_ = 0;
    uint64_t markIn_ = 0, markOut_ = 0;
    std::string output_;
    bool replace_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    bool interrupted_ = false;
    bool waitForReader_ = true;
    std::atomic<bool> giveUp_{false};
    bool outputError_ = false;
    Callbacks callbacks_;
    std::atomic<bool> exporting_{false};
    std::atomic<uint64_t> remaining_{0};
    std::vector<TvfFileResult> results_;
    std::string manifestName_;
    bool succeeded_ = false;
    std::string lastError_;
};

}  // namespace quillo
