#include "app/ExportDialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// The names in a folder that are not the given ones (hidden temporaries too).
std::vector<std::string> Others(const test::TempDir& dir, std::vector<std::string> known) {
    std::vector<std::string> left;
    for (const std::string& n : test::ListDir(dir.Path())) {
        if (std::find(known.begin(), known.end(), n) == known.end()) left.push_back(n);
    }
    return left;
}

// Channels 1 and 2 (only 1 into a stream, which takes one channel), compressed.
void StartAviExport(AviExportDialog& d, const std::string& input, const std::string& output) {
    d.InputEdit()->setText(QString::fromStdString(input));
    d.OutputEdit()->setText(QString::fromStdString(output));
    struct stat st {};
    d.ChannelBox(1)->setChecked(::stat(output.c_str(), &st) != 0 || S_ISREG(st.st_mode));
    d.ChannelBox(2)->setChecked(false);
    d.ChannelBox(3)->setChecked(false);
    d.SetChooser([](QWidget*, CompressOptions& o) {
        o.handler = "mjpeg";
        return true;
    });
    d.OnChoose();
    d.OnOk();
}

std::string Fifo(const test::TempDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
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
    ASSERT_TRUE(SpinUntil([&] { return !answers.messages.empty(); }));
    EXPECT_EQ(answers.messages.front(), QStringLiteral("Экспорт завершен"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.PercentText()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(d.Preview()->pixmap().isNull());
    EXPECT_EQ(::access(dir.File("out-CH1.avi").c_str(), F_OK), 0);
    EXPECT_EQ(::access(dir.File("out-CH2.avi").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("out-CH3.avi").c_str(), F_OK), 0);
    EXPECT_EQ(::access(dir.File("out.avi.manifest.json").c_str(), F_OK), 0);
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

// A DVR disk of sixteen cameras, as the player hands it over, offers a box for
// each camera too.
TEST(AviExportDialogTest, ADiskOfSixteenCamerasOffersEveryCamera) {
    EnsureApp();
    test::TempDir dir;
    const std::string image = dir.File("16.img");
    ASSERT_EQ(test::RunCli({"synth", image, "--seconds", "2", "--channels", "16", "--disk-image"}).exitCode, 0);
    Answers answers;
    AviExportDialog d(nullptr, answers.Hooks());
    d.show();
    AviExportDialog::DiskInput disk;
    disk.path = image;
    d.SetDiskInput(disk);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(d.ChannelBox(i)->isVisibleTo(&d)) << i;
        EXPECT_TRUE(d.ChannelBox(i)->isChecked()) << i;
    }
}

// A recording of sixteen cameras offers a box for each; the stamp can be
// switched off; files an earlier export left are replaced only when the user
// says yes, in both dialogs.
TEST(AviExportDialogTest, EveryCameraAStampChoiceAndAQuestionBeforeReplacing) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = dir.File("16.tvf");
    ASSERT_EQ(test::RunCli({"synth", tvf, "--seconds", "1", "--channels", "16"}).exitCode, 0);
    const std::string reference = dir.File("ref.avi");
    ASSERT_EQ(test::RunCli({"export-avi", tvf, reference, "--channels", "16", "--no-stamp"}).exitCode, 0);
    Answers answers;
    std::vector<QString> asked;
    bool yes = false;
    ExportDialogHooks hooks = answers.Hooks();
    hooks.ask = [&](QWidget*, const QString& text) {
        asked.push_back(text);
        return yes;
    };
    const std::string out = dir.File("out.avi"), file = dir.File("out-CH16.avi");
    auto run = [&] {
        AviExportDialog d(nullptr, hooks);
        d.show();
        answers.open = QString::fromStdString(tvf);
        d.OnInputBrowse();
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(d.ChannelBox(i)->isVisibleTo(&d)) << i;
            EXPECT_TRUE(d.ChannelBox(i)->isChecked()) << i;
            d.ChannelBox(i)->setChecked(i == 15);
        }
        EXPECT_TRUE(d.StampBox()->isChecked());
        EXPECT_FALSE(d.StampCameraBox()->isChecked());
        d.StampBox()->setChecked(false);
        EXPECT_FALSE(d.StampCameraBox()->isEnabled());
        d.OutputEdit()->setText(QString::fromStdString(out));
        d.SetChooser([](QWidget*, CompressOptions& o) {
            o = CompressOptions{};
            return true;
        });
        d.OnChoose();
        answers.messages.clear();
        d.OnOk();
        if (!d.OkButton()->isEnabled()) {
            EXPECT_TRUE(SpinUntil([&] { return !answers.messages.empty(); }));
        }
    };
    run();
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages.front(), QStringLiteral("Экспорт завершен"));
    EXPECT_EQ(Others(dir, {"16.tvf", "ref-CH16.avi", "ref-CH16.avi.srt", "ref.avi.manifest.json"}),
              (std::vector<std::string>{"out-CH16.avi", "out-CH16.avi.srt", "out.avi.manifest.json"}));
    // Without the stamp, as the command line's --no-stamp makes it.
    EXPECT_TRUE(test::ReadFileBytes(file) == test::ReadFileBytes(dir.File("ref-CH16.avi")));

    // Again: asked, and "no" leaves everything as it was.
    ::truncate(file.c_str(), 100);
    run();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QString::fromStdString(file))) << asked[0].toStdString();
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_EQ(test::ReadFileBytes(file).size(), 100u);
    yes = true;
    run();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(test::ReadFileBytes(file) == test::ReadFileBytes(dir.File("ref-CH16.avi")));

    // The TVF dialog asks the same.
    yes = false;
    TvfExportSource source{tvf, false, 5000, 20000};
    TvfExportDialog t([&source] { return source; }, nullptr, hooks);
    t.OutputEdit()->setText(QString::fromStdString(dir.File("ref-CH16")));
    std::ofstream(dir.File("ref-CH16.TVF")) << "kept";
    t.OnOk();
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_FALSE(t.IsExporting());
    EXPECT_EQ(test::ReadFileBytes(dir.File("ref-CH16.TVF")).size(), 4u);
    yes = true;
    t.OnOk();
    ASSERT_TRUE(SpinUntil([&] { return !t.IsExporting(); }));
    EXPECT_EQ(test::ReadFileBytes(dir.File("ref-CH16.TVF")).size(), 16384u);
}

