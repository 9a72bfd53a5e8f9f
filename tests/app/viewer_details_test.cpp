// What a long sitting with the viewer turned up: the position slider after a paused seek and
// under the pointer, snapshots that never overwrite each other and say where they went or why
// not, the status after a failed open, a recording of another codec type, week days in the time
// format, and a window that fits its screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include "app/AboutDialog.h"
#include "app/MainDialog.h"
#include "app/MainLayout.h"
#include "common/testutil.h"
#include "controls/BitmapSlider.h"
#include "controls/HyperlinkStatic.h"
#include "controls/Statics.h"
#include "playback/DisplayWindow.h"
#include "playback/PlayerState.h"
#include "stream/StreamBlock.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::WaitFor;

TEST(TimeFormat, WeekDaysAndDaysOfTheYearFollowTheDate) {
    // The last number is the day of the year in three digits. 29 September 2010 is 243 days to the
    // end of August plus 29, which is 272; 2000 and 2016 check leap years.
    const struct {
        int year, month, day;
        const char* text;
    } cases[] = {
        {2010, 9, 29, "Wednesday Wed 272"}, {2027, 1, 4, "Monday Mon 004"}, {2000, 2, 29, "Tuesday Tue 060"},
        {2016, 12, 31, "Saturday Sat 366"}, {1970, 1, 1, "Thursday Thu 001"},
    };
    for (const auto& c : cases) {
        SystemTime t{};
        t.year = uint16_t(c.year), t.month = uint16_t(c.month), t.day = uint16_t(c.day), t.hour = 23;
        // With this field the same in each case, the differing names can only come from year,
        // month and day.
        t.dayOfWeek = 0;  // as the stream's times have it
        EXPECT_EQ(FormatOsdTime(t, "%A %a %j"), c.text) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(MainLayout, ACentredWindowNeverExceedsItsScreen) {
    // 1920 x 1080 at a scale factor of 2, and a small screen.
    for (const QRect screen : {QRect(0, 0, 960, 540), QRect(0, 0, 800, 480), QRect(100, 50, 640, 400)}) {
        // The last argument asks for the window to be fitted to the screen. The third screen does
        // not start at 0,0, so its origin has to be counted in as well.
        const QRect window = CentredWindowRect(640, 448, screen, true);
        EXPECT_TRUE(screen.contains(window)) << screen.width() << "x" << screen.height();
    }
    // There is room here, so the full size stands: the given size plus 5 across and 102 down.
    EXPECT_EQ(CentredWindowRect(640, 448, QRect(0, 0, 1280, 1024), true).size(), QSize(645, 550));
    // Unscaled, the settings' size stands even where it is larger than the screen.
    EXPECT_EQ(CentredWindowRect(895, 598, QRect(0, 0, 800, 600)).size(), QSize(900, 700));
}

// Runs a whole MainDialog on a profile and recordings in a temporary folder. The dialogs report
// into the fixture's message list through a captured this, so they must not outlive the fixture;
// the tests keep them as locals.
class ViewerDetailsTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureApp(); }

    // Writes the profile only when given text, so a call without it uses whatever profile is
    // already there. The section header is added here and callers pass only the key lines.
    std::unique_ptr<MainDialog> Make(const std::string& profileText = {}) {
        const std::string profile = dir.File("quillo.ini");
        if (!profileText.empty()) {
            std::FILE* f = std::fopen(profile.c_str(), "w");
            std::fputs(("[Quillo Viewer]\n" + profileText).c_str(), f);
            std::fclose(f);
        }
        MainDialogOptions options;
        options.profilePath = profile;
        // Notices are kept as "caption|text", so tests can count them and read their wording.
        options.information = [this](const QString& caption, const QString& text) {
            messages.push_back(caption + QLatin1Char('|') + text);
        };
        auto dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }

    // Has the command-line tool write a recording of 30 seconds with one channel and returns its
    // path. A failure is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value; the path comes back even then.
    std::string Synth(const std::string& name, std::vector<std::string> extra = {}) {
        const std::string path = dir.File(name);
        std::vector<std::string> args{"synth", path, "--seconds", "30", "--channels", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        const test::CliResult r = test::RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    // Repeats the command until the player reports the pause, since it may not take effect at once
    // after an open, and sends nothing once paused. A failing ASSERT leaves only this helper, not
    // the calling test.
    static void Pause(MainDialog& d) {
        ASSERT_TRUE(WaitFor([&] {
            if (d.Player().GetState() != kStatePause) d.Execute(cmd::kPause);
            return d.Player().GetState() == kStatePause;
        }));
    }

    // Turns the player's byte position into blocks counted from the source's first one, the unit
    // the slider is compared in. With a base block of 100, a position inside block 105 gives 5.
    static int EngineBlock(MainDialog& d) { return int(d.Player().GetPosition() / kBlockSize - d.Source().baseBlock); }

    test::TempDir dir;
    std::vector<QString> messages;
};

TEST_F(ViewerDetailsTest, APausedSeekMovesTheSliderADragDoesNotGetUndone) {
    auto dialog = Make();
    dialog->OpenFile(QString::fromStdString(Synth("long.tvf")));
    Pause(*dialog);
    // Seeks start only once the index has reached the end, so its growth does not mix with the
    // positions compared below.
    ASSERT_TRUE(WaitFor([&] { return dialog->Player().Index().ReachedEnd(); }));
    BitmapSlider* slider = dialog->PositionSlider();
    // The order matters: each command has to move the position, because the wait below ends only
    // when it differs from before. Going to the start when already there would time out.
    for (const int id : {cmd::kGoToEnd, cmd::kGoToStart, cmd::kSeekForward10, cmd::kSeekForward10, cmd::kSeekBack10,
                         cmd::kNextFrame}) {
        const uint64_t before = dialog->Player().GetPosition();
        ASSERT_TRUE(dialog->Execute(id)) << id;
        // The state alone proves nothing, as the player was paused before the command too; the
        // changed position shows that the seek happened.
        ASSERT_TRUE(WaitFor([&] {
            return dialog->Player().GetState() == kStatePause && dialog->Player().GetPosition() != before;
        })) << id;
        dialog->OnStatusTimer();
        // The engine may stand past the last slider step, at the end of the recording, so the
        // expected value is capped at the range.
        EXPECT_EQ(slider->GetPos(), std::min(EngineBlock(*dialog), slider->GetRangeMax())) << id;
    }
    // A thumb the user put somewhere while paused stays there.
    const int parked = slider->GetPos() / 2;
    slider->SetPos(parked);
    // The engine has not moved since the last tick, so neither of these may pull the thumb back to
    // it.
    dialog->OnStatusTimer();
    dialog->OnStatusTimer();
    EXPECT_EQ(slider->GetPos(), parked);
}

TEST_F(ViewerDetailsTest, TheTooltipUnderThePointerIsNotReplacedByThePosition) {
    auto dialog = Make();
    dialog->OpenFile(QString::fromStdString(Synth("long.tvf")));
    ASSERT_TRUE(WaitFor([&] { return dialog->Player().GetState() == kStatePlay; }));
    BitmapSlider* slider = dialog->PositionSlider();
    // The predicate runs the status tick itself, since the tick is what fills the tooltip.
    EXPECT_TRUE(WaitFor([&] {
        dialog->OnStatusTimer();
        return !slider->toolTip().trimmed().isEmpty();
    }));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(slider, &enter);
    // Makes underMouse() true with no real pointer over the slider; clearing it further down plays
    // the pointer leaving.
    slider->setAttribute(Qt::WA_UnderMouse, true);
    slider->SetTooltip(QStringLiteral("where the pointer is"));
    for (int i = 0; i < 3; ++i) dialog->OnStatusTimer();
    EXPECT_EQ(slider->toolTip(), QStringLiteral("where the pointer is"));
    slider->setAttribute(Qt::WA_UnderMouse, false);
    dialog->OnStatusTimer();
    EXPECT_NE(slider->toolTip(), QStringLiteral("where the pointer is"));
}

TEST_F(ViewerDetailsTest, SnapshotsInOneSecondKeepEachFileAndSayWhereOrWhyNot) {
    const std::string folder = dir.File("shots");
    auto dialog = Make("Capture Path=" + folder + "\n");
    // The three normally fall within one second, so names made from the time alone would collide.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(dialog->Execute(cmd::kSnapshot));
    QStringList files = QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
    ASSERT_EQ(messages.size(), 3u);
    // Unless the second turned between them, the later names are numbered.
    EXPECT_EQ(files.size(), 3) << files.join(' ').toStdString();
    for (const QString& m : messages) {
        ASSERT_TRUE(m.startsWith(QStringLiteral("SNAPSHOT|  SNAPSHOT DONE\r\n"))) << m.toStdString();
        const QString path = m.mid(QStringLiteral("SNAPSHOT|  SNAPSHOT DONE\r\n").size());
        EXPECT_TRUE(QFileInfo(path).isAbsolute()) << path.toStdString();
        EXPECT_TRUE(files.contains(QFileInfo(path).fileName())) << path.toStdString();
        // Both 20101029-170000.bmp and 20101029-170000-2.bmp match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}(-\\d+)?\\.bmp$")).match(QFileInfo(path).fileName()).hasMatch());
    }

    // A folder that cannot be made (a file is in its way): nothing is said to be done, and the
    // box names the file and says why.
    const std::string blocked = dir.File("plain-file");
    std::fclose(std::fopen(blocked.c_str(), "w"));
    auto second = Make("Capture Path=" + blocked + "/shots\n");
    // The first dialog is still alive and its three notices are in the same list, so they are
    // dropped before the blocked snapshot is counted.
    messages.clear();
    ASSERT_TRUE(second->Execute(cmd::kSnapshot));
    ASSERT_EQ(messages.size(), 1u);
    const QStringList lines = messages[0].split(QLatin1Char('\n'));
    EXPECT_FALSE(messages[0].contains(QStringLiteral("DONE"))) << messages[0].toStdString();
    // Must stop the test on a mismatch, as the lines are indexed below: the second is the file's
    // path and the third the reason.
    ASSERT_EQ(lines.size(), 3) << messages[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(blocked + "/shots/"))) << lines[1].toStdString();
    EXPECT_FALSE(lines[2].trimmed().isEmpty());
}

TEST_F(ViewerDetailsTest, AFailedOpenShowsStopNotAReadyPlayer) {
    auto dialog = Make();
    dialog->OpenFile(QString::fromStdString(dir.File("missing.tvf")));
    // The status line is refreshed by the tick, so the failure is looked for after one.
    dialog->OnStatusTimer();
    EXPECT_EQ(dialog->Status()->StateText(), QStringLiteral("STOP"));
    EXPECT_EQ(dialog->Status()->PlayerState(), kStateStop);
    EXPECT_TRUE(dialog->Status()->TimeText().contains(QStringLiteral("no such file"))) << dialog->Status()->TimeText().toStdString();
    // A good open afterwards is a player again.
    dialog->OpenFile(QString::fromStdString(Synth("good.tvf")));
    ASSERT_TRUE(WaitFor([&] {
        dialog->OnStatusTimer();
        return dialog->Status()->StateText().startsWith(QStringLiteral("PLAY"));
    }));
}

TEST_F(ViewerDetailsTest, ARecordingOfAnotherCodecTypeIsSaidToBeOne) {
    // Recordings of type 6 read as type 0, as after a wrong choice in Options.
    auto dialog = Make();
    const std::string recording = Synth("type6.tvf");
    // The type is set before the open, so the recording is read with the wrong one from its first
    // block.
    dialog->Player().SetRecordedCodec(kCodecZKA);
    dialog->OpenFile(QString::fromStdString(recording));
    ASSERT_TRUE(WaitFor([&] {
        dialog->OnStatusTimer();
        return !messages.empty();
    }));
    ASSERT_EQ(messages.size(), 1u);
    // The notice names the type that was chosen, not the recorded one, and points to Options in
    // Russian.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ZK_ZKA")) && messages[0].contains(QString::fromUtf8("Опциях")))
        << messages[0].toStdString();
    for (int i = 0; i < 5; ++i) dialog->OnStatusTimer();
    EXPECT_EQ(messages.size(), 1u);  // once per open
    messages.clear();
    dialog->Player().SetRecordedCodec(kCodecZKB);
    dialog->OpenFile(QString::fromStdString(recording));
    // Reading the whole recording and then ticking gives a mistaken notice time to appear before
    // the list is checked.
    ASSERT_TRUE(WaitFor([&] { return dialog->Player().Index().ReachedEnd(); }));
    for (int i = 0; i < 3; ++i) dialog->OnStatusTimer();
    // The message after << is evaluated only on failure, when the list has an entry, so
    // messages[0] is not read from an empty list.
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

TEST(AboutBox, TheLinkHasTheHeightOfItsText) {
    test::EnsureApp();
    AboutDialog about;
    about.show();
    // Sizes are final only after the dialog is shown and its layout events have run.
    QApplication::processEvents();
    HyperlinkStatic* link = about.Link();
    EXPECT_GE(link->height(), link->fontMetrics().height());
    EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(link->Text()));
    about.close();
}

}  // namespace
}  // namespace quillo
