// On an X server without a window manager nobody hands the keyboard back when a dialog closes:
// the main window takes it itself, so that its keys work without a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/MainDialog.h"
#include "common/testutil.h"
#include "gl_env.h"

namespace quillo {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(WindowFocus, TheWindowHasTheKeysAgainWhenADialogCloses) {
    if (!gltest::NoDisplayReason().empty()) GTEST_SKIP() << gltest::NoDisplayReason();
    gltest::EnsureApp();
    test::TempDir dir;
    MainDialogOptions options;
    options.profilePath = dir.File("quillo.ini");
    options.information = [](const QString&, const QString&) {};
    MainDialog dialog(std::move(options));
    dialog.OnInitDialog();
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &dialog; }));
    for (const int id : {cmd::kOptions, cmd::kAbout}) {
        bool shown = false;
        QTimer::singleShot(300, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            shown = modal != nullptr && modal != &dialog;
            if (modal) modal->close();
        });
        ASSERT_TRUE(dialog.Execute(id));
        EXPECT_TRUE(shown) << id;
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &dialog; }, 3000)) << id;
    }
    dialog.hide();
}

}  // namespace
}  // namespace quillo
