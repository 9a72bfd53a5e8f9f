/*
 * Plays the DVR's side of the viewer protocol on loopback ports, streaming a generated scene or a
 * recording and misbehaving as the chosen scenario asks. One thread accepts viewers and gives each
 * a worker running Serve, which checks the login, picks a Program and sends its frames when they
 * fall due; a second thread can answer lookup requests. Connection wraps one socket: Pump reads
 * and parses what arrived and leaves logins and keys for Serve to collect. Counters, sent frames
 * and received messages are shared between threads under mutex_. Stop wakes and joins the threads
 * before it closes the descriptors they poll.
 */
#include "net/DvrSimulator.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "codec/DemoScene.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
#include "net/Protocol.h"
#include "net/Socket.h"
#include "stream/FrameSource.h"

namespace quillo {

namespace {

struct ScenarioEntry {
    DvrScenario scenario;
    const char* name;
};
// The single source for both directions of the name lookup and for the list of names, which comes
// out in this order. A scenario without an entry here still runs, but its name reads "?" and it
// cannot be chosen by name.
constexpr ScenarioEntry kScenarios[] = {
    {DvrScenario::kAccept, "accept"},
    {DvrScenario::kRefuseTooMany, "refuse-too-many"},
    {DvrScenario::kRefusePassword, "refuse-password"},
    {DvrScenario::kRefuseNetwork, "refuse-network"},
    {DvrScenario::kRefuseUnknown, "refuse-unknown"},
    {DvrScenario::kPendingAccept, "pending-accept"},
    {DvrScenario::kPendingForever, "pending-forever"},
    {DvrScenario::kNoReply, "no-reply"},
    {DvrScenario::kGarbageReply, "garbage-reply"},
    {DvrScenario::kShortReply, "short-reply"},
    {DvrScenario::kSilenceAfterLogin, "silence-after-login"},
    {DvrScenario::kStallReconnect, "stall-reconnect"},
    {DvrScenario::kDisconnectNotice, "disconnect-notice"},
    {DvrScenario::kOversizeFrames, "oversize-frames"},
    {DvrScenario::kLongControl, "long-control"},
    {DvrScenario::kOneBytePerWrite, "one-byte-per-write"},
    {DvrScenario::kControlInPicture, "control-in-picture"},
    {DvrScenario::kLookupNoReply, "lookup-no-reply"},
    {DvrScenario::kLookupGarbage, "lookup-garbage"},
    {DvrScenario::kLookupShort, "lookup-short"},
    {DvrScenario::kReboot, "reboot"},
    {DvrScenario::kQuietSound, "quiet-sound"},
};

constexpr size_t kOversizeFrameBytes = 200000;
constexpr size_t kLongControlBytes = 2000;
// Bounds the wait for a login request, and also how long a "rebooting" connection is held open for
// one.
constexpr uint32_t kLoginWaitMs = 30000;

using Clock = std::chrono::steady_clock;

// Microseconds between pictures, cut to whole numbers: at 224 lines the two slow codecs get 33333,
// about 30 pictures a second, and the others half that interval.
uint32_t PictureIntervalUs(int codec, uint32_t height) {
    const bool slow = codec == kCodecZKA || codec == kCodecZKD;
    if (height == 224) return slow ? 33333 : 16666;
    return slow ? 25000 : 12500;
}

// Where the frames of one connection come from. Frames are handed out in wire
// form (start code first) with the time, from the connection's start, at which
// they are due.
class Program {
public:
    virtual ~Program() = default;
    // Replaces frame entirely. False means that nothing more will come; Serve then stops sending
    // but keeps the connection open.
    virtual bool Next(std::vector<uint8_t>& frame, bool& video, uint64_t& dueUs) = 0;
    // 0-based camera; the next picture of it is a key picture.
    virtual void SelectChannel(int channel) = 0;
};

// Runs two stream clocks, audioUs_ and videoUs_, and hands out whichever is behind, sound first on
// a tie. With sound on, the due times run: sound 0, picture 0, picture 33333, sound 50000, picture
// 66666, picture 99999, sound 100000.
class SynthProgram final : public Program {
public:
    static constexpr int kHeight = 224;
    static constexpr int kSampleRate = 16000;
    static constexpr uint32_t kAudioFrameUs = 50000;
    // 16000 / 20 = 800 samples last exactly the 50 ms of kAudioFrameUs. The two must change
    // together, or the sound drifts against its due times.
    static constexpr int kAudioSamples = kSampleRate / 20;
    // At 33333 us a picture this gives a key picture about every two seconds.
    static constexpr int kKeyEvery = 60;

    SynthProgram(bool audio, bool quiet)
        : audio_(audio), quiet_(quiet), scene_(640, kHeight, 7), picture_(scene_.PictureBytes()), recon_(scene_.PictureBytes()),
          out_(VideoEncoder::kMaxFrameBytes) {
        start_ = std::time(nullptr);
    }

