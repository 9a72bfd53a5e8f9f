// quillo dvr-sim as a child process: its JSON lines, the login it checks, what it serves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NetHarness.h"
#include "codec/VideoDecoder.h"
#include "common/testutil.h"
#include "net/NetworkSession.h"

// POSIX leaves this declaration to the program. The child's environment is copied from it.
extern char** environ;

using namespace quillo;
using quillo::test::SessionHarness;
using quillo::test::WaitUntil;

namespace {

// Reaches the child through QUILLO_TEST_PW, not through its arguments, and the first test checks
// that it is absent from the output.
constexpr char kSecret[] = "s3cret-Pw";

// `quillo dvr-sim ARGS` with its standard output on a pipe.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        args.insert(args.begin(), {"quillo", "dvr-sim"});
        int fds[2];
        // Close-on-exec keeps both original descriptors out of the child; the copy that adddup2
        // puts on descriptor 1 does not carry the flag. If pipe2 fails, pid_ and out_ stay -1 and
        // Line() returns "".
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        errPath_ = dir_.File("err.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // Errors go to a file, so they can be read at any time and cannot block the child on a
        // second pipe that nobody empties.
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {std::string("QUILLO_TEST_PW=") + kSecret};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        // Pointers are taken once env is complete: growing the vector could move its strings and
        // leave earlier pointers dangling. The same holds for args and argv above.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // posix_spawn reports failure by its return value. Resetting pid_ to -1 then keeps the
        // destructor from signalling or waiting for a child that does not exist.
        if (posix_spawn(&pid_, QUILLO_CLI_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end, or read() would not report the end of the output
        // after the child exits.
        close(fds[1]);
        out_ = fds[0];
    }
    // Covers tests that leave early through an ASSERT: the child is killed, and waitpid reaps it
    // so that no zombie remains.
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // The next line of standard output ("" at its end).
    std::string Line() {
        std::string line;
        char c;
        // Reading single bytes takes nothing beyond the newline, so the next call starts at the
        // next line. The call blocks until a newline or the end of the output, and an empty line
        // looks the same as the end.
        while (read(out_, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // SIGTERM, then everything it still printed, and its exit status.
    int Finish(std::string& rest) {
        kill(pid_, SIGTERM);
        // The pipe is drained before waiting, because a child blocked on a full pipe could not
        // exit.
        for (std::string l = Line(); !l.empty(); l = Line()) rest += l + "\n";
        int status = 0;
        waitpid(pid_, &status, 0);
        // The child has been reaped and its number may be reused, so the destructor must not
        // signal it.
        pid_ = -1;
        // -1 stands for a child that ended by a signal, which keeps it apart from exit status 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Errors() const {
        const auto bytes = quillo::test::ReadFileBytes(errPath_);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    quillo::test::TempDir dir_;
    std::string errPath_;
    pid_t pid_ = -1;
    int out_ = -1;
};

// Finds the first "key": and reads the integer behind it, or returns -1 when the key is absent.
// For port the pattern "port": is 4 + 3 = 7 characters long, so in {"port":5123} atoi starts at
// the 5. The opening quote in the pattern keeps port from matching inside lookup_port.
int Field(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + key.size() + 3);
}

}  // namespace

// One viewer is refused and one logs in through the lookup port, which gives the totals checked at
// the end: 2 connections, 1 login, 1 refusal, 1 lookup and 1 logout.
TEST(DvrSimCommand, ChecksTheLoginStreamsAndSumsUpWithoutShowingThePassword) {
    SimProcess sim({"--port", "0", "--password-env", "QUILLO_TEST_PW", "--lookup-port", "0", "--dvr-id", "CAM7",
                    "--pace", "4"});
    const std::string start = sim.Line();
    ASSERT_NE(start.find("\"event\":\"listening\""), std::string::npos) << start << sim.Errors();
    const int port = Field(start, "port"), lookupPort = Field(start, "lookup_port");
    ASSERT_GT(port, 0);
    ASSERT_GT(lookupPort, 0);

    {
        SessionHarness wrong;
        wrong.session.ConfigureDirect("127.0.0.1", uint32_t(port), "not it");
        wrong.session.Start();
        ASSERT_TRUE(WaitUntil([&] { return wrong.CountNotes(LiveNotification::kSessionEnded) == 1; }));
        EXPECT_EQ(wrong.session.GetLastErrorText(), "Incorrect password.");
    }
    {
        SessionHarness h;
        h.session.ConfigureLookup("127.0.0.1", uint16_t(lookupPort), "CAM7", kSecret);
        h.session.Start();
        ASSERT_TRUE(WaitUntil([&] { return h.VideoCount() >= 5; }));
        EXPECT_EQ(h.session.GetDvrPort(), port);
        EXPECT_TRUE(h.session.SendKey(3));
        EXPECT_TRUE(h.session.SendKey(21));
        // The status word becomes 21 once the simulator has answered the second key, so both keys
        // are in its summary before the session is stopped by the end of this block.
        ASSERT_TRUE(WaitUntil([&] { return h.session.GetStatusWord() == 21; }));
    }
    std::string rest;
    EXPECT_EQ(sim.Finish(rest), 0);
    EXPECT_NE(rest.find("\"event\":\"summary\""), std::string::npos) << rest;
    EXPECT_EQ(Field(rest, "connections"), 2);
    EXPECT_EQ(Field(rest, "logins"), 1);
    EXPECT_EQ(Field(rest, "refusals"), 1);
    EXPECT_EQ(Field(rest, "lookups"), 1);
    EXPECT_EQ(Field(rest, "logouts"), 1);
    EXPECT_NE(rest.find("\"keys\":[3,21]"), std::string::npos) << rest;
    EXPECT_EQ((start + rest + sim.Errors()).find(kSecret), std::string::npos);
}

// The recording is made by the same command line tool, then served and decoded, so the test needs
// no stored sample.
TEST(DvrSimCommand, ServesARecordingAsLivePicturesTheDecoderShows) {
    quillo::test::TempDir dir;
    const std::string rec = dir.File("demo.tvf");
    ASSERT_EQ(quillo::test::RunCli({"synth", rec, "--seconds", "2", "--channels", "2", "--audio"}).exitCode, 0);
    SimProcess sim({"--port", "0", "--stream", rec, "--pace", "4"});
    const int port = Field(sim.Line(), "port");
    ASSERT_GT(port, 0) << sim.Errors();

    SessionHarness h;
    h.session.ConfigureDirect("127.0.0.1", uint32_t(port), "");
    h.session.Start();
    ASSERT_TRUE(WaitUntil([&] { return h.VideoCount() >= 20 && h.Audio().size() >= 5; }));
    h.session.Stop();
    // The first picture is a key picture, and every one decodes as a live picture.
    VideoDecoder decoder;
    decoder.Reset(kCodecZKD);
    std::vector<uint8_t> picture(kMaxPictureBytes);
    const auto video = h.Video();
    // The wait above guarantees at least 20 pictures, so video[0] exists.
    ASSERT_TRUE(decoder.ParseHeader(video[0].data(), video[0].size()));
    EXPECT_TRUE(decoder.IsKey());
    for (const auto& f : video) {
        ASSERT_TRUE(decoder.ParseHeader(f.data(), f.size()));
        EXPECT_EQ(decoder.DecodePicture(f.data(), f.size(), picture.data(), picture.size()), 1);
    }
    std::string rest;
    EXPECT_EQ(sim.Finish(rest), 0);
}

// Exit code 2 goes with option values that are refused, 1 with a recording that does not exist.
TEST(DvrSimCommand, RefusesBadOptions) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"dvr-sim", "--scenario", "nonsense"}, 2},
        {{"dvr-sim", "--port", "70000"}, 2},
        {{"dvr-sim", "--dvr-id", "X"}, 2},
        {{"dvr-sim", "--pace", "fast"}, 2},
        {{"dvr-sim", "--viewers", "0"}, 2},
        {{"dvr-sim", "--password-env", "QUILLO_SURELY_UNSET_VARIABLE"}, 2},
        {{"dvr-sim", "--stream", "/nonexistent/rec.tvf"}, 1},
    };
    // args[1] is the option under test, which names the failing case in the output.
    for (const Case& c : cases) EXPECT_EQ(quillo::test::RunCli(c.args).exitCode, c.exitCode) << c.args[1];
}
