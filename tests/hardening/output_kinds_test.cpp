// The writers with more to them than one file written front to back — a live
// recording, a disk image, the exports — given every kind of output name: a
// new name, a file that is there, a link, a pipe, a device, standard output,
// and the names that must be refused (a folder, a block device, a folder that
// cannot be written, the command's own input).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "child_process.h"
#include "common/testutil.h"
#include "export/OutputFile.h"
#include "net/DvrSimulator.h"
#include "stream/FrameSource.h"

namespace quillo::test {
namespace {

constexpr const char* kPassword = "out-2201";
constexpr const char* kPasswordVar = "QUILLO_OUTPUT_TEST_PASSWORD";
constexpr uid_t kNobody = 65534;

// "file", "link", "fifo", "char", "dir", "none": what lstat sees.
std::string TypeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "char";
    if (S_ISDIR(st.st_mode)) return "dir";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

// A block device of this machine, to be named (never opened) as an output.
std::string SomeBlockDevice() {
    for (const char* name : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1", "/dev/ram0"}) {
        struct stat st {};
        if (::stat(name, &st) == 0 && S_ISBLK(st.st_mode)) return name;
    }
    return "";
}

// Runs quillo as the unprivileged user when the test runs as root, so that a
// folder without write permission refuses it as it would refuse a user.
CliResult RunUnprivileged(const std::vector<std::string>& args, const TempDir& io) {
    if (::geteuid() != 0) return RunCli(args);
    Child c(args);
    c.user = kNobody;
    const Outcome o = RunChild(c, io);
    return CliResult{o.exitCode, o.out, o.err};
}

// Runs quillo in an address space of `limit` bytes.
CliResult RunLimited(const std::vector<std::string>& args, rlim_t limit, const TempDir& io) {
    Child c(args);
    c.addressSpace = limit;
    const Outcome o = RunChild(c, io);
    return CliResult{o.exitCode, o.out, o.err};
}

std::string Describe(const std::vector<std::string>& args, const CliResult& r) {
    std::string s = "quillo";
    for (const std::string& a : args) s += " " + a;
    return s + "\n  exit " + std::to_string(r.exitCode) + "\n  stdout: " + r.out.substr(0, 500) +
           "\n  stderr: " + r.err.substr(0, 1000);
}

// Runs a command that writes into a FIFO, reading the FIFO meanwhile.
CliResult RunIntoFifo(const std::vector<std::string>& args, const std::string& fifo, std::string& got) {
    std::thread reader([&] { got = Slurp(fifo); });
    const CliResult r = RunCli(args);
    reader.join();
    return r;
}

class OutputKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = new TempDir;
        // Readable by the unprivileged user the refusal cases may run as.
        ::chmod(shared_->Path().c_str(), 0755);
        const CliResult r = RunCli({"synth", Rec(), "--seconds", "2", "--channels", "2", "--audio"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ::chmod(Rec().c_str(), 0644);
        std::ofstream(PasswordFile()) << kPassword << "\n";
        setenv(kPasswordVar, kPassword, 1);
        DvrSimulatorOptions o;
        o.password = kPassword;
        sim_ = new DvrSimulator(o);
        std::string error;
        ASSERT_TRUE(sim_->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
        delete shared_;
        shared_ = nullptr;
        unsetenv(kPasswordVar);
    }
    void SetUp() override {
        ::chmod(work_.Path().c_str(), 0755);
        readOnly_ = work_.File("read-only");
        std::filesystem::create_directory(readOnly_);
        ::chmod(readOnly_.c_str(), 0555);
    }

    static std::string Rec() { return shared_->File("rec.tvf"); }
    static std::string PasswordFile() { return shared_->File("password"); }
    static std::vector<std::string> Record(const std::string& out) {
        return {"record", "--host", "127.0.0.1", "--port", std::to_string(sim_->Port()), "--password-env",
                kPasswordVar, "--out", out, "--duration", "1"};
    }

    // Every refusal: status 1, the name and the reason on stderr, nothing made.
    void ExpectRefused(const std::vector<std::string>& args, const std::string& message, bool unprivileged = false) {
        const auto before = ListDir(work_.Path());
        const CliResult r = unprivileged ? RunUnprivileged(args, io_) : RunCli(args);
        EXPECT_EQ(r.exitCode, 1) << Describe(args, r);
        // Where the command puts its reason: stderr, or its summary line (record).
        EXPECT_NE((r.err + r.out).find(message), std::string::npos) << "wanted: " << message << "\n"
                                                                      << Describe(args, r);
        EXPECT_EQ(ListDir(work_.Path()), before) << Describe(args, r);
        EXPECT_EQ(ListDir(readOnly_), std::vector<std::string>{}) << Describe(args, r);
    }

    TempDir io_, work_;
    std::string readOnly_;
    static TempDir* shared_;
    static DvrSimulator* sim_;
};
TempDir* OutputKinds::shared_ = nullptr;
DvrSimulator* OutputKinds::sim_ = nullptr;

nlohmann::json LastLine(const std::string& text) {
    const auto lines = Lines(text);
    return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.back(), nullptr, false);
}

// Video and audio packets of a file as FFmpeg's demuxer reads them; -1 when it cannot.
std::pair<int, int> Packets(const std::string& path) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return {-1, -1};
    std::pair<int, int> n{0, 0};
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        AVPacket* p = av_packet_alloc();
        while (av_read_frame(ctx, p) >= 0) {
            const AVMediaType type = ctx->streams[p->stream_index]->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO) ++n.first;
            if (type == AVMEDIA_TYPE_AUDIO) ++n.second;
            av_packet_unref(p);
        }
        av_packet_free(&p);
    }
    avformat_close_input(&ctx);
    return n;
}

