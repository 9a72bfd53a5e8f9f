// The OpenGL view against Mesa's software OpenGL: the hardware test, the fallback to the
// painter path, surfaces following the picture size, and both paths showing the same picture.
#include "app/GLVideoView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/VideoView.h"
#include "codec/ColourConversion.h"
#include "common/testutil.h"
#include "gl_env.h"
#include "platform/UserMessages.h"
#include "res/strings_view.h"

namespace quillo {
namespace {

// A picture with structure: a luma ramp across, a chroma change down, so that swapped colours,
// flipped rows or a wrong stretch show.
std::vector<uint8_t> TestPicture(int width, int height, int seed) {
    std::vector<uint8_t> p(size_t(width) * height * 3 / 2);
    uint8_t* y = p.data();
    uint8_t* u = y + size_t(width) * height;
    uint8_t* v = u + size_t(width / 2) * (height / 2);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) y[size_t(r) * width + c] = uint8_t(30 + (c * 190 / width + seed * 17) % 200);
    }
    for (int r = 0; r < height / 2; ++r) {
        for (int c = 0; c < width / 2; ++c) {
            u[size_t(r) * (width / 2) + c] = uint8_t(r < height / 4 ? 80 + seed * 10 : 170);
            v[size_t(r) * (width / 2) + c] = uint8_t(c < width / 4 ? 200 - seed * 10 : 90);
        }
    }
    return p;
}

SystemTime SomeTime() {
    SystemTime t{};
    t.year = 2010;
    t.month = 9;
    t.day = 29;
    t.hour = 17;
    t.minute = 5;
    t.second = 9;
    return t;
}

class CaptionMessages final : public UserMessages {
public:
    using UserMessages::Show;
    void Show(const std::string& text, const std::string& caption) override {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(caption + "|" + text);
    }
    std::mutex mutex;
    std::vector<std::string> shown;
};

// Largest difference of a colour channel, and how many pixels differ by more than tolerance.
struct Difference {
    int largest = 0;
    int over = 0;
};
Difference Compare(const QImage& a, const QImage& b, int tolerance) {
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) return {255, x.width() * x.height()};
    for (int r = 0; r < x.height(); ++r) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            const int diff = std::max({std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                                       std::abs(qBlue(p[c]) - qBlue(q[c]))});
            d.largest = std::max(d.largest, diff);
            d.over += diff > tolerance;
        }
    }
    return d;
}

class GLViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        gltest::EnsureApp();
        if (const std::string why = gltest::NoContextReason(); !why.empty()) {
            GTEST_SKIP() << why << "; the accelerated view is not tested";
        }
        model.SetStatusReport(test::ReportTo(messages));
        // 645 x 450: the grid leaves a few lines and columns uncovered.
        model.Create(Rect{0, 0, 645, 450});
        model.SetSlotCount(4);
        model.SetLayout(4, 0);
        model.SetOsdOn(true);
        model.SetLogo(DisplayWindow::kDefaultLogoId);
        model.SetTextColor(MakeColour(255, 255, 128));
        model.SetOutlineColor(MakeColour(5, 5, 5));
        view = std::make_unique<VideoView>(model);
        view->resize(645, 450);
        view->show();
        Settle();
    }
    void TearDown() override {
        GLVideoView::SetHardwareTestHook(nullptr);
        GLVideoView::SetFormatHook(nullptr);
        view.reset();
        model.SetStatusReport(nullptr);
    }
    // Lets queued repaints and paints run; a paint asked for just after another one comes at the
    // next refresh of the screen, so this lasts two refreshes.
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 40) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void ShowScene(int seed) {
        const auto wide = TestPicture(640, 272, seed);
        const auto half = TestPicture(320, 224, seed + 1);  // half width: stretched over its slot
        ASSERT_TRUE(model.ShowPicture(0, SomeTime(), wide.data(), 640, 272));
        ASSERT_TRUE(model.ShowPicture(3, SomeTime(), half.data(), 320, 224));
        Settle();
    }
    // Switches the path and waits until the view has it.
    void UseAccelerated(bool on) {
        model.EnableAccelerated(on);
        for (int i = 0; i < 20 && model.IsAcceleratedActive() != on; ++i) {
            QApplication::processEvents();
            if (on && view->Accelerated()) view->Accelerated()->repaint();
        }
        Settle();
    }

    CaptionMessages messages;
    DisplayWindow model;
    std::unique_ptr<VideoView> view;
};

