#include "export/AviExporter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "codec/ColourConversion.h"
#include "export/Manifest.h"
#include "export/OutputFile.h"
#include "export/TimeStamp.h"
#include "res/strings_app.h"

namespace quillo {

namespace {

constexpr size_t kRgbBytes = 622080;
constexpr size_t kDoubledBytes = 1244160;
// Audio frames are delivered up to the reader's frame size; 16-bit output doubles them.
constexpr size_t kConvertedBytes = 2 * kMaxFrameSize;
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

std::string SrtTime(int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ",%03" PRId64, ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string ReplaceExtension(const std::string& name, const char* ext) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ext;
    return name.substr(0, dot) + ext;
}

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
    if (!source_.Open(name, isDisk)) return false;
    if (isDisk && ringBytes != 0) source_.SetRing(ringFirst, ringBytes);
    return true;
}

OutputOptions AviExporter::WriteOptions() const {
    OutputOptions o;
    o.inputs = {source_.GetName()};
    o.stop = stop_;
    o.waitForReader = waitForReader_;
    o.giveUp = &giveUpWrites_;
    return o;
}

void AviExporter::AbandonAll() {
    for (auto& w : writers_) {
        if (w) w->Abandon();
        w.reset();
    }
    for (auto& srt : srt_) srt.reset();
}

std::string AviExporter::OutputName(const std::string& base, int channel) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "-CH%d", channel + 1);
    const size_t dot = base.rfind('.');
    const size_t slash = base.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return base + tag;
    return base.substr(0, dot) + tag + base.substr(dot);
}

std::string AviExporter::DefaultOutputName(const std::string& input) {
    std::string out = input;
    for (const char* from : {"TVF", "tvf"}) {
        for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 3)) out.replace(at, 3, "AVI");
    }
    return out;
}

std::string AviExporter::PercentText(uint64_t position, uint64_t size) {
    char text[16];
    const uint64_t percent = size ? std::min<uint64_t>(position, size) * 100 / size : 0;
    std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(percent));
    return text;
}

uint64_t AviExporter::AudioDurationMs(uint64_t audioBytes, uint32_t sampleRate) {
    return sampleRate ? audioBytes * 1000 / sampleRate : 0;
}

AviExporter::Rate AviExporter::ChannelRate(bool withSound, int frames, uint64_t durationMs, int pictureCount) {
    // With sound the pictures are spread over the sound's length so that both
    // stay together. Without sound a channel that showed no picture among the
    // first ones still needs a rate: one picture per second.
    if (withSound && durationMs > 0 && frames > 0) {
        const uint64_t rate = static_cast<uint64_t>(frames) * 1000;
        if (rate <= UINT32_MAX && durationMs <= UINT32_MAX) {
            return {static_cast<uint32_t>(rate), static_cast<uint32_t>(durationMs)};
        }
        return {static_cast<uint32_t>(rate / 1000), static_cast<uint32_t>(std::max<uint64_t>(1, durationMs / 1000))};
    }
    return {static_cast<uint32_t>(std::max(1, pictureCount)), 1};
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

    // The scan: sound bytes per audio channel, pictures per channel and second,
    // the span of bytes that holds what is exported.
    for (int c = 0; c < 4; ++c) {
        frameCounts_[c] = 0;
        audioBytes_[c] = 0;
        perSecond_[c].clear();
        haveSecond_[c] = false;
    }
    bool formatSet[4] = {false, false, false, false};
    spanSeen_ = false;
    spanStart_ = spanEnd_ = 0;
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
        if (ch < 0 || ch > 3) continue;
        ++frameCounts_[ch];
        if (haveTime) {
            ++perSecond_[ch][second];
            if (!haveSecond_[ch]) firstSecond_[ch] = second;
            lastSecond_[ch] = second;
            haveSecond_[ch] = true;
        }
        if ((channelMask_ & (1u << ch)) && !formatSet[ch]) {
            formatSet[ch] = true;
            format_.width = static_cast<int>(decoder_.Width());
            format_.height = static_cast<int>(decoder_.Height()) * 2;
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
        for (int n = 0; n < 4; ++n) channels += (channelMask_ & (1u << n)) && frameCounts_[n] > 0;
        if (channels > 1) {
            lastError_ = outputName + ": a pipe or a device takes one channel's file (" + std::to_string(channels) +
                         " selected channels have pictures)";
            return false;
        }
    }

    const uint64_t durationMs = AudioDurationMs(audioBytes_[0], sampleRate_);
    for (int n = 0; n < 4; ++n) {
        if (!(channelMask_ & (1u << n)) || frameCounts_[n] == 0) continue;
        const bool sound = withAudio_ && audioPresent_ && n <= 1;
        const Rate r = ChannelRate(sound, frameCounts_[n], durationMs, source_.GetPictureCount(n));
        rates_[n] = r.rate;
        scales_[n] = r.scale;
        auto w = std::make_unique<AviWriter>();
        w->SetCompressOptions(compress_);
        const std::string name = streamed_ ? outputName : OutputName(outputName, n);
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
    while (hashed_ < position) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kHashChunk, position - hashed_));
        // A disk is hashed through the view it is read through.
        const size_t got = ReadThroughRing(hashReader_, source_.RingFirst(), source_.RingBytes(), hashed_,
                                           hashBuffer_.get(), want);
        if (got == 0) break;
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
        hashReader_.Close();
        done_ = true;
    }
}

