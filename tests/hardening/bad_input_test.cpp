// Every command of the `quillo` tool on input that is missing, not a file,
// empty, foreign or damaged. Each run must end on its own (no hang), by exiting
// (no crash, no sanitizer report), with a documented status (0, 1, 2), and
// either with its clear message or with the part of the result that the
// damage left: a cut-off recording gives what lies before the cut, a corrupt
// block costs only the frames it touches, and block times of 2^31 and above
// cost only the times.
//
// The command list is read from `quillo --help`: a command added later gets
// the checks of its help and options at once, and its rows below when someone
// adds them to Readers().
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/testutil.h"
#include "damaged_recordings.h"
#include "stream/StreamBlock.h"

extern char** environ;

namespace quillo::test {
namespace {

// Generous: the sanitizer build runs these too. A healthy run takes well under a second.
constexpr int kTimeoutSeconds = 60;

struct Outcome {
    int exitCode = -1;  // 128 + signal when killed by one
    bool timedOut = false;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the tool, killing it when it has not ended within the time-out.
Outcome RunTool(const std::vector<std::string>& args) {
    TempDir dir;
    const std::string outPath = dir.File("out"), errPath = dir.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {QUILLO_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome o;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, QUILLO_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            o.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    o.out = Slurp(outPath);
    o.err = Slurp(errPath);
    return o;
}

std::string Describe(const std::vector<std::string>& args, const Outcome& o) {
    std::string s = "quillo";
    for (const std::string& a : args) s += " " + a;
    return s + "\n  exit " + std::to_string(o.exitCode) + (o.timedOut ? " (killed: no end)" : "") +
           "\n  stderr: " + o.err.substr(0, 2000);
}

// No hang, no signal, no sanitizer report, a documented status.
void ExpectOrderlyEnd(const std::vector<std::string>& args, const Outcome& o) {
    EXPECT_FALSE(o.timedOut) << Describe(args, o);
    EXPECT_TRUE(o.exitCode >= 0 && o.exitCode <= 2) << Describe(args, o);
    EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << Describe(args, o);
    EXPECT_EQ(o.err.find("runtime error:"), std::string::npos) << Describe(args, o);
}

using quillo::test::Lines;

// A value from a one-line JSON object, as text ("null", a number, or a string without quotes).
std::string Field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    size_t at = json.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    return json.substr(at, json.find_first_of(",}", at) - at);
}

bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

bool IsSuffix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    return part.size() <= whole.size() && std::equal(part.rbegin(), part.rend(), whole.rbegin());
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::vector<unsigned char> b = ReadFileBytes(path);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The recordings (damaged_recordings.h), made once for the suite.
class BadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_EQ(MakeDamagedRecordings(*dir_), "");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string Path(const std::string& name) { return dir_->File(name); }
    static std::string Good() { return Path("good.tvf"); }

