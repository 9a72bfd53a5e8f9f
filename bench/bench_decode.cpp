// Decoding speed of the DVR codec: 640 x 272 key pictures at quantisers 2, 4
// and 8, beside FFmpeg's MPEG-1 video decoder (libavcodec, one thread) decoding
// an intra-only MPEG-1 stream encoded from the same pictures at about the same
// bits per picture; and update pictures that code 10 % of the macroblocks.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/InverseTransform.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"

namespace {

// Both sizes are multiples of 16, giving 40 x 17 = 680 whole macroblocks. The update benchmark
// writes 17 * 40 and 68 out as numbers, so they must follow any change here.
constexpr int kWidth = 640;
constexpr int kHeight = 272;
constexpr int kPictures = 8;
constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 3 / 2;

// A camera's view: a lit wall (gradient), a building with a grid of windows
// (sharp edges), foliage (texture), a car moving along, and sensor noise.
std::vector<uint8_t> ScenePicture(int index) {
    std::vector<uint8_t> p(kPictureBytes);
    // The seed depends on the index, so each picture has its own noise while a repeated call with
    // the same index gives the same bytes.
    std::mt19937 rng(uint32_t(index) * 7919u + 1);
    std::normal_distribution<double> noise(0, 2.5);
    std::uniform_int_distribution<int> leaf(-28, 28);
    // The layers are painted in order and a later one overwrites an earlier one; the sensor noise
    // goes on last, over whichever layer won.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double v = 70 + 0.18 * x + 0.25 * y;                                   // wall
            if (x > 80 && x < 300 && y > 30 && y < 200) {                           // building
                v = 150;
                // The window pattern repeats every 36 columns and 30 rows. The first 9 columns and
                // 11 rows of each cell stay wall at 150, and the rest takes one of the shades 60,
                // 90 or 120.
                if ((x - 80) % 36 > 8 && (y - 30) % 30 > 10) v = 60 + ((x / 36 + y / 30) % 3) * 30;
            }
            // leaf draws from the same generator as the noise, and only inside this region, so
            // changing the region's bounds also changes the noise of the pixels that follow.
            if (x > 420 && y > 60 && y < 190) v = 90 + leaf(rng) + 20 * std::sin(x / 7.0) * std::cos(y / 5.0);
            // The car moves 24 pixels per picture, from x = 40 in picture 0 to x = 208 in picture
            // 7. Its top 14 rows are dark and the rest is bright.
            const int carX = 40 + index * 24;
            if (y > 200 && y < 250 && x > carX && x < carX + 120) v = (y < 215) ? 40 : 200;
            if (y > 252) v = 110 + ((x / 16 + y / 4) % 2) * 10;                     // road markings
            p[size_t(y) * kWidth + x] = uint8_t(std::clamp(v + noise(rng), 0.0, 255.0));
        }
    uint8_t* u = p.data() + size_t(kWidth) * kHeight;
    uint8_t* v = u + size_t(kWidth / 2) * (kHeight / 2);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            // The chroma edges match the luma objects at half resolution: column 210 is the
            // foliage edge at 420, and columns 40 to 150 are the building at 80 to 300. Unlike the
            // luma objects, these bands run the full height.
            u[y * kWidth / 2 + x] = uint8_t(std::clamp(118 + (x > 210 ? -18 : 4) + noise(rng), 0.0, 255.0));
            v[y * kWidth / 2 + x] = uint8_t(std::clamp(134 + (x > 40 && x < 150 ? 10 : -6) + noise(rng), 0.0, 255.0));
        }
    return p;
}

const std::vector<std::vector<uint8_t>>& Scenes() {
    // Made once and kept for the whole run, so both encoders and both quality measurements work
    // from identical pictures.
    static const auto scenes = [] {
        std::vector<std::vector<uint8_t>> s;
        for (int i = 0; i < kPictures; ++i) s.push_back(ScenePicture(i));
        return s;
    }();
    return scenes;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) se += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    // This is 10 * log10(255^2 / MSE): a mean squared error of 1 gives about 48.1 dB. Identical
    // inputs would divide by zero, so they report 99 instead of infinity.
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

