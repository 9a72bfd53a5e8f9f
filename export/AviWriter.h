#pragma once
// One exported file of one camera channel, with its video stream and
// optionally its sound, on FFmpeg's muxers and encoders. The container comes
// from the file name: .mp4 and .mkv keep each picture's own time; anything
// else is an AVI whose pictures follow at one fixed rate.
//
// Pictures are handed over as the arrival conversion leaves them: 24-bit
// blue-green-red rows, bottom row first, no padding.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/OutputFile.h"
#include "platform/OutputFile.h"

struct AVFormatContext;
struct AVIOContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace quillo {

// The part of a BITMAPINFOHEADER the exports use: always 24 bits, uncompressed.
struct VideoFormat {
    int width = 640;
    int height = 224;
    uint32_t ImageSize() const { return 3u * static_cast<uint32_t>(width) * static_cast<uint32_t>(height); }
};

// The 18-byte WAVEFORMATEX of the sound stream; format tag 1 PCM, 6 A-law.
struct WaveFormatEx {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 16000;
    uint32_t avgBytesPerSec = 16000;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 8;
    uint16_t extraSize = 0;
};
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatAlaw = 6;

// The compressor choice. An empty handler or "rawvideo" is uncompressed
// 24-bit output (the "DIB " handler); otherwise an FFmpeg encoder name.
struct CompressOptions {
    std::string handler;
    int quality = -1;  // -1: the encoder's default; else 0 (smallest) to 100 (best)
    bool keyEveryFrame = true;
    bool Uncompressed() const { return handler.empty() || handler == "rawvideo"; }
};

struct CompressorInfo {
    std::string name;      // FFmpeg encoder name, "rawvideo" for uncompressed
    std::string longName;  // what the compressor dialog lists
};

// The video encoders this FFmpeg offers that the AVI container takes, in the
// order the dialog lists them: uncompressed first, then MJPEG, MPEG-4 Part 2,
// FFV1 and H.264 as far as present.
std::vector<CompressorInfo> ListCompressors();
// The chosen encoder's long name; empty for uncompressed output or an
// encoder this FFmpeg lacks.
std::string CompressorName(const CompressOptions& options);

enum class Container { kAvi, kMp4, kMkv };
Container ContainerForName(const std::string& name);
// The encoder MP4 and MKV files get: H.264 when present, else MPEG-4 Part 2.
std::string DefaultTimedEncoder();
// Why an encoder asked for by name cannot write into a container ("" when it
// can): an unknown name, or one the container cannot hold. Nothing is ever
// put in its place. An empty name is the container's default.
std::string EncoderRefusal(const std::string& handler, Container container);
// The video encoders of this build that a container takes, by name.
std::vector<std::string> EncodersFor(Container container);

class AviWriter {
public:
    AviWriter();
    virtual ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    void SetCompressOptions(const CompressOptions& options) { options_ = options; }
    // Container metadata ("title", "creation_time", "date") and chapters,
    // given before CreateStreams; Open keeps them. Chapters go into MP4 and
    // MKV files only.
    void SetMetadata(const std::string& key, const std::string& value) { metadata_.emplace_back(key, value); }
    void AddChapter(int64_t startMs, int64_t endMs, const std::string& title) {
        chapters_.push_back({startMs, endMs, title});
    }

    // Closes a file open before (completing it), clears the error flag and
    // opens NAME through OutputFile: a file is written under a temporary name
    // and takes its name when Close completes it. A pipe, a device or standard
    // output gets the container's streaming form (an AVI without its index
    // and with its sizes left open, an MKV without cues, a fragmented MP4),
    // which is never rewound.
    bool Open(const std::string& name, const OutputOptions& options = {});
    bool IsOpen() const { return ctx_ != nullptr; }
    // Written as a stream (see Open).
    bool Streamed() const { return streamed_; }
    // SHA-256 of what a stream was given (the file itself cannot be read back).
    std::string StreamSha256() const { return streamSha256_; }
    // After a Close that completed a file: its SHA-256, read back while the
    // file was synced (empty when it could not be read).
    std::string FileSha256() const { return fileSha256_; }
    // rate / scale pictures per second (AVI); timed containers take their
    // pictures' times instead. Audio is added when audio is given.
    bool CreateStreams(uint32_t rate, uint32_t scale, const VideoFormat* video, const WaveFormatEx* audio);
    // timeMs is the picture's presentation time for MP4 and MKV (ignored for AVI).
    // Both hand a copy to the writer's own thread, which compresses and writes
    // while the caller decodes on; a failure there refuses the writes after it.
    virtual bool WriteVideo(int64_t frameIndex, const uint8_t* picture, int64_t timeMs = 0);
    // The encoder takes YUV 4:2:0 (MJPEG, MPEG-4, H.264): pictures may then
    // come as the decoder makes them, through WriteVideoYuv, with no RGB round trip.
    bool TakesYuv() const { return takesYuv_; }
    // A planar YUV 4:2:0 picture of the stream's size (studio range, top row
    // first, no padding); only when TakesYuv(). Handed over as WriteVideo does.
    bool WriteVideoYuv(int64_t frameIndex, const uint8_t* yuv, int64_t timeMs = 0);
    bool WriteAudio(const uint8_t* data, size_t length);
    // Flushes the encoders, writes the index and renames the file into place.
    // False when the file could not be completed, or a write or the encoder
    // failed before (LastError says why): the file is then removed, never
    // left short under its name (a stream keeps what it took).
    bool Close();
    // Gives up: nothing is completed, a temporary file is removed.
    void Abandon();
    // Waits until everything handed over is written (the counts are final then).
    void Flush() { StopThread(); }

