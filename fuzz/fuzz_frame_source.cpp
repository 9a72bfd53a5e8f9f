// The frame source against a plain model of the container: every frame read
// forwards, backwards, from a disk image and with ReadAt must be the one the
// model cuts out of the payload, with the same channel, position and time, and
// CountPictures must count what the model counts.
//
// Input: byte 0 flags (bits 0-2 codec type mod 7; bits 5 and 6 both set: a
// frame longer than the reader's buffer; bit 7: also read as a disk image),
// bytes 1-12 three ReadAt targets (the second also chooses CountPictures'
// arguments), then the stream. The stream is cut to whole blocks and followed
// by one block of 0xFF, which can complete no start code, so that a backward
// scan can start after the last stream byte.
#include <algorithm>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"
#include "stream/StreamBuilder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

constexpr size_t kControlBytes = 13;


struct ModelFrame {
    size_t start;  // payload index of the 00 of its start code
    size_t end;    // payload index of the next start code
    uint8_t kind;
};

struct Model {
    std::vector<uint8_t> payload;
    std::vector<ModelFrame> frames;  // delivered frames only (a following start code, not empty audio)
    std::vector<uint32_t> times;     // block time of each block
    uint8_t mask = 0x0F;

    static uint64_t Offset(size_t payloadIndex) {
        return (payloadIndex / kBlockPayloadSize) * kBlockSize + kBlockHeaderSize + payloadIndex % kBlockPayloadSize;
    }
    static size_t BlockOf(size_t payloadIndex) { return payloadIndex / kBlockPayloadSize; }

    FUZZ_NOT_EXPLORED void Build(const std::vector<uint8_t>& stream, int codecType) {
        mask = codecType == 0 ? 0x07 : 0x0F;
        for (size_t b = 0; b + kBlockSize <= stream.size(); b += kBlockSize) {
            // A header of zeros is space nothing was written to: it carries no time
            // (2^31 stands for "not valid" here, as it does in a header).
            const bool blank = std::all_of(stream.begin() + b, stream.begin() + b + kBlockHeaderSize,
                                           [](uint8_t v) { return v == 0; });
            times.push_back(blank ? 0x80000000u : ParseBlockHeader(stream.data() + b, codecType == 6).time);
            payload.insert(payload.end(), stream.begin() + b + kBlockHeaderSize, stream.begin() + b + kBlockSize);
        }
        std::vector<size_t> codes;
        for (size_t i = 0; i + 3 < payload.size(); ++i)
            if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1 && IsFrameKind(payload[i + 3]))
                codes.push_back(i);
        for (size_t j = 0; j + 1 < codes.size(); ++j) {
            const uint8_t kind = payload[codes[j] + 3];
            if (IsAudioKind(kind) && codes[j + 1] - codes[j] <= 6) continue;
            frames.push_back({codes[j], codes[j + 1], kind});
        }
    }

    // Latest valid time among blocks 0..b (forward), or earliest among b.. (backward).
    bool TimeForward(size_t b, SystemTime& t) const {
        for (size_t k = b + 1; k-- > 0;)
            if (BlockTimeToSystemTime(times[k], t)) return true;
        return false;
    }
    bool TimeBackward(size_t b, SystemTime& t) const {
        for (size_t k = b; k < times.size(); ++k)
            if (BlockTimeToSystemTime(times[k], t)) return true;
        return false;
    }

    FUZZ_NOT_EXPLORED void Check(const ModelFrame& f, const FrameSource& src, const uint8_t* got, size_t n) const {
        const size_t len = std::min<size_t>(f.end - f.start, kMaxFrameSize);
        const bool audio = IsAudioKind(f.kind);
        const size_t from = audio ? 6 : 0;
        FUZZ_CHECK(n == len - from);
        FUZZ_CHECK(src.GetLength() == n);
        FUZZ_CHECK(src.IsAudio() == audio);
        const int channel = audio ? f.kind - kKindAudioFirst : (f.end - f.start > 4 ? payload[f.start + 4] & mask : 0);
        FUZZ_CHECK(src.GetChannel() == channel);
        FUZZ_CHECK(std::memcmp(got, payload.data() + f.start + from, n) == 0);
    }
};

FUZZ_NOT_EXPLORED void SwapAll(std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

struct Buffer {
    // Exactly the documented size, so that ASan sees any write past it.
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[FrameSource::kBufferSize]};
};