TEST(GLSurfaceFormat, ContextBuffersGiveTheConversionFormat) {
    struct Case {
        int r, g, b, a, code;
    };
    const Case cases[] = {
        {8, 8, 8, 0, kPixelRgb24}, {8, 8, 8, -1, kPixelRgb24}, {8, 8, 8, 8, kPixelRgb32},
        {5, 6, 5, 0, kPixelRgb565}, {5, 5, 5, 0, kPixelRgb555}, {10, 10, 10, 2, 0},
        {4, 4, 4, 4, 0},
    };
    for (const Case& c : cases) {
        QSurfaceFormat f;
        f.setRedBufferSize(c.r);
        f.setGreenBufferSize(c.g);
        f.setBlueBufferSize(c.b);
        f.setAlphaBufferSize(c.a);
        EXPECT_EQ(c.code, PixelFormatCode(SurfaceFormatOf(f))) << c.r << c.g << c.b << " alpha " << c.a;
    }
}

TEST_F(GLViewTest, HardwareTestPassesAndPicturesGoThroughOpenGL) {
    UseAccelerated(true);
    ASSERT_TRUE(model.IsAcceleratedActive());
    ASSERT_NE(nullptr, view->Accelerated());
    EXPECT_TRUE(view->Accelerated()->isVisible());
    EXPECT_TRUE(model.HardwareTested());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(QSize(645, 450), view->Accelerated()->BackBufferSize());
    ShowScene(0);
    const QImage shot = view->grab().toImage();
    // The picture is there, not the back buffer's fill.
    const QColor c = shot.pixelColor(100, 150);
    EXPECT_GT(c.red() + c.green() + c.blue(), 150);
}

TEST_F(GLViewTest, MismatchShowsTheMessageAndThePainterPathDraws) {
    GLVideoView::SetHardwareTestHook([](std::vector<uint8_t>& copy) { copy[4 * (64 * 10 + 10)] ^= 1; });
    ShowScene(0);
    const QImage painter = view->grab().toImage();
    UseAccelerated(true);
    Settle();
    EXPECT_FALSE(model.IsAcceleratedActive());
    EXPECT_TRUE(model.HardwareTested());
    EXPECT_EQ((std::vector<std::string>{std::string("Display error|") + DisplayWindow::kHardwareTestFailedText}),
              messages.shown);
    // The painter view is back on top and shows what it showed before.
    ASSERT_NE(nullptr, view->Accelerated());
    EXPECT_FALSE(view->Accelerated()->isVisible());
    const Difference d = Compare(painter, view->grab().toImage(), 0);
    EXPECT_EQ(0, d.over);
}

TEST_F(GLViewTest, VideoTextureFollowsThePictureSize) {
    UseAccelerated(true);
    ASSERT_TRUE(model.IsAcceleratedActive());
    GLVideoView* gl = view->Accelerated();
    EXPECT_EQ(QSize(640, 272), gl->VideoTextureSize());
    const auto p = TestPicture(640, 224, 2);
    ASSERT_TRUE(model.ShowPicture(1, SomeTime(), p.data(), 640, 224));
    Settle();
    gl->repaint();
    EXPECT_EQ(QSize(640, 224), gl->VideoTextureSize());
    // A resize makes a new back buffer of the new size.
    view->resize(800, 600);
    Settle();
    EXPECT_EQ(QSize(800, 600), gl->BackBufferSize());
    EXPECT_TRUE(model.IsAcceleratedActive());
}