struct Stream {
    std::vector<std::vector<uint8_t>> frames;
    double psnr = 0;  // of the luma of the decoded pictures against the scenes
    double BytesPerPicture() const {
        double total = 0;
        for (const auto& f : frames) total += double(f.size());
        return frames.empty() ? 0 : total / double(frames.size());
    }
};

// Our key pictures of the scenes at one quantiser.
const Stream& QuilloKeyStream(int quantiser) {
    // Encoding and measuring happen once per quantiser. Inserting into a std::map leaves its
    // existing elements in place, so references handed out earlier stay valid when another
    // quantiser is added.
    static std::map<int, Stream> cache;
    auto it = cache.find(quantiser);
    if (it != cache.end()) return it->second;
    Stream s;
    quillo::VideoEncoder enc;
    std::vector<uint8_t> out(quillo::VideoEncoder::kMaxFrameBytes);
    for (const auto& pic : Scenes()) {
        const int n = enc.EncodePicture(pic.data(), kWidth, kHeight, 0, quillo::kCodecZKB, quantiser, true, nullptr,
                                        out.data(), out.size());
        // A negative result becomes an empty frame instead of being left out, which keeps frame i
        // paired with scene i in the quality loop below.
        s.frames.emplace_back(out.begin(), out.begin() + std::max(n, 0));
    }
    quillo::VideoDecoder dec;
    std::vector<uint8_t> picture(quillo::kMaxPictureBytes);
    for (size_t i = 0; i < s.frames.size(); ++i) {
        const auto& f = s.frames[i];
        // Each decoded picture adds its share of the mean. One that fails adds nothing but still
        // counts in the divisor, so it pulls the average down.
        if (dec.ParseHeader(f.data(), f.size()) && dec.DecodePicture(f.data(), f.size(), picture.data(), picture.size()))
            s.psnr += Psnr(picture.data(), Scenes()[i].data(), size_t(kWidth) * kHeight) / double(s.frames.size());
    }
    return cache[quantiser] = std::move(s);
}

// Intra-only MPEG-1 of the same scenes at a fixed MPEG quantiser scale.
Stream FfmpegIntraStream(int qscale) {
    // An empty stream is the failure result, both when the encoder is missing and when it does not
    // open; the callers test frames.empty().
    Stream s;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec) return s;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = 1;  // every picture intra
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    // The flag selects a constant quantiser, which libavcodec takes from global_quality in lambda
    // units, hence the FF_QP2LAMBDA factor.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = qscale * FF_QP2LAMBDA;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return s;
    }
    AVFrame* frame = av_frame_alloc();
    // Format and size must be set before av_frame_get_buffer, which works out the plane
    // allocations from them.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    auto drain = [&] {
        // Takes packets until the encoder wants more input or is finished. The bytes are copied
        // out because unref releases the packet's buffer.
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            s.frames.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    int64_t pts = 0;
    for (int round = 0; round < 2; ++round)  // twice, so that a cycle restarts cleanly
        for (const auto& pic : Scenes()) {
            // The encoder may still hold a reference to the frame sent last; this gives the frame
            // a buffer of its own in that case, so the copies below do not alter a picture in use.
            av_frame_make_writable(frame);
            // Copied row by row because linesize may be larger than the visible width.
            for (int y = 0; y < kHeight; ++y) std::memcpy(frame->data[0] + y * frame->linesize[0], pic.data() + y * kWidth, kWidth);
            const uint8_t* u = pic.data() + size_t(kWidth) * kHeight;
            const uint8_t* v = u + size_t(kWidth / 2) * (kHeight / 2);
            for (int y = 0; y < kHeight / 2; ++y) {
                std::memcpy(frame->data[1] + y * frame->linesize[1], u + y * kWidth / 2, kWidth / 2);
                std::memcpy(frame->data[2] + y * frame->linesize[2], v + y * kWidth / 2, kWidth / 2);
            }
            frame->pts = pts++;
            frame->quality = ctx->global_quality;
            frame->pict_type = AV_PICTURE_TYPE_I;
            avcodec_send_frame(ctx, frame);
            drain();
        }
    // A null frame puts the encoder into flushing, and the drain after it collects the packets it
    // was still holding.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return s;
}

