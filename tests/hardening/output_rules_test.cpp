// What an output name may lead the tool into: a link another user planted in
// a shared folder, a device that is not a place for a file, and the
// temporaries a killed run leaves behind.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "common/testutil.h"

namespace quillo::test {
namespace {

constexpr const char* kSecret = "root only\n";

std::string Describe(const std::vector<std::string>& args, int exitCode, const std::string& err) {
    std::string s = "quillo";
    for (const std::string& a : args) s += " " + a;
    return s + "\n  exit " + std::to_string(exitCode) + "\n  stderr: " + err.substr(0, 1500);
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& n : ListDir(dir))
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) found.push_back(n);
    return found;
}

// User numbers nobody has: a second (and third) user for the test, which as
// root may own files and run the tool without an entry in the user database.
std::vector<uid_t> UnusedUsers(size_t count) {
    std::vector<uid_t> users;
    for (uid_t u = 47100 + ::getpid() % 500; u < 60000 && users.size() < count; ++u)
        if (!::getpwuid(u)) users.push_back(u);
    return users;
}

void Plant(const std::string& target, const std::string& link, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

class OutputRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = new TempDir;
        ::chmod(shared_->Path().c_str(), 0755);
        const CliResult r = RunCli({"synth", Rec(), "--seconds", "2", "--channels", "2", "--audio"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ::chmod(Rec().c_str(), 0644);
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        // A shared folder as /tmp is: sticky, every user may write to it.
        sticky_ = work_.File("shared");
        ASSERT_EQ(::mkdir(sticky_.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(sticky_.c_str(), 01777), 0);
        ::chmod(work_.Path().c_str(), 0755);
        secret_ = work_.File("secret");
        secretDir_ = work_.File("secret-dir");
        ASSERT_EQ(::mkdir(secretDir_.c_str(), 0700), 0);
    }
    void ResetSecret() {
        std::ofstream(secret_, std::ios::trunc) << kSecret;
        ::chmod(secret_.c_str(), 0600);
    }
    void EmptyShared() {
        for (const std::string& n : ListDir(sticky_)) std::filesystem::remove_all(sticky_ + "/" + n);
    }
    static std::string Rec() { return shared_->File("rec.tvf"); }
    // The tool as another user.
    Outcome RunAs(uid_t user, const std::vector<std::string>& args) {
        Child c(args);
        c.user = user;
        return RunChild(c, io_);
    }

    TempDir io_, work_;
    std::string sticky_, secret_, secretDir_;
    static TempDir* shared_;
};
TempDir* OutputRules::shared_ = nullptr;

// A link another user planted in a sticky shared folder is never followed by
// any command, at the end of the output name or as the folder it is written
// in: the command fails with the reason and the file it points at stays as it was.
TEST_F(OutputRules, LinkPlantedByAnotherUserInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user can be made (as the owner of a link) only by root";
    const std::vector<uid_t> users = UnusedUsers(2);
    ASSERT_EQ(users.size(), 2u);
    const uid_t planter = users[0];
    struct Case {
        std::vector<std::string> args;
        std::string planted;  // the name in the shared folder that is the link
        bool toFolder = false;
    };
    const std::string s = sticky_ + "/";
    const std::vector<Case> cases = {
        {{"audio", Rec(), "--channel", "0", "--out", s + "ch0.wav"}, "ch0.wav"},
        {{"export-avi", Rec(), s + "v.avi", "--channels", "1", "--codec", "mjpeg"}, "v-CH1.avi"},
        {{"export-avi", Rec(), s + "v.avi", "--channels", "1", "--codec", "mjpeg"}, "v-CH1.avi.srt"},
        {{"export-avi", Rec(), s + "v.avi", "--channels", "1", "--codec", "mjpeg"}, "v.avi.manifest.json"},
        {{"export-tvf", Rec(), "--from", "0", "--to", "50000", s + "t"}, "t.TVF"},
        {{"export-tvf", Rec(), "--from", "0", "--to", "50000", s + "t"}, "t.manifest.json"},
        {{"synth", s + "s.tvf", "--seconds", "1"}, "s.tvf"},
        {{"synth", s + "d.img", "--seconds", "1", "--disk-image"}, "d.img"},
        {{"decode", Rec(), "--max", "1", "--hash", "none", "--out", sticky_, "--force"}, "000000-ch00.bmp"},
        {{"decode", Rec(), "--max", "1", "--hash", "none", "--out", s + "pictures"}, "pictures", true},
        {{"synth", s + "inside/s.tvf", "--seconds", "1"}, "inside", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        ResetSecret();
        EmptyShared();
        const std::string link = s + c.planted;
        Plant(c.toFolder ? secretDir_ : secret_, link, planter);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 1) << Describe(c.args, r.exitCode, r.err);
        EXPECT_NE(r.err.find("is a link owned by another user in " + sticky_), std::string::npos)
            << Describe(c.args, r.exitCode, r.err);
        EXPECT_EQ(Slurp(secret_), kSecret);
        EXPECT_EQ(ListDir(secretDir_), std::vector<std::string>{});
        EXPECT_TRUE(IsLink(link));
        EXPECT_EQ(Temporaries(sticky_), std::vector<std::string>{});
    }

    // Between two ordinary users the same: the second does not write where the first's link points.
    EmptyShared();
    const std::string theirs = work_.File("planter-owns");
    std::ofstream(theirs) << "theirs\n";
    ASSERT_EQ(::chown(theirs.c_str(), planter, planter), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);  // writable by all, still not to be replaced through the link
    Plant(theirs, s + "x.tvf", planter);
    const std::vector<std::string> args = {"synth", s + "x.tvf", "--seconds", "1"};
    const Outcome o = RunAs(users[1], args);
    EXPECT_EQ(o.exitCode, 1) << Describe(args, o.exitCode, o.err);
    EXPECT_NE(o.err.find("is a link owned by another user"), std::string::npos) << o.err;
    EXPECT_EQ(Slurp(theirs), "theirs\n");
}

// The links the kernel follows in such a folder are followed: the user's
// own, those of the folder's owner, and any link in a folder without the sticky bit.
TEST_F(OutputRules, LinksOfTheUserOrTheFolderOwnerAreFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user can be made (as the owner of a link) only by root";
    const std::vector<uid_t> users = UnusedUsers(1);
    ASSERT_EQ(users.size(), 1u);
    const uid_t other = users[0];
    const std::vector<std::string> options = {"--seconds", "1"};
    ASSERT_EQ(RunCli({"synth", work_.File("ref.tvf"), "--seconds", "1"}).exitCode, 0);
    const std::string reference = Slurp(work_.File("ref.tvf"));
    ASSERT_FALSE(reference.empty());
    const std::string open = work_.File("open");  // writable by all, not sticky
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string ownedByOther = work_.File("theirs");  // sticky, writable by all, the other's
    ASSERT_EQ(::mkdir(ownedByOther.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(ownedByOther.c_str(), 01777), 0);
    ASSERT_EQ(::chown(ownedByOther.c_str(), other, other), 0);
    struct Case {
        std::string folder;
        uid_t linkOwner;
    };
    const Case cases[] = {{sticky_, 0}, {open, other}, {ownedByOther, other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " link of " + std::to_string(c.linkOwner));
        ResetSecret();
        const std::string link = c.folder + "/out.tvf";
        Plant(secret_, link, c.linkOwner);
        const std::vector<std::string> args = {"synth", link, "--seconds", "1"};
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(args, r.exitCode, r.err);
        EXPECT_TRUE(Slurp(secret_) == reference);
        EXPECT_TRUE(IsLink(link));
        std::filesystem::remove(link);
    }
}

// A major number the kernel has no character driver for: a device node made
// with it names a device, and opening it fails, so nothing is ever written.
int UnusedCharMajor() {
    std::ifstream in("/proc/devices");
    std::set<int> used;
    std::string line;
    bool chars = false;
    while (std::getline(in, line)) {
        if (line.rfind("Character", 0) == 0) chars = true;
        else if (line.rfind("Block", 0) == 0) chars = false;
        else if (chars && !line.empty()) used.insert(std::atoi(line.c_str()));
    }
    for (int major = 60; major <= 63; ++major)  // reserved for local or experimental use
        if (!used.count(major)) return major;
    return -1;
}

// A character device other than a terminal or /dev/null is refused, unless
// --force; the terminal, /dev/stderr and the harmless sinks are written into.
TEST_F(OutputRules, OnlyTerminalsAndNullDevicesAreWrittenWithoutForce) {
    const std::vector<std::string> span = {"--from", "5000", "--to", "100000"};
    auto exportTo = [&](const std::string& out, bool force = false) {
        std::vector<std::string> args = {"export-tvf", Rec()};
        args.insert(args.end(), span.begin(), span.end());
        args.push_back(out);
        if (force) args.push_back("--force");
        return args;
    };
    ASSERT_EQ(RunCli(exportTo(work_.File("ref"))).exitCode, 0);
    const std::string cut = Slurp(work_.File("ref.TVF"));
    ASSERT_EQ(cut.size(), 98304u);

    // /dev/stderr takes the span; the report goes to standard output.
    const CliResult e = RunCli(exportTo("/dev/stderr"));
    EXPECT_EQ(e.exitCode, 0);
    EXPECT_TRUE(e.err == cut) << e.err.size();
    EXPECT_NE(e.out.find("\"files\""), std::string::npos) << e.out;

    // A terminal: the bytes come out of the other side as they were sent.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
        const std::string slave = ::ptsname(master);
        const int keep = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(keep, 0);
        termios raw {};
        ASSERT_EQ(::tcgetattr(keep, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(keep, TCSANOW, &raw), 0);
        std::atomic<bool> done{false};
        std::string got;
        std::thread reader([&] {
            char buf[4096];
            for (;;) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 200) <= 0) {
                    if (done.load()) break;
                    continue;
                }
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, size_t(n));
            }
        });
        const CliResult t = RunCli(exportTo(slave));
        done.store(true);
        reader.join();
        ::close(keep);
        EXPECT_EQ(t.exitCode, 0) << t.err;
        EXPECT_TRUE(got == cut) << got.size();
    }
    if (master >= 0) ::close(master);

    // Any other device: refused, as is a link to it; --force writes into it.
    const int major = UnusedCharMajor();
    const std::string device = work_.File("device");
    if (major < 0 || ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(major, 0)) != 0) {
        GTEST_SKIP() << "no device node can be made here (" << std::strerror(errno) << ")";
    }
    ASSERT_EQ(::symlink(device.c_str(), work_.File("to-device").c_str()), 0);
    const std::string refused = ": is a device other than a terminal or /dev/null (written to only with --force)";
    for (const std::string& out : {device, work_.File("to-device")}) {
        const CliResult r = RunCli(exportTo(out));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(out + refused), std::string::npos) << r.err;
        const std::vector<std::string> synth = {"synth", out, "--seconds", "1"};
        const CliResult s = RunCli(synth);
        EXPECT_EQ(s.exitCode, 1);
        EXPECT_NE(s.err.find(out + refused), std::string::npos) << s.err;
    }
    const CliResult f = RunCli(exportTo(device, true));
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_NE(f.err.find("cannot open for writing: no such device or address"), std::string::npos) << f.err;
}

