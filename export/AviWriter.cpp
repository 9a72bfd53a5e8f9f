/*
 * Encodes and muxes numbered or timed pictures, with optional sound, into an AVI, MP4 or MKV file
 * through libavformat, and answers which encoders a container accepts. After Open, CreateStreams
 * must succeed before pictures or sound are written; it writes the header and starts a writer
 * thread. The public write calls copy their data into recycled jobs on a queue; the thread
 * converts, encodes and muxes them, and the muxer's bytes come back through WriteOut into file_.
 * The first failure sets error_, which turns later writes away. Close drains thread and encoders,
 * writes the trailer and commits; Abandon gives the file up.
 */
#include "export/AviWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "codec/AudioDecoder.h"
#include "export/OutputFile.h"

namespace quillo {

namespace {

// Tried in this order; the first present encoder of each codec is listed.
constexpr const char* kCandidates[] = {"mjpeg", "mpeg4", "ffv1", "libx264", "h264"};
// Threads an MP4 or MKV encoder uses, whatever the machine has.
constexpr int kReproducibleThreads = 4;

// The suffix has to be given in lower case, because just the characters of s are folded:
// "Clip.MP4" ends with ".mp4", while a suffix of ".MP4" would match no name.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    }
    return true;
}

// av_strerror puts a generic text into the buffer for a code it does not know, so the result can
// go into a message either way.
std::string ErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// Chooses by preference, not by the order of the encoder's list; the list's first entry is taken
// when none of the preferred formats is in it. An encoder that publishes no list gets YUV420P.
// OpenVideoEncoder derives from the result whether WriteVideoYuv can be used.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec) {
    const AVPixelFormat* list = codec->pix_fmts;
    if (!list) return AV_PIX_FMT_YUV420P;
    auto has = [list](AVPixelFormat f) {
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p) {
            if (*p == f) return true;
        }
        return false;
    };
    // Lossless encoders keep the pictures' own colours; JPEG wants full range.
    if (std::strcmp(codec->name, "ffv1") == 0 && has(AV_PIX_FMT_BGR0)) return AV_PIX_FMT_BGR0;
    // Tested before YUV420P, so an encoder that lists both gets full-range samples; WriteVideoNow
    // then sends studio-range planes through RangeTables.
    if (has(AV_PIX_FMT_YUVJ420P)) return AV_PIX_FMT_YUVJ420P;
    if (has(AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
    return list[0];
}

// SHA-256 of everything a descriptor's file holds, read with pread; hex stays
// empty when a read fails or there is no memory for the buffer.
void Sha256Descriptor(int fd, std::string& hex) {
    constexpr size_t kBytes = 1 << 20;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBytes]);
    if (!buffer) return;
    // Close may run this as the body of a thread, where an escaping exception would end the
    // program. Running out of memory therefore just leaves the hash empty.
    try {
        Sha256 sha;
        // pread takes its offset as an argument and leaves the descriptor's position alone, which
        // matters because a descriptor made with dup shares that position with its original. Short
        // reads are fine: the offset moves by what came, and a read of 0 bytes marks the end.
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buffer.get(), kBytes, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            if (n == 0) break;
            sha.Update(buffer.get(), static_cast<size_t>(n));
            at += n;
        }
        hex = sha.FinishHex();
    } catch (const std::bad_alloc&) {
        hex.clear();
    }
}

}  // namespace

std::vector<CompressorInfo> ListCompressors() {
    std::vector<CompressorInfo> out;
    // Uncompressed needs no encoder in the library, so it is listed without a lookup and the
    // result is not empty even when no candidate is present.
    out.push_back({"rawvideo", "Uncompressed (24-bit RGB)"});
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    bool haveH264 = false;
    for (const char* name : kCandidates) {
        const AVCodec* c = avcodec_find_encoder_by_name(name);
        if (!c) continue;
        if (c->id == AV_CODEC_ID_H264) {
            if (haveH264) continue;
            haveH264 = true;
        }
        // avformat_query_codec answers 1 for yes, 0 for no and a negative code when it cannot
        // tell; a clear yes is required. Without an AVI muxer to ask, the test is skipped.
        if (avi && avformat_query_codec(avi, c->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        out.push_back({c->name, c->long_name ? c->long_name : c->name});
    }
    return out;
}

// An empty result stands for uncompressed, for an unknown encoder and for one without a long name
// alike; a caller cannot tell these apart from it.
std::string CompressorName(const CompressOptions& options) {
    if (options.Uncompressed()) return std::string();
    const AVCodec* c = avcodec_find_encoder_by_name(options.handler.c_str());
    return c && c->long_name ? c->long_name : std::string();
}

// Goes by the end of the name alone. Another ending, or none, means AVI, so there is no failure
// for the caller to handle.
Container ContainerForName(const std::string& name) {
    if (EndsWithNoCase(name, ".mp4")) return Container::kMp4;
    if (EndsWithNoCase(name, ".mkv")) return Container::kMkv;
    return Container::kAvi;
}

// Prefers libx264, then whichever H.264 encoder the library offers. The last resort is returned
// without a lookup; if it is absent too, OpenVideoEncoder reports that.
std::string DefaultTimedEncoder() {
    if (avcodec_find_encoder_by_name("libx264")) return "libx264";
    if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_H264)) return c->name;
    return "mpeg4";
}

