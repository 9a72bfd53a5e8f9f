// The viewer as a new user meets it: what the window shows after Close and between recordings,
// files that are no recordings, the status line at every speed, full screen after a resize, the
// user's mute, the keys and wheel of other players, the title and the recent files, and the
// message boxes the core's messages become.
#include "app/MainDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <QScreen>
#include <QWheelEvent>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "app/MessageBoxSink.h"
#include "app/OptionsDialog.h"
#include "app/VideoView.h"
#include "app/ViewerApp.h"
#include "common/testutil.h"
#include "controls/BitmapButton.h"
#include "controls/BitmapSlider.h"
#include "controls/HyperlinkStatic.h"
#include "controls/Statics.h"
#include "platform/IniFile.h"
#include "playback/AudioOutput.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;
using test::WaitFor;

// Each test gets a fresh temporary directory with a settings file in it. Dialogs made one after
// another in a test share that file, so the second one behaves like the next start of the program
// and reads what the first one saved.
class ViewerUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the first widget; Qt aborts when a QWidget is
        // constructed without one.
        EnsureApp();
        profile = dir.File("quillo-viewer.INI");
    }

    // The callbacks handed over here capture the fixture, so a dialog must not outlive the test
    // that made it. The tests keep it in a local variable for that reason. Nothing is opened yet
    // when it returns.
    std::unique_ptr<MainDialog> Make() {
        MainDialogOptions options;
        options.profilePath = profile;
        // Caption and text go into one string, so a single comparison covers both, as in "Quillo
        // Viewer|/tmp/x.tvf: empty file".
        options.information = [this](const QString& caption, const QString& text) {
            messages.push_back(caption + QLatin1Char('|') + text);
        };
        // The member is read when the dialog asks, not when the dialog is made, so a test may set
        // it after Make. Left alone it is an empty string.
        options.chooseFile = [this](QWidget*) { return chosen; };
        auto dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        dialog->show();
        // Delivers the events that show() queued, so the tests start from a window that has been
        // laid out.
        QApplication::processEvents();
        return dialog;
    }

    // Writes a recording into the test's directory with the command-line tool and returns its
    // path. The exit code is checked with EXPECT because gtest's ASSERT macros only compile in
    // functions returning void; after a failure the path still comes back and the test goes on.
    std::string Synth(const std::string& name, int channels, int seconds = 3, bool audio = true) {
        const std::string path = dir.File(name);
        std::vector<std::string> args{"synth", path, "--seconds", std::to_string(seconds), "--channels",
                                      std::to_string(channels)};
        if (audio) args.push_back("--audio");
        const test::CliResult r = test::RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    // Counts under one hold of the display's lock, so the number belongs to a single moment. The
    // lock is given up on return, which lets WaitFor call this over and over while pictures
    // arrive.
    static int SlotsWithPicture(MainDialog& dialog) {
        DisplayWindow& display = dialog.Output().Display();
        auto lock = display.Lock();
        int n = 0;
        for (int j = 0; j < display.SlotCountLocked(); ++j) n += display.SlotHasPicture(j) ? 1 : 0;
        return n;
    }

    // Declared first and so destroyed last, after the strings that name files in it.
    test::TempDir dir;
    std::string profile;
    // What the information callback received, oldest first, each as caption, a bar and the text.
    std::vector<QString> messages;
    QString chosen;
};

