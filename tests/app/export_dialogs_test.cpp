/*
 * Drives the AVI and TVF export dialogs without a user: hooks stand in for the file pickers and
 * message boxes, giving answers set beforehand and recording what the dialogs asked or said. The
 * exports read recordings made by the synth command in a temporary folder, so results are judged
 * by files on disk as well as by widget state. OK only starts an export, so a test then pumps the
 * Qt event loop until a message or the exporting flag marks the end.
 */
#include "app/ExportDialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "common/testutil.h"
#include "controls/Statics.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;

// Answers the file dialogs and records the message boxes.
struct Answers {
    // Set these before the call that uses them. An empty save acts as a cancelled save dialog: the
    // output name already in the edit stays.
    QString open, save;
    QString saveDefault, saveFilter;
    std::vector<QString> messages;
    // The lambdas hold this, so the object must not move and must outlive the dialog; the tests
    // declare it first, so it is destroyed last. They read open and save at call time, which lets
    // a test change an answer after the dialog is built.
    ExportDialogHooks Hooks() {
        ExportDialogHooks h;
        h.openFile = [this](QWidget*, const QString&, const QString&) { return open; };
        h.saveFile = [this](QWidget*, const QString& d, const QString& f) {
            saveDefault = d;
            saveFilter = f;
            return save;
        };
        h.message = [this](QWidget*, const QString& text) { messages.push_back(text); };
        return h;
    }
};

// Tests the condition before pumping, so one that already holds returns at once with no event
// processed. Gives false when more than ms milliseconds have passed and it still does not hold.
template <typename Done>
bool SpinUntil(Done done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // The 20 ms cap makes a steady stream of events hand back control, so the time-out is
        // still checked; the short sleep keeps an idle wait from using a whole core.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(2000);
    }
    return true;
}

// A failed synth is recorded but the path is still returned, because gtest's ASSERT macros cannot
// be used in a function that returns a value. The caller then goes on with a missing file.
std::string Synth(const test::TempDir& dir) {
    const std::string path = dir.File("cam.tvf");
    EXPECT_EQ(test::RunCli({"synth", path, "--seconds", "2", "--channels", "2"}).exitCode, 0);
    return path;
}

}  // namespace

TEST(AviExportDialogTest, OpensAsTheExportDialogDoes) {
    EnsureApp();
    Answers answers;
    AviExportDialog d(nullptr, answers.Hooks());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Экспорт в AVI"));
    // All sixteen boxes exist but only the first four are offered: box 3 is ticked and shown, box
    // 4 neither. isVisibleTo answers for a dialog that has not been shown, where isVisible would
    // be false for each box.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(d.ChannelBox(i)->isChecked(), i < 4) << i;
        EXPECT_EQ(d.ChannelBox(i)->isVisibleTo(&d), i < 4) << i;
        EXPECT_EQ(d.ChannelBox(i)->text(), QString::number(i + 1));
    }
    EXPECT_TRUE(d.AudioBox()->isChecked());
    EXPECT_FALSE(d.OkButton()->isEnabled());
    EXPECT_TRUE(d.CompressorEdit()->isReadOnly());
    EXPECT_EQ(d.PercentText()->text(), QStringLiteral("0%"));
    EXPECT_TRUE(answers.messages.empty());

    // The input names the output when it is still empty; a name typed there stays.
    answers.open = QStringLiteral("/rec/cam.tvf");
    d.OnInputBrowse();
    EXPECT_EQ(d.InputEdit()->text(), QStringLiteral("/rec/cam.tvf"));
    EXPECT_EQ(d.OutputEdit()->text(), QStringLiteral("/rec/cam.AVI"));
    // This file alone would give other.AVI, but the output is no longer empty, so cam.AVI must
    // survive.
    answers.open = QStringLiteral("/rec/other.TVF");
    d.OnInputBrowse();
    EXPECT_EQ(d.OutputEdit()->text(), QStringLiteral("/rec/cam.AVI"));
    answers.save = QString();
    d.OnOutputBrowse();
    EXPECT_EQ(answers.saveDefault, QStringLiteral("CAPTURE.AVI"));
    EXPECT_EQ(d.OutputEdit()->text(), QStringLiteral("/rec/cam.AVI"));

    // "Выбор…": confirmed or cancelled, the edit shows the compressor's name and OK comes on.
    d.SetChooser([](QWidget*, CompressOptions& o) {
        // Plays a cancel that also resets the options: the name shown is then empty, yet OK comes
        // on, so OK does not depend on a compressor name being there.
        o = CompressOptions{};
        return false;
    });
    d.OnChoose();
    EXPECT_EQ(d.CompressorEdit()->text(), QString());
    EXPECT_TRUE(d.OkButton()->isEnabled());
    d.SetChooser([](QWidget*, CompressOptions& o) {
        o.handler = "mjpeg";
        return true;
    });
    d.OnChoose();
    EXPECT_TRUE(d.CompressorEdit()->text().contains(QStringLiteral("JPEG"))) << d.CompressorEdit()->text().toStdString();
}

