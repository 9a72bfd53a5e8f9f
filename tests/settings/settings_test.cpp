/*
 * Checks how viewer settings travel between the ViewerSettings struct and its INI section. Files
 * are written with SaveSettingsFile, then either loaded into a second struct or read as raw text
 * to check key order and untouched foreign content. One test works on an IniFile in memory to show
 * that odd hand-edited values are loaded without correction. The defaults asserted in the first
 * test are also what a missing key falls back to.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "common/testutil.h"

namespace quillo {
namespace {

std::string FileText(const std::string& path) {
    const std::vector<unsigned char> bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Key names of the lines of one section, in file order.
std::vector<std::string> KeysOf(const std::string& text, const std::string& section) {
    std::vector<std::string> keys;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // The header must match exactly, including case, and any other header ends the
            // section.
            inside = line == "[" + section + "]";
            continue;
        }
        const size_t eq = line.find('=');
        // Cuts at the first '=', so a later one in the value does not affect the key, and lines
        // without one are passed over.
        if (inside && eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
    return keys;
}

TEST(Settings, NoFileGivesDefaultsAndTheFirstSaveWritesAllKeysInOrder) {
    test::TempDir dir;
    const std::string path = dir.File("quillo-viewer.INI");
    ViewerSettings s;
    s.volume = 1;  // must be replaced by the default
    LoadSettingsFile(path, s);

    EXPECT_EQ(s.capturePath, DefaultCapturePath());
    EXPECT_EQ(s.alwaysOnTop, 0);
    EXPECT_EQ(s.showTime, 1);
    EXPECT_EQ(s.videoWidth, 640);
    EXPECT_EQ(s.videoHeight, 448);
    EXPECT_EQ(s.repeat, 0);
    EXPECT_EQ(s.timeFormat, "%Y/%m/%d %H:%M:%S");
    EXPECT_EQ(s.volume, 32768);
    EXPECT_EQ(s.mute, 0);
    EXPECT_EQ(s.ipAddress, "192.168.1.100");
    EXPECT_EQ(s.port, 8841);
    EXPECT_EQ(s.dynamicIp, 0);
    EXPECT_EQ(s.useDDraw, 0);
    EXPECT_EQ(s.autoReconnection, 1);
    EXPECT_EQ(s.timeoutSeconds, 7);
    EXPECT_EQ(s.ddnsIp, "192.168.1.200");
    EXPECT_EQ(s.ddnsPort, 1800);
    EXPECT_EQ(s.localRecordingPath, DefaultCapturePath());
    EXPECT_EQ(s.dvrName, "DVR000");

    ASSERT_TRUE(SaveSettingsFile(path, s));
    const std::string text = FileText(path);
    // Comparing the whole list catches a missing, extra or reordered key in one check.
    const std::vector<std::string> expected(kSettingsKeys, kSettingsKeys + kSettingsKeyCount);
    EXPECT_EQ(KeysOf(text, "Quillo Viewer"), expected) << text;
    EXPECT_NE(text.find("Capture Path=" + DefaultCapturePath() + "\n"), std::string::npos);
    EXPECT_NE(text.find("Time Format=%Y/%m/%d %H:%M:%S\n"), std::string::npos);
}

TEST(Settings, DefaultCaptureFolderIsInHome) {
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", "/home/someone/", 1);
    // The slash that already ends HOME is not doubled.
    EXPECT_EQ(DefaultCapturePath(), "/home/someone/ZkCapture");
    if (old) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

TEST(Settings, RoundTripKeepsEveryValueAndOtherContent) {
    test::TempDir dir;
    const std::string path = dir.File("quillo-viewer.INI");
    {
        // Puts foreign content in the file first, including a Volume key in another section, to
        // prove that saving touches only its own.
        IniFile seed(path);
        seed.SetText("; hand-written note\n[Elsewhere]\nVolume=3\n");
        ASSERT_TRUE(seed.Save());
    }
    ViewerSettings s;
    // Each value below differs from its default, so a field forgotten by either the saving or the
    // loading side shows up as a mismatch. A newly added field needs a non-default value here too.
    s.capturePath = "/srv/snaps with space/";
    s.alwaysOnTop = 1;
    s.showTime = 0;
    s.videoWidth = 895;
    s.videoHeight = 598;
    s.repeat = 1;
    s.timeFormat = "%b %d %p %I:%M:%S %Y";
    s.volume = 100;
    s.mute = 1;
    s.ipAddress = "10.0.0.9";
    s.port = 9000;
    s.dynamicIp = 1;
    s.useDDraw = 1;
    s.autoReconnection = 0;
    s.timeoutSeconds = 0;
    s.ddnsIp = "";
    s.ddnsPort = 1;
    s.localRecordingPath = "/srv/rec";
    s.dvrName = "Gate Cam";
    ASSERT_TRUE(SaveSettingsFile(path, s));

    ViewerSettings r;
    LoadSettingsFile(path, r);
    EXPECT_EQ(r.capturePath, s.capturePath);
    EXPECT_EQ(r.alwaysOnTop, 1);
    EXPECT_EQ(r.showTime, 0);
    EXPECT_EQ(r.videoWidth, 895);
    EXPECT_EQ(r.videoHeight, 598);
    EXPECT_EQ(r.repeat, 1);
    EXPECT_EQ(r.timeFormat, s.timeFormat);
    EXPECT_EQ(r.volume, 100);
    EXPECT_EQ(r.mute, 1);
    EXPECT_EQ(r.ipAddress, "10.0.0.9");
    EXPECT_EQ(r.port, 9000);
    EXPECT_EQ(r.dynamicIp, 1);
    EXPECT_EQ(r.useDDraw, 1);
    EXPECT_EQ(r.autoReconnection, 0);
    EXPECT_EQ(r.timeoutSeconds, 0);
    EXPECT_EQ(r.ddnsIp, "");  // present but empty: stays empty
    EXPECT_EQ(r.ddnsPort, 1);
    EXPECT_EQ(r.localRecordingPath, "/srv/rec");
    EXPECT_EQ(r.dvrName, "Gate Cam");

    const std::string text = FileText(path);
    // Searching backwards from position 0 can match only at the start, so this requires the old
    // text to remain there unchanged and the new section to follow it.
    EXPECT_EQ(text.rfind("; hand-written note\n[Elsewhere]\nVolume=3\n", 0), 0u) << text;
    // Saving twice changes nothing.
    ASSERT_TRUE(SaveSettingsFile(path, r));
    EXPECT_EQ(FileText(path), text);
}

TEST(Settings, HandEditedValuesAreTakenAsTheyStand) {
    // Has no path, so loading and saving below stay in memory.
    IniFile p;
    p.SetText(
        "[Quillo Viewer]\n"
        "Video Width=wide\n"   // no number: 0, not the default
        "Video Height=\n"
        "Volume=70000\n"       // out of range: handed on unchanged
        "Timeout=0\n"
        "DvrName=\n");
    ViewerSettings s;
    LoadSettings(p, s);
    EXPECT_EQ(s.videoWidth, 0);
    EXPECT_EQ(s.videoHeight, 0);
    EXPECT_EQ(s.volume, 70000);
    EXPECT_EQ(s.timeoutSeconds, 0);
    EXPECT_EQ(s.dvrName, "");
    EXPECT_EQ(s.port, 8841);  // missing: default

    // The volume goes back as the audio output reports it: its low 16 bits.
    SaveSettings(p, s);
    // 70000 - 65536 = 4464 is what gets stored, so an out-of-range volume survives loading but not
    // the next save. The default of -1 can never equal a masked value, so a missing key would
    // fail.
    EXPECT_EQ(p.GetInt(kSettingsSection, "Volume", -1), 70000 & 0xFFFF);
}

TEST(Settings, TimeoutIsSecondsInTheFileAndMillisecondsInTheSession) {
    EXPECT_EQ(TimeoutSecondsToMs(7), 7000u);
    EXPECT_EQ(TimeoutMsToSeconds(7000u), 7);
    // Whole seconds only: the remaining 999 ms are dropped, not rounded up.
    EXPECT_EQ(TimeoutMsToSeconds(7999u), 7);
    EXPECT_EQ(TimeoutSecondsToMs(0), 0u);
}

TEST(Settings, NoPasswordIsEverWritten) {
    test::TempDir dir;
    const std::string path = dir.File("quillo-viewer.INI");
    ViewerSettings s;
    ASSERT_TRUE(SaveSettingsFile(path, s));
    std::string text = FileText(path);
    // The inner cast is needed because tolower is undefined for negative char values, which
    // non-ASCII bytes in a path can produce.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Searches the entire lower-cased text, so values count as well as key names.
    EXPECT_EQ(text.find("pass"), std::string::npos);
    EXPECT_EQ(text.find("pwd"), std::string::npos);
    // The count is fixed as a number rather than taken from kSettingsKeyCount, so adding a key
    // fails here until this line is changed as well.
    EXPECT_EQ(KeysOf(FileText(path), kSettingsSection).size(), 19u);
}

}  // namespace
}  // namespace quillo
