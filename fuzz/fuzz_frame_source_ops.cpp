// The frame source driven by an arbitrary sequence of operations over arbitrary
// bytes (a partial last block included): reads in both directions with the
// state of the other direction left behind, seeks into headers and past the
// end, ReadAt, format changes, CountPictures, reopening as a disk. Nothing may
// crash, hang or write outside the caller's buffer, and every frame record must
// stay within its documented ranges.
//
// Input: byte 0 flags (codec type mod 7, bit 7 open as disk), byte 1 the number
// of operations (mod 32), five bytes per operation (kind, 32-bit argument), then
// the file's bytes.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"
#include "stream/StreamBuilder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

// forward: the read was ReadNext or ReadAt, which note the audio channels they deliver.
void CheckRecord(const FrameSource& src, size_t n, bool forward) {
    FUZZ_CHECK(n <= FrameSource::kBufferSize);
    FUZZ_CHECK(src.GetLength() == n);
    if (n == 0) return;
    if (src.IsAudio()) {
        FUZZ_CHECK(src.GetChannel() >= 0 && src.GetChannel() <= 3);
        if (forward) FUZZ_CHECK(src.GetAudioChannelsSeen() & (1u << src.GetChannel()));
        if (forward) FUZZ_CHECK(src.HasAudio());
    } else {
        FUZZ_CHECK(src.GetChannel() >= 0 && src.GetChannel() <= 15);
    }
    SystemTime t;
    if (src.GetTime(t)) FUZZ_CHECK(IsValidTime(t));
    FUZZ_CHECK(src.GetPictureSpacing() >= 0 && src.GetPictureSpacing() <= 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        uint32_t rnd = 7;
        for (int variant = 0; variant < 4; ++variant) {
            std::vector<uint8_t> seed = {6, 12};
            if (variant == 1) seed[0] = 0x86;
            const uint8_t ops[12] = {0, 0, 2, 3, 4, 0, 2, 1, 6, 9, 8, 5};
            for (uint8_t op : ops) {
                seed.push_back(op);
                for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(quillo::fuzz::NextRandom(rnd)));
            }
            StreamBuilder sb(true);
            sb.SetBlockFields(variant == 2 ? 0xFFFFFFF0u : 1285750800u, 1, 3);
            for (int k = 0; k < 30; ++k) {
                std::vector<uint8_t> body(200 + k * 150);
                for (auto& x : body) x = static_cast<uint8_t>(0x10 + quillo::fuzz::NextRandom(rnd) % 0xE0);
                if (k % 4 == 3) {
                    sb.AddAudioFrame(k % 4, body.data(), body.size());
                } else {
                    body[0] = static_cast<uint8_t>(k % 4);
                    sb.AddFrame(k % 2 ? kKindUpdatePicture : kKindKeyPicture, body);
                }
            }
            sb.Finish(0);
            std::vector<uint8_t> s = sb.TakeData();
            if (variant == 3) s.resize(s.size() - 1000);  // a partial last block
            if (variant == 1) SwapBytePairs(s.data(), s.size());
            seed.insert(seed.end(), s.begin(), s.end());
            write("ops" + std::to_string(variant), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quillo::fuzz::ScratchFile file("ops");
    static std::unique_ptr<uint8_t[]> buffer(new uint8_t[FrameSource::kBufferSize]);
    InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const int count = in.Byte() % 32;
    struct Op {
        uint8_t kind;
        uint32_t arg;
    } ops[32];
    for (int i = 0; i < count; ++i) {
        ops[i].kind = in.Byte();
        ops[i].arg = in.U32();
    }
    if (!file.Write(in.Rest(), in.RestSize())) return 0;
    const uint64_t fileSize = in.RestSize();

    FrameSource src;
    bool disk = flags & 0x80;
    if (!src.Open(file.Path(), disk)) return 0;
    src.SetFormat((flags & 7) % 7);
    // A disk image holds whole 512-byte sectors only.
    auto sizeFor = [&](bool asDisk) { return asDisk ? fileSize - fileSize % 512 : fileSize; };
    FUZZ_CHECK(src.GetSize() == sizeFor(disk));
    uint8_t* const buf = buffer.get();
    // A frame needs at least four payload bytes, so no scan can deliver more
    // frames than this before it runs out.
    const uint64_t maxFrames = fileSize / 4 + 2;

    for (int i = 0; i < count; ++i) {
        const uint32_t arg = ops[i].arg;
        switch (ops[i].kind % 12) {
            case 0: CheckRecord(src, src.ReadNext(buf), true); break;
            case 1: CheckRecord(src, src.ReadNext(nullptr), true); break;
            case 2: CheckRecord(src, src.ReadPrevious(buf), false); break;
            case 3: {
                const uint64_t before = src.GetPosition();
                const uint64_t to = arg % (fileSize + 8192 + 1);
                src.Seek(to);
                FUZZ_CHECK(src.GetPosition() == (to < src.GetSize() ? to : before));
                break;
            }
            case 4: {
                const uint64_t to = arg % (fileSize + 2);
                FUZZ_CHECK(src.SetTarget(to) == (to < src.GetSize()));
                const size_t n = src.ReadAt(buf);
                CheckRecord(src, n, true);
                if (n) FUZZ_CHECK(!src.IsAudio());
                break;
            }
            case 5: src.SetFormat(static_cast<int>(arg % 7)); break;
            case 6: src.CountPictures(arg & 1, arg & 2); break;
            case 7:
                disk = arg & 1;
                FUZZ_CHECK(src.Open(file.Path(), disk));
                FUZZ_CHECK(src.GetSize() == sizeFor(disk));
                break;
            case 8: {
                uint64_t frames = 0;
                for (size_t n; (n = src.ReadNext(buf)) != 0;) {
                    CheckRecord(src, n, true);
                    FUZZ_CHECK(++frames <= maxFrames);
                }
                break;
            }
            case 9: {
                uint64_t frames = 0;
                for (size_t n; (n = src.ReadPrevious(buf)) != 0;) {
                    CheckRecord(src, n, false);
                    FUZZ_CHECK(++frames <= maxFrames);
                }
                break;
            }
            case 10: {
                SystemTime t;
                if (src.GetTime(t)) FUZZ_CHECK(IsValidTime(t));
                break;
            }
            case 11:
                src.Close();
                FUZZ_CHECK(src.GetSize() == 0 && src.ReadAt(buf) == 0 && !src.SetTarget(0));
                FUZZ_CHECK(src.ReadNext(buf) == 0 && src.ReadPrevious(buf) == 0);
                FUZZ_CHECK(src.Open(file.Path(), disk));
                break;
        }
        FUZZ_CHECK(src.GetPosition() <= fileSize + kBlockSize);
    }
    return 0;
}
