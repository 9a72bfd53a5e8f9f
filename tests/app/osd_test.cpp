// The on-screen display: what it says after the keys that move, step, change the speed or the
// sound, that it goes after a second, covers the video in full screen too, stays out of snapshots,
// and the key list on ? and F1.
#include "app/OsdOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>

#include "app/MainDialog.h"
#include "app/VideoView.h"
#include "common/testutil.h"
#include "playback/PlayerState.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::WaitFor;

TEST(OsdTexts, PositionStateAndVolume) {
    SystemTime t{};
    t.year = 2010, t.month = 9, t.day = 29, t.hour = 17, t.minute = 0, t.second = 39;
    EXPECT_EQ(OsdPositionText(t, 3), QStringLiteral("17:00:39 +3"));
    EXPECT_EQ(OsdPositionText(t, 0), QStringLiteral("17:00:39 +0"));
    EXPECT_EQ(OsdPositionText(t, -1), QStringLiteral("17:00:39"));
    EXPECT_EQ(OsdPositionText(SystemTime{}, 2), QString());
    const struct {
        int state;
        double speed;
        const char* text;
    } states[] = {
        {kStatePlay, 1.0, "PLAY x 1.0"},   {kStatePlayReverse, 2.0, "REV x 2.0"},
        {kStatePlayReverse, 1.0, "REV x 1.0"}, {kStatePause, 4.0, "PAUSE"},
        {kStateStepForward, 1.0, "STEPF"}, {kStateReady, 1.0, "READY"},
    };
    for (const auto& s : states) EXPECT_EQ(OsdStateText(s.state, s.speed), QString::fromLatin1(s.text)) << s.text;
    // The volume slider's range, 100..60000, as a percentage.
    EXPECT_EQ(OsdVolumeText(60000, false), QString::fromUtf8("Громкость 100%"));
    EXPECT_EQ(OsdVolumeText(32768, false), QString::fromUtf8("Громкость 55%"));
    EXPECT_EQ(OsdVolumeText(100, true), QString::fromUtf8("Громкость 0% (звук выключен)"));
}

class OsdWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        MainDialogOptions options;
        options.profilePath = dir.File("quillo.ini");
        options.information = [](const QString&, const QString&) {};
        dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        dialog->show();
        QApplication::processEvents();
        const std::string path = dir.File("one.tvf");
        const test::CliResult r = test::RunCli({"synth", path, "--seconds", "4", "--channels", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        dialog->OpenFile(QString::fromStdString(path));
        // Pause is taken once the player runs (it is refused while the state is still READY).
        ASSERT_TRUE(WaitFor([&] {
            if (dialog->Player().GetState() != kStatePause) dialog->Execute(cmd::kPause);
            return dialog->Player().GetState() == kStatePause;
        }));
        ASSERT_TRUE(WaitFor([&] { return dialog->Player().Index().ReachedEnd(); }));
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(dialog.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(dialog.get(), &release);
        QApplication::processEvents();
    }

    // The lines once the player has done what the key asked (the display asks again while shown).
    // What the display shows once the player has done what the key asked (it asks again while
    // shown). moved: the position before the key, which the player is to leave.
    QStringList SettledLines(uint64_t moved = ~0ull) {
        WaitFor([&] { return dialog->Player().GetState() == kStatePause && dialog->Player().GetPosition() != moved; },
                3000);
        const QStringList expected = dialog->OsdLines();
        EXPECT_TRUE(WaitFor([&] { return dialog->Osd()->ShownLines() == expected; }, 3000))
            << expected.join('|').toStdString();
        return expected;
    }

    test::TempDir dir;
    std::unique_ptr<MainDialog> dialog;
};

TEST_F(OsdWindowTest, StepsCountThePicturesOfEachSecond) {
    Key(Qt::Key_Home);
    const QRegularExpression line(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) \\+(\\d+)$"));
    QString second;
    int place = -1;
    int secondsSeen = 0;
    for (int step = 0; step < 40; ++step) {
        const uint64_t before = dialog->Player().GetPosition();
        Key(Qt::Key_Right);
        const QStringList lines = SettledLines(before);
        ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
        const auto m = line.match(lines[0]);
        ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("PAUSE"));
        EXPECT_EQ(lines[2], QString::fromUtf8("Громкость 55%"));
        if (m.captured(1) != second) {
            // A new second starts again from its first picture.
            if (!second.isEmpty()) EXPECT_EQ(m.captured(2).toInt(), 0) << m.captured(0).toStdString();
            second = m.captured(1);
            ++secondsSeen;
        } else {
            EXPECT_EQ(m.captured(2).toInt(), place + 1) << m.captured(0).toStdString();
        }
        place = m.captured(2).toInt();
    }
    EXPECT_GE(secondsSeen, 2);
}

