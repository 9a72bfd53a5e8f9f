/*
 * Tests the viewer's main window at two levels. Layout arithmetic, position polling, argument
 * parsing and command rules are called as plain functions with fixed values, so no window is
 * needed. The window tests go through the MainDialogTest fixture, which supplies a temporary
 * profile path and builds a shown MainDialog whose message box and file chooser are callbacks.
 * Those tests run commands through Execute, send Qt events or emit slider signals, and call the
 * timer handlers by hand instead of waiting for them. Changes in the player's state are waited
 * for, and saved settings are checked by reading the profile back after the window has written it.
 */
#include "app/MainDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QRegularExpression>
#include <QUrl>

#include <fstream>
#include <functional>
#include <set>

#include "app/Commands.h"
#include "app/MainLayout.h"
#include "app/OptionsDialog.h"
#include "app/VideoView.h"
#include "app/ViewerApp.h"
#include "common/testutil.h"
#include "controls/BitmapButton.h"
#include "controls/BitmapSlider.h"
#include "controls/Statics.h"
#include "platform/IniFile.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;

// The fixed screen keeps the expected rectangles of the pure layout tests constant. The window
// tests use the real primary screen through the fixture's Screen() instead.
const QRect kScreen(0, 0, 1280, 1024);

// Looks a row up by id and returns a reference into the plan, so the plan has to outlive the
// result.
const ControlPlacement& Find(const LayoutPlan& plan, int id) {
    for (const ControlPlacement& p : plan.controls) {
        if (p.id == id) return p;
    }
    // The fallback is static because the function returns a reference. ADD_FAILURE records the
    // miss without leaving the function, so the caller's checks still run against this default
    // placement.
    static ControlPlacement none;
    ADD_FAILURE() << "no row for " << id;
    return none;
}

// ---------------------------------------------------------------------------------------------
// Layout arithmetic

TEST(MainLayout, TableHoldsThe38RowsInOrder) {
    // This has to be an ASSERT: the checks below index up to row 37, which must not happen if the
    // table is shorter.
    ASSERT_EQ(kLayoutRowCount, 38);
    EXPECT_EQ(kLayoutTable[0].id, cmd::kAppButton);
    EXPECT_EQ(kLayoutTable[6].id, ctl::kStatusPanel);
    EXPECT_EQ(kLayoutTable[7].id, ctl::kPositionSlider);
    EXPECT_EQ(kLayoutTable[36].id, cmd::kMute);
    EXPECT_EQ(kLayoutTable[37].id, ctl::kVolumeSlider);
    // A set drops duplicates, so a size of 38 after inserting 38 rows proves that no id appears
    // twice.
    std::set<int> ids;
    for (const LayoutRow& row : kLayoutTable) ids.insert(row.id);
    EXPECT_EQ(ids.size(), 38u);
    // Every button of the table has a strip; the 41 buttons include the seven without a row.
    EXPECT_EQ(kButtonCount, 41);
    for (const LayoutRow& row : kLayoutTable) {
        // These four rows are panels, sliders and the caption, not buttons, so they have no strip
        // to find. That leaves 34 button rows, which with the seven buttons that have no row makes
        // 41.
        if (row.id == ctl::kStatusPanel || row.id == ctl::kPositionSlider || row.id == ctl::kVolumeSlider ||
            row.id == ctl::kCaption) {
            continue;
        }
        EXPECT_NE(FindButton(row.id), nullptr) << row.id;
    }
}

// The window is the video plus a frame of 5 pixels in width and 102 in height: 720 + 5 = 725 and
// 576 + 102 = 678. The other window sizes expected in these tests follow from the same two
// numbers.
TEST(MainLayout, VideoSize720x576GivesA725x678WindowWithTheDisplayAt2x27) {
    const QRect window = CentredWindowRect(720, 576, kScreen);
    // The division is on integers, so the odd remainder of 555 is cut: the window starts at x 277
    // and y 173.
    EXPECT_EQ(window, QRect((1280 - 725) / 2, (1024 - 678) / 2, 725, 678));
    const LayoutPlan plan = PlanLayout(window, EngineMode::kPlayer, false, kScreen);
    EXPECT_EQ(plan.display, QRect(2, 27, 720, 576));
    // The video area has the size of the display but starts at 0,0, because it is measured inside
    // the display and not in the window.
    EXPECT_EQ(plan.videoArea, QRect(0, 0, 720, 576));
    EXPECT_TRUE(plan.captionVisible);
    // One row of each anchor kind.
    EXPECT_EQ(Find(plan, cmd::kAppButton).rect.topLeft(), QPoint(12, 4));
    // The second term is how far an anchored control moves with the window. Here 117 is 725 - 608
    // for the right edge, and 378 below is 678 - 300 for the bottom edge. The close button moves
    // only sideways, the open button only down, and the mute button both ways.
    EXPECT_EQ(Find(plan, cmd::kCloseWindow).rect.topLeft(), QPoint(584 + 117, 6));
    EXPECT_EQ(Find(plan, cmd::kOpenFile).rect.topLeft(), QPoint(10, 262 + 378));
    EXPECT_EQ(Find(plan, cmd::kSplit4).rect.topLeft(), QPoint(336, 640));
    EXPECT_EQ(Find(plan, cmd::kMute).rect.topLeft(), QPoint(516 + 117, 229 + 378));
    // The panel keeps its distance from the bottom and stretches with the width, giving 609 x 17
    // at 13,604.
    EXPECT_EQ(Find(plan, ctl::kStatusPanel).rect, QRect(13, 678 - 74, 725 - 116, 17));
    const ControlPlacement& slider = Find(plan, ctl::kPositionSlider);
    EXPECT_EQ(slider.rect.topLeft(), QPoint(13, 678 - 52));
    EXPECT_EQ(slider.rect.width(), 725 - 26);
    // A height of -1 is a marker and not a size. Code that applies the plan must keep the
    // control's present height when it meets it.
    EXPECT_EQ(slider.rect.height(), -1);  // height unchanged
}