// A frame source used for one role, input after input. Making a new one per
// check cost more than the checks (its 128 KiB frame buffer is fresh memory
// each time). A forward scan to the end of a stream that ends in the 0xFF block
// leaves the scan state exactly as new: the register all ones (four 0xFF bytes
// were shifted in last), no frame open. What stays is the frame time of the
// last valid block read, over Close and Open as documented; the checks expect it.
struct Slot {
    std::unique_ptr<FrameSource> src{new FrameSource};
    bool haveLast = false;
    SystemTime last{};

    FrameSource& Open(const std::string& path, bool disk, int codec) {
        FUZZ_CHECK(src->Open(path, disk));
        src->SetFormat(codec);
        return *src;
    }
    FUZZ_NOT_EXPLORED void Done() {
        while (src->ReadNext(nullptr) != 0) {
        }
        haveLast = src->GetTime(last);
    }
};

FUZZ_NOT_EXPLORED void CheckTime(const FrameSource& src, bool haveTime, const SystemTime& want, const Slot& slot) {
    // No valid block time read yet in this stream: the time from before stands.
    const bool expected = haveTime || slot.haveLast;
    const SystemTime& value = haveTime ? want : slot.last;
    SystemTime got;
    const bool ok = src.GetTime(got);
    FUZZ_CHECK(ok == expected);
    if (ok) FUZZ_CHECK(got == value);
}

FUZZ_NOT_EXPLORED void Forward(const Model& m, const std::string& path, bool disk, int codec, Buffer& buf, Slot& slot) {
    FrameSource& src = slot.Open(path, disk, codec);
    for (const ModelFrame& f : m.frames) {
        const size_t n = src.ReadNext(buf.bytes.get());
        m.Check(f, src, buf.bytes.get(), n);
        FUZZ_CHECK(src.GetPosition() == Model::Offset(f.end));
        SystemTime t;
        const bool have = m.TimeForward(Model::BlockOf(f.end + 3), t);
        CheckTime(src, have, t, slot);
    }
    FUZZ_CHECK(src.ReadNext(buf.bytes.get()) == 0);
    slot.Done();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        uint32_t rnd = 1;
        auto body = [&](size_t len, uint8_t first) {
            std::vector<uint8_t> b(len);
            for (auto& x : b) x = static_cast<uint8_t>(0x10 + quillo::fuzz::NextRandom(rnd) % 0xE0);
            if (len) b[0] = first;
            return b;
        };
        for (int variant = 0; variant < 6; ++variant) {
            const int codec = variant == 5 ? 0 : 6;
            StreamBuilder sb(codec == 6);
            std::vector<uint8_t> seed(kControlBytes, 0);
            seed[0] = static_cast<uint8_t>(codec | (variant & 1 ? 0x80 : 0) | (variant == 2 ? 0x60 : 0));
            for (size_t i = 1; i < kControlBytes; ++i) seed[i] = static_cast<uint8_t>(quillo::fuzz::NextRandom(rnd));
            uint32_t time = variant == 4 ? 0x80000000u : 1285750800u;  // 2010-09-29 09:00 UTC
            sb.SetBlockFields(time, 1, 4);
            sb.Append(body(variant * 7, 0x33));  // bytes before the first start code
            const int frames = 8 + variant * 4;
            for (int k = 0; k < frames; ++k) {
                if (k % 5 == 2) {
                    const auto s = body(100 + k * 13, 0x40);
                    sb.AddAudioFrame(k % 4, s.data(), s.size());
                } else {
                    const size_t len = variant == 3 && k == 3 ? 140000 : 30 + (k * 977) % (variant * 1500 + 500);
                    sb.AddFrame(k % 3 ? kKindUpdatePicture : kKindKeyPicture, body(len, uint8_t(k % 16)));
                }
                if (k % 4 == 3) sb.SetBlockFields(time += 1, variant == 2 ? 0x101 : 1, uint8_t(k));
            }
            sb.AddFrame(kKindKeyPicture, body(50, 0));
            sb.Finish(0);
            std::vector<uint8_t> s = sb.TakeData();
            seed.insert(seed.end(), s.begin(), s.end());
            write("stream" + std::to_string(variant), seed);
        }
    });
    return 0;
}

