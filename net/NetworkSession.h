#pragma once
// The program's one connection to a DVR.
//
// The session's thread connects (directly, or after asking the lookup service
// where the DVR is), logs in with the MD5 digest of the password, receives the
// live stream and cuts it into frames for the two queues, and keeps the
// connection alive: after more than the time-out of silence it drops the
// connection and connects and logs in again (or, with auto reconnection off,
// ends the session). A DVR that closes the connection (a reboot) is noticed at
// once and reconnected after the pause; with auto reconnection on, a
// connection closed before or during the login is tried again like a silence,
// while an explicit refusal (password, too many clients) still ends the
// session. Keys travel the other way on the same connection.
//
// Use (from the thread that owns the session; the playback engine does this):
//
//     NetworkSession session;
//     session.SetNotifyCallback([&](LiveNotification message) { /* post to the UI thread */ });
//     session.ConfigureDirect("127.0.0.1", 8841, password);
//     session.Start();
//     ... session.GetConnectionState() == kConnectionLoggedIn ...
//     ... take frames from GetVideoQueue() / GetAudioQueue() ...
//     session.SendKey(11);
//     session.Stop();   // logs out, closes, joins the thread
//
// Configure before every Start: the password is turned into its digest at
// once and not kept, and the digest is wiped when the run of the thread ends.
//
// The notify callback runs on the session's thread; it must only hand the
// message on (the main window posts it to its own thread).
//
// Stop returns within about 6 ms while receiving, 100 ms while connecting or
// waiting for a reply, and 100 ms while a host name is being resolved (the
// resolution itself is left to finish on its own).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/LiveNotification.h"
#include "net/FrameQueue.h"
#include "net/StreamSplitter.h"
#include "platform/Clock.h"
#include "platform/WorkerThread.h"

namespace quillo {

// Progress of the session's thread, as the status panel shows it.
enum ConnectionState : int {
    kConnectionIdle = 0,             // no thread, or between attempts
    kConnectionConnecting = 1,       // connecting to the DVR
    kConnectionLoggingIn = 2,        // login request sent, reply awaited
    kConnectionLoggedIn = 3,         // the live stream is flowing
    kConnectionLookupConnecting = 4, // connecting to the lookup service
    kConnectionLookupWaiting = 5,    // waiting for the lookup service's answer
    kConnectionLookupAnswered = 6,   // passed at once on to 1
};

class NetworkSession : public WorkerThread {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 7000;
    static constexpr uint32_t kVideoBufferBytes = uint32_t(kMaxFrameSize);
    static constexpr uint32_t kAudioBufferBytes = 4096;
    static constexpr uint32_t kQueueBuffers = 16;
    static constexpr size_t kReceiveBytes = 131072;
    static constexpr size_t kReplyReadBytes = 32768;
    static constexpr uint32_t kConnectPollMs = 100;
    static constexpr uint32_t kReplyWaitMs = 5000;
    static constexpr uint32_t kReconnectPauseMs = 1000;
    static constexpr uint32_t kIdleSleepMs = 5;
    // Between failed connection attempts: a refused connection fails at once,
    // and trying again at once would spin.
    static constexpr uint32_t kRetryPauseMs = 100;
    // Once the first bytes of a reply are in, how long the rest may take.
    static constexpr uint32_t kPartialReplyMs = 1000;

    using NotifyCallback = std::function<void(LiveNotification message)>;
    using StateCallback = std::function<void(int state)>;

    // clock: the tick count behind every time-out and pause (Stop ends a pause at once).
    explicit NetworkSession(Clock& clock = RealClock::Instance());
    ~NetworkSession() override;

    void SetNotifyCallback(NotifyCallback notify);
    // Told every connection state the thread passes through, in order, on the
    // session's thread (the same rules as the notify callback).
    void SetStateCallback(StateCallback callback);

    // Direct connection to address (host name, dotted IPv4 or IPv6 text) and port
    // (its low 16 bits). Returns true.
    bool ConfigureDirect(const std::string& address, uint32_t port, const std::string& password);
    // Through the lookup service at lookupAddress (numeric, or a name resolved
    // once; a name that does not resolve ends the run at once with the
    // session-ended notification) and lookupPort, asking for dvrId. Returns true.
    bool ConfigureLookup(const std::string& lookupAddress, uint16_t lookupPort, const std::string& dvrId,
                         const std::string& password);