// The same window is planned for both modes, so a difference in visibility can only come from the
// mode. At 645 pixels the window is wide enough for the mute and volume rows in either mode.
TEST(MainLayout, ModesDecideWhichRowsShow) {
    const QRect window(0, 0, 645, 550);
    const LayoutPlan player = PlanLayout(window, EngineMode::kPlayer, false, kScreen);
    const LayoutPlan network = PlanLayout(window, EngineMode::kNetwork, false, kScreen);
    EXPECT_TRUE(Find(player, cmd::kPlay).visible);
    EXPECT_FALSE(Find(network, cmd::kPlay).visible);
    EXPECT_FALSE(Find(player, cmd::kConnect).visible);
    EXPECT_TRUE(Find(network, cmd::kConnect).visible);
    EXPECT_TRUE(Find(player, ctl::kPositionSlider).visible);
    EXPECT_FALSE(Find(network, ctl::kPositionSlider).visible);
    // Three buttons stay hidden in both modes although they have rows in the table, so a row alone
    // doesn't mean that a button can be seen.
    for (const LayoutPlan* plan : {&player, &network}) {
        EXPECT_FALSE(Find(*plan, cmd::kSplit9).visible);
        EXPECT_FALSE(Find(*plan, cmd::kPlayerMode).visible);
        EXPECT_FALSE(Find(*plan, cmd::kNetViewerMode).visible);
        EXPECT_TRUE(Find(*plan, ctl::kStatusPanel).visible);
    }
}

// Each mode has its own threshold, 518 pixels for the player and 636 for the network mode. The
// cases sit on both sides of each one, and 518 is tried in network mode to show that the player's
// limit isn't used there.
TEST(MainLayout, MuteAndVolumeNeedTheModesWidth) {
    struct Case {
        EngineMode mode;
        int width;
        bool shown;
    } cases[] = {
        {EngineMode::kPlayer, 517, false},  {EngineMode::kPlayer, 518, true},   {EngineMode::kNetwork, 518, false},
        {EngineMode::kNetwork, 635, false}, {EngineMode::kNetwork, 636, true},
    };
    for (const Case& c : cases) {
        const LayoutPlan plan = PlanLayout(QRect(0, 0, c.width, 500), c.mode, false, kScreen);
        EXPECT_EQ(Find(plan, cmd::kMute).visible, c.shown) << int(c.mode) << " " << c.width;
        EXPECT_EQ(Find(plan, ctl::kVolumeSlider).visible, c.shown) << int(c.mode) << " " << c.width;
    }
}

// In full screen the display fills the screen, but the video area is still worked out from the
// window rectangle passed in: 900 - 5 = 895 and 700 - 102 = 598. That keeps the remembered video
// size free of the screen's size.
TEST(MainLayout, FullScreenHidesEverythingAndMeasuresTheWindowItCameFrom) {
    const LayoutPlan plan = PlanLayout(QRect(100, 100, 900, 700), EngineMode::kPlayer, true, kScreen);
    EXPECT_EQ(plan.window, kScreen);
    EXPECT_EQ(plan.display, QRect(0, 0, 1280, 1024));
    EXPECT_FALSE(plan.captionVisible);
    for (const ControlPlacement& p : plan.controls) EXPECT_FALSE(p.visible) << p.id;
    // The 900 x 700 example: the video area is the window less the frame.
    EXPECT_EQ(plan.videoArea, QRect(0, 0, 895, 598));
}

// The speed is shown only for forward and reverse play, with one decimal. STEPF ignores the 2.0 it
// is given, and a state without a text yields an empty string.
TEST(MainLayout, StatusTexts) {
    EXPECT_EQ(StatusText(2, 2.0), QStringLiteral("PLAY x 2.0"));
    EXPECT_EQ(StatusText(3, 1.0), QStringLiteral("REV x 1.0"));
    EXPECT_EQ(StatusText(2, 0.1), QStringLiteral("PLAY x 0.1"));
    EXPECT_EQ(StatusText(4, 2.0), QStringLiteral("STEPF"));
    EXPECT_EQ(StatusText(0, 1.0), QStringLiteral("READY"));
    EXPECT_EQ(StatusText(6, 1.0), QStringLiteral("PAUSE"));
    EXPECT_EQ(StatusText(7, 1.0), QStringLiteral("SEARCH"));
    EXPECT_EQ(StatusText(8, 1.0), QString());
}

// The arguments are the byte position, the base block, the slider's minimum and maximum, and the
// engine state. The position is divided into blocks of 4096 bytes and the base block is subtracted
// before the comparison with the range.
TEST(MainLayout, PollParksAtTheEndPlaybackHeadsFor) {
    // Forward play reaching the maximum parks there.
    PollStep step = EvaluatePoll(100 * 4096 + 17, 0, 0, 100, kStatePlay);
    // Position 100 * 4096 + 17 lies in block 100, which equals the maximum, so the 17 odd bytes
    // don't matter.
    EXPECT_EQ(step.kind, PollStep::kParkAtMax);
    // The base block is what slider position 0 stands for.
    step = EvaluatePoll(150 * 4096, 50, 0, 100, kStatePlay);
    // Block 150 less base 50 is 100, the maximum. One block earlier the result is 99 and the
    // slider just follows.
    EXPECT_EQ(step.kind, PollStep::kParkAtMax);
    step = EvaluatePoll(149 * 4096, 50, 0, 100, kStatePlay);
    EXPECT_EQ(step.kind, PollStep::kTrack);
    EXPECT_EQ(step.block, 99);
    EXPECT_TRUE(step.moveSlider);
    // Reverse play reaching the minimum parks there.
    step = EvaluatePoll(4000, 0, 0, 100, kStatePlayReverse);
    // Byte 4000 is still in block 0, the minimum. Only reverse play parks there, as the next case
    // shows with the same block in forward play.
    EXPECT_EQ(step.kind, PollStep::kParkAtMin);
    // A file just opened is still in block 0 while it plays forward: no pause.
    step = EvaluatePoll(0, 0, 0, 100, kStatePlay);
    EXPECT_EQ(step.kind, PollStep::kTrack);
    // Paused: the slider keeps the user's position.
    step = EvaluatePoll(40 * 4096, 0, 0, 100, kStatePause);
    EXPECT_EQ(step.kind, PollStep::kTrack);
    // The slider must not be moved while paused, or each poll would pull the thumb away from where
    // the user put it.
    EXPECT_FALSE(step.moveSlider);
    // Nothing open: texts are refreshed, no command is sent.
    step = EvaluatePoll(0, 0, 0, 0, kStateReady);
    // Block 0 equals a maximum of 0 here, so the end test alone would park. The state has to be
    // taken into account as well.
    EXPECT_EQ(step.kind, PollStep::kTrack);
}

