/*
 * Pins down how the INI reader and writer treat text, numbers, names and files. Most tests set the
 * text in memory and query it by section and key; the file tests go through Save and a second
 * object's Load, so they see what really reached the disk. Writing must leave unrelated lines
 * untouched, and whatever is written must read back the same, line breaks excepted. The last test
 * changes process-wide environment variables and restores them at its end.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/testutil.h"

namespace quillo {
namespace {

TEST(IniFile, IntegerReadingFollowsTheProfileRules) {
    IniFile ini;
    ini.SetText(
        "[S]\n"
        "plain=42\n"
        "negative = -17\n"
        "trailing=12abc\n"
        "word=yes\n"
        "empty=\n"
        "quoted=\"5\"\n"
        "huge=99999999999\n"
        "tiny=-99999999999\n");
    EXPECT_EQ(ini.GetInt("S", "plain", 7), 42);
    EXPECT_EQ(ini.GetInt("S", "negative", 7), -17);
    // Reading stops at the first character that is not a digit, so "12abc" gives 12.
    EXPECT_EQ(ini.GetInt("S", "trailing", 7), 12);
    // A key that is there but holds no number reads 0, not the default.
    EXPECT_EQ(ini.GetInt("S", "word", 7), 0);
    EXPECT_EQ(ini.GetInt("S", "empty", 7), 0);
    EXPECT_EQ(ini.GetInt("S", "quoted", 7), 5);
    // Numbers beyond the range of int are clamped to its limits rather than wrapped.
    EXPECT_EQ(ini.GetInt("S", "huge", 7), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(ini.GetInt("S", "tiny", 7), -2147483647 - 1);
    // Missing key, missing section: the default.
    EXPECT_EQ(ini.GetInt("S", "absent", 7), 7);
    EXPECT_EQ(ini.GetInt("Other", "plain", 7), 7);
}

TEST(IniFile, StringsAndNames) {
    IniFile ini;
    ini.SetText(
        "; comment=1\r\n"
        "[Quillo Viewer]\r\n"
        "Capture Path = /home/u/My Snaps \r\n"
        "Empty=\r\n"
        "Spaced=\"  two  \"\r\n"
        "; Hidden=1\r\n"
        "[quillo viewer]\r\n"
        "Second=1\r\n");
    EXPECT_EQ(ini.GetString("Quillo Viewer", "Capture Path", "d"), "/home/u/My Snaps");
    // Section and key names match regardless of case.
    EXPECT_EQ(ini.GetString("QUILLO VIEWER", "capture path", "d"), "/home/u/My Snaps");
    // An empty text that is present stays empty.
    EXPECT_EQ(ini.GetString("Quillo Viewer", "Empty", "d"), "");
    // Blanks around a bare value are trimmed; quotes are removed but keep the blanks inside them.
    EXPECT_EQ(ini.GetString("Quillo Viewer", "Spaced", "d"), "  two  ");
    EXPECT_FALSE(ini.HasKey("Quillo Viewer", "Hidden"));
    EXPECT_FALSE(ini.HasKey("Quillo Viewer", "comment"));
    // Only the first section of a name is read.
    EXPECT_FALSE(ini.HasKey("Quillo Viewer", "Second"));
}

TEST(IniFile, WritingKeepsEverythingElse) {
    IniFile ini;
    ini.SetText(
        "; kept\n"
        "[Other]\n"
        "Volume=5\n"
        "\n"
        "[Quillo Viewer]\n"
        "Volume=1\n"
        "Mute=0\n"
        "\n"
        "[Last]\n"
        "x=y\n");
    ini.WriteInt("Quillo Viewer", "Volume", 32768);
    // The new key goes right after the last key of its section, ahead of the blank line that
    // separates it from [Last].
    ini.WriteInt("Quillo Viewer", "Port", 8841);
    ini.WriteString("New", "Key", "v");
    EXPECT_EQ(ini.Text(),
              "; kept\n"
              "[Other]\n"
              "Volume=5\n"
              "\n"
              "[Quillo Viewer]\n"
              "Volume=32768\n"
              "Mute=0\n"
              "Port=8841\n"
              "\n"
              "[Last]\n"
              "x=y\n"
              "\n"
              "[New]\n"
              "Key=v\n");
}

TEST(IniFile, WrittenValuesReadBackUnchanged) {
    IniFile ini;
    // Several of these would be changed by the reader's trimming or quote removal, so the writer
    // has to protect them: a bare " lead" would come back as "lead".
    const char* values[] = {"", "plain", " lead", "trail ", "\"quoted\"", "a=b;c", "%Y/%m/%d %p %I:%M:%S"};
    for (const char* v : values) {
        ini.WriteString("S", "k", v);
        // The non-empty default tells a stored empty value from a missing key.
        EXPECT_EQ(ini.GetString("S", "k", "default"), v) << "[" << v << "]";
    }
    // A line break cannot smuggle a key into the file.
    ini.WriteString("S", "k", "x\nInjected=1");
    EXPECT_FALSE(ini.HasKey("S", "Injected"));
    // The line break turns into a blank, which keeps the whole value on one line.
    EXPECT_EQ(ini.GetString("S", "k", ""), "x Injected=1");
}

TEST(IniFile, LoadAndSaveFiles) {
    test::TempDir dir;
    IniFile missing(dir.File("none.INI"));
    // A file that does not exist counts as loaded and empty, so later reads fall back to their
    // defaults.
    EXPECT_TRUE(missing.Load());
    EXPECT_EQ(missing.GetInt("S", "k", 3), 3);

    // Save makes the folders it needs (a fresh ~/.config may not exist).
    const std::string path = dir.Path() + "/a/b/quillo-viewer.INI";
    IniFile out(path);
    out.WriteInt("S", "k", -4);
    ASSERT_TRUE(out.Save());
    IniFile in(path);
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(in.GetInt("S", "k", 0), -4);
    // No file named after the target plus ".tmp" may remain once Save has succeeded.
    std::ifstream tmp(path + ".tmp");
    EXPECT_FALSE(tmp.good());

    // A path that cannot be a file (its folder is a file) fails quietly.
    IniFile bad(path + "/x.INI");
    bad.WriteInt("S", "k", 1);
    EXPECT_FALSE(bad.Save());
}

TEST(IniFile, DefaultPathFollowsXdg) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, since the pointer from getenv may not survive the setenv calls below.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";

    setenv("XDG_CONFIG_HOME", "/x/conf/", 1);
    EXPECT_EQ(DefaultProfilePath(), "/x/conf/quillo-viewer.INI");
    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultProfilePath(), "/home/u/.config/quillo-viewer.INI");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(DefaultProfilePath(), "/home/u/.config/quillo-viewer.INI");

    // A variable that was unset before is unset again, not left as an empty one. The checks above
    // are all EXPECT, so a failure still reaches this restoration.
    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
}  // namespace quillo
