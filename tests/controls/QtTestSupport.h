/*
 * Lets control tests run without a display or a real pointer. A test first makes sure the
 * application exists, then sends events straight to a widget, lets posted events run, and looks at
 * the signals recorded. Sent events are handled before the helper returns; only posted ones need
 * draining.
 */
#pragma once
// Shared by the control tests: one QApplication for the program, synthetic input, pixel helpers.
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace quillo::test {

// Qt keeps references to argc and argv, so they are static and live as long as the application,
// which is never deleted.
inline QApplication* EnsureApp() {
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "test_controls";
        static char* argv[] = {name, nullptr};
        // Must be set before the QApplication is constructed, as the platform is chosen there; a
        // value from outside wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    // Qt reports a move with no causing button; the buttons held down travel separately. Points
    // outside the widget are allowed, as during a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}
inline void Press(QWidget* w, QPoint at) { SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton); }
inline void Move(QWidget* w, QPoint at, bool held = true) {
    SendMouse(w, QEvent::MouseMove, at, held ? Qt::LeftButton : Qt::NoButton);
}
inline void Release(QWidget* w, QPoint at) { SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton); }

inline void Key(QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
}

// Delivers posted events and queued signals.
inline void Drain() {
    // Several passes, because a handler may itself post further events.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Records every emission of one signal with its arguments.
class Spy {
public:
    template <typename Obj, typename... Args>
    Spy(Obj* object, void (Obj::*signal)(Args...)) {
        // context_ ties the connection to the Spy: when the Spy goes, the connection goes too, and
        // the lambda cannot run with a dangling `this`.
        QObject::connect(object, signal, &context_,
                         [this](Args... args) { calls_.push_back(QVariantList{QVariant::fromValue(args)...}); });
    }
    int count() const { return int(calls_.size()); }
    const QVariantList& at(int i) const { return calls_.at(i); }
    void clear() { calls_.clear(); }

private:
    QObject context_;
    std::vector<QVariantList> calls_;
};

}  // namespace quillo::test