// Decodes the stream once and compares each picture's luma with its scene.
double FfmpegLumaPsnr(const Stream& s) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec) return 0;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return 0;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double total = 0;
    int count = 0;
    // The rows are packed here without padding, because Psnr walks both pictures as one contiguous
    // run of bytes.
    std::vector<uint8_t> luma(size_t(kWidth) * kHeight);
    auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            // The stream holds the scenes twice, so only the first eight pictures are measured;
            // later ones are just counted. With no B pictures the output order is the scene order.
            if (count < kPictures) {
                for (int y = 0; y < kHeight; ++y)
                    std::memcpy(luma.data() + size_t(y) * kWidth, frame->data[0] + y * frame->linesize[0], kWidth);
                total += Psnr(luma.data(), Scenes()[size_t(count)].data(), luma.size());
            }
            ++count;
            av_frame_unref(frame);
        }
    };
    for (const auto& f : s.frames) {
        // The packet only borrows the vector's bytes. The cast is needed because AVPacket::data is
        // not const.
        pkt->data = const_cast<uint8_t*>(f.data());
        pkt->size = int(f.size());
        avcodec_send_packet(ctx, pkt);
        take();
    }
    // The decoder can hold a picture back, so it has to be flushed for the last one to come out.
    avcodec_send_packet(ctx, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    // total has at most eight terms, so 16 decoded pictures are still divided by 8. Nothing
    // decoded gives 0.
    return count ? total / std::min(count, kPictures) : 0;
}

struct Matched {
    // Stays 0, with an empty stream, when no MPEG-1 stream could be encoded.
    int qscale = 0;
    Stream stream;
};

// The MPEG quantiser scale whose pictures come closest in size to ours.
const Matched& FfmpegMatching(int quantiser) {
    // A miss encodes the scenes up to 31 times, so the result is kept. The benchmark calls this
    // before its timed loop, and main reuses it for the table.
    static std::map<int, Matched> cache;
    auto it = cache.find(quantiser);
    if (it != cache.end()) return it->second;
    const double target = QuilloKeyStream(quantiser).BytesPerPicture();
    Matched best;
    double bestDistance = 1e30;
    for (int q = 1; q <= 31; ++q) {
        Stream s = FfmpegIntraStream(q);
        if (s.frames.empty()) break;
        // The log of the ratio treats both directions alike: twice the target size and half of it
        // are both 0.69 away. On a tie the strict comparison below keeps the lower, finer scale.
        const double d = std::fabs(std::log(s.BytesPerPicture() / target));
        if (d < bestDistance) {
            bestDistance = d;
            best.qscale = q;
            best.stream = std::move(s);
        }
    }
    best.stream.psnr = FfmpegLumaPsnr(best.stream);
    return cache[quantiser] = std::move(best);
}

void QuilloKey(benchmark::State& state) {
    const int quantiser = int(state.range(0));
    // Encoding happens here, ahead of the loop, so only header parsing and decoding are timed.
    const Stream& s = QuilloKeyStream(quantiser);
    quillo::VideoDecoder dec;
    dec.Reset(quillo::kCodecZKB);
    std::vector<uint8_t> picture(quillo::kMaxPictureBytes);
    size_t i = 0;
    int64_t failures = 0;
    for (auto _ : state) {
        const auto& f = s.frames[i];
        i = (i + 1) % s.frames.size();
        // The header is parsed before each decode, and a failure in either step counts once.
        // Failures are only tallied here and reported after the loop.
        if (!dec.ParseHeader(f.data(), f.size()) ||
            !dec.DecodePicture(f.data(), f.size(), picture.data(), picture.size()))
            ++failures;
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    if (failures) state.SkipWithError("a picture failed to decode");
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/pic"] = s.BytesPerPicture();
}

void FfmpegMpeg1Intra(benchmark::State& state) {
    // The argument is our quantiser, not the MPEG scale; the scale that was matched to it is
    // reported in the qscale counter.
    const Matched& m = FfmpegMatching(int(state.range(0)));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec || m.stream.frames.empty()) {
        state.SkipWithError("no MPEG-1 codec in this FFmpeg");
        return;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("cannot open the MPEG-1 decoder");
        avcodec_free_context(&ctx);
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    size_t i = 0;
    int64_t decoded = 0;
    for (auto _ : state) {
        const auto& f = m.stream.frames[i];
        i = (i + 1) % m.stream.frames.size();
        pkt->data = const_cast<uint8_t*>(f.data());
        pkt->size = int(f.size());
        avcodec_send_packet(ctx, pkt);
        // A packet need not yield its picture at once, so this takes whatever is ready, which may
        // be nothing.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++decoded;
            benchmark::DoNotOptimize(frame->data[0]);
            av_frame_unref(frame);
        }
    }
    // The loop never flushes the decoder, so up to two pictures may still be inside it: of 1000
    // packets, 998 pictures pass and 997 are an error.
    if (decoded + 2 < int64_t(state.iterations())) state.SkipWithError("FFmpeg decoded fewer pictures than it was given");
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/pic"] = m.stream.BytesPerPicture();
    state.counters["qscale"] = m.qscale;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}