TEST_F(GLViewTest, BothPathsShowTheSamePictureOsdAndLogo) {
    ShowScene(0);
    const QImage painter = view->grab().toImage();
    UseAccelerated(true);
    ASSERT_TRUE(model.IsAcceleratedActive());
    // Shown again so that both paths draw from the arrival conversion.
    ShowScene(0);
    const QImage accelerated = view->grab().toImage();
    if (std::getenv("GL_TEST_SHOTS")) {
        painter.save("/tmp/gl_painter.png");
        accelerated.save("/tmp/gl_accel.png");
    }
    // The strip the grid leaves uncovered has the back buffer's dark grey fill; where the
    // nearest-neighbour stretch of the two paths picks a different source row at a sharp
    // edge, a row of pixels differs.
    const Difference d = Compare(painter, accelerated, 10);
    EXPECT_LE(d.over, 645 * 450 / 200);
    // The empty slots (logo and OSD) are the same pixels; over the pictures, the OSD's text and
    // outline pixels are where they are on the painter path.
    for (const QRect& r : {QRect(322, 0, 322, 225), QRect(0, 225, 322, 225)}) {
        EXPECT_EQ(0, Compare(painter.copy(r), accelerated.copy(r), 0).over) << r.x() << "," << r.y();
    }
    const auto osdPixels = [](const QImage& image, const QRect& box) {
        std::vector<QPoint> points;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (c == qRgb(255, 255, 128) || c == qRgb(5, 5, 5)) points.emplace_back(x, y);
            }
        }
        return points;
    };
    for (const QRect& box : {QRect(0, 0, 322, 20), QRect(322, 225, 322, 20)}) {
        const std::vector<QPoint> text = osdPixels(painter, box);
        EXPECT_GT(text.size(), 200u);
        EXPECT_EQ(text, osdPixels(accelerated, box)) << box.x() << "," << box.y();
    }
    // The snapshot is what the accelerated view shows.
    test::TempDir dir;
    ASSERT_TRUE(view->SaveSnapshot(dir.File("shot.bmp")));
    const QImage bmp(QString::fromStdString(dir.File("shot.bmp")));
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(0, Compare(accelerated, bmp, 0).over);
}

TEST_F(GLViewTest, EveryScreenFormatUploadsTheSameColours) {
    ShowScene(1);
    const QImage painter = view->grab().toImage();
    struct Case {
        SurfacePixelFormat format;
        int tolerance;  // what packing into the format loses
    };
    const Case cases[] = {
        {{true, false, 24, 0xFF0000}, 0},  {{true, false, 32, 0xFF0000}, 0}, {{true, false, 16, 0xF800}, 8},
        {{true, false, 16, 0x001F}, 8}, {{true, false, 15, 0x7C00}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PixelFormatCode(c.format));
        GLVideoView::SetFormatHook([&](SurfacePixelFormat& f) { f = c.format; });
        UseAccelerated(true);
        ASSERT_TRUE(model.IsAcceleratedActive());
        ShowScene(1);
        const Difference d = Compare(painter, view->grab().toImage(), std::max(c.tolerance, 10));
        EXPECT_LE(d.over, 645 * 450 / 200) << "largest difference " << d.largest;
        UseAccelerated(false);
    }
}

std::vector<uint8_t> NoisePicture(int width, int height, unsigned seed) {
    std::vector<uint8_t> p(size_t(width) * height * 3 / 2);
    for (uint8_t& b : p) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return p;
}

QImage Converted(const std::vector<uint8_t>& picture, int width, int height, bool redraw) {
    QImage image(width, height, QImage::Format_RGB32);
    const bool ok = redraw ? ConvertRedraw(picture.data(), width, height, image.bits(), kPixelRgb32, false)
                           : ConvertArrival(picture.data(), width, height, image.bits(), kPixelRgb32, false);
    EXPECT_TRUE(ok);
    return image;
}