// Goes from four channels to one in two ways: through Close, and by opening the second file
// straight over the first. Slots 1 to 3 are the telling ones, since the one-channel file never
// fills them and a picture there can only be an old one.
TEST_F(ViewerUseTest, NoPictureOfARecordingOutlivesItsCloseOrTheNextOpen) {
    const std::string four = Synth("four.tvf", 4);
    const std::string one = Synth("one.tvf", 1, 3, false);
    auto dialog = Make();
    dialog->OpenFile(QString::fromStdString(four));
    ASSERT_TRUE(WaitFor([&] { return SlotsWithPicture(*dialog) == 4; }));

    dialog->Execute(cmd::kClose);
    // Checked without waiting, so Close has to have emptied the slots by the time Execute returns.
    EXPECT_EQ(SlotsWithPicture(*dialog), 0);
    {
        // The inner block ends the lock before the next waits, because SlotsWithPicture takes the
        // same lock again.
        DisplayWindow& display = dialog->Output().Display();
        auto lock = display.Lock();
        // Not even the time of the last picture stays in the OSD.
        for (int j = 0; j < display.SlotCountLocked(); ++j) EXPECT_EQ(display.SlotTime(j).year, 0) << j;
    }

    dialog->OpenFile(QString::fromStdString(four));
    ASSERT_TRUE(WaitFor([&] { return SlotsWithPicture(*dialog) == 4; }));
    dialog->OpenFile(QString::fromStdString(one));
    // Accepts more than one picture on purpose. With == 1 a leftover picture would only make the
    // wait time out, while this way the loop below names the slot that still holds it.
    ASSERT_TRUE(WaitFor([&] { return SlotsWithPicture(*dialog) >= 1; }));
    QApplication::processEvents();
    DisplayWindow& display = dialog->Output().Display();
    auto lock = display.Lock();
    EXPECT_TRUE(display.SlotHasPicture(0));
    for (int j = 1; j < display.SlotCountLocked(); ++j) EXPECT_FALSE(display.SlotHasPicture(j)) << j;
}

// Each input fails at a different stage: it does not exist, is a directory, has no bytes, is
// shorter than a block, or is long enough but holds no frames. The same table then serves the
// command-line tool, so the two programs cannot drift apart in their wording.
TEST_F(ViewerUseTest, WhatIsNoRecordingIsNamedWithQuillosReasonAndLeftClosed) {
    const std::string empty = dir.File("empty.tvf");
    // Opening and closing the stream is enough to create a file of zero bytes.
    std::ofstream(empty).close();
    const std::string random = dir.File("random.tvf");
    {
        std::ofstream out(random, std::ios::binary);
        // A fixed seed gives the same bytes on every run; the multiplication wraps at 32 bits.
        // Only the top byte is used: 0 to 254 become 1 to 255, and 255 wraps to 1. The 65536 bytes
        // are sixteen blocks of 4096, so the length check passes and the search for frames has to
        // decide.
        uint32_t x = 12345;
        for (int i = 0; i < 64 * 1024; ++i) {
            x = x * 1103515245u + 12345u;
            // No 00 00 01 can come out of bytes that are never zero.
            out.put(char(1 + (x >> 24) % 255));
        }
    }
    const std::string shortFile = dir.File("short.tvf");
    // Fifteen bytes, well short of one 4096-byte block.
    std::ofstream(shortFile) << "not a recording";
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.File("missing.tvf"), "no such file"},
        {dir.Path(), "is a directory"},
        {empty, "empty file"},
        {shortFile, "not a recording (shorter than one 4096-byte block)"},
        {random, "not a recording (no frames found)"},
    };
    auto dialog = Make();
    for (const Case& c : cases) {
        messages.clear();
        dialog->OpenFile(QString::fromStdString(c.path));
        // The frameless case is only known once the whole file has been looked through.
        ASSERT_TRUE(WaitFor([&] {
            // The timer's handler is called by hand, so the result of the search is picked up on
            // each poll and not at the timer's own pace.
            dialog->OnStatusTimer();
            return !messages.empty();
        })) << c.path;
        // The whole string is compared, path included; for the empty file it ends in "empty.tvf:
        // empty file".
        EXPECT_EQ(messages.front(), QStringLiteral("Quillo Viewer|") + QString::fromStdString(c.path) +
                                        QStringLiteral(": ") + QString::fromLatin1(c.reason));
        EXPECT_FALSE(dialog->Player().IsSourceOpen()) << c.path;
        EXPECT_EQ(dialog->OpenProblem(), QString::fromLatin1(c.reason));
        // One more tick after the message shows that the reason stays in the status line and is
        // not replaced by an empty time.
        dialog->OnStatusTimer();
        EXPECT_EQ(dialog->Status()->TimeText(), QString::fromLatin1(c.reason));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quillo Viewer"));
    }
    // quillo says the same of the same files.
    for (const Case& c : cases) {
        // Here the reason only has to occur somewhere in the error output, which may carry the
        // path and other text around it.
        const test::CliResult r = test::RunCli({"info", c.path});
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.path << ": " << r.err;
    }
}

