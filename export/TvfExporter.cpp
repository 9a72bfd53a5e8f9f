#include "export/TvfExporter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>
#include <thread>
#include <system_error>
#include <mutex>
#include <functional>
#include <deque>
#include <condition_variable>

#include "export/Manifest.h"
#include "export/OutputFile.h"
#include "platform/OutputFile.h"
#include "platform/RawReader.h"
#include "res/strings_app.h"
#include "res/strings_export.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"

namespace quillo {

namespace {

// Blocks are copied 256 at a time: whole blocks still, without a system call
// for every 4 KiB.
constexpr size_t kChunk = 256 * kBlockSize;

std::string Format(const char* format, unsigned long long a, unsigned long long b) {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format(const char* format, const std::string& s) {
    char text[1024];
    std::snprintf(text, sizeof text, format, s.c_str());
    return text;
}

bool AllZero(const uint8_t* data, size_t length) {
    bool zero = true;
    for (size_t i = 0; i < length && zero; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + i, std::min<size_t>(8, length - i));
        zero = word == 0;
    }
    return zero;
}

// Runs of zero bytes (unrecorded stretches of a disk) become holes in a file,
// as cp makes them; the file reads the same. A pipe or a device takes them as
// they are.
bool WriteOrSkip(OutputFile& file, uint64_t at, const uint8_t* data, size_t length) {
    if (file.IsStraight()) return file.Write(data, length);
    if (AllZero(data, length)) return true;
    return file.WriteAt(at, data, length);
}

// A SHA-256 taken on a thread of its own, so that the copy's reads and writes
// do not wait for it: the copy hands each chunk over and goes on; Finish waits
// for what was handed over. Without a thread (no memory for one) the digest is
// taken at once on the caller's.
class HashThread {
public:
    HashThread() {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
        }
    }
    ~HashThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    HashThread(const HashThread&) = delete;
    HashThread& operator=(const HashThread&) = delete;

    // The chunk stays the caller's to reuse once done() has been called (on this thread).
    void Add(const uint8_t* data, size_t length, std::function<void()> done) {
        if (!thread_.joinable()) {
            sha_.Update(data, length);
            done();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({data, length, std::move(done)});
        }
        changed_.notify_all();
    }
    // The digest of everything added since the last Finish.
    std::string Finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
        return sha_.FinishHex();
    }

private:
    struct Item {
        const uint8_t* data;
        size_t length;
        std::function<void()> done;
    };
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Item item = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            sha_.Update(item.data, item.length);
            item.done();
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    Sha256 sha_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool busy_ = false;
    bool stopping_ = false;
};

// The copy's chunks: each in use until its write and every hash of it are done.
class ChunkRing {
public:
    ChunkRing(size_t count, size_t bytes) : chunks_(count) {
        for (Chunk& c : chunks_) c.data.reset(new uint8_t[bytes]);
    }
    // A chunk no one uses, waiting for one when all are in use; holders uses counted.
    uint8_t* Take(int holders) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            for (Chunk& c : chunks_) {
                if (c.users == 0) {
                    c.users = holders;
                    return c.data.get();
                }
            }
            released_.wait(lock);
        }
    }
    void Release(const uint8_t* data) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (Chunk& c : chunks_) {
                if (c.data.get() == data) --c.users;
            }
        }
        released_.notify_all();
    }

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        int users = 0;
    };
    std::vector<Chunk> chunks_;
    std::mutex mutex_;
    std::condition_variable released_;
};

}  // namespace

bool PlanTvfExport(uint64_t markIn, uint64_t markOut, uint64_t sourceSize, const std::string& output,
                   TvfPlan& plan) {
    if (!(markIn < markOut && markIn < sourceSize && markOut < sourceSize)) return false;
    TvfPlan p;
    p.length = markOut - markIn;
    p.start = markIn / kBlockSize * kBlockSize;
    p.end = (markOut + kBlockSize - 1) / kBlockSize * kBlockSize;
    const uint64_t s = p.end - p.start;
    if (s <= kTvfFileLimit) {
        p.files.push_back({output + ".TVF", p.end});
    } else {
        const uint64_t k = s >> 30;
        for (uint64_t i = 1; i <= k + 1; ++i) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_%llu.TVF", static_cast<unsigned long long>(i));
            p.files.push_back({output + suffix, p.end - (k + 1 - i) * kTvfFileLimit});
        }
        // A whole number of GiB leaves nothing for file 1, yet every planned file is
        // made: it takes the first block, and file 2 one block less than 1 GiB.
        if (p.files[0].end == p.start) p.files[0].end += kBlockSize;
    }
    plan = std::move(p);
    return true;
}

