#include "export/AviExporter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <ctime>
#include <numeric>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "codec/ColourConversion.h"
#include "codec/VideoDecoder.h"
#include "export/Manifest.h"
#include "export/OutputFile.h"
#include "export/TimeStamp.h"
#include "res/strings_app.h"

namespace quillo {

namespace {

// Twice kRgbBytes, because DoubleLines gives each RGB picture twice its height.
constexpr size_t kDoubledBytes = 1244160;
// Audio frames are delivered up to the reader's frame size; 16-bit output doubles them.
constexpr size_t kConvertedBytes = 2 * kMaxFrameSize;
// Empty reads in a row that are tolerated; the 33rd ends a reading loop, and a successful read
// starts the count again.
constexpr int kMaxMisses = 32;
constexpr size_t kHashChunk = 1 << 20;
// How long before a time span its pictures are decoded: far more than the
// recorder's distance between key pictures.
constexpr uint32_t kSpanLeadSeconds = 60;

std::string FormatStampTime(const SystemTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// 3723004 ms becomes 01:02:03,004; negative times are shown as zero.
std::string SrtTime(int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ",%03" PRId64, ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// Each file's subtitles after its whole name, so that exports of one name into
// two containers keep theirs apart (players still find them beside the file).
std::string SubtitleName(const std::string& file) { return file + ".srt"; }

}  // namespace

AviExporter::AviExporter() = default;

AviExporter::~AviExporter() {
    Stop();
    // Files the worker never ran into (no Start, or a failure on the way) are
    // not exports: they go, rather than an empty file under the name.
    AbandonAll();
}

void AviExporter::Configure(int codecType, int audioFormat, int channelCount, uint32_t sampleRate,
                            int audioChannels) {
    codecType_ = codecType;
    audioFormat_ = audioFormat;
    channelCount_ = channelCount;
    sampleRate_ = sampleRate;
    audioChannels_ = audioChannels;
    done_ = false;
}

bool AviExporter::OpenInput(const std::string& name) { return OpenInput(name, false, 0, 0); }

bool AviExporter::OpenInput(const std::string& name, bool isDisk, uint64_t ringFirst, uint64_t ringBytes) {
    if (source_.IsOpen()) source_.Close();
    inputOpen_ = false;
    if (!source_.Open(name, isDisk)) return false;
    if (isDisk && ringBytes != 0) source_.SetRing(ringFirst, ringBytes);
    passOver_ = isDisk || keepGoing_;
    source_.SetPassOverUnreadable(passOver_);
    unreadable_.clear();
    size_ = source_.GetSize();
    position_ = 0;
    inputOpen_ = true;
    return true;
}

std::string AviExporter::ManifestNameFor(const std::string& output) { return output + ".manifest.json"; }

OutputOptions AviExporter::WriteOptions() const {
    OutputOptions o;
    o.inputs = {source_.GetName()};
    o.stop = stop_;
    o.waitForReader = waitForReader_;
    o.giveUp = &giveUpWrites_;
    o.replace = replace_;
    return o;
}

void AviExporter::AbandonAll() {
    for (auto& w : writers_) {
        if (w) w->Abandon();
        w.reset();
    }
    for (auto& srt : srt_) srt.reset();
}

// Channels are numbered from 1 in names: "out/day.avi" with channel 0 gives "out/day-CH1.avi".
// Without an extension the tag goes at the end.
std::string AviExporter::OutputName(const std::string& base, int channel) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "-CH%d", channel + 1);
    const size_t dot = base.rfind('.');
    const size_t slash = base.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return base + tag;
    return base.substr(0, dot) + tag + base.substr(dot);
}

int AviExporter::CamerasIn(const std::string& input, int codecType, bool isDisk, uint64_t ringFirst,
                           uint64_t ringBytes) {
    FrameSource source;
    if (!source.Open(input, isDisk)) return 0;
    // A disk is read as the player shows it, from its oldest recording on.
    if (isDisk) source.SetRing(ringFirst, ringBytes);
    source.SetFormat(codecType);
    VideoDecoder decoder;
    decoder.Reset(codecType);
    std::unique_ptr<uint8_t[]> frame(new uint8_t[FrameSource::kBufferSize]);
    // Every camera shows a key picture within a few seconds: the first
    // thousands of frames name them all.
    constexpr int kFrames = 4000;
    constexpr uint64_t kBytes = uint64_t{16} << 20;
    int cameras = 1;
    for (int n = 0, misses = 0; n < kFrames && misses <= kMaxMisses && source.GetPosition() < kBytes;) {
        const size_t length = source.ReadNext(frame.get());
        if (length == 0) {
            ++misses;
            continue;
        }
        misses = 0;
        ++n;
        if (source.IsAudio() || !decoder.ParseHeader(frame.get(), length)) continue;
        cameras = std::max(cameras, decoder.Channel() + 1);
        if (decoder.IsTwoChannel()) cameras = std::max(cameras, decoder.SecondChannel() + 1);
    }
    return std::min(cameras, int{kMaxChannels});
}

std::string AviExporter::DefaultOutputName(const std::string& input) {
    std::string out = input;
    for (const char* from : {"TVF", "tvf"}) {
        // The search resumes behind the three letters just inserted.
        for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 3)) out.replace(at, 3, "AVI");
    }
    return out;
}

std::string AviExporter::PercentText(uint64_t position, uint64_t size) {
    char text[16];
    // Positions past the end count as 100 percent, and an empty input as 0 instead of a division
    // by zero.
    const uint64_t percent = size ? std::min<uint64_t>(position, size) * 100 / size : 0;
    std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(percent));
    return text;
}

// Counts one byte per sample: 80000 bytes at 8000 Hz are 10000 ms. A rate of 0 gives 0, which
// makes ChannelRate fall back to the picture count.
uint64_t AviExporter::AudioDurationMs(uint64_t audioBytes, uint32_t sampleRate) {
    return sampleRate ? audioBytes * 1000 / sampleRate : 0;
}