std::vector<std::string> EncodersFor(Container container) {
    std::vector<std::string> out;
    // Added by hand because CreateStreams stores uncompressed pictures in an AVI without an
    // encoder. The loop passes over the library's own raw encoder, so the name is neither listed
    // twice nor offered for MP4 or MKV.
    if (container == Container::kAvi) out.push_back("rawvideo");
    const AVOutputFormat* format = av_guess_format(
        container == Container::kMp4 ? "mp4" : container == Container::kMkv ? "matroska" : "avi", nullptr, nullptr);
    void* it = nullptr;
    // The cursor is av_codec_iterate's own state: it has to start as null and must not be changed
    // between calls.
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO || c->id == AV_CODEC_ID_RAWVIDEO) continue;
        if (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) continue;
        // Hardware encoders need a device this program never sets up.
        if (c->capabilities & AV_CODEC_CAP_HARDWARE) continue;
        // So do the wrappers of other libraries' hardware paths (h264_omx, h264_vaapi ...).
        if (std::strchr(c->name, '_')) continue;
        if (!format || avformat_query_codec(format, c->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        // Only encoders that take the pictures as planar YUV or RGB; others
        // (palettes, bitmaps, a hardware's formats) would need conversions
        // the export does not make.
        bool usable = !c->pix_fmts;
        // One format from the list is enough. An encoder without a list already counts as usable,
        // in line with the default ChoosePixelFormat gives it.
        for (const AVPixelFormat* f = c->pix_fmts; f && *f != AV_PIX_FMT_NONE && !usable; ++f) {
            usable = *f == AV_PIX_FMT_YUV420P || *f == AV_PIX_FMT_YUVJ420P || *f == AV_PIX_FMT_BGR0 ||
                     *f == AV_PIX_FMT_BGR24 || *f == AV_PIX_FMT_RGB24 || *f == AV_PIX_FMT_YUV444P;
        }
        if (usable) out.push_back(c->name);
    }
    return out;
}

// An empty answer means there is no objection. An empty handler passes as well, since for MP4 and
// MKV OpenVideoEncoder picks the default encoder itself.
std::string EncoderRefusal(const std::string& handler, Container container) {
    if (handler.empty()) return std::string();
    const char* where = container == Container::kMp4 ? "MP4" : container == Container::kMkv ? "MKV" : "AVI";
    const std::vector<std::string> names = EncodersFor(container);
    if (std::find(names.begin(), names.end(), handler) != names.end()) return std::string();
    const AVCodec* c = avcodec_find_encoder_by_name(handler.c_str());
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    // A video encoder that exists but does not fit the container gets this message; a name the
    // library does not know, or that of a sound encoder, gets the one below. rawvideo is named
    // explicitly so that it counts as known even when the library has no encoder for it.
    if (handler == "rawvideo" || (c && c->type == AVMEDIA_TYPE_VIDEO)) {
        return handler + " cannot go into an " + where + " file (" + where + " takes: " + list + ")";
    }
    return "unknown encoder " + handler + " (for " + where + " this build has: " + list + ")";
}

AviWriter::AviWriter() {
    // The libraries' own chatter would bury the tool's one line of output;
    // failures reach the user through LastError.
    static const bool quiet = [] {
        // The log level belongs to the whole process, so it also applies to other users of the
        // libraries. The static initialiser runs once, however many writers are made.
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    // packet_ carries data from an encoder, or from the unencoded paths, to the muxer. held_ keeps
    // back the newest MP4 or MKV picture until its duration is known. Both are reused from file to
    // file and are not freed by Release.
    packet_ = av_packet_alloc();
    held_ = av_packet_alloc();
}

AviWriter::~AviWriter() {
    // Left on the way out of a failure (out of memory), the file is given up,
    // not completed with whatever it holds.
    if (std::uncaught_exceptions() > 0) {
        Abandon();
    } else {
        Close();
    }
    // Freed last: the writer thread uses both packets, and it has been joined by Close or Abandon
    // at this point.
    av_packet_free(&packet_);
    av_packet_free(&held_);
}

// Keeps the first reason, so a follow-up failure does not hide the cause, and returns false so
// that callers can write "return Fail(...)". error_ stays set until the next Open.
bool AviWriter::Fail(const std::string& what) {
    if (!error_) lastError_ = what;
    error_ = true;
    return false;
}

// libavformat calls this when its buffer is full or flushed; opaque is the writer that Open passed
// to avio_alloc_context. A negative result is remembered in io_->error, which Close examines.
int AviWriter::WritePacket(void* opaque, uint8_t* data, int size) {
    auto* w = static_cast<AviWriter*>(opaque);
    return w->WriteOut(data, static_cast<size_t>(size)) ? size : AVERROR(EIO);
}

// Changes ioPosition_ and does not touch the file; the next WriteOut acts on the new position. A
// target beyond the end is accepted, and WriteOut fills the gap if something is written there.
int64_t AviWriter::SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* w = static_cast<AviWriter*>(opaque);
    const int64_t end = static_cast<int64_t>(w->file_.Written());
    // AVSEEK_FORCE is an extra bit on whence and is masked off. AVSEEK_SIZE is a question, not a
    // move: it is answered with the file's length and the position stays.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return end;
        case SEEK_SET: break;
        case SEEK_CUR: offset += static_cast<int64_t>(w->ioPosition_); break;
        case SEEK_END: offset += end; break;
        default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    w->ioPosition_ = static_cast<uint64_t>(offset);
    return offset;
}

// The muxer writes at its own position: past what the file holds it appends,
// behind it (a header's sizes, an index's place) it rewrites.
bool AviWriter::WriteOut(const uint8_t* data, size_t size) {
    // Bytes following a failed write would land behind a hole, so after one failure the rest are
    // refused.
    if (fileFailed_) return false;
    bool ok = true;
    if (streamed_) {
        // A stream has no seek callback, so its bytes arrive in their final order, and hashing
        // them on the way out covers the output as it is sent.
        streamSha_->Update(data, size);
        ok = file_.Write(data, size);
    } else {
        const uint64_t end = file_.Written();
        static const uint8_t kZeros[4096] = {};
        // A seek may have gone past the end, and file_ can only append there, so the gap is filled
        // with zeros first. With 1000 bytes in the file and the position at 10000, the gap of 9000
        // goes out as 4096, 4096 and 808.
        for (uint64_t gap = ioPosition_ > end ? ioPosition_ - end : 0; ok && gap > 0;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(gap, sizeof kZeros));
            ok = file_.Write(kZeros, n);
            gap -= n;
        }
        // A block may straddle the end of the file. With 1000 bytes held, the position at 900 and
        // 300 bytes to write, the first 100 replace old ones through WriteAt, the other 200 are
        // appended below, and the position ends at 1200.
        if (ok && ioPosition_ < end) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, end - ioPosition_));
            ok = file_.WriteAt(ioPosition_, data, n);
            data += n;
            size -= n;
            ioPosition_ += n;
        }
        if (ok && size > 0) ok = file_.Write(data, size);
        if (ok) writeback_.Wrote(file_.Descriptor(), file_.Written());
    }
    // For a seekable file, size is by now the appended rest, the overwritten part having been
    // counted above; for a stream it is the whole block.
    ioPosition_ += size;
    if (!ok) {
        fileFailed_ = true;
        Fail(file_.Error());
    }
    return ok;
}