// Memory running out in the worker, at its first picture or later: the
// export is told as given up, in the command line's words, and nothing it
// made is left (no file, no subtitles, no temporary, no manifest).
TEST(AviExportDialogTest, OutOfMemoryInTheWorkerIsToldAsAFailureAndLeavesNoFile) {
    EnsureApp();
    for (const int picture : {1, 30}) {
        test::TempDir dir;
        const std::string tvf = Synth(dir);
        Answers answers;
        AviExportDialog d(nullptr, answers.Hooks());
        d.show();
        std::atomic<int> shown{0};
        // The worker's next allocation after this picture fails.
        d.Exporter().SetPreview([&](int, const uint8_t*, int, int) {
            if (++shown == picture) test::FailNextAllocationOn(::gettid());
        });
        StartAviExport(d, tvf, dir.File("out.avi"));
        ASSERT_TRUE(SpinUntil([&] { return !answers.messages.empty(); })) << picture;
        EXPECT_FALSE(test::AllocationFaultPending()) << picture;
        test::CancelAllocationFault();
        ASSERT_EQ(answers.messages.size(), 1u) << picture;
        EXPECT_EQ(answers.messages[0].toStdString(), "Экспорт остановлен: out of memory") << picture;
        EXPECT_NE(d.PercentText()->text().toStdString(), "100%") << picture;
        EXPECT_FALSE(d.isVisible()) << picture;
        EXPECT_EQ(Others(dir, {"cam.tvf"}), std::vector<std::string>{}) << picture;
    }
}

