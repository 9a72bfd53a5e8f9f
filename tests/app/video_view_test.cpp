/*
 * Feeds planar pictures into a real DisplayWindow and checks what a VideoView built on it shows,
 * saves and passes back. The fixture lays out four 320 x 224 slots and shows the view, so a test
 * needs only to call ShowPicture on the model and then grab the widget, count its paints or save a
 * snapshot. Going the other way, resizes and double clicks sent to the view are checked through
 * the model's slot rectangles, layout and page. Events are pumped by hand, so a change that
 * travels through the event loop is visible only after processEvents.
 */
#include "app/VideoView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <atomic>
#include <thread>
#include <vector>

#include "common/testutil.h"
#include "controls/Resources.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;

// Builds a grey 4:2:0 picture: a plane of width x height luma bytes, then half as many chroma
// bytes at the neutral 128. For 320 x 224 that is 71680 + 35840 = 107520 bytes.
std::vector<uint8_t> FlatPicture(int width, int height, uint8_t y) {
    std::vector<uint8_t> p(size_t(width) * height * 3 / 2, 128);
    std::fill(p.begin(), p.begin() + size_t(width) * height, y);
    return p;
}

class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the view, which still paints.
        return false;
    }
};

class VideoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        model.Create(Rect{0, 0, 640, 448});
        model.SetSlotCount(4);
        model.SetLayout(4, 0);
        model.SetOsdOn(true);
        model.SetLogo(DisplayWindow::kDefaultLogoId);
        model.SetTextColor(MakeColour(255, 0, 0));
        model.SetOutlineColor(MakeColour(0, 0, 255));
        // The view works on the fixture's model, so the model must outlive it; hence the
        // declaration order below and the reset in TearDown.
        view = std::make_unique<VideoView>(model);
        view->resize(640, 448);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override { view.reset(); }

    DisplayWindow model;
    std::unique_ptr<VideoView> view;
};

TEST_F(VideoViewTest, PaintsPicturesLogoAndOutlinedOsd) {
    const auto bright = FlatPicture(320, 224, 200);  // half width: stretched over the slot
    SystemTime t{};
    t.year = 2010;
    t.month = 9;
    t.day = 29;
    t.hour = 17;
    ASSERT_TRUE(model.ShowPicture(0, t, bright.data(), 320, 224));
    const QImage shot = view->grab().toImage();
    ASSERT_EQ(QSize(640, 448), shot.size());

    // Slot 0 is the picture from edge to edge.
    for (QPoint p : {QPoint(5, 100), QPoint(160, 112), QPoint(315, 220)}) {
        const QColor c = shot.pixelColor(p);
        EXPECT_GT(c.red(), 180) << p.x() << "," << p.y();
        // Neutral chroma leaves the three channels equal; a tint would mean the planes were
        // misread.
        EXPECT_EQ(c.red(), c.green());
        EXPECT_EQ(c.green(), c.blue());
    }
    // Slot 1 has no picture: black with the logo in its middle.
    const QImage logo = LoadBitmap(DisplayWindow::kDefaultLogoId);
    ASSERT_FALSE(logo.isNull());
    // Slot 1 starts at x = 320 and is 320 x 224. A logo 100 wide would start at 320 + 110 = 430.
    const QPoint logoTopLeft(320 + (320 - logo.width()) / 2, (224 - logo.height()) / 2);
    EXPECT_EQ(QColor(Qt::black), shot.pixelColor(330, 200));
    for (QPoint p : {QPoint(logo.width() / 2, logo.height() / 2), QPoint(3, 3)}) {
        EXPECT_EQ(logo.pixelColor(p).rgb(), shot.pixelColor(logoTopLeft + p).rgb());
    }
    // The OSD of slot 0 shows red text ringed with blue, inside the 20-line box.
    int red = 0, blue = 0, outside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 320; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The grey picture behind the text has green well above 60, so it counts as neither
            // colour.
            const bool isRed = c.red() > 200 && c.green() < 60 && c.blue() < 60;
            const bool isBlue = c.blue() > 200 && c.red() < 60 && c.green() < 60;
            if (y >= 20 && (isRed || isBlue)) ++outside;
            red += isRed;
            blue += isBlue;
        }
    }
    EXPECT_GT(red, 30);
    // The outline surrounds the strokes, so it covers more pixels than the text itself.
    EXPECT_GT(blue, red);
    EXPECT_EQ(0, outside);
}

TEST_F(VideoViewTest, PictureFromAnotherThreadRepaintsThroughTheEventLoop) {
    PaintCounter counter;
    view->installEventFilter(&counter);
    // Paints still pending from the setup are delivered first, so they are not taken for the
    // player's.
    QApplication::processEvents();
    const int before = counter.paints.load();
    const auto p = FlatPicture(640, 272, 90);
    std::thread player([&] {
        for (int i = 0; i < 20; ++i) model.ShowPicture(i % 4, SystemTime{}, p.data(), 640, 272);
    });
    player.join();
    // The thread has ended by now, so a new paint must come from a request it left in the event
    // loop. One is enough, because Qt may merge many updates into a single paint.
    for (int i = 0; i < 10 && counter.paints.load() == before; ++i) QApplication::processEvents();
    EXPECT_GT(counter.paints.load(), before);
    // The counter dies with this test body, before TearDown destroys the view.
    view->removeEventFilter(&counter);
}

