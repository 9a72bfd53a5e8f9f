/*
 * Keeps a live connection to a DVR on a worker thread. Run asks a lookup service for the address
 * if so configured, connects, logs in, then feeds the received bytes to the splitter, which is
 * built on the video and audio queues and hands control messages back through OnControl. The
 * exchange methods return false on failure, and loginClosed_ and lookupUnresolved_ help Run choose
 * between another attempt and ending the run. configMutex_ guards target, digest, callbacks and
 * error text; socketMutex_ keeps the DVR socket open while another thread sends a key. A run wipes
 * the digest when it ends, so a later Start needs a new Configure call first.
 */
#include "net/NetworkSession.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/Protocol.h"
#include "net/Socket.h"

namespace quillo {

namespace {
// Overwrites secrets in a way the compiler may not drop as a dead store.
void Wipe(void* data, size_t length) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (length--) *p++ = 0;
}
}  // namespace

// The queues get their buffers before the control handler is set, and the handler receives this
// object as its context, which OnControl casts back.
NetworkSession::NetworkSession(Clock& clock)
    : clock_(clock), splitter_(videoQueue_, audioQueue_), receiveBuffer_(std::make_unique<uint8_t[]>(kReceiveBytes)) {
    videoQueue_.Init(kVideoBufferBytes, kQueueBuffers);
    audioQueue_.Init(kAudioBufferBytes, kQueueBuffers);
    splitter_.SetControlHandler(&NetworkSession::OnControl, this);
}

// The thread has to end before the digest and the other members go away. Wiping again here covers
// a session that was configured but never started.
NetworkSession::~NetworkSession() {
    Stop();
    WipeDigest();
}

void NetworkSession::SetNotifyCallback(NotifyCallback notify) {
    std::lock_guard<std::mutex> lock(configMutex_);
    notify_ = std::move(notify);
}

void NetworkSession::SetStateCallback(StateCallback callback) {
    std::lock_guard<std::mutex> lock(configMutex_);
    stateCallback_ = std::move(callback);
}

// The new state is stored first, so a callback that reads it sees the value it was called with.
// The callback is copied and then called with configMutex_ released: it may call getters such as
// GetDvrAddress, which take the same mutex and would otherwise deadlock.
void NetworkSession::SetState(int state) {
    state_.store(state);
    StateCallback callback;
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        callback = stateCallback_;
    }
    if (callback) callback(state);
}

bool NetworkSession::ConfigureDirect(const std::string& address, uint32_t port, const std::string& password) {
    std::lock_guard<std::mutex> lock(configMutex_);
    useLookup_ = false;
    dvrAddress_ = address;
    // Only the low 16 bits count: 65537 becomes port 1.
    dvrPort_ = uint16_t(port & 0xFFFF);
    // The session stores the digest made from the password, not the password text.
    net::PasswordDigestHex(password, digest_);
    digestSet_ = true;
    return true;
}

bool NetworkSession::ConfigureLookup(const std::string& lookupAddress, uint16_t lookupPort, const std::string& dvrId,
                                     const std::string& password) {
    std::lock_guard<std::mutex> lock(configMutex_);
    useLookup_ = true;
    lookupAddress_ = lookupAddress;
    lookupPort_ = lookupPort;
    dvrId_ = dvrId;
    net::PasswordDigestHex(password, digest_);
    digestSet_ = true;
    return true;
}

// Returns false when no digest is set, which is the case before the first Configure call and again
// after a run has ended.
bool NetworkSession::Start() {
    // A run that ended by itself leaves a thread that still counts as running; it is stopped here
    // so that a new one can start.
    if (IsRunning() && runEnded_.load()) WorkerThread::Stop();
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        if (!digestSet_) return false;
    }
    runEnded_.store(false);
    return WorkerThread::Start(ThreadPriority::AboveNormal);
}

bool NetworkSession::Stop() { return WorkerThread::Stop(); }

// Clearing digestSet_ along with the bytes keeps Start from logging in with a zeroed digest.
void NetworkSession::WipeDigest() {
    std::lock_guard<std::mutex> lock(configMutex_);
    Wipe(digest_, sizeof digest_);
    digestSet_ = false;
}

std::string NetworkSession::GetLastErrorText() const {
    std::lock_guard<std::mutex> lock(configMutex_);
    return lastError_;
}