// A run killed with SIGKILL leaves its temporaries; the next run of the same
// command on the same output removes them and writes the same file as a run
// that was never interrupted.
TEST_F(OutputRules, NextRunRemovesTheTemporariesOfAKilledRun) {
    const std::string reference = work_.File("ref");
    ASSERT_EQ(::mkdir(reference.c_str(), 0755), 0);
    const std::vector<std::string> args = {"export-avi", Rec(), sticky_ + "/o.avi"};
    std::vector<std::string> refArgs = args;
    refArgs[2] = reference + "/o.avi";
    ASSERT_EQ(RunCli(refArgs).exitCode, 0);

    Child c(args);
    bool caught = false;
    c.whileRunning = [&](pid_t pid) {
        // Both channels' uncompressed files are under way.
        for (int i = 0; i < 20000 && !caught; ++i) {
            caught = Temporaries(sticky_).size() >= 2;
            if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(pid, SIGKILL);
    };
    const Outcome killed = RunChild(c, io_);
    ASSERT_TRUE(caught);
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
    const std::vector<std::string> left = Temporaries(sticky_);
    ASSERT_GE(left.size(), 2u);

    const CliResult again = RunCli(args);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Temporaries(sticky_), std::vector<std::string>{});
    for (const std::string name : {"o-CH1.avi", "o-CH2.avi", "o-CH1.srt", "o-CH2.srt"}) {
        EXPECT_TRUE(Slurp(sticky_ + "/" + name) == Slurp(reference + "/" + name)) << name;
    }
}