// Takes two successive amounts still to copy. The result is in seconds when they were sampled five
// seconds apart: 1000 then 900 gives 900 * 5 / 100 = 45. No progress gives 0, any progress at
// least 1.
uint64_t TvfExporter::RemainingSeconds(uint64_t previous, uint64_t now) {
    if (previous == now || previous < now) return 0;
    return std::max<uint64_t>(1, now * 5 / (previous - now));
}

std::string TvfExporter::RemainingText(uint64_t seconds) {
    char text[128];
    // 3725 seconds become 1 hour, 2 minutes and 5 seconds.
    std::snprintf(text, sizeof text, strings::kTvfRemaining, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

TvfExporter::TvfExporter() = default;

// The thread works on this object's members, so the wait has to come before they are destroyed.
TvfExporter::~TvfExporter() { Wait(); }

void TvfExporter::Tell(const std::string& text) {
    if (callbacks_.message) callbacks_.message(text);
}

bool TvfExporter::Start() {
    Wait();
    giveUp_ = false;
    exporting_ = true;
    bool started = false;
    try {
        started = WorkerThread::Start(ThreadPriority::Normal);
    } catch (...) {
        exporting_ = false;  // out of memory for the thread: no copy runs
        throw;
    }
    if (!started) exporting_ = false;
    return started;
}

void TvfExporter::Wait() {
    // The copy runs to its end; the stop event is never looked at.
    if (WorkerThread::IsRunning()) WorkerThread::Stop();
}

void TvfExporter::WaitOrGiveUp() {
    giveUp_ = true;
    Wait();
}

void TvfExporter::Run() {
    exporting_ = true;
    try {
        succeeded_ = Copy();
    } catch (const std::bad_alloc&) {
        // The file being written went with the copy's stack; the ones completed stay.
        succeeded_ = false;
        lastError_ = "out of memory";
        try {
            Tell(Format(strings::kExportStopped, lastError_));
        } catch (const std::bad_alloc&) {
        }
    }
    exporting_ = false;
    if (callbacks_.finished) callbacks_.finished();
}

bool TvfExporter::RunNow() {
    exporting_ = true;
    try {
        succeeded_ = Copy();
    } catch (...) {
        exporting_ = false;
        throw;
    }
    exporting_ = false;
    if (callbacks_.finished) callbacks_.finished();
    return succeeded_;
}

bool TvfExporter::Copy() {
    results_.clear();
    lastError_.clear();
    manifestName_.clear();
    interrupted_ = false;
    outputError_ = false;
    if (output_.empty()) {
        lastError_ = strings::kTvfNoOutput;
        Tell(strings::kTvfNoOutput);
        return false;
    }
    RawReader source;
    if (!source.Open(sourcePath_)) {
        lastError_ = "cannot open " + sourcePath_;
        return false;
    }
    uint64_t size = 0;
    if (!source.QuerySize(size)) {
        // The dialog tells it in its own words; the command line and the manifest in English.
        lastError_ = sourcePath_ + ": its size cannot be found";
        Tell(isDisk_ ? strings::kOpenError : strings::kFileOpenError);
        return false;
    }
    // Through a ring view the span counts positions of the view, which ends with the ring.
    const bool ring = isDisk_ && ringBytes_ != 0 && ringBytes_ <= size;
    if (ring) {
        size = ringBytes_;
    } else {
        ringFirst_ = ringBytes_ = 0;
    }
    firstBlockTime_ = lastBlockTime_ = 0;
    TvfPlan plan;
    if (!PlanTvfExport(markIn_, markOut_, size, output_, plan)) {
        lastError_ = "the marked span is not inside the recording";
        return false;
    }
    const bool stream = IsStreamOutput(output_);
    struct stat st {};
    if (!stream && ::stat(output_.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))) {
        // The files are named after the output: a folder or a disk cannot stand for them.
        lastError_ = output_ + (S_ISDIR(st.st_mode) ? ": is a directory" : ": is a block device (not written to)");
        outputError_ = true;
        Tell(lastError_);
        return false;
    }
    if (stream) {
        // A pipe or a device takes the whole span, with no 1 GiB files to cut it into.
        plan.files.assign(1, TvfPiece{output_, plan.end});
    }
    for (const TvfPiece& piece : plan.files) {
        if (IsSameFile(piece.name, sourcePath_)) {
            lastError_ = piece.name + ": is the input recording; an export never writes over its input";
            outputError_ = true;
            Tell(Format(strings::kExportOverInput, piece.name));
            return false;
        }
    }
    if (!stream && !replace_) {
        // An earlier export's files and record are not replaced unasked, and
        // that is known before anything is copied.
        std::vector<std::string> names;
        for (const TvfPiece& piece : plan.files) names.push_back(piece.name);
        names.push_back(ManifestNameFor(output_));
        for (const std::string& name : names) {
            const std::string problem = OutputPathProblem(name);
            struct stat existing {};
            if (!problem.empty() || (::stat(name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))) {
                lastError_ = name + ": " + (problem.empty() ? std::string("already exists") : problem);
                outputError_ = true;
                Tell(lastError_);
                return false;
            }
        }
    }
    // Ended short (a stop, a failed write): the pieces completed so far are
    // whole files, and the manifest records them as an incomplete export.
    uint64_t completedEnd = plan.start;
    auto recordPartial = [&](const std::string& why) {
        if (lastError_.empty()) lastError_ = why;
        if (stream || results_.empty()) return;
        const std::string error = lastError_;
        // The source's hash would take in the piece given up: the pieces' own hashes say what is there.
        WriteManifest(plan, completedEnd - plan.start, std::string());
        lastError_ = error;
    };

    if (callbacks_.progress) callbacks_.progress(0);
    // A disk's unreadable blocks (a file's only when asked) are passed over: zeros in the
    // copy, every range named in the manifest, and the export is not complete.
    unreadable_.clear();
    const bool passOver = isDisk_ || keepGoing_;
    const PassOver over{ring ? ringBytes_ : size, source.SectorSize(), &unreadable_};
    // The hashes are taken on threads of their own while the next chunk is read
    // and written: the source's (when it is not a single file's own bytes) and
    // the file's, each from the chunk as read. A chunk is reused once its hashes are done.
    const bool hashSource = isDisk_ || plan.files.size() > 1;
    // Made once the first file is open: a copy refused at once answers at once.
    std::optional<ChunkRing> chunkRing;
    std::optional<HashThread> sourceHash, fileHash;
    uint64_t position = plan.start;
    int lastPercent = 0;
    bool stopped = false;
    std::string singleSha;
    for (const TvfPiece& piece : plan.files) {
        if (stopped) break;
        OutputOptions options;
        options.inputs = {sourcePath_};
        options.stop = stop_;
        options.waitForReader = waitForReader_;
        options.giveUp = &giveUp_;
        options.replace = replace_;
        OutputFile file;
        if (!file.Open(piece.name, options)) {
            lastError_ = piece.name + ": " + file.Error();
            outputError_ = true;
            Tell(lastError_);
            recordPartial(lastError_);
            return false;
        }
        if (!chunkRing) {
            chunkRing.emplace(8, kChunk);
            sourceHash.emplace();
            fileHash.emplace();
        }
        ChunkRing& chunks = *chunkRing;
        HashThread& sourceSha = *sourceHash;
        HashThread& fileSha = *fileHash;
        if (callbacks_.status) callbacks_.status(strings::kTvfStarted);
        remaining_ = plan.length;
        uint64_t written = 0;
        EarlyWriteback writeback;
        bool writeFailed = false;
        // At least one block per file, so that every planned file exists.
        do {
            if (stop_ && stop_->load()) {
                interrupted_ = true;
                recordPartial("interrupted");
                return false;
            }
            const uint64_t left = piece.end > position ? piece.end - position : 0;
            const uint64_t want = std::max<uint64_t>(kBlockSize, std::min<uint64_t>(kChunk, left));
            // A file's chunk is hashed twice (source and copy) when the source has a hash of its own.
            uint8_t* const read = chunks.Take(hashSource && !isDisk_ ? 2 : 1);
            uint8_t* buffer = read;
            size_t got = ReadThroughRing(source, ringFirst_, ringBytes_, position, buffer,
                                         static_cast<size_t>(want), passOver ? &over : nullptr);
            if (!passOver && got < want && position + got < size) {
                // One bad block fails the whole run: every readable block before it is kept.
                got -= got % kBlockSize;
                while (got < want && ReadThroughRing(source, ringFirst_, ringBytes_, position + got,
                                                     buffer + got, kBlockSize) == kBlockSize) {
                    got += kBlockSize;
                }
            }
            // From a file the copy is the source's bytes: one hash serves both
            // while the span fits one file.
            auto release = [&chunks](const uint8_t* chunk) { return [&chunks, chunk] { chunks.Release(chunk); }; };
            if (isDisk_) {
                // The source's hash is of the disk's byte order, the copy's of the swapped bytes.
                buffer = chunks.Take(1);
                std::memcpy(buffer, read, got);
                SwapBytePairs(buffer, got & ~size_t{1});
            }
            if (hashSource) {
                sourceSha.Add(read, got, release(read));
            } else if (buffer != read) {
                chunks.Release(read);
            }
            if (got >= kBlockSize) {
                const uint8_t* last = buffer + (got / kBlockSize - 1) * kBlockSize;
                if (firstBlockTime_ == 0) firstBlockTime_ = ParseBlockHeader(buffer, true).time;
                lastBlockTime_ = ParseBlockHeader(last, true).time;
            }
            const bool wrote = got == 0 || WriteOrSkip(file, written, buffer, got);
            fileSha.Add(buffer, got, release(buffer));
            if (!wrote) {
                writeFailed = true;
                break;
            }
            written += got;
            if (!file.IsStraight()) writeback.Wrote(file.Descriptor(), written);
            position += got;
            remaining_ = plan.end > position ? plan.end - position : 0;
            const int64_t done = static_cast<int64_t>(position) - static_cast<int64_t>(plan.end - plan.length);
            const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / static_cast<int64_t>(plan.length), 0, 100));
            if (percent != lastPercent && callbacks_.progress) callbacks_.progress(percent);
            lastPercent = percent;
            if (got < want) {
                // Never pad or repeat: the copy ends with what was read.
                if (position < size) {
                    // Named by its byte on the disk or in the file.
                    const uint64_t at = RingToDisk(ringFirst_, ringBytes_, position);
                    lastError_ = "read error in the block at byte " + std::to_string(at) + "; the files hold the " +
                                 std::to_string(position - plan.start) + " bytes before it";
                    Tell(Format(strings::kTvfReadError, static_cast<unsigned long long>(at),
                                static_cast<unsigned long long>(position - plan.start)));
                }
                stopped = true;
                break;
            }
        } while (position < piece.end);
        // Nothing read for this file: there is no file to make. Nothing written
        // because the write failed is that failure, told below.
        if (written == 0 && !file.IsStraight() && !writeFailed) {
            file.Abandon();
            break;
        }
        // Zero blocks were skipped over: the length is set at the end.
        if (!writeFailed && !file.IsStraight() && !file.SetLength(written)) writeFailed = true;
        if (writeFailed || !file.Commit()) {
            if (stop_ && stop_->load()) {
                interrupted_ = true;
                recordPartial("interrupted");
                return false;
            }
            lastError_ = piece.name + ": " + file.Error();
            outputError_ = true;
            Tell(Format(strings::kTvfWriteError, piece.name) + " (" + file.Error() + ")");
            recordPartial(lastError_);
            return false;
        }
        results_.push_back({piece.name, written, fileSha.Finish()});
        completedEnd = position;
        if (!isDisk_ && plan.files.size() == 1) singleSha = results_.back().sha256;
    }
    if (callbacks_.progress) callbacks_.progress(100);
    if (callbacks_.status) callbacks_.status(strings::kTvfFinished);
    if (!unreadable_.empty() && lastError_.empty()) {
        lastError_ = std::to_string(RangeBytes(unreadable_)) + " bytes of the source could not be read (" +
                     std::to_string(unreadable_.size()) + (unreadable_.size() == 1 ? " range" : " ranges") +
                     "): zeros in the copy";
        Tell(lastError_);
    }
    // Beside a pipe or a device there is no folder of the export's own.
    if (!stream) WriteManifest(plan, position - plan.start, singleSha.empty() && sourceHash ? sourceHash->Finish() : singleSha);
    // A copy that stopped short at a read error is reported above.
    return lastError_.empty();
}

