// Where the tool meets a user's shell and file system: what an output name
// stands for (a pipe, a device, a link), signals, low memory, unreadable
// blocks, awkward file names. Each case runs `quillo` as a child process.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "common/testutil.h"


namespace quillo::test {
namespace {

std::string Describe(const Child& c, const Outcome& o) {
    std::string s = "quillo";
    for (const std::string& a : c.args) s += " " + a;
    return s + "\n  exit " + std::to_string(o.exitCode) + (o.timedOut ? " (killed: no end)" : "") +
           "\n  stderr: " + o.err.substr(0, 2000);
}

using quillo::test::Lines;

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file's type as lstat sees it: "file", "link", "fifo", "char", "none".
std::string TypeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "char";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

bool WaitFor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool HasTemporary(const std::string& dir) {
    for (const std::string& name : Entries(dir))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return true;
    return false;
}

class CliEdges : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const auto r = RunCli({"synth", Rec(), "--seconds", "2", "--channels", "2", "--audio"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The recording, then a terabyte of zeros (sparse): a scan through it
        // takes many minutes, the time to interrupt it.
        std::filesystem::copy_file(Rec(), Long());
        ASSERT_EQ(::truncate(Long().c_str(), off_t{1} << 40), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Rec() { return dir_->File("rec.tvf"); }
    static std::string Long() { return dir_->File("long.tvf"); }

    TempDir io_;    // the child's stdout and stderr
    TempDir work_;  // what a case writes
    static TempDir* dir_;
};
TempDir* CliEdges::dir_ = nullptr;

// What an output name stands for decides how it is written: a new name or a
// regular file through a temporary renamed at the end, a link's target in its
// place with the link kept, a pipe or a device straight into.
TEST_F(CliEdges, OutputNamesAreWrittenAsWhatTheyAre) {
    const Outcome ref = RunChild({{"audio", Rec(), "--channel", "0", "--out", work_.File("ref.wav")}}, io_);
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    const std::string wav = Slurp(work_.File("ref.wav"));
    ASSERT_GT(wav.size(), 44u);
    const std::string samples = wav.substr(44);

    // An existing file, replaced; a link to it (the link stays); a dangling link (its target is made).
    std::ofstream(work_.File("old.wav")) << "old";
    ASSERT_EQ(::symlink("old.wav", work_.File("to-old.wav").c_str()), 0);
    ASSERT_EQ(::symlink("made.wav", work_.File("to-new.wav").c_str()), 0);
    for (const std::string name : {"old.wav", "to-old.wav", "to-new.wav"}) {
        const Child c{{"audio", Rec(), "--channel", "0", "--out", work_.File(name)}};
        const Outcome o = RunChild(c, io_);
        EXPECT_EQ(o.exitCode, 0) << Describe(c, o);
        EXPECT_EQ(Slurp(work_.File(name)), wav) << name;
    }
    EXPECT_EQ(TypeOf(work_.File("to-old.wav")), "link");
    EXPECT_EQ(TypeOf(work_.File("to-new.wav")), "link");
    EXPECT_EQ(Slurp(work_.File("made.wav")), wav);
    EXPECT_FALSE(HasTemporary(work_.Path()));

    // A FIFO (and a link to one): written straight into, in the streaming form,
    // and still a FIFO afterwards.
    const std::string fifo = work_.File("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("pipe.wav", work_.File("to-pipe.wav").c_str()), 0);
    for (const std::string name : {"pipe.wav", "to-pipe.wav"}) {
        std::string got;
        std::thread reader([&] { got = Slurp(fifo); });
        const Child c{{"audio", Rec(), "--channel", "0", "--out", work_.File(name)}};
        const Outcome o = RunChild(c, io_);
        reader.join();
        EXPECT_EQ(o.exitCode, 0) << Describe(c, o);
        ASSERT_EQ(got.size(), wav.size()) << name;
        EXPECT_EQ(got.substr(44), samples);
        EXPECT_EQ(got.substr(4, 4), std::string(4, '\xff')) << "RIFF size: up to the end";
        EXPECT_EQ(got.substr(40, 4), std::string(4, '\xff')) << "data size: up to the end";
        EXPECT_EQ(got.substr(8, 32), wav.substr(8, 32)) << "the format as in a file";
    }
    EXPECT_EQ(TypeOf(fifo), "fifo");

    // Standard output: the sound there, the summary on stderr.
    const Outcome toStdout = RunChild({{"audio", Rec(), "--channel", "0", "--out", "-"}}, io_);
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out.substr(44), samples);
    EXPECT_NE(toStdout.err.find("\"frames\":"), std::string::npos);

    // Devices are written into, never replaced or removed, and a write that
    // fails says why.
    const Outcome toNull = RunChild({{"audio", Rec(), "--channel", "0", "--out", "/dev/null"}}, io_);
    EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
    for (const Child& c : {Child{{"synth", "/dev/full", "--seconds", "1"}},
                           Child{{"audio", Rec(), "--channel", "0", "--out", "/dev/full"}}}) {
        const Outcome o = RunChild(c, io_);
        EXPECT_EQ(o.exitCode, 1) << Describe(c, o);
        EXPECT_NE(o.err.find("/dev/full: write failed: no space left on device"), std::string::npos)
            << Describe(c, o);
        EXPECT_EQ(TypeOf("/dev/full"), "char");
    }
    EXPECT_EQ(TypeOf("/dev/null"), "char");
}

// Pictures already in decode's folder are kept unless --force says otherwise,
// and a picture that was not written is not listed.
TEST_F(CliEdges, DecodeKeepsPicturesThatAreThereUnlessForced) {
    const std::string bmps = work_.File("bmp");
    const std::vector<std::string> args = {"decode", Rec(), "--max", "2", "--out", bmps};
    const Outcome first = RunChild({args}, io_);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(Lines(first.out).size(), 2u);
    const std::string picture = bmps + "/" + Entries(bmps).front();
    std::ofstream(picture, std::ios::trunc) << "mine";

    const Outcome again = RunChild({args}, io_);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find(picture + ": already exists (--force replaces it)"), std::string::npos) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(Slurp(picture), "mine");

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    const Outcome replaced = RunChild({forced}, io_);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.out, first.out);
    EXPECT_EQ(std::filesystem::file_size(picture), 54u + 640u * 3 * 272);
    EXPECT_FALSE(HasTemporary(bmps));
}

// Names that cannot be outputs or inputs give their own reason.
TEST_F(CliEdges, OutputAndInputNamesThatCannotServeSayWhy) {
    ASSERT_EQ(::symlink("loop-b", work_.File("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", work_.File("loop-b").c_str()), 0);
    const std::string loop = work_.File("loop-a");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"audio", Rec(), "--channel", "0", "--out", loop}, loop + ": cannot create: too many levels of symbolic links"},
        {{"synth", loop, "--seconds", "1"}, loop + ": cannot create: too many levels of symbolic links"},
        {{"info", loop}, loop + ": too many levels of symbolic links"},
        {{"frames", loop}, loop + ": too many levels of symbolic links"},
        {{"audio", Rec(), "--channel", "0", "--out", work_.Path()}, work_.Path() + ": is a directory"},
        {{"synth", work_.File("no-folder/x.tvf")}, "x.tvf: cannot create: no such file or directory"},
    };
    for (const auto& c : cases) {
        const Child child{c.args};
        const Outcome o = RunChild(child, io_);
        EXPECT_EQ(o.exitCode, 1) << Describe(child, o);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << Describe(child, o);
    }
    EXPECT_EQ(TypeOf(loop), "link");
}

