// The stream splitter: any bytes, cut into reads anywhere, give the frames and
// control messages of a plain byte-by-byte model of the splitter, with the
// same queue limits (16 buffers, emptied after every read).
//
// Input: byte 0 = number of read lengths n (low 4 bits), then n 16-bit read
// lengths (used in turn; 0 reads as 1), then the stream.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "net/Protocol.h"
#include "net/StreamSplitter.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

using Bytes = std::vector<uint8_t>;

struct Output {
    std::vector<Bytes> video, audio, control;
};

// The splitter as a plain state machine over one byte at a time.
class Model {
public:
    explicit Model(Output& out) : out_(out) {}

    FUZZ_NOT_EXPLORED void Byte(uint8_t b) {
        shift_ = shift_ << 8 | b;
        if (videoComplete_) {
            // The frame is as long as what was stored after its start code: the
            // four bytes of the start code that ended it fall off the end.
            Bytes frame(video_.begin(), video_.end() - 4);
            if (frame.size() <= StreamSplitter::kVideoBufferBytes && videoQueued_ < 16) {
                out_.video.push_back(frame);
                ++videoQueued_;
            }
            video_.assign({0, 0, 1, nextKind_});
            videoComplete_ = false;
            if (videoPending_) --videoPending_;
        }
        if (audioComplete_) {
            Bytes frame(audio_.begin(), audio_.end() - (audio_.size() >= 4 ? 4 : 0));
            if (frame.size() <= StreamSplitter::kAudioBufferBytes && audioQueued_ < 16) {
                out_.audio.push_back(frame);
                ++audioQueued_;
            }
            audio_.clear();
            skip_ = 0;
            audioComplete_ = false;
            if (audioPending_) --audioPending_;
        }
        switch (mode_) {
        case 1:
            video_.push_back(b);
            ++sinceMode_;
            break;
        case 2:
            if (skip_ < 2) {
                ++skip_;
            } else {
                audio_.push_back(b);
            }
            ++sinceMode_;
            break;
        case 3:
            control_.push_back(b);
            if (control_.size() >= 8 && control_.size() >= net::HexToWord(control_.data() + 4)) {
                const size_t length = net::HexToWord(control_.data() + 4);
                if (length >= 12 && length <= StreamSplitter::kControlBufferBytes)
                    out_.control.emplace_back(control_.begin(), control_.begin() + length);
                mode_ = previous_;
                sinceMode_ = 0;
                control_.assign({0, 0, 1, 0xFE});
            }
            break;
        default:
            break;
        }
        if ((shift_ >> 8) != 0x000001) return;
        const uint8_t kind = uint8_t(shift_);
        if (kind == 0xF8 || kind == 0xF9) {
            if (videoPending_) {
                videoComplete_ = true;
                nextKind_ = kind;
            } else {
                video_[3] = kind;
            }
            if (audioPending_) audioComplete_ = true;
            ++videoPending_;
            Enter(1);
        } else if (kind == 0xFA) {
            if (audioPending_) audioComplete_ = true;
            if (videoPending_) {
                videoComplete_ = true;
                nextKind_ = video_[3];
            }
            ++audioPending_;
            Enter(2);
        } else if (kind == 0xFE && mode_ != 3) {
            // Take the message's start code back out of the frame it landed in.
            const size_t n = std::min<size_t>(4, sinceMode_);
            if (mode_ == 1) video_.resize(video_.size() - std::min(n, video_.size() - 4));
            if (mode_ == 2) audio_.resize(audio_.size() - std::min(n, audio_.size()));
            Enter(3);
            control_.assign({0, 0, 1, 0xFE});
        }
    }
    FUZZ_NOT_EXPLORED void Drain() { videoQueued_ = audioQueued_ = 0; }

private:
    void Enter(int mode) {
        previous_ = mode_;
        mode_ = mode;
        sinceMode_ = 0;
    }

