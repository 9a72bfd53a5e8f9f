// Every camera of a recording on screen: slots for as many cameras as the recording has, pages of
// 1, 4, 9 and 16 from the keys, and each camera's picture in its own slot.
#include "app/CameraPages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

#include "app/MainDialog.h"
#include "app/VideoView.h"
#include "codec/DemoScene.h"
#include "common/testutil.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::WaitFor;

// The highest set bit decides, not the number of bits: 0x0200 alone means ten cameras and so
// sixteen slots. An empty mask still counts as one camera.
TEST(CameraPages, SlotsRoundUpToAPageThatHoldsTheHighestCamera) {
    const struct {
        uint16_t mask;
        int cameras;
        int pageSlots;
    } cases[] = {
        {0x0000, 1, 1},  {0x0001, 1, 1},  {0x0002, 2, 4},  {0x000F, 4, 4}, {0x0010, 5, 9},
        {0x01FF, 9, 9},  {0x0200, 10, 16}, {0x8000, 16, 16}, {0xFFFF, 16, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CamerasInMask(c.mask), c.cameras) << c.mask;
        EXPECT_EQ(PageSlotsFor(CamerasInMask(c.mask)), c.pageSlots) << c.mask;
    }
}

// Gives each test its own shown window, with a profile in a fresh temporary directory so that
// settings do not carry over between tests.
class CameraWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to precede the dialog, as Qt allows no widget without a QApplication.
        test::EnsureApp();
        MainDialogOptions options;
        options.profilePath = dir.File("quillo.ini");
        options.information = [](const QString&, const QString&) {};
        dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        dialog->show();
        QApplication::processEvents();
    }

    std::string Synth(const std::string& name, int channels) {
        const std::string path = dir.File(name);
        const test::CliResult r =
            test::RunCli({"synth", path, "--seconds", "3", "--channels", std::to_string(channels), "--height", "272"});
        // EXPECT, because ASSERT cannot be used in a function that returns a value; after a
        // failure the path is returned all the same.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    // A full press and release sent straight to the dialog, so keyboard focus plays no part.
    // sendEvent returns once the event is handled; processEvents then runs what the handlers
    // posted.
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QKeySequence(key).toString());
        QApplication::sendEvent(dialog.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QKeySequence(key).toString());
        QApplication::sendEvent(dialog.get(), &release);
        QApplication::processEvents();
    }

    int Layout() { return dialog->Output().Display().GetLayout(); }
    int Page() { return dialog->Output().Display().GetPage(); }
    int Slots() { return dialog->Output().Display().GetSlotCount(); }

    // Declared before dialog and so destroyed after it: the window is gone before its files are.
    test::TempDir dir;
    std::unique_ptr<MainDialog> dialog;
};

// The colour a studio-range YUV colour is shown in (BT.601).
QRgb Rgb(const uint8_t* yuv) {
    // Luma 16 gives 0 and 235 gives 1.164 * 219, rounded to 255; the clamp catches saturated
    // colours that leave the range.
    const double y = 1.164 * (yuv[0] - 16), u = yuv[1] - 128.0, v = yuv[2] - 128.0;
    const auto c = [](double x) { return std::clamp(int(std::lround(x)), 0, 255); };
    return qRgb(c(y + 1.596 * v), c(y - 0.392 * u - 0.813 * v), c(y + 2.017 * u));
}