// Through the mapped pixel buffers as through a copy from the display's memory, a slot of the
// picture's own size shows the CPU's conversion pixel for pixel: the arrival conversion of a new
// picture, the redraw conversion once the window repaints, and the next picture after the
// buffers were unmapped and mapped again; in every screen format.
TEST_F(GLViewTest, EveryUploadShowsTheConversionsPixelForPixel) {
    model.SetOsdOn(false);
    model.SetLayout(1, 0);
    view->resize(640, 272);
    Settle();
    const auto first = NoisePicture(640, 272, 1);
    const auto second = NoisePicture(640, 272, 2);
    struct Upload {
        const char* name;
        PictureUpload upload;
    };
    const Upload uploads[] = {{"copy", PictureUpload::kConverted}, {"mapped", PictureUpload::kMapped}};
    const SurfacePixelFormat formats[] = {{true, false, 32, 0xFF0000}, {true, false, 24, 0xFF0000},
                                          {true, false, 16, 0xF800}, {true, false, 16, 0x001F},
                                          {true, false, 15, 0x7C00}};
    for (const SurfacePixelFormat& format : formats) {
        GLVideoView::SetFormatHook([&](SurfacePixelFormat& f) { f = format; });
        QImage reference[2];
        for (const Upload& u : uploads) {
            SCOPED_TRACE(std::string(u.name) + " format " + std::to_string(PixelFormatCode(format)));
            setenv("QUILLO_GL_UPLOAD", u.name, 1);
            UseAccelerated(true);
            ASSERT_TRUE(model.IsAcceleratedActive());
            EXPECT_EQ(u.upload, view->Accelerated()->Upload());
            ASSERT_TRUE(model.ShowPicture(0, SomeTime(), first.data(), 640, 272));
            Settle();
            const QImage arrival = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            model.Redraw();
            Settle();
            const QImage redraw = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // A second picture into the same slot, after the buffers went round once.
            ASSERT_TRUE(model.ShowPicture(0, SomeTime(), second.data(), 640, 272));
            Settle();
            const QImage next = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (PixelFormatCode(format) == kPixelRgb32) {
                EXPECT_EQ(0, Compare(Converted(first, 640, 272, false), arrival, 0).over);
                EXPECT_EQ(0, Compare(Converted(first, 640, 272, true), redraw, 0).over);
                EXPECT_EQ(0, Compare(Converted(second, 640, 272, false), next, 0).over);
            }
            if (u.upload == PictureUpload::kConverted) {
                reference[0] = arrival;
                reference[1] = redraw;
            } else {
                EXPECT_EQ(0, Compare(reference[0], arrival, 0).over);
                EXPECT_EQ(0, Compare(reference[1], redraw, 0).over);
            }
            UseAccelerated(false);
        }
    }
    unsetenv("QUILLO_GL_UPLOAD");
}

