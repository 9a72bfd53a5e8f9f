// quillo record against the DVR simulator on 127.0.0.1: a timed recording, a stop by
// signal, a refused login, a DVR that is not there, and the options it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/testutil.h"
#include "net/DvrSimulator.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"

// Runs the quillo tool as a separate process against a DvrSimulator living inside the test, and
// judges it by exit code, JSON lines on stdout, files left in a temporary directory and the
// simulator's own counters. The fixture puts the password in the environment, StartSimulator must
// come next, and Args then builds a command line from the simulator's port. Tests that let the
// tool finish by itself use RunCli. Those that interrupt it use SpawnRecord for a process id,
// GrowsPast to know that recording is under way, and waitpid before they look at the results.
// environ is declared here because posix_spawn needs it to hand the password variable on to the
// child.
extern char** environ;

namespace quillo {
namespace {

// The simulator's password, and also the text searched for in the tool's output to show that it
// does not leak.
constexpr const char* kPassword = "live-4711";
constexpr const char* kPasswordVar = "QUILLO_RECORD_TEST_PASSWORD";

// Each line must be a complete JSON value: parse throws on anything else, which fails the test.
// Empty output gives an empty vector, so callers check the size before they use back().
std::vector<nlohmann::json> Lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

struct Counted {
    size_t pictures = 0;
    size_t sound = 0;
};
// A file that can't be opened counts as zero pictures and zero sound frames, so callers' checks
// for more than zero also catch a missing file.
Counted CountFrames(const std::string& path) {
    Counted c;
    FrameSource source;
    if (!source.Open(path, false)) return c;
    source.SetFormat(6);
    while (source.ReadNext(nullptr)) (source.IsAudio() ? c.sound : c.pictures)++;
    return c;
}

class RecordTest : public ::testing::Test {
protected:
    // The command line carries only the variable's name; the tool finds the password itself in the
    // environment it inherits.
    void SetUp() override { setenv(kPasswordVar, kPassword, 1); }
    void TearDown() override { unsetenv(kPasswordVar); }

    // May be called again within a test: the new simulator replaces the old one, and its logins
    // and logouts are then counted afresh.
    void StartSimulator(DvrScenario scenario = DvrScenario::kAccept) {
        DvrSimulatorOptions o;
        o.password = kPassword;
        o.scenario = scenario;
        sim = std::make_unique<DvrSimulator>(o);
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
    }

    // Needs sim to exist, so StartSimulator comes first. The port is still asked for after Stop()
    // when a test wants an address where nobody answers.
    std::vector<std::string> Args(const std::string& out) {
        return {"record", "--host", "127.0.0.1", "--port", std::to_string(sim->Port()), "--password-env", kPasswordVar,
                "--out", out};
    }

    // Declared before sim, so it is destroyed after it: the directory outlives the simulator.
    test::TempDir dir;
    std::unique_ptr<DvrSimulator> sim;
};

TEST_F(RecordTest, TimedRecordingIsCompleteAndPlaysBack) {
    StartSimulator();
    const std::string out = dir.File("live.TVF");
    std::vector<std::string> args = Args(out);
    args.insert(args.end(), {"--duration", "2"});
    const test::CliResult r = test::RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<nlohmann::json> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    // The states as they change, ending idle; the summary last.
    std::vector<int> states;
    // i + 1 < size leaves out the last line, the summary. at() throws if any line before it has no
    // state.
    for (size_t i = 0; i + 1 < lines.size(); ++i) states.push_back(lines[i].at("state").get<int>());
    EXPECT_EQ(states.front(), 0);
    EXPECT_NE(std::find(states.begin(), states.end(), 3), states.end());
    EXPECT_EQ(states.back(), 0);
    const nlohmann::json& end = lines.back();
    EXPECT_TRUE(end.at("error").is_null());
    const uint64_t bytes = end.at("bytes").get<uint64_t>();
    EXPECT_GT(bytes, 0u);
    // The recording is made of 4096-byte blocks, and a finished one must not end inside a block.
    EXPECT_EQ(bytes % 4096, 0u);
    EXPECT_EQ(std::filesystem::file_size(out), bytes);
    // The whole directory is compared, so a temporary or helper file left beside the recording
    // fails the test.
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"live.TVF"});
    // About two seconds at 30 pictures and 20 sound frames a second.
    const uint64_t pictures = end.at("pictures").get<uint64_t>();
    const uint64_t sound = end.at("sound_frames").get<uint64_t>();
    // Two seconds would give about 60 pictures and 40 sound frames; the lower limits of 40 and 25
    // leave room for a slow start.
    EXPECT_GE(pictures, 40u);
    EXPECT_GE(sound, 25u);
    // Every frame written reads back, but the last: no start code follows it.
    const Counted c = CountFrames(out);
    // With 60 pictures and 40 sound frames reported, 99 frames must read back.
    EXPECT_EQ(c.pictures + c.sound + 1, pictures + sound);
    // A second login would mean that the session was lost and set up again during the recording.
    EXPECT_EQ(sim->Summary().logins, 1u);
}