// The size is divided by 4096 and the remainder dropped, so a file shorter than one block has an
// empty range. For 10 * 4096 + 5 bytes the result is 10.
TEST(MainLayout, PositionRangeCountsWholeBlocks) {
    EXPECT_EQ(PositionRangeMax(0), 0);
    EXPECT_EQ(PositionRangeMax(1), 0);
    EXPECT_EQ(PositionRangeMax(4095), 0);
    EXPECT_EQ(PositionRangeMax(10 * 4096 + 5), 10);
}

// The first point is the gap between the grabbed spot and the window's corner, the second the
// pointer. Their sum is the new size, 800 + 5 = 805, and width and height are then held separately
// at no less than 578 and 486.
TEST(MainLayout, GripStopsAtTheMinimumInEachDimensionAlone) {
    EXPECT_EQ(GripDragSize(QPoint(5, 5), QPoint(800, 600)), QSize(805, 605));
    EXPECT_EQ(GripDragSize(QPoint(5, 5), QPoint(100, 600)), QSize(578, 605));
    EXPECT_EQ(GripDragSize(QPoint(5, 5), QPoint(800, 100)), QSize(805, 486));
    EXPECT_EQ(GripDragSize(QPoint(5, 5), QPoint(-50, -50)), QSize(578, 486));
    EXPECT_TRUE(InGrip(QPoint(640, 540), QSize(645, 550)));
    // A point counts as in the grip only if it is near both edges. This one is 645 - 629 = 16
    // pixels from the right edge and the next is 16 from the bottom, and each fails on that one
    // distance.
    EXPECT_FALSE(InGrip(QPoint(629, 540), QSize(645, 550)));
    EXPECT_FALSE(InGrip(QPoint(640, 534), QSize(645, 550)));
}

TEST(MainLayout, CommandLineLosesItsQuotesAndStopsAt1023Characters) {
    EXPECT_EQ(CommandLineFile(QStringLiteral("\"/tmp/a b.tvf\"")), QStringLiteral("/tmp/a b.tvf"));
    // Quotes are removed wherever they stand, not only as a pair around the name.
    EXPECT_EQ(CommandLineFile(QStringLiteral("/tmp/x\"y.tvf")), QStringLiteral("/tmp/xy.tvf"));
    EXPECT_EQ(CommandLineFile(QString(2000, QLatin1Char('a'))).size(), 1023);
}

TEST(ViewerArguments, OneFileAtMost) {
    // The first entry stands for the program name, which the parser must skip and not take for a
    // file.
    const auto parse = [](std::initializer_list<const char*> words) {
        QStringList args{QStringLiteral("quillo-viewer")};
        for (const char* w : words) args << QString::fromUtf8(w);
        return ParseViewerArguments(args);
    };
    ViewerArguments a = parse({});
    // An exit code of -1 means that start-up goes on. A value of 2 means that the arguments were
    // refused.
    EXPECT_EQ(a.exitCode, -1);
    EXPECT_TRUE(a.file.isEmpty());
    a = parse({"demo.tvf"});
    EXPECT_EQ(a.exitCode, -1);
    EXPECT_EQ(a.file, QStringLiteral("demo.tvf"));
    // After "--" a word that begins with a dash is taken as a file name, which is the way to open
    // such a file.
    a = parse({"--", "-odd name.tvf"});
    EXPECT_EQ(a.exitCode, -1);
    EXPECT_EQ(a.file, QStringLiteral("-odd name.tvf"));
    EXPECT_EQ(parse({"a.tvf", "b.tvf"}).exitCode, 2);
    EXPECT_EQ(parse({"--bogus"}).exitCode, 2);
    EXPECT_EQ(parse({"-", "x"}).exitCode, 2);  // "-" is a name, and then a second one
}