AviExporter::Measured AviExporter::MeasureRuns(const std::vector<SecondRun>& runs) {
    // Stretches of steady time: the clock moves on by at most the bound from
    // run to run.
    Measured inner, all;
    size_t first = 0;
    for (size_t i = 0; i <= runs.size(); ++i) {
        const bool ends = i == runs.size() || (i > 0 && (runs[i].second <= runs[i - 1].second ||
                                                         runs[i].second - runs[i - 1].second > kMaxTimeJumpSeconds));
        if (i == 0 || !ends) continue;
        const size_t last = i - 1;
        for (size_t k = first; k <= last; ++k) all.pictures += runs[k].count;
        all.seconds += int64_t{runs[last].second} - runs[first].second + 1;
        if (last >= first + 2) {
            for (size_t k = first + 1; k < last; ++k) inner.pictures += runs[k].count;
            inner.seconds += int64_t{runs[last].second} - runs[first].second - 1;
        }
        first = i;
    }
    return inner.seconds > 0 && inner.pictures > 0 ? inner : all;
}

AviExporter::Rate AviExporter::ChannelRate(bool withSound, int frames, uint64_t durationMs, const Measured& measured) {
    // With sound the pictures are spread over the sound's length so that both
    // stay together. Without it, over the recording time they were measured
    // in; a channel without any time still needs a rate: one per second.
    if (withSound && durationMs > 0 && frames > 0) {
        const uint64_t rate = static_cast<uint64_t>(frames) * 1000;
        if (rate <= UINT32_MAX && durationMs <= UINT32_MAX) {
            return {static_cast<uint32_t>(rate), static_cast<uint32_t>(durationMs)};
        }
        return {static_cast<uint32_t>(rate / 1000), static_cast<uint32_t>(std::max<uint64_t>(1, durationMs / 1000))};
    }
    if (measured.pictures <= 0 || measured.seconds <= 0) return {static_cast<uint32_t>(std::max(1, frames)), 1};
    uint64_t p = static_cast<uint64_t>(measured.pictures), q = static_cast<uint64_t>(measured.seconds);
    const uint64_t g = std::gcd(p, q);
    p /= g;
    q /= g;
    while (p > UINT32_MAX || q > UINT32_MAX) {
        p = std::max<uint64_t>(1, p / 2);
        q = std::max<uint64_t>(1, q / 2);
    }
    return {static_cast<uint32_t>(p), static_cast<uint32_t>(q)};
}

double AviExporter::SpacingMs(int ch) const {
    return rates_[ch] ? 1000.0 * scales_[ch] / rates_[ch] : 1000.0;
}

void AviExporter::PlanTimeline(int ch) {
    const std::vector<SecondRun>& runs = runs_[ch];
    std::vector<int64_t>& start = runStartMs_[ch];
    std::vector<bool>& step = runIsStep_[ch];
    start.assign(runs.size(), 0);
    step.assign(runs.size(), false);
    // The spacing the pictures were recorded at, not the sound's pacing.
    const double spacing = measuredRate_[ch] > 0 ? 1000.0 / measuredRate_[ch] : SpacingMs(ch);
    for (size_t i = 1; i < runs.size(); ++i) {
        const SecondRun& prev = runs[i - 1];
        const int64_t d = int64_t{runs[i].second} - prev.second;
        if (d > 0 && d <= kMaxTimeJumpSeconds) {
            start[i] = start[i - 1] + d * 1000;
        } else {
            const int64_t lastPicture = start[i - 1] + int64_t{prev.count - 1} * 1000 / std::max(1, prev.count);
            start[i] = lastPicture + std::max<int64_t>(1, std::llround(spacing));
            step[i] = true;
        }
    }
}

void AviExporter::SetMetadata(AviWriter& w, int ch) const {
    char title[32];
    std::snprintf(title, sizeof title, "CH%d", ch + 1);
    w.SetMetadata("title", title);
    if (runs_[ch].empty()) return;
    // Block times count seconds since 1970 UTC; the recorder's clock shows them eight hours ahead.
    const uint32_t first = runs_[ch].front().second;
    const std::time_t utc = static_cast<std::time_t>(first);
    std::tm tm{};
    gmtime_r(&utc, &tm);
    char iso[40];
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
    w.SetMetadata("creation_time", iso);
    SystemTime t;
    if (BlockTimeToSystemTime(first, t)) w.SetMetadata("date", FormatTime(t));
    // A chapter for each stretch of steady time, named by when it was recorded.
    if (std::find(runIsStep_[ch].begin(), runIsStep_[ch].end(), true) == runIsStep_[ch].end()) return;
    for (size_t i = 0; i < runs_[ch].size(); ++i) {
        if (i != 0 && !runIsStep_[ch][i]) continue;
        size_t next = i + 1;
        while (next < runs_[ch].size() && !runIsStep_[ch][next]) ++next;
        const int64_t end = next < runs_[ch].size() ? runStartMs_[ch][next] : runStartMs_[ch][next - 1] + 1000;
        SystemTime at;
        if (BlockTimeToSystemTime(runs_[ch][i].second, at)) w.AddChapter(runStartMs_[ch][i], end, FormatTime(at));
    }
}

bool AviExporter::BlockTime(uint32_t& seconds) const {
    SystemTime t;
    if (!source_.GetTime(t)) return false;
    seconds = SystemTimeToBlockTime(t);
    return true;
}