// Starts quillo record with stdout into a file; its process id.
pid_t SpawnRecord(std::vector<std::string> args, const std::string& stdoutPath) {
    // args is a copy, since argv needs writable strings. The name goes in before any pointer is
    // taken, because inserting later would move the strings that argv points to.
    args.insert(args.begin(), "quillo");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to a file, not a pipe, so the child can't block on a full pipe while the test is
    // busy waiting for the recording to grow.
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns an error number and not -1, so a failure is turned into -1 here for the
    // callers' check that pid is above 0.
    if (posix_spawn(&pid, QUILLO_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits (boundedly) until the recording under its own name has more than bytes.
bool GrowsPast(const std::string& path, uint64_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        // On an error file_size returns the largest possible value, which would pass the
        // comparison; !ec is what keeps a file that does not exist yet from counting as grown.
        if (std::filesystem::file_size(path, ec) > bytes && !ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(RecordTest, SignalStopsWithTheFileCompleteAndLogsOut) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartSimulator();
        const std::string out = dir.File("signal" + std::to_string(signal) + ".TVF");
        const std::string stdoutPath = dir.File("stdout");
        const pid_t pid = SpawnRecord(Args(out), stdoutPath);
        ASSERT_GT(pid, 0);
        // The recording grows under its own name, and nothing else is made.
        ASSERT_TRUE(GrowsPast(out, 20000));
        // Sent only once 20000 bytes are on disk, so the signal arrives in the middle of a
        // recording and not during the login.
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A process that does not handle the signal is ended by it and fails here; exiting
        // normally shows that the tool caught it and finished its work.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::ifstream in(stdoutPath);
        std::stringstream text;
        text << in.rdbuf();
        const std::vector<nlohmann::json> lines = Lines(text.str());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().at("error").is_null()) << text.str();
        EXPECT_EQ(lines.back().at("bytes").get<uint64_t>(), std::filesystem::file_size(out));
        EXPECT_EQ(std::filesystem::file_size(out) % 4096, 0u);
        EXPECT_GT(CountFrames(out).pictures, 0u);
        // The session logged out on its way out (the simulator takes a moment to read it).
        for (int i = 0; i < 200 && sim->Summary().logouts == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The loop above waits up to 200 times 10 ms, two seconds, and stops as soon as a logout
        // is counted.
        EXPECT_EQ(sim->Summary().logouts, 1u);
        // Both known files are removed, so the empty listing below proves that nothing else was
        // made, and the next signal starts with a clean directory.
        std::filesystem::remove(out);
        std::filesystem::remove(stdoutPath);
        EXPECT_TRUE(test::ListDir(dir.Path()).empty());
        sim->Stop();
    }
}

TEST_F(RecordTest, KilledRecordingKeepsItsWholeBlocksUnderItsName) {
    StartSimulator();
    const std::string out = dir.File("killed.TVF");
    const pid_t pid = SpawnRecord(Args(out), dir.File("stdout"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(GrowsPast(out, 40000));
    // SIGKILL can't be caught, so the tool gets no chance to finish the file: what is checked
    // below is what it had already written.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Under its name, whole blocks with sound headers, and it plays.
    EXPECT_EQ(test::ListDir(dir.Path()), (std::vector<std::string>{"killed.TVF", "stdout"}));
    const std::vector<uint8_t> file = test::ReadFileBytes(out);
    // Must hold before the loop, which reads the first 8 bytes of each block and would otherwise
    // run past the end of a short last one.
    ASSERT_EQ(file.size() % 4096, 0u);
    // Byte 7 of a block is a check value over bytes 0 to 6: for the second block, byte 4103 over
    // bytes 4096 to 4102.
    for (size_t b = 0; b < file.size(); b += 4096) ASSERT_EQ(file[b + 7], HeaderCheck(file.data() + b, 7)) << b;
    const Counted c = CountFrames(out);
    EXPECT_GT(c.pictures, 5u);
    EXPECT_GT(c.sound, 0u);
}

TEST_F(RecordTest, FailuresEndWithTheSessionsText) {
    {
        StartSimulator(DvrScenario::kRefusePassword);
        const test::CliResult r = test::RunCli(Args(dir.File("refused.TVF")));
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const std::vector<nlohmann::json> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().at("error"), "Incorrect password.");
        EXPECT_EQ(lines.back().at("pictures"), 0);
        EXPECT_EQ(lines.back().at("bytes"), 0);
        // A refused login makes no file.
        EXPECT_TRUE(test::ListDir(dir.Path()).empty());
        // Only stopped, not destroyed: the next block still needs its port number.
        sim->Stop();
    }
    {
        // Nobody listens on the port any more.
        std::vector<std::string> args = Args(dir.File("nobody.TVF"));
        args.insert(args.end(), {"--timeout", "1"});
        const test::CliResult r = test::RunCli(args);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        const std::vector<nlohmann::json> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        // Checked first because get<std::string>() throws on null. The wording is left open here;
        // it only has to say something.
        ASSERT_TRUE(lines.back().at("error").is_string()) << r.out;
        EXPECT_FALSE(lines.back().at("error").get<std::string>().empty());
    }
}

TEST_F(RecordTest, RefusedOptions) {
    StartSimulator();
    const std::string port = std::to_string(sim->Port());
    const std::string out = dir.File("x.TVF");
    // Each row breaks one rule, such as the password given directly, no password at all, no
    // output, or both ways of naming the DVR. The last value is 2^44 MiB, which is 2^64 bytes, one
    // more than 64 bits can count.
    const std::vector<std::vector<std::string>> bad = {
        {"record", "--host", "127.0.0.1", "--password", kPassword, "--out", out},
        {"record", "--host", "127.0.0.1", "--out", out},
        {"record", "--host", "127.0.0.1", "--password-env", kPasswordVar},
        {"record", "--host", "127.0.0.1", "--lookup", "127.0.0.1:1800", "--dvr-id", "DVR000", "--password-env",
         kPasswordVar, "--out", out},
        {"record", "--lookup", "127.0.0.1", "--dvr-id", "DVR000", "--password-env", kPasswordVar, "--out", out},
        {"record", "--host", "127.0.0.1", "--port", "70000", "--password-env", kPasswordVar, "--out", out},
        {"record", "--host", "127.0.0.1", "--password-env", "QUILLO_NOT_SET_ANYWHERE", "--out", out},
        // 0 would reconnect every second and never record.
        {"record", "--host", "127.0.0.1", "--password-env", kPasswordVar, "--out", out, "--timeout", "0"},
        {"record", "--host", "127.0.0.1", "--password-env", kPasswordVar, "--out", out, "--min-free", "-1"},
        {"record", "--host", "127.0.0.1", "--password-env", kPasswordVar, "--out", out, "--min-free", "1G"},
        // More MiB than 64 bits of bytes hold.
        {"record", "--host", "127.0.0.1", "--password-env", kPasswordVar, "--out", out, "--min-free",
         "17592186044416"},
    };
    for (const std::vector<std::string>& args : bad) {
        const test::CliResult r = test::RunCli(args);
        // 2 stands for a command line that was refused, as against 1 for a recording that was
        // tried and failed.
        EXPECT_EQ(r.exitCode, 2) << args[3] << ": " << r.err;
        // The password never shows up in what the tool prints.
        EXPECT_EQ(r.err.find(kPassword), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(sim->Summary().connections, 0u);

    // From a file: the first line, without its line end.
    const std::string file = dir.File("pw");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool reads it. A \r kept from the line end would make it a different password.
    std::ofstream(file) << kPassword << "\r\nsecond line\n";
    std::vector<std::string> args = {"record", "--host", "127.0.0.1", "--port", port, "--password-file", file,
                                     "--out", out, "--duration", "1"};
    const test::CliResult r = test::RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace quillo