// Update pictures coding 68 of the 680 macroblocks (10 %), drawn over a key picture.
void QuilloUpdate10Percent(benchmark::State& state) {
    const auto& scenes = Scenes();
    quillo::VideoEncoder enc;
    std::vector<uint8_t> out(quillo::VideoEncoder::kMaxFrameBytes);
    std::vector<std::vector<uint8_t>> frames;
    std::mt19937 rng(5);
    for (int k = 0; k < kPictures; ++k) {
        std::vector<uint8_t> mask(17 * 40, quillo::kMacroblockSkip);
        int coded = 0;
        // Draws positions until exactly 68 different macroblocks are marked. The test for a mark
        // relies on kMacroblockSkip being zero and kMacroblockAll nonzero; with a nonzero skip
        // value the loop would not end.
        while (coded < 68) {
            const size_t at = rng() % mask.size();
            if (mask[at]) continue;
            mask[at] = quillo::kMacroblockAll;
            ++coded;
        }
        quillo::PictureParams p;
        p.quantiser = 4;
        p.key = false;
        // Only a pointer is stored, so the mask has to outlive the Encode call below.
        p.mask = mask.data();
        const int n = enc.Encode(p, scenes[k].data(), kWidth, kHeight, out.data(), out.size());
        frames.emplace_back(out.begin(), out.begin() + std::max(n, 0));
    }
    quillo::VideoDecoder dec;
    std::vector<uint8_t> picture(quillo::kMaxPictureBytes);
    // The key picture goes through the same decoder and into the same buffer as the updates, and
    // must come first because they code only a tenth of the picture. It is decoded outside the
    // timing.
    const auto& key = QuilloKeyStream(4).frames[0];
    dec.ParseHeader(key.data(), key.size());
    dec.DecodePicture(key.data(), key.size(), picture.data(), picture.size());
    size_t i = 0;
    int64_t failures = 0;
    double bytes = 0;
    for (const auto& f : frames) bytes += double(f.size());
    for (auto _ : state) {
        const auto& f = frames[i];
        i = (i + 1) % frames.size();
        if (!dec.ParseHeader(f.data(), f.size()) ||
            !dec.DecodePicture(f.data(), f.size(), picture.data(), picture.size()))
            ++failures;
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    if (failures) state.SkipWithError("a picture failed to decode");
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/pic"] = bytes / double(frames.size());
}

void InverseTransformKernel(benchmark::State& state, quillo::TransformKernel kernel) {
    const quillo::TransformKernels* k = quillo::TransformKernelsFor(kernel);
    if (!k) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    std::mt19937 rng(3);
    alignas(16) int16_t blocks[16][64];
    // The first 20 coefficients are random in -256 to 255, and each of the other 44 is filled one
    // time in four, so a block has about 31 filled on average.
    for (auto& b : blocks)
        for (int i = 0; i < 64; ++i) b[i] = (i < 20 || rng() % 4 == 0) ? int16_t(int(rng() % 512) - 256) : 0;
    uint8_t out[8 * 640];
    size_t i = 0;
    for (auto _ : state) {
        alignas(16) int16_t work[64];
        std::memcpy(work, blocks[i & 15], sizeof work);  // the kernel clears what it reads
        // The target steps through 64 positions, 8 bytes apart, from offset 0 to 504 within the
        // 640-byte row, while the input cycles through the 16 blocks. The copy above is part of
        // the measured time.
        k->inversePut(work, out + 8 * (i & 63), 640);
        ++i;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// main looks these up with the argument appended, as in QuilloKey/4. The reporter divides by 1e6,
// so benchmarks that main reads must stay in microseconds.
BENCHMARK(QuilloKey)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(FfmpegMpeg1Intra)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(QuilloUpdate10Percent)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InverseTransformKernel, scalar, quillo::TransformKernel::kScalar);
BENCHMARK_CAPTURE(InverseTransformKernel, sse2, quillo::TransformKernel::kSse2);
BENCHMARK_CAPTURE(InverseTransformKernel, avx2, quillo::TransformKernel::kAvx2);

// Keeps the median time per picture of every benchmark so that the ratios can
// be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / 1e6;  // reported in microseconds
            // run_name lacks the _median suffix of the full benchmark name, so a median and its
            // single runs share one key.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[run.run_name.str()] = seconds;
            else if (run.run_type == Run::RT_Iteration)
                single[run.run_name.str()] = seconds;
        }
    }
    // Prefers the median and falls back to the last single run, which is what exists without
    // repetitions. 0 means there is no result.
    double Seconds(const std::string& name) const {
        auto it = median.find(name);
        if (it != median.end()) return it->second;
        it = single.find(name);
        return it == single.end() ? 0 : it->second;
    }
    std::map<std::string, double> median, single;
};

}  // namespace