bool AviExporter::Prepare(const std::string& outputName) {
    lastError_.clear();
    if (!source_.IsOpen()) {
        lastError_ = "the input is not open";
        return false;
    }
    outputName_ = outputName;
    audioPresent_ = false;
    convertAudio_ = false;
    done_ = false;
    cancelled_ = false;
    interrupted_ = false;
    outOfMemory_ = false;
    manifestWritten_ = false;
    AbandonAll();
    // The channels' files are named after the output: a folder or a disk
    // cannot stand for them.
    struct stat st {};
    streamed_ = IsStreamOutput(outputName);
    if (!streamed_ && ::stat(outputName.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))) {
        lastError_ = outputName + (S_ISDIR(st.st_mode) ? ": is a directory" : ": is a block device (not written to)");
        return false;
    }
    source_.SetStopFlag(stop_);
    {
        std::lock_guard<std::mutex> lock(filesMutex_);
        files_.clear();
    }

    // The sound stream's format: mono at the configured rate.
    wave_ = WaveFormatEx{};
    switch (audioFormat_) {
        case kAudioUpcm8:
        case kAudioSpcm8:
            convertAudio_ = true;
            break;
        case kAudioUpcm16:
            convertAudio_ = true;
            wave_.bitsPerSample = 16;
            wave_.blockAlign = 2;
            break;
        case kAudioSpcm16:
            wave_.bitsPerSample = 16;
            wave_.blockAlign = 2;
            break;
        case kAudioAlaw:
            wave_.formatTag = kWaveFormatAlaw;
            break;
        case kAudioMlaw:
            convertAudio_ = true;
            wave_.bitsPerSample = 16;
            wave_.blockAlign = 2;
            break;
        default:
            break;
    }
    wave_.samplesPerSec = sampleRate_;
    wave_.avgBytesPerSec = wave_.blockAlign * sampleRate_;
    if (convertAudio_) audio_.SetFormat(audioFormat_, sampleRate_, nullptr);

    source_.SetFormat(codecType_);
    decoder_.Reset(codecType_);

    // PAL probe: the first picture the decoder accepts.
    std::unique_ptr<uint8_t[]> frame(new uint8_t[FrameSource::kBufferSize]);
    pal_ = false;
    for (int misses = 0; misses <= kMaxMisses;) {
        const size_t n = source_.ReadNext(frame.get());
        if (n == 0) {
            ++misses;
            continue;
        }
        misses = 0;
        if (!source_.IsAudio() && decoder_.ParseHeader(frame.get(), n)) {
            pal_ = decoder_.Height() == 272;
            break;
        }
    }
    source_.Seek(0);
    doubled_ = codecType_ != kCodecZKA && codecType_ != kCodecZKD;
    source_.CountPictures(pal_, doubled_);
    source_.Seek(0);

    // The scan: sound bytes per audio channel, each channel's pictures per
    // recording second in stream order, the span of bytes that holds what is
    // exported.
    for (int c = 0; c < kMaxChannels; ++c) {
        frameCounts_[c] = 0;
        runs_[c].clear();
        runStartMs_[c].clear();
        runIsStep_[c].clear();
        rates_[c] = 0;
        scales_[c] = 1;
        measuredRate_[c] = 0;
    }
    for (uint64_t& bytes : audioBytes_) bytes = 0;
    bool formatSet = false;
    spanSeen_ = false;
    spanStart_ = spanEnd_ = 0;
    auto count = [&](int ch, bool haveTime, uint32_t second, uint64_t at) {
        if (ch < 0 || ch >= kMaxChannels) return;
        ++frameCounts_[ch];
        if (!haveTime) return;
        std::vector<SecondRun>& runs = runs_[ch];
        if (runs.empty() || runs.back().second != second) runs.push_back({second, 0, at});
        ++runs.back().count;
    };
    for (int misses = 0; misses <= kMaxMisses;) {
        const uint64_t before = source_.GetPosition();
        const size_t n = source_.ReadNext(frame.get());
        if (n == 0) {
            ++misses;
            continue;
        }
        misses = 0;
        uint32_t second = 0;
        const bool haveTime = BlockTime(second);
        if (timeSpan_ && (!haveTime || !InSpan(second))) continue;
        if (!spanSeen_) {
            // From the block in which the first exported frame lies.
            spanStart_ = before / kBlockSize * kBlockSize;
            spanSeen_ = true;
        }
        spanEnd_ = source_.GetPosition();
        if (source_.IsAudio()) {
            audioPresent_ = true;
            const int ch = source_.GetChannel();
            if (ch >= 0 && ch < 4) audioBytes_[ch] += n;
            continue;
        }
        if (!decoder_.ParseHeader(frame.get(), n)) continue;
        const int ch = decoder_.Channel();
        // The file's size: the first selected channel's first picture, at full
        // width (halves of two-channel pictures are scaled up to it).
        auto take = [&](int c) {
            if (formatSet || c < 0 || c >= kMaxChannels || !(channelMask_ & (1u << c))) return;
            formatSet = true;
            format_.width = static_cast<int>(decoder_.IsTwoChannel() ? 2 * decoder_.Width() : decoder_.Width());
            format_.height = static_cast<int>(decoder_.Height()) * 2;
        };
        count(ch, haveTime, second, before);
        take(ch);
        if (decoder_.IsTwoChannel()) {
            count(decoder_.SecondChannel(), haveTime, second, before);
            take(decoder_.SecondChannel());
        }
    }
    if (!timeSpan_) {
        spanStart_ = 0;
        spanEnd_ = source_.GetSize();
    }
    if (StopAsked()) {
        interrupted_ = true;
        lastError_ = "interrupted";
        return false;
    }
    if (streamed_) {
        int channels = 0;
        for (int n = 0; n < kMaxChannels; ++n) channels += (channelMask_ & (1u << n)) && frameCounts_[n] > 0;
        if (channels > 1) {
            lastError_ = outputName + ": a pipe or a device takes one channel's file (" + std::to_string(channels) +
                         " selected channels have pictures)";
            return false;
        }
    }

    if (!replace_ && !streamed_) {
        // Nothing of an earlier export is replaced unasked, and that is known
        // before the work starts, not when the last file is to be renamed.
        for (const std::string& name : OutputNames()) {
            const std::string problem = OutputPathProblem(name);
            if (!problem.empty()) {
                lastError_ = name + ": " + problem;
                return false;
            }
            struct stat existing {};
            if (::stat(name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
                lastError_ = name + ": already exists";
                return false;
            }
        }
    }

    const uint64_t durationMs = AudioDurationMs(audioBytes_[0], sampleRate_);
    for (int n = 0; n < kMaxChannels; ++n) {
        if (!(channelMask_ & (1u << n)) || frameCounts_[n] == 0) continue;
        const bool sound = withAudio_ && audioPresent_ && n <= 1;
        const Measured measured = MeasureRuns(runs_[n]);
        const Rate r = ChannelRate(sound, frameCounts_[n], durationMs, measured);
        rates_[n] = r.rate;
        scales_[n] = r.scale;
        measuredRate_[n] = measured.seconds > 0 ? double(measured.pictures) / double(measured.seconds) : 0;
        PlanTimeline(n);
        auto w = std::make_unique<AviWriter>();
        w->SetCompressOptions(compress_);
        w->SetPictureHashes(frameHashes_);
        const std::string name = streamed_ ? outputName : OutputName(outputName, n);
        SetMetadata(*w, n);
        if (!w->Open(name, WriteOptions()) ||
            !w->CreateStreams(r.rate, r.scale, &format_, sound ? &wave_ : nullptr)) {
            lastError_ = name + ": " + w->LastError();
            w->Abandon();
            AbandonAll();
            return false;
        }
        writers_[n] = std::move(w);
    }
    source_.Seek(0);
    return true;
}