    bool Next(std::vector<uint8_t>& frame, bool& video, uint64_t& dueUs) override {
        if (audio_ && audioUs_ <= videoUs_) {
            // Six header bytes come before the samples. Serve counts on exactly six when it strips
            // them from the recorded copy of a sound frame.
            frame.assign({0, 0, 1, kKindAudioFirst, 0, 0});
            for (int i = 0; i < kAudioSamples; ++i) {
                const double t = double(sample_++) / kSampleRate;
                if (quiet_) {
                    // Every other frame silent, the others a faint hiss around 0x80:
                    // runs such as 80 80 81 7B come up now and then.
                    noise_ = noise_ * 1103515245u + 12345u;
                    // The noise spans 0x7A to 0x86, so it cannot form a start code either. sample_
                    // has already been advanced here, so the switch comes one sample early: the
                    // last sample of the first frame (800 / 800 = 1) is already noise. noise_
                    // starts at 1 on each connection, which makes the sequence repeatable.
                    frame.push_back((sample_ / kAudioSamples) % 2 ? uint8_t(0x7A + (noise_ >> 16) % 13) : 0x80);
                    continue;
                }
                // Kept well inside 2..253: no 00 00 01 can appear in the samples.
                frame.push_back(uint8_t(128 + std::lround(60 * std::sin(2 * M_PI * 440 * t))));
            }
            video = false;
            dueUs = audioUs_;
            audioUs_ += kAudioFrameUs;
            return true;
        }
        // The scene and its clock text follow stream time rather than real time, so the pace
        // option changes how fast pictures are sent but not what they show.
        const uint64_t elapsedMs = videoUs_ / 1000;
        const std::time_t now = start_ + std::time_t(elapsedMs / 1000);
        std::tm tm{};
        localtime_r(&now, &tm);
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        scene_.Draw(channel_, elapsedMs, clock, picture_.data());
        PictureParams p;
        p.codecType = kCodecZKD;
        p.quantiser = 5;
        // forceKey_ is set at the start and on a camera change. It is cleared only after a
        // successful encode, so a failed one does not lose the request.
        p.key = forceKey_ || pictures_ % kKeyEvery == 0;
        p.sequence = uint16_t(pictures_);
        // An update picture is coded against the encoder's own reconstruction of the previous
        // picture, not against the drawn one, because the reconstruction is what a decoder will be
        // holding. The same buffer is passed for input and output, so it moves on with each
        // picture.
        p.previousYuv = p.key ? nullptr : recon_.data();
        p.reconstruction = recon_.data();
        const int n = encoder_.Encode(p, picture_.data(), 640, kHeight, out_.data(), out_.size());
        if (n <= 0) return false;
        forceKey_ = false;
        frame.assign(out_.begin(), out_.begin() + n);
        video = true;
        dueUs = videoUs_;
        videoUs_ += PictureIntervalUs(kCodecZKD, kHeight);
        ++pictures_;
        return true;
    }

    // Forces a key picture even when the camera stays the same, unlike the recording program,
    // which ignores such a request. After a real change recon_ still shows the old camera and is
    // no useful base for an update.
    void SelectChannel(int channel) override {
        channel_ = channel;
        forceKey_ = true;
    }

private:
    bool audio_;
    bool quiet_;
    uint32_t noise_ = 1;
    DemoScene scene_;
    VideoEncoder encoder_;
    std::vector<uint8_t> picture_;
    std::vector<uint8_t> recon_;
    std::vector<uint8_t> out_;
    std::time_t start_;
    int channel_ = 0;
    bool forceKey_ = true;
    uint32_t pictures_ = 0;
    uint64_t videoUs_ = 0;
    uint64_t audioUs_ = 0;
    uint64_t sample_ = 0;
};

// Pictures of a recording, one camera at a time, re-headered as live type-2
// pictures; sound of its audio channel 0. Loops at the end.
class RecordingProgram final : public Program {
public:
    RecordingProgram(bool audio, int codec) : audio_(audio), codec_(codec), buffer_(FrameSource::kBufferSize) {}

    // Looks through at most 4096 frames for one picture header the decoder accepts, then rewinds
    // so that Next begins at the first frame. Start calls this on a throwaway instance to report
    // errors early; Serve calls it again for each viewer, so each has its own read position.
    bool Open(const std::string& path, std::string& error) {
        if (!source_.Open(path, false)) {
            error = "cannot open " + path;
            return false;
        }
        source_.SetFormat(codec_);
        // The decoder is used only to read headers; no picture is decoded here. It has to know the
        // codec before ParseHeader can accept anything.
        decoder_.Reset(codec_);
        // A recording without a single picture cannot be served.
        for (int i = 0; i < 4096; ++i) {
            const size_t n = source_.ReadNext(buffer_.data());
            if (n == 0) break;
            if (!source_.IsAudio() && decoder_.ParseHeader(buffer_.data(), n)) {
                source_.Seek(0);
                return true;
            }
        }
        error = path + ": no picture in the recording";
        return false;
    }