std::string NetworkSession::GetDvrAddress() const {
    std::lock_guard<std::mutex> lock(configMutex_);
    return dvrAddress_;
}

uint16_t NetworkSession::GetDvrPort() const {
    std::lock_guard<std::mutex> lock(configMutex_);
    return dvrPort_;
}

// An index outside 0 to 3 gives 0, which can't be told apart from a reported 0.
uint16_t NetworkSession::GetStatusValue(int index) const {
    return index >= 0 && index < 4 ? statusValues_[index].load() : 0;
}

void NetworkSession::SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(configMutex_);
    lastError_ = text;
}

void NetworkSession::SetSocketError(int error) { SetError(net::SocketErrorText(error)); }

// Called on the session's thread. As in SetState, the callback runs without the mutex, so it may
// call back into the session.
void NetworkSession::Notify(LiveNotification message) {
    NotifyCallback notify;
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        notify = notify_;
    }
    if (notify) notify(message);
}

bool NetworkSession::SendKey(int code) {
    uint8_t message[net::kKeyMessageBytes];
    net::BuildKeyMessage(code, message);
    // Held over both the check and the send: CloseData takes the same lock, so the descriptor
    // can't be closed, and its number reused, between the two.
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (!loggedIn_.load() || dataSocket_ < 0) return false;
    // MSG_DONTWAIT: the caller is the UI thread; a DVR that stopped reading
    // must not freeze it (nor hold up a close waiting on this lock).
    const ssize_t sent = send(dataSocket_, message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A message that went out only in part counts as a failure.
    return sent == ssize_t(sizeof message);
}

// Clearing loggedIn_ under the lock keeps SendKey from seeing a login on a closed socket. It also
// makes Run connect and log in again on its next pass.
void NetworkSession::CloseData() {
    std::lock_guard<std::mutex> lock(socketMutex_);
    net::CloseSocket(dataSocket_);
    loggedIn_.store(false);
}

void NetworkSession::CloseLookup() { net::CloseSocket(lookupSocket_); }

// Waits up to ms, in slices of at most kConnectPollMs, so that a stop request is noticed between
// slices. The remaining time is worked out anew on each pass, so an interrupted poll doesn't
// lengthen the wait.
NetworkSession::Wait NetworkSession::WaitReadable(int fd, uint32_t ms) {
    const uint32_t t0 = Now();
    for (;;) {
        if (StopRequested()) return Wait::kStopped;
        const uint32_t elapsed = TicksSince(t0, Now());
        if (elapsed >= ms) return Wait::kTimedOut;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, int(std::min(ms - elapsed, kConnectPollMs)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Wait::kError;
        }
        // A hang-up or socket error counts as ready too: the recv that follows then reports what
        // happened.
        if (r > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR)) ? Wait::kReady : Wait::kError;
    }
}

