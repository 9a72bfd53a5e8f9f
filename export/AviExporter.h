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
    // Of the pictures: update pictures drawn on the black picture buffer before
    // the channel's first key picture, and pictures of another size than the
    // file's, scaled to it.
    int64_t beforeFirstKey = 0;
    int64_t scaled = 0;
    // Where the recording's clock stepped back or jumped ahead: the file's
    // presentation times go on from the picture before at the measured spacing.
    struct TimeStep {
        uint64_t position = 0;  // byte of the frame after the step
        int64_t picture = 0;    // 0-based index of the picture after the step
        std::string before, after;  // recording times on either side
        int64_t presentationMs = 0;  // the file's time of the picture after the step
    };
    std::vector<TimeStep> steps;
    std::vector<std::string> frameHashes;  // with --frame-hashes: SHA-256 of each picture as written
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
    // The burned-in time; on unless turned off. With the camera on, it reads
    // "CH3 2010/09/29 17:00:00".
    void SetStamp(bool on) { stamp_ = on; }
    void SetStampCamera(bool on) { stampCamera_ = on; }
    // Files (videos, subtitles, the manifest) that exist under their names
    // are replaced (on) or refused, the export failing (off, the default).
    void SetReplace(bool on) { replace_ = on; }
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
    // Set before OpenInput. A disk's unreadable blocks are always passed over (what can be
    // read of them is read sector by sector, the rest counts as zeros, and the export goes
    // on); with this on a file's are too. Off, a file's read error ends the export there.
    void SetKeepGoing(bool on) { keepGoing_ = on; }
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
    // Progress for another thread: what the worker last read, never its reader itself.
    uint64_t GetSize() const { return size_.load(std::memory_order_relaxed); }
    uint64_t GetPosition() const { return position_.load(std::memory_order_relaxed); }
    bool IsInputOpen() const { return inputOpen_.load(std::memory_order_relaxed); }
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
    // A block of the input could not be read: the export ended there. The
    // files hold what came before it and the manifest says it is incomplete.
    bool ReadFailed() const { return readFailed_; }
    uint64_t ReadErrorAt() const { return readErrorAt_; }
    // After IsDone: what the export passed over, in bytes of the disk or file (not of the
    // ring view), in order and joined. The files hold every picture around it, the
    // manifest lists it and says the export is not complete.
    const std::vector<ByteRange>& Unreadable() const { return unreadable_; }
    // With frame hashes on, each file's entry in the manifest lists the
    // SHA-256 of every picture as it went to the encoder.
    void SetFrameHashes(bool on) { frameHashes_ = on; }
    // After the scan (Prepare): every name the export writes, for a dialog
    // that asks before replacing files.
    std::vector<std::string> OutputNames() const;
    // Written next to OUTPUT: OUTPUT's whole name with .manifest.json after it.
    static std::string ManifestNameFor(const std::string& output);
    // Why Prepare failed, or after IsDone why the export was given up ("out
    // of memory"); empty when neither did.
    const std::string& LastError() const { return lastError_; }

    // Results of Prepare, for the dialogs and tests.
    bool AudioPresent() const { return audioPresent_; }
    bool IsPal() const { return pal_; }
    int FrameCount(int channel) const { return channel >= 0 && channel < kMaxChannels ? frameCounts_[channel] : 0; }
    uint64_t AudioBytes(int channel) const { return channel >= 0 && channel < 4 ? audioBytes_[channel] : 0; }
    const VideoFormat& SharedFormat() const { return format_; }

    // The cameras a recording holds, from its first pictures (at least 1, at
    // most kMaxChannels; 0 when it cannot be read): the dialog shows a box for each.
    // A disk is read through the ring view given, as the player shows it.
    static int CamerasIn(const std::string& input, int codecType, bool isDisk = false, uint64_t ringFirst = 0,
                         uint64_t ringBytes = 0);
    // The output name the dialog offers for an input: every "TVF" and "tvf" made "AVI".
    static std::string DefaultOutputName(const std::string& input);
    // "%3d%%" of position in size, 64-bit throughout.
    static std::string PercentText(uint64_t position, uint64_t size);
    // NAME.EXT -> NAME-CH<n+1>.EXT (or NAME-CH<n+1> without an extension).
    static std::string OutputName(const std::string& base, int channel);
    // A channel's pictures as the scan found them: runs of pictures with the
    // same recording second, in the order of the stream.
    struct SecondRun {
        uint32_t second = 0;
        int count = 0;
        uint64_t position = 0;  // byte of the run's first frame
    };
    // Recording time over which a channel's pictures were measured: pictures
    // and seconds inside its stretches of steady time (without the first and
    // last second of each, which the recording may have cut), or all of them
    // when no stretch is long enough.
    struct Measured {
        int64_t pictures = 0;
        int64_t seconds = 0;
    };
    // A step of the clock: back, or ahead by more than this.
    static constexpr uint32_t kMaxTimeJumpSeconds = 10;
    static Measured MeasureRuns(const std::vector<SecondRun>& runs);
    // The picture rate of a channel's stream: frames x 1000 / duration when it
    // carries the sound, else its pictures over the recording time they span.
    struct Rate {
        uint32_t rate;
        uint32_t scale;
    };
    static Rate ChannelRate(bool withSound, int frames, uint64_t durationMs, const Measured& measured);
    // The duration in milliseconds that audio bytes at a sample rate make.
    static uint64_t AudioDurationMs(uint64_t audioBytes, uint32_t sampleRate);

