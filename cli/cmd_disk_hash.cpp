// quillo disk-hash: SHA-256 and MD5 of a whole disk or disk image, read once, read-only.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/SourceOpen.h"
#include "export/OutputFile.h"
#include "platform/Md5.h"
#include "platform/RawReader.h"

namespace quillo::cli {
namespace {

// Reads a disk once from front to back and computes SHA-256 and MD5 from that single pass.
// RunDiskHash alternates between two buffers: while one is being filled from the disk, two threads
// hash the other. Each digest object is touched by one thread at a time, and the join before the
// next pair of threads starts keeps the pieces in disk order. Unreadable ranges are collected on
// the way and decide the exit status after the JSON line is out.
const char kUsage[] =
    "usage: quillo disk-hash DISK\n"
    "\n"
    "Reads the whole of DISK (a block device such as /dev/sdb, or an image file), read-only,\n"
    "front to back once, and prints one JSON line:\n"
    "  {\"disk\":PATH,\"size\":BYTES,\"sha256\":HEX,\"md5\":HEX,\"unreadable\":[{\"from\":BYTE,\"to\":BYTE},...],\n"
    "   \"unreadable_bytes\":N}\n"
    "Both digests come from the same pass. On a terminal the progress goes to stderr.\n"
    "\n"
    "What cannot be read is read again 4096 bytes at a time, then sector by sector; what still\n"
    "fails is hashed as zeros (as rescue copies fill it), listed in \"unreadable\", and the status\n"
    "is 1 with a line saying how much. SIGINT/SIGTERM: nothing is printed, status 130/143.\n";

// The digests run on threads of their own while the next piece is read.
constexpr size_t kPiece = 8u << 20;

int RunDiskHash(const std::string& path) {
    if (!CheckInputFile(path, true)) return kExitFailedInput;
    RawReader reader;
    if (!reader.Open(path)) {
        FailInput(path, std::string("cannot be opened: ") + std::strerror(errno));
        return kExitFailedInput;
    }
    uint64_t size = 0;
    if (!reader.QuerySize(size)) {
        FailInput(path, "its size cannot be found");
        return kExitFailedInput;
    }
    // Page-aligned buffers: the kernel copies into them fastest.
    struct Free {
        // Memory from aligned_alloc has to go back through free; the default deleter of unique_ptr
        // would call delete.
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> buffers[2] = {
        std::unique_ptr<uint8_t, Free>(static_cast<uint8_t*>(std::aligned_alloc(4096, kPiece))),
        std::unique_ptr<uint8_t, Free>(static_cast<uint8_t*>(std::aligned_alloc(4096, kPiece)))};
    if (!buffers[0] || !buffers[1]) {
        FailInput(path, "out of memory");
        return kExitFailedInput;
    }
    Sha256 sha;
    Md5Stream md5;
    std::vector<ByteRange> unreadable;
    const bool progress = ::isatty(2) != 0;
    const auto started = std::chrono::steady_clock::now();
    // Starts at a value no percentage can have, so that even 0% is shown once.
    int lastPercent = -1;
    std::thread shaThread, md5Thread;
    // Also covers the first round, when neither thread has been started yet. A std::thread that is
    // still joinable when assigned to or destroyed ends the program, so this has to run before
    // both.
    auto join = [&] {
        if (shaThread.joinable()) shaThread.join();
        if (md5Thread.joinable()) md5Thread.join();
    };
    uint64_t at = 0;
    // k goes 0, 1, 0, 1. Buffer 0 is read and handed to the threads, then buffer 1 is filled while
    // they still work on buffer 0. Buffer 0 is filled again only after the join that came before
    // hashing buffer 1.
    for (int k = 0; at < size; k ^= 1) {
        if (InterruptSignal() != 0) break;
        uint8_t* piece = buffers[k].get();
        const size_t len = ReadPassingOver(reader, size, reader.SectorSize(), at, piece, kPiece, unreadable);
        if (len == 0) break;
        // The previous piece is hashed by now; this one goes to the digests.
        join();
        // piece and len are captured by value because the loop moves on to the next buffer while
        // the thread runs; the digest is captured by reference so that its state carries over from
        // piece to piece.
        shaThread = std::thread([&sha, piece, len] { sha.Update(piece, len); });
        md5Thread = std::thread([&md5, piece, len] { md5.Update(piece, len); });
        at += len;
        if (progress) {
            // size cannot be zero here, since the loop runs only while at is below it. With 8 MiB
            // done of 100 MiB the result is 8.
            const int percent = static_cast<int>(at * 100 / size);
            if (percent != lastPercent) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                std::fprintf(stderr, "\rquillo disk-hash: %3d%%  %llu of %llu MiB  %.0f MiB/s", percent,
                             static_cast<unsigned long long>(at >> 20), static_cast<unsigned long long>(size >> 20),
                             seconds > 0 ? static_cast<double>(at >> 20) / seconds : 0.0);
                lastPercent = percent;
            }
        }
    }
    // The last pair of threads is still running when the loop ends, also after a break; the
    // digests may be finished only once both are done.
    join();
    if (progress) std::fprintf(stderr, "\n");
    // Leaves before the JSON is built, so digests of a part of the disk are not printed as if they
    // were the disk's.
    if (InterruptSignal() != 0) return kExitFailedInput;
    Json list = Json::array();
    for (const ByteRange& r : unreadable) list.push_back({{"from", r.from}, {"to", r.to}});
    PrintJsonLine({{"disk", path},
                   {"size", size},
                   {"sha256", sha.FinishHex()},
                   {"md5", md5.FinishHex()},
                   {"unreadable", list},
                   {"unreadable_bytes", RangeBytes(unreadable)}});
    if (!unreadable.empty()) {
        // Pushes the JSON line out before the message goes to stderr, which keeps the two in order
        // when both streams end in the same place.
        std::fflush(stdout);
        FailInput(path, std::to_string(RangeBytes(unreadable)) + " bytes in " + std::to_string(unreadable.size()) +
                            (unreadable.size() == 1 ? " range" : " ranges") +
                            " could not be read; hashed as zeros (listed in \"unreadable\")");
        return kExitFailedInput;
    }
    return FinishStandardOutput();
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one DISK");
    return RunDiskHash(args.Positional()[0]);
}

}  // namespace

QUILLO_COMMAND("disk-hash", "SHA-256 and MD5 of a whole disk or disk image, in one read-only pass", kUsage, nullptr,
               Run);

}  // namespace quillo::cli
