// Message boxes and the main window on the OpenGL path, on a real X server: a box stays above
// the window it belongs to while the window goes over to OpenGL composition, whether the box was
// reported before the window was shown, comes from a failed hardware test, or is already open
// when the path is switched on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/GLVideoView.h"
#include "app/MainDialog.h"
#include "app/MessageBoxSink.h"
#include "app/VideoView.h"
#include "common/testutil.h"
#include "gl_env.h"
#include "platform/UserMessages.h"

namespace quillo {
namespace {

// The X windows that are children of the root window, bottom of the stack first.
std::vector<xcb_window_t> RootStack(WId window) {
    std::vector<xcb_window_t> stack;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return stack;
    xcb_connection_t* c = x11->connection();
    // The reply comes after every request Qt queued before it on the same connection.
    xcb_query_tree_reply_t* own = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(window)), nullptr);
    if (!own) return stack;
    const xcb_window_t root = own->root;
    std::free(own);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return stack;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    stack.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return stack;
}

// True when upper is stacked above lower (both top-level windows of this display).
bool StackedAbove(WId upper, WId lower) {
    const std::vector<xcb_window_t> stack = RootStack(upper);
    int up = -1, low = -1;
    for (int i = 0; i < int(stack.size()); ++i) {
        if (stack[i] == xcb_window_t(upper)) up = i;
        if (stack[i] == xcb_window_t(lower)) low = i;
    }
    return up >= 0 && low >= 0 && up > low;
}

class MessageStackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        gltest::EnsureApp();
        if (const std::string why = gltest::NoContextReason(); !why.empty()) {
            GTEST_SKIP() << why << "; the OpenGL path's windows are not tested";
        }
        sink = std::make_unique<MessageBoxSink>();
        sink->Install();
    }
    void TearDown() override {
        GLVideoView::SetHardwareTestHook(nullptr);
        sink.reset();
    }

    test::TempDir dir;
    std::unique_ptr<MessageBoxSink> sink;
};

TEST_F(MessageStackingTest, TheBoxStaysAboveTheMainWindowAsItGoesOverToOpenGl) {
    enum class Report { kBeforeShow, kFailedHardwareTest, kBeforePathSwitchedOn };
    struct Case {
        const char* name;
        Report report;
        const char* text;
    } const cases[] = {
        // As the sound device's failure is reported while the recording is opened.
        {"reported before the window is shown", Report::kBeforeShow, "Sound device open error !"},
        {"the hardware test failing as the path starts", Report::kFailedHardwareTest,
         DisplayWindow::kHardwareTestFailedText},
        {"open when the path is switched on", Report::kBeforePathSwitchedOn, "Sound out fail !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.report == Report::kFailedHardwareTest) {
            GLVideoView::SetHardwareTestHook([](std::vector<uint8_t>& copy) { copy[0] ^= 1; });
        } else {
            GLVideoView::SetHardwareTestHook(nullptr);
        }
        MainDialogOptions options;
        options.profilePath = dir.File(std::string("profile-") + std::to_string(int(c.report)) + ".INI");
        options.acceleratedOverride = c.report == Report::kBeforePathSwitchedOn ? 0 : 1;
        MainDialog dialog(std::move(options));
        sink->SetOwner(&dialog);
        dialog.OnInitDialog();
        DisplayWindow& display = dialog.Output().Display();
        if (c.report != Report::kFailedHardwareTest) Messages().Show(c.text);
        dialog.show();
        const WId shownAs = dialog.winId();

        // The box runs its own event loop; what the screen shows is looked at from in there once
        // the path has started (or failed) and a few more rounds of events went by.
        struct Seen {
            bool done = false;
            QString text;
            QWidget* parent = nullptr;
            bool above = false;
            bool visible = false;
        } seen;
        QElapsedTimer clock;
        clock.start();
        int settled = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Any other box (no sound device where the tests run without a dummy one) is closed.
            if (seen.done || box->text() != QString::fromUtf8(c.text)) {
                box->done(QMessageBox::Ok);
                return;
            }
            if (c.report == Report::kBeforePathSwitchedOn && !display.GetAccelerated() && box->isVisible()) {
                display.EnableAccelerated(true);
                return;
            }
            const bool started = c.report == Report::kFailedHardwareTest ? display.HardwareTested()
                                                                          : display.IsAcceleratedActive();
            if (!(started && box->isVisible()) && clock.elapsed() < 10000) return;
            if (++settled < 15) return;
            seen.done = true;
            seen.text = box->text();
            seen.parent = box->parentWidget();
            seen.visible = box->isVisible();
            seen.above = StackedAbove(box->winId(), dialog.winId());
            box->done(QMessageBox::Ok);
        });
        probe.start(20);
        while (!seen.done && clock.elapsed() < 15000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        probe.stop();

        ASSERT_TRUE(seen.done) << "no box came";
        EXPECT_EQ(QString::fromUtf8(c.text), seen.text);
        EXPECT_TRUE(seen.visible);
        // Transient for the main window, and above it on screen.
        EXPECT_EQ(&dialog, seen.parent);
        EXPECT_TRUE(seen.above);
        if (c.report == Report::kBeforePathSwitchedOn) {
            EXPECT_TRUE(display.IsAcceleratedActive());
        } else {
            // Wanted from the start, the OpenGL view was there before the window was first shown,
            // which therefore was not made anew under the box.
            EXPECT_EQ(shownAs, dialog.winId());
            ASSERT_NE(nullptr, dialog.findChild<GLVideoView*>());
        }
        dialog.hide();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
}

}  // namespace
}  // namespace quillo
