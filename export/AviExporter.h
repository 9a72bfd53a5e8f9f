#pragma once
// AVI export: one file per selected camera channel of a TVF file, the
// channel's pictures decoded, doubled to full frame height, stamped with their
// recording time and compressed; optionally with the recorder's sound. Beside
// the files: a subtitle file of the recording times for each, and a manifest
// that says what was read and proves what was written.
//
//     AviExporter e;
//     e.Configure(kCodecZKB, kAudioUpcm8, 4, 16000, 2);
//     e.SetChannelMask(0x3);
//     if (e.OpenInput("cam.tvf") && e.Prepare("cam.AVI")) {   // cam-CH1.AVI, cam-CH2.AVI
//         e.Start();
//         ... poll GetPosition() / GetSize() until IsDone() ...
//     }
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/AudioDecoder.h"
#include "codec/VideoDecoder.h"
#include "export/AviWriter.h"
#include "platform/RawReader.h"
#include "platform/WorkerThread.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"

namespace quillo {

// One file an export wrote, as the manifest and the command line report it.
struct ExportedFile {
    std::string name;
    int channel = 0;  // 0-based
    std::string codec;
    int64_t pictures = 0;
    uint32_t rate = 0, scale = 1;  // AVI picture rate = rate / scale
    double measuredRate = 0;       // pictures per second of recording time
    bool audio = false;
    std::string audioCodec;
    std::string firstTime, lastTime;  // "YYYY-MM-DD HH:MM:SS", empty without a time
    std::string subtitles;            // the SRT file beside it
    std::string subtitlesSha256;
    std::string sha256;
    bool complete = false;
    std::string error;
};

class AviExporter : private WorkerThread {
public:
    static constexpr int kMaxChannels = 16;
    static constexpr const char* kTimeFormat = "%Y/%m/%d %H:%M:%S";

    AviExporter();
    ~AviExporter() override;

    void Configure(int codecType, int audioFormat, int channelCount, uint32_t sampleRate, int audioChannels);
    void SetChannelMask(unsigned bits) { channelMask_ = bits; }
    void SetWithAudio(bool on) { withAudio_ = on; }
    void SetCompressOptions(const CompressOptions& options) { compress_ = options; }
    // The burned-in time; on unless turned off.
    void SetStamp(bool on) { stamp_ = on; }
    // Only frames whose recording time lies in [from, to] (seconds since
    // 1970 in the recorder's zone, as block times count) are exported.
    void SetTimeSpan(uint32_t from, uint32_t to) {
        spanFrom_ = from;
        spanTo_ = to;
        timeSpan_ = true;
    }
    // Called on the worker thread with every exported picture (24-bit rows,
    // bottom row first), for a preview.
    using Preview = std::function<void(int channel, const uint8_t* picture, int width, int height)>;
    void SetPreview(Preview preview) { preview_ = std::move(preview); }

    bool OpenInput(const std::string& name);
    // A DVR disk (device or image), read through the ring view the player uses
    // (FrameSource::SetRing; ringBytes 0: the disk in its own order). Positions,
    // the span and the source's digest are then those of the view.
    bool OpenInput(const std::string& name, bool isDisk, uint64_t ringFirst, uint64_t ringBytes);
    // Scans the input, works out each channel's picture rate and creates the
    // files: NAME-CH<n>.EXT for each channel, each through OutputFile (under a
    // temporary name until complete; the input is never written). A name that
    // is itself a pipe, a device or - takes one channel's file as a stream,
    // without subtitles or manifest beside it. False when a file or stream
    // cannot be created; the files made so far are removed.
    bool Prepare(const std::string& outputName);
    bool Start();
    void Stop();
    // When *stop is set (the command line's SIGINT/SIGTERM) the scan and the
    // export end at the next frame and nothing is completed: every file in
    // progress is removed and no manifest written. The dialog's Cancel is Stop.
    void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }
    // An output that is a pipe no program reads from: Prepare waits for a
    // reader (on, the command line's way) or fails at once saying so (off:
    // the dialog, whose window must not freeze). Off, Stop also gives up a
    // write that waits for a reader that has stopped reading.
    void SetWaitForReader(bool on) { waitForReader_ = on; }
    bool Interrupted() const { return interrupted_; }
    // The worker ran out of memory: the export was given up as an interrupted one.
    bool OutOfMemory() const { return outOfMemory_; }
    // The output is one stream (a pipe, a device, standard output).
    bool Streamed() const { return streamed_; }
    uint64_t GetSize() const { return source_.GetSize(); }
    uint64_t GetPosition() const { return source_.GetPosition(); }
    bool IsInputOpen() const { return source_.IsOpen(); }
    bool IsDone() const { return done_.load(); }
    bool IsRunning() const { return WorkerThread::IsRunning(); }

    // After IsDone: the files written, the manifest, and whether a stop cut
    // the export short.
    std::vector<ExportedFile> Files() const;
    const std::string& ManifestName() const { return manifestName_; }
    bool ManifestWritten() const { return manifestWritten_; }
    // Why the manifest could not be written ("cannot create: ...").
    const std::string& ManifestError() const { return manifestError_; }
    bool Cancelled() const { return cancelled_; }
    // Why Prepare failed, or after IsDone why the export was given up ("out
    // of memory"); empty when neither did.
    const std::string& LastError() const { return lastError_; }