std::vector<std::string> AviExporter::OutputNames() const {
    std::vector<std::string> names;
    if (streamed_) return {outputName_};
    for (int n = 0; n < kMaxChannels; ++n) {
        if (!(channelMask_ & (1u << n)) || frameCounts_[n] == 0) continue;
        names.push_back(OutputName(outputName_, n));
        names.push_back(SubtitleName(names.back()));
    }
    names.push_back(ManifestNameFor(outputName_));
    return names;
}

bool AviExporter::Start() {
    if (WorkerThread::IsRunning()) return false;
    done_ = false;
    giveUpWrites_ = false;
    return WorkerThread::Start(ThreadPriority::Normal);
}

void AviExporter::Stop() {
    if (!WorkerThread::IsRunning()) return;
    // A pipe whose reader has stopped taking data must not hold the worker.
    giveUpWrites_ = true;
    WorkerThread::Stop();
}

std::vector<ExportedFile> AviExporter::Files() const {
    std::lock_guard<std::mutex> lock(filesMutex_);
    return files_;
}

void AviExporter::HashUpTo(uint64_t position) {
    position = std::min(position, spanEnd_);
    while (hashed_ < position && !hashFailed_) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kHashChunk, position - hashed_));
        // A disk is hashed through the view it is read through.
        // What cannot be read is hashed as zeros, as the pictures were read, and listed.
        const PassOver over{source_.RingBytes() != 0 ? source_.RingBytes() : source_.GetSize(),
                            hashReader_.SectorSize(), &unreadable_};
        auto read = [&](uint64_t at, uint8_t* into, size_t length) {
            return ReadThroughRing(hashReader_, source_.RingFirst(), source_.RingBytes(), at, into, length,
                                   passOver_ ? &over : nullptr);
        };
        size_t got = read(hashed_, hashBuffer_.get(), want);
        if (got < want) {
            // A bad block fails the whole read: block by block, the hash
            // takes everything up to it.
            got = 0;
            while (got < want) {
                const size_t piece = std::min<size_t>(kBlockSize, want - got);
                const size_t n = read(hashed_ + got, hashBuffer_.get() + got, piece);
                got += n;
                if (n < piece) {
                    hashFailed_ = true;
                    break;
                }
            }
        }
        sha_->Update(hashBuffer_.get(), got);
        hashed_ += got;
    }
}

void AviExporter::Run() {
    try {
        RunExport();
    } catch (const std::bad_alloc&) {
        // Nothing half-written stays; the caller hears of it through OutOfMemory().
        outOfMemory_ = true;
        interrupted_ = true;
        lastError_ = "out of memory";
        AbandonAll();
        presenter_.reset();
        source_.Close();
        inputOpen_ = false;
        hashReader_.Close();
        done_ = true;
    }
}