    bool HasError() const { return error_.load(); }
    bool HasAudio() const { return hasAudio_; }
    const std::string& GetName() const { return name_; }
    Container GetContainer() const { return container_; }
    std::string VideoCodecName() const { return videoCodec_; }
    std::string AudioCodecName() const { return audioCodec_; }
    int64_t PicturesWritten() const { return pictures_; }
    // With picture hashes on, the SHA-256 (hex) of every picture written, as
    // handed over, in order; taken on the writer's own thread. Final after Flush.
    void SetPictureHashes(bool on) { hashPictures_ = on; }
    const std::vector<std::string>& PictureHashes() const { return pictureHashes_; }
    const std::string& LastError() const { return lastError_; }

private:
    bool Fail(const std::string& what);
    bool OpenVideoEncoder(uint32_t rate, uint32_t scale);
    bool AddAudioStream(const WaveFormatEx& format);
    bool EncodeAndWrite(AVCodecContext* enc, AVStream* st, AVFrame* frame);
    bool WriteAacFrames(bool flush);
    bool HoldVideoPacket();
    bool FlushHeldVideo();
    void Release();
    bool WriteVideoNow(int64_t frameIndex, const uint8_t* picture, int64_t timeMs, bool yuv = false);
    bool QueueVideo(int64_t frameIndex, const uint8_t* picture, size_t length, int64_t timeMs, bool yuv);
    bool WriteAudioNow(const uint8_t* data, size_t length);
    void StartThread();
    void StopThread();
    void ThreadLoop();
    // The muxer's output, through file_.
    static int WritePacket(void* opaque, uint8_t* data, int size);
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);
    bool WriteOut(const uint8_t* data, size_t size);

    // Work handed to the writer's thread, in order; buffers are reused.
    struct Job {
        bool video = true;
        bool yuv = false;
        int64_t index = 0, timeMs = 0;
        std::vector<uint8_t> data;
        size_t length = 0;
    };
    static constexpr size_t kMaxJobs = 8;
    std::unique_ptr<Job> TakeJob();
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> queue_, free_;
    size_t jobs_ = 0;
    bool stopThread_ = false;
    bool busy_ = false;

    CompressOptions options_;
    std::vector<std::pair<std::string, std::string>> metadata_;
    struct Chapter {
        int64_t startMs, endMs;
        std::string title;
    };
    std::vector<Chapter> chapters_;
    std::string name_;
    OutputFile file_;
    EarlyWriteback writeback_;
    AVIOContext* io_ = nullptr;
    uint64_t ioPosition_ = 0;
    bool streamed_ = false;
    bool fileFailed_ = false;
    std::unique_ptr<class Sha256> streamSha_;
    std::string streamSha256_;
    std::string fileSha256_;
    Container container_ = Container::kAvi;
    AVFormatContext* ctx_ = nullptr;
    AVStream* video_ = nullptr;
    AVStream* audio_ = nullptr;
    AVCodecContext* videoEnc_ = nullptr;  // none for uncompressed output
    AVCodecContext* audioEnc_ = nullptr;  // AAC in MP4 only
    AVFrame* frame_ = nullptr;
    AVFrame* audioFrame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVPacket* held_ = nullptr;  // timed containers: the last picture, until its duration is known
    int64_t heldDuration_ = 1;
    SwsContext* sws_ = nullptr;
    bool takesYuv_ = false;
    bool fullRange_ = false;  // the encoder wants full-range YUV (JPEG)
    VideoFormat format_;
    WaveFormatEx wave_;
    uint32_t rate_ = 0, scale_ = 1;
    int videoTbNum_ = 1, videoTbDen_ = 1;  // uncompressed pictures' time base, before the muxer's
    bool headerWritten_ = false;
    bool hasAudio_ = false;
    std::atomic<bool> error_{false};
    bool alawToPcm_ = false;     // MKV and MP4 carry A-law sound as 16-bit PCM
    int64_t samples_ = 0;        // audio samples written so far
    int64_t lastVideoPts_ = -1;
    int64_t pictures_ = 0;
    bool hashPictures_ = false;
    std::vector<std::string> pictureHashes_;
    std::vector<float> pending_;  // AAC input waiting for a whole frame
    std::vector<uint8_t> pcm_;
    std::string videoCodec_, audioCodec_, lastError_;
};

}  // namespace quillo
