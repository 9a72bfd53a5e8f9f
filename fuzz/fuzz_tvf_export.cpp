// The TVF export: its span plan for any marks and source size, and the copy
// of a span of a hostile recording (or disk image, or a disk's ring view).
//
// Checks: the plan covers the marks with whole blocks, its files follow one
// another without gap or overlap, none over 1 GiB, each name once; a copy of
// a file's span is exactly the source's bytes from the first block, hashed as
// written, and reported as long as it is.
//
// Input: byte 0 flags (bit 0 the source is a disk image, bit 1 read it
// through a ring view), bytes 1-24 marks and a size for the plan alone,
// bytes 25-32 the copy's marks (taken modulo the source's size), bytes 33-40
// the ring's first byte and length, then the source.
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "export/OutputFile.h"
#include "export/TvfExporter.h"
#include "stream/StreamBlock.h"
#include "stream/StreamBuilder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

uint64_t U64(InputReader& in) { return uint64_t(in.U32()) << 32 | in.U32(); }

FUZZ_NOT_EXPLORED void CheckPlan(uint64_t markIn, uint64_t markOut, uint64_t size) {
    TvfPlan plan;
    if (!PlanTvfExport(markIn, markOut, size, "out", plan)) {
        FUZZ_CHECK(!(markIn < markOut && markOut < size));
        return;
    }
    FUZZ_CHECK(markIn < markOut && markOut < size);
    FUZZ_CHECK(plan.start % kBlockSize == 0 && plan.end % kBlockSize == 0);
    FUZZ_CHECK(plan.start <= markIn && plan.end >= markOut && plan.end - markOut < kBlockSize);
    FUZZ_CHECK(markIn - plan.start < kBlockSize && plan.length == markOut - markIn);
    FUZZ_CHECK(!plan.files.empty());
    std::set<std::string> names;
    uint64_t from = plan.start;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const TvfPiece& piece = plan.files[i];
        // Every file is made, so none is planned empty.
        FUZZ_CHECK(piece.end > from && piece.end - from <= kTvfFileLimit && (piece.end - from) % kBlockSize == 0);
        // Every file after the first is a whole GiB: the first takes the remainder, or
        // one block of a whole number of GiB, which file 2 then lacks.
        const bool oneBlockFirst = plan.files[0].end - plan.start == kBlockSize &&
                                   (plan.end - plan.start) % kTvfFileLimit == 0;
        if (i > 1 || (i == 1 && !oneBlockFirst)) FUZZ_CHECK(piece.end - from == kTvfFileLimit);
        if (i == 1 && oneBlockFirst) FUZZ_CHECK(piece.end - from == kTvfFileLimit - kBlockSize);
        FUZZ_CHECK(names.insert(piece.name).second);
        from = piece.end;
    }
    FUZZ_CHECK(from == plan.end);
    FUZZ_CHECK((plan.files.size() == 1) == (plan.end - plan.start <= kTvfFileLimit));
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        uint32_t rnd = 3;
        for (int variant = 0; variant < 4; ++variant) {
            StreamBuilder sb(variant != 2);
            sb.SetBlockFields(1285750800u + variant, 1, 1);
            for (int k = 0; k < 40; ++k) {
                std::vector<uint8_t> payload(300 + 97 * k % 900);
                for (auto& b : payload) b = static_cast<uint8_t>(quillo::fuzz::NextRandom(rnd));
                sb.AddFrame(k % 7 == 0 ? kKindKeyPicture : kKindUpdatePicture, payload);
            }
            sb.Finish(0);
            std::vector<uint8_t> seed(1, static_cast<uint8_t>(variant == 3 ? 3 : variant & 1));
            auto put64 = [&](uint64_t v) {
                for (int i = 7; i >= 0; --i) seed.push_back(static_cast<uint8_t>(v >> (8 * i)));
            };
            put64(5000);
            put64((uint64_t{3} << 30) + 123);
            put64(uint64_t{1} << 40);
            put64(uint64_t{5000} << 32 | 30000);
            put64(uint64_t{8192} << 32 | 16384);
            seed.insert(seed.end(), sb.Data().begin(), sb.Data().end());
            write("span" + std::to_string(variant), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quillo::fuzz::ScratchFile source("tvfsrc");
    static const std::string base = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/quillo-fuzz-tvfout-" + std::to_string(getpid());
    }();
    InputReader in(data, size);
    const uint8_t flags = in.Byte();
    // Sources up to 64 TiB (four times the largest DVR disk): a plan lists its files,
    // 65536 of them for such a span.
    constexpr uint64_t kLargestSource = uint64_t{1} << 46;
    const uint64_t a = U64(in) % kLargestSource, b = U64(in) % kLargestSource, c = U64(in) % kLargestSource;
    CheckPlan(a, b, c);
    const uint32_t markA = in.U32(), markB = in.U32();
    const uint32_t ringFirst = in.U32(), ringBytes = in.U32();
    if (in.RestSize() < 2 || !source.Write(in.Rest(), in.RestSize())) return 0;
    const std::string src(reinterpret_cast<const char*>(in.Rest()), in.RestSize());

    const bool disk = flags & 1, ring = disk && (flags & 2);
    TvfExporter e;
    e.SetSource(source.Path(), disk);
    if (ring) e.SetRing(uint64_t(ringFirst) % src.size() / kBlockSize * kBlockSize, ringBytes);
    const uint64_t markIn = markA % src.size(), markOut = markB % src.size();
    e.SetSpan(markIn, markOut);
    e.SetOutput(base);
    const bool ok = e.RunNow();
    const std::string out = base + ".TVF";
    if (ok && !disk) {
        TvfPlan plan;
        FUZZ_CHECK(PlanTvfExport(markIn, markOut, src.size(), base, plan));
        FUZZ_CHECK(e.Results().size() == 1 && e.Results()[0].name == out);
        const std::string copied = ReadAll(out);
        FUZZ_CHECK(copied.size() == e.Results()[0].bytes);
        FUZZ_CHECK(copied.size() == std::min<uint64_t>(plan.end, src.size()) - plan.start);
        FUZZ_CHECK(copied == src.substr(plan.start, copied.size()));
        Sha256 sha;
        sha.Update(copied.data(), copied.size());
        FUZZ_CHECK(sha.FinishHex() == e.Results()[0].sha256);
    }
    for (const TvfFileResult& r : e.Results()) {
        std::string hex;
        FUZZ_CHECK(Sha256File(r.name, hex) && hex == r.sha256);
        ::unlink(r.name.c_str());
    }
    ::unlink(out.c_str());
    ::unlink((base + ".manifest.json").c_str());
    return 0;
}