// The accelerated field has three values: -1 leaves the stored setting in charge, 1 turns OpenGL
// on and 0 turns it off. The switches may stand before or after the file name.
TEST(ViewerArguments, OpenGLOverrides) {
    struct Case {
        std::vector<const char*> words;
        int accelerated;
        const char* file;
    };
    const Case cases[] = {
        {{}, -1, ""},
        {{"--gl", "a.tvf"}, 1, "a.tvf"},
        {{"a.tvf", "--no-gl"}, 0, "a.tvf"},
        {{"--gl", "--no-gl"}, 0, ""},  // the last one counts
        {{"--", "--gl"}, -1, "--gl"},  // after "--" it is a file name
    };
    for (const Case& c : cases) {
        QStringList args{QStringLiteral("quillo-viewer")};
        for (const char* w : c.words) args << QString::fromUtf8(w);
        const ViewerArguments a = ParseViewerArguments(args);
        EXPECT_EQ(a.exitCode, -1) << args.join(' ').toStdString();
        EXPECT_EQ(a.accelerated, c.accelerated) << args.join(' ').toStdString();
        EXPECT_EQ(a.file, QString::fromUtf8(c.file)) << args.join(' ').toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Update rules

const int kTransport[] = {cmd::kPlay,      cmd::kPlayReverse, cmd::kPause,    cmd::kFastForward,
                          cmd::kFastRewind, cmd::kNextFrame,  cmd::kPrevFrame};

// A default CommandState describes an idle viewer. Transport, close and mark commands need a
// source, while the commands in the second list work without one.
TEST(CommandRules, NothingOpen) {
    const CommandState s;  // READY, nothing open
    for (int id : kTransport) EXPECT_FALSE(EvaluateCommand(id, s).enabled) << id;
    EXPECT_FALSE(EvaluateCommand(cmd::kClose, s).enabled);
    EXPECT_FALSE(EvaluateCommand(cmd::kMarkIn, s).enabled);
    for (int id : {cmd::kOpenFile, cmd::kSnapshot, cmd::kSplit1, cmd::kSplit4, cmd::kOptions, cmd::kAbout,
                   cmd::kExit, cmd::kVolumeUp, cmd::kSpeedUp, cmd::kFullScreen}) {
        EXPECT_TRUE(EvaluateCommand(id, s).enabled) << id;
    }
}

// An open source enables the whole transport set in both states. The marks also need the pause, so
// changing nothing but the state to play turns them off.
TEST(CommandRules, PausedAndPlaying) {
    CommandState s;
    s.sourceOpen = true;
    s.engineState = kStatePause;
    for (int id : kTransport) EXPECT_TRUE(EvaluateCommand(id, s).enabled) << id;
    EXPECT_TRUE(EvaluateCommand(cmd::kClose, s).enabled);
    EXPECT_TRUE(EvaluateCommand(cmd::kMarkIn, s).enabled);
    EXPECT_TRUE(EvaluateCommand(cmd::kMarkOut, s).enabled);
    s.engineState = kStatePlay;
    EXPECT_FALSE(EvaluateCommand(cmd::kMarkIn, s).enabled);
    EXPECT_FALSE(EvaluateCommand(cmd::kMarkOut, s).enabled);
    for (int id : kTransport) EXPECT_TRUE(EvaluateCommand(id, s).enabled) << id;
}

TEST(CommandRules, ChecksFollowTheStateTheyToggle) {
    CommandState s;
    s.muted = true;
    s.showTime = false;
    s.alwaysOnTop = true;
    s.fullScreen = true;
    s.videoWidth = 640;
    s.videoHeight = 544;
    EXPECT_TRUE(EvaluateCommand(cmd::kMute, s).checked);
    EXPECT_FALSE(EvaluateCommand(cmd::kShowTime, s).checked);
    EXPECT_TRUE(EvaluateCommand(cmd::kAlwaysOnTop, s).checked);
    EXPECT_TRUE(EvaluateCommand(cmd::kFullScreen, s).checked);
    // Width and height must both match for a size item to be checked. The 640 x 448 item stays
    // clear on its height alone, and a height of 545 clears the 640 x 544 item too.
    EXPECT_FALSE(EvaluateCommand(cmd::kSize640x448, s).checked);
    EXPECT_TRUE(EvaluateCommand(cmd::kSize640x544, s).checked);
    s.videoHeight = 545;
    EXPECT_FALSE(EvaluateCommand(cmd::kSize640x544, s).checked);
}

// The span from mark in to mark out must be more than zero and less than the limit, and the engine
// must be paused. One byte below the limit passes and the limit itself fails.
TEST(CommandRules, TvfExportSpan) {
    CommandState s;
    s.sourceOpen = true;
    s.engineState = kStatePause;
    s.markIn = 4096;
    s.markOut = 8192;
    EXPECT_TRUE(TvfExportSpanAllowed(s));
    s.markOut = s.markIn;
    EXPECT_FALSE(TvfExportSpanAllowed(s));
    s.markOut = s.markIn + kTvfExportSpanLimit - 1;
    EXPECT_TRUE(TvfExportSpanAllowed(s));
    s.markOut = s.markIn + kTvfExportSpanLimit;
    EXPECT_FALSE(TvfExportSpanAllowed(s));
    s.markOut = 8192;
    s.engineState = kStatePlay;
    EXPECT_FALSE(TvfExportSpanAllowed(s));
}

// A step is 1000. From 59500 it would reach 60500 and is held at 60000, and from 600 it would fall
// to -400 and is held at 100, the lowest position and not zero.
TEST(CommandRules, VolumeStepsStopAtTheSliderLimits) {
    EXPECT_EQ(VolumeUpValue(59500), 60000);
    EXPECT_EQ(VolumeUpValue(32768), 33768);
    EXPECT_EQ(VolumeDownValue(600), 100);
    EXPECT_EQ(VolumeDownValue(100), 100);
    EXPECT_EQ(VolumeDownValue(32768), 31768);
}

// ---------------------------------------------------------------------------------------------
// The window itself (offscreen)

class MainDialogTest : public ::testing::Test {
protected:
    // EnsureApp runs first because Qt needs an application object before any widget is made. The
    // profile gets only a path here, so a test that doesn't call WriteProfile starts from the
    // default settings.
    void SetUp() override {
        EnsureApp();
        profile = dir.File("quillo-viewer.INI");
    }

    // Must be called before Make, since the settings are loaded while the dialog starts. The
    // section header is added here, so the body holds only "key=value" lines.
    void WriteProfile(const std::string& body) {
        std::ofstream out(profile);
        out << "[Quillo Viewer]\n" << body;
    }

    // Builds a dialog in the order the window needs: options, OnInitDialog, then show. The
    // callbacks hold a pointer to the fixture, so the dialog must not outlive it; the tests keep
    // it in a local variable for that reason.
    std::unique_ptr<MainDialog> Make() {
        MainDialogOptions options;
        options.profilePath = profile;
        options.information = [this](const QString& caption, const QString& text) {
            // The caption and text are joined with a bar, so a test can compare a whole message
            // box with one string.
            messages.push_back(caption + QLatin1Char('|') + text);
        };
        // The member is read when the chooser is called and not when the dialog is made, so a test
        // can set it after Make.
        options.chooseFile = [this](QWidget*) { return chosen; };
        auto dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        // Resize events reach a window only once it is shown.
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }

    // Has the command line tool write a four-channel clip with sound into the temporary folder. A
    // failure is recorded with the tool's error output, but the path is still returned.
    std::string Demo(int seconds = 4) {
        const std::string path = dir.File("demo.tvf");
        const test::CliResult r =
            test::RunCli({"synth", path, "--seconds", std::to_string(seconds), "--channels", "4", "--audio"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    static bool WaitFor(const std::function<bool()>& done, int ms = 3000) { return test::WaitFor(done, ms); }

    // Searches all the shortcuts of an action and not just its first, because a command may have
    // several keys, such as F2 and Ctrl + O for opening a file. Returns null if the key isn't
    // bound.
    static QAction* ShortcutAction(MainDialog& dialog, const QKeySequence& key) {
        for (QAction* a : dialog.actions()) {
            if (a->shortcuts().contains(key)) return a;
        }
        return nullptr;
    }

    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

    test::TempDir dir;
    std::string profile;
    std::vector<QString> messages;
    QString chosen;
};

TEST_F(MainDialogTest, FirstWindowFollowsTheLoadedVideoSize) {
    WriteProfile("Video Width=720\nVideo Height=576\n");
    auto dialog = Make();
    EXPECT_EQ(dialog->geometry(), CentredWindowRect(720, 576, Screen()));
    EXPECT_EQ(dialog->size(), QSize(725, 678));
    ASSERT_NE(dialog->View(), nullptr);
    EXPECT_EQ(dialog->View()->geometry(), QRect(2, 27, 720, 576));
    EXPECT_EQ(dialog->VideoArea(), QRect(0, 0, 720, 576));
    EXPECT_EQ(dialog->Output().GetMode(), EngineMode::kPlayer);
    EXPECT_EQ(dialog->Output().Display().GetLayout(), 4);
    EXPECT_EQ(dialog->Status()->PanelKind(), StatusPanel::kPlayerPanel);
    EXPECT_EQ(dialog->Caption()->Text(), QStringLiteral("Quillo Viewer"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quillo Viewer"));
    EXPECT_TRUE(dialog->Button(cmd::kSplit9)->isHidden());
    EXPECT_FALSE(dialog->Button(cmd::kPlay)->isHidden());
    EXPECT_TRUE(dialog->Button(cmd::kConnect)->isHidden());
    EXPECT_EQ(dialog->VolumeSlider()->GetRangeMin(), 100);
    EXPECT_EQ(dialog->VolumeSlider()->GetRangeMax(), 60000);
    EXPECT_EQ(dialog->VolumeSlider()->GetPos(), 32768);
}

// A resize only marks the window as pending, and the relayout is done in the timer handler, which
// the test calls itself. The saved video size is the window less its frame, so 895 x 598 in the
// profile gives 900 x 700 again on the next start.
TEST_F(MainDialogTest, ResizeIsLaidOutByTheOneSecondTimerAndSavedAsTheVideoSize) {
    {
        auto dialog = Make();
        dialog->resize(900, 700);
        EXPECT_TRUE(dialog->ResizedPending());
        dialog->OnRelayoutTimer();
        EXPECT_FALSE(dialog->ResizedPending());
        EXPECT_EQ(dialog->View()->geometry(), QRect(2, 27, 895, 598));
        EXPECT_EQ(dialog->Button(cmd::kOpenFile)->pos(), QPoint(10, 262 + 400));
        // The exit command writes the profile, so it has to run before the file is loaded below.
        dialog->Execute(cmd::kExit);
    }
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "Video Width", 0), 895);
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "Video Height", 0), 598);
    // The next start opens a 900 x 700 window.
    auto again = Make();
    EXPECT_EQ(again->size(), QSize(900, 700));
}

TEST_F(MainDialogTest, MuteAndVolumeAppearFrom518Pixels) {
    auto dialog = Make();
    dialog->resize(517, 500);
    // Both calls to Layout pass the same values, so the single pixel between 517 and 518 decides.
    // The minimum of 578 limits a grip drag but not a direct resize, which is why these widths can
    // be reached.
    dialog->Layout(0, 720, 480);
    EXPECT_TRUE(dialog->Button(cmd::kMute)->isHidden());
    EXPECT_TRUE(dialog->VolumeSlider()->isHidden());
    dialog->resize(518, 500);
    dialog->Layout(0, 720, 480);
    EXPECT_FALSE(dialog->Button(cmd::kMute)->isHidden());
    EXPECT_FALSE(dialog->VolumeSlider()->isHidden());
}

TEST_F(MainDialogTest, GripDragStopsAtTheMinimum) {
    auto dialog = Make();
    const QSize start = dialog->size();
    // The grab is 4 pixels inside the corner. Moving to 96 and 46 beyond the corner therefore
    // grows the window by 100 and 50, so the corner keeps its distance from the pointer.
    const QPointF grab(start.width() - 4, start.height() - 4);
    QMouseEvent press(QEvent::MouseButtonPress, grab, dialog->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &press);
    const QPointF far(start.width() + 96, start.height() + 46);
    QMouseEvent move(QEvent::MouseMove, far, dialog->mapToGlobal(far), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &move);
    EXPECT_EQ(dialog->size(), QSize(start.width() + 100, start.height() + 50));
    // The view has followed already although no timer handler was called, so a grip drag lays the
    // window out at once. Its size is the new window less 5 and 102.
    EXPECT_EQ(dialog->View()->size(), QSize(start.width() + 95, start.height() - 52));
    const QPointF small(10, 20);
    QMouseEvent shrink(QEvent::MouseMove, small, dialog->mapToGlobal(small), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &shrink);
    // The pointer at 10,20 asks for 14 x 24, which is raised to the minimum in both directions.
    EXPECT_EQ(dialog->size(), QSize(578, 486));
    QMouseEvent release(QEvent::MouseButtonRelease, small, dialog->mapToGlobal(small), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &release);
    QMouseEvent after(QEvent::MouseMove, QPointF(300, 300), dialog->mapToGlobal(QPointF(300, 300)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &after);
    EXPECT_EQ(dialog->size(), QSize(578, 486));
}

// QDialog closes on Escape by default, so the window has to handle the key itself. Outside full
// screen it does nothing, and in full screen it only leaves that mode.
TEST_F(MainDialogTest, EscapeNeverClosesAndLeavesFullScreenForTheEarlierRectangle) {
    auto dialog = Make();
    dialog->show();
    const QRect normal = dialog->geometry();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsFullScreen());

    dialog->Execute(cmd::kFullScreen);
    EXPECT_TRUE(dialog->IsFullScreen());
    EXPECT_EQ(dialog->geometry(), Screen());
    EXPECT_TRUE(dialog->Button(cmd::kPlay)->isHidden());
    EXPECT_TRUE(dialog->Caption()->isHidden());
    EXPECT_EQ(dialog->View()->geometry(), QRect(QPoint(0, 0), Screen().size()));
    // A size command while full screen keeps full screen, and what it asked for comes back after.
    dialog->Execute(cmd::kSize640x544);
    // The geometry must still be the screen here. The size command changes the rectangle to return
    // to and not the present one.
    EXPECT_EQ(dialog->geometry(), Screen());
    QKeyEvent escape2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &escape2);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsFullScreen());
    EXPECT_EQ(dialog->geometry(), CentredWindowRect(640, 544, Screen()));
    EXPECT_FALSE(dialog->Button(cmd::kPlay)->isHidden());
    EXPECT_EQ(dialog->View()->geometry(), QRect(2, 27, 640, 544));
    // The command itself returns to the same kind of rectangle.
    dialog->Execute(cmd::kSize640x448);
    dialog->Execute(cmd::kFullScreen);
    dialog->Execute(cmd::kFullScreen);
    EXPECT_EQ(dialog->geometry(), CentredWindowRect(640, 448, Screen()));
    EXPECT_NE(normal, QRect());
}

TEST_F(MainDialogTest, DoubleClickMaximisesAndRestores) {
    auto dialog = Make();
    const QRect normal = dialog->geometry();
    // The point lies above the display, which starts at y 27, so the double click lands on the
    // window itself and not on the view.
    const QPointF p(100, 10);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, dialog->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &dbl);
    EXPECT_TRUE(dialog->IsMaximised());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(dialog->width(), available.width());
    EXPECT_EQ(dialog->View()->size(), QSize(available.width() - 5, available.height() - 102));
    QMouseEvent dbl2(QEvent::MouseButtonDblClick, p, dialog->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &dbl2);
    EXPECT_FALSE(dialog->IsMaximised());
    // The whole rectangle is compared, so the position has to come back as well as the size.
    EXPECT_EQ(dialog->geometry(), normal);
}