    // Reads on until a frame passes the filters, rewinding at the end of the recording. The guard
    // of 1 << 20 reads stops an endless search when nothing qualifies, for instance when the
    // viewer picked a camera that the recording does not contain. A second empty read straight
    // after the rewind also ends the stream.
    bool Next(std::vector<uint8_t>& frame, bool& video, uint64_t& dueUs) override {
        for (int guard = 0; guard < 1 << 20; ++guard) {
            size_t n = source_.ReadNext(buffer_.data());
            if (n == 0) {
                source_.Seek(0);
                n = source_.ReadNext(buffer_.data());
                if (n == 0) return false;
            }
            const uint8_t* f = buffer_.data();
            if (source_.IsAudio()) {
                // The source hands out a sound frame's samples only.
                if (!audio_ || source_.GetChannel() != 0) continue;
                frame.assign({0, 0, 1, kKindAudioFirst, 0, 0});
                frame.insert(frame.end(), f, f + n);
                // Recordings may store their samples offset by 128 (their blocks
                // say so); live sound is plain unsigned 8-bit.
                if (source_.AudioIsOffset())
                    for (size_t i = 6; i < frame.size(); ++i) frame[i] ^= 0x80;
                video = false;
                // Sound takes the time at which the next picture is due and does not move the
                // clock itself.
                dueUs = nowUs_;
                return true;
            }
            if (!decoder_.ParseHeader(f, n)) continue;
            const uint64_t due = nowUs_;
            // The clock advances for each readable picture, before the camera filter, so skipped
            // cameras still take up their time. With two cameras alternating at spacing 0 and
            // 33333 us a picture, the chosen one is sent every 66666 us.
            nowUs_ += uint64_t(source_.GetPictureSpacing() + 1) * PictureIntervalUs(codec_, decoder_.Height());
            // Until the viewer picks a camera, the first readable picture decides which one is
            // shown.
            if (channel_ < 0) channel_ = decoder_.Channel();
            if (decoder_.Channel() != channel_) continue;
            // An update picture is useless without the picture it builds on, so after a camera
            // change the updates are dropped until a key picture of the new camera arrives.
            if (waitKey_ && !decoder_.IsKey()) continue;
            waitKey_ = false;
            // 00 00 01 F8/F9, key:1 quantiser:4 channel:3, a 16-bit sequence, the slices.
            const uint32_t slices = decoder_.SliceOffset(0);
            // The channel bits stay 0 whichever camera is shown. A key picture with quantiser 5
            // gets 0x80 | 5 << 3 = 0xA8 as its fifth byte. The sequence goes out high byte first,
            // counts only pictures handed out and wraps after 65535.
            frame.assign({0, 0, 1, uint8_t(decoder_.IsKey() ? kKindKeyPicture : kKindUpdatePicture),
                          uint8_t((decoder_.IsKey() ? 0x80 : 0) | (decoder_.Quantiser() & 15) << 3),
                          uint8_t(sequence_ >> 8), uint8_t(sequence_)});
            // SliceOffset(0) points at the first slice's start code, so the recording's own header
            // is dropped, whatever its length, and the slice data is copied unchanged.
            frame.insert(frame.end(), f + slices, f + n);
            ++sequence_;
            video = true;
            dueUs = due;
            return true;
        }
        return false;
    }

    // Choosing the camera already shown must not set waitKey_, or the picture would freeze until
    // the next key picture.
    void SelectChannel(int channel) override {
        if (channel == channel_) return;
        channel_ = channel;
        waitKey_ = true;
    }

private:
    bool audio_;
    int codec_;
    FrameSource source_;
    VideoDecoder decoder_;
    std::vector<uint8_t> buffer_;
    int channel_ = -1;
    bool waitKey_ = true;
    uint16_t sequence_ = 0;
    uint64_t nowUs_ = 0;
};

// Each word becomes four hex digits after the header, so five words add 20 bytes. The length field
// covers the header as well, which is also how Parse reads it.
std::vector<uint8_t> ControlMessage(uint16_t type, const std::vector<uint16_t>& words) {
    std::vector<uint8_t> m(net::kControlHeaderBytes + 4 * words.size());
    net::WriteControlHeader(m.data(), uint16_t(m.size()), type);
    for (size_t i = 0; i < words.size(); ++i)
        net::WordToHex(words[i], reinterpret_cast<char*>(m.data() + net::kControlHeaderBytes + 4 * i));
    return m;
}

}  // namespace

const char* DvrScenarioName(DvrScenario scenario) {
    for (const ScenarioEntry& e : kScenarios)
        if (e.scenario == scenario) return e.name;
    return "?";
}

// Leaves out untouched when the name is unknown.
bool DvrScenarioFromName(const std::string& name, DvrScenario& out) {
    for (const ScenarioEntry& e : kScenarios) {
        if (name == e.name) {
            out = e.scenario;
            return true;
        }
    }
    return false;
}

std::vector<std::string> DvrScenarioNames() {
    std::vector<std::string> names;
    for (const ScenarioEntry& e : kScenarios) names.emplace_back(e.name);
    return names;
}

// One viewer's connection: its socket, what it has sent, and writing that
// gives up when the simulator stops.
class DvrSimulator::Connection {
public:
    // The descriptor is only borrowed: the worker's lambda or LookupLoop closes it after the last
    // use of this object.
    Connection(DvrSimulator& sim, int fd, size_t index) : sim_(sim), fd_(fd), index_(index) {}

