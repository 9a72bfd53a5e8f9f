// Local recording file names and where they go.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/testutil.h"
#include "platform/RecordingPath.h"

namespace quillo {
namespace {

TEST(RecordingPath, NameAndFolder) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so tm_mon = 2 is March and the name
    // expects "03".
    t.tm_year = 2010 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 7;
    EXPECT_EQ(LocalRecordingFileName(t), "20100305-140307.TVF");
    struct Case { const char* folder; const char* path; };
    // A trailing slash must not be doubled, and the one-letter folder "r" is expected to give the
    // bare name, just as the empty folder does.
    const Case cases[] = {
        {"/rec", "/rec/20100305-140307.TVF"},
        {"/rec/", "/rec/20100305-140307.TVF"},
        {"", "20100305-140307.TVF"},
        {"r", "20100305-140307.TVF"},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalRecordingPath(c.folder, t), c.path) << c.folder;
}

TEST(RecordingPath, NumberedNamesKeepTheExtensionAndTheFolder) {
    struct Case { const char* path; int n; const char* numbered; };
    // Number 1 leaves the path unchanged; from 2 on the suffix goes before the extension. The dot
    // in "/r.d/rec" belongs to the folder, so "-3" goes at the very end.
    const Case cases[] = {
        {"/rec/20100305-140307.TVF", 1, "/rec/20100305-140307.TVF"},
        {"/rec/20100305-140307.TVF", 2, "/rec/20100305-140307-2.TVF"},
        {"20100305-140307.TVF", 12, "20100305-140307-12.TVF"},
        {"/r.d/rec", 3, "/r.d/rec-3"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberedRecordingPath(c.path, c.n), c.numbered) << c.path << " " << c.n;
}

TEST(RecordingPath, PrepareCreatesTheFolder) {
    test::TempDir dir;
    const std::string folder = dir.Path() + "/ZkCapture";
    const std::string path = PrepareLocalRecordingPath(folder);
    struct stat st {};
    EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // rfind with position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u);
    // The clock sets the name, so only its length is checked: 8 date digits, a dash, 6 time digits
    // and ".TVF" make 19.
    EXPECT_EQ(path.size(), folder.size() + 1 + 19);
    EXPECT_EQ(path.substr(path.size() - 4), ".TVF");
}

}  // namespace
}  // namespace quillo
