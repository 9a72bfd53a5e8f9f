#include "platform/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace quillo {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr int kMaxLinks = 40;  // as the kernel's own limit for a path
// With all slots taken a file is still written, but RemoveTemporaries does not know of it.
constexpr int kSlots = 32;

// Temporaries still open, for RemoveTemporaries from a signal handler: plain
// pointers into the owners' strings, which do not change while registered.
std::atomic<const char*> gTemporaries[kSlots];

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link that another user owns, in a sticky folder every user may write to
// (/tmp, a shared evidence folder), is not followed: its owner may point it at
// any file, and a writer that followed it would replace that file. Links this
// user owns, or that the folder's owner made, are followed. This is the
// kernel's fs.protected_symlinks rule, applied here because the helper follows
// links itself (it renames onto their target), where the kernel's check never runs.
bool MayFollow(const std::string& folder, const struct stat& link, std::string& refusal) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return true;  // the walk fails on it next
    if (!(dir.st_mode & S_ISVTX) || (dir.st_mode & S_IWOTH) == 0 || dir.st_uid == link.st_uid) return true;
    refusal = "is a link owned by another user in " + folder + ", a sticky folder every user can write to (not followed)";
    return false;
}

// A path taken apart: what has been walked, without links.
struct WalkedPath {
    bool absolute = false;
    std::vector<std::string> parts;
    std::string Join() const {
        std::string s = absolute ? "/" : "";
        for (size_t i = 0; i < parts.size(); ++i) s += (i ? "/" : "") + parts[i];
        return s.empty() ? "." : s;
    }
    std::string With(const std::string& last) const {
        if (parts.empty()) return absolute ? "/" + last : last;
        return Join() + "/" + last;
    }
};

// Puts the components of text on the stack of what is still to walk, the first on top.
void PushComponents(const std::string& text, std::vector<std::string>& todo) {
    std::vector<std::string> comps;
    size_t at = 0;
    for (;;) {
        const size_t slash = text.find('/', at);
        const std::string c = text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!c.empty() && c != ".") comps.push_back(c);
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    todo.insert(todo.end(), comps.rbegin(), comps.rend());
}