void AviExporter::RunExport() {
    done_ = false;
    frame_.reset(new uint8_t[FrameSource::kBufferSize]);
    rgb_.reset(new uint8_t[kRgbBytes]);
    doubled_buf_.reset(new uint8_t[kDoubledBytes]);
    converted_.reset(new uint8_t[kConvertedBytes]);
    hashBuffer_.reset(new uint8_t[kHashChunk]);
    sha_ = std::make_unique<Sha256>();
    hashed_ = spanStart_;
    hashReader_.Open(source_.GetName());
    source_.SetFormat(codecType_);
    PresentRules rules;
    rules.channels = 0;
    for (int c = 0; c < 4; ++c) {
        if ((channelMask_ & (1u << c)) && writers_[c] && writers_[c]->IsOpen()) rules.channels |= uint16_t(1u << c);
    }
    presenter_ = std::make_unique<Presenter>(rules);
    presenter_->Reset(codecType_);
    presenter_->Allocate();
    for (int c = 0; c < 4; ++c) {
        nextIndex_[c] = 0;
        inSecond_[c] = 0;
        currentSecond_[c] = 0;
        cueNumber_[c] = 0;
        cueStartMs_[c] = -1;
        cueText_[c].clear();
        firstTime_[c].clear();
        lastTime_[c].clear();
        srt_[c].reset();
        subtitleError_[c].clear();
        if (writers_[c] && writers_[c]->IsOpen() && !streamed_) {
            const std::string srt = ReplaceExtension(writers_[c]->GetName(), ".srt");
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
        const size_t n = source_.ReadNext(frame_.get());
        if (n == 0) {
            if (++misses > kMaxMisses) break;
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
    if (!cancelled_) HashUpTo(spanEnd_);
    if (interrupted_) {
        AbandonAll();
    } else {
        Finish();
    }
    source_.Close();
    hashReader_.Close();
    frame_.reset();
    presenter_.reset();
    rgb_.reset();
    doubled_buf_.reset();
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

void AviExporter::WritePicture(const PresentedPicture& p) {
    const int ch = p.channel;
    if (ch < 0 || ch > 3) return;
    AviWriter* w = writers_[ch].get();
    if (!w || !w->IsOpen() || w->HasError()) return;
    const int width = p.width;
    const int height = p.height;
    // A picture of another size than the file's streams would not fit them.
    if (width != format_.width || 2 * height != format_.height) return;
    if (!ConvertArrival(p.yuv, width, height, rgb_.get(), kPixelRgb24, true)) return;
    if (!DoubleLines(rgb_.get(), width, height, doubled_buf_.get(), width, 2 * height)) return;
    if (stamp_ && !timeText_.empty()) StampTime(doubled_buf_.get(), width, 2 * height, timeText_.c_str());
    if (preview_) preview_(ch, doubled_buf_.get(), width, 2 * height);

    const SystemTime& t = p.time.time;
    const bool haveTime = p.time.valid;
    const uint32_t second = haveTime ? SystemTimeToBlockTime(t) : 0;
    int64_t timeMs;
    if (w->GetContainer() == Container::kAvi) {
        timeMs = nextIndex_[ch] * 1000 * static_cast<int64_t>(scales_[ch]) / std::max<uint32_t>(1, rates_[ch]);
    } else {
        // The recording knows times to the second: a second's pictures are
        // spread evenly over it.
        if (second != currentSecond_[ch]) {
            currentSecond_[ch] = second;
            inSecond_[ch] = 0;
        }
        const auto it = perSecond_[ch].find(second);
        const int count = it == perSecond_[ch].end() ? 1 : std::max(1, it->second);
        const int64_t base = haveSecond_[ch] ? (static_cast<int64_t>(second) - firstSecond_[ch]) * 1000 : 0;
        timeMs = base + std::min(inSecond_[ch], count - 1) * 1000 / count;
        ++inSecond_[ch];
    }
    if (!w->WriteVideo(nextIndex_[ch], doubled_buf_.get(), timeMs)) return;
    ++nextIndex_[ch];

    const std::string shown = haveTime ? FormatTime(t) : std::string();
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
        for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(data[i] + 128);
    }
    // Channels 3 and 4 never carry sound in an export.
    for (int w = 0; w < 2; ++w) {
        AviWriter* writer = writers_[w].get();
        if (!writer || !writer->IsOpen() || !writer->HasAudio()) continue;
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
        if (c < 4) {
            f.rate = rates_[c];
            f.scale = scales_[c];
            f.firstTime = firstTime_[c];
            f.lastTime = lastTime_[c];
            if (haveSecond_[c]) {
                const double seconds = static_cast<double>(lastSecond_[c] - firstSecond_[c] + 1);
                f.measuredRate = static_cast<double>(frameCounts_[c]) / seconds;
            }
        }
        const bool hadError = w->HasError();
        const std::string error = w->LastError();
        f.complete = w->Close();
        f.error = hadError ? error : (f.complete ? std::string() : w->LastError());
        if (f.complete && w->Streamed()) f.sha256 = w->StreamSha256();
        if (c < 4 && srt_[c]) {
            WriteCue(c, true);
            const std::string srt = ReplaceExtension(f.name, ".srt");
            // Subtitles of a file that is not there would name pictures no one has.
            if (f.complete && srt_[c]->Commit()) {
                f.subtitles = srt;
                Sha256File(srt, f.subtitlesSha256);
            } else if (f.complete) {
                subtitleError_[c] = srt + ": " + srt_[c]->Error();
            }
            srt_[c].reset();
        }
        if (c < 4 && f.complete && f.error.empty()) f.error = subtitleError_[c];
        files.push_back(std::move(f));
        writers_[c].reset();
    }
    // Each file is read back for its hash, all at once: the files are
    // complete now and nothing else is left to do.
    bool hashOutOfMemory = false;
    auto hash = [&hashOutOfMemory](ExportedFile& f) {
        try {
            Sha256File(f.name, f.sha256);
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
    manifestName_ = ReplaceExtension(outputName_, ".manifest.json");
    ManifestWriter m;
    m.BeginObject();
    m.Field("tool", std::string("quillo ") + strings::kProgramVersion);
    m.Field("kind", "avi-export");
    m.BeginObject("source");
    m.Field("path", source_.GetName());
    m.Field("size", source_.GetSize());
    m.BeginObject("span");
    m.Field("from_byte", spanStart_);
    m.Field("to_byte", spanEnd_);
    std::string first, last;
    for (int c = 0; c < 4; ++c) {
        if (!firstTime_[c].empty() && (first.empty() || firstTime_[c] < first)) first = firstTime_[c];
        if (!lastTime_[c].empty() && (last.empty() || lastTime_[c] > last)) last = lastTime_[c];
    }
    m.Field("first_time", first);
    m.Field("last_time", last);
    m.EndObject();
    // Without a cancel the whole span was read and hashed.
    m.Field("sha256", cancelled_ ? std::string() : sourceSha256_);
    if (cancelled_) {
        m.Field("sha256_of_bytes_read", sourceSha256_);
        m.Field("bytes_read", hashed_ - spanStart_);
    }
    m.EndObject();
    m.Field("cancelled", cancelled_);
    m.Field("stamp", stamp_);
    m.BeginArray("files");
    for (const ExportedFile& f : Files()) {
        m.BeginObject();
        m.Field("name", f.name);
        m.Field("channel", static_cast<uint64_t>(f.channel + 1));
        m.Field("codec", f.codec);
        m.Field("pictures", static_cast<uint64_t>(f.pictures));
        m.Field("first_time", f.firstTime);
        m.Field("last_time", f.lastTime);
        m.Field("avi_rate", static_cast<uint64_t>(f.rate));
        m.Field("avi_scale", static_cast<uint64_t>(f.scale));
        m.Field("measured_rate", f.measuredRate);
        m.Field("audio", f.audio);
        if (f.audio) m.Field("audio_codec", f.audioCodec);
        m.Field("subtitles", f.subtitles);
        m.Field("subtitles_sha256", f.subtitlesSha256);
        m.Field("complete", f.complete);
        if (!f.error.empty()) m.Field("error", f.error);
        m.Field("sha256", f.sha256);
        m.EndObject();
    }
    m.EndArray();
    m.EndObject();
    manifestError_.clear();
    return m.WriteTo(manifestName_, WriteOptions(), &manifestError_);
}

}  // namespace quillo