// Frees what belongs to the muxing of one file, but leaves file_, the two packets and lastError_
// alone. The writer thread must have ended before, since it uses nearly everything freed here. A
// second call finds null pointers and does no harm.
void AviWriter::Release() {
    avcodec_free_context(&videoEnc_);
    avcodec_free_context(&audioEnc_);
    av_frame_free(&frame_);
    av_frame_free(&audioFrame_);
    sws_freeContext(sws_);
    sws_ = nullptr;
    if (ctx_) {
        // io_ was made by Open and is freed separately below, so the context is detached from it
        // first.
        ctx_->pb = nullptr;
        avformat_free_context(ctx_);
        ctx_ = nullptr;
    }
    if (io_) {
        // libavformat may have swapped the buffer for another since Open, so the one to free is
        // whatever io_ holds now; avio_context_free does not free it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    // The streams were owned by ctx_ and went with it.
    video_ = audio_ = nullptr;
    headerWritten_ = false;
    takesYuv_ = false;
    fullRange_ = false;
    hasAudio_ = false;
    pending_.clear();
}

bool AviWriter::Open(const std::string& name, const OutputOptions& options) {
    // Completes a file still open from before. Its result is not passed on and its error text is
    // cleared below, so a caller who needs either has to call Close first.
    Close();
    format_ = VideoFormat{};
    error_ = false;
    fileFailed_ = false;
    lastError_.clear();
    samples_ = 0;
    pictures_ = 0;
    // Starts below 0 so that the first picture may have time 0 in WriteVideoNow.
    lastVideoPts_ = -1;
    pictureHashes_.clear();
    ioPosition_ = 0;
    streamSha256_.clear();
    fileSha256_.clear();
    name_ = name;
    container_ = ContainerForName(name);
    const char* formatName = container_ == Container::kMp4 ? "mp4" : container_ == Container::kMkv ? "matroska" : "avi";
    writeback_ = EarlyWriteback{};
    if (!file_.Open(name, options)) return Fail(file_.Error());
    // Standard output redirected into a file could be rewound, but what went
    // into it cannot be read back for its hash: every straight output is a stream.
    streamed_ = file_.IsStraight();
    if (streamed_) streamSha_ = std::make_unique<Sha256>();
    // Written in megabytes: a rawvideo file is hundreds of them, and a write each 64 KiB
    // was a system call per tenth of a picture.
    constexpr int kIoBytes = 1 << 20;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBytes));
    // Without a seek callback libavformat treats the output as unseekable. On success the buffer
    // belongs to io_ and is freed through it in Release.
    io_ = buffer ? avio_alloc_context(buffer, kIoBytes, 1, this, nullptr, &AviWriter::WritePacket,
                                      streamed_ ? nullptr : &AviWriter::SeekPacket)
                 : nullptr;
    if (!io_) {
        // Nothing has taken over the buffer here; it may also be null, which av_free accepts.
        av_free(buffer);
        file_.Abandon();
        return Fail("out of memory");
    }
    if (avformat_alloc_output_context2(&ctx_, nullptr, formatName, nullptr) < 0 || !ctx_) {
        ctx_ = nullptr;
        Release();
        file_.Abandon();
        return Fail("no " + std::string(formatName) + " muxer");
    }
    ctx_->pb = io_;
    return true;
}

