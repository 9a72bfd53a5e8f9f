// The tool's command line: the forms options can take, `--`, numbers, and
// JSON that stays valid whatever bytes a file name holds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/stream_fixture.h"
#include "common/testutil.h"

using namespace quillo;
using quillo::test::RunCli;
using quillo::test::StreamFixture;
using quillo::test::TempDir;

namespace {

size_t LineCount(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        fx_.builder.SetBlockFields(1285750800, 1, 7);
        for (int i = 0; i < 12; ++i) fx_.Audio(i % 2, 256, uint8_t(i));
        path_ = dir_.File("rec.tvf");
        ASSERT_TRUE(WriteWholeFile(path_, fx_.Finish()));
    }
    TempDir dir_;
    StreamFixture fx_;
    std::string path_;
};

TEST_F(CommandLine, OptionFormsAndTheirErrors) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        size_t lines;     // printed on success
        std::string err;  // part of the message otherwise
        bool usage = true;  // the message is followed by the usage
    } cases[] = {
        {{"frames", path_, "--max", "3"}, 0, 3, ""},
        {{"frames", path_, "--max=4"}, 0, 4, ""},
        {{"frames", "--max", "2", path_}, 0, 2, ""},
        {{"frames", path_, "--max", "2", "--max", "5"}, 0, 5, ""},  // the last one counts
        {{"frames", path_, "--max", "010"}, 0, 10, ""},             // decimal, not octal
        {{"frames", path_, "--max", "0x3"}, 0, 3, ""},
        {{"frames", path_, "--max", "3", "--"}, 0, 3, ""},
        {{"frames", "--", path_, "--max", "3"}, 2, 0, "expected one FILE"},  // after --, nothing is an option
        {{"frames", path_, "--max"}, 2, 0, "option --max needs a value"},
        {{"frames", path_, "--bogus"}, 2, 0, "unknown option --bogus"},
        {{"frames", path_, "--bogus=1"}, 2, 0, "unknown option --bogus"},
        {{"frames", path_, "-x"}, 2, 0, "unknown option -x"},
        {{"frames", path_, "--backward=1"}, 2, 0, "unknown option --backward"},
        {{"frames", path_, "--max", "3x"}, 2, 0, "'3x' is not a number", false},
        {{"frames", path_, path_}, 2, 0, "expected one FILE"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << joined << r.err;
        if (c.exit == 0) {
            EXPECT_EQ(LineCount(r.out), c.lines) << joined;
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << joined << r.err;
            EXPECT_EQ(r.err.find("usage: quillo frames") != std::string::npos, c.usage) << joined << r.err;
        }
    }
}

TEST_F(CommandLine, JsonStaysValidForAnyFileName) {
    // Quotes, a control character, UTF-8 and a byte that is not UTF-8.
    const std::string name = dir_.File("a\"b\x01\xd0\x96\xff.wav");
    const auto r = RunCli({"audio", path_, "--channel", "1", "--out", name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto parsed = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << r.out;
    EXPECT_EQ(parsed["out"], dir_.File("a\"b\x01\xd0\x96\xef\xbf\xbd.wav"));
    // The last frame has no start code after it, so it is never complete.
    EXPECT_EQ(parsed["frames"], 5);
    EXPECT_NE(r.out.find(",\"seconds\":0.080}"), std::string::npos) << r.out;
}

}  // namespace

// The manual page and the shell completions are made from --describe: every option a
// command takes is in its help, and every option its help names is one it takes.
TEST(CommandLineDescribe, HelpAndOptionsAgree) {
    const auto r = RunCli({"--describe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json all = nlohmann::json::parse(r.out);
    EXPECT_EQ(all["program"], "quillo");
    ASSERT_GE(all["commands"].size(), 13u);
    for (const auto& command : all["commands"]) {
        const std::string name = command["name"], usage = command["usage"];
        SCOPED_TRACE(name);
        EXPECT_EQ(RunCli({name, "--help"}).out, usage);
        EXPECT_NE(all["help"].get<std::string>().find("  " + name + " "), std::string::npos);
        std::set<std::string> declared;
        for (const auto& o : command["options"]) declared.insert(o["name"].get<std::string>());
        for (const std::string& o : declared) EXPECT_NE(usage.find("--" + o), std::string::npos) << o;
        std::set<std::string> named;
        for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
            size_t end = at + 2;
            while (end < usage.size() && (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
                ++end;
            if (end > at + 2) named.insert(usage.substr(at + 2, end - at - 2));
        }
        for (const std::string& o : named) EXPECT_TRUE(declared.count(o)) << "--" << o << " is not an option";
    }
}

TEST(CommandLineDescribe, VersionNamesTheLibraries) {
    const auto r = RunCli({"--version"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = quillo::test::Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0].rfind("quillo ", 0), 0u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(lines[i].rfind(std::vector<std::string>{"FFmpeg ", "zlib ", "OpenSSL "}[i - 1], 0), 0u) << lines[i];
    }
}

// quillo itself needs no FFmpeg library, so that the commands that export
// nothing start without loading them; export-avi and --version run in
// quillo-export beside it (their outputs are tested above and with the exports).
TEST(CommandLineStart, QuilloLoadsNoFfmpegLibrary) {
    FILE* p = ::popen("ldd '" QUILLO_CLI_PATH "' 2>&1", "r");
    ASSERT_NE(p, nullptr);
    std::string libraries;
    char line[512];
    while (std::fgets(line, sizeof line, p)) libraries += line;
    ::pclose(p);
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* ffmpeg : {"libavformat", "libavcodec", "libavutil", "libswscale"}) {
        EXPECT_EQ(libraries.find(ffmpeg), std::string::npos) << libraries;
    }
}
