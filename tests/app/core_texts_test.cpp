// What the core says in English (why a path cannot be played, how a TVF copy went) reaches a
// Russian-speaking user in Russian, with the same paths and numbers, and an English-speaking
// user in English even where the core's text is written in Russian.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

#include "app/CoreTexts.h"
#include "app/ExportDialogs.h"
#include "app/Language.h"
#include "app/MainDialog.h"
#include "common/testutil.h"
#include "controls/Statics.h"
#include "export/TvfExporter.h"
#include "platform/SnapshotPath.h"
#include "res/strings_export.h"
#include "res/strings_view.h"
#include "stream/InputCheck.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::WaitFor;

class CoreTextsTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureApp(); }
    void TearDown() override { RemoveLanguage(); }
    test::TempDir dir;
};

TEST_F(CoreTextsTest, RussianUserReadsTheCoresReasonsInRussian) {
    ASSERT_TRUE(InstallLanguage(Language::Russian));
    // The core's own words, as stream/ and the exporter put them together.
    const std::string file = dir.File("empty.tvf");
    std::fclose(std::fopen(file.c_str(), "w"));
    const struct {
        std::string core;
        const char* russian;
    } cases[] = {
        {InputProblem(dir.File("missing.tvf"), true), "файл не найден"},
        {InputProblem(dir.Path(), true), "это папка"},
        {InputProblem(file, true), "пустой файл"},
        {kTooShortForRecording, "не запись (короче одного блока в 4096 байт)"},
        {kNoFramesFound, "не запись (кадры не найдены)"},
        {"cannot open /rec/cam 1.tvf", "не удаётся открыть /rec/cam 1.tvf"},
        {"/out/a.TVF: is the input recording; an export never writes over its input",
         "/out/a.TVF: это исходная запись; экспорт никогда не пишет поверх исходных данных"},
        {"/out: is a directory", "/out: это папка"},
        {"12288 bytes of the source could not be read (3 ranges): zeros in the copy",
         "не удалось прочитать 12288 байт источника (участков: 3): в копии на их месте нули"},
        {"read error in the block at byte 40960; the files hold the 8192 bytes before it",
         "ошибка чтения в блоке на байте 40960; в файлах записаны 8192 байт до него"},
        // A value that is itself a text of the core is said in Russian too.
        {std::string("Экспорт остановлен: ") + "out of memory", "Экспорт остановлен: не хватает памяти"},
        // What the system adds stays as the system said it.
        {"Ошибка записи файла /dev/full: экспорт остановлен. (write failed: no space left on device)",
         "Ошибка записи файла /dev/full: экспорт остановлен. (write failed: no space left on device)"},
        {kSnapshotCaption, "СНИМОК"},
        {kSnapshotDoneText, "  СНИМОК СОХРАНЁН\r\n"},
        {"something the viewer has never heard of", "something the viewer has never heard of"},
    };
    for (const auto& c : cases) EXPECT_EQ(ViewerText(c.core).toStdString(), c.russian) << c.core;
    // The core's constants are the very texts the viewer looks up.
    EXPECT_STREQ(kTooShortForRecording, strings::kCoreTooShort);
    EXPECT_STREQ(kNoFramesFound, strings::kCoreNoFrames);

    // In the window: a folder opened as a recording.
    MainDialogOptions options;
    options.profilePath = dir.File("quillo.ini");
    std::vector<QString> told;
    options.information = [&](const QString&, const QString& text) { told.push_back(text); };
    MainDialog dialog(std::move(options));
    dialog.OnInitDialog();
    dialog.OpenFile(QString::fromStdString(dir.Path()));
    dialog.OnStatusTimer();
    EXPECT_EQ(dialog.Status()->TimeText(), QString::fromUtf8("это папка"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].endsWith(QString::fromUtf8(": это папка"))) << told[0].toStdString();
}

TEST_F(CoreTextsTest, EnglishUserFollowsATvfCopyInEnglish) {
    ASSERT_TRUE(InstallLanguage(Language::English));
    EXPECT_EQ(ViewerText(TvfExporter::RemainingText(3725)), QStringLiteral("Time left:  01:02:05"));
    const std::string tvf = dir.File("cam.tvf");
    ASSERT_EQ(test::RunCli({"synth", tvf, "--seconds", "2", "--channels", "1"}).exitCode, 0);
    std::vector<QString> messages;
    ExportDialogHooks hooks;
    hooks.message = [&](QWidget*, const QString& text) { messages.push_back(text); };
    hooks.saveFile = [](QWidget*, const QString&, const QString&) { return QString(); };
    TvfExportSource source{tvf, false, 0, 16384};
    TvfExportDialog d([&source] { return source; }, nullptr, hooks);
    d.show();
    // Into a folder: refused, in English.
    d.OutputEdit()->setText(QString::fromStdString(dir.Path()));
    d.OnOk();
    ASSERT_TRUE(WaitFor([&] { return !d.IsExporting() && !messages.empty(); }));
    EXPECT_EQ(messages[0].toStdString(), dir.Path() + ": is a directory");
    // A good name: the copy's end is told in English.
    d.OutputEdit()->setText(QString::fromStdString(dir.File("copy")));
    d.OnOk();
    ASSERT_TRUE(WaitFor([&] { return !d.IsExporting() && d.StatusText()->text() == QStringLiteral("Export finished"); }));
    d.reject();
}

}  // namespace
}  // namespace quillo