TEST_F(MainDialogTest, ContextMenuHasSevenPopupsAndShowsPopup4InPlayerMode) {
    auto dialog = Make();
    // Indexes run from 0 to 6 and an index past the end gives null, so these two checks fix the
    // number of popups at seven.
    ASSERT_NE(dialog->Popup(6), nullptr);
    EXPECT_EQ(dialog->Popup(7), nullptr);
    EXPECT_EQ(dialog->ContextPopup(), dialog->Popup(4));
    EXPECT_EQ(dialog->Popup(4)->title(), QStringLiteral("Player(9ch)"));
    EXPECT_EQ(dialog->Popup(1)->title(), QStringLiteral("Viewer(Net)"));
    // Opening the popup runs the update rules of its items.
    QMenu* popup = dialog->Popup(4);
    // The signal is emitted by hand because really opening the popup would wait for a user.
    emit popup->aboutToShow();
    QAction* close = nullptr;
    QAction* open = nullptr;
    for (QAction* a : popup->actions()) {
        // Menu items carry their command id in data(), which makes the search independent of the
        // texts.
        if (a->data().toInt() == cmd::kClose) close = a;
        if (a->data().toInt() == cmd::kOpenFile) open = a;
    }
    ASSERT_TRUE(close && open);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    // Qt shows the part after the tab in the shortcut column, so the key names are part of the
    // item's text.
    EXPECT_EQ(open->text(), QStringLiteral("&Открыть файл...\tF2, Ctrl + O"));
    // The export sub-popup holds only AVI export, which has no rule: it stays usable with nothing open.
    for (QAction* a : popup->actions()) {
        if (!a->menu()) continue;
        if (a->text() == QStringLiteral("&Экспорт")) {
            EXPECT_TRUE(a->isEnabled());
        }
        if (a->text() == QStringLiteral("Воспроизведение")) {
            EXPECT_TRUE(a->isEnabled());
        }
    }
}