bool AviWriter::OpenVideoEncoder(uint32_t rate, uint32_t scale) {
    // An encoder asked for by name is that encoder or none: a file in
    // another one than the user chose is no answer.
    std::string encoder = options_.handler;
    if (container_ != Container::kAvi && encoder.empty()) encoder = DefaultTimedEncoder();
    if (encoder == "rawvideo") return Fail("rawvideo cannot go into this container");
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec) return Fail("no encoder " + encoder);
    if (avformat_query_codec(ctx_->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
        return Fail(std::string(codec->name) + " cannot go into this container");
    }
    videoEnc_ = avcodec_alloc_context3(codec);
    if (!videoEnc_) return Fail("out of memory");
    videoEnc_->width = format_.width;
    videoEnc_->height = format_.height;
    videoEnc_->pix_fmt = ChoosePixelFormat(codec);
    if (videoEnc_->pix_fmt == AV_PIX_FMT_YUVJ420P) videoEnc_->color_range = AVCOL_RANGE_JPEG;
    if (container_ == Container::kAvi) {
        int num = 1, den = 1;
        // The time base is the length of one picture in lowest terms: a rate of 30000 with a scale
        // of 1000 gives 1/30 second, and the frame rate is its inverse, 30/1. A frame index can
        // then serve directly as a pts.
        av_reduce(&num, &den, scale, rate, INT_MAX);
        videoEnc_->time_base = AVRational{num, den};
        videoEnc_->framerate = AVRational{den, num};
    } else {
        // Pictures in MP4 and MKV are stamped in milliseconds instead of being counted, so their
        // spacing may vary.
        videoEnc_->time_base = AVRational{1, 1000};
    }
    // Without B-frames the packets leave the encoder in display order. HoldVideoPacket depends on
    // that when it takes a duration from the pts of two successive packets.
    videoEnc_->max_b_frames = 0;
    // A distance of 1 makes each picture a key picture. The keyEveryFrame option has an effect in
    // AVI alone.
    videoEnc_->gop_size = options_.keyEveryFrame && container_ == Container::kAvi ? 1 : 25;
    if (options_.quality >= 0) {
        // Quality runs from 0 to 100, while the encoders' scales run the other way. For H.264, 100
        // gives crf 0, 80 gives 51 - 40 = 11 and 0 gives 51. For the others, 100 gives a quantiser
        // of 2, 80 gives 2 + 5 = 7 and 0 gives 31. A negative quality leaves the encoder's own
        // default.
        const int q = std::clamp(options_.quality, 0, 100);
        if (codec->id == AV_CODEC_ID_H264) {
            char crf[16];
            std::snprintf(crf, sizeof crf, "%d", 51 - q * 51 / 100);
            av_opt_set(videoEnc_->priv_data, "crf", crf, 0);
        } else {
            videoEnc_->flags |= AV_CODEC_FLAG_QSCALE;
            videoEnc_->global_quality = FF_QP2LAMBDA * (2 + (100 - q) * 29 / 100);
        }
    }
    // Such containers want the codec's setup data in the file header instead of in the packets.
    // The flag has to be set before the encoder is opened.
    if (ctx_->oformat->flags & AVFMT_GLOBALHEADER) videoEnc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    videoEnc_->thread_count = 0;  // as many as the encoder finds useful
    // The same input and options give the same MP4 or MKV file, byte for byte,
    // on any machine: the encoders' output depends on how many threads share a
    // picture, so that number is fixed instead of following the cores.
    if (container_ != Container::kAvi) {
        videoEnc_->flags |= AV_CODEC_FLAG_BITEXACT;
        videoEnc_->thread_count = kReproducibleThreads;
    }
    int err = avcodec_open2(videoEnc_, codec, nullptr);
    if (err < 0) return Fail(std::string("cannot open ") + codec->name + ": " + ErrorText(err));
    // Copied after opening, because the encoder produces its extradata there and the header needs
    // it.
    if (avcodec_parameters_from_context(video_->codecpar, videoEnc_) < 0) return Fail("codec parameters");
    // This is a request: avformat_write_header may settle on another unit, which is why packets
    // are rescaled from the encoder's time base before they are written.
    video_->time_base = videoEnc_->time_base;
    video_->avg_frame_rate = videoEnc_->framerate;

    // One frame serves the whole file and is refilled for each picture. The scaler keeps the size
    // and changes just the pixel format, from BGR24 to the encoder's.
    frame_ = av_frame_alloc();
    if (!frame_) return Fail("out of memory");
    frame_->format = videoEnc_->pix_fmt;
    frame_->width = format_.width;
    frame_->height = format_.height;
    if (av_frame_get_buffer(frame_, 0) < 0) return Fail("out of memory");
    sws_ = sws_getContext(format_.width, format_.height, AV_PIX_FMT_BGR24, format_.width, format_.height,
                          videoEnc_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) return Fail("no colour conversion to the encoder's format");
    // WriteVideoYuv relies on these two: the first admits planar 4:2:0 pictures without the
    // scaler, the second says that their samples must be stretched to full range.
    takesYuv_ = videoEnc_->pix_fmt == AV_PIX_FMT_YUVJ420P || videoEnc_->pix_fmt == AV_PIX_FMT_YUV420P;
    fullRange_ = videoEnc_->pix_fmt == AV_PIX_FMT_YUVJ420P;
    videoCodec_ = codec->name;
    return true;
}

bool AviWriter::AddAudioStream(const WaveFormatEx& format) {
    wave_ = format;
    audio_ = avformat_new_stream(ctx_, nullptr);
    if (!audio_) return Fail("cannot create the sound stream");
    const bool alaw = format.formatTag == kWaveFormatAlaw;
    const bool sixteen = format.bitsPerSample == 16;
    // A-law goes into an AVI unchanged; elsewhere it is expanded. In an MP4 the flag has no
    // effect, since WriteAudioNow turns the samples into floats for AAC before it looks at it.
    alawToPcm_ = alaw && container_ != Container::kAvi;
    if (container_ == Container::kMp4) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) return Fail("no AAC encoder");
        audioEnc_ = avcodec_alloc_context3(aac);
        if (!audioEnc_) return Fail("out of memory");
        audioEnc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audioEnc_->sample_rate = static_cast<int>(format.samplesPerSec);
        av_channel_layout_default(&audioEnc_->ch_layout, 1);
        audioEnc_->bit_rate = 64000;
        // One tick is one sample, so samples_ can be used directly as the pts of a sound frame.
        audioEnc_->time_base = AVRational{1, audioEnc_->sample_rate};
        audioEnc_->flags |= AV_CODEC_FLAG_BITEXACT;
        if (ctx_->oformat->flags & AVFMT_GLOBALHEADER) audioEnc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int err = avcodec_open2(audioEnc_, aac, nullptr);
        if (err < 0) return Fail("cannot open the AAC encoder: " + ErrorText(err));
        if (avcodec_parameters_from_context(audio_->codecpar, audioEnc_) < 0) return Fail("codec parameters");
        audio_->time_base = audioEnc_->time_base;
        audioFrame_ = av_frame_alloc();
        if (!audioFrame_) return Fail("out of memory");
        audioFrame_->format = AV_SAMPLE_FMT_FLTP;
        // frame_size is known once the encoder is open, so the frame is allocated after that.
        // WriteAacFrames cuts the sound into pieces of this length.
        audioFrame_->nb_samples = audioEnc_->frame_size;
        audioFrame_->sample_rate = audioEnc_->sample_rate;
        av_channel_layout_default(&audioFrame_->ch_layout, 1);
        if (av_frame_get_buffer(audioFrame_, 0) < 0) return Fail("out of memory");
        audioCodec_ = "aac";
    } else {
        // AVI and MKV take the samples as they are: no encoder.
        AVCodecParameters* p = audio_->codecpar;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->codec_id = alaw && !alawToPcm_ ? AV_CODEC_ID_PCM_ALAW
                      : (sixteen || alawToPcm_) ? AV_CODEC_ID_PCM_S16LE
                                                : AV_CODEC_ID_PCM_U8;
        p->sample_rate = static_cast<int>(format.samplesPerSec);
        av_channel_layout_default(&p->ch_layout, format.channels);
        p->bits_per_coded_sample = alawToPcm_ ? 16 : format.bitsPerSample;
        // These sizes describe the samples as stored, not as delivered. Mono A-law at 8000 Hz
        // expanded to 16 bits has 2 bytes a block and 2 * 8 * 8000 = 128000 bits a second.
        p->block_align = alawToPcm_ ? 2 * format.channels : format.blockAlign;
        p->bit_rate = int64_t{p->block_align} * 8 * p->sample_rate;
        audio_->time_base = AVRational{1, p->sample_rate};
        audioCodec_ = avcodec_get_name(p->codec_id);
    }
    hasAudio_ = true;
    return true;
}