    // Starts the session's thread at above-normal priority. False while a thread
    // runs, and when nothing was configured since the last run. A run that
    // ended by itself (failed login or lookup) needs no Stop before the next Start.
    bool Start();
    // Ends the thread (logging out first when logged in) and waits for it. Returns true.
    bool Stop();

    bool IsLoggedIn() const { return loggedIn_.load(); }
    // Sends one key message (code AND 0xFF). True only when all 16 bytes went out;
    // false when not logged in or the send failed. Never blocks on a full socket.
    bool SendKey(int code);

    void SetTimeout(uint32_t ms) { timeoutMs_.store(ms); }
    uint32_t GetTimeout() const { return timeoutMs_.load(); }
    // On (the default): a silence longer than the time-out reconnects. Off: it
    // ends the session with the no-response notification.
    void SetAutoReconnection(bool on) { autoReconnection_.store(on); }
    bool GetAutoReconnection() const { return autoReconnection_.load(); }

    int GetConnectionState() const { return state_.load(); }
    // Connections lost after a login and connected again since Start.
    uint32_t GetReconnectCount() const { return reconnects_.load(); }
    std::string GetLastErrorText() const;
    // The DVR address and port in use: after a lookup, the service's answer.
    std::string GetDvrAddress() const;
    uint16_t GetDvrPort() const;

    // The last status report: four values (type 8) and the status word (types 7 and 8).
    uint16_t GetStatusValue(int index) const;
    uint16_t GetStatusWord() const { return statusWord_.load(); }

    FrameQueue& GetVideoQueue() { return videoQueue_; }
    FrameQueue& GetAudioQueue() { return audioQueue_; }

protected:
    void Run() override;

private:
    enum class Target { kDvr, kLookup };
    enum class Wait { kReady, kTimedOut, kError, kStopped };

    bool Connect(Target target);
    bool LookupExchange();
    bool LoginExchange();
    // Waits up to ms for the socket to become readable, looking at the stop
    // event every kConnectPollMs.
    Wait WaitReadable(int fd, uint32_t ms);
    void CloseData();
    void CloseLookup();
    void SetError(const std::string& text);
    void SetSocketError(int error);
    void Notify(LiveNotification message);
    void SetState(int state);
    // A logged-in connection was lost (silence, or closed by the DVR): true when
    // the run goes on (pause, then connect again); false when it ends.
    bool Reconnect();
    void WipeDigest();
    static void OnControl(void* context, const uint8_t* message, size_t length);
    void HandleControl(const uint8_t* message, size_t length);
    uint32_t Now() { return clock_.NowMs(); }
    // The pauses between attempts and while idle, on the session's clock, ended by Stop.
    void Pause(uint32_t ms) { clock_.WaitMs({&StopEvent()}, ms); }

    Clock& clock_;
    FrameQueue videoQueue_;
    FrameQueue audioQueue_;
    StreamSplitter splitter_;
    std::unique_ptr<uint8_t[]> receiveBuffer_;

    // Written by the owner's thread before Start, read by the session thread.
    mutable std::mutex configMutex_;
    std::string dvrAddress_;
    uint16_t dvrPort_ = 0;
    char digest_[32] = {};
    bool digestSet_ = false;
    bool useLookup_ = false;
    std::string lookupAddress_;
    uint16_t lookupPort_ = 0;
    std::string dvrId_;
    std::string lastError_;
    NotifyCallback notify_;
    StateCallback stateCallback_;

    // The data socket is closed under this lock, and keys are sent under it,
    // so a key never goes out on a socket being closed.
    std::mutex socketMutex_;
    int dataSocket_ = -1;
    int lookupSocket_ = -1;
    bool lookupDone_ = false;
    // The last login exchange failed because the connection closed (or broke),
    // not because the DVR said no.
    bool loginClosed_ = false;
    // The lookup service's name did not resolve.
    bool lookupUnresolved_ = false;

    std::atomic<bool> runEnded_{false};
    std::atomic<bool> loggedIn_{false};
    std::atomic<int> state_{kConnectionIdle};
    std::atomic<uint32_t> reconnects_{0};
    std::atomic<uint32_t> timeoutMs_{kDefaultTimeoutMs};
    std::atomic<bool> autoReconnection_{true};
    std::atomic<uint16_t> statusValues_[4] = {};
    std::atomic<uint16_t> statusWord_{0};
};

}  // namespace quillo