// Walks name one component at a time, as the kernel does, to the file it ends
// at (which need not exist); every link on the way, in a folder or at the end,
// is followed only as MayFollow allows. target is the path without links (a
// link that names no path, /proc/self/fd/N of a pipe, is kept: only the
// kernel can open it). False with errno set, or with refusal for a link not followed.
bool Resolve(const std::string& name, std::string& target, struct stat& st, bool& exists, std::string& refusal) {
    WalkedPath done;
    done.absolute = !name.empty() && name[0] == '/';
    std::vector<std::string> todo;
    PushComponents(name, todo);
    int links = 0;
    exists = true;
    while (!todo.empty()) {
        const std::string c = todo.back();
        todo.pop_back();
        if (c == "..") {
            if (!done.parts.empty() && done.parts.back() != "..") {
                done.parts.pop_back();
            } else if (!done.absolute) {
                done.parts.push_back("..");
            }
            continue;
        }
        const std::string here = done.With(c);
        if (::lstat(here.c_str(), &st) != 0) {
            if (errno != ENOENT || !todo.empty()) return false;
            exists = false;
            target = here;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!todo.empty() && !S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            done.parts.push_back(c);
            continue;
        }
        if (!MayFollow(done.Join(), st, refusal)) return false;
        if (++links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(here.c_str(), link.data(), link.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        if (link[0] != '/' && link.find(":[") != std::string::npos && todo.empty() && ::stat(here.c_str(), &st) == 0) {
            target = here;
            return true;
        }
        if (link[0] == '/') {
            done.absolute = true;
            done.parts.clear();
        }
        PushComponents(link, todo);
    }
    target = done.Join();
    return ::lstat(target.c_str(), &st) == 0;
}

// Character devices written into without being forced: the sinks that keep
// nothing (/dev/null, /dev/zero, /dev/full) and terminals. Any other (a tape,
// a watchdog, /dev/mem, a SCSI generic device) may act on what it is given.
bool IsHarmlessDevice(dev_t device) {
    const unsigned major = major(device), minor = minor(device);
    if (major == 1) return minor == 3 || minor == 5 || minor == 7;
    if (major >= 136 && major <= 143) return true;    // pseudo-terminals
    if (major == 5) return minor == 0 || minor == 1;  // /dev/tty, /dev/console (not /dev/ptmx)
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major, minor);
    char link[256];
    const ssize_t n = ::readlink(path, link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    const char* last = std::strrchr(link, '/');
    return std::strcmp(last ? last + 1 : link, "tty") == 0;
}

std::atomic<bool> gAnyDevice{false};

// A temporary of base: ".BASE.xxxxxx.tmp", six of [0-9a-z] (see TemporaryName).
bool IsTemporaryOf(const std::string& entry, const std::string& base) {
    const std::string head = "." + base + ".";
    if (entry.size() != head.size() + 6 + 4 || entry.compare(0, head.size(), head) != 0) return false;
    if (entry.compare(entry.size() - 4, 4, ".tmp") != 0) return false;
    for (size_t i = head.size(); i < head.size() + 6; ++i) {
        const char ch = entry[i];
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z'))) return false;
    }
    return true;
}

// Every temporary is locked (flock) by the process writing it while it is
// open; the lock goes with the process however it ends. A temporary of this
// name that this user owns and no one holds was left by a run that was killed
// (SIGKILL, a crash, a power cut) and is removed; one another run is still
// writing is left alone.
void RemoveAbandonedTemporaries(const std::string& target) {
    const std::string folder = Folder(target), base = BaseName(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (!IsTemporaryOf(e->d_name, base)) continue;
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            (void)::unlinkat(dirFd, e->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// A name for the temporary next to the target that no one else uses.
std::string TemporaryName(const std::string& target, unsigned attempt) {
    // Process, clock and counter are mixed only to make clashes rare; O_EXCL in Open settles
    // whether a name is free. "/d/a.avi" gives "/d/." + "a.avi." + six characters + ".tmp".
    // Staying in the target's folder lets the rename work, as it cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    uint64_t x = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(counter.fetch_add(1) + attempt) << 32);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char tag[7];
    for (int i = 0; i < 6; ++i) {
        tag[i] = kDigits[x % 36];
        x /= 36;
    }
    tag[6] = '\0';
    return Folder(target) + "/." + BaseName(target) + "." + tag + ".tmp";
}

}  // namespace

bool NamesStandardOutput(const std::string& name) {
    return name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1";
}

bool NamesStandardError(const std::string& name) {
    return name == "/dev/stderr" || name == "/dev/fd/2" || name == "/proc/self/fd/2";
}

void AllowAnyDeviceOutput(bool allow) { gAnyDevice.store(allow); }

std::string OutputPathProblem(const std::string& name) {
    if (name.empty()) return "";
    std::string target, refusal;
    struct stat st {};
    bool exists = false;
    if (!Resolve(name, target, st, exists, refusal) && !refusal.empty()) return refusal;
    return "";
}

std::string SystemReason(int err) {
    std::string s = std::strerror(err);
    // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

OutputFile::~OutputFile() { Abandon(); }

// Returns false so that callers can record the error and leave in one statement; err 0 means there
// is no system reason to add.
bool OutputFile::Fail(const std::string& what, int err) {
    error_ = err ? what + ": " + SystemReason(err) : what;
    return false;
}

bool OutputFile::Open(const std::string& name, const OutputOptions& options) {
    Abandon();
    name_ = name;
    target_.clear();
    error_.clear();
    options_ = options;
    written_ = 0;
    seekable_ = false;
    standardOutput_ = false;
    inPlace_ = false;
    base_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferBytes);

    if (NamesStandardOutput(name) || NamesStandardError(name)) {
        standardOutput_ = NamesStandardOutput(name);
        fd_ = standardOutput_ ? STDOUT_FILENO : STDERR_FILENO;
        ownsFd_ = false;
        target_ = name;
        struct stat st {};
        const int flags = ::fcntl(fd_, F_GETFL);
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (::fstat(fd_, &st) != 0 || flags < 0) {
            fd_ = -1;
            standardOutput_ = false;
            return Fail("cannot write", errno);
        }
        // Redirected into a regular file that is not being appended to: the
        // header can be completed in place.
        seekable_ = S_ISREG(st.st_mode) && !(flags & O_APPEND) && at >= 0;
        base_ = seekable_ ? static_cast<uint64_t>(at) : 0;
        return true;
    }

    struct stat st {};
    bool exists = false;
    if (name.empty()) return Fail("cannot create", ENOENT);
    std::string refusal;
    if (!Resolve(name, target_, st, exists, refusal)) {
        return refusal.empty() ? Fail("cannot create", errno) : Fail(refusal, 0);
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) return Fail("is a directory", 0);
        if (S_ISBLK(st.st_mode)) return Fail("is a block device (not written to)", 0);
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
            return Fail("not a file that can be written", 0);
        }
        if (S_ISCHR(st.st_mode) && !IsHarmlessDevice(st.st_rdev) && !gAnyDevice.load()) {
            return Fail("is a device other than a terminal or /dev/null (written to only with --force)", 0);
        }
        for (const std::string& input : options.inputs) {
            struct stat in {};
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
                return Fail("is an input of this command (not overwritten)", 0);
            }
        }
        if (!S_ISREG(st.st_mode)) {
            // A FIFO or a device takes the bytes as they come; it is never replaced.
            // Opened without waiting, a FIFO with no reader fails with ENXIO.
            const bool noWait = S_ISFIFO(st.st_mode) && !options.waitForReader;
            for (;;) {
                fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (noWait ? O_NONBLOCK : 0));
                if (fd_ >= 0 || errno != EINTR) break;
                if (options.stop && options.stop->load()) return Fail("interrupted", 0);
            }
            if (fd_ < 0 && noWait && errno == ENXIO) return Fail("no program is reading from the pipe", 0);
            if (fd_ < 0) return Fail("cannot open for writing", errno);
            ownsFd_ = true;
            // The descriptor stays non-blocking: a write into a full pipe waits
            // in WaitWritable, where it can be given up.
            return true;
        }
        if (!options.replace || options.inPlace) return Fail("already exists", 0);
    } else if (name.back() == '/') {
        return Fail("cannot create", EISDIR);
    }

    if (options.inPlace) {
        // O_EXCL: a name made by another program since the look above is not
        // written over either.
        for (;;) {
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd_ >= 0 || errno != EINTR) break;
            if (options.stop && options.stop->load()) return Fail("interrupted", 0);
        }
        if (fd_ < 0) return errno == EEXIST ? Fail("already exists", 0) : Fail("cannot create", errno);
        ownsFd_ = true;
        seekable_ = true;
        inPlace_ = true;
        if (options.permissions != 0) (void)::fchmod(fd_, options.permissions & 07777);
        return true;
    }

    RemoveAbandonedTemporaries(target_);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp_ = TemporaryName(target_, attempt);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        return Fail("cannot create", err);
    }
    ownsFd_ = true;
    seekable_ = true;
    // Held until the temporary is closed, or the process ends: see RemoveAbandonedTemporaries.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    // A replaced file keeps its permissions unless others are asked for.
    if (options.permissions != 0) {
        (void)::fchmod(fd_, options.permissions & 07777);
    } else if (exists) {
        (void)::fchmod(fd_, st.st_mode & 07777);
    }
    for (int i = 0; i < kSlots; ++i) {
        const char* none = nullptr;
        if (gTemporaries[i].compare_exchange_strong(none, temp_.c_str())) {
            slot_ = i;
            break;
        }
    }
    return true;
}