TEST_F(ViewerUseTest, ATimeFormatThatShowsNothingIsRefused) {
    EXPECT_TRUE(OptionsDialog::IsUsableTimeFormat(QStringLiteral("%Y/%m/%d %H:%M:%S")));
    EXPECT_FALSE(OptionsDialog::IsUsableTimeFormat(QString()));
    EXPECT_FALSE(OptionsDialog::IsUsableTimeFormat(QString(300, QLatin1Char('x'))));
    // Seventy times "%Y" is 140 characters of format but 280 characters of text, since each year
    // takes four. The line above covers the plainer case of 300 literal characters.
    EXPECT_FALSE(OptionsDialog::IsUsableTimeFormat(QStringLiteral("%Y").repeated(70)));

    OptionsValues values;
    values.timeFormat = QStringLiteral("%Y");
    OptionsDialog options(values);
    RecordingMessages said;
    // SetMessages returns the sink that was in place. It has to be put back before the end of the
    // test, because the new one is a local variable and later tests would otherwise report to a
    // destroyed object.
    UserMessages* previous = SetMessages(&said);
    options.FormatBox()->setEditText(QString());
    options.accept();
    // Rejected is also the result of a QDialog that has not finished, so this says that accept()
    // did not go through. The same dialog can then be corrected and accepted below.
    EXPECT_EQ(options.result(), QDialog::Rejected);
    ASSERT_EQ(said.Texts().size(), 1u);
    EXPECT_EQ(said.Texts()[0], OptionsDialog::kUnusableTimeFormatText);
    options.FormatBox()->setEditText(QStringLiteral("%H:%M"));
    options.accept();
    EXPECT_EQ(options.result(), QDialog::Accepted);
    EXPECT_EQ(options.Values().timeFormat, QStringLiteral("%H:%M"));
    SetMessages(previous);
}