// Runs once per Open, since the header fixes the streams. Metadata and chapters have to be set
// before the call, as they are handed to the muxer ahead of the header. After a failure error_ is
// set, and the file can no longer be completed.
bool AviWriter::CreateStreams(uint32_t rate, uint32_t scale, const VideoFormat* video, const WaveFormatEx* audio) {
    if (!ctx_ || error_) return Fail(error_ ? lastError_ : "no file");
    if (headerWritten_) return Fail("streams exist already");
    if (video) format_ = *video;
    if (rate == 0 || scale == 0) return Fail("a picture rate of 0");
    rate_ = rate;
    scale_ = scale;
    video_ = avformat_new_stream(ctx_, nullptr);
    if (!video_) return Fail("cannot create the video stream");
    if (container_ == Container::kAvi && options_.Uncompressed()) {
        AVCodecParameters* p = video_->codecpar;
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_id = AV_CODEC_ID_RAWVIDEO;
        p->codec_tag = 0;  // BI_RGB
        p->format = AV_PIX_FMT_BGR24;
        p->width = format_.width;
        p->height = format_.height;
        p->bits_per_coded_sample = 24;
        int num = 1, den = 1;
        av_reduce(&num, &den, scale, rate, INT_MAX);
        video_->time_base = AVRational{num, den};
        video_->avg_frame_rate = AVRational{den, num};
        videoTbNum_ = num;
        videoTbDen_ = den;
        videoCodec_ = "rawvideo";
    } else if (!OpenVideoEncoder(rate, scale)) {
        return false;
    }
    if (audio && !AddAudioStream(*audio)) return false;

    for (const auto& [key, value] : metadata_) av_dict_set(&ctx_->metadata, key.c_str(), value.c_str(), 0);
    if (container_ != Container::kAvi) {
        // No library versions, random identifiers or the hour of writing in the
        // file: a re-export reproduces it (and the manifest's hash).
        ctx_->flags |= AVFMT_FLAG_BITEXACT;
        for (const Chapter& c : chapters_) {
            // Taken from libavutil's allocator because ctx_ comes to own the chapter and
            // avformat_free_context releases it.
            auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!chapter) return Fail("out of memory");
            chapter->id = static_cast<int64_t>(ctx_->nb_chapters) + 1;
            chapter->time_base = AVRational{1, 1000};
            chapter->start = c.startMs;
            // A chapter lasts at least one millisecond: with start and end both at 5000, the end
            // becomes 5001.
            chapter->end = std::max(c.endMs, c.startMs + 1);
            av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0);
            // On failure the old array stays valid and still belongs to ctx_, so just the new
            // chapter has to be freed.
            void* grown = av_realloc_array(ctx_->chapters, ctx_->nb_chapters + 1, sizeof(AVChapter*));
            if (!grown) {
                av_dict_free(&chapter->metadata);
                av_free(chapter);
                return Fail("out of memory");
            }
            ctx_->chapters = static_cast<AVChapter**>(grown);
            ctx_->chapters[ctx_->nb_chapters++] = chapter;
        }
    }
    AVDictionary* opts = nullptr;
    // Uncompressed rows go in as a DIB holds them, bottom row first, and the
    // header says so (a positive height).
    if (container_ == Container::kAvi) av_dict_set(&opts, "flipped_raw_rgb", "1", 0);
    // An MP4 that cannot be rewound for its index is written in fragments.
    if (container_ == Container::kMp4 && streamed_) {
        av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const int err = avformat_write_header(ctx_, &opts);
    // The muxer takes out the options it used and leaves the others in the dictionary, so it is
    // freed on success and failure alike.
    av_dict_free(&opts);
    if (err < 0) return Fail("cannot write the file header: " + ErrorText(err));
    headerWritten_ = true;
    // Comes last, because from here on the thread works on ctx_ and the encoders without a lock.
    // The caller's thread leaves them alone until StopThread has joined it.
    StartThread();
    return true;
}

// Sends one frame and writes whatever packets are ready, which may be none, as an encoder can hold
// frames back. A null frame starts the final drain, which ends with AVERROR_EOF; EAGAIN just asks
// for more input.
bool AviWriter::EncodeAndWrite(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
    int err = avcodec_send_frame(enc, frame);
    if (err < 0 && err != AVERROR_EOF) return Fail("encoder: " + ErrorText(err));
    for (;;) {
        err = avcodec_receive_packet(enc, packet_);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
        if (err < 0) return Fail("encoder: " + ErrorText(err));
        av_packet_rescale_ts(packet_, enc->time_base, st->time_base);
        packet_->stream_index = st->index;
        if (st == video_ && container_ != Container::kAvi) {
            // A picture lasts until the next one; the last one as long as the
            // one before it. Without a duration the last picture is dropped.
            if (!HoldVideoPacket()) return false;
            continue;
        }
        // Takes over the packet's data and leaves packet_ blank, ready for the next receive.
        err = av_interleaved_write_frame(ctx_, packet_);
        if (err < 0) return Fail("write: " + ErrorText(err));
    }
}

