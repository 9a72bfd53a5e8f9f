#include "net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace quillo::net {

std::string SocketErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("Unknown error");
}

namespace {
// Takes the first IPv4 entry, wherever it stands in the list, and falls back to the first IPv6
// entry. Other families are passed over, and a list without either gives false.
bool PickAddress(const addrinfo* list, uint16_t port, sockaddr_storage& out, socklen_t& outLength) {
    const addrinfo* chosen = nullptr;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            chosen = a;
            break;
        }
        if (a->ai_family == AF_INET6 && !chosen) chosen = a;
    }
    if (!chosen || chosen->ai_addrlen > sizeof out) return false;
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, chosen->ai_addr, chosen->ai_addrlen);
    outLength = socklen_t(chosen->ai_addrlen);
    // The lookups pass no service name, so the port has to be filled in here, in the field of the
    // chosen family and in network byte order.
    if (out.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in&>(out).sin_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in6&>(out).sin6_port = htons(port);
    }
    return true;
}

// What a resolver could ever find (RFC 1123 labels, underscores allowed as
// resolvers do): anything else is refused without asking one.
bool IsHostName(const std::string& host) {
    if (host.size() > 253) return false;
    size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok || ++label > 63) return false;
    }
    return true;
}

// Shared by ResolveHost and its helper thread. Whichever lets go last runs the destructor, so the
// address list is freed even when the caller has stopped waiting.
struct Resolution {
    std::string host;
    ManualResetEvent done;
    addrinfo* result = nullptr;
    int status = EAI_FAIL;
    ~Resolution() {
        if (result) freeaddrinfo(result);
    }
};
}  // namespace

bool ResolveHost(const std::string& host, uint16_t port, bool numericOnly, const ManualResetEvent& stop,
                 sockaddr_storage& out, socklen_t& outLength) {
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
        const bool ok = PickAddress(list, port, out, outLength);
        freeaddrinfo(list);
        return ok;
    }
    if (numericOnly || !IsHostName(host)) return false;

    // getaddrinfo cannot be interrupted; the helper owns its share of the
    // state, so giving up on it leaves nothing dangling.
    auto job = std::make_shared<Resolution>();
    job->host = host;
    try {
        std::thread([job] {
            addrinfo h{};
            h.ai_family = AF_UNSPEC;
            h.ai_socktype = SOCK_STREAM;
            job->status = getaddrinfo(job->host.c_str(), nullptr, &h, &job->result);
            job->done.Set();
        }).detach();
    } catch (...) {
        return false;
    }
    if (WaitAny({&stop, &job->done}, ManualResetEvent::kInfinite) != 1) return false;
    return job->status == 0 && PickAddress(job->result, port, out, outLength);
}

bool SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

// Sets the caller's variable to -1, so a second call does nothing and cannot close a descriptor
// number that has since been reused.
void CloseSocket(int& fd) {
    if (fd < 0) return;
    shutdown(fd, SHUT_RDWR);
    close(fd);
    fd = -1;
}

bool SendAll(int fd, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error return instead of a
        // SIGPIPE, which would end the process by default.
        const ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // On a non-blocking socket a full send buffer also ends here, so false can mean that part
        // of the data went out.
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

int ListenLoopback(uint16_t port, int backlog, uint16_t& boundPort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // getsockname reads back the port actually bound, which matters when port is 0 and the system
    // picks one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // close may change errno, so the cause of the failure is kept across it for the caller.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

}  // namespace quillo::net