TEST(AviExportDialogTest, ExportsShowsEachPictureAndSaysWhenDone) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    Answers answers;
    AviExportDialog d(nullptr, answers.Hooks());
    d.show();
    answers.open = QString::fromStdString(tvf);
    d.OnInputBrowse();
    d.OutputEdit()->setText(QString::fromStdString(dir.File("out.avi")));
    // Boxes count from 0 and start ticked up to index 3, so this leaves channels 1 and 2, the two
    // the recording was made with.
    d.ChannelBox(2)->setChecked(false);
    d.ChannelBox(3)->setChecked(false);
    d.SetChooser([](QWidget*, CompressOptions& o) {
        o.handler = "mjpeg";
        return true;
    });
    d.OnChoose();
    d.OnOk();
    // Everything is locked while the export runs.
    EXPECT_FALSE(d.OkButton()->isEnabled());
    EXPECT_FALSE(d.InputEdit()->isEnabled());
    EXPECT_FALSE(d.ChannelBox(0)->isEnabled());
    EXPECT_FALSE(d.ChooseButton()->isEnabled());
    // ASSERT, because front() on an empty vector is undefined.
    ASSERT_TRUE(SpinUntil([&] { return !answers.messages.empty(); }));
    EXPECT_EQ(answers.messages.front(), QStringLiteral("Экспорт завершен"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.PercentText()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(d.Preview()->pixmap().isNull());
    // Each channel gets its own file, named from the output with its number from 1 added: out.avi
    // gives out-CH1.avi. access returns 0 when the file exists, so the CH3 check expects anything
    // else.
    EXPECT_EQ(::access(dir.File("out-CH1.avi").c_str(), F_OK), 0);
    EXPECT_EQ(::access(dir.File("out-CH2.avi").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("out-CH3.avi").c_str(), F_OK), 0);
    EXPECT_EQ(::access(dir.File("out.manifest.json").c_str(), F_OK), 0);
}

TEST(AviExportDialogTest, AFileThatCannotBeMadeIsToldAndTheDialogStays) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    Answers answers;
    AviExportDialog d(nullptr, answers.Hooks());
    d.show();
    d.InputEdit()->setText(QString::fromStdString(tvf));
    // The folder "missing" is never created, so the output cannot be opened.
    d.OutputEdit()->setText(QString::fromStdString(dir.File("missing/out.avi")));
    d.SetChooser([](QWidget*, CompressOptions&) { return true; });
    d.OnChoose();
    d.OnOk();
    // No events are pumped before this check, so the failure has to be reported before OnOk
    // returns.
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("missing/out"))) << answers.messages[0].toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.OkButton()->isEnabled());
    // A second try with a good name exports.
    d.OutputEdit()->setText(QString::fromStdString(dir.File("out.avi")));
    d.OnOk();
    // The first failure's message is still in the list, so the end of the second try makes it two.
    ASSERT_TRUE(SpinUntil([&] { return answers.messages.size() == 2; }));
    EXPECT_EQ(answers.messages[1], QStringLiteral("Экспорт завершен"));
    EXPECT_EQ(::access(dir.File("out-CH1.avi").c_str(), F_OK), 0);
    EXPECT_FALSE(d.Preview()->pixmap().isNull());
}

TEST(TvfExportDialogTest, CopiesTheMarkedSpanAndGuardsItsClose) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    Answers answers;
    TvfExportSource source{tvf, false, 5000, 20000};
    // The dialog gets its source through a callback that holds a reference to source, so source
    // must outlive the dialog.
    TvfExportDialog d([&source] { return source; }, nullptr, answers.Hooks());
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Экспорт в формат TVF"));
    EXPECT_FALSE(d.isModal());
    EXPECT_EQ(d.PercentText()->text(), QStringLiteral("0%"));
    EXPECT_EQ(d.StatusText()->text(), QStringLiteral("Время"));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_EQ(d.Progress()->Maximum(), 100);

    // No name: told so, and OK may be pressed again.
    d.OnOk();
    // Even without a name OK enters the exporting state, with Cancel off. The message and the
    // buttons are therefore checked only after the wait.
    EXPECT_FALSE(d.CancelButton()->isEnabled());
    ASSERT_TRUE(SpinUntil([&] { return !d.IsExporting(); }));
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], QStringLiteral("Please Set the Output File\r\n"));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_TRUE(d.CancelButton()->isEnabled());

    answers.save = QString::fromStdString(dir.File("CAPTURE"));
    d.OnBrowse();
    EXPECT_EQ(answers.saveDefault, QStringLiteral("CAPTURE"));
    d.OnOk();
    EXPECT_FALSE(d.OkButton()->isEnabled());
    EXPECT_FALSE(d.CancelButton()->isEnabled());
    // Until the copy has ended the dialog cannot be closed.
    d.reject();
    EXPECT_TRUE(d.isVisible());
    // The refusal comes straight from reject() and follows the missing-name message, hence two.
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[1], QStringLiteral("You don't close the Dialog when you export tvf file!"));
    ASSERT_TRUE(SpinUntil([&] { return !d.IsExporting(); }));
    EXPECT_EQ(d.StatusText()->text(), QStringLiteral("Конец экспорта"));
    EXPECT_EQ(d.PercentText()->text(), QStringLiteral("100%"));
    EXPECT_EQ(d.Progress()->Pos(), 100);
    // A finished export leaves only Cancel on; OK returns when the dialog is closed.
    EXPECT_FALSE(d.OkButton()->isEnabled());
    EXPECT_TRUE(d.CancelButton()->isEnabled());
    // The name was given without an extension and the file gets .TVF, while the edit keeps the
    // name as typed.
    EXPECT_EQ(test::ReadFileBytes(dir.File("CAPTURE.TVF")).size(), 16384u);

    // Closed after the end it hides, keeping its name, with OK back on.
    d.reject();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_EQ(d.OutputEdit()->text(), QString::fromStdString(dir.File("CAPTURE")));
}

}  // namespace quillo
