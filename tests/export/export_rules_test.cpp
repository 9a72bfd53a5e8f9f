// The rules of both exports that need no files: names, rates, the TVF split,
// the progress and remaining-time texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/AviExporter.h"
#include "export/TvfExporter.h"

using namespace quillo;

TEST(AviExportNames, OutputNamesCarryTheChannel) {
    EXPECT_EQ(AviExporter::DefaultOutputName("/rec/cam.tvf"), "/rec/cam.AVI");
    EXPECT_EQ(AviExporter::DefaultOutputName("/TVF/x.TVF"), "/AVI/x.AVI");
    EXPECT_EQ(AviExporter::DefaultOutputName("/rec/cam.dat"), "/rec/cam.dat");

    struct Case {
        std::string base;
        int channel;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"/rec/cam.AVI", 0, "/rec/cam-CH1.AVI"},
        {"/rec/cam.AVI", 1, "/rec/cam-CH2.AVI"},
        {"/out/CAPTURE.AVI", 2, "/out/CAPTURE-CH3.AVI"},
        {"/out/CAPTURE", 3, "/out/CAPTURE-CH4"},
        {"/out.d/CAPTURE", 0, "/out.d/CAPTURE-CH1"},  // a dot in a folder is not an extension
        {"/out/a.b.mkv", 0, "/out/a.b-CH1.mkv"},
    };
    for (const Case& c : cases) EXPECT_EQ(AviExporter::OutputName(c.base, c.channel), c.name) << c.base;
}