TEST_F(CameraWindowTest, SixteenCamerasEachInItsSlotOfTheSixteenSlotPage) {
    dialog->Execute(cmd::kSplit1);  // a page of one slot left from before
    dialog->OpenFile(QString::fromStdString(Synth("sixteen.tvf", 16)));
    EXPECT_EQ(dialog->Cameras().Cameras(), 16);
    EXPECT_EQ(Slots(), 16);
    EXPECT_EQ(Layout(), 16);
    EXPECT_EQ(Page(), 0);
    DisplayWindow& display = dialog->Output().Display();
    // The display's lock is held for one pass over the slots and released before WaitFor processes
    // events again. Without the wait a slot still empty could be compared with its camera's
    // colour.
    ASSERT_TRUE(WaitFor([&] {
        auto lock = display.Lock();
        for (int j = 0; j < 16; ++j) {
            if (!display.SlotHasPicture(j)) return false;
        }
        return true;
    }));
    // Playback has to stand still before the grab, so that the slots do not change while they are
    // compared; the events processed after it let pending repaints happen.
    dialog->Execute(cmd::kPause);
    ASSERT_TRUE(WaitFor([&] { return dialog->Player().GetState() == kStatePause; }));
    QApplication::processEvents();
    const QImage shot = dialog->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int pictureHeight = 272;  // synth's pictures
    for (int j = 0; j < 16; ++j) {
        Rect r;
        {
            auto lock = display.Lock();
            ASSERT_TRUE(display.SlotVisible(j)) << j;
            r = display.SlotRect(j);
        }
        // The camera's name panel: 16 pixels from the left and bottom of its picture, 44 high;
        // a point inside its margin, scaled into the slot.
        const int w = r.right - r.left, h = r.bottom - r.top;
        // Multiplying before dividing keeps the integer fraction: in a slot 160 wide, 19 * 160 /
        // 640 is 4, where 19 / 640 would be 0. Likewise y is 218 of 272 picture lines down, which
        // is 54 in a slot 68 high.
        const int x = r.left + (16 + 3) * w / 640;
        const int y = r.top + (pictureHeight - 16 - 44 + 6) * h / pictureHeight;
        const QRgb shown = shot.pixel(x, y);
        // The largest difference in any one channel, so a single wrong channel is enough to fail.
        const auto distance = [shown](QRgb c) {
            return std::max({std::abs(qRed(shown) - qRed(c)), std::abs(qGreen(shown) - qGreen(c)),
                             std::abs(qBlue(shown) - qBlue(c))});
        };
        const QRgb expected = Rgb(DemoScene::ChannelColour(j));
        // Near its camera's colour (the codec's loss and the conversion's rounding), and nearer to
        // it than to any other camera's.
        EXPECT_LE(distance(expected), 20) << "slot " << j << " at " << x << "," << y << ": shown " << std::hex
                                          << shown << ", camera colour " << expected;
        // Catches pictures in swapped slots even where two cameras' colours lie close together.
        for (int other = 0; other < 16; ++other) {
            if (other != j) EXPECT_LT(distance(expected), distance(Rgb(DemoScene::ChannelColour(other)))) << j << " " << other;
        }
    }
}

TEST_F(CameraWindowTest, KeysChoosePagesOfOneFourNineAndSixteen) {
    dialog->OpenFile(QString::fromStdString(Synth("sixteen.tvf", 16)));
    // The steps build on each other. A key for a new page size starts at page 0; the same key
    // again turns the page and wraps after the last. Sixteen cameras make four pages of 4 and two
    // of 9, but a single page of 16, where a repeated key changes nothing.
    const struct {
        int key;
        int layout;
        int page;
    } steps[] = {
        {Qt::Key_4, 4, 0},  {Qt::Key_4, 4, 1}, {Qt::Key_4, 4, 2}, {Qt::Key_4, 4, 3}, {Qt::Key_4, 4, 0},
        {Qt::Key_9, 9, 0},  {Qt::Key_9, 9, 1}, {Qt::Key_9, 9, 0}, {Qt::Key_0, 16, 0}, {Qt::Key_0, 16, 0},
        {Qt::Key_1, 1, 0},  {Qt::Key_1, 1, 1}, {Qt::Key_0, 16, 0},
    };
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(Layout(), s.layout) << QKeySequence(s.key).toString().toStdString();
        EXPECT_EQ(Page(), s.page) << QKeySequence(s.key).toString().toStdString();
    }
}

TEST_F(CameraWindowTest, EachOpenFitsThePageToTheRecordingsCameras) {
    const struct {
        int channels;
        int pageSlots;
    } cases[] = {{16, 16}, {1, 1}, {6, 9}, {4, 4}, {2, 4}};
    // One window opens all the recordings in turn, so the page has to shrink as well as grow. Two
    // cameras already need the page of four.
    for (const auto& c : cases) {
        // Whatever page the last recording was left on.
        Key(Qt::Key_1);
        // The second press turns to page 1 if the recording still open has more cameras, which
        // gives the check for page 0 below something to catch.
        Key(Qt::Key_1);
        // The name carries the channel count, so no new recording is written over the one still
        // open.
        dialog->OpenFile(QString::fromStdString(Synth("r" + std::to_string(c.channels) + ".tvf", c.channels)));
        EXPECT_EQ(Slots(), c.pageSlots) << c.channels;
        EXPECT_EQ(Layout(), c.pageSlots) << c.channels;
        EXPECT_EQ(Page(), 0) << c.channels;
        // Nine and sixteen are refused where the recording has no cameras for them.
        Key(Qt::Key_0);
        // One expectation serves every case: with sixteen cameras the key asks for the page
        // already shown, with six the page of nine has to stay.
        EXPECT_EQ(Layout(), c.pageSlots) << c.channels;
    }
}

}  // namespace
}  // namespace quillo