    // Reads what the viewer sent for up to ms; false once the viewer is gone or
    // the simulator stops.
    bool Pump(uint32_t ms) {
        // The remaining time is taken before each poll and the loop ends after a pass that had
        // none left, so Pump(0) still polls and reads once. Times are cut to whole milliseconds,
        // so the call can return slightly early; callers that need an exact moment check the clock
        // themselves.
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (sim_.WakeRequested()) {
                // What the viewer sent before the stop (a logout) still counts.
                uint8_t buffer[4096];
                ssize_t n;
                while ((n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                    in_.insert(in_.end(), buffer, buffer + n);
                Parse();
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p[2] = {{fd_, POLLIN, 0}, {sim_.wake_[0], POLLIN, 0}};
            const int r = poll(p, 2, int(std::max<int64_t>(0, left)));
            if (r < 0 && errno != EINTR) return false;
            // A hangup or error has to lead to recv as well, since its result is what tells this
            // loop that the viewer has gone.
            if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                uint8_t buffer[4096];
                const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
                if (n > 0) {
                    in_.insert(in_.end(), buffer, buffer + n);
                    Parse();
                }
            }
            if (left <= 0) return true;
        }
    }

    // Sends everything or returns false; a failure can leave part of the data sent. The socket is
    // non-blocking, so when its buffer is full this waits in poll, where the wake pipe can
    // interrupt it. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
    // SIGPIPE that would end the process.
    bool Write(const uint8_t* data, size_t length) {
        const bool oneByte = sim_.options_.scenario == DvrScenario::kOneBytePerWrite;
        while (length > 0) {
            const ssize_t n = send(fd_, data, oneByte ? 1 : length, MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                length -= size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            pollfd p[2] = {{fd_, POLLOUT, 0}, {sim_.wake_[0], POLLIN, 0}};
            if (poll(p, 2, 1000) < 0 && errno != EINTR) return false;
            if (sim_.WakeRequested()) return false;
        }
        return true;
    }
    bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }

    // Waits until the viewer leaves (or the simulator stops), still answering keys.
    void Idle() {
        while (Pump(100)) {
            if (!Answer()) return;
        }
    }

    // Status reports answering the keys that came in.
    bool Answer() {
        // One short report per key, oldest first, carrying the key's code. An entry is removed
        // before it is written, so it is not retried when the write fails. Only the connection's
        // own thread touches answers_, so no lock is needed.
        while (!answers_.empty()) {
            const int code = answers_.front();
            answers_.erase(answers_.begin());
            if (!Write(ControlMessage(net::kStatusShort, {uint16_t(code)}))) return false;
        }
        return true;
    }

    // Copies the login but does not clear it, so further calls succeed again with the latest
    // request.
    bool TakeLogin(std::vector<uint8_t>& out) {
        if (login_.empty()) return false;
        out = login_;
        return true;
    }
    // Hands the selection out once; -1 means none. If several camera keys came in since the last
    // call, only the last one counts.
    int TakeChannel() {
        const int c = channel_;
        channel_ = -1;
        return c;
    }
    size_t Index() const { return index_; }

private:
    void Parse() {
        for (;;) {
            // Resynchronise on the next start code when something else came.
            size_t start = 0;
            while (start + 4 <= in_.size() && !net::IsControlStart(in_.data() + start, 4)) ++start;
            // The search stops three bytes before the end, because those bytes may be the
            // beginning of a start code whose rest has not arrived. Ten bytes of junk therefore
            // lose seven and keep three.
            in_.erase(in_.begin(), in_.begin() + std::min(start, in_.size() >= 3 ? in_.size() - 3 : 0));
            // Four bytes of start code and four hex digits of length are needed before the size of
            // the message is known.
            if (in_.size() < 8) return;
            const size_t length = net::HexToWord(in_.data() + 4);
            // A shorter length would let Handle read the type from beyond the message, and a huge
            // one would keep the parser waiting for bytes that may never come. Only the start code
            // is dropped, so a real message right behind it is still found.
            if (length < net::kControlHeaderBytes || length > 256) {
                in_.erase(in_.begin(), in_.begin() + 4);
                continue;
            }
            // An incomplete message stays in in_, and a later Pump completes it.
            if (in_.size() < length) return;
            std::vector<uint8_t> message(in_.begin(), in_.begin() + length);
            in_.erase(in_.begin(), in_.begin() + length);
            Handle(message);
        }
    }

    // Expects a message of at least header size, which Parse ensures. The lock is for received_
    // and summary_, which all connections share; received_ keeps only the latest login, key and
    // logout, in slots 0, 1 and 2, from whichever viewer sent it. Callers of Pump must therefore
    // not hold mutex_, or this would deadlock.
    void Handle(const std::vector<uint8_t>& message) {
        const uint16_t type = net::HexToWord(message.data() + 8);
        std::lock_guard<std::mutex> lock(sim_.mutex_);
        if (type == net::kLoginRequest) {
            login_ = message;
            sim_.received_[0] = message;
        } else if (type == net::kKeyMessage && message.size() >= net::kKeyMessageBytes) {
            const int code = net::HexToWord(message.data() + 12);
            sim_.received_[1] = message;
            sim_.summary_.keys.push_back(code);
            answers_.push_back(code);
            // Keys 1 to 4 select cameras 0 to 3, and keys 21 to 25 select cameras 4 to 8; 22, for
            // example, gives 22 - 17 = 5. Other keys are still recorded and answered.
            if (code >= 1 && code <= 4) channel_ = code - 1;
            if (code >= 21 && code <= 25) channel_ = code - 17;
        } else if (type == net::kLogoutMessage) {
            sim_.received_[2] = message;
            ++sim_.summary_.logouts;
        }
    }

    DvrSimulator& sim_;
    int fd_;
    size_t index_;
    std::vector<uint8_t> in_;
    std::vector<uint8_t> login_;
    std::vector<int> answers_;
    int channel_ = -1;
};

DvrSimulator::DvrSimulator(DvrSimulatorOptions options) : options_(std::move(options)) {
    net::PasswordDigestHex(options_.password, digest_);
    // The simulator only needs the digest.
    std::fill(options_.password.begin(), options_.password.end(), '\0');
    options_.password.clear();
    // Handle indexes slots 0 to 2 without a check, so they must exist before any viewer connects.
    // A slot stays empty until its message arrives.
    received_.resize(3);
}

// The threads use this object through its pointer, so they have to be joined before its members
// go.
DvrSimulator::~DvrSimulator() { Stop(); }

// The order matters: the recording is tried before any port is opened, the wake pipe exists before
// a thread polls it, and port_ is known before the lookup thread starts handing it out. Nothing
// here clears stopping_, so an instance that was stopped cannot be started again.
bool DvrSimulator::Start(std::string& error) {
    if (options_.streamPath.size()) {
        RecordingProgram probe(options_.audio, options_.streamCodec);
        if (!probe.Open(options_.streamPath, error)) return false;
    }
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = net::SocketErrorText(errno);
        return false;
    }
    listenFd_ = net::ListenLoopback(options_.port, 4, port_);
    if (listenFd_ < 0) {
        error = "port " + std::to_string(options_.port) + ": " + net::SocketErrorText(errno);
        Stop();
        return false;
    }
    if (options_.lookup) {
        lookupFd_ = net::ListenLoopback(options_.lookupPort, 4, lookupPort_);
        if (lookupFd_ < 0) {
            error = "lookup port " + std::to_string(options_.lookupPort) + ": " + net::SocketErrorText(errno);
            Stop();
            return false;
        }
        lookupThread_ = std::thread([this] { LookupLoop(); });
    }
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void DvrSimulator::Stop() {
    // The flag is set before the wake byte is written, so that a thread woken by the byte already
    // sees it. The polling loops leave the byte in the pipe, and so one byte wakes them all.
    stopping_.store(true);
    if (wake_[1] >= 0) {
        const uint8_t b = 1;
        if (write(wake_[1], &b, 1) < 0) {
            // The pipe is non-blocking and only ever needs one byte.
        }
    }
    // Joining the accept thread also waits for the workers, which it joins on its way out.
    // Descriptors are closed only afterwards; otherwise a thread could poll a number that has been
    // reused for something else.
    if (acceptThread_.joinable()) acceptThread_.join();
    if (lookupThread_.joinable()) lookupThread_.join();
    net::CloseSocket(listenFd_);
    net::CloseSocket(lookupFd_);
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        // With -1 in place, a second Stop, such as the destructor's, neither writes to nor closes
        // the pipe again.
        fd = -1;
    }
}

std::chrono::steady_clock::time_point DvrSimulator::BackAt() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return backAt_;
}

