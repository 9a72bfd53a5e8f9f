#pragma once
// The one way a file is written, for every command and exporter that writes
// one (AVI, TVF, WAV, BMP, recordings, manifests).
//
// What the name stands for decides how it is written:
//   - a new name, or an existing regular file: a temporary file in the same
//     folder, renamed over the name by Commit(); until then the name keeps
//     what it had, and a failure (or Abandon, or the destructor) removes the
//     temporary. An existing file is replaced only when options.replace says so.
//   - a symbolic link: followed (up to 40 links); the link stays and what it
//     points to is written as above. A loop is "too many levels of symbolic links".
//     A link owned by another user in a sticky folder every user can write to
//     (/tmp) is not followed, in the name's folders or at its end, unless the
//     folder's owner made it: refused, as the kernel's fs.protected_symlinks has it.
//   - a FIFO, a terminal, /dev/null (/dev/zero, /dev/full), "-", /dev/stdout,
//     /dev/stderr: written straight into, never renamed over and never removed.
//     Such an output cannot be seeked (Seekable() is false), so a format whose
//     header holds sizes writes the streaming form. Any other character device
//     is refused unless AllowAnyDeviceOutput(true) (a command's --force).
//   - with options.inPlace, a new regular file: made under the name itself
//     (an existing name is refused), written straight into, and kept with
//     what reached it when given up.
//   - a directory, a block device, a socket, or one of options.inputs (the same
//     file by device and inode): refused.
//
// A temporary is ".NAME.xxxxxx.tmp" beside NAME. It is locked while written;
// one that nothing holds (its writer was killed) is removed by the next Open
// of the same name.
//
// The helper knows nothing of argument parsing or of messages: on failure
// Error() is one line ("cannot create: permission denied") for the caller to
// put after the name. Writes are buffered; nothing is guaranteed to be in the
// file before Commit() returns true.
//
// Signals: RemoveTemporaries() unlinks every temporary still open and is
// async-signal-safe, so a signal handler that must end the process at once can
// call it before _exit.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo {

struct OutputOptions {
    // An existing regular file under the name is replaced (true) or refused
    // with Error() "already exists" (false). FIFOs and devices are written either way.
    bool replace = true;
    // Files that must never be written: the command's inputs.
    std::vector<std::string> inputs;
    // fsync before the rename, so a completed file survives a power cut.
    bool durable = true;
    // Permissions of the file written under a temporary name; 0: those of the
    // file it replaces, or 0666 less the umask for a new one.
    unsigned permissions = 0;
    // When set, a write or open interrupted by a signal (EINTR) gives up with
    // Error() "interrupted" instead of trying again.
    const std::atomic<bool>* stop = nullptr;
    // A FIFO no program has open for reading: Open waits for a reader (true,
    // as a command line's pipe does) or fails at once with Error() "no program
    // is reading from the pipe" (false: a window that must not freeze).
    bool waitForReader = true;
    // For a FIFO opened without waiting: a write that finds the pipe full
    // waits for the reader to take more; once *giveUp is set, a second more at
    // most, and then fails with Error() "write failed: the program reading the
    // pipe takes nothing more" (a window's Cancel or Stop must not wait on a
    // stalled reader, but a slow one still gets what is written).
    const std::atomic<bool>* giveUp = nullptr;
    // A regular file is made under the name itself, never over an existing one
    // (Error() "already exists"), written straight into and kept as far as it
    // got: a live recording, which is new evidence that must be readable while
    // it grows and after a crash. FIFOs and devices are written as always.
    bool inPlace = false;
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& name, const OutputOptions& options = {});
    bool Write(const void* data, size_t length);
    // Rewrites bytes already written (a header's sizes); only when Seekable().
    bool WriteAt(uint64_t offset, const void* data, size_t length);
    // Sets the length of a file written under a temporary name (a sparse image
    // is sized first and written where its pieces go) or made in place (cut
    // back to what is whole); false for anything else.
    bool SetLength(uint64_t length);
    // Hands what is buffered to the system, so that a failure shows before
    // Commit (which removes a temporary it cannot complete).
    bool Flush();
    // Flushes and asks the system to put what the file holds on the disk
    // (a FIFO or a device: flushes only).
    bool Sync();
    // Bytes free for this user on the file system the file is on; false when unknown.
    bool FreeBytes(uint64_t& bytes) const;
    // Flushes; for a temporary: syncs, closes and renames it over the name.
    // A file made in place is synced (unless not durable) and closed.
    bool Commit();
    // Gives up: a temporary is removed; a file made in place, a FIFO or a
    // device is closed as it is.
    void Abandon();

    bool IsOpen() const { return fd_ >= 0; }
    // The descriptor written into (-1 when not open), for reading back what
    // Flush handed over while Commit syncs it.
    int Descriptor() const { return fd_; }
    bool Seekable() const { return seekable_; }
    // Written straight into (FIFO, device, standard output) rather than through a temporary.
    bool IsStraight() const { return IsOpen() && temp_.empty(); }
    // "-" or /dev/stdout: the caller prints its own report elsewhere (stderr).
    bool IsStandardOutput() const { return standardOutput_; }
    uint64_t Written() const { return written_; }
    // The name given to Open, and what it resolved to (a symlink's target).
    const std::string& Name() const { return name_; }
    const std::string& Target() const { return target_; }
    const std::string& Error() const { return error_; }

    static void RemoveTemporaries();

private:
    bool Fail(const std::string& what, int err);
    bool WriteAll(const uint8_t* data, size_t length);
    // A pipe opened without waiting is full: waits until it takes more; false when given up.
    bool WaitWritable();
    void Unregister();

    int fd_ = -1;
    bool ownsFd_ = false;
    bool seekable_ = false;
    bool standardOutput_ = false;
    bool inPlace_ = false;  // a regular file made under its own name
    uint64_t base_ = 0;  // offset of the first byte written, in the descriptor's file
    uint64_t written_ = 0;
    std::string name_, target_, temp_, error_;
    OutputOptions options_;
    std::vector<uint8_t> buffer_;
    int slot_ = -1;
};

// "-" and the names of standard output, which Open writes straight into.
bool NamesStandardOutput(const std::string& name);
// /dev/stderr and its other names, written straight into as well.
bool NamesStandardError(const std::string& name);

// Lets Open write into any character device (a tape, a serial line), not only
// a terminal or /dev/null: for a command line given --force.
void AllowAnyDeviceOutput(bool allow);

// Why a name (a folder to write files in, or a file) cannot be written through
// for its links (see the link rule above), or "" when they may be followed.
std::string OutputPathProblem(const std::string& name);

// The system's reason for errno err, as this program's messages word them (lower case).
std::string SystemReason(int err);

}  // namespace quillo