void AviExporter::RunExport() {
    done_ = false;
    frame_.reset(new uint8_t[FrameSource::kBufferSize]);
    // Doubled size: the YUV path converts a doubled picture for the preview.
    rgb_.reset(new uint8_t[kDoubledBytes]);
    doubled_buf_.reset(new uint8_t[kDoubledBytes]);
    scaledBuf_.reset(new uint8_t[std::max<size_t>(kDoubledBytes, format_.ImageSize())]);
    converted_.reset(new uint8_t[kConvertedBytes]);
    hashBuffer_.reset(new uint8_t[kHashChunk]);
    sha_ = std::make_unique<Sha256>();
    hashed_ = spanStart_;
    hashFailed_ = false;
    readFailed_ = false;
    readErrorAt_ = 0;
    // The scan's pass met the same bytes: only what this pass meets is reported.
    unreadable_.clear();
    source_.ClearUnreadable();
    hashReader_.Open(source_.GetName());
    source_.SetFormat(codecType_);
    // Every picture of a selected channel is exported, the update pictures
    // before its first key picture too: they draw on the black buffer, as they
    // were recorded.
    PresentRules rules;
    rules.waitForKey = false;
    rules.channels = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
        if ((channelMask_ & (1u << c)) && writers_[c] && writers_[c]->IsOpen()) rules.channels |= uint16_t(1u << c);
    }
    presenter_ = std::make_unique<Presenter>(rules);
    presenter_->Reset(codecType_);
    // Without its picture buffer nothing would be decoded: files without pictures are no export.
    if (!presenter_->Allocate()) throw std::bad_alloc();
    for (int c = 0; c < kMaxChannels; ++c) {
        nextIndex_[c] = 0;
        run_[c] = 0;
        inRun_[c] = 0;
        beforeFirstKey_[c] = 0;
        scaled_[c] = 0;
        keySeen_[c] = false;
        steps_[c].clear();
        cueNumber_[c] = 0;
        cueStartMs_[c] = -1;
        lastPictureMs_[c] = 0;
        cueText_[c].clear();
        firstTime_[c].clear();
        lastTime_[c].clear();
        srt_[c].reset();
        subtitleError_[c].clear();
        if (writers_[c] && writers_[c]->IsOpen() && !streamed_) {
            const std::string srt = SubtitleName(writers_[c]->GetName());
            srt_[c] = std::make_unique<OutputFile>();
            // Subtitles are a help, not evidence: without them the export goes
            // on, and the channel's file carries the reason as its error.
            if (!srt_[c]->Open(srt, WriteOptions())) {
                subtitleError_[c] = srt + ": " + srt_[c]->Error();
                srt_[c].reset();
            }
        }
    }

    int misses = 0;
    // The stop event is looked at before every frame; waiting on it here
    // would hold every picture back by the wait.
    while (!StopRequested() && !StopAsked()) {
        framePosition_ = source_.GetPosition();
        const size_t n = source_.ReadNext(frame_.get());
        position_.store(source_.GetPosition(), std::memory_order_relaxed);
        if (n == 0) {
            if (++misses > kMaxMisses) {
                // Short of the stream's end a block could not be read.
                const uint64_t pos = source_.GetPosition();
                if (!source_.Interrupted() && pos + kBlockSize <= source_.GetSize() &&
                    (!timeSpan_ || pos < spanEnd_)) {
                    readFailed_ = true;
                    readErrorAt_ = pos - pos % kBlockSize;
                }
                break;
            }
            continue;
        }
        misses = 0;
        SystemTime t;
        const bool haveTime = source_.GetTime(t);
        uint32_t second = haveTime ? SystemTimeToBlockTime(t) : 0;
        if (timeSpan_ && (!haveTime || !InSpan(second))) {
            // Pictures shortly before the span are decoded, not written: the
            // first ones inside it may be update pictures that build on them.
            // Earlier ones cannot matter once a key picture has come.
            if (!source_.IsAudio() && haveTime && second < spanFrom_ && second + kSpanLeadSeconds >= spanFrom_) {
                WriteVideoFrame(n, false);
            }
            HashUpTo(source_.GetPosition() / kBlockSize * kBlockSize);
            continue;
        }
        timeText_ = haveTime ? FormatStampTime(t) : std::string();
        if (!source_.IsAudio()) {
            WriteVideoFrame(n, true);
        } else if (withAudio_ && audioPresent_) {
            WriteAudioFrame(n);
        }
        HashUpTo(source_.GetPosition() / kBlockSize * kBlockSize);
        // Past the span's last frame nothing more is exported.
        if (timeSpan_ && source_.GetPosition() >= spanEnd_) break;
    }
    interrupted_ = StopAsked();
    cancelled_ = StopRequested() || interrupted_;
    // The hash takes everything read: up to the unreadable block, or the whole span.
    if (!cancelled_ && readFailed_) HashUpTo(readErrorAt_);
    if (!cancelled_ && !readFailed_) {
        HashUpTo(spanEnd_);
        if (hashed_ < spanEnd_) {
            // What the pictures came from could not all be read for the hash.
            readFailed_ = true;
            readErrorAt_ = hashed_ - hashed_ % kBlockSize;
        }
    }
    for (const ByteRange& r : source_.Unreadable()) AddRange(unreadable_, r.from, r.to);
    if (interrupted_) {
        AbandonAll();
    } else {
        Finish();
    }
    source_.Close();
    inputOpen_ = false;
    hashReader_.Close();
    frame_.reset();
    presenter_.reset();
    rgb_.reset();
    doubled_buf_.reset();
    scaledBuf_.reset();
    converted_.reset();
    hashBuffer_.reset();
    done_ = true;
}

// The worker's side of the presentation path: each picture the presenter
// hands over goes into its channel's file.
class AviExporter::Sink final : public PictureSink {
public:
    Sink(AviExporter& e, bool write) : e_(e), write_(write) {}
    bool Show(const PresentedPicture& p) override {
        if (write_) e_.WritePicture(p);
        return true;
    }

private:
    AviExporter& e_;
    bool write_;
};

void AviExporter::WriteVideoFrame(size_t length, bool write) {
    Sink sink(*this, write);
    presenter_->PresentFrame(frame_.get(), length, PictureTime::Of(source_), sink);
}

