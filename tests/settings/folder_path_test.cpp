/*
 * Exercises folder name rules, path checking and creation, the prompts around them, and snapshot
 * file naming. Rule tests feed tables of literal paths in check-only mode. Creation tests work
 * below a temporary directory and confirm the outcome with IsDir instead of relying on return
 * codes alone. FakePrompts stands in for the user, so the question and warning texts can be
 * compared exactly. In the creation results, 0 means usable, 1 a malformed path and 2 a path that
 * cannot become a folder.
 */
#include "platform/FolderPath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "common/testutil.h"
#include "platform/SnapshotPath.h"

namespace quillo {
namespace {

// False covers both a missing path and one that is something other than a folder, because a failed
// stat and a wrong mode give the same answer.
bool IsDir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FolderPath, FolderNames) {
    struct Case { const char* name; int valid; };
    const Case cases[] = {
        {"video", 1}, {"my video", 1}, {"a.b", 1}, {"ZkCapture-2", 1},
        {"", 0}, {".", 0}, {"..", 0}, {".hidden", 0}, {"a.", 0},
        {" x", 0}, {"x ", 0}, {"\tx", 0}, {"x\t", 0},
        {"a\"b", 0}, {"a*b", 0}, {"a/b", 0}, {"a:b", 0}, {"a<b", 0}, {"a>b", 0},
        {"a?b", 0}, {"a\\b", 0}, {"a|b", 0},
    };
    // The brackets in the failure message make leading and trailing blanks or tabs visible.
    for (const Case& c : cases) EXPECT_EQ(IsValidFolderName(c.name), c.valid) << "[" << c.name << "]";
}

TEST(FolderPath, CheckOnlyRules) {
    struct Case { const char* path; int result; };
    const Case cases[] = {
        {"/", 0}, {"/video", 0}, {"/video/new", 0}, {"/a b/c.d", 0},
        {"", 1}, {"video", 1}, {"./video", 1}, {"~/video", 1},
        {"/video/new/", 1},  // trailing separator
        {"/a./b", 1},        // a component ending in "."
        {"/ x", 1},          // a component starting with a space
        {"/a//b", 1},        // empty component
        {"/a/../b", 1},
        {"/a/b:c", 1},
    };
    // Passing true only checks the text, so these paths directly under the root need not exist and
    // are not created.
    for (const Case& c : cases) EXPECT_EQ(MakeFolderPath(c.path, true), c.result) << c.path;
}

TEST(FolderPath, CreatesEveryMissingLevel) {
    test::TempDir dir;
    const std::string deep = dir.Path() + "/one/two/three";
    EXPECT_EQ(MakeFolderPath(deep, true), 0);
    EXPECT_FALSE(IsDir(dir.Path() + "/one"));  // check only creates nothing
    EXPECT_EQ(MakeFolderPath(deep, false), 0);
    EXPECT_TRUE(IsDir(deep));
    EXPECT_EQ(MakeFolderPath(deep, false), 0);  // existing levels are no error

    // A level that cannot be a folder: the levels before it stay.
    std::ofstream(dir.File("file")) << "x";
    EXPECT_EQ(MakeFolderPath(dir.Path() + "/made/file2", false), 0);
    // A regular file sits where a folder is needed, so the result is 2, although every name in the
    // path is well formed.
    EXPECT_EQ(MakeFolderPath(dir.Path() + "/file/sub", false), 2);
    // In creating mode the levels are handled from left to right: "early" is made before "bad." is
    // rejected, so a result of 1 can still leave folders behind.
    EXPECT_EQ(MakeFolderPath(dir.Path() + "/early/bad./x", false), 1);
    EXPECT_TRUE(IsDir(dir.Path() + "/early"));
}

// Gives the same answer to each question and keeps each text in call order, so a test can check
// both what was said and how often.
class FakePrompts : public FolderPrompts {
public:
    explicit FakePrompts(bool yes) : yes_(yes) {}
    bool Ask(const std::string& text) override { asked.push_back(text); return yes_; }
    void Warn(const std::string& text) override { warned.push_back(text); }
    std::vector<std::string> asked, warned;
private:
    bool yes_;
};

TEST(FolderPath, ValidateAsksBeforeCreating) {
    test::TempDir dir;
    const std::string existing = dir.Path();
    const std::string missing = dir.Path() + "/video/new";

    FakePrompts yes(true);
    EXPECT_EQ(ValidateFolder(existing, yes), 0);
    EXPECT_TRUE(yes.asked.empty());
    EXPECT_TRUE(yes.warned.empty());

    FakePrompts no(false);
    // Declining gives -1, distinct from the error codes 1 and 2, and brings no warning.
    EXPECT_EQ(ValidateFolder(missing, no), -1);
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_EQ(no.asked[0], "The folder:\n\n" + missing + "\n\ndoes not exist. Do you want the folder to be created?");
    EXPECT_TRUE(no.warned.empty());
    // Looks at the upper missing level, since a partial creation would leave "video" even without
    // "new".
    EXPECT_FALSE(IsDir(dir.Path() + "/video"));

    EXPECT_EQ(ValidateFolder(missing, yes), 0);
    // This object also served the existing folder above, so a count of one shows that only the
    // missing folder led to a question.
    EXPECT_EQ(yes.asked.size(), 1u);
    EXPECT_TRUE(IsDir(missing));
}

TEST(FolderPath, ValidateReportsInvalidAndUncreatable) {
    test::TempDir dir;
    struct Case { std::string path; int result; const char* tail; };
    std::ofstream(dir.File("plain")) << "x";
    const Case cases[] = {
        {dir.Path() + "/video/new/", 1, "\n\nis invalid. Please reenter."},
        {dir.Path() + "/a./b", 1, "\n\nis invalid. Please reenter."},
        {dir.Path() + "/ x", 1, "\n\nis invalid. Please reenter."},
        {"relative/path", 1, "\n\nis invalid. Please reenter."},
        {dir.Path() + "/plain/sub", 2, "\n\ncan not be created. Please double check."},
        // An existing file is no folder: refused without the question.
        {dir.Path() + "/plain", 2, "\n\ncan not be created. Please double check."},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps the counts separate, and its yes means a refusal
        // comes from the path, not from the user.
        FakePrompts yes(true);
        EXPECT_EQ(ValidateFolder(c.path, yes), c.result) << c.path;
        // Must be an ASSERT, because the next check reads element 0.
        ASSERT_EQ(yes.warned.size(), 1u) << c.path;
        EXPECT_EQ(yes.warned[0], "The folder:\n\n" + c.path + c.tail);
        if (c.result == 1) {
            EXPECT_TRUE(yes.asked.empty()) << c.path;
        }
    }
    // Nothing was created for the invalid ones.
    EXPECT_FALSE(IsDir(dir.Path() + "/video"));
    // Unlike MakeFolderPath in creating mode, which left "early" behind above, ValidateFolder
    // rejects a malformed path before making any level of it.
    EXPECT_FALSE(IsDir(dir.Path() + "/a."));
}

TEST(SnapshotPath, NameAndFolder) {
    std::tm t{};
    t.tm_year = 2010 - 1900;
    // tm_mon counts from 0 and tm_year from 1900, so 8 is September and appears as "09" in the
    // name.
    t.tm_mon = 8;
    t.tm_mday = 29;
    t.tm_hour = 14;
    t.tm_min = 30;
    t.tm_sec = 5;
    const std::string name = SnapshotFileName(t);
    EXPECT_EQ(name, "20100929-143005.bmp");

    struct Case { const char* capture; const char* path; };
    const Case cases[] = {
        {"/home/u/ZkCapture/", "/home/u/ZkCapture/20100929-143005.bmp"},
        {"/home/u/ZkCapture", "/home/u/ZkCapture/20100929-143005.bmp"},
        {"", "20100929-143005.bmp"},
        {"/", "20100929-143005.bmp"},  // shorter than two characters: current folder
        {"ab", "ab/20100929-143005.bmp"},
    };
    // A separator is added only where the folder lacks one. A folder of fewer than two characters
    // is dropped, so "/" yields the bare name while "ab" yields "ab/" plus the name.
    for (const Case& c : cases) EXPECT_EQ(SnapshotPath(c.capture, name), c.path) << c.capture;
    EXPECT_STREQ(kSnapshotDoneText, "  SNAPSHOT DONE\r\n");
}

TEST(SnapshotPath, CaptureFolderIsCreatedOneLevelOnly) {
    test::TempDir dir;
    CreateCaptureFolder(dir.Path() + "/snaps");
    EXPECT_TRUE(IsDir(dir.Path() + "/snaps"));
    CreateCaptureFolder(dir.Path() + "/snaps");  // existing: no harm
    // The parent "x" is missing and only the last level would be made, so nothing appears.
    CreateCaptureFolder(dir.Path() + "/x/y");
    EXPECT_FALSE(IsDir(dir.Path() + "/x"));
    const std::string now = SnapshotPathNow(dir.Path());
    EXPECT_EQ(now.rfind(dir.Path() + "/", 0), 0u);
    // The clock decides the digits, so only prefix and length are fixed: one separator plus 19
    // characters, which are 8 for the date, 1 dash, 6 for the time and 4 for ".bmp".
    EXPECT_EQ(now.size(), dir.Path().size() + 1 + 19);
}

}  // namespace
}  // namespace quillo
