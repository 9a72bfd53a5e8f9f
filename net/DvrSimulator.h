#pragma once
// A DVR on 127.0.0.1, for trying the live view without a DVR and for the tests.
//
// It listens for the viewer on one port (and, when asked, acts as the lookup
// service on another), checks the login digest, then streams live type-2
// pictures with sound at the recording's pace: pictures of a TVF recording,
// re-headered, or synthesized ones. It mixes in status reports, answers keys
// (a status report carrying the key code; channel keys switch the camera of a
// recording), and can play a scenario: each refusal, a pending reply, no
// reply, a damaged reply, silence, a stall, a disconnect notice, damaged
// frames and control messages, one byte per write.
//
// Up to maxViewers viewers are served at once, each on its own thread; a
// further login is refused as too many clients.
//
//     DvrSimulatorOptions o;
//     o.password = "1234";
//     o.scenario = DvrScenario::kAccept;
//     DvrSimulator sim(o);
//     std::string error;
//     if (!sim.Start(error)) ...;
//     session.ConfigureDirect("127.0.0.1", sim.Port(), "1234");
//     ...
//     sim.Stop();
//     DvrSimulatorSummary s = sim.Summary();
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillo {

enum class DvrScenario {
    kAccept,             // log in, stream, status reports now and then
    kRefuseTooMany,      // reply type 2, reason 1
    kRefusePassword,     // reply type 2, reason 2 (also what a wrong password gets)
    kRefuseNetwork,      // reply type 4, reason 3
    kRefuseUnknown,      // reply type 2, reason 9
    kPendingAccept,      // type 1, then after pendingMs type 3
    kPendingForever,     // type 1, then nothing
    kNoReply,            // nothing after the login request
    kGarbageReply,       // a reply that is no control message
    kShortReply,         // the first 6 bytes of a reply, then nothing
    kSilenceAfterLogin,  // accepts, then sends nothing
    kStallReconnect,     // the first connection stalls after eventAfterFrames frames, later ones stream
    kDisconnectNotice,   // a disconnect notice after eventAfterFrames frames, then streams on
    kOversizeFrames,     // every tenth picture is followed by a 200,000-byte one
    kLongControl,        // control messages of 2,000 bytes between frames
    kOneBytePerWrite,    // everything written one byte at a time
    kControlInPicture,   // a status report in the middle of every fifth picture
    kLookupNoReply,      // the lookup service answers nothing
    kLookupGarbage,      // the lookup service answers without its magic
    kLookupShort,        // the lookup service answers 6 bytes
    kReboot,             // the first connection closes after eventAfterFrames frames (the DVR
                         // reboots); for rebootMs every connection is then accepted and closed,
                         // alternately before and after the login request; then it streams again
    kQuietSound,         // synthesized sound is silence and quiet hiss (samples 0x7A-0x86)
};

// "accept", "refuse-too-many", ... (the names the command line takes).
const char* DvrScenarioName(DvrScenario scenario);
bool DvrScenarioFromName(const std::string& name, DvrScenario& out);
std::vector<std::string> DvrScenarioNames();

struct DvrSimulatorOptions {
    uint16_t port = 0;           // 0: any free port
    std::string password;        // what the login digest must be made from
    bool lookup = false;         // also serve the lookup service
    uint16_t lookupPort = 0;     // 0: any free port
    std::string dvrId = "DVR000";
    std::string streamPath;      // a TVF recording; empty: synthesized pictures
    int streamCodec = 6;         // codec type of the recording
    DvrScenario scenario = DvrScenario::kAccept;
    uint32_t frameLimit = 0;     // frames sent per connection, 0: no limit
    double pace = 1.0;           // 1: the recording's pace, 2: twice as fast, 0: as fast as the socket takes
    bool audio = true;           // sound frames (synthesized: a tone; recording: its channel-0 sound)
    uint32_t statusEveryMs = 1000;  // 0: no status reports of its own
    uint32_t pendingMs = 2000;
    uint32_t eventAfterFrames = 30;
    bool recordFrames = false;   // keep every frame sent, for comparison (tests)
    uint32_t maxViewers = 4;
    uint32_t rebootMs = 3000;    // kReboot: how long connections are closed
};

// A frame as the viewer's queues should hold it: a picture with its start code,
// or the samples of a sound frame.
struct DvrSentFrame {
    bool video = true;
    std::vector<uint8_t> bytes;
};

struct DvrSimulatorSummary {
    uint64_t connections = 0;
    uint64_t logins = 0;         // logins accepted
    uint64_t refusals = 0;
    uint64_t lookups = 0;
    uint64_t logouts = 0;        // logout messages received
    uint64_t framesSent = 0;
    uint64_t closedWhileRebooting = 0;  // kReboot: connections accepted and closed
    std::vector<int> keys;       // key codes received, in order
    uint32_t viewers = 0;        // logged in at the time of the summary
};

class DvrSimulator {
public:
    explicit DvrSimulator(DvrSimulatorOptions options);
    ~DvrSimulator();
    DvrSimulator(const DvrSimulator&) = delete;
    DvrSimulator& operator=(const DvrSimulator&) = delete;

    // Opens the listening sockets (and the recording) and starts serving.
    // false with a reason in error.
    bool Start(std::string& error);
    // Closes every connection and joins the threads.
    void Stop();

    uint16_t Port() const { return port_; }
    uint16_t LookupPort() const { return lookupPort_; }
    DvrSimulatorSummary Summary() const;
    // kReboot: when the DVR came back (serves logins again); the epoch while it has not.
    std::chrono::steady_clock::time_point BackAt() const;
    // Frames sent on each connection so far (with recordFrames), connection by connection.
    std::vector<std::vector<DvrSentFrame>> SentFrames() const;
    // The raw bytes of the last control message of each kind the viewer sent
    // (login request, key message, logout message), for checking what went out.
    std::vector<std::vector<uint8_t>> ReceivedMessages() const;

private:
    class Connection;
    void AcceptLoop();
    void LookupLoop();
    void Serve(int fd);
    bool WakeRequested() const { return stopping_.load(); }

    DvrSimulatorOptions options_;
    char digest_[32] = {};
    int listenFd_ = -1;
    int lookupFd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    uint16_t lookupPort_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    // Connection threads; finished ones are joined as new viewers come.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
    uint32_t viewers_ = 0;  // logged in now (under mutex_)
    // kReboot (under mutex_): when the reboot began and when it ends.
    std::chrono::steady_clock::time_point rebootFrom_{}, backAt_{};
    std::thread lookupThread_;

    mutable std::mutex mutex_;
    DvrSimulatorSummary summary_;
    std::vector<std::vector<DvrSentFrame>> sent_;
    std::vector<std::vector<uint8_t>> received_;
};

}  // namespace quillo
