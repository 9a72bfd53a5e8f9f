#include "platform/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// Follows symbolic links from name to the file they end at (which need not
// exist). False with errno set when a link cannot be read or there are too many.
bool FollowLinks(const std::string& name, std::string& target, struct stat& st, bool& exists) {
    target = name;
    for (int links = 0;; ++links) {
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return true;
        }
        if (links == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        target = link[0] == '/' ? link : Folder(target) + "/" + link;
    }
}

// A name for the temporary next to the target that no one else uses.
std::string TemporaryName(const std::string& target, unsigned attempt) {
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

std::string SystemReason(int err) {
    std::string s = std::strerror(err);
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

OutputFile::~OutputFile() { Abandon(); }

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

    if (NamesStandardOutput(name)) {
        fd_ = STDOUT_FILENO;
        ownsFd_ = false;
        standardOutput_ = true;
        target_ = name;
        struct stat st {};
        const int flags = ::fcntl(fd_, F_GETFL);
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (::fstat(fd_, &st) != 0 || flags < 0) {
            fd_ = -1;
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
    if (!FollowLinks(name, target_, st, exists)) return Fail("cannot create", errno);
    if (exists) {
        if (S_ISDIR(st.st_mode)) return Fail("is a directory", 0);
        if (S_ISBLK(st.st_mode)) return Fail("is a block device (not written to)", 0);
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
            return Fail("not a file that can be written", 0);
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
    } else if (target_.back() == '/') {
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
    written_ += length;
    if (buffer_.size() + length <= kBufferBytes) {
        buffer_.insert(buffer_.end(), p, p + length);
        return true;
    }
    if (!Flush()) return false;
    if (length >= kBufferBytes) return WriteAll(p, length);
    buffer_.insert(buffer_.end(), p, p + length);
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t length) {
    if (fd_ < 0 || !seekable_) return false;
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
    struct statvfs vfs {};
    if (fd_ < 0 || ::fstatvfs(fd_, &vfs) != 0) return false;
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
    for (auto& slot : gTemporaries) {
        if (const char* path = slot.load()) ::unlink(path);
    }
}

}  // namespace quillo