std::string Sha256Of(const std::string& bytes) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.FinishHex();
}

bool NoTemporaries(const std::string& dir) {
    for (const std::string& n : ListDir(dir))
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) return false;
    return true;
}

bool IsWholeRecording(const std::string& bytes, uint64_t expected) {
    return bytes.size() == expected && expected > 0 && expected % 4096 == 0;
}

// quillo record: the recording lands in what its name stands for, and the
// summary's byte count is what arrived there.
TEST_F(OutputKinds, RecordWritesEachKindOfOutputAsWhatItIs) {
    const std::string existing = work_.File("old.TVF");
    std::ofstream(existing) << "old";
    ASSERT_EQ(::symlink("old.TVF", work_.File("to-old.TVF").c_str()), 0);
    ASSERT_EQ(::symlink("made.TVF", work_.File("to-new.TVF").c_str()), 0);
    // name given, file that gets the bytes
    const std::pair<std::string, std::string> files[] = {{"new.TVF", "new.TVF"}, {"to-new.TVF", "made.TVF"}};
    for (const auto& [name, target] : files) {
        const auto args = Record(work_.File(name));
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << Describe(args, r);
        const nlohmann::json end = LastLine(r.out);
        EXPECT_TRUE(end["error"].is_null()) << r.out;
        EXPECT_TRUE(IsWholeRecording(Slurp(work_.File(target)), end["bytes"].get<uint64_t>())) << name;
    }
    // A recording is never made over a file, named or behind a link, and the
    // DVR is not asked.
    const uint64_t logins = sim_->Summary().logins;
    for (const char* name : {"old.TVF", "to-old.TVF"}) {
        const auto args = Record(work_.File(name));
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1) << Describe(args, r);
        EXPECT_NE(LastLine(r.out)["error"].get<std::string>().find(work_.File(name) + ": already exists"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(Slurp(existing), "old");
    EXPECT_EQ(sim_->Summary().logins, logins);
    EXPECT_EQ(TypeOf(work_.File("to-old.TVF")), "link");
    EXPECT_EQ(TypeOf(work_.File("to-new.TVF")), "link");
    EXPECT_EQ(ListDir(work_.Path()),
              (std::vector<std::string>{"made.TVF", "new.TVF", "old.TVF", "read-only", "to-new.TVF", "to-old.TVF"}));

    // A FIFO, straight into, and still a FIFO.
    const std::string fifo = work_.File("live.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    const auto args = Record(fifo);
    const CliResult r = RunIntoFifo(args, fifo, got);
    ASSERT_EQ(r.exitCode, 0) << Describe(args, r);
    EXPECT_TRUE(IsWholeRecording(got, LastLine(r.out)["bytes"].get<uint64_t>())) << got.size();
    EXPECT_EQ(TypeOf(fifo), "fifo");

    // Standard output carries the recording alone; the lines go to stderr.
    const auto toStdout = Record("-");
    const CliResult s = RunCli(toStdout);
    ASSERT_EQ(s.exitCode, 0) << Describe(toStdout, s);
    EXPECT_TRUE(IsWholeRecording(s.out, LastLine(s.err)["bytes"].get<uint64_t>())) << s.out.size();

    // A device is written into and stays.
    const auto toNull = Record("/dev/null");
    const CliResult n = RunCli(toNull);
    EXPECT_EQ(n.exitCode, 0) << Describe(toNull, n);
    EXPECT_GT(LastLine(n.out)["bytes"].get<uint64_t>(), 0u);
    EXPECT_EQ(TypeOf("/dev/null"), "char");

    // A device that fails the writes: the reason, status 1.
    const auto toFull = Record("/dev/full");
    const CliResult f = RunCli(toFull);
    EXPECT_EQ(f.exitCode, 1) << Describe(toFull, f);
    EXPECT_EQ(LastLine(f.out)["error"], "/dev/full: write failed: no space left on device") << f.out;
}

// Names that cannot take a recording are refused before the DVR is asked.
TEST_F(OutputKinds, RecordRefusesWhatCannotBeItsOutput) {
    const std::string block = SomeBlockDevice();
    const std::string blockLink = work_.File("disk.TVF");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        bool unprivileged = false;
    };
    std::vector<Case> cases = {
        {Record(work_.Path()), work_.Path() + ": is a directory"},
        {Record(readOnly_ + "/x.TVF"), readOnly_ + "/x.TVF: cannot create: permission denied", true},
        {{"record", "--host", "127.0.0.1", "--port", std::to_string(sim_->Port()), "--password-file", PasswordFile(),
          "--out", PasswordFile()},
         PasswordFile() + ": is an input of this command (not overwritten)"},
    };
    if (!block.empty()) {
        ASSERT_EQ(::symlink(block.c_str(), blockLink.c_str()), 0);
        cases.push_back({Record(blockLink), blockLink + ": is a block device (not written to)"});
        cases.push_back({Record(block), block + ": is a block device (not written to)"});
    }
    const uint64_t logins = sim_->Summary().logins;
    for (const Case& c : cases) ExpectRefused(c.args, c.message, c.unprivileged);
    EXPECT_EQ(Slurp(PasswordFile()), std::string(kPassword) + "\n");
    EXPECT_EQ(sim_->Summary().logins, logins);
}

// quillo synth --disk-image: a sparse read-only file, or the same bytes front to
// back into a pipe, a device or standard output.
TEST_F(OutputKinds, DiskImageWritesEachKindOfOutputAsWhatItIs) {
    const std::vector<std::string> options = {"--disk-image", "--wrap", "--seconds", "2", "--audio"};
    auto synth = [&](const std::string& out) {
        std::vector<std::string> args = {"synth", out};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    };
    const std::string reference = work_.File("ref.img");
    ASSERT_EQ(RunCli(synth(reference)).exitCode, 0);
    const std::string image = Slurp(reference);
    ASSERT_GT(image.size(), 1u << 20);
    struct stat st {};
    ASSERT_EQ(::stat(reference.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, image.size()) << "sparse";

    const std::string existing = work_.File("old.img");
    std::ofstream(existing) << "old";
    ASSERT_EQ(::symlink("old.img", work_.File("to-old.img").c_str()), 0);
    ASSERT_EQ(::symlink("made.img", work_.File("to-new.img").c_str()), 0);
    const std::pair<std::string, std::string> files[] = {
        {"old.img", "old.img"}, {"to-old.img", "old.img"}, {"to-new.img", "made.img"}};
    for (const auto& [name, target] : files) {
        const CliResult r = RunCli(synth(work_.File(name)));
        EXPECT_EQ(r.exitCode, 0) << Describe(synth(name), r);
        EXPECT_TRUE(Slurp(work_.File(target)) == image) << name;
    }
    EXPECT_EQ(TypeOf(work_.File("to-old.img")), "link");
    EXPECT_EQ(TypeOf(work_.File("to-new.img")), "link");

    const std::string fifo = work_.File("image.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    const CliResult f = RunIntoFifo(synth(fifo), fifo, got);
    EXPECT_EQ(f.exitCode, 0) << Describe(synth(fifo), f);
    EXPECT_TRUE(got == image) << got.size() << " bytes from the pipe, " << image.size() << " in the file";
    EXPECT_EQ(TypeOf(fifo), "fifo");

    const CliResult s = RunCli(synth("-"));
    EXPECT_EQ(s.exitCode, 0) << Describe(synth("-"), s);
    EXPECT_TRUE(s.out == image) << s.out.size();
    const CliResult n = RunCli(synth("/dev/null"));
    EXPECT_EQ(n.exitCode, 0) << Describe(synth("/dev/null"), n);
    const CliResult full = RunCli(synth("/dev/full"));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("/dev/full: write failed: no space left on device"), std::string::npos) << full.err;
    EXPECT_EQ(TypeOf("/dev/null"), "char");
    EXPECT_EQ(TypeOf("/dev/full"), "char");
    EXPECT_EQ(ListDir(work_.Path()), (std::vector<std::string>{"image.fifo", "made.img", "old.img", "read-only",
                                                               "ref.img", "to-new.img", "to-old.img"}));

    // Refused at once, before the recording is made.
    std::vector<std::pair<std::string, std::string>> refused = {
        {work_.Path(), work_.Path() + ": is a directory"},
        {readOnly_ + "/x.img", readOnly_ + "/x.img: cannot create: permission denied"}};
    const std::string block = SomeBlockDevice();
    if (!block.empty()) refused.push_back({block, block + ": is a block device (not written to)"});
    for (const auto& [out, message] : refused) {
        std::vector<std::string> args = synth(out);
        args[args.size() - 2] = "3600";  // an hour's recording, were it made before the refusal
        ExpectRefused(args, message, out.rfind(readOnly_, 0) == 0);
    }
}

// export-avi: each channel's file through the same rule; an OUTPUT that is a
// pipe, a device or - takes one channel as a stream that FFmpeg reads whole.
TEST_F(OutputKinds, ExportAviWritesEachKindOfOutputAsWhatItIs) {
    auto exportTo = [&](const std::string& out, const std::string& channels = "1") {
        return std::vector<std::string>{"export-avi", Rec(), out, "--channels", channels, "--codec", "mjpeg"};
    };
    const CliResult ref = RunCli(exportTo(work_.File("ref.avi")));
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    const std::string avi = Slurp(work_.File("ref-CH1.avi"));
    const int pictures = LastLine(ref.out)["files"][0]["frames"].get<int>();
    ASSERT_GT(pictures, 10);

    // With --force a file of the name is replaced; a link stays and its target gets the file.
    std::ofstream(work_.File("old-CH1.avi")) << "old";
    ASSERT_EQ(::symlink("target.avi", work_.File("link-CH1.avi").c_str()), 0);
    for (const auto& [out, file] : {std::pair<std::string, std::string>{"old.avi", "old-CH1.avi"},
                                    std::pair<std::string, std::string>{"link.avi", "target.avi"}}) {
        auto args = exportTo(work_.File(out));
        args.push_back("--force");
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(args, r);
        EXPECT_TRUE(Slurp(work_.File(file)) == avi) << file;
    }
    EXPECT_EQ(TypeOf(work_.File("link-CH1.avi")), "link");
    EXPECT_TRUE(NoTemporaries(work_.Path()));

    // FIFOs: every container streamed, read back whole, hashed as sent, nothing beside.
    for (const std::string ext : {"avi", "mkv", "mp4"}) {
        SCOPED_TRACE(ext);
        const std::string fifo = work_.File("pipe." + ext);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string got;
        const auto args = exportTo(fifo);
        const CliResult r = RunIntoFifo(args, fifo, got);
        ASSERT_EQ(r.exitCode, 0) << Describe(args, r);
        const nlohmann::json line = LastLine(r.out);
        EXPECT_EQ(line["manifest"], nullptr);
        EXPECT_EQ(line["files"][0]["sha256"], Sha256Of(got));
        const std::string copy = work_.File("got." + ext);
        std::ofstream(copy, std::ios::binary) << got;
        EXPECT_EQ(Packets(copy).first, pictures);
        EXPECT_GT(Packets(copy).second, 0);
        std::filesystem::remove(copy);
        EXPECT_EQ(TypeOf(fifo), "fifo");
    }
    EXPECT_EQ(ListDir(work_.Path()),
              (std::vector<std::string>{"link-CH1.avi", "link-CH1.avi.srt", "link.avi.manifest.json", "old-CH1.avi",
                                        "old-CH1.avi.srt", "old.avi.manifest.json", "pipe.avi", "pipe.mkv", "pipe.mp4",
                                        "read-only", "ref-CH1.avi", "ref-CH1.avi.srt", "ref.avi.manifest.json",
                                        "target.avi"}));

    // Standard output: the file alone there, the line on stderr.
    const CliResult s = RunCli(exportTo("-", "2"));
    EXPECT_EQ(s.exitCode, 0) << Describe(exportTo("-", "2"), s);
    EXPECT_EQ(LastLine(s.err)["files"][0]["sha256"], Sha256Of(s.out));
    EXPECT_EQ(LastLine(s.err)["files"][0]["channel"], 2);
    const CliResult n = RunCli(exportTo("/dev/null"));
    EXPECT_EQ(n.exitCode, 0) << Describe(exportTo("/dev/null"), n);
    EXPECT_EQ(TypeOf("/dev/null"), "char");

    // Refused: one stream cannot take two channels, and names that cannot serve.
    const std::string copy = work_.File("in-CH1.tvf");
    std::filesystem::copy_file(Rec(), copy);
    std::vector<std::tuple<std::vector<std::string>, std::string, bool>> refused = {
        {exportTo(work_.File("pipe.avi"), "1,2"), "pipe.avi: a pipe or a device takes one channel's file", false},
        {exportTo(work_.Path()), work_.Path() + ": is a directory", false},
        {exportTo(Rec()), Rec() + ": is the input recording", false},
        {{"export-avi", copy, work_.File("in.tvf")}, copy + ": is the input recording", false},
        {exportTo(readOnly_ + "/x.avi"), readOnly_ + "/x-CH1.avi: cannot create: permission denied", true},
    };
    const std::string block = SomeBlockDevice();
    if (!block.empty()) refused.push_back({exportTo(block), block + ": is a block device (not written to)", false});
    for (const auto& [args, message, unprivileged] : refused) ExpectRefused(args, message, unprivileged);
}

// Interrupted, export-avi leaves nothing: no file under a final name, no temporary.
TEST_F(OutputKinds, ExportAviInterruptedLeavesNothing) {
    const std::string rec = work_.File("long.tvf");
    ASSERT_EQ(RunCli({"synth", rec, "--seconds", "30", "--channels", "2"}).exitCode, 0);
    const std::string out = work_.File("cut.avi");
    std::vector<std::string> all = {QUILLO_CLI_PATH, "export-avi", rec, out};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(QUILLO_CLI_PATH, argv.data());
        ::_exit(127);
    }
    // Both channels' files are under way (uncompressed: a megabyte a picture).
    auto underWay = [&] {
        int big = 0;
        for (const auto& e : std::filesystem::directory_iterator(work_.Path())) {
            std::error_code ec;
            if (e.path().extension() == ".tmp" && e.path().string().find("-CH") != std::string::npos &&
                std::filesystem::file_size(e.path(), ec) > (8u << 20))
                ++big;
        }
        return big == 2;
    };
    bool ready = false;
    for (int i = 0; i < 3000 && !(ready = underWay()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(ready);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(ListDir(work_.Path()), (std::vector<std::string>{"long.tvf", "read-only"}));
}

// Out of memory anywhere in export-avi (the scan, the writers, their threads,
// the encoders, the hashes): status 0, or status 1 and the reason; never an
// abort, a temporary left, or a file cut short under its name (a channel
// whose writes failed has no file; the others may be complete).
TEST_F(OutputKinds, ExportAviOutOfMemoryLeavesNoShortFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#endif
#endif
    const std::string out = work_.File("o.avi");
    const std::vector<std::string> args = {"export-avi", Rec(), out, "--codec", "mjpeg"};
    int outOfMemory = 0;
    int pictures[2] = {-1, -1};
    auto run = [&](rlim_t limit) {
        const CliResult r = RunLimited(args, limit, io_);
        const auto names = ListDir(work_.Path());
        if (r.exitCode == 1) {
            outOfMemory += r.err.find("out of memory") != std::string::npos;
            EXPECT_TRUE(NoTemporaries(work_.Path())) << limit;
            for (int c = 0; c < 2; ++c) {
                const std::string avi = work_.File("o-CH" + std::to_string(c + 1) + ".avi");
                if (TypeOf(avi) != "none") {
                    EXPECT_EQ(Packets(avi).first, pictures[c]) << limit << " " << avi;
                }
            }
        } else if (r.exitCode == 0) {
            EXPECT_EQ(names.size(), 6u) << limit;
            for (int c = 0; c < 2; ++c) pictures[c] = Packets(work_.File("o-CH" + std::to_string(c + 1) + ".avi")).first;
        } else {
            EXPECT_EQ(r.exitCode, 127) << limit << "\n" << r.err;  // the loader could not map the libraries
        }
        for (const std::string& n : names)
            if (n != "read-only") std::filesystem::remove(work_.File(n));
        return r.exitCode;
    };
    // The least address space the program loads in, by halving; then up from
    // there in steps of 1 MiB to the first run that completes.
    rlim_t low = rlim_t{4} << 20, high = rlim_t{4} << 30;
    ASSERT_EQ(run(high), 0);
    while (high - low > (rlim_t{1} << 20)) {
        const rlim_t mid = low + (high - low) / 2;
        (run(mid) == 127 ? low : high) = mid;
    }
    bool completed = false;
    for (rlim_t limit = high; !completed && limit < high + (rlim_t{256} << 20); limit += rlim_t{1} << 20) {
        completed = run(limit) == 0;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(outOfMemory, 0);
}

// Interrupted, export-tvf removes the file it is writing; the files it
// completed before are whole, and the manifest records them as an incomplete export.
TEST_F(OutputKinds, ExportTvfInterruptedRemovesTheFileInProgress) {
    // The recording, then zeros (sparse): a span of a hundred 1 GiB files.
    const std::string source = work_.File("long.TVF");
    std::filesystem::copy_file(Rec(), source);
    ASSERT_EQ(::truncate(source.c_str(), off_t{200} << 30), 0);
    const uint64_t to = (uint64_t{100} << 30) + 5000;
    std::vector<std::string> all = {QUILLO_CLI_PATH, "export-tvf", source, "--from", "0", "--to", std::to_string(to),
                                    work_.File("cut")};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(QUILLO_CLI_PATH, argv.data());
        ::_exit(127);
    }
    // Past the first file (8 KiB), into the second.
    bool ready = false;
    for (int i = 0; i < 3000 && !ready; ++i) {
        ready = TypeOf(work_.File("cut_1.TVF")) == "file" && !NoTemporaries(work_.Path());
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(ready);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_TRUE(NoTemporaries(work_.Path()));
    const std::string manifest = Slurp(work_.File("cut.manifest.json"));
    EXPECT_NE(manifest.find("\"complete\": false"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"error\": \"interrupted\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"name\": \"" + work_.File("cut_1.TVF") + "\",\n      \"bytes\": 8192"),
              std::string::npos)
        << manifest;
    const auto names = ListDir(work_.Path());
    ASSERT_LT(names.size(), 100u) << "stopped long before the end";
    EXPECT_EQ(std::filesystem::file_size(work_.File("cut_1.TVF")), 8192u);
    for (const std::string& n : names) {
        if (n.rfind("cut_", 0) == 0 && n != "cut_1.TVF") {
            EXPECT_EQ(std::filesystem::file_size(work_.File(n)), uint64_t{1} << 30) << n;
        }
    }
}

// export-tvf: the same rule for each file of the span; an OUTBASE that is a
// pipe, a device or - takes the whole span as one stream.
TEST_F(OutputKinds, ExportTvfWritesEachKindOfOutputAsWhatItIs) {
    auto exportTo = [&](const std::string& base) {
        return std::vector<std::string>{"export-tvf", Rec(), "--from", "5000", "--to", "100000", base};
    };
    ASSERT_EQ(RunCli(exportTo(work_.File("ref"))).exitCode, 0);
    const std::string cut = Slurp(work_.File("ref.TVF"));
    ASSERT_EQ(cut.size(), 98304u);

    std::ofstream(work_.File("old.TVF")) << "old";
    ASSERT_EQ(::symlink("target.TVF", work_.File("link.TVF").c_str()), 0);
    for (const auto& [base, file] : {std::pair<std::string, std::string>{"old", "old.TVF"},
                                     std::pair<std::string, std::string>{"link", "target.TVF"}}) {
        // Replaced when asked to.
        auto args = exportTo(work_.File(base));
        args.push_back("--force");
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(args, r);
        EXPECT_TRUE(Slurp(work_.File(file)) == cut) << file;
    }
    EXPECT_EQ(TypeOf(work_.File("link.TVF")), "link");

    const std::string fifo = work_.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    const CliResult f = RunIntoFifo(exportTo(fifo), fifo, got);
    EXPECT_EQ(f.exitCode, 0) << Describe(exportTo(fifo), f);
    EXPECT_TRUE(got == cut) << got.size();
    EXPECT_EQ(TypeOf(fifo), "fifo");
    const CliResult s = RunCli(exportTo("-"));
    EXPECT_EQ(s.exitCode, 0) << Describe(exportTo("-"), s);
    EXPECT_TRUE(s.out == cut) << s.out.size();
    EXPECT_EQ(LastLine(s.err)["files"][0]["sha256"], Sha256Of(cut));
    EXPECT_EQ(ListDir(work_.Path()), (std::vector<std::string>{"link.TVF", "link.manifest.json", "old.TVF",
                                                               "old.manifest.json", "pipe", "read-only", "ref.TVF",
                                                               "ref.manifest.json", "target.TVF"}));
    const CliResult full = RunCli(exportTo("/dev/full"));
    EXPECT_EQ(full.exitCode, 1);
    // In English on the command line.
    EXPECT_NE(full.err.find("quillo: /dev/full: write failed: no space left on device"), std::string::npos)
        << full.err;

    std::filesystem::create_directory(work_.File("dir.TVF"));
    const std::string input = work_.File("in.TVF");
    std::filesystem::copy_file(Rec(), input);
    std::vector<std::tuple<std::vector<std::string>, std::string, bool>> refused = {
        {exportTo(work_.File("dir")), work_.File("dir.TVF") + ": is a directory", false},
        {exportTo(work_.Path()), work_.Path() + ": is a directory", false},
        {{"export-tvf", input, "--from", "5000", "--to", "100000", work_.File("in")}, input, false},
        {exportTo(readOnly_ + "/x"), readOnly_ + "/x.TVF: cannot create: permission denied", true},
    };
    const std::string block = SomeBlockDevice();
    if (!block.empty()) refused.push_back({exportTo(block), block + ": is a block device (not written to)", false});
    for (const auto& [args, message, unprivileged] : refused) ExpectRefused(args, message, unprivileged);
    EXPECT_TRUE(Slurp(input) == Slurp(Rec()));
}

}  // namespace
}  // namespace quillo::test
