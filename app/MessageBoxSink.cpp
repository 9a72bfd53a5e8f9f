#include "app/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

namespace quillo {

MessageBoxSink::MessageBoxSink(Shower shower, QObject* parent) : QObject(parent), shower_(std::move(shower)) {
    if (!shower_) {
        shower_ = [](const QString& caption, const QString& text) {
            QMessageBox box(QMessageBox::Warning, caption.isEmpty() ? QStringLiteral("Quillo Viewer") : caption, text,
                            QMessageBox::Ok, QApplication::activeWindow());
            box.exec();
        };
    }
}

MessageBoxSink::~MessageBoxSink() {
    if (installed_) SetMessages(previous_);
}

void MessageBoxSink::Install() {
    if (installed_) return;
    previous_ = SetMessages(this);
    installed_ = true;
}

void MessageBoxSink::Show(const std::string& text, const std::string& caption) {
    Pending message{QString::fromStdString(caption), QString::fromStdString(text)};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Pending& p : queue_) {
            if (p.text == message.text && p.caption == message.caption) return;
        }
        queue_.push_back(std::move(message));
        if (showing_) return;
        showing_ = true;
    }
    // Widgets belong to the UI thread; the box is shown from its event loop.
    QMetaObject::invokeMethod(this, [this] { ShowNext(); }, Qt::QueuedConnection);
}

void MessageBoxSink::ShowNext() {
    for (;;) {
        Pending current;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) {
                showing_ = false;
                return;
            }
            current = queue_.front();
        }
        // The entry stays queued while its box is open, so that the same message reported
        // meanwhile is recognised as already shown.
        shower_(current.caption, current.text);
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.pop_front();
    }
}

}  // namespace quillo