// Bilinear, from the line-doubled picture into the file's size.
void AviExporter::ScaleToFile(const uint8_t* src, int width, int height) {
    const int W = format_.width, H = format_.height;
    uint8_t* dst = scaledBuf_.get();
    const size_t srcStride = size_t(3) * width;
    for (int y = 0; y < H; ++y) {
        // Fixed point, 16 fraction bits, sampling at pixel centres.
        const int64_t fy = std::max<int64_t>(0, ((int64_t{2 * y + 1} * height << 16) / (2 * H)) - (1 << 15));
        const int y0 = std::min<int>(height - 1, int(fy >> 16));
        const int y1 = std::min(height - 1, y0 + 1);
        const int wy = int(fy & 0xFFFF);
        const uint8_t* r0 = src + size_t(y0) * srcStride;
        const uint8_t* r1 = src + size_t(y1) * srcStride;
        uint8_t* out = dst + size_t(y) * 3 * W;
        for (int x = 0; x < W; ++x) {
            const int64_t fx = std::max<int64_t>(0, ((int64_t{2 * x + 1} * width << 16) / (2 * W)) - (1 << 15));
            const int x0 = std::min<int>(width - 1, int(fx >> 16));
            const int x1 = std::min(width - 1, x0 + 1);
            const int wx = int(fx & 0xFFFF);
            for (int c = 0; c < 3; ++c) {
                const int64_t top = int64_t{r0[3 * x0 + c]} * (65536 - wx) + int64_t{r0[3 * x1 + c]} * wx;
                const int64_t bottom = int64_t{r1[3 * x0 + c]} * (65536 - wx) + int64_t{r1[3 * x1 + c]} * wx;
                const int64_t v = (top * (65536 - wy) + bottom * wy + (int64_t{1} << 31)) >> 32;
                out[3 * x + c] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
            }
        }
    }
}

void AviExporter::WritePicture(const PresentedPicture& p) {
    const int ch = p.channel;
    if (ch < 0 || ch >= kMaxChannels) return;
    AviWriter* w = writers_[ch].get();
    if (!w || !w->IsOpen() || w->HasError()) return;
    const int width = p.width;
    const int height = p.height;
    // An encoder that takes YUV gets the decoder's planes, doubled as they
    // are: RGB only for an RGB file, the stamp's band and the preview. A
    // picture to be scaled, or one whose hash the manifest lists (of the RGB
    // picture), takes the RGB way.
    const bool scale = width != format_.width || 2 * height != format_.height;
    const bool yuv = w->TakesYuv() && !scale && !frameHashes_;
    std::string text;
    if (stamp_ && !timeText_.empty()) {
        text = timeText_;
        if (stampCamera_) text = "CH" + std::to_string(ch + 1) + " " + text;
    }
    uint8_t* picture = doubled_buf_.get();
    if (yuv) {
        if (!DoubleLinesYuv420(p.yuv, width, height, doubled_buf_.get())) return;
        if (!text.empty()) StampTimeYuv420(picture, width, 2 * height, text.c_str());
        if (preview_ && ConvertArrival(picture, width, 2 * height, rgb_.get(), kPixelRgb24, true)) {
            preview_(ch, rgb_.get(), width, 2 * height);
        }
    } else {
        if (!ConvertArrival(p.yuv, width, height, rgb_.get(), kPixelRgb24, true)) return;
        if (!DoubleLines(rgb_.get(), width, height, doubled_buf_.get(), width, 2 * height)) return;
        // A picture of another size than the file's (a PAL recording joined to an
        // NTSC one, half of a two-channel picture) is scaled to it, and counted.
        if (scale) {
            ScaleToFile(doubled_buf_.get(), width, 2 * height);
            picture = scaledBuf_.get();
        }
        if (!text.empty()) StampTime(picture, format_.width, format_.height, text.c_str());
        if (preview_) preview_(ch, picture, format_.width, format_.height);
    }

    const SystemTime& t = p.time.time;
    const bool haveTime = p.time.valid;
    const uint32_t second = haveTime ? SystemTimeToBlockTime(t) : 0;
    const std::string shown = haveTime ? FormatTime(t) : std::string();
    // Where this picture lies on the channel's time line (see PlanTimeline).
    const std::vector<SecondRun>& runs = runs_[ch];
    bool stepHere = false;
    int64_t lineMs = nextIndex_[ch] == 0 ? 0 : lastPictureMs_[ch] + std::max<int64_t>(1, std::llround(SpacingMs(ch)));
    if (haveTime && !runs.empty()) {
        size_t& r = run_[ch];
        if (runs[r].second != second || inRun_[ch] >= runs[r].count) {
            size_t k = r + (inRun_[ch] > 0 ? 1 : 0);
            while (k < runs.size() && runs[k].second != second) ++k;
            if (k < runs.size()) {
                r = k;
                inRun_[ch] = 0;
            }
        }
        if (runs[r].second == second) {
            const int count = std::max(1, runs[r].count);
            lineMs = runStartMs_[ch][r] + int64_t{std::min(inRun_[ch], count - 1)} * 1000 / count;
            stepHere = inRun_[ch] == 0 && runIsStep_[ch][r] && nextIndex_[ch] > 0;
            ++inRun_[ch];
        }
    }
    if (nextIndex_[ch] > 0 && lineMs <= lastPictureMs_[ch]) lineMs = lastPictureMs_[ch] + 1;
    int64_t timeMs = lineMs;
    if (w->GetContainer() == Container::kAvi) {
        timeMs = nextIndex_[ch] * 1000 * static_cast<int64_t>(scales_[ch]) / std::max<uint32_t>(1, rates_[ch]);
    }
    if (!(yuv ? w->WriteVideoYuv(nextIndex_[ch], picture, lineMs) : w->WriteVideo(nextIndex_[ch], picture, lineMs)))
        return;
    if (stepHere) {
        ExportedFile::TimeStep step;
        step.position = framePosition_;
        step.picture = nextIndex_[ch];
        step.before = lastTime_[ch];
        step.after = shown;
        step.presentationMs = timeMs;
        steps_[ch].push_back(std::move(step));
    }
    ++nextIndex_[ch];
    if (scale) ++scaled_[ch];
    if (p.header.IsKey()) keySeen_[ch] = true;
    if (!keySeen_[ch]) ++beforeFirstKey_[ch];

    if (firstTime_[ch].empty()) firstTime_[ch] = shown;
    if (!shown.empty()) lastTime_[ch] = shown;
    if (timeMs < lastPictureMs_[ch]) timeMs = lastPictureMs_[ch];
    if (cueStartMs_[ch] >= 0 && shown != cueText_[ch]) {
        lastPictureMs_[ch] = timeMs;
        WriteCue(ch, false);
    }
    if (cueStartMs_[ch] < 0) {
        cueStartMs_[ch] = timeMs;
        cueText_[ch] = shown;
    }
    lastPictureMs_[ch] = timeMs;
}