TEST_F(MainDialogTest, NothingOpenDisablesTransportAndShowsReady) {
    auto dialog = Make();
    dialog->OnStatusTimer();
    EXPECT_EQ(dialog->Status()->StateText(), QStringLiteral("READY"));
    for (int id : kTransport) {
        EXPECT_FALSE(dialog->Action(id)->isEnabled()) << id;
        // Execute applies the same rule as the action and refuses a disabled command by returning
        // false, so a call that doesn't come from a menu or button is held back too.
        EXPECT_FALSE(dialog->Execute(id)) << id;
        EXPECT_FALSE(dialog->Button(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(dialog->Button(cmd::kOpenFile)->isEnabled());
    EXPECT_TRUE(dialog->Button(cmd::kSnapshot)->isEnabled());
}

// The command starts from the position just set: from the initial 32768 a step up would give
// 33768, not 60000. Slider and output must agree after each command.
TEST_F(MainDialogTest, VolumeCommandsMoveTheSliderAndTheOutput) {
    auto dialog = Make();
    dialog->VolumeSlider()->SetPos(59500);
    dialog->Execute(cmd::kVolumeUp);
    EXPECT_EQ(dialog->VolumeSlider()->GetPos(), 60000);
    EXPECT_EQ(dialog->Output().Audio().GetVolume(), 60000u);
    dialog->VolumeSlider()->SetPos(600);
    dialog->Execute(cmd::kVolumeDown);
    EXPECT_EQ(dialog->VolumeSlider()->GetPos(), 100);
    EXPECT_EQ(dialog->Output().Audio().GetVolume(), 100u);
    // Dragging the volume slider sets the output as it moves; releasing it sets it once more.
    emit dialog->VolumeSlider()->PositionChanging(ctl::kVolumeSlider, 5000);
    // Pending events are processed before the check, so it holds whether the slider's signal is
    // delivered directly or through the queue.
    QApplication::processEvents();
    EXPECT_EQ(dialog->Output().Audio().GetVolume(), 5000u);
    emit dialog->VolumeSlider()->PositionChanged(ctl::kVolumeSlider, 7000);
    QApplication::processEvents();
    EXPECT_EQ(dialog->Output().Audio().GetVolume(), 7000u);

    // The starting state is read and then compared with its opposite, so the test doesn't depend
    // on the default. The output, the button and the menu action all have to follow the one
    // command.
    const bool muted = dialog->Output().Audio().IsMuted();
    dialog->Execute(cmd::kMute);
    EXPECT_EQ(dialog->Output().Audio().IsMuted(), !muted);
    EXPECT_EQ(dialog->Button(cmd::kMute)->GetCheck(), !muted);
    EXPECT_EQ(dialog->Action(cmd::kMute)->isChecked(), !muted);
}

TEST_F(MainDialogTest, SplitCommandsAndTheRefusedNine) {
    auto dialog = Make();
    DisplayWindow& display = dialog->Output().Display();
    // Split 1 pressed repeatedly shows channel 1, 2, 3, 4 and again 1.
    for (int expected : {0, 1, 2, 3, 0}) {
        dialog->Execute(cmd::kSplit1);
        EXPECT_EQ(display.GetLayout(), 1);
        EXPECT_EQ(display.GetPage(), expected);
    }
    dialog->Execute(cmd::kSplit4);
    EXPECT_EQ(display.GetLayout(), 4);
    dialog->Execute(cmd::kSplit4);
    EXPECT_EQ(display.GetLayout(), 4);
    EXPECT_EQ(display.GetPage(), 0);
    dialog->Execute(cmd::kSplit9);
    // The command for nine leaves the present layout alone instead of falling back to another one.
    EXPECT_EQ(display.GetLayout(), 4);
}

TEST_F(MainDialogTest, PlayingAFile) {
    const std::string demo = Demo();
    auto dialog = Make();
    FilePlayer& player = dialog->Player();
    chosen = QString::fromStdString(demo);
    ASSERT_TRUE(dialog->Execute(cmd::kOpenFile));
    EXPECT_EQ(dialog->Source().path, demo);
    EXPECT_EQ(dialog->Caption()->Text(), QStringLiteral("demo.tvf"));
    EXPECT_EQ(dialog->PositionSlider()->GetRangeMax(), PositionRangeMax(player.GetSize()));
    // No play command was given, so opening a file starts it. The state is waited for because the
    // player doesn't change it within the call.
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay; }));
    dialog->UpdateCommands();
    EXPECT_TRUE(dialog->Action(cmd::kClose)->isEnabled());
    EXPECT_TRUE(dialog->Action(cmd::kPlay)->isEnabled());
    EXPECT_FALSE(dialog->Action(cmd::kMarkIn)->isEnabled());

    // Waiting until playback is past three blocks leaves room for the later drag to block 0 to be
    // a clear step back.
    ASSERT_TRUE(WaitFor([&] { return player.GetPosition() > 3 * 4096; }));
    dialog->OnStatusTimer();
    EXPECT_EQ(dialog->Status()->StateText(), QStringLiteral("PLAY x 1.0"));

    // Paused: the marks take the position; the slider stays where the user left it.
    dialog->Execute(cmd::kPause);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePause; }));
    dialog->UpdateCommands();
    EXPECT_TRUE(dialog->Action(cmd::kMarkIn)->isEnabled());
    // The pause alone doesn't enable the TVF export; its span rule has to hold as well.
    EXPECT_FALSE(dialog->Action(cmd::kTvfExport)->isEnabled());
    dialog->Execute(cmd::kMarkIn);
    // The two values can be compared exactly only because the player is paused and its position
    // stands still.
    EXPECT_EQ(dialog->Source().markIn, player.GetPosition());
    dialog->PositionSlider()->SetPos(0);
    dialog->OnStatusTimer();
    EXPECT_EQ(dialog->PositionSlider()->GetPos(), 0);
    EXPECT_EQ(dialog->Status()->StateText(), QStringLiteral("PAUSE"));
    EXPECT_NE(dialog->Status()->TimeText(), QStringLiteral(" "));
    // Dragging the position slider goes to the block under the thumb.
    const uint64_t before = player.GetPosition();
    ASSERT_GT(before, 2 * 4096u);
    emit dialog->PositionSlider()->PositionChanging(ctl::kPositionSlider, 0);
    // The seek is finished when the position has dropped and the player is paused again, so both
    // are awaited together. Dragging in a paused file must not start playback.
    ASSERT_TRUE(WaitFor([&] { return player.GetPosition() < before && player.GetState() == kStatePause; }));

    // Space resumes and pauses; Right steps a frame.
    QAction* space = ShortcutAction(*dialog, QKeySequence(Qt::Key_Space));
    ASSERT_NE(space, nullptr);
    space->trigger();
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay; }));
    space->trigger();
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePause; }));
    EXPECT_EQ(ShortcutAction(*dialog, QKeySequence(Qt::Key_Right)), dialog->Action(cmd::kNextFrame));
    EXPECT_EQ(ShortcutAction(*dialog, QKeySequence(Qt::Key_Left)), dialog->Action(cmd::kPrevFrame));
    EXPECT_EQ(ShortcutAction(*dialog, QKeySequence(Qt::Key_F2)), dialog->Action(cmd::kOpenFile));
    dialog->Execute(cmd::kPlay);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay; }));

    // The end of the slider's range pauses forward play and parks the slider at its maximum.
    dialog->PositionSlider()->SetRange(0, 1);
    ASSERT_TRUE(WaitFor([&] { return player.GetPosition() >= 4096; }));
    dialog->OnStatusTimer();
    EXPECT_EQ(dialog->PositionSlider()->GetPos(), 1);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePause; }));

    // The full range has to be back before playing, or the next poll would find the position
    // beyond the maximum and pause again.
    dialog->PositionSlider()->SetRange(0, PositionRangeMax(player.GetSize()));
    dialog->Execute(cmd::kPlay);
    // Fast forward from normal play: 16, 32, 64, 128, then back to 1.
    for (double expected : {16.0, 32.0, 64.0, 128.0, 1.0}) {
        // The player must be playing again before each press, because the speed series is defined
        // for forward play.
        ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay; }));
        dialog->Execute(cmd::kFastForward);
        EXPECT_DOUBLE_EQ(player.GetSpeed(), expected);
    }
    dialog->Execute(cmd::kSpeedNormal);
    dialog->Execute(cmd::kSpeedUp);
    // Speeds are compared with a tolerance because 0.1 has no exact binary form. Twenty steps down
    // from 1.1 would end at -0.9, so the result of 0.1 shows the lower limit.
    EXPECT_NEAR(player.GetSpeed(), 1.1, 1e-9);
    for (int i = 0; i < 20; ++i) dialog->Execute(cmd::kSpeedDown);
    EXPECT_NEAR(player.GetSpeed(), 0.1, 1e-9);
    dialog->Execute(cmd::kSpeedNormal);
    EXPECT_DOUBLE_EQ(player.GetSpeed(), 1.0);

    dialog->Execute(cmd::kClose);
    EXPECT_FALSE(player.IsSourceOpen());
    EXPECT_EQ(dialog->PositionSlider()->GetRangeMax(), 0);
    EXPECT_EQ(dialog->Caption()->Text(), QStringLiteral("Quillo Viewer"));
    // UpdateCommands isn't called after the close, so the command has to bring the actions up to
    // date itself.
    for (int id : kTransport) EXPECT_FALSE(dialog->Action(id)->isEnabled()) << id;
}

