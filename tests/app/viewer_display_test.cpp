// The picture as the main window shows and saves it: at its shape when the user asks for that,
// and a snapshot that holds the decoded pixels whatever repaint came before it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <sstream>

#include "app/Language.h"
#include "app/MainDialog.h"
#include "app/OsdOverlay.h"
#include "app/VideoView.h"
#include "codec/VideoDecoder.h"
#include "app/OptionsDialog.h"
#include "common/testutil.h"
#include "platform/IniFile.h"
#include "platform/Md5.h"
#include "playback/DisplayWindow.h"
#include "playback/PlayerState.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::WaitFor;

class ViewerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureApp(); }

    std::unique_ptr<MainDialog> Make(const std::string& profileText = {}) {
        if (!profileText.empty()) {
            std::FILE* f = std::fopen(profile.c_str(), "w");
            std::fputs(profileText.c_str(), f);
            std::fclose(f);
        }
        MainDialogOptions options;
        options.profilePath = profile;
        options.information = [this](const QString& caption, const QString& text) {
            messages.push_back(caption + QLatin1Char('|') + text);
        };
        auto dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }

    test::TempDir dir;
    const std::string profile = dir.File("quillo.ini");
    std::vector<QString> messages;
};

TEST_F(ViewerDisplayTest, KeepAspectChosenInOptionsHoldsNowAndAtTheNextStart) {
    {
        auto dialog = Make("[Quillo Viewer]\nVolume=77\n");
        EXPECT_FALSE(dialog->Output().Display().GetKeepAspect());
        QTimer::singleShot(0, [] {
            auto* options = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(options, nullptr);
            EXPECT_FALSE(options->KeepAspectBox()->isChecked());
            options->KeepAspectBox()->setChecked(true);
            options->accept();
        });
        ASSERT_TRUE(dialog->Execute(cmd::kOptions));
        EXPECT_TRUE(dialog->Output().Display().GetKeepAspect());
        dialog->Execute(cmd::kExit);
    }
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetInt("Viewer Options", "KeepAspect", 0), 1);
    EXPECT_FALSE(ini.HasKey("Quillo Viewer", "KeepAspect"));  // the settings' own section keeps its keys
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "Volume", 0), 77);
    auto again = Make();
    EXPECT_TRUE(again->Output().Display().GetKeepAspect());
}