TEST_F(GLViewTest, DisablingWhilePlayingSwitchesAtTheNextPicture) {
    UseAccelerated(true);
    ASSERT_TRUE(model.IsAcceleratedActive());
    std::atomic<bool> stop{false};
    std::atomic<int> offered{0};
    std::atomic<int> shown{0};
    std::thread player([&] {
        int seed = 0;
        while (!stop) {
            const auto p = TestPicture(640, 272, seed++ % 4);
            for (int ch = 0; ch < 4; ++ch) {
                ++offered;
                if (model.ShowPicture(ch, SomeTime(), p.data(), 640, 272)) ++shown;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto waitFor = [&](int pictures) {
        for (int i = 0; i < 2000 && shown.load() < pictures; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    waitFor(40);
    model.EnableAccelerated(false);
    const int before = shown.load();
    waitFor(before + 40);
    stop = true;
    player.join();
    Settle();
    // No picture was refused on the way, and the painter view draws on.
    EXPECT_GE(shown.load(), before + 40);
    EXPECT_EQ(offered.load(), shown.load());
    EXPECT_FALSE(model.IsAcceleratedActive());
    EXPECT_FALSE(view->Accelerated()->isVisible());
    const QImage shot = view->grab().toImage();
    for (QPoint p : {QPoint(100, 150), QPoint(420, 150), QPoint(100, 370), QPoint(420, 370)}) {
        const QColor c = shot.pixelColor(p);
        EXPECT_GT(c.red() + c.green() + c.blue(), 150) << p.x() << "," << p.y();
    }
}

// Four channels offering a picture every millisecond are presented at most once per refresh
// of the screen (the timer only ever holds paints back, so a slow machine paints fewer), and a
// picture that arrives just after a paint is presented at the next refresh without another
// request.
TEST_F(GLViewTest, PresentsAtMostOncePerRefreshWhateverThePictureRate) {
    UseAccelerated(true);
    ASSERT_TRUE(model.IsAcceleratedActive());
    GLVideoView* gl = view->Accelerated();
    const qint64 interval = gl->RefreshInterval();
    std::atomic<bool> stop{false};
    std::atomic<int> shown{0};
    std::thread player([&] {
        int seed = 0;
        while (!stop) {
            const auto p = TestPicture(640, 272, seed++ % 4);
            for (int ch = 0; ch < 4; ++ch) shown += model.ShowPicture(ch, SomeTime(), p.data(), 640, 272) ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int before = gl->PaintCount();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    player.join();
    const qint64 elapsed = clock.nsecsElapsed();
    const int paints = gl->PaintCount() - before;
    EXPECT_GE(paints, 1);
    EXPECT_LE(paints, elapsed / interval + 2) << shown.load() << " pictures in " << elapsed / 1000000 << " ms";

    const auto p = TestPicture(640, 272, 1);
    gl->repaint();
    const int afterPaint = gl->PaintCount();
    ASSERT_TRUE(model.ShowPicture(2, SomeTime(), p.data(), 640, 272));
    for (QElapsedTimer wait; !wait.isValid() || wait.nsecsElapsed() < 4 * interval;) {
        if (!wait.isValid()) wait.start();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(gl->PaintCount(), afterPaint + 1);
}

TEST_F(GLViewTest, LostSurfacesAreMadeAgainAtTheNextDrawing) {
    UseAccelerated(true);
    ASSERT_TRUE(model.IsAcceleratedActive());
    model.AcceleratedLost();
    EXPECT_FALSE(model.IsAcceleratedActive());
    const auto p = TestPicture(640, 272, 3);
    std::thread player([&] { model.ShowPicture(0, SomeTime(), p.data(), 640, 272); });
    player.join();
    Settle();
    view->Accelerated()->repaint();
    EXPECT_TRUE(model.IsAcceleratedActive());
    EXPECT_EQ(QSize(645, 450), view->Accelerated()->BackBufferSize());
    EXPECT_TRUE(messages.shown.empty());
}

// What the window shows on its screen, as the X server has it.
QImage OnScreen(QWidget& widget) {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

// A real loss of the context: the view moved into another window, which makes Qt destroy the
// widget's context and make a new one; and a move of its window to another screen (an X screen of
// its own, so the native window and what composes it are made anew). What was shown stays on
// screen meanwhile, the next picture comes through new surfaces, and OpenGL reports no error.
TEST_F(GLViewTest, ANewContextOrScreenDrawsTheNextPictureWithoutAGap) {
    enum class Change { kOtherWindow, kOtherScreen };
    for (const Change change : {Change::kOtherWindow, Change::kOtherScreen}) {
        SCOPED_TRACE(change == Change::kOtherWindow ? "other window" : "other screen");
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (change == Change::kOtherScreen && screens.size() < 2) {
            ADD_FAILURE() << "the display has one screen; the move to another is not tested";
            continue;
        }
        UseAccelerated(true);
        ASSERT_TRUE(model.IsAcceleratedActive());
        GLVideoView* gl = view->Accelerated();
        ShowScene(1);
        const QImage next = view->grab().toImage();
        ShowScene(0);
        // Surfaces made again hold the pictures in the redraw conversion, as after any repaint.
        model.Redraw();
        Settle();
        const QImage shown = view->grab().toImage();
        ASSERT_EQ(0, Compare(shown, OnScreen(*view), 0).over);
        int destroyed = 0;
        QObject::connect(gl->context(), &QOpenGLContext::aboutToBeDestroyed, [&] { ++destroyed; });

        std::unique_ptr<QWidget> window;
        if (change == Change::kOtherWindow) {
            window = std::make_unique<QWidget>();
            window->resize(645, 450);
            window->show();
            view->setParent(window.get());
            view->move(0, 0);
            view->show();
        } else {
            QScreen* other = screens.at(view->screen() == screens.at(0) ? 1 : 0);
            // Qt puts a shown window on another X screen only through hiding it.
            view->hide();
            view->setScreen(other);
            view->show();
            EXPECT_EQ(other, view->screen());
        }
        Settle();
        if (change == Change::kOtherWindow) {
            EXPECT_EQ(1, destroyed);
        }
        // Until a picture comes, the one shown before is still there, through the new surfaces.
        EXPECT_TRUE(model.IsAcceleratedActive());
        EXPECT_EQ(0, Compare(shown, view->grab().toImage(), 0).over);
        EXPECT_EQ(0, Compare(shown, OnScreen(window ? *window : *view), 0).over);

        const auto p = TestPicture(640, 272, 1);
        const auto half = TestPicture(320, 224, 2);
        std::thread player([&] {
            EXPECT_TRUE(model.ShowPicture(0, SomeTime(), p.data(), 640, 272));
            EXPECT_TRUE(model.ShowPicture(3, SomeTime(), half.data(), 320, 224));
        });
        player.join();
        Settle();
        gl->repaint();
        EXPECT_TRUE(model.IsAcceleratedActive());
        EXPECT_EQ(QSize(645, 450), gl->BackBufferSize());
        EXPECT_EQ(0, Compare(next, view->grab().toImage(), 0).over);
        EXPECT_EQ(0, Compare(next, OnScreen(window ? *window : *view), 0).over);
        gl->makeCurrent();
        EXPECT_EQ(GLenum(GL_NO_ERROR), gl->context()->functions()->glGetError());
        gl->doneCurrent();
        EXPECT_TRUE(messages.shown.empty());
        if (window) {
            view->setParent(nullptr);
            view->show();
        }
        UseAccelerated(false);
    }
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// The accelerated view letterboxes as the painter view does: the same pixels, bars included.
TEST_F(GLViewTest, KeepAspectShowsTheSameBarsAsThePainterPath) {
    model.SetOsdOn(false);
    model.SetLayout(1, 0);
    model.SetKeepAspect(true);
    std::vector<uint8_t> flat(size_t(640) * 224 * 3 / 2, 128);
    std::fill(flat.begin(), flat.begin() + 640 * 224, uint8_t(200));
    for (const QSize size : {QSize(800, 450), QSize(645, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        UseAccelerated(false);
        view->resize(size);
        Settle();
        ASSERT_TRUE(model.ShowPicture(0, SomeTime(), flat.data(), 640, 224));
        Settle();
        const QImage painter = view->grab().toImage();
        UseAccelerated(true);
        ASSERT_TRUE(model.IsAcceleratedActive());
        ASSERT_TRUE(model.ShowPicture(0, SomeTime(), flat.data(), 640, 224));
        Settle();
        const QImage accelerated = view->grab().toImage();
        // Bars there (a corner is black, the centre is the picture), and the same everywhere.
        EXPECT_EQ(accelerated.pixelColor(2, 2), QColor(0, 0, 0));
        EXPECT_GT(accelerated.pixelColor(size.width() / 2, size.height() / 2).green(), 150);
        EXPECT_EQ(0, Compare(painter, accelerated, 0).over);
    }
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// Asked for and not drawing: the view says why, once for each reason, and nothing while it draws.
TEST_F(GLViewTest, SaysOnceWhyTheAcceleratedDisplayDoesNotDraw) {
    QStringList told;
    QObject::connect(view.get(), &VideoView::acceleratedUnavailable, [&](const QString& why) { told << why; });
    // The card's test runs once in a run: first.
    GLVideoView::SetHardwareTestHook([](std::vector<uint8_t>& copy) { copy[0] ^= 1; });
    UseAccelerated(true);
    Settle();
    EXPECT_FALSE(model.IsAcceleratedActive());
    EXPECT_EQ(view->AcceleratedProblem(), QString::fromUtf8(strings::kGlNotUsedHardwareTest));
    UseAccelerated(false);
    EXPECT_EQ(view->AcceleratedProblem(), QString());
    GLVideoView::SetHardwareTestHook(nullptr);
    // A screen with a palette, asked for twice.
    GLVideoView::SetFormatHook([](SurfacePixelFormat& f) { f = {true, true, 8, 0}; });
    for (int twice = 0; twice < 2; ++twice) {
        UseAccelerated(true);
        Settle();
        EXPECT_FALSE(model.IsAcceleratedActive());
        EXPECT_EQ(view->AcceleratedProblem(), QString::fromUtf8(strings::kGlNotUsedScreenFormat));
        UseAccelerated(false);
    }
    GLVideoView::SetFormatHook(nullptr);
    UseAccelerated(true);
    ASSERT_TRUE(model.IsAcceleratedActive());
    EXPECT_EQ(view->AcceleratedProblem(), QString());
    EXPECT_EQ(told, (QStringList{QString::fromUtf8(strings::kGlNotUsedHardwareTest),
                                 QString::fromUtf8(strings::kGlNotUsedScreenFormat)}));
}

}  // namespace
}  // namespace quillo