    static TempDir* dir_;
};
TempDir* BadInput::dir_ = nullptr;

// The ways of reading a recording that each command offers; FILE and OUT stand
// for the input and for a file to write.
const std::map<std::string, std::vector<std::vector<std::string>>>& Readers() {
    static const std::map<std::string, std::vector<std::vector<std::string>>> readers = {
        {"frames", {{"frames", "FILE"}, {"frames", "FILE", "--backward"}}},
        {"info", {{"info", "FILE"}, {"info", "FILE", "--json"}}},
        {"decode", {{"decode", "FILE"}, {"decode", "FILE", "--raw"}}},
        {"audio", {{"audio", "FILE", "--channel", "0", "--out", "OUT"}}},
    };
    return readers;
}

// Commands that write a recording rather than read one.
const std::set<std::string>& Writers() {
    static const std::set<std::string> writers = {"synth"};
    return writers;
}

std::vector<std::string> CommandNames() {
    const Outcome help = RunTool({"--help"});
    std::vector<std::string> names;
    bool inList = false;
    for (const std::string& line : Lines(help.out)) {
        if (line == "Commands:") {
            inList = true;
            continue;
        }
        if (inList && line.size() > 2 && line[0] == ' ' && line[1] == ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inList) {
            break;
        }
    }
    return names;
}

std::vector<std::string> Fill(std::vector<std::string> args, const std::string& file, const std::string& out) {
    for (std::string& a : args) {
        if (a == "FILE") a = file;
        if (a == "OUT") a = out;
    }
    return args;
}

// How each command reads one input. A command without rows of its own only
// gets the checks of its options and help: what its arguments mean (a host to
// connect to, say) cannot be guessed safely.
std::vector<std::vector<std::string>> ReadersFor(const std::string& command) {
    const auto it = Readers().find(command);
    return it != Readers().end() ? it->second : std::vector<std::vector<std::string>>{};
}

TEST_F(BadInput, EveryCommandHasHelpAndRejectsUnknownOptions) {
    const std::vector<std::string> names = CommandNames();
    ASSERT_FALSE(names.empty());
    for (const auto& [name, rows] : Readers())
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not listed any more";
    for (const std::string& name : names) {
        std::vector<std::string> args = {name, "--no-such-option"};
        Outcome o = RunTool(args);
        ExpectOrderlyEnd(args, o);
        EXPECT_EQ(o.exitCode, 2) << Describe(args, o);
        EXPECT_NE(o.err.find("usage"), std::string::npos) << Describe(args, o);
        args = {name, "--help"};
        o = RunTool(args);
        ExpectOrderlyEnd(args, o);
        EXPECT_EQ(o.exitCode, 0) << Describe(args, o);
        EXPECT_NE(o.out.find("usage: quillo " + name), std::string::npos) << Describe(args, o);
    }
}

// The file cannot serve as a recording at all: one line naming the file and why, status 1.
TEST_F(BadInput, UnusableFilesGiveTheirReason) {
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {Path("missing.tvf"), "no such file"},
        {dir_->Path(), "is a directory"},
        {Path("empty.tvf"), "empty file"},
        // Opening a pipe with no writer would wait for ever; an endless device never ends a read.
        {Path("pipe"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const std::string& name : CommandNames()) {
        if (Writers().count(name)) continue;
        for (const auto& c : cases) {
            for (const auto& row : ReadersFor(name)) {
                const std::vector<std::string> args = Fill(row, c.file, Path("out.wav"));
                const Outcome o = RunTool(args);
                ExpectOrderlyEnd(args, o);
                EXPECT_EQ(o.exitCode, 1) << Describe(args, o);
                EXPECT_NE(o.err.find(c.file + ": " + c.reason), std::string::npos) << Describe(args, o);
                EXPECT_EQ(o.out, "") << Describe(args, o);
            }
        }
    }
}

// Bytes from somewhere else: whatever a command makes of them, it ends in
// order, and a failure says why.
TEST_F(BadInput, ForeignBytesEndInOrder) {
    for (const std::string& name : CommandNames()) {
        if (Writers().count(name)) continue;
        for (const std::string& file : {Path("random.bin"), Path("startcodes.bin")}) {
            for (const auto& row : ReadersFor(name)) {
                const std::vector<std::string> args = Fill(row, file, Path("out.wav"));
                const Outcome o = RunTool(args);
                ExpectOrderlyEnd(args, o);
                if (o.exitCode != 0) {
                    EXPECT_NE(o.err.find(file), std::string::npos) << Describe(args, o);
                }
            }
        }
    }
}

// A cut-off recording gives exactly what lies before the cut, read either way.
TEST_F(BadInput, TruncatedRecordingGivesWhatPrecedesTheCut) {
    const std::string cut = Path("truncated.tvf");
    for (const auto& row : std::vector<std::vector<std::string>>{
             {"frames", "FILE"}, {"decode", "FILE"}, {"decode", "FILE", "--raw"}}) {
        const Outcome whole = RunTool(Fill(row, Good(), ""));
        const Outcome part = RunTool(Fill(row, cut, ""));
        ExpectOrderlyEnd(Fill(row, cut, ""), part);
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        EXPECT_EQ(part.exitCode, 0) << part.err;
        const auto all = Lines(whole.out), got = Lines(part.out);
        EXPECT_GT(got.size(), all.size() / 3) << row[0];
        EXPECT_LT(got.size(), all.size()) << row[0];
        EXPECT_TRUE(IsPrefix(got, all)) << row[0];
    }
    // Backwards the scan starts where the whole blocks end: it gives the frames
    // that lie wholly before that, the last ones of the full list.
    const Outcome whole = RunTool({"frames", Good(), "--backward"});
    const Outcome part = RunTool({"frames", cut, "--backward"});
    EXPECT_EQ(part.exitCode, 0) << part.err;
    const auto all = Lines(whole.out), got = Lines(part.out);
    EXPECT_GT(got.size(), all.size() / 3);
    EXPECT_TRUE(IsSuffix(got, all));

    // A cut-off disk image: the same frames as the cut-off file.
    for (const auto& row : std::vector<std::vector<std::string>>{{"frames", "FILE"}, {"frames", "FILE", "--backward"}}) {
        std::vector<std::string> disk = Fill(row, Path("truncated.img"), "");
        disk.push_back("--disk");
        const Outcome fromDisk = RunTool(disk);
        ExpectOrderlyEnd(disk, fromDisk);
        EXPECT_EQ(fromDisk.exitCode, 0) << fromDisk.err;
        EXPECT_EQ(fromDisk.out, RunTool(Fill(row, cut, "")).out) << row.back();
    }

    const Outcome info = RunTool({"info", cut, "--json"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    const uint64_t frames = std::stoull(Field(info.out, "frames"));
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, std::stoull(Field(RunTool({"info", Good(), "--json"}).out, "frames")));

    const Outcome wholeSound = RunTool({"audio", Good(), "--channel", "1", "--out", Path("whole.wav")});
    const Outcome partSound = RunTool({"audio", cut, "--channel", "1", "--out", Path("part.wav")});
    ASSERT_EQ(wholeSound.exitCode, 0) << wholeSound.err;
    EXPECT_EQ(partSound.exitCode, 0) << partSound.err;
    const std::vector<uint8_t> a = ReadBytes(Path("whole.wav")), b = ReadBytes(Path("part.wav"));
    ASSERT_GT(b.size(), 44u);
    ASSERT_LT(b.size(), a.size());
    EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), a.begin() + 44)) << "the samples before the cut";
}

// A block of garbage in the middle costs the frames it touches and no others.
TEST_F(BadInput, CorruptBlockCostsOnlyTheFramesItTouches) {
    const std::string bad = Path("corrupt.tvf");
    const uint64_t blockStart = ReadBytes(Path("before-corrupt.tvf")).size();
    const uint64_t blockEnd = blockStart + kBlockSize;

    // Frames: every frame that lies wholly outside the block (its start code
    // and the next one included) is still delivered, unchanged.
    const auto all = Lines(RunTool({"frames", Good()}).out);
    const Outcome damaged = RunTool({"frames", bad});
    ExpectOrderlyEnd({"frames", bad}, damaged);
    EXPECT_EQ(damaged.exitCode, 0);
    std::multiset<std::string> got;
    for (const std::string& line : Lines(damaged.out)) got.insert(Field(line, "md5") + Field(line, "kind"));
    std::multiset<std::string> kept;  // frames repeat (the tone's), so compare counts
    size_t touchedVideo = 0, touchedSound = 0;  // of the frames the block touches: pictures, channel-0 sound
    for (size_t k = 1; k < all.size(); ++k) {
        const uint64_t start = std::stoull(Field(all[k - 1], "position"));
        const uint64_t end = std::stoull(Field(all[k], "position")) + 4 + kBlockHeaderSize;
        if (end <= blockStart || start >= blockEnd) {
            kept.insert(Field(all[k], "md5") + Field(all[k], "kind"));
        } else if (Field(all[k], "kind") == "video") {
            ++touchedVideo;
        } else if (Field(all[k], "channel") == "0") {
            ++touchedSound;
        }
    }
    EXPECT_GT(kept.size(), all.size() / 2);  // the block touches a few frames only
    for (const std::string& frame : kept) EXPECT_GE(got.count(frame), kept.count(frame)) << "lost: " << frame;
    const Outcome back = RunTool({"frames", bad, "--backward"});
    ExpectOrderlyEnd({"frames", bad, "--backward"}, back);
    EXPECT_EQ(Lines(back.out).size(), Lines(damaged.out).size());

    // Decoding: the pictures before the block are shown as before, and no more
    // are lost than the block touches.
    const auto pictures = Lines(RunTool({"decode", Good()}).out);
    const auto before = Lines(RunTool({"decode", Path("before-corrupt.tvf")}).out);
    const Outcome decoded = RunTool({"decode", bad});
    ExpectOrderlyEnd({"decode", bad}, decoded);
    EXPECT_EQ(decoded.exitCode, 0);
    const auto shown = Lines(decoded.out);
    EXPECT_TRUE(IsPrefix(before, shown));
    EXPECT_GE(shown.size() + touchedVideo, pictures.size());

    const Outcome sound = RunTool({"audio", bad, "--channel", "0", "--out", Path("corrupt.wav")});
    ExpectOrderlyEnd({"audio", bad}, sound);
    EXPECT_EQ(sound.exitCode, 0);
    const Outcome goodSound = RunTool({"audio", Good(), "--channel", "0", "--out", Path("good.wav")});
    EXPECT_GE(std::stoull(Field(sound.out, "frames")) + touchedSound, std::stoull(Field(goodSound.out, "frames")));

    const Outcome info = RunTool({"info", bad, "--json"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(Field(info.out, "video_channels"), Field(RunTool({"info", Good(), "--json"}).out, "video_channels"));
}

// Block times of 2^31 and above are not times: they cost the frame times and nothing else.
TEST_F(BadInput, BlockTimesOfTwoToTheThirtyFirstCostOnlyTheTimes) {
    auto withoutTime = [](const std::string& line) {
        const size_t at = line.find("\"time\":");
        const size_t end = line.find(',', at);
        return line.substr(0, at) + line.substr(end);
    };
    for (const auto& row : std::vector<std::vector<std::string>>{
             {"frames", "FILE"}, {"frames", "FILE", "--backward"}, {"decode", "FILE"}}) {
        const auto all = Lines(RunTool(Fill(row, Good(), "")).out);
        for (const std::string& file : {Path("late.tvf"), Path("late-one-block.tvf")}) {
            const Outcome o = RunTool(Fill(row, file, ""));
            ExpectOrderlyEnd(Fill(row, file, ""), o);
            EXPECT_EQ(o.exitCode, 0) << o.err;
            const auto got = Lines(o.out);
            ASSERT_EQ(got.size(), all.size()) << row[0];
            const bool every = file == Path("late.tvf");
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(withoutTime(got[i]), withoutTime(all[i])) << row[0] << " " << i;
                const std::string t = Field(got[i], "time");
                // With one such block a frame keeps the time of the block read before it.
                if (every) EXPECT_EQ(t, "null") << got[i];
                else EXPECT_EQ(t.substr(0, 4), "2010") << got[i];
            }
        }
    }
    const Outcome info = RunTool({"info", Path("late.tvf"), "--json"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(Field(info.out, "first_time"), "null");
    EXPECT_EQ(Field(info.out, "frames"), Field(RunTool({"info", Good(), "--json"}).out, "frames"));

    ASSERT_EQ(RunTool({"audio", Good(), "--channel", "0", "--out", Path("t-good.wav")}).exitCode, 0);
    const Outcome sound = RunTool({"audio", Path("late.tvf"), "--channel", "0", "--out", Path("t-late.wav")});
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    EXPECT_EQ(ReadBytes(Path("t-late.wav")), ReadBytes(Path("t-good.wav")));
}

// Sound frames longer than the player's 8 KiB conversion buffer (once
// converted) are left out of the sound and counted as dropped; the rest is kept.
TEST_F(BadInput, OversizedSoundFramesAreDropped) {
    for (const std::string format : {"ZK_UPCM8", "ZK_ALAW", "ZK_MLAW", "ZK_SPCM16"}) {
        for (const std::string channel : {"0", "1"}) {
            const std::vector<std::string> args = {"audio", Path("big-sound.tvf"), "--channel", channel, "--format",
                                                   format, "--out", Path("big.wav")};
            const Outcome o = RunTool(args);
            ExpectOrderlyEnd(args, o);
            EXPECT_EQ(o.exitCode, 0) << Describe(args, o);
            const Outcome plain = RunTool({"audio", Good(), "--channel", channel, "--format", format, "--out",
                                           Path("plain.wav")});
            // Channel 0 gets frames of 20,000 and 131,066 samples: both too long. Channel 1
            // gets one of 4,097, too long only once A-law or mu-law doubles it.
            const bool doubles = format == "ZK_ALAW" || format == "ZK_MLAW";
            const int dropped = channel == "0" ? 2 : doubles ? 1 : 0;
            const int extra = channel == "0" ? 0 : doubles ? 0 : 1;
            EXPECT_EQ(std::stoi(Field(o.out, "frames")), std::stoi(Field(plain.out, "frames")) + extra)
                << Describe(args, o);
            EXPECT_EQ(std::stoi(Field(o.out, "dropped")), dropped) << Describe(args, o);
        }
    }
}

// Writing commands: a place that cannot take the file is named, status 1.
TEST_F(BadInput, UnwritableOutputIsNamed) {
    const struct {
        std::vector<std::string> args;
        std::string place;
    } cases[] = {
        {{"synth", Path("no-such-folder/x.tvf"), "--seconds", "1"}, Path("no-such-folder/x.tvf")},
        {{"synth", dir_->Path(), "--seconds", "1"}, dir_->Path()},
        {{"audio", Good(), "--channel", "0", "--out", Path("no-such-folder/x.wav")}, Path("no-such-folder/x.wav")},
        {{"audio", Good(), "--channel", "0", "--out", dir_->Path()}, dir_->Path()},
        {{"decode", Good(), "--max", "1", "--out", Good()}, Good()},
    };
    for (const auto& c : cases) {
        if (!Readers().count(c.args[0]) && !Writers().count(c.args[0])) continue;
        const Outcome o = RunTool(c.args);
        ExpectOrderlyEnd(c.args, o);
        EXPECT_EQ(o.exitCode, 1) << Describe(c.args, o);
        EXPECT_NE(o.err.find(c.place), std::string::npos) << Describe(c.args, o);
    }
}

}  // namespace
}  // namespace quillo::test