// Drops arrive from the window system's drag manager; the test hands the event over directly.
struct DropTarget : MainDialog {
    using MainDialog::MainDialog;
    using MainDialog::dropEvent;
};

TEST_F(MainDialogTest, DroppingFilesOpensTheFirstAndClearsTheDiskFlag) {
    const std::string demo = Demo(2);
    MainDialogOptions options;
    options.profilePath = profile;
    DropTarget dialog(std::move(options));
    dialog.OnInitDialog();
    // The flag is set beforehand so that the check at the end shows a change and not just a
    // default.
    dialog.Source().diskSource = true;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(demo)), QUrl::fromLocalFile(QStringLiteral("/b.tvf")),
                  QUrl::fromLocalFile(QStringLiteral("/c.tvf"))});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    dialog.dropEvent(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(dialog.Player().IsSourceOpen());
    EXPECT_EQ(dialog.Player().GetSourceName(), demo);
    EXPECT_EQ(dialog.Source().path, demo);
    EXPECT_FALSE(dialog.Source().diskSource);
}

TEST_F(MainDialogTest, CommandLineFileOpensAtStartUpAndBecomesTheSourcePath) {
    const std::string demo = Demo(2);
    MainDialogOptions options;
    options.profilePath = profile;
    MainDialog dialog(std::move(options));
    dialog.Source().diskSource = true;
    // The path is handed over before OnInitDialog, with quotes around it. The file is open once
    // initialisation is done, and the stored path has lost its quotes.
    dialog.OpenSourceFromCommandLine(QLatin1Char('"') + QString::fromStdString(demo) + QLatin1Char('"'));
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.Player().IsSourceOpen());
    EXPECT_EQ(dialog.Source().path, demo);
    EXPECT_FALSE(dialog.Source().diskSource);
    EXPECT_EQ(dialog.Caption()->Text(), QStringLiteral("demo.tvf"));
    EXPECT_GT(dialog.PositionSlider()->GetRangeMax(), 0);
}