// Opens a TCP connection to the DVR or the lookup service and leaves its descriptor in dataSocket_
// or lookupSocket_. Connecting is non-blocking, so that a stop request or the time limit can end
// an attempt that the system would keep trying for much longer.
bool NetworkSession::Connect(Target target) {
    const bool dvr = target == Target::kDvr;
    int& fd = dvr ? dataSocket_ : lookupSocket_;
    // A socket still open is treated as an error, but it is closed as well, so the next attempt
    // finds the way clear.
    if (fd >= 0) {
        SetError(net::kTextAlreadyConnected);
        if (dvr) {
            CloseData();
        } else {
            CloseLookup();
        }
        return false;
    }

    std::string host;
    uint16_t port;
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        host = dvr ? dvrAddress_ : lookupAddress_;
        port = dvr ? dvrPort_ : lookupPort_;
    }
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    if (!net::ResolveHost(host, port, false, StopEvent(), address, addressLength)) {
        // A DVR's name may come back (a dynamic name); the lookup service's is
        // asked once, and there is nothing to wait for.
        if (!dvr && !StopRequested()) {
            lookupUnresolved_ = true;
            SetError("Cannot resolve the lookup service's address " + host + ".");
        }
        return false;
    }

    const int s = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        SetSocketError(errno);
        return false;
    }
    {
        // SendKey reads dataSocket_ under this lock from another thread. It sends nothing yet,
        // because loggedIn_ stays false until the login is accepted.
        std::lock_guard<std::mutex> lock(socketMutex_);
        fd = s;
    }
    // A failed attempt closes its socket, so that the next attempt starts afresh.
    auto fail = [&](int error) {
        // An error of 0 means the time limit or a stop: the earlier error text is left as it was.
        if (error) SetSocketError(error);
        if (dvr) {
            CloseData();
        } else {
            CloseLookup();
        }
        return false;
    };

    const uint32_t t0 = Now();
    // EINPROGRESS is the normal result on a non-blocking socket; the loop below waits for the
    // outcome.
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0 && errno != EINPROGRESS)
        return fail(errno);
    while (!StopRequested()) {
        pollfd p{s, POLLIN | POLLOUT, 0};
        const int r = poll(&p, 1, int(kConnectPollMs));
        if (r == 0) {
            if (TicksSince(t0, Now()) > timeoutMs_.load()) return fail(0);
            continue;
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        int error = 0;
        socklen_t length = sizeof error;
        // An event from poll only says that the attempt is over. SO_ERROR tells whether it
        // succeeded: 0 for connected, otherwise the reason, such as ECONNREFUSED.
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(errno);
        if (error != 0) return fail(error);
        // The exchanges expect a blocking socket: they treat a send that takes fewer bytes than
        // the whole request as a failure.
        if (!net::SetBlocking(s, true)) return fail(errno);
        return true;
    }
    fail(0);
    if (!dvr) lookupDone_ = false;
    return false;
}

// Sends the DVR's id and collects the answer, which may arrive in pieces, until ParseLookupReply
// accepts or rejects it. On success the address and port replace dvrAddress_ and dvrPort_, where
// Connect picks them up for the DVR. The lookup socket is closed on every way out.
bool NetworkSession::LookupExchange() {
    uint8_t request[net::kLookupRequestBytes];
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        net::BuildLookupRequest(dvrId_, request);
    }
    auto fail = [&]() {
        CloseLookup();
        lookupDone_ = false;
        return false;
    };
    if (send(lookupSocket_, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) {
        SetSocketError(errno);
        return fail();
    }
    uint8_t* const reply = receiveBuffer_.get();
    size_t filled = 0;
    const uint32_t t0 = Now();
    while (!StopRequested()) {
        // Once part of a reply is in, the rest is given a short while only.
        const Wait w = WaitReadable(lookupSocket_, filled ? kPartialReplyMs : kReplyWaitMs);
        if (w == Wait::kError || w == Wait::kStopped) return fail();
        if (w == Wait::kTimedOut) {
            if (filled) {
                SetError(net::kTextLookupError);
                return fail();
            }
            // With nothing received, the wait is repeated in rounds of kReplyWaitMs until
            // timeoutMs_ has passed since the request.
            if (TicksSince(t0, Now()) > timeoutMs_.load()) {
                SetError(net::kTextNoResponse);
                return fail();
            }
            continue;
        }
        const ssize_t n = recv(lookupSocket_, reply + filled, kReplyReadBytes - filled, 0);
        if (n <= 0) {
            SetError(net::kTextLookupError);
            return fail();
        }
        filled += size_t(n);
        std::string address;
        uint16_t port = 0;
        // The whole reply so far is parsed again after each read, so a reply split at any byte is
        // handled.
        const net::LookupReply r = net::ParseLookupReply(reply, filled, address, port);
        if (r == net::LookupReply::kIncomplete) continue;
        if (r == net::LookupReply::kError) {
            SetError(net::kTextLookupError);
            return fail();
        }
        {
            std::lock_guard<std::mutex> lock(configMutex_);
            dvrAddress_ = address;
            dvrPort_ = port;
        }
        lookupDone_ = true;
        CloseLookup();
        return true;
    }
    return fail();
}

