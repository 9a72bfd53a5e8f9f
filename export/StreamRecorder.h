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
// The file is written through OutputFile: a new name or a regular file under
// a temporary name in the same folder, which gets the name when the recording
// ends (Stop, or a failed write, which closes it with what was written); a
// link's target in its place; a pipe or a device straight into. Start/Stop
// come from the UI thread while the network thread writes; one lock keeps a
// Stop from closing the file under a write.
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
    // The block word: 1, with bit 8 set because the 8-bit sound is stored offset
    // by 128, as in the DVR's own recordings. Live sound arrives as plain unsigned
    // samples; stored like this, a recording sounds the same in the player (which
    // takes every recording's sound as offset) and in the export (which reads the bit).
    static constexpr uint16_t kBlockWord = 0x0101;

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
    // the file cannot be created (LastError says why). An existing file of the
    // name is replaced unless options say otherwise.
    bool Start(const std::string& fileName, const OutputOptions& options = {});
    // One video frame as received, start code first; its header bytes are rewritten
    // in place. True when written.
    bool WriteVideo(uint8_t* frame, size_t length) override;
    // One audio frame's samples (channel 0), plain unsigned 8-bit. True when written.
    bool WriteAudio(const uint8_t* samples, size_t length) override;
    // Pads the last block with zeros, closes the file and gives it its name.
    // False when not recording, or when completing the file failed (LastError).
    // A pipe opened without waiting for a reader (OutputOptions) whose reader
    // has stopped taking data does not hold it: the write waiting there fails.
    bool Stop() override;
    bool IsRecording() const override { return recording_.load(); }

    // The recording ended by itself because the file could not be written.
    bool Failed() const override { return failed_.load(); }
    // Why the last Start, write or Stop failed; "" when nothing failed.
    std::string LastError() const;
    // The name the current (or last) recording has when complete.
    std::string FileName() const;
    // The recording goes to standard output ("-"), which then carries nothing else.
    bool ToStandardOutput() const;

    uint64_t BytesWritten() const { return bytesWritten_.load(); }
    uint64_t PicturesWritten() const { return pictures_.load(); }
    uint64_t SoundFramesWritten() const { return soundFrames_.load(); }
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
    std::atomic<bool> recording_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> giveUp_{false};
    std::atomic<uint64_t> bytesWritten_{0};
    std::atomic<uint64_t> pictures_{0};
    std::atomic<uint64_t> soundFrames_{0};
};

}  // namespace quillo