TEST_F(MainDialogTest, CommandLineOpenGLChoiceIsNotSavedAsTheSetting) {
    for (const int stored : {0, 1}) {
        WriteProfile("Use DDraw=" + std::to_string(stored) + "\n");
        {
            MainDialogOptions options;
            options.profilePath = profile;
            // The override is the opposite of the stored value. With 0 stored it is 1, so the
            // display is accelerated, yet the file must still say 0 after saving; with 1 stored it
            // is the other way round.
            options.acceleratedOverride = 1 - stored;
            MainDialog dialog(std::move(options));
            dialog.OnInitDialog();
            EXPECT_EQ(dialog.Output().Display().GetAccelerated(), stored == 0);
            dialog.SaveSettings();
        }
        ViewerSettings saved;
        LoadSettingsFile(profile, saved);
        EXPECT_EQ(saved.useDDraw, stored);
    }
}

TEST_F(MainDialogTest, SnapshotGoesIntoTheCaptureFolder) {
    // The test doesn't create this folder itself; it only names it in the profile.
    const std::string folder = dir.File("shots");
    WriteProfile("Capture Path=" + folder + "\n");
    auto dialog = Make();
    dialog->show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog->Execute(cmd::kSnapshot));
    ASSERT_EQ(messages.size(), 1u);
    const QStringList files = QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.bmp")});
    // Exactly one file is required because the message and name checks below use the first entry.
    ASSERT_EQ(files.size(), 1);
    // The box also says where the picture went.
    EXPECT_EQ(messages[0], QStringLiteral("SNAPSHOT|  SNAPSHOT DONE\r\n") + QString::fromStdString(folder) +
                               QLatin1Char('/') + files[0]);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}\\.bmp$")).match(files[0]).hasMatch());
}

TEST_F(MainDialogTest, OptionsTakeEffectOnOkOnly) {
    auto dialog = Make();
    const auto answer = [](bool ok) {
        // The options box is modal, so Execute doesn't return until it is closed. The answer is
        // therefore queued first and runs inside the box's own event loop, where the box is the
        // active modal widget.
        QTimer::singleShot(0, [ok] {
            auto* options = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(options, nullptr);
            options->RepeatBox()->setChecked(true);
            options->AlwaysOnTopBox()->setChecked(true);
            options->ShowTimeBox()->setChecked(false);
            options->CapturePathEdit()->setText(QStringLiteral("/tmp/elsewhere"));
            options->FormatBox()->setEditText(QStringLiteral("%H:%M:%S"));
            if (ok) {
                options->accept();
            } else {
                options->reject();
            }
        });
    };
    // Both answers make the same changes and differ only in how the box is closed, so the first
    // round shows that cancelling discards them. Execute returns true either way, as the command
    // itself has run.
    answer(false);
    ASSERT_TRUE(dialog->Execute(cmd::kOptions));
    EXPECT_FALSE(dialog->Player().GetRepeat());
    EXPECT_FALSE(dialog->IsAlwaysOnTop());
    answer(true);
    ASSERT_TRUE(dialog->Execute(cmd::kOptions));
    EXPECT_TRUE(dialog->Player().GetRepeat());
    EXPECT_TRUE(dialog->IsAlwaysOnTop());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog->Output().Display().GetShowTime());
    EXPECT_EQ(dialog->Settings().capturePath, "/tmp/elsewhere");
    EXPECT_EQ(dialog->Output().Display().GetTimeFormat(), "%H:%M:%S");
    // Only the close writes the profile.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(profile)));
    dialog->Execute(cmd::kExit);
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetString("Quillo Viewer", "Capture Path", ""), "/tmp/elsewhere");
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "Repeat", 0), 1);
}

TEST_F(MainDialogTest, CloseSequenceSavesAndEnds) {
    auto dialog = Make();
    dialog->show();
    int finished = 0;
    // Counting the signal shows that closing the window ends the dialog exactly once, and not a
    // second time through another path.
    QObject::connect(dialog.get(), &QDialog::finished, [&] { ++finished; });
    dialog->Execute(cmd::kShowTime);
    dialog->Execute(cmd::kAlwaysOnTop);
    EXPECT_TRUE(dialog->IsAlwaysOnTop());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    dialog->close();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(dialog->isVisible());
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    // The default of -1 tells a missing key from a saved 0. Both settings were toggled from their
    // defaults, so Show Time becomes 0 and AlwaysOnTop becomes 1.
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "Show Time", -1), 0);
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "AlwaysOnTop", -1), 1);
    // Nothing runs after the end.
    EXPECT_FALSE(dialog->Execute(cmd::kOpenFile));
}

}  // namespace
}  // namespace quillo