extern "C" FUZZ_NOT_EXPLORED int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quillo::fuzz::ScratchFile file("fs"), diskFile("fsdisk");
    static Buffer buf;
    InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const int codec = (flags & 7) % 7;
    uint32_t targets[3];
    for (uint32_t& t : targets) t = in.U32();

    const size_t whole = in.RestSize() / kBlockSize * kBlockSize;
    std::vector<uint8_t> stream(in.Rest(), in.Rest() + whole);
    if ((flags & 0x60) == 0x60) {
        // A frame longer than the reader's buffer without a huge input: the frame
        // open at the end of the stream runs on through filler blocks into a
        // second copy of the stream.
        StreamBuilder filler(codec == 6);
        filler.SetBlockFields(targets[0], 1, 0);
        const std::vector<uint8_t> run(kBlockPayloadSize, 0x55);
        for (size_t k = 0; k < kMaxFrameSize / kBlockPayloadSize + 1; ++k) filler.Append(run);
        stream.insert(stream.end(), filler.Data().begin(), filler.Data().end());
        stream.insert(stream.end(), in.Rest(), in.Rest() + whole);
    }
    stream.insert(stream.end(), kBlockSize, 0xFF);
    Model m;
    m.Build(stream, codec);
    if (!file.Write(stream)) return 0;

    static Slot forward, disk, backward, at;
    Forward(m, file.Path(), false, codec, buf, forward);

    if (flags & 0x80) {
        std::vector<uint8_t> swapped = stream;
        SwapAll(swapped);
        if (diskFile.Write(swapped)) Forward(m, diskFile.Path(), true, codec, buf, disk);
    }

    {
        FrameSource& src = backward.Open(file.Path(), false, codec);
        const uint64_t end = stream.size() - kBlockSize;  // the 0xFF block starts here
        src.Seek(end);
        FUZZ_CHECK(src.GetPosition() == end);
        for (size_t j = m.frames.size(); j-- > 0;) {
            const ModelFrame& f = m.frames[j];
            const size_t n = src.ReadPrevious(buf.bytes.get());
            m.Check(f, src, buf.bytes.get(), n);
            FUZZ_CHECK(src.GetPosition() == Model::Offset(f.start + 4));
            SystemTime t;
            const bool have = m.TimeBackward(Model::BlockOf(f.start), t);
            CheckTime(src, have, t, backward);
        }
        FUZZ_CHECK(src.ReadPrevious(buf.bytes.get()) == 0);
        backward.Done();
    }

    for (uint32_t raw : targets) {
        FrameSource& src = at.Open(file.Path(), false, codec);
        const uint64_t target = raw % (stream.size() + 1);
        const bool set = src.SetTarget(target);
        FUZZ_CHECK(set == (target < stream.size()));
        if (!set) continue;
        const size_t n = src.ReadAt(buf.bytes.get());
        const ModelFrame* want = nullptr;
        if (target < stream.size() - 1) {
            for (const ModelFrame& f : m.frames) {
                if (Model::Offset(f.start) >= target && !IsAudioKind(f.kind)) {
                    want = &f;
                    break;
                }
            }
        }
        if (!want) {
            FUZZ_CHECK(n == 0);
        } else {
            m.Check(*want, src, buf.bytes.get(), n);
        }
        at.Done();
    }

    // CountPictures from the start: the first 25, 30, 50 or 60 video frames, per channel 0-3
    // those longer than 100 bytes.
    {
        const bool pal = targets[1] & 1, doubled = targets[1] & 2;
        const size_t n = (pal ? 25 : 30) * (doubled ? 2 : 1);
        int want[4] = {0, 0, 0, 0};
        size_t videos = 0;
        for (const ModelFrame& f : m.frames) {
            if (videos == n) break;
            if (IsAudioKind(f.kind)) continue;
            ++videos;
            const size_t len = std::min<size_t>(f.end - f.start, kMaxFrameSize);
            const int channel = len > 4 ? m.payload[f.start + 4] & m.mask : 0;
            if (len > 100 && channel <= 3) ++want[channel];
        }
        FrameSource& src = at.Open(file.Path(), false, codec);
        src.Seek(0);
        const bool counted = src.CountPictures(pal, doubled);
        FUZZ_CHECK(counted == (videos == n));
        if (counted) {
            FUZZ_CHECK(src.GetPosition() == 0);
            for (int ch = 0; ch < 4; ++ch) FUZZ_CHECK(src.GetPictureCount(ch) == want[ch]);
        }
        FUZZ_CHECK(src.GetPictureCount(4) == 0 && src.GetPictureCount(-1) == 0);
        at.Done();
    }
    return 0;
}