int main(int argc, char** argv) {
    // The machine may be busy with other work: repeat every benchmark, interleave
    // the repetitions of ours and FFmpeg's at random, and compare medians.
    std::vector<char*> args(argv, argv + argc);
    // These are named, modifiable strings because Initialize takes char pointers, which have to
    // stay valid while the arguments are in use.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.2";
    std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
    bool userRepetitions = false;
    // The 23 characters compared are the flag's name without its value, so any repetition count
    // given by the user matches, and then none of the four defaults is added.
    for (int i = 1; i < argc; ++i) userRepetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!userRepetitions) {
        // Placed right after the program name and before the user's own arguments, so a later flag
        // such as --benchmark_min_time=1 overrides the default.
        args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), minTime.data(), aggregatesOnly.data()});
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto find = [&](const std::string& name) { return reporter.Seconds(name); };
    std::printf("\nDecoding 640x272 key pictures, one thread (pictures per second, higher is better)\n");
    std::printf("  %-10s %12s %8s %7s   %15s %8s %7s %7s   %s\n", "quantiser", "quillo /s", "bytes", "Y psnr",
                "ffmpeg mpeg1 /s", "bytes", "Y psnr", "qscale", "ratio");
    for (int q : {2, 4, 8}) {
        const double ours = find("QuilloKey/" + std::to_string(q));
        const double theirs = find("FfmpegMpeg1Intra/" + std::to_string(q));
        // A row needs both sides; one that was filtered out or failed leaves the row out instead
        // of dividing by zero.
        if (ours <= 0 || theirs <= 0) continue;
        const Stream& mine = QuilloKeyStream(q);
        const Matched& peer = FfmpegMatching(q);
        // Times are seconds per picture, so 0.0001 for ours and 0.0004 for FFmpeg print 10000 /s,
        // 2500 /s and 4.00x. Sizes and PSNR stand beside them to show how close the two streams
        // are.
        std::printf("  %-10d %12.0f %8.0f %7.1f   %15.0f %8.0f %7.1f %7d   quillo is %.2fx ffmpeg\n", q, 1 / ours,
                    mine.BytesPerPicture(), mine.psnr, 1 / theirs, peer.stream.BytesPerPicture(), peer.stream.psnr,
                    peer.qscale, theirs / ours);
    }
    const double update = find("QuilloUpdate10Percent");
    if (update > 0) std::printf("  update pictures, 10%% of macroblocks coded: %.0f /s\n", 1 / update);
    return 0;
}
