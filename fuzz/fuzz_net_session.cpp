// The network session's loops against a scripted DVR on 127.0.0.1: the
// lookup exchange, the login, the live stream and the reconnections after a
// closed connection or a silence, with keys sent meanwhile. The script says
// what the DVR sends, when it reads and when it closes the connection; the
// session's clock is pushed on from here so that its time-outs pass at once,
// and its pauses between attempts pass on that clock too.
//
// Checks: the session ends when stopped (a hang is a time-out); it connects
// to nothing but the scripted DVR (a lookup answer always names it); the
// password never goes out in clear; frames it queues fit their buffers.
//
// Input: byte 0 flags (bit 0 through the lookup service, bit 1 automatic
// reconnection, bits 2-3 time-out), byte 1 a key to send once logged in,
// bytes 2-13 the lookup answer, then steps: a byte (low 2 bits: 0 send, 1
// read, 2 close the connection and take the next one, 3 send and close), a
// length byte, the bytes to send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "net/NetworkSession.h"
#include "net/Protocol.h"
#include "platform/Clock.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

constexpr const char kPassword[] = "fuzz-pass-4711";

struct Step {
    int kind;
    std::vector<uint8_t> bytes;
};

int Listen(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Waits up to ms for fd to be readable (or a connection to be there).
bool Ready(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

int Accept(int listener, const std::atomic<bool>& quit) {
    while (!quit.load()) {
        if (Ready(listener, 5)) return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return -1;
}

// Everything the session sent, to look for the password in it.
void Drain(int fd, std::vector<uint8_t>& got, int ms) {
    uint8_t buf[4096];
    while (Ready(fd, ms)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
        ms = 0;  // what is there already, no more waiting
    }
}

bool Contains(const std::vector<uint8_t>& hay, const char* needle) {
    const size_t n = std::strlen(needle);
    return std::search(hay.begin(), hay.end(), needle, needle + n) != hay.end();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        uint8_t lookup[net::kLookupReplyBytes];
        net::BuildLookupReply(0x7F000001, 8841, lookup);
        // A login accepted as a DVR accepts it, refused, and a stream with a status report.
        const std::vector<std::vector<uint8_t>> replies = {
            {0x30, 0x30, 0x31, 0x30, 0x30, 0x30, 0x38, 0x32, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30},
            {0x30, 0x30, 0x31, 0x30, 0x30, 0x30, 0x38, 0x32, 0x30, 0x30, 0x30, 0x31, 0x30, 0x30, 0x30, 0x35},
        };
        int n = 0;
        for (uint8_t flags : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3 | 4)}) {
            for (const auto& reply : replies) {
                std::vector<uint8_t> seed = {flags, 11};
                seed.insert(seed.end(), lookup, lookup + sizeof lookup);
                auto step = [&](int kind, const std::vector<uint8_t>& bytes) {
                    seed.push_back(static_cast<uint8_t>(kind));
                    seed.push_back(static_cast<uint8_t>(bytes.size()));
                    seed.insert(seed.end(), bytes.begin(), bytes.end());
                };
                step(1, {});
                step(0, reply);
                std::vector<uint8_t> frame = {0, 0, 1, 0xF9, 0, 0, 0, 1, 0, 0x20};
                frame.resize(60, 0x42);
                step(0, frame);
                step(0, {0x30, 0x30, 0x32, 0x30, 0x30, 0x30, 0x30, 0x38, 0x30, 0x30, 0x30, 0x31, 0x30, 0x30, 0x30,
                         0x32, 0x30, 0x30, 0x30, 0x33, 0x30, 0x30, 0x30, 0x34, 0x30, 0x30, 0x30, 0x35, 0x30, 0x30,
                         0x30, 0x30});
                step(1, {});
                step(2, {});
                step(1, {});
                step(3, reply);
                write("session" + std::to_string(n++), seed);
            }
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const int key = in.Byte();
    uint8_t answer[net::kLookupReplyBytes];
    for (uint8_t& b : answer) b = in.Byte();
    std::vector<Step> steps;
    while (!in.Empty() && steps.size() < 64) {
        Step s;
        s.kind = in.Byte() & 3;
        const size_t len = std::min<size_t>(in.Byte(), in.RestSize());
        s.bytes.assign(in.Rest(), in.Rest() + len);
        in.Skip(len);
        steps.push_back(std::move(s));
    }

    uint16_t dvrPort = 0, lookupPort = 0;
    const int dvr = Listen(dvrPort);
    const int lookup = Listen(lookupPort);
    FUZZ_CHECK(dvr >= 0 && lookup >= 0);
    // Whatever the answer says, it names the scripted DVR: nothing else is ever connected to.
    uint8_t here[net::kLookupReplyBytes];
    net::BuildLookupReply(0x7F000001, dvrPort, here);
    std::memcpy(answer + 4, here + 4, 6);

    std::atomic<bool> serverQuit{false}, quit{false}, scriptDone{false};
    std::vector<uint8_t> sent;  // by the session
    int lastConnection = -1;
    std::thread server([&] {
        if (flags & 1) {
            const int c = Accept(lookup, serverQuit);
            if (c >= 0) {
                Drain(c, sent, 20);
                ::send(c, answer, sizeof answer, MSG_NOSIGNAL);
                Drain(c, sent, 1);
                ::close(c);
            }
        }
        int c = -1;
        for (const Step& s : steps) {
            if (serverQuit.load()) break;
            if (c < 0 && (c = Accept(dvr, serverQuit)) < 0) break;
            if (s.kind == 0 || s.kind == 3) ::send(c, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
            // A read takes what the session sent, waiting only until it sends.
            if (s.kind == 1) Drain(c, sent, 2);
            if (s.kind >= 2) {
                Drain(c, sent, 1);
                ::close(c);
                c = -1;
            }
        }
        // The script's end is an end of stream for the session at once; what it
        // sends from here on (a key, its logout) is read once it has stopped.
        if (c >= 0) ::shutdown(c, SHUT_WR);
        lastConnection = c;
        scriptDone.store(true);
    });

    // One clock and one session for every input, as the viewer keeps one session
    // for every connection it makes: its queues are megabytes that a new session
    // would allocate (and ASan clear) for each input.
    static ManualClock clock(1000);
    static NetworkSession session(clock);
    static std::atomic<bool> ended{false};
    static std::vector<uint8_t> buffer(NetworkSession::kVideoBufferBytes);
    [[maybe_unused]] static const bool callback = [] {
        session.SetNotifyCallback([](LiveNotification message) {
            if (message == LiveNotification::kSessionEnded || message == LiveNotification::kNoResponse)
                ended.store(true);
        });
        return true;
    }();
    ended.store(false);
    std::thread ticker([&] {
        while (!quit.load()) {
            clock.Advance(40);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    session.SetTimeout(1000 + 2000 * ((flags >> 2) & 3));
    session.SetAutoReconnection(flags & 2);
    if (flags & 1) {
        session.ConfigureLookup("127.0.0.1", lookupPort, "dvr-1", kPassword);
    } else {
        session.ConfigureDirect("127.0.0.1", dvrPort, kPassword);
    }
    FUZZ_CHECK(session.Start());
    auto drainQueues = [] {
        for (FrameQueue* q : {&session.GetVideoQueue(), &session.GetAudioQueue()}) {
            QueueRecord r;
            r.data = buffer.data();
            r.capacity = static_cast<uint32_t>(buffer.size());
            while (q->Get(r)) FUZZ_CHECK(r.length <= q->BufferSize());
        }
    };
    bool keySent = false;
    // Past every time-out and pause a script can make the session wait out, the
    // run is over: on the session's clock, which the ticker pushes on.
    const uint32_t limit = clock.NowMs() + 60000;
    while (!scriptDone.load() && !ended.load() && int32_t(limit - clock.NowMs()) > 0) {
        const int state = session.GetConnectionState();
        FUZZ_CHECK(state >= kConnectionIdle && state <= kConnectionLookupAnswered);
        if (!keySent && session.IsLoggedIn()) keySent = session.SendKey(key) || true;
        drainQueues();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    FUZZ_CHECK(session.GetDvrAddress() == "127.0.0.1" || session.GetDvrAddress().empty());
    // The script is over: no more connections are taken, and those the session
    // makes from here on are refused at once instead of waiting for an answer.
    serverQuit.store(true);
    server.join();
    ::close(dvr);
    ::close(lookup);
    session.Stop();
    if (lastConnection >= 0) {
        Drain(lastConnection, sent, 0);
        ::close(lastConnection);
    }
    drainQueues();
    quit.store(true);
    ticker.join();
    FUZZ_CHECK(!Contains(sent, kPassword));
    return 0;
}