// Sends the digest and reads replies until the DVR accepts or refuses, or time runs out. Each
// failure closes the socket. loginClosed_ is set when the connection itself failed, and Run may
// then try again; a refusal, a malformed reply or a timeout leaves it false and ends the run.
bool NetworkSession::LoginExchange() {
    uint8_t request[net::kLoginRequestBytes];
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        net::WriteControlHeader(request, net::kLoginRequestBytes, net::kLoginRequest);
        std::memcpy(request + net::kControlHeaderBytes, digest_, sizeof digest_);
    }
    loginClosed_ = false;
    const ssize_t sent = send(dataSocket_, request, sizeof request, MSG_NOSIGNAL);
    // Saved at once, because the calls that follow may change errno before it is reported.
    const int sendError = errno;
    // The request on the stack holds a copy of the digest, so it is wiped whether or not the send
    // worked.
    Wipe(request, sizeof request);
    if (sent != ssize_t(sizeof request)) {
        SetSocketError(sendError);
        loginClosed_ = true;
        CloseData();
        return false;
    }

    uint8_t* const reply = receiveBuffer_.get();
    size_t filled = 0;
    const uint32_t t0 = Now();
    auto fail = [&](const char* text) {
        if (text) SetError(text);
        CloseData();
        return false;
    };
    while (!StopRequested()) {
        const Wait w = WaitReadable(dataSocket_, filled ? kPartialReplyMs : kReplyWaitMs);
        if (w == Wait::kStopped) return fail(nullptr);
        if (w == Wait::kError) {
            loginClosed_ = true;
            return fail(nullptr);
        }
        if (w == Wait::kTimedOut) {
            if (filled) return fail(net::kTextLoginError);
            if (TicksSince(t0, Now()) > timeoutMs_.load()) return fail(net::kTextNoResponse);
            continue;
        }
        const ssize_t n = recv(dataSocket_, reply + filled, kReplyReadBytes - filled, 0);
        if (n <= 0) {
            // Closed (or reset) before the DVR said yes or no: a DVR that is
            // booting does this, and it says nothing about the password.
            loginClosed_ = true;
            return fail(net::kTextLoginError);
        }
        filled += size_t(n);
        // One read may hold a pending reply and what came after it.
        while (filled > 0) {
            uint16_t reason = 0;
            size_t consumed = 0;
            const net::LoginReply r = net::ParseLoginReply(reply, filled, reason, consumed);
            if (r == net::LoginReply::kIncomplete) break;
            if (r == net::LoginReply::kError) return fail(net::kTextLoginError);
            if (r == net::LoginReply::kRefused) return fail(net::RefusalText(reason));
            if (r == net::LoginReply::kAccepted) {
                // From here SendKey accepts keys, even before Run announces kConnectionLoggedIn.
                loggedIn_.store(true);
                // The live stream may follow the reply in the same read.
                if (consumed < filled) splitter_.Feed(reply + consumed, filled - consumed);
                return true;
            }
            // A pending reply is dropped and whatever followed it moves to the front. If 40 bytes
            // are in and the pending reply took 16, the other 24 are parsed next; if nothing is
            // left, the outer loop waits for more.
            std::memmove(reply, reply + consumed, filled - consumed);
            filled -= consumed;
        }
    }
    return fail(nullptr);
}

void NetworkSession::OnControl(void* context, const uint8_t* message, size_t length) {
    static_cast<NetworkSession*>(context)->HandleControl(message, length);
}

void NetworkSession::HandleControl(const uint8_t* message, size_t length) {
    const net::ControlEffect e = net::ReadControlMessage(message, length);
    if (e.kind == net::ControlEffect::kStatus) {
        // A report without values leaves the last four in place. Values and word are stored before
        // the notification, so a receiver that reads them on being told finds the new ones.
        if (e.hasValues)
            for (int i = 0; i < 4; ++i) statusValues_[i].store(e.values[i]);
        statusWord_.store(e.word);
        Notify(LiveNotification::kStatus);
    } else if (e.kind == net::ControlEffect::kDisconnect) {
        // The connection stays open after this notice; Run reconnects only when the DVR closes it
        // or falls silent.
        Notify(LiveNotification::kServerDisconnect);
    }
}

// Returns true when Run should go on. The closed socket has cleared loggedIn_, so Run's next pass
// logs in again, while lookupDone_ stays set and the address already looked up is used again.
bool NetworkSession::Reconnect() {
    CloseData();
    if (!autoReconnection_.load()) {
        SetState(kConnectionIdle);
        Notify(LiveNotification::kNoResponse);
        return false;
    }
    reconnects_.fetch_add(1);
    Pause(kReconnectPauseMs);
    return true;
}

