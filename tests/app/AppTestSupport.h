#pragma once
// What the window tests share: the one QApplication of the test program, made
// by whichever test needs it first, and a wait that keeps events flowing.
#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace quillo::test {

inline void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// True once done() holds; false when ms passed first.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace quillo::test