// Stays one picture behind: a new packet gives the held one its duration and takes its place. In
// an MKV, pictures at 0, 40 and 120 ms get 40 and 80, and FlushHeldVideo gives the last one 80
// again.
bool AviWriter::HoldVideoPacket() {
    if (held_->data) {
        held_->duration = std::max<int64_t>(1, packet_->pts - held_->pts);
        heldDuration_ = held_->duration;
        const int err = av_interleaved_write_frame(ctx_, held_);
        if (err < 0) return Fail("write: " + ErrorText(err));
    }
    av_packet_unref(held_);
    // Moves the reference, so packet_ is empty afterwards and the encoded data is not copied.
    av_packet_move_ref(held_, packet_);
    return true;
}

bool AviWriter::FlushHeldVideo() {
    if (!held_->data) return true;
    held_->duration = heldDuration_;
    const int err = av_interleaved_write_frame(ctx_, held_);
    av_packet_unref(held_);
    if (err < 0) return Fail("write: " + ErrorText(err));
    return true;
}

void AviWriter::StartThread() {
    stopThread_ = false;
    try {
        // If this throws, thread_ stays unjoinable. QueueVideo and WriteAudio test for that and
        // then write directly.
        thread_ = std::thread([this] { ThreadLoop(); });
    } catch (const std::system_error&) {
        // No thread to be had (little memory left): the writes are made on the caller's.
    }
}

// Returns after the queued jobs have been worked off, since ThreadLoop ends on an empty queue and
// not on the flag alone. With no thread running it does nothing, so it can be called repeatedly.
void AviWriter::StopThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the change cannot slip in between the thread's test of the flag
        // and its going to sleep.
        stopThread_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AviWriter::ThreadLoop() {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopThread_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopped, and everything handed over is written
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            // After an error jobs are still taken and handed back, just not written. Otherwise a
            // caller waiting in TakeJob for a free one would not wake up. The mutex is not held
            // during the write, so the caller can queue the next job meanwhile.
            if (!error_) {
                if (job->video) {
                    WriteVideoNow(job->index, job->data.data(), job->timeMs, job->yuv);
                } else {
                    WriteAudioNow(job->data.data(), job->length);
                }
            }
        } catch (const std::bad_alloc&) {
            // This thread's writes end as any failed write does; the file is not completed.
            Fail("out of memory");
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            try {
                free_.push_back(std::move(job));
            } catch (const std::bad_alloc&) {
                --jobs_;  // gone: TakeJob may make another
            }
        }
        // The same condition variable wakes this loop for new jobs and TakeJob for returned ones,
        // hence notify_all.
        changed_.notify_all();
    }
}

// A spent job back from the writer thread, or a new one while fewer than
// kMaxJobs exist; otherwise waits for one to come back.
std::unique_ptr<AviWriter::Job> AviWriter::TakeJob() {
    std::unique_ptr<Job> job;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The limit bounds the memory in use: when encoding falls behind, the caller waits here
        // instead of piling up pictures.
        changed_.wait(lock, [this] { return !free_.empty() || jobs_ < kMaxJobs; });
        if (!free_.empty()) {
            job = std::move(free_.front());
            free_.pop_front();
        } else {
            ++jobs_;
        }
    }
    if (!job) job = std::make_unique<Job>();
    return job;
}

// True means accepted, not yet written, while the thread runs. A failure there shows up as false
// from a later call or from Close.
bool AviWriter::WriteVideo(int64_t frameIndex, const uint8_t* picture, int64_t timeMs) {
    return QueueVideo(frameIndex, picture, format_.ImageSize(), timeMs, false);
}

bool AviWriter::WriteVideoYuv(int64_t frameIndex, const uint8_t* yuv, int64_t timeMs) {
    if (!takesYuv_) return Fail("the encoder does not take YUV pictures");
    // One full plane of luma and two of chroma at a quarter of the size: 640 x 480 makes 307200 *
    // 3 / 2 = 460800 bytes.
    const size_t length = static_cast<size_t>(format_.width) * static_cast<size_t>(format_.height) * 3 / 2;
    return QueueVideo(frameIndex, yuv, length, timeMs, true);
}

bool AviWriter::QueueVideo(int64_t frameIndex, const uint8_t* picture, size_t length, int64_t timeMs, bool yuv) {
    if (!headerWritten_ || error_) return false;
    if (!thread_.joinable()) return WriteVideoNow(frameIndex, picture, timeMs, yuv);
    std::unique_ptr<Job> job = TakeJob();
    job->video = true;
    job->yuv = yuv;
    job->index = frameIndex;
    job->timeMs = timeMs;
    job->length = length;
    // The scaler's vector loads read a little past the end of a row: the last
    // row must not end where the allocation does.
    const size_t padded = length + AV_INPUT_BUFFER_PADDING_SIZE;
    // The buffer grows but does not shrink, so recycled jobs soon stop allocating. The picture is
    // copied, and the caller may reuse its own memory as soon as this returns.
    if (job->data.size() < padded) job->data.resize(padded);
    std::memcpy(job->data.data(), picture, length);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
    }
    changed_.notify_all();
    return true;
}