// Out of memory at any allocation of OK on the window's thread (the input
// opened and scanned, the files and their encoders made): told as the
// export's failure, nothing left behind, and the dialog as it was for another
// try, which exports.
TEST(AviExportDialogTest, OutOfMemoryWhileStartingLeavesTheDialogAsItWas) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    Answers answers;
    AviExportDialog d(nullptr, answers.Hooks());
    d.show();
    d.InputEdit()->setText(QString::fromStdString(tvf));
    d.OutputEdit()->setText(QString::fromStdString(dir.File("out.avi")));
    d.SetChooser([](QWidget*, CompressOptions& o) {
        o.handler = "mjpeg";
        return true;
    });
    d.OnChoose();
    long failures = 0;
    for (long after = 0;; ++after) {
        answers.messages.clear();
        test::FailNextAllocationOn(::gettid(), after);
        d.OnOk();
        const bool fired = !test::AllocationFaultPending();
        test::CancelAllocationFault();
        // Every allocation of OK has had its turn: this time the export runs.
        if (!fired) break;
        ++failures;
        ASSERT_EQ(answers.messages.size(), 1u) << after;
        EXPECT_NE(answers.messages[0].indexOf(QStringLiteral("out of memory")), -1)
            << after << ": " << answers.messages[0].toStdString();
        EXPECT_TRUE(d.OkButton()->isEnabled()) << after;
        EXPECT_TRUE(d.InputEdit()->isEnabled()) << after;
        EXPECT_EQ(Others(dir, {"cam.tvf"}), std::vector<std::string>{}) << after;
    }
    EXPECT_GT(failures, 10);
    ASSERT_TRUE(SpinUntil([&] { return !answers.messages.empty(); }));
    EXPECT_EQ(answers.messages[0].toStdString(), "Экспорт завершен");
    EXPECT_EQ(::access(dir.File("out-CH1.avi").c_str(), F_OK), 0);
}

// The other ends of an AVI export: a stream that cannot be written (the disk
// full: /dev/full) is named with the system's reason under the message;
// Cancel closes the dialog with what was written whole and the manifest
// saying it was cut short.
TEST(AviExportDialogTest, AWriteErrorIsNamedAndCancelKeepsWholeFiles) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    {
        Answers answers;
        AviExportDialog d(nullptr, answers.Hooks());
        d.show();
        StartAviExport(d, tvf, "/dev/full");
        ASSERT_TRUE(SpinUntil([&] { return !answers.messages.empty(); }));
        ASSERT_EQ(answers.messages.size(), 1u);
        // The export ran to its end; the file that could not be written is named under it.
        EXPECT_EQ(answers.messages[0].toStdString(),
                  "Экспорт завершен\n/dev/full: write failed: no space left on device");
    }
    {
        Answers answers;
        AviExportDialog d(nullptr, answers.Hooks());
        d.show();
        std::atomic<int> shown{0};
        // Slowed down, so that the cancel comes in the middle.
        d.Exporter().SetPreview([&](int, const uint8_t*, int, int) {
            ++shown;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        StartAviExport(d, tvf, dir.File("cut.avi"));
        ASSERT_TRUE(SpinUntil([&] { return shown.load() >= 3; }));
        d.reject();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(answers.messages.empty());
        EXPECT_EQ(Others(dir, {"cam.tvf"}), (std::vector<std::string>{"cut-CH1.avi", "cut-CH1.avi.srt", "cut-CH2.avi",
                                                                      "cut-CH2.avi.srt", "cut.avi.manifest.json"}));
        std::ifstream in(dir.File("cut.avi.manifest.json"));
        const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(manifest.find("\"cancelled\": true"), std::string::npos) << manifest;
    }
}

// A pipe as the output: with nothing reading it both dialogs say so at once
// (the window never waits for a reader); with a reader that is slow to start,
// the whole export goes through it.
TEST(ExportDialogsTest, APipeWithoutAReaderIsToldAtOnceAndAReaderGetsTheExport) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    const uint64_t size = std::filesystem::file_size(tvf);
    // What a reader that goes away would raise; the viewer ignores it from the start.
    std::signal(SIGPIPE, SIG_IGN);
    for (const bool avi : {true, false}) {
        const std::string fifo = Fifo(dir, avi ? "avi.pipe" : "tvf.pipe");
        Answers answers;
        AviExportDialog aviDialog(nullptr, answers.Hooks());
        TvfExportSource source{tvf, false, 0, size - 1};
        TvfExportDialog tvfDialog([&source] { return source; }, nullptr, answers.Hooks());
        auto start = [&] {
            if (avi) {
                StartAviExport(aviDialog, tvf, fifo);
            } else {
                tvfDialog.OutputEdit()->setText(QString::fromStdString(fifo));
                tvfDialog.OnOk();
            }
        };
        {
            // Should the open wait for a reader after all, this one lets it go on after 10 s.
            test::FifoDrain bound({fifo}, 10000);
            start();
            ASSERT_TRUE(SpinUntil([&] { return !answers.messages.empty(); }, 20000)) << avi;
            EXPECT_FALSE(bound.Started()) << avi;
        }
        ASSERT_EQ(answers.messages.size(), 1u) << avi;
        EXPECT_EQ(answers.messages[0].toStdString(), fifo + ": no program is reading from the pipe");
        EXPECT_FALSE(tvfDialog.IsExporting());

        // A reader that opens the pipe first and reads only later: the writes wait for it.
        answers.messages.clear();
        test::FifoDrain reader({fifo}, 0, 300);
        ASSERT_TRUE(SpinUntil([&] { return reader.Started(); }));
        start();
        ASSERT_TRUE(SpinUntil([&] { return !answers.messages.empty() || (!avi && !tvfDialog.IsExporting()); }));
        if (avi) {
            ASSERT_EQ(answers.messages.size(), 1u);
            EXPECT_EQ(answers.messages[0].toStdString(), "Экспорт завершен");
        } else {
            EXPECT_TRUE(answers.messages.empty()) << answers.messages[0].toStdString();
            EXPECT_EQ(tvfDialog.StatusText()->text().toStdString(), "Конец экспорта");
        }
        // More than a pipe holds went through: the writes waited for the reader.
        const uint64_t expected = avi ? 65537 : (size + 4095) / 4096 * 4096;
        EXPECT_TRUE(SpinUntil([&] { return reader.Bytes() >= expected; })) << reader.Bytes();
        if (!avi) {
            EXPECT_EQ(reader.Bytes(), expected);
        }
    }
}