void AviExporter::WriteCue(int ch, bool last) {
    if (!srt_[ch] || cueStartMs_[ch] < 0) return;
    int64_t end = lastPictureMs_[ch];
    if (last) {
        // The last picture stays for one picture's time.
        const int64_t step =
            rates_[ch] ? 1000 * static_cast<int64_t>(scales_[ch]) / rates_[ch] : 40;
        end += std::max<int64_t>(1, step);
    }
    if (end <= cueStartMs_[ch]) end = cueStartMs_[ch] + 1;
    if (!cueText_[ch].empty()) {
        char cue[256];
        const int n = std::snprintf(cue, sizeof cue, "%d\n%s --> %s\n%s\n\n", ++cueNumber_[ch],
                                    SrtTime(cueStartMs_[ch]).c_str(), SrtTime(end).c_str(), cueText_[ch].c_str());
        if (n > 0) srt_[ch]->Write(cue, std::min<size_t>(static_cast<size_t>(n), sizeof cue - 1));
    }
    cueStartMs_[ch] = -1;
}

void AviExporter::WriteAudioFrame(size_t length) {
    uint8_t* data = frame_.get();
    const int ch = source_.GetChannel();
    if (source_.AudioIsOffset() && (audioFormat_ == kAudioUpcm8 || audioFormat_ == kAudioSpcm8)) {
        // Adding 128 modulo 256 shifts the samples by half their range: 0 becomes 128 and 128
        // becomes 0. It happens in place, once per frame, before either writer sees the data.
        for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(data[i] + 128);
    }
    // Channels 3 and 4 never carry sound in an export.
    for (int w = 0; w < 2; ++w) {
        AviWriter* writer = writers_[w].get();
        if (!writer || !writer->IsOpen() || !writer->HasAudio()) continue;
        // With one audio channel its sound goes into both files; otherwise each file takes only
        // the channel of its own number.
        if (audioChannels_ != 1 && ch != w) continue;
        if (convertAudio_) {
            size_t out = 0;
            if (audio_.Convert(data, length, converted_.get(), &out)) writer->WriteAudio(converted_.get(), out);
        } else {
            writer->WriteAudio(data, length);
        }
    }
}

void AviExporter::Finish() {
    std::vector<ExportedFile> files;
    for (int c = 0; c < kMaxChannels; ++c) {
        AviWriter* w = writers_[c].get();
        if (!w) continue;
        w->Flush();
        ExportedFile f;
        f.name = w->GetName();
        f.channel = c;
        f.codec = w->VideoCodecName();
        f.pictures = w->PicturesWritten();
        f.audio = w->HasAudio();
        f.audioCodec = w->AudioCodecName();
        f.rate = rates_[c];
        f.scale = scales_[c];
        f.firstTime = firstTime_[c];
        f.lastTime = lastTime_[c];
        f.measuredRate = measuredRate_[c];
        f.beforeFirstKey = beforeFirstKey_[c];
        f.scaled = scaled_[c];
        f.steps = steps_[c];
        f.frameHashes = w->PictureHashes();
        bool hadError = w->HasError();
        std::string error = w->LastError();
        if (!hadError && f.pictures == 0 && frameCounts_[c] > 0 && !readFailed_ && !cancelled_) {
            // The scan found the channel's pictures, yet none could be decoded: most
            // likely a codec type other than the recording's. A file without any of
            // them is no export of them.
            const char* type = CodecTypeName(codecType_);
            error = "none of its " + std::to_string(frameCounts_[c]) + " pictures could be decoded as codec type " +
                    (type ? type : std::to_string(codecType_)) + " (is it the recording's?)";
            hadError = true;
            w->Abandon();
            f.complete = false;
        } else {
            f.complete = w->Close();
        }
        f.error = hadError ? error : (f.complete ? std::string() : w->LastError());
        if (f.complete) f.sha256 = w->Streamed() ? w->StreamSha256() : w->FileSha256();
        if (srt_[c]) {
            WriteCue(c, true);
            const std::string srt = SubtitleName(f.name);
            // Subtitles of a file that is not there would name pictures no one has.
            if (f.complete && srt_[c]->Commit()) {
                f.subtitles = srt;
                if (!Sha256File(srt, f.subtitlesSha256)) {
                    f.subtitlesSha256.clear();
                    subtitleError_[c] = srt + ": could not be read back for its SHA-256";
                }
            } else if (f.complete) {
                subtitleError_[c] = srt + ": " + srt_[c]->Error();
            }
            srt_[c].reset();
        }
        if (f.complete && f.error.empty()) f.error = subtitleError_[c];
        files.push_back(std::move(f));
        writers_[c].reset();
    }
    // A file whose hash its writer could not take as it was synced is read
    // back for it here, all at once: the files are complete now.
    bool hashOutOfMemory = false;
    auto hash = [&hashOutOfMemory](ExportedFile& f) {
        try {
            // A file whose hash cannot be taken is not handed over as if it had one.
            if (!Sha256File(f.name, f.sha256)) {
                f.sha256.clear();
                if (f.error.empty()) f.error = "could not be read back for its SHA-256";
            }
        } catch (const std::bad_alloc&) {
            hashOutOfMemory = true;
        }
    };
    std::vector<std::thread> hashers;
    hashers.reserve(files.size());
    for (ExportedFile& f : files) {
        if (!f.complete || !f.sha256.empty()) continue;
        try {
            hashers.emplace_back([&hash, &f] { hash(f); });
        } catch (const std::system_error&) {
            hash(f);  // no thread to be had: here instead
        }
    }
    for (std::thread& t : hashers) t.join();
    // Complete files without their hashes are no export to hand over: told as out of memory.
    if (hashOutOfMemory) throw std::bad_alloc();
    sourceSha256_ = sha_ ? sha_->FinishHex() : std::string();
    {
        std::lock_guard<std::mutex> lock(filesMutex_);
        files_ = files;
    }
    // Beside a pipe or a device there is no folder of the export's own.
    manifestWritten_ = !streamed_ && WriteManifest();
}