// SIGINT and SIGTERM end a command in order: what it listed is flushed whole,
// no temporary stays behind, a file not complete is not left under its name,
// and the status is 128 + the signal.
TEST_F(CliEdges, SignalsEndCommandsInOrder) {
    const size_t pictures = Lines(RunCli({"decode", Rec()}).out).size();
    const size_t frames = Lines(RunCli({"frames", Rec()}).out).size();
    ASSERT_GT(pictures, 10u);
    const std::string bmps = work_.File("bmp");
    // Past the recording, deep in the zeros: the bytes the child has read.
    const uint64_t recordingBytes = std::filesystem::file_size(Rec());
    auto inTheZeros = [recordingBytes](pid_t pid) {
        std::ifstream io("/proc/" + std::to_string(pid) + "/io");
        std::string key;
        uint64_t value = 0;
        while (io >> key >> value)
            if (key == "rchar:") return value > recordingBytes + (8u << 20);
        return false;
    };
    auto temporaryIn = [](const std::string& dir) { return [dir](pid_t) { return HasTemporary(dir); }; };
    const struct {
        std::vector<std::string> args;
        int signal;
        std::function<bool(pid_t)> busy;  // true once the command is deep in its work
        size_t lines;                // lines it must have listed
        std::string unfinished;      // a name that must not exist afterwards
    } cases[] = {
        // The recording's pictures are listed and written, then the scan runs through the zeros.
        {{"decode", Long(), "--out", bmps}, SIGINT, inTheZeros, pictures, ""},
        {{"frames", Long()}, SIGTERM, inTheZeros, frames, ""},
        {{"audio", Long(), "--channel", "0", "--out", work_.File("a.wav")}, SIGTERM, temporaryIn(work_.Path()), 0,
         work_.File("a.wav")},
        {{"synth", work_.File("s.tvf"), "--seconds", "3600"}, SIGINT, temporaryIn(work_.Path()), 0,
         work_.File("s.tvf")},
    };
    for (const auto& c : cases) {
        Child child{c.args};
        bool ready = false;
        child.whileRunning = [&](pid_t pid) {
            ready = WaitFor([&] { return c.busy(pid); });
            ::kill(pid, c.signal);
        };
        const Outcome o = RunChild(child, io_);
        EXPECT_TRUE(ready) << Describe(child, o);
        EXPECT_FALSE(o.timedOut) << Describe(child, o);
        EXPECT_EQ(o.exitCode, 128 + c.signal) << Describe(child, o);
        const auto lines = Lines(o.out);
        EXPECT_EQ(lines.size(), c.lines) << Describe(child, o);
        for (const std::string& line : lines) EXPECT_EQ(line.back(), '}') << line;
        EXPECT_FALSE(HasTemporary(work_.Path())) << Describe(child, o);
        if (!c.unfinished.empty()) {
            EXPECT_EQ(TypeOf(c.unfinished), "none") << Describe(child, o);
        }
    }
    // Every picture written is whole: a 640 x 272 BMP of 24-bit rows.
    const auto names = Entries(bmps);
    EXPECT_EQ(names.size(), pictures);
    for (const std::string& name : names) {
        EXPECT_EQ(std::filesystem::file_size(bmps + "/" + name), 54u + 640u * 3 * 272) << name;
    }
}