bool OutputFile::WaitWritable() {
    // Once asked to give up, a reader that is only slow still has a second to take more.
    constexpr auto kGrace = std::chrono::seconds(1);
    bool givingUp = false;
    std::chrono::steady_clock::time_point deadline;
    for (;;) {
        if (options_.giveUp && options_.giveUp->load()) {
            const auto now = std::chrono::steady_clock::now();
            if (!givingUp) {
                givingUp = true;
                deadline = now + kGrace;
            } else if (now >= deadline) {
                return false;
            }
        }
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 50);
        // Writable, or the reader gone (the write then fails with EPIPE).
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        if (options_.stop && options_.stop->load()) return false;
    }
}

bool OutputFile::WriteAll(const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, length);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (WaitWritable()) continue;
                if (options_.stop && options_.stop->load()) return Fail("interrupted", 0);
                return Fail("write failed: the program reading the pipe takes nothing more", 0);
            }
            if (errno == EINTR && !(options_.stop && options_.stop->load())) continue;
            return Fail(errno == EINTR ? "interrupted" : "write failed", errno == EINTR ? 0 : errno);
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::Flush() {
    if (buffer_.empty()) return true;
    const bool ok = WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool OutputFile::Write(const void* data, size_t length) {
    if (fd_ < 0) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    // Counts bytes accepted, including those still in the buffer.
    written_ += length;
    if (buffer_.size() + length <= kBufferBytes) {
        buffer_.insert(buffer_.end(), p, p + length);
        return true;
    }
    if (!Flush()) return false;
    // The buffer is empty by now, so a large block can go out directly without overtaking earlier
    // bytes. With 60000 bytes held, another 10000 do not fit into 65536: the 60000 are written and
    // the 10000 start the new buffer.
    if (length >= kBufferBytes) return WriteAll(p, length);
    buffer_.insert(buffer_.end(), p, p + length);
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t length) {
    if (fd_ < 0 || !seekable_) return false;
    // Bytes still in the buffer would otherwise be written later, over the ones placed here.
    // pwrite leaves the file position alone, so the next Write goes on at the end.
    if (!Flush()) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t at = base_ + offset;
    while (length > 0) {
        const ssize_t n = ::pwrite(fd_, p, length, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail("write failed", errno);
        }
        p += n;
        at += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::SetLength(uint64_t length) {
    if (fd_ < 0 || (temp_.empty() && !inPlace_)) return false;
    if (!Flush()) return false;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return Fail("write failed", errno);
    return true;
}

void OutputFile::Unregister() {
    if (slot_ >= 0) gTemporaries[slot_].store(nullptr);
    slot_ = -1;
}

bool OutputFile::Sync() {
    if (fd_ < 0) return false;
    if (!Flush()) return false;
    if ((inPlace_ || !temp_.empty()) && ::fdatasync(fd_) != 0) return Fail("write failed", errno);
    return true;
}

bool OutputFile::FreeBytes(uint64_t& bytes) const {
    // Only a regular file fills a disk; a pipe's or a device's file system says nothing of where
    // the bytes end up.
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    struct statvfs vfs {};
    if (::fstatvfs(fd_, &vfs) != 0) return false;
    bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    bool ok = Flush();
    if (temp_.empty()) {
        if (ok && inPlace_ && options_.durable && ::fsync(fd_) != 0) ok = Fail("write failed", errno);
        if (ownsFd_ && ::close(fd_) != 0 && ok) ok = Fail("write failed", errno);
        fd_ = -1;
        return ok;
    }
    if (ok && options_.durable && ::fsync(fd_) != 0) ok = Fail("write failed", errno);
    if (::close(fd_) != 0 && ok) ok = Fail("write failed", errno);
    fd_ = -1;
    if (ok) {
        int result;
        if (options_.replace) {
            result = ::rename(temp_.c_str(), target_.c_str());
        } else {
            // Checked at Open, but another program may have made the name since.
            result = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
            if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
                result = ::link(temp_.c_str(), target_.c_str());
                if (result == 0) ::unlink(temp_.c_str());
            }
        }
        if (result != 0) ok = errno == EEXIST ? Fail("already exists", 0) : Fail("cannot replace", errno);
    }
    if (!ok) ::unlink(temp_.c_str());
    Unregister();
    temp_.clear();
    return ok;
}

void OutputFile::Abandon() {
    // After Commit fd_ is -1, so the destructor does nothing to a finished file.
    if (fd_ < 0) return;
    buffer_.clear();
    if (ownsFd_) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        Unregister();
        temp_.clear();
    }
}

void OutputFile::RemoveTemporaries() {
    // Only atomic loads and unlink are used, because a signal handler may not allocate memory or
    // take locks.
    for (auto& slot : gTemporaries) {
        if (const char* path = slot.load()) ::unlink(path);
    }
}

}  // namespace quillo