// Measures the state text in the panel's own font and requires the time to begin at or after its
// right edge. A fixed position would not do for every state and speed, so the panel has to move
// the time when the state text is long.
TEST_F(ViewerUseTest, TheTimeNeverRunsIntoTheStateText) {
    StatusPanel panel;
    panel.resize(600, 17);
    const QFontMetrics metrics(panel.PanelFont());
    for (double speed : {1.0, 16.0, 64.0, 128.0}) {
        for (int state : {2, 3}) {
            const QString text = StatusText(state, speed);
            panel.SetTexts(text, QStringLiteral("2010/09/29 14:30:05"));
            EXPECT_GE(panel.TimeTextLeft(), StatusPanel::kStateTextLeft + metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }
    // A short state keeps the time where it always was.
    panel.SetTexts(QStringLiteral("PAUSE"), QStringLiteral(" "));
    EXPECT_EQ(panel.TimeTextLeft(), StatusPanel::kTimeTextLeft);
}

// grab() paints the widget into a pixmap, and that paint is what takes the copy of the background.
// The test therefore steps through paint, resize and paint without depending on when the window
// system repaints.
TEST_F(ViewerUseTest, TheCaptionIsPaintedForTheWindowsNewSize) {
    auto dialog = Make();
    TransparentStatic* caption = dialog->Caption();
    caption->grab();
    ASSERT_TRUE(caption->HasBackgroundCopy());
    const int before = caption->width();
    dialog->resize(dialog->width() + 300, dialog->height() + 100);
    // Resizing the window does not by itself settle the children here; running the relayout
    // handler directly saves waiting for its timer.
    dialog->OnRelayoutTimer();
    ASSERT_GT(caption->width(), before);
    // The copy of the skin under the old, narrower caption is gone; the next paint takes a new one.
    EXPECT_FALSE(caption->HasBackgroundCopy());
    caption->grab();
    EXPECT_TRUE(caption->HasBackgroundCopy());
}

// Drags the lower right corner with made-up mouse events, then enters and leaves full screen
// twice, once by the command and once by Escape. The whole rectangle is compared, so the position
// has to come back as well as the size.
TEST_F(ViewerUseTest, LeavingFullScreenReturnsToTheSizeTheGripGave) {
    auto dialog = Make();
    const QSize start = dialog->size();
    // Four pixels inside the corner, so the press lands on the grip.
    const QPointF grab(start.width() - 4, start.height() - 4);
    QMouseEvent press(QEvent::MouseButtonPress, grab, dialog->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &press);
    const QPointF to(start.width() + 120, start.height() + 60);
    // A move event names no button of its own; the one held down is given in the buttons argument,
    // and without it this would not be a drag.
    QMouseEvent move(QEvent::MouseMove, to, dialog->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, dialog->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &release);
    const QRect resized = dialog->geometry();
    // The pointer went from 4 pixels inside the corner to 120 and 60 pixels beyond it, so the
    // window grows by 124 and 64.
    ASSERT_EQ(resized.size(), QSize(start.width() + 124, start.height() + 64));

    dialog->Execute(cmd::kFullScreen);
    ASSERT_TRUE(dialog->IsFullScreen());
    dialog->Execute(cmd::kFullScreen);
    EXPECT_EQ(dialog->geometry(), resized);
    // Escape returns to the same rectangle.
    dialog->Execute(cmd::kFullScreen);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &escape);
    EXPECT_EQ(dialog->geometry(), resized);
}

// Two mutes are kept apart: Audio().IsMuted() is the state of the sound output, which the engine
// changes by itself, and GetMute() is what the user chose. Only the second may reach the button,
// the menu and the settings file.
TEST_F(ViewerUseTest, TheUsersMuteIsSavedAndShownNotThePagesMute) {
    const std::string demo = Synth("demo.tvf", 4);
    {
        auto dialog = Make();
        dialog->OpenFile(QString::fromStdString(demo));
        // A single view of channel 3 has no sound: the engine mutes the output by itself.
        dialog->Output().Display().SetLayout(1, 2);
        ASSERT_TRUE(WaitFor([&] { return dialog->Output().Audio().IsMuted(); }));
        dialog->UpdateCommands();
        EXPECT_FALSE(dialog->Button(cmd::kMute)->GetCheck());
        EXPECT_FALSE(dialog->Action(cmd::kMute)->isChecked());
        // The settings file is read after this, so the dialog has to exit through its command and
        // save first.
        dialog->Execute(cmd::kExit);
    }
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    // With -1 as the default, a key that was never written cannot pass for a saved 0.
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "Mute", -1), 0);
    auto again = Make();
    EXPECT_FALSE(again->Output().GetMute());
    // The button toggles the user's choice.
    again->Execute(cmd::kMute);
    EXPECT_TRUE(again->Output().GetMute());
    EXPECT_TRUE(again->Button(cmd::kMute)->GetCheck());
}