// Out of memory at any point: status 1 and "out of memory", never an abort,
// and no file (not even an empty one) left behind.
TEST_F(CliEdges, OutOfMemoryEndsWithStatusOneAndNoFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#endif
#endif
    int outOfMemory = 0;
    for (const bool decode : {false, true}) {
        const std::string out = work_.File(decode ? "bmp" : "s.tvf");
        auto run = [&](rlim_t limit) {
            Child c;
            c.args = decode ? std::vector<std::string>{"decode", Rec(), "--max", "5", "--out", out}
                            : std::vector<std::string>{"synth", out, "--seconds", "1"};
            c.addressSpace = limit;
            Outcome o = RunChild(c, io_);
            if (o.exitCode == 128 + SIGSEGV) {
                // The system's loader itself can die setting up the program just
                // above the least space it loads in, before any of the program
                // runs: in its trace mode (which never starts the program) it dies
                // the same way under the same limit. That is a program that could
                // not be loaded, not one that crashed.
                Child loaderOnly = c;
                loaderOnly.env.push_back("LD_TRACE_LOADED_OBJECTS=1");
                if (RunChild(loaderOnly, io_).exitCode == 128 + SIGSEGV) o.exitCode = 127;
            }
            EXPECT_TRUE(o.exitCode == 0 || o.exitCode == 1 || o.exitCode == 127) << Describe(c, o);
            if (o.exitCode == 1) {
                EXPECT_NE(o.err.find("out of memory"), std::string::npos) << Describe(c, o);
                if (!decode) {
                    EXPECT_EQ(TypeOf(out), "none") << Describe(c, o);
                }
            }
            EXPECT_FALSE(HasTemporary(work_.Path())) << Describe(c, o);
            if (decode && TypeOf(out) != "none") {
                EXPECT_FALSE(HasTemporary(out)) << Describe(c, o);
                std::filesystem::remove_all(out);
            }
            std::filesystem::remove(work_.File("s.tvf"));
            return o.exitCode;
        };
        // The least address space in which the program loads at all (127: the
        // loader could not map its libraries), found by halving...
        rlim_t low = rlim_t{4} << 20, high = rlim_t{4} << 30;
        ASSERT_NE(run(high), 127);
        while (high - low > (rlim_t{64} << 10)) {
            const rlim_t mid = low + (high - low) / 2;
            (run(mid) == 127 ? low : high) = mid;
        }
        // ...then from there up in small steps, through every allocation that
        // can fail, to the first run that completes.
        bool completed = false;
        for (rlim_t limit = high; !completed && limit < high + (rlim_t{64} << 20); limit += rlim_t{64} << 10) {
            const int status = run(limit);
            if (status == 1) ++outOfMemory;
            completed = status == 0;
        }
        EXPECT_TRUE(completed) << (decode ? "decode" : "synth");
    }
    EXPECT_GT(outOfMemory, 0);
}