// Out of memory at any allocation of OK on the window's thread: told, no copy
// started, and the dialog as it was; the next OK copies.
TEST(TvfExportDialogTest, OutOfMemoryWhileStartingLeavesTheDialogAsItWas) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    Answers answers;
    TvfExportSource source{tvf, false, 5000, 20000};
    TvfExportDialog d([&source] { return source; }, nullptr, answers.Hooks());
    d.show();
    d.OutputEdit()->setText(QString::fromStdString(dir.File("CAPTURE")));
    long failures = 0;
    for (long after = 0;; ++after) {
        answers.messages.clear();
        test::FailNextAllocationOn(::gettid(), after);
        d.OnOk();
        const bool fired = !test::AllocationFaultPending();
        test::CancelAllocationFault();
        if (!fired) break;
        ++failures;
        ASSERT_EQ(answers.messages.size(), 1u) << after;
        EXPECT_EQ(answers.messages[0].toStdString(), "Экспорт остановлен: out of memory") << after;
        EXPECT_FALSE(d.IsExporting()) << after;
        EXPECT_TRUE(d.OkButton()->isEnabled()) << after;
        EXPECT_TRUE(d.CancelButton()->isEnabled()) << after;
    }
    EXPECT_GT(failures, 2);
    ASSERT_TRUE(SpinUntil([&] { return !d.IsExporting(); }));
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_EQ(test::ReadFileBytes(dir.File("CAPTURE.TVF")).size(), 16384u);
}

// A copy into a device that cannot take it (the disk full: /dev/full) is told
// with the file and the system's reason, and the dialog can be closed.
TEST(TvfExportDialogTest, AWriteErrorIsToldWithTheSystemsReason) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    Answers answers;
    TvfExportSource source{tvf, false, 5000, 20000};
    TvfExportDialog d([&source] { return source; }, nullptr, answers.Hooks());
    d.show();
    d.OutputEdit()->setText(QStringLiteral("/dev/full"));
    d.OnOk();
    ASSERT_TRUE(SpinUntil([&] { return !d.IsExporting(); }));
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].toStdString(),
              "Ошибка записи файла /dev/full: экспорт остановлен. (write failed: no space left on device)");
    EXPECT_NE(d.StatusText()->text().toStdString(), "Конец экспорта");
    EXPECT_EQ(Others(dir, {"cam.tvf"}), std::vector<std::string>{});
    d.reject();
    EXPECT_FALSE(d.isVisible());
}