    Output& out_;
    uint32_t shift_ = 0xFFFFFFFFu;
    int mode_ = 0, previous_ = 0;  // 0 none, 1 video, 2 audio, 3 control
    size_t sinceMode_ = 0;
    Bytes video_{0, 0, 1, 0xF8};
    Bytes audio_;
    Bytes control_{0, 0, 1, 0xFE};
    int skip_ = 0;
    int videoPending_ = 0, audioPending_ = 0;
    bool videoComplete_ = false, audioComplete_ = false;
    uint8_t nextKind_ = 0xF8;
    int videoQueued_ = 0, audioQueued_ = 0;
};

// The queues and the consumer's buffer live across inputs (they are emptied
// after every read); each input gets a fresh splitter.
struct Real {
    static FrameQueue& Video() {
        static FrameQueue q;
        static const bool once = q.Init(131072, 16);
        (void)once;
        return q;
    }
    static FrameQueue& Audio() {
        static FrameQueue q;
        static const bool once = q.Init(4096, 16);
        (void)once;
        return q;
    }
    StreamSplitter splitter{Video(), Audio()};
    Output out;
    Real() {
        splitter.SetControlHandler(
            [](void* self, const uint8_t* m, size_t n) {
                static_cast<Real*>(self)->out.control.emplace_back(m, m + n);
            },
            this);
    }
    FUZZ_NOT_EXPLORED void Drain() {
        static Bytes buffer(131072);
        QueueRecord r{buffer.data(), uint32_t(buffer.size())};
        while (Video().Get(r)) out.video.emplace_back(buffer.begin(), buffer.begin() + r.length);
        while (Audio().Get(r)) out.audio.emplace_back(buffer.begin(), buffer.begin() + r.length);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        const Bytes frames = {0, 0, 1, 0xF9, 0x28, 1, 2, 0, 0, 1, 0, 9, 9, 0, 0, 1, 0xFA, 0, 0, 5, 6, 7,
                              0, 0, 1, 0xFE, '0', '0', '1', '0', '0', '0', '0', '7', '0', '0', '0', '3',
                              8, 9, 0, 0, 1, 0xF8, 3, 0, 0, 1, 0xFE, '0', '0', '0', 'C', '0', '0', '0', 'B',
                              4, 0, 0, 1, 0xF9, 1};
        Bytes seed = {2, 3, 0, 7, 0};
        seed.insert(seed.end(), frames.begin(), frames.end());
        write("mixed", seed);
        Bytes one = {1, 1, 0};
        one.insert(one.end(), frames.begin(), frames.end());
        write("bytewise", one);
        Bytes longControl = {0, 0, 0, 1, 0xF8, 7, 0, 0, 1, 0xFE, '0', '5', '0', '0', '0', '0', '0', '7'};
        longControl.resize(1400, 'x');
        longControl.insert(longControl.end(), {0, 0, 1, 0xF8, 5, 0, 0, 1, 0xFA, 1});
        write("long-control", longControl);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const int count = in.Byte() & 15;
    std::vector<size_t> reads;
    for (int i = 0; i < count; ++i) {
        const size_t n = size_t(in.Byte()) | size_t(in.Byte()) << 8;
        reads.push_back(n ? n : 1);
    }
    // The stream is copied so that a read past its end is caught.
    const Bytes stream(in.Rest(), in.Rest() + in.RestSize());

    Output expected;
    Model model(expected);
    Real real;
    size_t at = 0, turn = 0;
    while (at < stream.size()) {
        const size_t left = stream.size() - at;
        const size_t n = reads.empty() ? left : std::min(reads[turn++ % reads.size()], left);
        Bytes piece(stream.begin() + at, stream.begin() + at + n);
        real.splitter.Feed(piece.data(), piece.size());
        real.Drain();
        for (uint8_t b : piece) model.Byte(b);
        model.Drain();
        at += n;
    }
    FUZZ_CHECK(real.out.video == expected.video);
    FUZZ_CHECK(real.out.audio == expected.audio);
    FUZZ_CHECK(real.out.control == expected.control);
    return 0;
}