TEST_F(VideoViewTest, ResizeAndDoubleClickReachTheModel) {
    view->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(800, model.ClientWidth());
    // Half of 800 x 600 is 400 x 300, so slot 3 is the lower right quarter. The Rect holds left,
    // top, right, bottom.
    EXPECT_EQ((Rect{400, 300, 800, 600}), model.GetSlotRect(3));
    int notified = 0;
    QObject::connect(view.get(), &VideoView::layoutToggled, [&] { ++notified; });
    auto doubleClick = [&](QPointF at) {
        QMouseEvent click(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &click);
    };
    doubleClick(QPointF(450, 350));
    EXPECT_EQ(1, model.GetLayout());
    EXPECT_EQ(3, model.GetPage());
    EXPECT_EQ(1, notified);
    // Outside every slot (the view is wider than the grid): nothing changes, still told.
    doubleClick(QPointF(10, 10));
    ASSERT_EQ(4, model.GetLayout());
    // 801 / 2 gives columns 400 wide, so the grid covers x from 0 to 799 and the click at 800
    // misses it.
    view->resize(801, 600);
    QApplication::processEvents();
    doubleClick(QPointF(800, 10));
    EXPECT_EQ(4, model.GetLayout());
    EXPECT_EQ(3, notified);
}

TEST_F(VideoViewTest, SnapshotGoesToClipboardAndBmpFile) {
    const auto p = FlatPicture(640, 272, 160);
    model.ShowPicture(3, SystemTime{}, p.data(), 640, 272);
    test::TempDir dir;
    const std::string path = dir.File("101029-170000.bmp");
    ASSERT_TRUE(view->SaveSnapshot(path));
    const std::vector<unsigned char> bmp = test::ReadFileBytes(path);
    ASSERT_GE(bmp.size(), 54u);
    // Reads a little-endian number as BMP stores it: bytes 54, 0, 0, 0 give 54.
    auto u32 = [&](size_t at) { return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 | uint32_t(bmp[at + 3]) << 24; };
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    EXPECT_EQ(bmp.size(), u32(2));
    EXPECT_EQ(54u, u32(10));
    EXPECT_EQ(40u, u32(14));
    EXPECT_EQ(640u, u32(18));
    // A positive height marks the rows as stored from the bottom up.
    EXPECT_EQ(448u, u32(22));
    EXPECT_EQ(24, bmp[28]);
    // A row takes 640 x 3 = 1920 bytes, already a multiple of four, so no padding is added: 54 +
    // 860160 = 860214.
    EXPECT_EQ(54u + 640u * 3u * 448u, bmp.size());
    // Bottom-up rows: the first stored row is the bottom of slot 2 (empty, black) then slot 3.
    const size_t bottomRightSlot = 54 + 630 * 3;
    EXPECT_EQ(bmp[bottomRightSlot], bmp[bottomRightSlot + 1]);
    EXPECT_GT(bmp[bottomRightSlot], 120);
    EXPECT_EQ(0, bmp[54 + 10 * 3]);
    const QImage clip = QApplication::clipboard()->image();
    EXPECT_EQ(QSize(640, 448), clip.size());
    // A file that cannot be created is not reported as written.
    EXPECT_FALSE(view->SaveSnapshot(dir.File("missing/folder/x.bmp")));
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// Kept shape: a picture is shown at its width by twice its height (it is one field), centred,
// with black bars; off, it fills the slot.
TEST_F(VideoViewTest, KeepAspectLetterboxesThePictureAtItsShape) {
    // OSD text would otherwise count as wrong pixels in the scan below.
    model.SetOsdOn(false);
    model.SetLayout(1, 0);
    struct Case {
        int viewWidth, viewHeight, pictureWidth, pictureHeight;
        bool keep;
        QRect picture;  // where the picture's pixels are; black around it
    };
    // In the fourth case 320 x 272 grows by 448 / 272, the smaller of the two ratios, to 527 wide,
    // and (640 - 527) / 2 leaves 56 at the left.
    const Case cases[] = {
        {800, 448, 640, 224, true, QRect(80, 0, 640, 448)},   // bars left and right
        {640, 600, 640, 224, true, QRect(0, 76, 640, 448)},   // bars above and below
        {640, 448, 640, 224, true, QRect(0, 0, 640, 448)},    // the slot has the shape: no bars
        {640, 448, 320, 136, true, QRect(56, 0, 527, 448)},   // a quarter picture, 320 x 272
        {800, 448, 640, 224, false, QRect(0, 0, 800, 448)},   // stretched over the slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.viewWidth) + "x" + std::to_string(c.viewHeight) + " picture " +
                     std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) +
                     (c.keep ? " kept" : " stretched"));
        model.SetKeepAspect(c.keep);
        view->resize(c.viewWidth, c.viewHeight);
        QApplication::processEvents();
        const auto p = FlatPicture(c.pictureWidth, c.pictureHeight, 200);
        ASSERT_TRUE(model.ShowPicture(0, SystemTime{}, p.data(), c.pictureWidth, c.pictureHeight));
        QApplication::processEvents();
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(c.viewWidth, c.viewHeight));
        int wrong = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb px = shot.pixel(x, y);
                const bool bright = qGreen(px) > 150;
                const bool black = px == qRgb(0, 0, 0);
                // Bars must be exactly black, so a picture even one pixel too wide or misplaced is
                // counted.
                wrong += c.picture.contains(x, y) ? !bright : !black;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace quillo