#ifdef QUILLO_READ_FAULT_SHIM
// A block that cannot be read: every reading command stops there with status 1
// and the same line naming the block; what it wrote before is whole and, where
// it is a summary or a file, marked as partial.
TEST_F(CliEdges, UnreadableBlockFailsEveryReadingCommandAlike) {
    const uint64_t badBlock = 40 * 4096;  // inside the recording's 2 s
    const std::vector<std::string> env = {
        "LD_PRELOAD=" QUILLO_READ_FAULT_SHIM, "QUILLO_FAULT_FILE=" + Rec(),
        "QUILLO_FAULT_OFFSET=" + std::to_string(badBlock),
        // The shim is not built with the sanitizers, whose runtime wants to be first.
        std::string("ASAN_OPTIONS=verify_asan_link_order=0:") + (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "")};
    const std::string reason = Rec() + ": read error in the block at byte " + std::to_string(badBlock);
    const std::string wav = work_.File("part.wav");
    const std::vector<std::vector<std::string>> commands = {
        {"frames", Rec()}, {"decode", Rec()}, {"info", Rec()}, {"info", Rec(), "--json"},
        {"audio", Rec(), "--channel", "0", "--out", wav}};
    for (const auto& args : commands) {
        const Child c{args, env};
        const Outcome o = RunChild(c, io_);
        EXPECT_EQ(o.exitCode, 1) << Describe(c, o);
        EXPECT_NE(o.err.find(reason), std::string::npos) << Describe(c, o);
        EXPECT_EQ(Lines(o.err).size(), 1u) << Describe(c, o);
        const auto lines = Lines(o.out);
        if (args[0] == "frames" || args[0] == "decode") {
            const auto whole = Lines(RunCli(args).out);
            EXPECT_GT(lines.size(), 0u);
            EXPECT_LT(lines.size(), whole.size());
            EXPECT_TRUE(std::equal(lines.begin(), lines.end(), whole.begin())) << args[0];
        } else if (args.back() == "--json" || args[0] == "audio") {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("\"partial\":true"), std::string::npos) << lines[0];
        } else {
            EXPECT_NE(o.out.find("Partial:"), std::string::npos) << o.out;
        }
        if (args[0] == "audio") {
            EXPECT_NE(o.err.find(wav + " is partial"), std::string::npos) << o.err;
        }
    }
    // The partial sound is a whole WAV file of the sound before the block.
    const std::string part = Slurp(wav);
    ASSERT_EQ(RunCli({"audio", Rec(), "--channel", "0", "--out", work_.File("whole.wav")}).exitCode, 0);
    const std::string whole = Slurp(work_.File("whole.wav"));
    ASSERT_GT(part.size(), 44u);
    ASSERT_LT(part.size(), whole.size());
    uint32_t dataSize = 0;
    std::memcpy(&dataSize, part.data() + 40, 4);
    EXPECT_EQ(dataSize + 44u + (dataSize & 1), part.size());
    EXPECT_EQ(part.substr(44, dataSize), whole.substr(44, dataSize));
}