DvrSimulatorSummary DvrSimulator::Summary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    DvrSimulatorSummary s = summary_;
    // The current number of viewers is kept outside summary_, so it is filled into the copy here.
    s.viewers = viewers_;
    return s;
}

// One list per connection, including those that were refused or sent nothing, in the order in
// which Serve registered them. The copy is made under the lock because workers may still be
// appending.
std::vector<std::vector<DvrSentFrame>> DvrSimulator::SentFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<std::vector<uint8_t>> DvrSimulator::ReceivedMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void DvrSimulator::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (stopping_.load()) break;
        if (!(p[0].revents & POLLIN)) continue;
        // Non-blocking mode is required by Write, which relies on send returning at once so that
        // it can also watch for a stop.
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Finished workers are collected only when the next viewer connects. done is the last
        // thing a worker sets, so the join hardly waits, and workers_ needs no lock because only
        // this thread uses it while accepting.
        for (auto w = workers_.begin(); w != workers_.end();) {
            if (w->done->load()) {
                w->thread.join();
                w = workers_.erase(w);
            } else {
                ++w;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            workers_.push_back(Worker{std::thread([this, fd, done] {
                                          int socket = fd;
                                          Serve(socket);
                                          net::CloseSocket(socket);
                                          done->store(true);
                                      }),
                                      done});
        } catch (...) {
            // When no thread can be started, nobody else owns the socket, so it is closed here and
            // the loop carries on with the next viewer.
            net::CloseSocket(fd);
        }
    }
    for (Worker& w : workers_) w.thread.join();
    workers_.clear();
}

