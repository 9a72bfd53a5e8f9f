#pragma once
// Saves live frames as a recorded stream: 4096-byte blocks, each an 8-byte
// header and 4088 payload bytes, frames packed one after another across block
// boundaries, so that the file plays back like one the DVR wrote itself.
//
// Live pictures arrive in the network codec (type 2); their header is
// rewritten in place into the recording codec's convention, so WriteVideo is
// called after the picture has been decoded and shown. Nothing is written
// before the first key picture after Start.
//
// A recording is new evidence, not a replacement: it is made under its own
// name from the start and never over an existing file, and the file only ever
// holds whole blocks, each written as soon as it is complete and put on the
// disk every few seconds. A crash, a SIGKILL or a power cut loses at most the
// block in progress; a reader can follow the file while it grows. A pipe or a
// device is written straight into. Start/Stop come from the UI thread while
// the network thread writes; one lock keeps a Stop from closing the file under
// a write.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/OutputFile.h"
#include "playback/LiveRecorder.h"

namespace quillo {

class StreamRecorder final : public LiveRecorder {
public:
    // Start code and the two bytes after it; a reader's samples begin at offset 6.
    static constexpr size_t kAudioHeadBytes = 6;
    // The block word: 1, the sound stored as received. Offset by 128 (bit 8),
    // silence (0x80) would be stored as 00 and a quiet run as 00 00 01 ..., which
    // readers take for a start code: frames cut, false pictures. Players and
    // exports honour the bit, so recordings of either kind sound the same.
    static constexpr uint16_t kBlockWord = 0x0001;
    // Between two syncs of the file to the disk (and looks at its free space).
    static constexpr uint32_t kSyncIntervalMs = 2000;

    // Seconds since 1970 UTC for the block headers; the PC's clock unless a test pins it.
    using TimeSource = std::function<uint32_t()>;

    StreamRecorder();
    ~StreamRecorder() override;
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    // The engine passes 2, its configured codec type and its split. Recording
    // types 4, 5 and 6 are written; 0-3 use a different block header that this
    // program never needs, and Start refuses them.
    void Init(int sourceCodecType, int recordingCodecType, int split);
    // False while recording, for a recording type that is not written, or when
    // the file cannot be created (LastError says why; "already exists" for a
    // name that is taken, which is never written over).
    bool Start(const std::string& fileName, const OutputOptions& options = {});
    // Start under fileName, or, when a file of that name exists (a recording
    // started in the same second), under the first free numbered name
    // (NumberedRecordingPath); FileName() says which.
    bool StartNumbered(const std::string& fileName, const OutputOptions& options = {});
    static constexpr int kMaxNumberedNames = 100;
    // The recording stops (Failed, LastError) when the disk it is written to
    // has less free space than this; 0 (the default): only a full disk stops it.
    void SetMinimumFreeSpace(uint64_t bytes);
    // How often the file is synced and the free space looked at (kSyncIntervalMs).
    void SetSyncInterval(uint32_t ms);
    // The last recording was stopped because the disk's free space fell below the minimum.
    bool StoppedForSpace() const { return stoppedForSpace_.load(); }
    // One video frame as received, start code first; its header bytes are rewritten
    // in place. True when written.
    bool WriteVideo(uint8_t* frame, size_t length) override;
    // One audio frame's samples (channel 0), stored as received. Where the
    // samples hold what a reader would take for a start code, the frame is
    // stored as two, cut so that neither holds one: the samples read back the
    // same, in order. True when written.
    bool WriteAudio(const uint8_t* samples, size_t length) override;
    // Pads the last block with zeros, writes it and closes the file.
    // False when not recording, or when completing the file failed (LastError).
    // A pipe opened without waiting for a reader (OutputOptions) whose reader
    // has stopped taking data does not hold it: the write waiting there fails.
    bool Stop() override;
    bool IsRecording() const override { return recording_.load(); }

    // The last Start was refused because a file of that name exists.
    bool NameTaken() const { return nameTaken_.load(); }
    // The recording ended by itself because the file could not be written.
    bool Failed() const override { return failed_.load(); }
    // Why the last Start, write or Stop failed; "" when nothing failed.
    std::string LastError() const;
    // The name the current (or last) recording has when complete.
    std::string FileName() const;
    // The recording goes to standard output ("-"), which then carries nothing else.
    bool ToStandardOutput() const;

    // What the recording has taken since Start, the block in progress included.
    uint64_t BytesWritten() const { return bytesWritten_.load(); }
    uint64_t PicturesWritten() const { return pictures_.load(); }
    uint64_t SoundFramesWritten() const { return soundFrames_.load(); }
    // What the file holds: whole blocks, and the pictures and sound frames whose
    // every byte is in them (after a failed write, less than the above).
    uint64_t FileBytes() const { return fileBytes_.load(); }
    uint64_t FilePictures() const { return filePictures_.load(); }
    uint64_t FileSoundFrames() const { return fileSoundFrames_.load(); }
    // The spacing written into the headers of blocks started from now on (low 7 bits used).
    uint32_t PictureSpacing() const { return spacing_; }

    void SetTimeSource(TimeSource now);

private:
    bool HeaderTypeWritten() const;
    void BuildHeader(uint8_t* header) const;
    void UpdateSpacing(uint8_t* frame);
    // Payload bytes, with a block header in front wherever a block begins.
    bool Append(const uint8_t* bytes, size_t len);
    bool Put(const uint8_t* bytes, size_t len);
    // The completed block goes to the file; now and then the file is synced
    // and the disk's free space looked at.
    bool WriteBlock();
    // One stored sound frame: start code, two bytes, samples.
    bool AppendSound(const uint8_t* samples, size_t length);
    // A frame has been appended: counted where its last byte is.
    void Completed(uint64_t& pending, std::atomic<uint64_t>& total, std::atomic<uint64_t>& inFile);
    // Ends the recording after a write error; the caller holds the lock.
    void Fail(const std::string& what);
    // Closes the file and renames it; false (and the error kept) when either fails.
    bool Finish();

    mutable std::mutex mutex_;
    int sourceType_ = 2;
    int recordingType_ = 1;
    int split_ = 8;
    OutputFile file_;
    std::string fileName_;
    std::string error_;
    TimeSource now_;
    uint32_t blockTime_ = 0;  // taken for each frame, as the header "for this moment"
    uint16_t previousSequence_ = 0;
    uint16_t lastSequence_ = 0;
    uint32_t spacing_ = 0;
    bool started_ = false;
    uint8_t block_[4096] = {};
    size_t blockFill_ = 0;
    uint64_t pendingPictures_ = 0;  // ended in the block in progress
    uint64_t pendingSound_ = 0;
    uint64_t minimumFree_ = 0;
    uint64_t lastSyncMs_ = 0;
    std::atomic<bool> recording_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> nameTaken_{false};
    std::atomic<bool> stoppedForSpace_{false};
    uint32_t syncIntervalMs_ = kSyncIntervalMs;
    std::atomic<bool> giveUp_{false};
    std::atomic<uint64_t> bytesWritten_{0};
    std::atomic<uint64_t> pictures_{0};
    std::atomic<uint64_t> soundFrames_{0};
    std::atomic<uint64_t> fileBytes_{0};
    std::atomic<uint64_t> filePictures_{0};
    std::atomic<uint64_t> fileSoundFrames_{0};
};

}  // namespace quillo