// The first half looks for the owner of each key in the dialog's list of actions, without sending
// key events. The second half checks that the menu names the added keys next to the old ones.
TEST_F(ViewerUseTest, KeysOfOtherPlayersReachTheirCommandsAndShowInTheMenus) {
    auto dialog = Make();
    const struct {
        QKeySequence key;
        int id;
    } keys[] = {
        {QKeySequence(Qt::Key_Space), cmd::kTogglePlayPause},
        {QKeySequence(Qt::Key_Right), cmd::kNextFrame},
        {QKeySequence(Qt::Key_Left), cmd::kPrevFrame},
        {QKeySequence(Qt::SHIFT | Qt::Key_Left), cmd::kSeekBack10},
        {QKeySequence(Qt::SHIFT | Qt::Key_Right), cmd::kSeekForward10},
        {QKeySequence(Qt::Key_PageUp), cmd::kSeekBack60},
        {QKeySequence(Qt::Key_PageDown), cmd::kSeekForward60},
        {QKeySequence(Qt::Key_Home), cmd::kGoToStart},
        {QKeySequence(Qt::Key_End), cmd::kGoToEnd},
        {QKeySequence(Qt::Key_Up), cmd::kVolumeUp},
        {QKeySequence(Qt::Key_Down), cmd::kVolumeDown},
        {QKeySequence(Qt::Key_M), cmd::kMute},
        {QKeySequence(Qt::Key_F), cmd::kFullScreen},
        {QKeySequence(Qt::CTRL | Qt::Key_F), cmd::kFullScreen},
        {QKeySequence(Qt::Key_BracketLeft), cmd::kSpeedDown},
        {QKeySequence(Qt::Key_BracketRight), cmd::kSpeedUp},
        {QKeySequence(Qt::Key_1), cmd::kSplit1},
        {QKeySequence(Qt::Key_4), cmd::kSplit4},
        {QKeySequence(Qt::Key_S), cmd::kSnapshot},
        {QKeySequence(Qt::CTRL | Qt::Key_O), cmd::kOpenFile},
        {QKeySequence(Qt::Key_F2), cmd::kOpenFile},
        {QKeySequence(Qt::CTRL | Qt::Key_P), cmd::kPause},
    };
    for (const auto& k : keys) {
        // Every action is searched instead of stopping at the first match, since a second owner is
        // just what has to be noticed.
        int owners = 0;
        QAction* owner = nullptr;
        for (QAction* a : dialog->actions()) {
            if (a->shortcuts().contains(k.key)) {
                ++owners;
                owner = a;
            }
        }
        // One owner: Qt ignores a key that two actions claim.
        EXPECT_EQ(owners, 1) << k.key.toString().toStdString();
        EXPECT_EQ(owner, dialog->Action(k.id)) << k.key.toString().toStdString();
    }
    std::map<int, QString> texts;
    // A std::function, because the lambda calls itself for submenus and a lambda held in auto
    // cannot name itself in its own initializer.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu()) collect(a->menu());
            // Entries without data, such as separators, turn into 0 and overwrite one another
            // under that key.
            texts[a->data().toInt()] = a->text();
        }
    };
    collect(dialog->Popup(4));
    // In a Qt menu the text after the tab is drawn in the shortcut column, so both keys can be
    // listed there.
    EXPECT_EQ(texts[cmd::kPause], QStringLiteral("&Пауза\tCtrl + P, Space"));
    EXPECT_EQ(texts[cmd::kNextFrame], QStringLiteral("&Следующий кадр\tCtrl + N, Right"));
    EXPECT_EQ(texts[cmd::kSpeedUp], QStringLiteral("Ускорить\tShift + C, ]"));
    EXPECT_EQ(texts[cmd::kFullScreen], QStringLiteral("Полный экран\tF"));
    EXPECT_TRUE(texts[cmd::kSeekForward60].endsWith(QStringLiteral("\tPgDown")));
    EXPECT_TRUE(texts[cmd::kMute].endsWith(QStringLiteral("\tM")));
}