// A reader that opens the pipe and then stops reading: neither the AVI
// dialog's Cancel nor the TVF dialog's going (with the main window) waits for it.
TEST(ExportDialogsTest, AReaderThatStopsReadingHoldsNeitherCancelNorClose) {
    EnsureApp();
    test::TempDir dir;
    // Ten seconds: more than a pipe and the writer's buffer hold.
    const std::string tvf = dir.File("cam.tvf");
    ASSERT_EQ(test::RunCli({"synth", tvf, "--seconds", "10", "--channels", "1"}).exitCode, 0);
    const uint64_t size = std::filesystem::file_size(tvf);
    std::signal(SIGPIPE, SIG_IGN);
    auto pause = [](int ms) { SpinUntil([] { return false; }, ms); };
    for (const bool avi : {true, false}) {
        const std::string fifo = Fifo(dir, avi ? "avi.pipe" : "tvf.pipe");
        // Opens the pipe at once and reads only after 20 s, which bounds the test should the dialog wait.
        test::FifoDrain reader({fifo}, 0, 20000);
        ASSERT_TRUE(SpinUntil([&] { return reader.Started(); }));
        Answers answers;
        if (avi) {
            AviExportDialog d(nullptr, answers.Hooks());
            d.show();
            StartAviExport(d, tvf, fifo);
            pause(500);  // the pipe fills, and the export waits on it
            d.reject();
            EXPECT_FALSE(d.isVisible());
        } else {
            TvfExportSource source{tvf, false, 0, size - 1};
            auto d = std::make_unique<TvfExportDialog>([&source] { return source; }, nullptr, answers.Hooks());
            d->OutputEdit()->setText(QString::fromStdString(fifo));
            d->OnOk();
            pause(500);
            EXPECT_TRUE(d->IsExporting());
            d.reset();
        }
        EXPECT_EQ(reader.Bytes(), 0u) << avi;
        EXPECT_TRUE(answers.messages.empty()) << avi;
    }
}

// The TVF worker running out of memory mid-copy: the file it was writing
// goes, the files it completed stay whole, no manifest is written, and the
// dialog says so and can be closed.
TEST(TvfExportDialogTest, OutOfMemoryInTheCopyIsToldAndRemovesTheFileInProgress) {
    EnsureApp();
    test::TempDir dir;
    const std::string tvf = Synth(dir);
    // The recording, then zeros (sparse): a span of eleven files, 8 KiB and ten of 1 GiB.
    const std::string source = dir.File("long.TVF");
    std::filesystem::copy_file(tvf, source);
    ASSERT_EQ(::truncate(source.c_str(), off_t{12} << 30), 0);
    Answers answers;
    TvfExportSource span{source, false, 0, (uint64_t{10} << 30) + 5000};
    TvfExportDialog d([&span] { return span; }, nullptr, answers.Hooks());
    d.show();
    d.OutputEdit()->setText(QString::fromStdString(dir.File("cut")));
    // A sanitizer's runtime starts a thread of its own at the first thread the
    // program starts: one started (and ended) here leaves only the worker new below.
    std::thread([] {}).join();
    const std::vector<pid_t> before = test::ThreadIds();
    d.OnOk();
    std::vector<pid_t> started;
    for (pid_t t : test::ThreadIds()) {
        if (std::find(before.begin(), before.end(), t) == before.end()) started.push_back(t);
    }
    ASSERT_EQ(started.size(), 1u);
    // Once the first piece is complete, the copy is inside the second (1 GiB) or later.
    ASSERT_TRUE(SpinUntil([&] { return ::access(dir.File("cut_1.TVF").c_str(), F_OK) == 0 || !d.IsExporting(); }));
    test::FailNextAllocationOn(started[0]);
    ASSERT_TRUE(SpinUntil([&] { return !d.IsExporting(); }, 120000));
    EXPECT_FALSE(test::AllocationFaultPending());
    test::CancelAllocationFault();
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].toStdString(), "Экспорт остановлен: out of memory");
    const std::vector<std::string> left = Others(dir, {"cam.tvf", "long.TVF"});
    EXPECT_GE(left.size(), 1u);
    EXPECT_LT(left.size(), 11u);
    for (const std::string& n : left) {
        // Only complete pieces, under their names.
        ASSERT_EQ(n.rfind("cut_", 0), 0u) << n;
        const uint64_t bytes = std::filesystem::file_size(dir.File(n));
        EXPECT_EQ(bytes, n == "cut_1.TVF" ? 8192u : uint64_t{1} << 30) << n;
    }
    d.reject();
    EXPECT_FALSE(d.isVisible());
}

}  // namespace quillo
