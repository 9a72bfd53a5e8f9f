#include "app/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

#include "app/CoreTexts.h"

namespace quillo {

StatusReport ShowReportedStatus() {
    return [](const Status& status) { Messages().Show(status.text, status.caption); };
}

namespace {
std::atomic<MessageBoxSink*> g_installed{nullptr};
}  // namespace

bool MessageBoxSink::InstalledBusy() {
    MessageBoxSink* sink = g_installed.load();
    if (!sink) return false;
    std::lock_guard<std::mutex> lock(sink->mutex_);
    return !sink->queue_.empty();
}

MessageBoxSink::MessageBoxSink(Shower shower, QObject* parent) : QObject(parent), shower_(std::move(shower)) {
    if (!shower_) {
        shower_ = [this](const QString& caption, const QString& text) {
            // On the heap: the window it belongs to could go while the box is open, and take it along.
            QPointer<QMessageBox> box =
                new QMessageBox(QMessageBox::Warning, caption.isEmpty() ? QStringLiteral("Quillo Viewer") : caption,
                                text, QMessageBox::Ok, BoxParent());
            box->exec();
            delete box.data();
        };
    }
}

MessageBoxSink::~MessageBoxSink() {
    if (installed_) {
        SetMessages(previous_);
        MessageBoxSink* self = this;
        g_installed.compare_exchange_strong(self, nullptr);
    }
}

QWidget* MessageBoxSink::BoxParent() const {
    // A modal dialog open over the main window has the box over it; else the main window has it.
    // The active window alone is not enough: at start-up there is none until the window manager
    // has given the main window the focus, and a box without a parent is no window's transient.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (owner_) return owner_->window();
    return QApplication::activeWindow();
}

void MessageBoxSink::Install() {
    if (installed_) return;
    previous_ = SetMessages(this);
    installed_ = true;
    g_installed.store(this);
}

void MessageBoxSink::Show(const std::string& text, const std::string& caption) {
    // The core speaks English; what it says is shown in the viewer's language.
    Pending message{ViewerText(caption), ViewerText(text)};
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
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->property(kHoldsMessages).toBool()) {
            // Still showing_: what comes meanwhile joins the queue and waits with it.
            QTimer::singleShot(kHoldRetryMs, this, [this] { ShowNext(); });
            return;
        }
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