    // Results of Prepare, for the dialogs and tests.
    bool AudioPresent() const { return audioPresent_; }
    bool IsPal() const { return pal_; }
    int FrameCount(int channel) const { return channel >= 0 && channel < 4 ? frameCounts_[channel] : 0; }
    uint64_t AudioBytes(int channel) const { return channel >= 0 && channel < 4 ? audioBytes_[channel] : 0; }
    const VideoFormat& SharedFormat() const { return format_; }

    // The output name the dialog offers for an input: every "TVF" and "tvf" made "AVI".
    static std::string DefaultOutputName(const std::string& input);
    // "%3d%%" of position in size, 64-bit throughout.
    static std::string PercentText(uint64_t position, uint64_t size);
    // NAME.EXT -> NAME-CH<n+1>.EXT (or NAME-CH<n+1> without an extension).
    static std::string OutputName(const std::string& base, int channel);
    // The picture rate of a channel's stream: frames x 1000 / duration when it
    // carries the sound, else the channel's pictures in the first second.
    struct Rate {
        uint32_t rate;
        uint32_t scale;
    };
    static Rate ChannelRate(bool withSound, int frames, uint64_t durationMs, int pictureCount);
    // The duration in milliseconds that audio bytes at a sample rate make.
    static uint64_t AudioDurationMs(uint64_t audioBytes, uint32_t sampleRate);

private:
    void Run() override;
    void RunExport();
    bool InSpan(uint32_t blockTime) const { return !timeSpan_ || (blockTime >= spanFrom_ && blockTime <= spanTo_); }
    bool BlockTime(uint32_t& seconds) const;
    class Sink;
    void WriteVideoFrame(size_t length, bool write);
    void WritePicture(const PresentedPicture& picture);
    void WriteAudioFrame(size_t length);
    void HashUpTo(uint64_t position);
    void Finish();
    void WriteCue(int channel, bool last);
    bool WriteManifest();
    bool StopAsked() const { return stop_ && stop_->load(); }
    OutputOptions WriteOptions() const;
    void AbandonAll();

    int codecType_ = kCodecZKB;
    int audioFormat_ = kAudioUpcm8;
    int channelCount_ = 4;
    uint32_t sampleRate_ = 16000;
    int audioChannels_ = 2;
    unsigned channelMask_ = 0xF;
    bool withAudio_ = true;
    bool stamp_ = true;
    bool timeSpan_ = false;
    uint32_t spanFrom_ = 0, spanTo_ = 0;
    CompressOptions compress_;
    Preview preview_;

    FrameSource source_;
    VideoDecoder decoder_;
    AudioDecoder audio_;
    std::unique_ptr<AviWriter> writers_[kMaxChannels];
    VideoFormat format_;
    WaveFormatEx wave_;
    bool audioPresent_ = false;
    bool convertAudio_ = false;
    bool pal_ = false;
    bool doubled_ = true;
    std::string outputName_;
    std::string manifestName_, manifestError_;
    std::string lastError_;
    // A channel's subtitle file that could not be written: its name and the reason.
    std::string subtitleError_[4];
    int frameCounts_[4] = {0, 0, 0, 0};
    uint64_t audioBytes_[4] = {0, 0, 0, 0};
    uint32_t rates_[4] = {0, 0, 0, 0}, scales_[4] = {1, 1, 1, 1};
    // Pictures of each channel in each second of recording time: timed
    // containers spread a second's pictures evenly over it.
    std::map<uint32_t, int> perSecond_[4];
    uint32_t firstSecond_[4] = {0, 0, 0, 0}, lastSecond_[4] = {0, 0, 0, 0};
    bool haveSecond_[4] = {false, false, false, false};
    uint64_t spanStart_ = 0, spanEnd_ = 0;
    bool spanSeen_ = false;
    std::atomic<bool> done_{false};
    bool cancelled_ = false;
    bool manifestWritten_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    bool interrupted_ = false;
    bool outOfMemory_ = false;
    bool streamed_ = false;
    bool waitForReader_ = true;
    std::atomic<bool> giveUpWrites_{false};

    // Worker state.
    // Every export decodes through its own presenter, into a picture buffer
    // that starts black whatever ran before.
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<uint8_t[]> frame_, rgb_, doubled_buf_, converted_;
    int64_t nextIndex_[4] = {0, 0, 0, 0};
    uint32_t currentSecond_[4] = {0, 0, 0, 0};
    int inSecond_[4] = {0, 0, 0, 0};
    std::string timeText_;
    // Subtitles: the cue being built for each channel.
    std::unique_ptr<OutputFile> srt_[4];
    int cueNumber_[4] = {0, 0, 0, 0};
    int64_t cueStartMs_[4] = {-1, -1, -1, -1};
    int64_t lastPictureMs_[4] = {0, 0, 0, 0};
    std::string cueText_[4];
    std::string firstTime_[4], lastTime_[4];
    RawReader hashReader_;
    uint64_t hashed_ = 0;
    std::unique_ptr<uint8_t[]> hashBuffer_;
    std::string sourceSha256_;
    std::unique_ptr<class Sha256> sha_;
    mutable std::mutex filesMutex_;
    std::vector<ExportedFile> files_;
};

}  // namespace quillo