namespace {

// Studio-range samples to JPEG's full range: luma 16-235 and chroma 16-240 to 0-255.
struct RangeTables {
    uint8_t luma[256], chroma[256];
    RangeTables() {
        for (int i = 0; i < 256; ++i) {
            // Doubling and adding 219 before dividing by 2 * 219 rounds to the nearest value: 16
            // gives 0, 126 gives 56319 / 438 = 128 and 235 gives 255. Inputs outside 16-235 are
            // caught by the clamp.
            const int y = ((i - 16) * 255 * 2 + 219) / (2 * 219);
            // Chroma is stretched around its neutral value of 128. Division truncates towards
            // zero, so the rounding term follows the sign: 127 stays 127 as 129 stays 129. 16
            // gives 0, and 240 gives 256, which the clamp brings to 255.
            const int c = 128 + ((i - 128) * 255 * 2 + (i >= 128 ? 224 : -224)) / (2 * 224);
            luma[i] = static_cast<uint8_t>(std::clamp(y, 0, 255));
            chroma[i] = static_cast<uint8_t>(std::clamp(c, 0, 255));
        }
    }
};

// Source rows lie back to back, while the frame's rows may be padded to a wider stride, so the
// plane is copied row by row. A null table means an unchanged copy.
void CopyPlane(const uint8_t* src, int width, int rows, uint8_t* dst, int dstStride, const uint8_t* table) {
    for (int r = 0; r < rows; ++r) {
        const uint8_t* s = src + static_cast<size_t>(r) * width;
        uint8_t* d = dst + static_cast<size_t>(r) * dstStride;
        if (!table) {
            std::memcpy(d, s, static_cast<size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x) d[x] = table[s[x]];
    }
}

}  // namespace

bool AviWriter::WriteVideoNow(int64_t frameIndex, const uint8_t* picture, int64_t timeMs, bool yuv) {
    if (!headerWritten_ || error_) return false;
    if (hashPictures_) {
        Sha256 sha;
        sha.Update(picture, format_.ImageSize());
        pictureHashes_.push_back(sha.FinishHex());
    }
    int64_t pts = container_ == Container::kAvi ? frameIndex : timeMs;
    // Two pictures may not share a time; a later one that claims an earlier
    // time follows right after its predecessor.
    if (pts <= lastVideoPts_) pts = lastVideoPts_ + 1;
    lastVideoPts_ = pts;
    const int stride = 3 * format_.width;
    // No video encoder means an uncompressed AVI: the rows go in as they came, bottom first, and
    // each picture is a key picture lasting one tick.
    if (!videoEnc_) {
        if (av_new_packet(packet_, static_cast<int>(format_.ImageSize())) < 0) return Fail("out of memory");
        std::memcpy(packet_->data, picture, format_.ImageSize());
        packet_->pts = packet_->dts = pts;
        packet_->duration = 1;
        packet_->flags |= AV_PKT_FLAG_KEY;
        packet_->stream_index = video_->index;
        av_packet_rescale_ts(packet_, AVRational{videoTbNum_, videoTbDen_}, video_->time_base);
        const int err = av_interleaved_write_frame(ctx_, packet_);
        if (err < 0) return Fail("write: " + ErrorText(err));
        ++pictures_;
        return true;
    }
    // The encoder may still refer to the previous picture's buffer. In that case the frame gets a
    // new one, so a picture waiting to be encoded is not overwritten.
    if (av_frame_make_writable(frame_) < 0) return Fail("out of memory");
    if (yuv) {
        // The decoder's own planes, only the range changed where JPEG wants it.
        static const RangeTables tables;
        const int w = format_.width, h = format_.height;
        // The planes follow each other without gaps: at 640 x 480, u starts at byte 307200 and v
        // at 307200 + 76800 = 384000.
        const uint8_t* u = picture + static_cast<size_t>(w) * h;
        const uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
        CopyPlane(picture, w, h, frame_->data[0], frame_->linesize[0], fullRange_ ? tables.luma : nullptr);
        CopyPlane(u, w / 2, h / 2, frame_->data[1], frame_->linesize[1], fullRange_ ? tables.chroma : nullptr);
        CopyPlane(v, w / 2, h / 2, frame_->data[2], frame_->linesize[2], fullRange_ ? tables.chroma : nullptr);
    } else {
        // The rows arrive bottom first: read them upwards.
        const uint8_t* src[1] = {picture + static_cast<size_t>(format_.height - 1) * stride};
        const int srcStride[1] = {-stride};
        sws_scale(sws_, src, srcStride, 0, format_.height, frame_->data, frame_->linesize);
    }
    frame_->pts = pts;
    if (options_.keyEveryFrame && container_ == Container::kAvi) frame_->pict_type = AV_PICTURE_TYPE_I;
    if (!EncodeAndWrite(videoEnc_, video_, frame_)) return false;
    ++pictures_;
    return true;
}

// Cuts pending_ into frames of the encoder's length and keeps the rest for the next call. With
// 1024 samples a frame, 2500 pending make two frames and leave 452; a flush sends those padded
// with 572 zeros.
bool AviWriter::WriteAacFrames(bool flush) {
    const size_t n = static_cast<size_t>(audioEnc_->frame_size);
    size_t at = 0;
    while (pending_.size() - at >= n || (flush && pending_.size() > at)) {
        const size_t take = std::min(n, pending_.size() - at);
        if (av_frame_make_writable(audioFrame_) < 0) return Fail("out of memory");
        float* dst = reinterpret_cast<float*>(audioFrame_->data[0]);
        std::memcpy(dst, pending_.data() + at, take * sizeof(float));
        std::fill(dst + take, dst + n, 0.0f);
        audioFrame_->pts = samples_;
        // Counts the real samples, not the padding.
        samples_ += static_cast<int64_t>(take);
        at += take;
        if (!EncodeAndWrite(audioEnc_, audio_, audioFrame_)) return false;
    }
    // Removed in one go after the loop, so the remainder is moved to the front once per call.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool AviWriter::WriteAudio(const uint8_t* data, size_t length) {
    // Without a sound stream the data is dropped and reported as success, so callers need not ask
    // whether there is one.
    if (!hasAudio_) return true;
    if (error_ || !headerWritten_) return false;
    if (!thread_.joinable()) return WriteAudioNow(data, length);
    std::unique_ptr<Job> job = TakeJob();
    job->video = false;
    job->length = length;
    if (job->data.size() < length) job->data.resize(length);
    std::memcpy(job->data.data(), data, length);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
    }
    changed_.notify_all();
    return true;
}

