/*
 * Runs NetworkSession against a DvrSimulator on the loopback address and checks logins, their
 * failures, reconnection and the splitting of the stream into frames. A test picks a scenario,
 * starts the simulator, points the session at the port it reports, and polls until the simulator's
 * summary or the harness shows the expected state. Where frames matter, the simulator's own record
 * of what it sent is compared byte for byte with what came out of the queues. The simulator is
 * created before the harness, so the session is stopped while its peer still exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "codec/VideoDecoder.h"
#include "net/DvrSimulator.h"
#include "net/NetworkSession.h"
#include "net/Protocol.h"
#include "net/Socket.h"
#include "NetHarness.h"

using namespace quillo;
using quillo::test::SessionHarness;
using quillo::test::WaitUntil;

namespace {

constexpr char kPassword[] = "4321";

// The common starting point, which tests adjust before building a Sim. Timed status reports are
// off at 0, so a status notification comes from an answered key or from the scenario itself.
DvrSimulatorOptions Options(DvrScenario scenario) {
    DvrSimulatorOptions o;
    o.password = kPassword;
    o.scenario = scenario;
    o.pace = 4;
    o.statusEveryMs = 0;
    return o;
}

struct Sim {
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow. A failed start is reported here and the test runs on.
    explicit Sim(const DvrSimulatorOptions& o) : sim(o) {
        std::string error;
        started = sim.Start(error);
        EXPECT_TRUE(started) << error;
    }
    DvrSimulator sim;
    bool started = false;
};

// What the simulator sent on one connection, as the queues should hold it.
void Expected(const DvrSimulator& sim, size_t connection, std::vector<std::vector<uint8_t>>& video,
              std::vector<std::vector<uint8_t>>& audio) {
    const auto all = sim.SentFrames();
    // ASSERT leaves this helper alone, not the calling test, which then goes on with the vectors
    // as they are.
    ASSERT_GT(all.size(), connection);
    for (const DvrSentFrame& f : all[connection]) {
        // Video larger than a queue buffer is left out, since the queue refuses it. Arrival order
        // is kept within video and within audio, but not between the two.
        if (f.video && f.bytes.size() <= NetworkSession::kVideoBufferBytes) video.push_back(f.bytes);
        if (!f.video) audio.push_back(f.bytes);
    }
}

// Waits for both signs, because the notification and the state change can be seen at different
// moments. A test that went on after the first might call Start while the old run is still
// finishing.
bool Ended(const NetworkSession& s, const SessionHarness& h) {
    return h.CountNotes(LiveNotification::kSessionEnded) > 0 && s.GetConnectionState() == 0;
}

}  // namespace

TEST(NetworkSession, LogsInReceivesEveryFrameAndLogsOutBeforeClosing) {
    DvrSimulatorOptions o = Options(DvrScenario::kAccept);
    o.frameLimit = 50;
    o.recordFrames = true;
    Sim s(o);
    SessionHarness h;
    EXPECT_FALSE(h.session.SendKey(1));  // not logged in: nothing goes out
    ASSERT_TRUE(h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword));
    ASSERT_TRUE(h.session.Start());
    // A second Start is refused while the session runs.
    EXPECT_FALSE(h.session.Start());
    // Once the frame limit is reached the simulator's record is complete, so Expected yields the
    // final list. The queues may still lag behind it, hence the second wait.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().framesSent == 50; }));
    std::vector<std::vector<uint8_t>> video, audio;
    Expected(s.sim, 0, video, audio);
    ASSERT_TRUE(WaitUntil([&] { return h.Video().size() == video.size() && h.Audio().size() == audio.size(); }))
        << h.Video().size() << " of " << video.size();
    EXPECT_EQ(h.Video(), video);
    EXPECT_EQ(h.Audio(), audio);
    EXPECT_EQ(h.session.GetConnectionState(), kConnectionLoggedIn);
    EXPECT_TRUE(h.session.IsLoggedIn());

    // Live pictures are type-2 pictures the decoder takes.
    VideoDecoder decoder;
    decoder.Reset(kCodecZKD);
    for (const auto& f : video) EXPECT_TRUE(decoder.ParseHeader(f.data(), f.size()));

    EXPECT_TRUE(h.session.SendKey(0x10B));
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().keys.size() == 1; }));
    // Only the low byte of the key goes out: 0x10B is sent as 0x0B, which is 11.
    EXPECT_EQ(s.sim.Summary().keys, std::vector<int>{11});
    const std::vector<uint8_t> key = s.sim.ReceivedMessages()[1];
    // The first four digits give the length of the whole message in hex: 0010 is 16, made of 4
    // prefix bytes and 12 digits. The last four are the key, 000B. The explicit 16 is needed
    // because the text starts with zero bytes, and the literal is split because \xFE would
    // otherwise take the digits behind it into the escape.
    EXPECT_EQ(std::string(key.begin(), key.end()), std::string("\0\0\1\xFE" "00100085000B", 16));
    // The simulator answers a key with a status report carrying it.
    ASSERT_TRUE(WaitUntil([&] { return h.session.GetStatusWord() == 11; }));
    EXPECT_EQ(h.CountNotes(LiveNotification::kStatus), 1u);

    h.session.Stop();
    EXPECT_EQ(h.session.GetConnectionState(), kConnectionIdle);
    EXPECT_FALSE(h.session.IsLoggedIn());
    EXPECT_FALSE(h.session.SendKey(1));
    // Stop has returned, but the simulator reads the logout in its own time, so its count has to
    // be waited for.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().logouts == 1; }));
    const std::vector<uint8_t> logout = s.sim.ReceivedMessages()[2];
    // Same layout as the key message, without a value: 000C is 12, made of 4 prefix bytes and 8
    // digits.
    EXPECT_EQ(std::string(logout.begin(), logout.end()), std::string("\0\0\1\xFE" "000C0086", 12));
    // The one notification is the status report from the key; a Stop asked for by the caller adds
    // none.
    EXPECT_TRUE(h.Notes().size() == 1u);
}

TEST(NetworkSession, StatusReportsUpdateTheValuesAndPostOneNotificationEach) {
    DvrSimulatorOptions o = Options(DvrScenario::kAccept);
    o.statusEveryMs = 40;
    Sim s(o);
    SessionHarness h;
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    h.session.Start();
    // The first report is of type 8: values 000F 0001 0000 0000, status word 1.
    ASSERT_TRUE(WaitUntil([&] { return h.CountNotes(LiveNotification::kStatus) >= 1; }));
    EXPECT_EQ(h.session.GetStatusValue(0), 0x000F);
    EXPECT_EQ(h.session.GetStatusValue(1), 0x0001);
    EXPECT_EQ(h.session.GetStatusValue(2), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.CountNotes(LiveNotification::kStatus) >= 3; }));
    // Reports keep coming every 40 ms while the test reads, so a lower bound is checked and not an
    // exact value.
    EXPECT_GE(h.session.GetStatusWord(), 2);
    EXPECT_EQ(h.CountNotes(LiveNotification::kServerDisconnect), 0u);
}

// One way for a login to fail. With lookup set, the session goes through the lookup port instead
// of straight to the DVR. text is compared in full with the session's last error, so it must
// follow the session's wording to the letter.
struct FailureCase {
    DvrScenario scenario;
    bool lookup;
    bool wrongPassword;
    const char* text;
};

class LoginFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoginFailure, EndsTheSessionWithItsText) {
    const FailureCase& c = GetParam();
    DvrSimulatorOptions o = Options(c.scenario);
    o.lookup = c.lookup;
    Sim s(o);
    SessionHarness h;
    // Past the first 5-second reply wait: "No response" at its end.
    h.session.SetTimeout(1000);
    // The simulator expects kPassword, so "1234" makes an otherwise accepting DVR refuse the
    // login.
    const std::string password = c.wrongPassword ? "1234" : kPassword;
    if (c.lookup) {
        h.session.ConfigureLookup("127.0.0.1", s.sim.LookupPort(), "DVR000", password);
    } else {
        h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), password);
    }
    ASSERT_TRUE(h.session.Start());
    ASSERT_TRUE(WaitUntil([&] { return Ended(h.session, h); })) << h.session.GetConnectionState();
    EXPECT_EQ(h.session.GetLastErrorText(), c.text);
    // Comparing the whole list also rules out a second notification or one of another kind.
    EXPECT_EQ(h.Notes(), std::vector<LiveNotification>{LiveNotification::kSessionEnded});
    EXPECT_FALSE(h.session.IsLoggedIn());
    // A run that ended by itself needs no Stop before the next one; without a
    // fresh password nothing starts.
    EXPECT_FALSE(h.session.Start());
    // The lookup cases are set up for a direct connection here too, since the point is just that a
    // new password lets Start succeed. The harness stops this run when it goes out of scope.
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), password);
    EXPECT_TRUE(h.session.Start());
}

// "Incorrect password." is reached in two ways: by a scenario that refuses, and by an accepting
// one that is given the wrong password.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, LoginFailure,
    ::testing::Values(FailureCase{DvrScenario::kRefuseTooMany, false, false, "Too many client."},
                      FailureCase{DvrScenario::kRefusePassword, false, false, "Incorrect password."},
                      FailureCase{DvrScenario::kAccept, false, true, "Incorrect password."},
                      FailureCase{DvrScenario::kRefuseNetwork, false, false, "Bad network"},
                      FailureCase{DvrScenario::kRefuseUnknown, false, false, "Unkown error."},
                      FailureCase{DvrScenario::kGarbageReply, false, false, "LOGIN ERROR"},
                      FailureCase{DvrScenario::kShortReply, false, false, "LOGIN ERROR"},
                      FailureCase{DvrScenario::kNoReply, false, false, "No response from server."},
                      FailureCase{DvrScenario::kPendingForever, false, false, "No response from server."},
                      FailureCase{DvrScenario::kLookupGarbage, true, false, "DDNS LOGIN ERROR"},
                      FailureCase{DvrScenario::kLookupShort, true, false, "DDNS LOGIN ERROR"},
                      FailureCase{DvrScenario::kLookupNoReply, true, false, "No response from server."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        // Test names may hold only letters, digits and underscores, so dashes are replaced: the
        // suffix -wrong-password becomes _wrong_password. The suffix also tells that case from a
        // plain run of the same scenario.
        std::string name = DvrScenarioName(info.param.scenario);
        if (info.param.wrongPassword) name += "-wrong-password";
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// A pending answer must keep the login waiting without counting as a failure: after 300 ms the
// acceptance follows, and no notification has been posted on the way.
TEST(NetworkSession, PendingReplyThenAcceptanceLogsIn) {
    DvrSimulatorOptions o = Options(DvrScenario::kPendingAccept);
    o.pendingMs = 300;
    Sim s(o);
    SessionHarness h;
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    h.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return h.session.GetConnectionState() == kConnectionLoggedIn; }));
    EXPECT_TRUE(h.Notes().empty());
    EXPECT_TRUE(WaitUntil([&] { return h.VideoCount() > 3; }));
}

// Through the lookup service: asked once per Start, and a reconnection after a
// silence goes straight to the address it gave.
TEST(NetworkSession, LookupIsAskedOncePerStartAndSilenceReconnectsWithANewLogin) {
    DvrSimulatorOptions o = Options(DvrScenario::kSilenceAfterLogin);
    o.lookup = true;
    Sim s(o);
    SessionHarness h;
    // A short time-out makes the session notice the silence quickly, so several reconnections fit
    // into the wait.
    h.session.SetTimeout(300);
    h.session.ConfigureLookup("127.0.0.1", s.sim.LookupPort(), "DVR000", kPassword);
    ASSERT_TRUE(h.session.Start());
    // Three logins mean at least two reconnections, enough to show that the lookup count stays at
    // 1.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().logins >= 3; }));
    EXPECT_EQ(h.session.GetDvrAddress(), "127.0.0.1");
    EXPECT_EQ(h.session.GetDvrPort(), s.sim.Port());
    DvrSimulatorSummary summary = s.sim.Summary();
    EXPECT_EQ(summary.lookups, 1u);
    // A failed attempt leaves no socket behind: one connection per login.
    EXPECT_LE(summary.connections, summary.logins + 1);
    EXPECT_TRUE(h.Notes().empty());

    h.session.Stop();
    // The session is configured again because Start needs a fresh password for each run.
    h.session.ConfigureLookup("127.0.0.1", s.sim.LookupPort(), "DVR000", kPassword);
    h.session.Start();
    // The second Start asks the lookup service again, which brings the simulator's total to 2.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().lookups == 2 && h.session.IsLoggedIn(); }));
}

TEST(NetworkSession, StalledDvrIsReconnectedAndTheStreamResumes) {
    DvrSimulatorOptions o = Options(DvrScenario::kStallReconnect);
    o.eventAfterFrames = 10;
    o.frameLimit = 30;
    o.recordFrames = true;
    Sim s(o);
    SessionHarness h;
    h.session.SetTimeout(300);
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    h.session.Start();
    // The first connection stalls after 10 frames and the second sends its full 30, so 40 in total
    // means that both are finished.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().logins == 2 && s.sim.Summary().framesSent == 40; }));
    std::vector<std::vector<uint8_t>> video, audio, video2, audio2;
    Expected(s.sim, 0, video, audio);
    Expected(s.sim, 1, video2, audio2);
    // The last frame before the stall waits in the splitter (nothing ended it)
    // and is handed on by the first start code of the new connection.
    video.insert(video.end(), video2.begin(), video2.end());
    audio.insert(audio.end(), audio2.begin(), audio2.end());
    ASSERT_TRUE(WaitUntil([&] { return h.VideoCount() == video.size() && h.Audio().size() == audio.size(); }));
    // One comparison across both connections shows that nothing was lost, repeated or reordered at
    // the seam.
    EXPECT_EQ(h.Video(), video);
    EXPECT_EQ(h.Audio(), audio);
    // Reconnecting after a stall is silent: the session posts nothing while it recovers.
    EXPECT_TRUE(h.Notes().empty());
}

// A DVR that reboots: the connection closes, then for a while connections are
// accepted and closed before and during the login. The time-out is far longer
// than the test may take: only noticing the close can bring the stream back.
TEST(NetworkSession, RebootIsRiddenOutAndTheStreamComesBack) {
    DvrSimulatorOptions o = Options(DvrScenario::kReboot);
    o.eventAfterFrames = 20;
    o.rebootMs = 3500;  // three attempts at the session's one-second pause
    Sim s(o);
    // Made before the session, so they outlive its thread's last call.
    std::mutex m;
    std::vector<int> states;
    SessionHarness h;
    h.session.SetStateCallback([&](int state) {
        std::lock_guard<std::mutex> lock(m);
        states.push_back(state);
    });
    // Two minutes against the 20 seconds that WaitUntil allows, so the time-out cannot be what
    // triggers the reconnection.
    h.session.SetTimeout(120000);
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    ASSERT_TRUE(h.session.Start());
    // The first connection ends after 20 frames, so more than 20 pictures need some from the
    // second one.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().logins == 2 && h.VideoCount() > 20; }));
    const DvrSimulatorSummary summary = s.sim.Summary();
    // Closed both before and during the login, and every time tried again.
    EXPECT_GE(summary.closedWhileRebooting, 2u);
    EXPECT_EQ(summary.refusals, 0u);
    EXPECT_TRUE(h.Notes().empty());
    // Several attempts were closed on the way, yet the outage counts as one reconnection.
    EXPECT_EQ(h.session.GetReconnectCount(), 1u);
    EXPECT_EQ(h.session.GetConnectionState(), kConnectionLoggedIn);
    // The session is still running and its callback may append to states, so the list is read
    // under the lock.
    std::lock_guard<std::mutex> lock(m);
    // Logged in, the close noticed (idle), then attempts through 1 and 2 until logged in again.
    const auto firstLogin = std::find(states.begin(), states.end(), int(kConnectionLoggedIn));
    // Both checks come before the iterator is dereferenced, and they stop the test if the list
    // ends too early.
    ASSERT_NE(firstLogin, states.end());
    ASSERT_NE(firstLogin + 1, states.end());
    EXPECT_EQ(*(firstLogin + 1), kConnectionIdle);
    EXPECT_EQ(states.back(), kConnectionLoggedIn);
    // One logging-in state belongs to the first login, and at least one more to the return after
    // the reboot.
    EXPECT_GE(std::count(states.begin(), states.end(), int(kConnectionLoggingIn)), 2);
}

TEST(NetworkSession, ClosedConnectionWithoutAutoReconnectionEndsAtOnce) {
    struct Case {
        DvrScenario scenario;
        LiveNotification note;  // what ends the session
    };
    // Closed while streaming: no response, as a silence would end it; closed
    // during the login: the login failed.
    for (const Case& c : {Case{DvrScenario::kReboot, LiveNotification::kNoResponse},
                          Case{DvrScenario::kShortReply, LiveNotification::kSessionEnded}}) {
        SCOPED_TRACE(DvrScenarioName(c.scenario));
        DvrSimulatorOptions o = Options(c.scenario);
        o.eventAfterFrames = 5;
        Sim s(o);
        SessionHarness h;
        // With a time-out this long, the session can end within the wait only by noticing the
        // closed connection.
        h.session.SetTimeout(120000);
        h.session.SetAutoReconnection(false);
        h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
        h.session.Start();
        if (c.scenario == DvrScenario::kShortReply) {
            // The simulator keeps a short reply's connection open: close it from its side.
            ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().connections == 1; }));
            // Stopping the simulator closes the connection while the session still waits for the
            // rest of the login reply.
            s.sim.Stop();
        }
        ASSERT_TRUE(WaitUntil([&] { return h.CountNotes(c.note) == 1; }));
        ASSERT_TRUE(WaitUntil([&] { return h.session.GetConnectionState() == kConnectionIdle; }));
        EXPECT_EQ(h.Notes(), std::vector<LiveNotification>{c.note});
        // A single connection shows that no further attempt was made. The summary can still be
        // read after the simulator has stopped.
        EXPECT_EQ(s.sim.Summary().connections, 1u);
    }
}

TEST(NetworkSession, LookupServiceByNameIsResolvedOrRefusedAtOnce) {
    DvrSimulatorOptions o = Options(DvrScenario::kAccept);
    o.lookup = true;
    Sim s(o);
    {
        // The inner scope ends the first session before the second one starts, so the lookup count
        // of 1 is settled by then.
        SessionHarness h;
        h.session.ConfigureLookup("localhost", s.sim.LookupPort(), "DVR000", kPassword);
        ASSERT_TRUE(h.session.Start());
        ASSERT_TRUE(WaitUntil([&] { return h.session.IsLoggedIn(); }));
        EXPECT_EQ(s.sim.Summary().lookups, 1u);
    }
    // Not a name any resolver could answer for: no waiting, the run ends.
    SessionHarness h;
    h.session.ConfigureLookup("no such host!", s.sim.LookupPort(), "DVR000", kPassword);
    ASSERT_TRUE(h.session.Start());
    ASSERT_TRUE(WaitUntil([&] { return Ended(h.session, h); }));
    EXPECT_NE(h.session.GetLastErrorText().find("no such host!"), std::string::npos) << h.session.GetLastErrorText();
    // Still 1: the name could not be resolved, so no request reached the lookup service.
    EXPECT_EQ(s.sim.Summary().lookups, 1u);
}

// With automatic reconnection off, 300 ms of silence after the login ends the run. The session
// posts kNoResponse alone, without kSessionEnded, and does not log in a second time.
TEST(NetworkSession, SilenceWithoutAutoReconnectionEndsWithNoResponse) {
    Sim s(Options(DvrScenario::kSilenceAfterLogin));
    SessionHarness h;
    h.session.SetTimeout(300);
    h.session.SetAutoReconnection(false);
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    h.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return h.CountNotes(LiveNotification::kNoResponse) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return h.session.GetConnectionState() == kConnectionIdle; }));
    EXPECT_EQ(s.sim.Summary().logins, 1u);
    EXPECT_EQ(h.Notes(), std::vector<LiveNotification>{LiveNotification::kNoResponse});
}

TEST(NetworkSession, DisconnectNoticeIsPostedAndTheSessionGoesOn) {
    DvrSimulatorOptions o = Options(DvrScenario::kDisconnectNotice);
    o.eventAfterFrames = 5;
    Sim s(o);
    SessionHarness h;
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    h.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return h.CountNotes(LiveNotification::kServerDisconnect) == 1; }));
    // Counted after the notice has arrived, so the further pictures waited for below came in after
    // it.
    const size_t seen = h.VideoCount();
    ASSERT_TRUE(WaitUntil([&] { return h.VideoCount() > seen + 3; }));
    EXPECT_EQ(h.session.GetConnectionState(), kConnectionLoggedIn);
    EXPECT_EQ(h.Notes(), std::vector<LiveNotification>{LiveNotification::kServerDisconnect});
}

// Damaged or awkward streams: every frame that fits a queue buffer arrives intact.
class StreamScenario : public ::testing::TestWithParam<DvrScenario> {};

TEST_P(StreamScenario, EveryFittingFrameArrivesIntact) {
    DvrSimulatorOptions o = Options(GetParam());
    // Sending one byte at a time is slow, so that scenario gets 12 frames instead of 40 and a pace
    // of 0. The wait for sending is raised to 60 seconds, from the default of 20.
    o.frameLimit = GetParam() == DvrScenario::kOneBytePerWrite ? 12 : 40;
    o.pace = GetParam() == DvrScenario::kOneBytePerWrite ? 0 : 4;
    o.recordFrames = true;
    Sim s(o);
    SessionHarness h;
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    h.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().framesSent == o.frameLimit; }, 60000));
    std::vector<std::vector<uint8_t>> video, audio;
    // In the oversize scenario this leaves out the frames too large for a queue buffer, so the
    // comparison shows that the frames around them are neither lost nor damaged.
    Expected(s.sim, 0, video, audio);
    ASSERT_TRUE(WaitUntil([&] { return h.VideoCount() == video.size() && h.Audio().size() == audio.size(); }));
    EXPECT_EQ(h.Video(), video);
    EXPECT_EQ(h.Audio(), audio);
    VideoDecoder decoder;
    decoder.Reset(kCodecZKD);
    for (const auto& f : h.Video()) EXPECT_TRUE(decoder.ParseHeader(f.data(), f.size()));
    if (GetParam() == DvrScenario::kControlInPicture) {
        // Timed reports are off, so these three come from control messages placed inside pictures.
        // They must be acted on and also cut out of the picture data, which the comparison above
        // has checked.
        EXPECT_GE(h.CountNotes(LiveNotification::kStatus), 3u);
        EXPECT_EQ(h.session.GetStatusWord(), 3);
    }
    // A control message too long for the buffer is passed over, never read.
    if (GetParam() == DvrScenario::kLongControl) {
        EXPECT_TRUE(h.Notes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StreamScenario,
                         ::testing::Values(DvrScenario::kOversizeFrames, DvrScenario::kLongControl,
                                           DvrScenario::kOneBytePerWrite, DvrScenario::kControlInPicture),
                         [](const ::testing::TestParamInfo<DvrScenario>& info) {
                             // Dashes are not allowed in test names, so they become underscores.
                             std::string name = DvrScenarioName(info.param);
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST(NetworkSession, RefusedConnectionKeepsTryingWithoutNotifying) {
    // A port nobody listens on: bound, then closed again.
    uint16_t port = 0;
    // Port 0 lets the system choose a free port, which comes back in port.
    int fd = net::ListenLoopback(0, 1, port);
    ASSERT_GE(fd, 0);
    net::CloseSocket(fd);
    SessionHarness h;
    h.session.ConfigureDirect("127.0.0.1", port, kPassword);
    h.session.Start();
    // The refused attempt shows up in the error text alone: the session keeps running, tries again
    // and posts nothing. That is why the test waits for the text and not for a notification.
    ASSERT_TRUE(WaitUntil([&] { return !h.session.GetLastErrorText().empty(); }));
    EXPECT_EQ(h.session.GetLastErrorText(), net::SocketErrorText(ECONNREFUSED));
    EXPECT_TRUE(h.session.IsRunning());
    h.session.Stop();
    EXPECT_TRUE(h.Notes().empty());
    EXPECT_EQ(h.session.GetConnectionState(), kConnectionIdle);
}

// Left alone, a DVR that does not reply ends the session with kSessionEnded, as the LoginFailure
// cases show. Stopped from outside during that wait, the session must go idle without posting it.
TEST(NetworkSession, StopDuringAReplyWaitPostsNothing) {
    Sim s(Options(DvrScenario::kNoReply));
    SessionHarness h;
    h.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    h.session.Start();
    // Waiting for this state makes sure that Stop falls into the reply wait and not before the
    // connection is made.
    ASSERT_TRUE(WaitUntil([&] { return h.session.GetConnectionState() == kConnectionLoggingIn; }));
    h.session.Stop();
    EXPECT_EQ(h.session.GetConnectionState(), kConnectionIdle);
    EXPECT_TRUE(h.Notes().empty());
}

TEST(NetworkSession, SeveralViewersAtOnceUpToTheDvrsLimit) {
    DvrSimulatorOptions o = Options(DvrScenario::kAccept);
    o.maxViewers = 2;
    Sim s(o);
    SessionHarness a, b, c;
    for (SessionHarness* h : {&a, &b}) {
        h->session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
        h->session.Start();
    }
    // Both places must be taken before the third session starts, or it could get in ahead of one
    // of the others.
    ASSERT_TRUE(WaitUntil([&] { return a.VideoCount() > 3 && b.VideoCount() > 3; }));
    c.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    c.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return Ended(c.session, c); }));
    EXPECT_EQ(c.session.GetLastErrorText(), "Too many client.");
    // Once one leaves, there is room again: as soon as the DVR has seen it go
    // (its connection ends a moment after the session's Stop).
    a.session.Stop();
    // Without this wait the third session could be refused again, because its new login might
    // arrive before the simulator has counted the first viewer out.
    ASSERT_TRUE(WaitUntil([&] { return s.sim.Summary().viewers < 2; }));
    // The refused run ended by itself, so no Stop is needed, but a fresh password is.
    c.session.ConfigureDirect("127.0.0.1", s.sim.Port(), kPassword);
    c.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return c.VideoCount() > 3; }));
}