bool TvfExporter::WriteManifest(const TvfPlan& plan, uint64_t copied, const std::string& sourceSha) {
    ManifestWriter m;
    m.BeginObject();
    m.Field("tool", std::string("quillo ") + strings::kProgramVersion);
    m.Field("kind", "tvf-export");
    m.BeginObject("source");
    m.Field("path", sourcePath_);
    m.Field("disk", isDisk_);
    m.BeginObject("span");
    m.Field("mark_in", markIn_);
    m.Field("mark_out", markOut_);
    m.Field("from_byte", plan.start);
    m.Field("to_byte", plan.start + copied);
    if (isDisk_) {
        // Where on the disk the copied bytes lie: a span of the ring view that crosses the
        // ring's end comes from two places, in this order.
        m.Field("order", ringBytes_ != 0 ? "recording" : "disk");
        m.BeginArray("disk_ranges");
        uint64_t at = plan.start;
        const uint64_t to = plan.start + copied;
        while (at < to) {
            const uint64_t disk = RingToDisk(ringFirst_, ringBytes_, at);
            const uint64_t run = ringBytes_ != 0 ? std::min(to - at, ringBytes_ - disk) : to - at;
            m.BeginObject();
            m.Field("from_byte", disk);
            m.Field("to_byte", disk + run);
            m.EndObject();
            at += run;
        }
        m.EndArray();
    }
    if (firstBlockTime_ != 0) {
        // Recording times of the first and the last block copied (the recorder's clock).
        SystemTime first{}, last{};
        m.Field("first_block_time", uint64_t{firstBlockTime_});
        m.Field("last_block_time", uint64_t{lastBlockTime_});
        if (BlockTimeToSystemTime(firstBlockTime_, first)) m.Field("first_time", FormatTime(first));
        if (BlockTimeToSystemTime(lastBlockTime_, last)) m.Field("last_time", FormatTime(last));
    }
    m.EndObject();
    // Of the bytes as read from the source (disk byte order for a disk).
    m.Field("sha256", sourceSha);
    m.EndObject();
    m.Field("complete", lastError_.empty());
    if (!lastError_.empty()) m.Field("error", lastError_);
    // Bytes of the disk or file (not of the ring view); they are zeros in the files.
    m.Unreadable(unreadable_);
    m.BeginArray("files");
    for (const TvfFileResult& r : results_) {
        m.BeginObject();
        m.Field("name", r.name);
        m.Field("bytes", r.bytes);
        m.Field("sha256", r.sha256);
        m.EndObject();
    }
    m.EndArray();
    m.EndObject();
    manifestName_ = ManifestNameFor(output_);
    OutputOptions options;
    options.inputs = {sourcePath_};
    options.replace = replace_;
    std::string why;
    if (!m.WriteTo(manifestName_, options, &why)) {
        // The copies are whole, but an export without its manifest is not done.
        if (lastError_.empty()) {
            lastError_ = manifestName_ + ": the manifest could not be written: " + why;
            outputError_ = true;
        }
        manifestName_.clear();
        return false;
    }
    return true;
}

}  // namespace quillo