// What a shell command line prints.
std::string Command(const std::string& line) {
    std::string out;
    if (FILE* p = ::popen((line + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// export-avi over a block that cannot be read: status 1 and the block named;
// the files are whole and hold what came before it, and the manifest says
// the export is incomplete, its source hash that of the bytes before the block.
TEST_F(CliEdges, UnreadableBlockFailsAnExportAndItsManifestSaysWhatItCovers) {
    const uint64_t badBlock = 40 * 4096;
    const std::vector<std::string> env = {
        "LD_PRELOAD=" QUILLO_READ_FAULT_SHIM, "QUILLO_FAULT_FILE=" + Rec(),
        "QUILLO_FAULT_OFFSET=" + std::to_string(badBlock),
        std::string("ASAN_OPTIONS=verify_asan_link_order=0:") + (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "")};
    for (const std::string ext : {"avi", "mkv"}) {
        const std::string out = work_.File("part." + ext);
        const Child c{{"export-avi", Rec(), out, "--codec", ext == "avi" ? "mjpeg" : "mpeg4"}, env};
        const Outcome o = RunChild(c, io_);
        EXPECT_EQ(o.exitCode, 1) << Describe(c, o);
        EXPECT_NE(o.err.find(Rec() + ": read error in the block at byte " + std::to_string(badBlock)), std::string::npos)
            << Describe(c, o);
        const std::string whole = work_.File("whole." + ext);
        ASSERT_EQ(RunCli({"export-avi", Rec(), whole, "--codec", ext == "avi" ? "mjpeg" : "mpeg4"}).exitCode, 0);
        const std::string m = Slurp(out + ".manifest.json");
        EXPECT_NE(m.find("\"complete\": false"), std::string::npos) << m;
        EXPECT_EQ(m.find("\"complete\": true"), std::string::npos) << m;
        EXPECT_NE(m.find("\"sha256\": \"\""), std::string::npos) << m;
        EXPECT_NE(m.find("\"bytes_read\": " + std::to_string(badBlock)), std::string::npos) << m;
        // The hash it gives is that of the bytes before the block.
        std::ofstream(work_.File("before.bin"), std::ios::binary) << Slurp(Rec()).substr(0, badBlock);
        const std::string before = Command("sha256sum '" + work_.File("before.bin") + "'").substr(0, 64);
        EXPECT_NE(m.find("\"sha256_of_bytes_read\": \"" + before + "\""), std::string::npos) << m;
        for (const std::string ch : {"1", "2"}) {
            const std::string part = work_.File("part-CH" + ch + "." + ext);
            const std::string full = work_.File("whole-CH" + ch + "." + ext);
            // ffprobe reads the part whole; it holds fewer pictures than the whole export.
            auto frames = [](const std::string& file) {
                return std::atoi(Command("ffprobe -v error -count_frames -select_streams v -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" + file + "'").c_str());
            };
            EXPECT_GT(frames(part), 0) << part;
            EXPECT_LT(frames(part), frames(full)) << part;
        }
    }
}

#endif

// Names a shell can hand over: after "--" anything is a file, and a name that
// is not UTF-8 is read by its bytes, and its JSON stays valid.
TEST_F(CliEdges, AwkwardFileNames) {
    for (const std::string name : {"-h", "--x", "caf\xe9.tvf"}) {
        std::filesystem::copy_file(Rec(), work_.File(name));
        // Given as they are, in their folder, after "--".
        Child c{{"info", "--json", "--", name}};
        c.cwd = work_.Path();
        const Outcome o = RunChild(c, io_);
        EXPECT_EQ(o.exitCode, 0) << Describe(c, o);
        // The stray byte is shown as U+FFFD.
        const std::string expected = name[0] == '-' ? name : "caf\xef\xbf\xbd.tvf";
        EXPECT_NE(o.out.find("{\"file\":\"" + expected + "\""), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find('\xe9'), std::string::npos) << "a raw byte that is not UTF-8";
    }
    // Valid UTF-8 stays as it is.
    const std::string cyrillic = work_.File("запись.tvf");
    std::filesystem::copy_file(Rec(), cyrillic);
    const Outcome o = RunChild({{"info", "--json", cyrillic}}, io_);
    EXPECT_NE(o.out.find(cyrillic), std::string::npos) << o.out;
}

}  // namespace
}  // namespace quillo::test