// Each pass of the loop does the next step still missing: lookup, login, then one short poll for
// data. After a failure the code pauses and starts the pass again, or leaves the loop for the
// common clean-up at the end.
void NetworkSession::Run() {
    uint32_t lastReceived = Now();
    bool useLookup;
    {
        // The choice of lookup is fixed for the whole run, whereas Connect reads the address and
        // port anew on each attempt.
        std::lock_guard<std::mutex> lock(configMutex_);
        useLookup = useLookup_;
    }
    lookupDone_ = false;
    lookupUnresolved_ = false;
    reconnects_.store(0);
    while (!StopRequested()) {
        if (useLookup && !lookupDone_) {
            SetState(kConnectionLookupConnecting);
            if (!Connect(Target::kLookup)) {
                SetState(kConnectionIdle);
                // Only a lookup name that can't be resolved ends the run here; a refused or
                // timed-out connection is tried again after the pause.
                if (lookupUnresolved_) {
                    Notify(LiveNotification::kSessionEnded);
                    break;
                }
                Pause(kRetryPauseMs);
                continue;
            }
            SetState(kConnectionLookupWaiting);
            if (!LookupExchange()) {
                SetState(kConnectionIdle);
                // A stop is what the user asked for, not a failure to report.
                if (!StopRequested()) Notify(LiveNotification::kSessionEnded);
                break;
            }
            SetState(kConnectionLookupAnswered);
            lastReceived = Now();
        }
        if (!loggedIn_.load()) {
            SetState(kConnectionConnecting);
            if (!Connect(Target::kDvr)) {
                SetState(kConnectionIdle);
                Pause(kRetryPauseMs);
                continue;
            }
            SetState(kConnectionLoggingIn);
            if (!LoginExchange()) {
                SetState(kConnectionIdle);
                if (StopRequested()) break;
                // Closed before an answer: tried again after the pause, as after
                // a silence. A refusal, a wrong answer or no answer ends the run.
                if (loginClosed_ && autoReconnection_.load()) {
                    Pause(kReconnectPauseMs);
                    continue;
                }
                Notify(LiveNotification::kSessionEnded);
                break;
            }
            SetState(kConnectionLoggedIn);
            // Silence is measured from the login, so time spent connecting doesn't count against
            // the new connection.
            lastReceived = Now();
        }
        // The limit must be exceeded, not just reached: with timeoutMs_ at 5000, a gap of 5000 ms
        // passes and 5001 ms reconnects.
        if (TicksSince(lastReceived, Now()) > timeoutMs_.load() && loggedIn_.load() && dataSocket_ >= 0) {
            if (!Reconnect()) break;
            continue;
        }
        pollfd p{dataSocket_, POLLIN, 0};
        const int r = poll(&p, 1, 1);
        if (r < 0) continue;
        if (r == 0) {
            Pause(kIdleSleepMs);
            continue;
        }
        // Data is fed on and restarts the silence clock. EINTR, EAGAIN and EWOULDBLOCK just lead
        // to another pass; an end of stream or another error means that the connection is gone.
        const ssize_t n = recv(dataSocket_, receiveBuffer_.get(), kReceiveBytes, 0);
        if (n > 0) {
            splitter_.Feed(receiveBuffer_.get(), size_t(n));
            lastReceived = Now();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            // The DVR closed the connection (a reboot, a restart) or it broke:
            // no need to wait out the silence to know.
            SetState(kConnectionIdle);
            if (!Reconnect()) break;
        }
    }

    // A logout goes out only while a login stands, which is usually after a stop. When Reconnect
    // ended the run, CloseData has already cleared loggedIn_.
    if (loggedIn_.load() && dataSocket_ >= 0) {
        uint8_t logout[net::kLogoutMessageBytes];
        net::BuildLogoutMessage(logout);
        std::lock_guard<std::mutex> lock(socketMutex_);
        // MSG_DONTWAIT keeps a DVR that has stopped reading from holding up the stop; the logout
        // is then simply lost.
        send(dataSocket_, logout, sizeof logout, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    CloseData();
    CloseLookup();
    lookupDone_ = false;
    SetState(kConnectionIdle);
    WipeDigest();
    // Set last, once sockets and digest are dealt with, because Start takes it as the sign that
    // this thread can be stopped and replaced.
    runEnded_.store(true);
}

}  // namespace quillo