// All the jumps are measured in the recording's own time, with a second of slack on both sides
// because a seek lands on a picture and not on an exact time.
TEST_F(ViewerUseTest, WheelTooltipAndTimeKeysSeekByRecordingTime) {
    const std::string demo = Synth("long.tvf", 4, 30, false);
    auto dialog = Make();
    FilePlayer& player = dialog->Player();
    dialog->OpenFile(QString::fromStdString(demo));
    // The index must have reached the end of the file first; until then the end that kGoToEnd and
    // the slider refer to is still moving.
    ASSERT_TRUE(WaitFor([&] { return player.Index().ReachedEnd() && player.GetState() == kStatePlay; }));
    dialog->Execute(cmd::kGoToEnd);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePause; }));
    SystemTime end{};
    ASSERT_TRUE(WaitFor([&] { return player.GetFrameTime(end) && end.second != 0; }));
    // Reads the time of the current frame as a signed count of seconds, so that subtracting from
    // it cannot wrap below zero.
    const auto seconds = [&] {
        SystemTime t{};
        player.GetFrameTime(t);
        return int64_t(SystemTimeToBlockTime(t));
    };
    const int64_t last = seconds();
    dialog->Execute(cmd::kSeekBack10);
    // With the wait and the check after it, a jump from second 1000 has to land between 989 and
    // 991.
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePause && seconds() <= last - 9; }));
    EXPECT_GE(seconds(), last - 11);

    const int64_t before = seconds();
    // An angle of -120 is one notch of an ordinary wheel turned towards the user. Over the picture
    // it goes back about five seconds, hence the window of 4 to 6 below.
    QWheelEvent wheel(QPointF(50, 50), dialog->View()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dialog->View(), &wheel);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePause && seconds() <= before - 4; }));
    EXPECT_GE(seconds(), before - 6);

    // Over the volume slider the wheel is the volume.
    const int volume = dialog->VolumeSlider()->GetPos();
    QWheelEvent up(QPointF(5, 5), dialog->VolumeSlider()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dialog->VolumeSlider(), &up);
    // The expected value is capped, so the check also holds when the slider starts within one step
    // of its maximum.
    EXPECT_EQ(dialog->VolumeSlider()->GetPos(), std::min(kVolumeMax, volume + kVolumeStep));

    // The slider's tooltip is the time under the pointer: the start at 0, the last time at the end.
    SystemTime first{};
    ASSERT_TRUE(BlockTimeToSystemTime(player.Index().At(0).time, first));
    EXPECT_EQ(dialog->PositionTooltip(0),
              QString::fromStdString(FormatOsdTime(first, dialog->Output().Display().GetTimeFormat())));
    EXPECT_FALSE(dialog->PositionTooltip(dialog->PositionSlider()->GetRangeMax()).isEmpty());
    EXPECT_NE(dialog->PositionTooltip(0), dialog->PositionTooltip(dialog->PositionSlider()->GetRangeMax()));
}

// Opens ten files and then the sixth again, which makes the expected order r5, r9 and so on. The
// list is checked in the running dialog, in the settings file and in the next dialog.
TEST_F(ViewerUseTest, TitleAndRecentFilesNameWhatWasOpened) {
    std::vector<std::string> files;
    // One second, one channel and no sound are enough, since only the names matter here.
    for (int i = 0; i < 10; ++i) files.push_back(Synth("r" + std::to_string(i) + ".tvf", 1, 1, false));
    {
        auto dialog = Make();
        for (const std::string& f : files) dialog->OpenFile(QString::fromStdString(f));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("r9.tvf — Quillo Viewer"));
        // Opening one again moves it to the top instead of listing it twice.
        dialog->OpenFile(QString::fromStdString(files[5]));
        const QStringList recent = dialog->RecentFiles();
        ASSERT_EQ(recent.size(), MainDialog::kRecentFileCount);
        EXPECT_EQ(recent[0], QString::fromStdString(files[5]));
        EXPECT_EQ(recent[1], QString::fromStdString(files[9]));
        EXPECT_EQ(recent.count(QString::fromStdString(files[5])), 1);
        // Sends the signal that Qt sends when a menu is about to open, so the entries can be
        // checked without popping the menu up.
        emit dialog->RecentMenu()->aboutToShow();
        EXPECT_EQ(dialog->RecentMenu()->actions().size(), MainDialog::kRecentFileCount);
        dialog->Execute(cmd::kClose);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quillo Viewer"));
        dialog->Execute(cmd::kExit);
    }
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetString("Recent Files", "File1", ""), files[5]);
    // The settings section keeps its 19 keys and nothing else.
    int keys = 0;
    // Recent files have a section of their own; this counts the settings keys that are present and
    // the check below makes sure that File1 did not land among them.
    for (const char* key : kSettingsKeys) keys += ini.HasKey(kSettingsSection, key) ? 1 : 0;
    EXPECT_EQ(keys, kSettingsKeyCount);
    EXPECT_FALSE(ini.HasKey(kSettingsSection, "File1"));

    auto again = Make();
    ASSERT_EQ(again->RecentFiles().size(), MainDialog::kRecentFileCount);
    emit again->RecentMenu()->aboutToShow();
    // The second entry is r9, because r5 was opened last and heads the list.
    again->RecentMenu()->actions()[1]->trigger();
    EXPECT_EQ(again->Player().GetSourceName(), files[9]);
}