// Runs one connection from registration to its end, in the order: reboot check, login, password
// digest, scenario reply, viewer limit, stream. It can return at any point without closing the
// socket, since the calling lambda does that.
void DvrSimulator::Serve(int fd) {
    size_t index;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The index and its entry in sent_ are made under one lock, so sent_[index] belongs to
        // this connection even when two viewers arrive together.
        index = summary_.connections++;
        sent_.emplace_back();
    }
    Connection c(*this, fd, index);
    const DvrScenario scenario = options_.scenario;
    bool refused = false;
    if (scenario == DvrScenario::kReboot && index > 0) {
        bool rebooting;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // An unset backAt_ means that the first connection has not dropped yet. Further
            // viewers are turned away in that state too, not only during the reboot time.
            rebooting = backAt_ == Clock::time_point{} || Clock::now() < backAt_;
            if (rebooting) ++summary_.closedWhileRebooting;
        }
        if (rebooting) {
            // Booting: the port is open, the service is not.
            if (index % 2 == 0) {
                // Connections with an even index have their login read before the silent close,
                // while odd ones are closed at once, so a reconnecting viewer meets both kinds of
                // failure in turn.
                std::vector<uint8_t> request;
                const auto until = Clock::now() + std::chrono::milliseconds(kLoginWaitMs);
                while (!c.TakeLogin(request) && Clock::now() < until && c.Pump(20)) {
                }
            }
            return;
        }
    }

    std::vector<uint8_t> login;
    const auto loginDeadline = Clock::now() + std::chrono::milliseconds(kLoginWaitMs);
    while (!c.TakeLogin(login)) {
        if (Clock::now() > loginDeadline || !c.Pump(50)) return;
    }
    auto refuse = [&](uint16_t type, uint16_t reason) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++summary_.refusals;
        }
        // The lock is released before this point because Idle leads to Handle, which takes the
        // same mutex. Idling leaves the closing to the viewer.
        if (c.Write(ControlMessage(type, {reason}))) c.Idle();
    };
    // The size is compared first, so memcmp cannot read past a short message. A wrong digest is
    // refused as a wrong password before the scenario's own reply is considered.
    const bool digestOk = login.size() == net::kLoginRequestBytes &&
                          std::memcmp(login.data() + net::kControlHeaderBytes, digest_, sizeof digest_) == 0;
    if (!digestOk) return refuse(net::kReplyRefused, net::kReasonIncorrectPassword);

    switch (scenario) {
    case DvrScenario::kRefuseTooMany: return refuse(net::kReplyRefused, net::kReasonTooManyClients);
    case DvrScenario::kRefusePassword: return refuse(net::kReplyRefused, net::kReasonIncorrectPassword);
    case DvrScenario::kRefuseNetwork: return refuse(net::kReplyRefusedOther, net::kReasonBadNetwork);
    case DvrScenario::kRefuseUnknown: return refuse(net::kReplyRefused, 9);
    case DvrScenario::kNoReply: return c.Idle();
    case DvrScenario::kGarbageReply: {
        static const char garbage[] = "HELLO, VIEWER!!!";
        if (c.Write(reinterpret_cast<const uint8_t*>(garbage), 16)) c.Idle();
        return;
    }
    case DvrScenario::kShortReply: {
        const std::vector<uint8_t> reply = ControlMessage(net::kReplyAccepted, {0});
        // Six bytes hold the start code and only two of the four length digits, so the viewer
        // cannot even tell how long the reply should be.
        if (c.Write(reply.data(), 6)) c.Idle();
        return;
    }
    case DvrScenario::kPendingForever:
        if (c.Write(ControlMessage(net::kReplyPending, {0}))) c.Idle();
        return;
    case DvrScenario::kPendingAccept:
        // Waiting in Pump rather than sleeping notices a viewer who leaves or a stop. Afterwards
        // the login goes on like a normal one, including the viewer limit.
        if (!c.Write(ControlMessage(net::kReplyPending, {0})) || !c.Pump(options_.pendingMs)) return;
        break;
    default:
        break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The check and the increment share one lock, or two logins at once could both take the
        // last place. The refusal itself is written after the lock is gone.
        if (viewers_ >= options_.maxViewers) {
            ++summary_.refusals;
            refused = true;
        } else {
            ++viewers_;
            ++summary_.logins;
        }
    }
    if (refused) {
        if (c.Write(ControlMessage(net::kReplyRefused, {net::kReasonTooManyClients}))) c.Idle();
        return;
    }
    // Gives the viewer's place back on every later return. It is created only after the place was
    // taken, so a refused viewer is not subtracted.
    struct Leave {
        DvrSimulator& sim;
        ~Leave() {
            std::lock_guard<std::mutex> lock(sim.mutex_);
            --sim.viewers_;
        }
    } leave{*this};
    if (!c.Write(ControlMessage(net::kReplyAccepted, {0}))) return;
    if (scenario == DvrScenario::kSilenceAfterLogin) return c.Idle();

    std::unique_ptr<Program> program;
    if (options_.streamPath.empty()) {
        program = std::make_unique<SynthProgram>(options_.audio, scenario == DvrScenario::kQuietSound);
    } else {
        auto recording = std::make_unique<RecordingProgram>(options_.audio, options_.streamCodec);
        std::string error;
        if (!recording->Open(options_.streamPath, error)) return;
        program = std::move(recording);
    }

    const auto t0 = Clock::now();
    auto nextStatus = t0 + std::chrono::milliseconds(options_.statusEveryMs);
    uint32_t frames = 0;
    uint32_t pictures = 0;
    uint16_t statusTurn = 0;
    std::vector<uint8_t> frame;
    for (;;) {
        // A limit of 0 means no limit. Sound frames and pictures both count.
        if (options_.frameLimit && frames >= options_.frameLimit) {
            // A lone start code hands the last real frame on.
            static const uint8_t end[5] = {0, 0, 1, kKindKeyPicture, 0x28};
            if (c.Write(end, sizeof end)) c.Idle();
            return;
        }
        if (scenario == DvrScenario::kStallReconnect && c.Index() == 0 && frames >= options_.eventAfterFrames)
            return c.Idle();
        if (scenario == DvrScenario::kReboot && c.Index() == 0 && frames >= options_.eventAfterFrames) {
            std::lock_guard<std::mutex> lock(mutex_);
            rebootFrom_ = Clock::now();
            // Set before the connection closes, so a viewer who reconnects because of the close
            // already finds the reboot time in place.
            backAt_ = rebootFrom_ + std::chrono::milliseconds(options_.rebootMs);
            return;  // the connection closes without a word
        }
        // Compared with == so that the notice goes out once; the stream then carries on, and it is
        // left to the viewer to react.
        if (scenario == DvrScenario::kDisconnectNotice && frames == options_.eventAfterFrames &&
            !c.Write(ControlMessage(net::kDisconnectNotice, {})))
            return;

        bool video = false;
        uint64_t dueUs = 0;
        if (!program->Next(frame, video, dueUs)) return c.Idle();
        if (options_.pace > 0) {
            // A pace of 2 halves the waits: a frame due at 50000 us is sent 25000 us after t0.
            // Zero or less sends without waiting.
            const auto due = t0 + std::chrono::microseconds(uint64_t(double(dueUs) / options_.pace));
            for (;;) {
                const auto now = Clock::now();
                if (now >= due) break;
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
                if (!c.Pump(uint32_t(std::max<int64_t>(1, ms))) || !c.Answer()) return;
            }
        }
        // Needed even without pacing or when running late: it reads keys and notices a departed
        // viewer or a stop before each frame.
        if (!c.Pump(0) || !c.Answer()) return;
        const int channel = c.TakeChannel();
        // The frame to be sent now was already fetched, so a new camera takes effect from the
        // following call of Next.
        if (channel >= 0) program->SelectChannel(channel);

        if (options_.statusEveryMs && Clock::now() >= nextStatus) {
            // Advances by the interval instead of restarting from now, so late reports are caught
            // up, at most one per frame. Odd turns send the long form, even turns the short one.
            nextStatus += std::chrono::milliseconds(options_.statusEveryMs);
            ++statusTurn;
            const std::vector<uint8_t> report =
                statusTurn % 2 ? ControlMessage(net::kStatusLong, {0x000F, 0x0001, 0, 0, statusTurn})
                               : ControlMessage(net::kStatusShort, {statusTurn});
            if (!c.Write(report)) return;
        }
        if (scenario == DvrScenario::kLongControl && frames % 5 == 4) {
            std::vector<uint8_t> message(kLongControlBytes, 'A');
            net::WriteControlHeader(message.data(), uint16_t(message.size()), net::kStatusShort);
            if (!c.Write(message)) return;
        }

        bool sent;
        // Picks the third picture and then every fifth after it. The cut starts in the middle and
        // moves on while the byte before it is 0 or 1, so it passes a whole 00 00 01 and the byte
        // that follows. The size test leaves room for that search, which stops eight bytes before
        // the end.
        if (video && scenario == DvrScenario::kControlInPicture && pictures % 5 == 2 && frame.size() > 64) {
            // Somewhere in the middle of the slice data, never inside a start code.
            size_t at = frame.size() / 2;
            while (at < frame.size() - 8 && (frame[at - 1] == 0 || frame[at - 1] == 1)) ++at;
            const std::vector<uint8_t> report = ControlMessage(net::kStatusShort, {3});
            sent = c.Write(frame.data(), at) && c.Write(report) && c.Write(frame.data() + at, frame.size() - at);
        } else {
            sent = c.Write(frame);
        }
        if (!sent) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++summary_.framesSent;
            if (options_.recordFrames) {
                DvrSentFrame f;
                f.video = video;
                // Pictures are kept whole, sound without its header. A status report inserted into
                // a picture is not part of the copy, so it shows what the viewer should have after
                // taking the report out.
                f.bytes.assign(frame.begin() + (video ? 0 : 6), frame.end());
                sent_[c.Index()].push_back(std::move(f));
            }
        }
        ++frames;
        if (video) ++pictures;

        // pictures has just been incremented, so this follows the 9th, 19th and 29th picture. The
        // filler holds no second start code, so the viewer sees one huge update picture. It is
        // recorded when asked for, but counts neither in framesSent nor towards the frame limit.
        if (video && scenario == DvrScenario::kOversizeFrames && pictures % 10 == 9) {
            std::vector<uint8_t> big(kOversizeFrameBytes, 0x55);
            big[0] = 0;
            big[1] = 0;
            big[2] = 1;
            big[3] = kKindUpdatePicture;
            if (!c.Write(big)) return;
            std::lock_guard<std::mutex> lock(mutex_);
            if (options_.recordFrames) sent_[c.Index()].push_back(DvrSentFrame{true, std::move(big)});
        }
    }
}