private:
    void Run() override;
    void RunExport();
    double SpacingMs(int ch) const;
    void PlanTimeline(int ch);
    void SetMetadata(AviWriter& w, int ch) const;
    void ScaleToFile(const uint8_t* src, int width, int height);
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
    bool stampCamera_ = false;
    bool replace_ = false;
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
    std::string subtitleError_[kMaxChannels];
    int frameCounts_[kMaxChannels] = {};
    uint64_t audioBytes_[4] = {0, 0, 0, 0};
    uint32_t rates_[kMaxChannels] = {}, scales_[kMaxChannels] = {};
    double measuredRate_[kMaxChannels] = {};
    // Each channel's runs of pictures per recording second: timed containers
    // spread a run's pictures evenly over its second, and go on from the
    // picture before at a step of the clock.
    std::vector<SecondRun> runs_[kMaxChannels];
    std::vector<int64_t> runStartMs_[kMaxChannels];
    std::vector<bool> runIsStep_[kMaxChannels];
    uint64_t spanStart_ = 0, spanEnd_ = 0;
    bool spanSeen_ = false;
    std::atomic<bool> done_{false};
    std::atomic<uint64_t> size_{0}, position_{0};
    std::atomic<bool> inputOpen_{false};
    bool readFailed_ = false;
    uint64_t readErrorAt_ = 0;
    bool keepGoing_ = false;
    bool passOver_ = false;
    std::vector<ByteRange> unreadable_;
    bool frameHashes_ = false;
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
    int64_t nextIndex_[kMaxChannels] = {};
    size_t run_[kMaxChannels] = {};
    int inRun_[kMaxChannels] = {};
    int64_t beforeFirstKey_[kMaxChannels] = {};
    int64_t scaled_[kMaxChannels] = {};
    bool keySeen_[kMaxChannels] = {};
    std::vector<ExportedFile::TimeStep> steps_[kMaxChannels];
    std::unique_ptr<uint8_t[]> scaledBuf_;
    uint64_t framePosition_ = 0;  // byte of the frame being exported
    std::string timeText_;
    // Subtitles: the cue being built for each channel.
    std::unique_ptr<OutputFile> srt_[kMaxChannels];
    int cueNumber_[kMaxChannels] = {};
    int64_t cueStartMs_[kMaxChannels] = {};
    int64_t lastPictureMs_[kMaxChannels] = {};
    std::string cueText_[kMaxChannels];
    std::string firstTime_[kMaxChannels], lastTime_[kMaxChannels];
    RawReader hashReader_;
    uint64_t hashed_ = 0;
    bool hashFailed_ = false;
    std::unique_ptr<uint8_t[]> hashBuffer_;
    std::string sourceSha256_;
    std::unique_ptr<class Sha256> sha_;
    mutable std::mutex filesMutex_;
    std::vector<ExportedFile> files_;
};

}  // namespace quillo