// Takes the codec type from the command line to the picture, then checks which choices outlast the
// run. The argument applies to one dialog, while the value in the settings file applies to the
// next start.
TEST_F(ViewerUseTest, RecordingsOfAnotherCodecTypeAreReadWithTheChosenType) {
    const std::string path = dir.File("pairs.tvf");
    const test::CliResult r = test::RunCli({"synth", path, "--seconds", "2", "--channels", "4", "--codec", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ViewerArguments args = ParseViewerArguments({QStringLiteral("quillo-viewer"), QStringLiteral("--codec"),
                                                       QStringLiteral("5"), QString::fromStdString(path)});
    // An exit code of -1 means the arguments were accepted and the program should go on; 2 means
    // they were refused.
    ASSERT_EQ(args.exitCode, -1) << args.error.toStdString();
    EXPECT_EQ(args.codec, 5);
    EXPECT_EQ(ParseViewerArguments({QStringLiteral("quillo-viewer"), QStringLiteral("--codec=7")}).exitCode, 2);

    {
        // Built by hand because Make has no way to pass a codec override. The profile is the
        // shared one, so that the check below can see what this run saved.
        MainDialogOptions options;
        options.profilePath = profile;
        options.codecOverride = args.codec;
        MainDialog dialog(std::move(options));
        dialog.OnInitDialog();
        dialog.OpenFile(QString::fromStdString(path));
        // Two cameras in each picture: the four slots fill from two picture streams.
        ASSERT_TRUE(WaitFor([&] { return SlotsWithPicture(dialog) == 4; }));
        dialog.Execute(cmd::kExit);
    }
    // The run's --codec is not saved; a choice in Options is.
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    EXPECT_FALSE(ini.HasKey("Viewer Options", "Codec"));
    auto dialog = Make();
    EXPECT_EQ(dialog->Player().GetCodecType(), kCodecZKB);
    // Writes the key directly in place of going through the Options dialog. It has to be saved
    // before the next Make, which reads the file, and the number 5 has to come back as kCodecZKE3.
    ini.WriteInt("Viewer Options", "Codec", 5);
    ASSERT_TRUE(ini.Save());
    dialog.reset();
    auto again = Make();
    EXPECT_EQ(again->Player().GetCodecType(), kCodecZKE3);
    again->OpenFile(QString::fromStdString(path));
    ASSERT_TRUE(WaitFor([&] { return SlotsWithPicture(*again) == 4; }));
}

// Clears the three variables and then sets them one at a time, so each answer depends on a single
// variable. The checks are EXPECT and not ASSERT, because an ASSERT would return early and leave
// the environment changed for later tests.
TEST(ViewerStart, NoDisplayIsSaidInOneLine) {
    const char* saved[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : saved) {
        // The value is copied into a string before unsetenv, after which the pointer from getenv
        // can no longer be relied on. A variable that was not set is not remembered and so stays
        // unset at the end.
        if (const char* v = std::getenv(name)) kept.emplace_back(name, v);
        unsetenv(name);
    }
    EXPECT_FALSE(DisplayAvailable());
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(DisplayAvailable());
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_TRUE(DisplayAvailable());
    unsetenv("QT_QPA_PLATFORM");
    for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
}

// ---------------------------------------------------------------------------------------------
// The message-box sink

class FailingDevice : public AudioDevice {
public:
    // The refusal that AudioOutput has to turn into a message.
    bool Open(const WaveFormat&) override { return false; }
    bool Prepare(const uint8_t*, size_t) override { return false; }
    bool Play() override { return false; }
    bool GetPosition(uint64_t& bytes) override {
        bytes = 0;
        return false;
    }
    bool Pause() override { return false; }
    bool Restart() override { return false; }
    bool SetVolume(uint32_t) override { return false; }
    void Reset() override {}
    void Close() override {}
    bool IsOpen() const override { return false; }
};

// Messages come from three sources: the sound output, a worker thread and a link. The callback
// takes the place of the real box and records the order, the thread and how many boxes were open
// at once.
TEST(MessageBoxSink, EveryMessageOfTheCoreReachesABoxOnTheUiThreadOnce) {
    EnsureApp();
    std::vector<QString> shown;
    int depth = 0;
    int deepest = 0;
    bool offThread = false;
    MessageBoxSink sink([&](const QString&, const QString& text) {
        offThread = offThread || QThread::currentThread() != QApplication::instance()->thread();
        // The depth goes up on entry and down on exit, so a second box opened from inside the
        // first would give 2.
        deepest = std::max(deepest, ++depth);
        shown.push_back(text);
        // While this box is open, the same message again is not queued behind it.
        if (shown.size() == 1) Messages().Show(text.toStdString());
        // A real modal box runs an event loop while it is open. This does the same, giving queued
        // messages the chance to open on top of it, which they must not take.
        QApplication::processEvents();
        --depth;
    });
    sink.Install();

    // The sound device that cannot be opened, from the output itself.
    AudioOutput output(std::make_unique<FailingDevice>());
    output.SetStatusReport(ShowReportedStatus());
    // Plain 8-bit mono at 16 kHz: one byte per sample and so 16000 bytes per second. The device
    // refuses whatever it is given.
    WaveFormat format{};
    format.channels = 1;
    format.samplesPerSec = 16000;
    format.bitsPerSample = 8;
    format.blockAlign = 1;
    format.avgBytesPerSec = 16000;
    output.Open(format);
    // The others from a worker thread, each reported many times over.
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) {
            Messages().Show("Sound out fail !");
            Messages().Show("Preapre Header Error !");
            Messages().Show("Yuv Buf Allocation Failed!");
        }
    });
    // The UI thread waits here and can show nothing meanwhile. Show must therefore return without
    // waiting for its box, or the join would never end, and the 150 calls have to shrink to three
    // boxes while they queue.
    worker.join();
    // And the link that no handler can open.
    HyperlinkStatic link(QStringLiteral("https://quillo.example.org/"));
    link.SetOpener([](const QString&) { return HyperlinkStatic::kNoAssociation; });
    link.Open();
    // Waits for at least five and then lets pending events run, so that a sixth box would appear
    // before the exact count is checked.
    ASSERT_TRUE(WaitFor([&] { return shown.size() >= 5; }));
    QApplication::processEvents();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(std::vector<QString>(shown.begin(), shown.begin() + 4),
              (std::vector<QString>{QStringLiteral("Sound device open error !"), QStringLiteral("Sound out fail !"),
                                    QStringLiteral("Preapre Header Error !"),
                                    QStringLiteral("Yuv Buf Allocation Failed!")}));
    EXPECT_TRUE(shown[4].startsWith(QStringLiteral("Unable to open hyperlink:")));
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(offThread);
    // Once its box is closed, a message can come again.
    Messages().Show("Sound out fail !");
    ASSERT_TRUE(WaitFor([&] { return shown.size() == 6; }));
}

}  // namespace
}  // namespace quillo