bool AviExporter::WriteManifest() {
    manifestName_ = ManifestNameFor(outputName_);
    const std::vector<ExportedFile> files = Files();
    // Pictures lost where the source could not be read, or never reached, leave the export short.
    const bool everyByte = !cancelled_ && !readFailed_ && unreadable_.empty();
    bool allComplete = everyByte;
    for (const ExportedFile& f : files) allComplete = allComplete && f.complete;
    ManifestWriter m;
    m.BeginObject();
    m.Field("tool", std::string("quillo ") + strings::kProgramVersion);
    m.Field("kind", "avi-export");
    m.Field("complete", allComplete);
    if (readFailed_) {
        m.Field("error", "read error in the block at byte " + std::to_string(readErrorAt_));
    } else if (!unreadable_.empty()) {
        m.Field("error", std::to_string(RangeBytes(unreadable_)) + " bytes of the source could not be read (" +
                             std::to_string(unreadable_.size()) + (unreadable_.size() == 1 ? " range" : " ranges") +
                             "): read as zeros, the pictures there are lost");
    }
    m.BeginObject("source");
    m.Field("path", source_.GetName());
    m.Field("disk", source_.IsDisk());
    m.Field("size", source_.GetSize());
    m.BeginObject("span");
    m.Field("from_byte", spanStart_);
    m.Field("to_byte", spanEnd_);
    if (source_.IsDisk()) {
        // Where on the disk the span lies: one that crosses the ring's end comes from two places, in this order.
        const uint64_t ring = source_.RingBytes();
        m.Field("order", ring != 0 ? "recording" : "disk");
        m.BeginArray("disk_ranges");
        for (uint64_t at = spanStart_; at < spanEnd_;) {
            const uint64_t disk = RingToDisk(source_.RingFirst(), ring, at);
            const uint64_t run = ring != 0 ? std::min(spanEnd_ - at, ring - disk) : spanEnd_ - at;
            m.BeginObject();
            m.Field("from_byte", disk);
            m.Field("to_byte", disk + run);
            m.EndObject();
            at += run;
        }
        m.EndArray();
    }
    std::string first, last;
    for (int c = 0; c < kMaxChannels; ++c) {
        if (!firstTime_[c].empty() && (first.empty() || firstTime_[c] < first)) first = firstTime_[c];
        if (!lastTime_[c].empty() && (last.empty() || lastTime_[c] > last)) last = lastTime_[c];
    }
    m.Field("first_time", first);
    m.Field("last_time", last);
    m.EndObject();
    // The source's hash stands for the whole span only when all of it was
    // read; otherwise it says which bytes it covers, and that the unreadable
    // ones went into it as zeros.
    m.Field("sha256", everyByte ? sourceSha256_ : std::string());
    if (!everyByte) {
        m.Field("sha256_of_bytes_read", sourceSha256_);
        m.Field("bytes_read_from", spanStart_);
        m.Field("bytes_read_to", hashed_);
        m.Field("bytes_read", hashed_ - spanStart_);
        if (!unreadable_.empty()) m.Field("unreadable_hashed_as", "zeros");
    }
    // Bytes of the disk or file (not of the ring view).
    m.Unreadable(unreadable_);
    m.EndObject();
    m.Field("cancelled", cancelled_);
    m.Field("stamp", stamp_);
    m.BeginArray("files");
    for (const ExportedFile& f : files) {
        m.BeginObject();
        m.Field("name", f.name);
        m.Field("channel", static_cast<uint64_t>(f.channel + 1));
        m.Field("codec", f.codec);
        m.Field("pictures", static_cast<uint64_t>(f.pictures));
        m.Field("pictures_before_first_key", static_cast<uint64_t>(f.beforeFirstKey));
        m.Field("pictures_scaled", static_cast<uint64_t>(f.scaled));
        m.Field("first_time", f.firstTime);
        m.Field("last_time", f.lastTime);
        m.Field("avi_rate", static_cast<uint64_t>(f.rate));
        m.Field("avi_scale", static_cast<uint64_t>(f.scale));
        m.Field("measured_rate", f.measuredRate);
        m.BeginArray("time_steps");
        for (const ExportedFile::TimeStep& step : f.steps) {
            m.BeginObject();
            m.Field("position", step.position);
            m.Field("picture", static_cast<uint64_t>(step.picture));
            m.Field("before", step.before);
            m.Field("after", step.after);
            m.Field("presentation_ms", static_cast<uint64_t>(std::max<int64_t>(0, step.presentationMs)));
            m.EndObject();
        }
        m.EndArray();
        m.Field("audio", f.audio);
        if (f.audio) m.Field("audio_codec", f.audioCodec);
        m.Field("subtitles", f.subtitles);
        m.Field("subtitles_sha256", f.subtitlesSha256);
        // A file cut short by a read error, or missing the pictures of an unreadable
        // range, is whole, but not the whole channel.
        m.Field("complete", f.complete && everyByte);
        if (!f.error.empty()) m.Field("error", f.error);
        m.Field("sha256", f.sha256);
        if (frameHashes_) {
            m.BeginArray("frame_sha256");
            for (const std::string& h : f.frameHashes) m.Value(h);
            m.EndArray();
        }
        m.EndObject();
    }
    m.EndArray();
    m.EndObject();
    manifestError_.clear();
    return m.WriteTo(manifestName_, WriteOptions(), &manifestError_);
}

}  // namespace quillo