TEST_F(OsdWindowTest, SpeedSoundAndDirectionKeysShowForASecond) {
    Key(Qt::Key_End);
    SettledLines();
    dialog->Execute(cmd::kPlayReverse);
    EXPECT_TRUE(WaitFor([&] {
        const QStringList l = dialog->Osd()->ShownLines();
        return l.size() == 3 && l[1] == QStringLiteral("REV x 1.0");
    }));
    dialog->Execute(cmd::kPause);
    Key(Qt::Key_M);
    EXPECT_TRUE(WaitFor([&] { return dialog->Osd()->ShownLines().value(2).contains(QString::fromUtf8("звук выключен")); }));
    Key(Qt::Key_Up);
    EXPECT_TRUE(WaitFor([&] { return dialog->Osd()->ShownLines().value(2).startsWith(QString::fromUtf8("Громкость 56%")); }));
    EXPECT_TRUE(dialog->Osd()->isVisible());
    // Gone after its second, and not before most of it.
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(WaitFor([&] { return !dialog->Osd()->isVisible(); }, 3000));
    EXPECT_GE(shown.elapsed(), 700);
}

TEST_F(OsdWindowTest, CoversTheVideoInFullScreenAndStaysOutOfSnapshots) {
    dialog->Execute(cmd::kFullScreen);
    QApplication::processEvents();
    Key(Qt::Key_Right);
    ASSERT_TRUE(WaitFor([&] { return !dialog->Osd()->ShownLines().isEmpty(); }));
    EXPECT_EQ(dialog->Osd()->geometry(), dialog->View()->geometry());
    EXPECT_TRUE(dialog->Osd()->isVisible());
    SettledLines();
    // The window as shown carries it; the video view, which snapshots are taken of, does not.
    const QImage windowWith = dialog->grab().toImage();
    const QImage viewWith = dialog->View()->grab().toImage();
    dialog->Osd()->hide();
    EXPECT_NE(dialog->grab().toImage(), windowWith);
    EXPECT_EQ(dialog->View()->grab().toImage(), viewWith);
    dialog->Execute(cmd::kFullScreen);
}

TEST_F(OsdWindowTest, KeyListOnQuestionMarkAndF1GoesWithEscape) {
    Key(Qt::Key_Question);
    ASSERT_TRUE(dialog->Osd()->KeyListShown());
    const QString list = dialog->Osd()->KeyListText();
    EXPECT_TRUE(list.contains(QStringLiteral("F1"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("Space\t"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("\n0\t"))) << list.toStdString();  // sixteen slots
    Key(Qt::Key_Escape);
    EXPECT_FALSE(dialog->Osd()->KeyListShown());
    EXPECT_FALSE(dialog->IsFullScreen());
    Key(Qt::Key_F1);
    EXPECT_TRUE(dialog->Osd()->KeyListShown());
    Key(Qt::Key_F1);
    EXPECT_FALSE(dialog->Osd()->KeyListShown());
}

}  // namespace
}  // namespace quillo