TEST(AviExportRates, SoundPacesTheChannelsThatCarryIt) {
    // 16,000,000 bytes of 8-bit sound at 16 kHz last 1,000,000 ms; 9,000 pictures over them run at 9/s.
    const uint64_t d = AviExporter::AudioDurationMs(16'000'000, 16000);
    EXPECT_EQ(d, 1'000'000u);
    const AviExporter::Measured twelve{12'000, 1'000};
    const auto withSound = AviExporter::ChannelRate(true, 9000, d, twelve);
    EXPECT_EQ(withSound.rate, 9'000'000u);
    EXPECT_EQ(withSound.scale, 1'000'000u);
    EXPECT_DOUBLE_EQ(double(withSound.rate) / withSound.scale, 9.0);

    // Without sound: the pictures over the recording time they were measured in.
    const auto silent = AviExporter::ChannelRate(false, 9000, d, {1200, 60});
    EXPECT_EQ(silent.rate, 20u);
    EXPECT_EQ(silent.scale, 1u);
    // Sound present but none on audio channel 0: no zero scale, the measured rate instead.
    const auto noDuration = AviExporter::ChannelRate(true, 9000, 0, {25, 2});
    EXPECT_EQ(noDuration.rate, 25u);
    EXPECT_EQ(noDuration.scale, 2u);
    // No recording time at all: still a usable rate.
    EXPECT_EQ(AviExporter::ChannelRate(false, 5, 0, {}).rate, 5u);
    EXPECT_EQ(AviExporter::ChannelRate(false, 0, 0, {}).rate, 1u);
    // Beyond 32 bits the ratio is kept, coarser.
    const auto huge = AviExporter::ChannelRate(true, 5'000'000, 200'000'000, twelve);
    EXPECT_NEAR(double(huge.rate) / huge.scale, 25.0, 0.01);
    const auto hugeSilent = AviExporter::ChannelRate(false, 0, 0, {10'000'000'007, 400'000'000});
    EXPECT_NEAR(double(hugeSilent.rate) / hugeSilent.scale, 25.0, 0.01);
}

TEST(AviExportRates, MeasuredOverSteadyTimeWithoutTheCutEdges) {
    using Run = AviExporter::SecondRun;
    struct Case {
        const char* what;
        std::vector<Run> runs;
        int64_t pictures, seconds;
    };
    const std::vector<Case> cases = {
        // A recording cut inside its first and last second: 5 + 20 + 20 + 3.
        {"edges left out", {{100, 5}, {101, 20}, {102, 20}, {103, 3}}, 40, 2},
        // Two seconds only: all of them.
        {"too short for edges", {{100, 7}, {101, 20}}, 27, 2},
        // A second without pictures inside a stretch still counts as time.
        {"a quiet second", {{100, 4}, {101, 10}, {103, 10}, {104, 1}}, 20, 3},
        // The clock set back 60 s: two stretches, each measured on its own.
        {"clock set back", {{200, 2}, {201, 10}, {202, 10}, {203, 1}, {140, 3}, {141, 10}, {142, 2}}, 30, 3},
        // A jump ahead beyond the bound ends a stretch as a step back does.
        {"jump ahead", {{0, 9}, {1, 9}, {2, 9}, {1000, 9}, {1001, 9}, {1002, 9}}, 18, 2},
        {"no time", {}, 0, 0},
    };
    for (const Case& c : cases) {
        const AviExporter::Measured m = AviExporter::MeasureRuns(c.runs);
        EXPECT_EQ(m.pictures, c.pictures) << c.what;
        EXPECT_EQ(m.seconds, c.seconds) << c.what;
    }
}

TEST(AviExportProgress, PercentIsRightAlignedAndSixtyFourBit) {
    const uint64_t gb = 1'000'000'000ull;
    EXPECT_EQ(AviExporter::PercentText(3 * gb / 2, 3 * gb), " 50%");
    EXPECT_EQ(AviExporter::PercentText(0, 3 * gb), "  0%");
    EXPECT_EQ(AviExporter::PercentText(3 * gb, 3 * gb), "100%");
    EXPECT_EQ(AviExporter::PercentText(5, 0), "  0%");
}

TEST(TvfExportPlan, RoundsToBlocksAndSplitsAtOneGiB) {
    constexpr uint64_t G = 1ull << 30;
    constexpr uint64_t kSize = 8 * G;
    TvfPlan p;
    ASSERT_TRUE(PlanTvfExport(5000, 20000, 30000, "/o/CAPTURE", p));
    EXPECT_EQ(p.start, 4096u);
    EXPECT_EQ(p.end, 20480u);
    EXPECT_EQ(p.length, 15000u);
    ASSERT_EQ(p.files.size(), 1u);
    EXPECT_EQ(p.files[0].name, "/o/CAPTURE.TVF");
    EXPECT_EQ(p.files[0].end, 20480u);

    struct Case {
        uint64_t span;                    // S, from a block-aligned mark-in
        std::vector<std::string> names;   // after "/o/C"
        std::vector<uint64_t> ends;       // each file's end, from the start
    };
    const std::vector<Case> cases = {
        {G, {".TVF"}, {G}},
        {G + 4096, {"_1.TVF", "_2.TVF"}, {4096, G + 4096}},
        // A whole number of GiB: file 1 gets one block, file 2 one block less than 1 GiB.
        {2 * G, {"_1.TVF", "_2.TVF", "_3.TVF"}, {4096, G, 2 * G}},
        {3 * G, {"_1.TVF", "_2.TVF", "_3.TVF", "_4.TVF"}, {4096, G, 2 * G, 3 * G}},
        {5 * G / 2, {"_1.TVF", "_2.TVF", "_3.TVF"}, {G / 2, 3 * G / 2, 5 * G / 2}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PlanTvfExport(8192, 8192 + c.span, kSize, "/o/C", p)) << c.span;
        ASSERT_EQ(p.files.size(), c.names.size()) << c.span;
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(p.files[i].name, "/o/C" + c.names[i]) << c.span;
            EXPECT_EQ(p.files[i].end, 8192 + c.ends[i]) << c.span;
        }
    }

    // Out of order or outside the source: nothing is planned.
    EXPECT_FALSE(PlanTvfExport(20000, 5000, 30000, "/o/C", p));
    EXPECT_FALSE(PlanTvfExport(5000, 5000, 30000, "/o/C", p));
    EXPECT_FALSE(PlanTvfExport(5000, 30000, 30000, "/o/C", p));
    EXPECT_FALSE(PlanTvfExport(30000, 40000, 30000, "/o/C", p));
}

TEST(TvfExportPlan, RemainingTime) {
    // 10 MB left after 1 MB went in 5 s: 50 s.
    EXPECT_EQ(TvfExporter::RemainingSeconds(11'000'000, 10'000'000), 50u);
    EXPECT_EQ(TvfExporter::RemainingSeconds(1000, 1), 1u);  // at least one second
    EXPECT_EQ(TvfExporter::RemainingSeconds(1000, 1000), 0u);
    EXPECT_EQ(TvfExporter::RemainingText(3723), "Осталось времени:  01:02:03");
}