// A layout change repaints the kept pictures with the redraw conversion; the snapshot taken
// then is still the picture `quillo decode` gives, stretched over its slot.
TEST_F(ViewerDisplayTest, SnapshotAfterALayoutChangeWhilePausedIsTheDecodedPicture) {
    const std::string rec = dir.File("four.tvf");
    ASSERT_EQ(test::RunCli({"synth", rec, "--seconds", "4", "--channels", "4"}).exitCode, 0);
    const std::string shots = dir.File("shots");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(shots)));
    auto dialog = Make("[Quillo Viewer]\nCapture Path=" + shots + "\n");
    dialog->OpenFile(QString::fromStdString(rec));
    ASSERT_TRUE(WaitFor([&] { return dialog->Output().Display().HasPicture(0); }));
    ASSERT_TRUE(WaitFor([&] {
        if (dialog->Player().GetState() != kStatePause) dialog->Execute(cmd::kPause);
        return dialog->Player().GetState() == kStatePause;
    }));
    DisplayWindow& display = dialog->Output().Display();
    ASSERT_TRUE(dialog->Execute(cmd::kSplit1));
    QApplication::processEvents();
    int slot = -1;
    for (int j = 0; j < 4; ++j) {
        if (display.IsSlotVisible(j)) slot = j;
    }
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(display.HasPicture(slot));
    std::string digest;
    Rect where;
    {
        auto lock = display.Lock();
        digest = Md5Hex(display.SlotPicture(slot), size_t(640) * 272 * 3 / 2);
        where = display.SlotRect(slot);
    }

    // The decoded picture with that digest, as the command-line tool writes it.
    const test::CliResult decoded = test::RunCli({"decode", rec, "--out", dir.File("decoded")});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    std::istringstream lines(decoded.out);
    std::string line;
    int index = -1;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (line.find("\"md5\":\"" + digest + "\"") != std::string::npos) index = n;
    }
    ASSERT_GE(index, 0) << "the shown picture is not one the decoder gives";
    char name[32];
    std::snprintf(name, sizeof name, "/%06d-ch%02d.bmp", index, slot);
    const QImage picture = QImage(QString::fromStdString(dir.File("decoded") + name)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(640, 272));

    ASSERT_TRUE(dialog->Execute(cmd::kSnapshot));
    const QStringList files = QDir(QString::fromStdString(shots)).entryList({QStringLiteral("*.bmp")});
    ASSERT_EQ(files.size(), 1);
    const QImage shot = QImage(QString::fromStdString(shots) + QLatin1Char('/') + files[0]).convertToFormat(QImage::Format_RGB32);
    const QRect slotRect(where.left, where.top, where.Width(), where.Height());
    ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(slotRect));
    QImage expected(slotRect.size(), QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(expected.rect(), picture);
    }
    // Below the OSD's line (its box and outline), every pixel is the decoded one.
    int differing = 0;
    for (int y = DisplayWindow::kOsdBoxHeight + 2; y < slotRect.height(); ++y) {
        for (int x = 0; x < slotRect.width(); ++x) {
            differing += shot.pixel(slotRect.left() + x, slotRect.top() + y) != expected.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

// Where a window cannot draw through OpenGL (here Qt's offscreen platform), asking for it is
// answered over the picture, once, and again beside the choice in Options, in the language.
TEST_F(ViewerDisplayTest, SaysWhyOpenGLIsNotUsedOverThePictureAndInOptions) {
    const struct {
        Language language;
        const char* first;
        const char* second;
    } cases[] = {
        {Language::English, "OpenGL is not used: windows on this display (offscreen) cannot draw with OpenGL.",
         "Pictures are drawn without it."},
        {Language::Russian, "OpenGL не используется: окна на этом экране (offscreen) не выводят OpenGL.",
         "Кадры выводятся без него."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(InstallLanguage(c.language));
        auto dialog = Make("[Quillo Viewer]\nUse DDraw=1\n");
        const QStringList said{QString::fromUtf8(c.first), QString::fromUtf8(c.second)};
        EXPECT_TRUE(WaitFor([&] { return dialog->Osd()->ShownLines() == said; }));
        int toldAgain = 0;
        QObject::connect(dialog->View(), &VideoView::acceleratedUnavailable, [&] { ++toldAgain; });
        QString note;
        QTimer::singleShot(0, [&note] {
            auto* options = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(options, nullptr);
            if (!options->AcceleratedNote()->isHidden()) note = options->AcceleratedNote()->text();
            options->accept();
        });
        ASSERT_TRUE(dialog->Execute(cmd::kOptions));
        EXPECT_EQ(note, said.join(QLatin1Char('\n')));
        // OK with the choice unchanged asks for OpenGL again: it is not said again.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_EQ(toldAgain, 0);
        RemoveLanguage();
        std::remove(profile.c_str());
    }
}

// Type 0 and 2 recordings read as type 6 still give pictures, under channel 9: the block words'
// byte order gives them away, and the user is told to choose the format; read with their own
// type, or a type-6 recording with type 6, nothing is said.
TEST_F(ViewerDisplayTest, ARecordingOfTheOtherHeaderFamilyIsSaidToBeOne) {
    const struct {
        int recorded, chosen;
        bool told;
    } cases[] = {{0, 6, true}, {2, 6, true}, {6, 0, true}, {6, 6, false}, {0, 0, false}, {2, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.recorded) + " read as " + std::to_string(c.chosen));
        const std::string rec = dir.File("type" + std::to_string(c.recorded) + ".tvf");
        ASSERT_EQ(test::RunCli({"synth", rec, "--seconds", "3", "--channels", "1", "--codec",
                                std::to_string(c.recorded)}).exitCode, 0);
        messages.clear();
        auto dialog = Make();
        dialog->Player().SetRecordedCodec(c.chosen);
        dialog->OpenFile(QString::fromStdString(rec));
        ASSERT_TRUE(WaitFor([&] { return dialog->Player().Index().ReachedEnd(); }));
        for (int i = 0; i < 3; ++i) dialog->OnStatusTimer();
        ASSERT_EQ(messages.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_TRUE(messages[0].contains(QString::fromLatin1(CodecTypeName(c.chosen))) &&
                        messages[0].contains(QString::fromUtf8("Опциях")))
                << messages[0].toStdString();
        }
    }
}

}  // namespace
}  // namespace quillo