// Only what a killed run of this user left for this output goes: a temporary
// another run holds, one of another user, one of another output name and a
// link named like one all stay.
TEST_F(OutputRules, TemporariesStillInUseOrNotOursStay) {
    const std::string out = sticky_ + "/s.tvf";
    auto temporary = [&](const std::string& tag) { return sticky_ + "/.s.tvf." + tag + ".tmp"; };
    std::vector<std::string> stay;
    const std::string abandoned = temporary("a1b2c3");
    std::ofstream(abandoned) << "left by a killed run";
    const std::string held = temporary("h0ld1n");
    std::ofstream(held) << "being written";
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    stay.push_back(held);
    const std::string otherName = sticky_ + "/.t.tvf.a1b2c3.tmp";
    std::ofstream(otherName) << "another output's";
    stay.push_back(otherName);
    const std::string link = temporary("l1nk00");
    ASSERT_EQ(::symlink(held.c_str(), link.c_str()), 0);
    stay.push_back(link);
    if (::geteuid() == 0) {
        const std::vector<uid_t> users = UnusedUsers(1);
        ASSERT_EQ(users.size(), 1u);
        const std::string theirs = temporary("th31r5");
        std::ofstream(theirs) << "another user's";
        ASSERT_EQ(::chown(theirs.c_str(), users[0], users[0]), 0);
        stay.push_back(theirs);
    }
    const std::vector<std::string> args = {"synth", out, "--seconds", "1"};
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(abandoned)));
    for (const std::string& path : stay) EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
    EXPECT_EQ(Slurp(held), "being written");
    ::close(holder);
}

}  // namespace
}  // namespace quillo::test