bool AviWriter::WriteAudioNow(const uint8_t* data, size_t length) {
    if (!hasAudio_) return true;
    if (error_ || !headerWritten_) return false;
    // Guards the division against a block size of 0. An incomplete block at the end is dropped:
    // 1001 bytes in blocks of 2 make 500.
    const size_t align = std::max<size_t>(1, wave_.blockAlign);
    const size_t count = length / align;
    if (count == 0) return true;
    if (audioEnc_) {
        for (size_t i = 0; i < count; ++i) {
            float v;
            if (wave_.formatTag == kWaveFormatAlaw) {
                // The three sources are brought to floats from -1 to just under 1. Sixteen-bit
                // samples are little-endian, so the bytes 00 40 hex are 16384 and give 0.5;
                // eight-bit ones are silent at 128, so 192 gives 0.5 too.
                v = AudioDecoder::AlawTable()[data[i]] / 32768.0f;
            } else if (wave_.bitsPerSample == 16) {
                v = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8)) / 32768.0f;
            } else {
                v = (static_cast<int>(data[i]) - 128) / 128.0f;
            }
            pending_.push_back(v);
        }
        return WriteAacFrames(false);
    }
    const uint8_t* bytes = data;
    size_t bytesLength = count * align;
    if (alawToPcm_) {
        pcm_.resize(2 * count);
        for (size_t i = 0; i < count; ++i) {
            const uint16_t s = static_cast<uint16_t>(AudioDecoder::AlawTable()[data[i]]);
            // Low byte first, as the PCM_S16LE chosen in AddAudioStream demands.
            pcm_[2 * i] = static_cast<uint8_t>(s & 0xFF);
            pcm_[2 * i + 1] = static_cast<uint8_t>(s >> 8);
        }
        bytes = pcm_.data();
        bytesLength = pcm_.size();
    }
    if (av_new_packet(packet_, static_cast<int>(bytesLength)) < 0) return Fail("out of memory");
    std::memcpy(packet_->data, bytes, bytesLength);
    // samples_ is the position of the block's first sample, and it grows by the block's length
    // afterwards, so consecutive blocks join without a gap.
    packet_->pts = packet_->dts = samples_;
    packet_->duration = static_cast<int64_t>(count);
    packet_->flags |= AV_PKT_FLAG_KEY;
    packet_->stream_index = audio_->index;
    // The muxer may count time in other units than samples (MKV: milliseconds).
    av_packet_rescale_ts(packet_, AVRational{1, static_cast<int>(wave_.samplesPerSec)}, audio_->time_base);
    samples_ += static_cast<int64_t>(count);
    const int err = av_interleaved_write_frame(ctx_, packet_);
    if (err < 0) return Fail("write: " + ErrorText(err));
    return true;
}

// Returns true when the file is complete under its name, and also when none is open, which makes a
// second call harmless. On failure the file is abandoned and the reason is left in the error text.
bool AviWriter::Close() {
    StopThread();
    if (!ctx_) return true;
    // A writer in error (a write or the encoder failed) has lost pictures: its
    // file is not completed under the name but removed, the first reason kept.
    bool ok = headerWritten_ && !error_;
    if (ok) {
        if (audioEnc_) {
            // The remaining samples must be sent before the null frame, after which the encoder
            // takes no more input. Results are not tested one by one because a failure sets
            // error_.
            WriteAacFrames(true);
            EncodeAndWrite(audioEnc_, audio_, nullptr);
        }
        if (videoEnc_ && !error_) EncodeAndWrite(videoEnc_, video_, nullptr);
        // Follows the video drain, which can still replace the held picture; the last one then
        // goes out ahead of the trailer.
        if (!error_) FlushHeldVideo();
        if (av_write_trailer(ctx_) < 0 || error_) ok = false;
    }
    av_packet_unref(held_);
    // Pushes the last buffered bytes through WriteOut, so it has to come before Release frees io_
    // and before the error flags are judged.
    avio_flush(io_);
    if (io_->error < 0 || fileFailed_) ok = false;
    // Remembered for the message below, as Release clears the flag.
    const bool hadHeader = headerWritten_;
    Release();
    // The file's hash is of its final bytes (the muxer rewrote its header at
    // the end): they are read back on a thread of its own, from the page cache,
    // while the sync writes them out.
    std::thread hasher;
    std::string hex;
    int readFd = -1;
    // The duplicate gives the hash a descriptor that stays open whatever Commit does with the
    // original. Without one the hash stays empty, and the file still counts as complete.
    if (ok && !streamed_ && file_.Flush()) readFd = ::dup(file_.Descriptor());
    if (readFd >= 0) {
        try {
            hasher = std::thread([readFd, &hex] { Sha256Descriptor(readFd, hex); });
        } catch (const std::system_error&) {
            Sha256Descriptor(readFd, hex);
        }
    }
    if (ok && !file_.Commit()) {
        ok = false;
        Fail(file_.Error());
    }
    // The thread writes into the local hex and reads from readFd, so it must have ended before
    // either is used or goes away.
    if (hasher.joinable()) hasher.join();
    if (readFd >= 0) ::close(readFd);
    fileSha256_ = ok ? hex : std::string();
    if (!ok) {
        file_.Abandon();
        if (!error_) Fail(hadHeader ? "could not be completed" : "cannot complete " + name_);
    }
    // A stream's hash is set even after a failure, and then covers the bytes that were handed on
    // for writing.
    if (streamSha_) streamSha256_ = streamSha_->FinishHex();
    streamSha_.reset();
    return ok;
}

// Unlike Close it drains no encoder and writes no trailer. Queued jobs are still worked off,
// because the thread has to be joined before Release frees what it uses.
void AviWriter::Abandon() {
    StopThread();
    av_packet_unref(held_);
    Release();
    file_.Abandon();
    streamSha_.reset();
}

}  // namespace quillo
