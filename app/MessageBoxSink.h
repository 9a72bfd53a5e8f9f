#pragma once
// The viewer's sink for what the core must tell the user: every message becomes a message box on
// the UI thread, whichever thread reported it. Boxes come one at a time; a message that is already
// shown or waiting is not queued a second time, so a fault repeated on every frame gives one box.
// The boxes belong to the main window once it is given, so that they come up and stay above it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Status.h"
#include "platform/UserMessages.h"

namespace quillo {

// What the viewer does with a fault the core reports: the installed sink shows it (a box).
StatusReport ShowReportedStatus();

class MessageBoxSink final : public QObject, public UserMessages {
    Q_OBJECT
public:
    // Shows one box and returns when it is closed; the default is a modal warning box.
    using Shower = std::function<void(const QString& caption, const QString& text)>;

    explicit MessageBoxSink(Shower shower = nullptr, QObject* parent = nullptr);
    ~MessageBoxSink() override;

    using UserMessages::Show;
    void Show(const std::string& text, const std::string& caption) override;

    // Makes this the process-wide sink until it is destroyed.
    void Install();
    // A box of the installed sink is open or waiting: a dialog that would open now
    // would cover it, and its being modal would keep the box from being closed.
    static bool InstalledBusy();
    // The window the default boxes belong to (the main window): each box is made transient for
    // it, or for the modal dialog open over it, so that it stays above it. Without one, a box
    // belongs to the active window, if there is one.
    void SetOwner(QWidget* window) { owner_ = window; }
    // A modal dialog with this property set true holds the boxes until it closes: a box over it
    // would cover what the user is typing (the login's fields) and, modal over a modal dialog,
    // could not always be reached to be closed.
    static constexpr const char* kHoldsMessages = "quilloHoldsMessages";
    static constexpr int kHoldRetryMs = 100;

private:
    struct Pending {
        QString caption;
        QString text;
    };
    void ShowNext();
    QWidget* BoxParent() const;

    Shower shower_;
    std::mutex mutex_;
    std::deque<Pending> queue_;  // the first entry is the one on screen while showing_
    bool showing_ = false;
    bool installed_ = false;
    UserMessages* previous_ = nullptr;
    QPointer<QWidget> owner_;
};

}  // namespace quillo