// Serves lookups one at a time on this thread, so a slow client delays the next one. Scenarios
// that concern only the login or the stream get a normal lookup reply.
void DvrSimulator::LookupLoop() {
    while (!stopping_.load()) {
        pollfd p[2] = {{lookupFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (stopping_.load()) return;
        if (!(p[0].revents & POLLIN)) continue;
        int fd = accept4(lookupFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++summary_.lookups;
        }
        // The index is a placeholder, since this connection never touches sent_; the object is
        // here only for Write and Pump.
        Connection c(*this, fd, 0);
        // The request is no control message: read it raw.
        uint8_t request[net::kLookupRequestBytes];
        size_t got = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // The request may arrive in pieces, so reading goes on until it is complete, the client
        // closes or ten seconds pass. The short poll lets the deadline be checked even when
        // nothing arrives.
        while (got < sizeof request && Clock::now() < deadline && !stopping_.load()) {
            pollfd q[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(q, 2, 100) <= 0) continue;
            const ssize_t n = recv(fd, request + got, sizeof request - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        uint8_t expected[net::kLookupRequestBytes];
        net::BuildLookupRequest(options_.dvrId, expected);
        uint8_t reply[net::kLookupReplyBytes];
        net::BuildLookupReply(INADDR_LOOPBACK, port_, reply);
        // The whole request has to match the one built for the configured ID. A client that sent
        // nothing gets no answer at all.
        if (got == sizeof request && std::memcmp(request, expected, sizeof request) == 0) {
            switch (options_.scenario) {
            case DvrScenario::kLookupNoReply: break;
            case DvrScenario::kLookupGarbage: std::memcpy(reply, "NO SUCH DVR!", 12); c.Write(reply, 12); break;
            case DvrScenario::kLookupShort: c.Write(reply, 6); break;
            default: c.Write(reply, sizeof reply); break;
            }
        } else if (got > 0) {
            // An unknown DVR ID: no address to give.
            c.Write(reinterpret_cast<const uint8_t*>("NO SUCH DVR!"), 12);
        }
        // Leave the closing to the viewer, as it expects.
        for (int i = 0; i < 100 && c.Pump(100);) ++i;
        // Reached once the client has gone, the simulator is stopping, or 100 pumps of 100 ms,
        // about ten seconds, have passed.
        net::CloseSocket(fd);
    }
}

}  // namespace quillo
