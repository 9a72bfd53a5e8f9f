/*
 * Plays a recording in one window, with the buttons and keys calling the same engine_ directly.
 * The engine's display model is what the view is built on, so the engine is configured before the
 * view is created and the view is deleted before the engine goes. Nothing that acts on the engine
 * updates the status line; a timer reads the state back and rewrites it. Open can be called
 * repeatedly, as it closes the previous source first.
 */
#include "app/PlayerWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/VideoView.h"
#include "controls/Resources.h"

namespace quillo {

namespace {
// Used for both the engine's display rectangle and the view's initial size, so the two start out
// equal. The view's minimum of 320 x 224 is half of each.
constexpr int kVideoWidth = 640;
constexpr int kVideoHeight = 448;
}  // namespace

PlayerWindow::PlayerWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Quillo Viewer"));
    setWindowIcon(AppIcon());
    engine_.Configure(Rect{0, 0, kVideoWidth, kVideoHeight}, kCodecZKB, kAudioUpcm8, 4, 16000, 2);
    view_ = new VideoView(engine_.Display(), this);
    view_->setMinimumSize(320, 224);
    view_->resize(kVideoWidth, kVideoHeight);
    engine_.SetLogo(DisplayWindow::kDefaultLogoId);
    engine_.SetMode(kModePlayer, -1);
    engine_.SetLayout(4, 0);
    engine_.SetMute(false);

    auto* buttons = new QHBoxLayout;
    // The window is the parent and so owns each button. Without NoFocus, a clicked button would
    // take the keyboard focus, and Space would press it again instead of reaching keyPressEvent.
    auto add = [&](const QString& text, const QString& tip, auto&& action) {
        auto* b = new QPushButton(text, this);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
        return b;
    };
    add(QStringLiteral("<<"), tr("Play backwards (R)"), [this] { engine_.PlayReverse(1.0); });
    add(QStringLiteral("|<"), tr("Step back (Left)"), [this] { engine_.StepBackward(); });
    add(QStringLiteral("||"), tr("Pause (Space)"), [this] { engine_.Pause(); });
    add(QStringLiteral(">"), tr("Play (P)"), [this] { engine_.PlayForward(1.0); });
    add(QStringLiteral(">|"), tr("Step forward (Right)"), [this] { engine_.StepForward(); });
    add(QStringLiteral("-"), tr("Slower (-)"), [this] { Slower(); });
    add(QStringLiteral("+"), tr("Faster (+)"), [this] { Faster(); });
    add(QStringLiteral(">>"), tr("Fast forward (F)"), [this] { engine_.FastForward(); });
    add(QStringLiteral("1"), tr("One slot; again for the next channel (1)"), [this] { ShowSlots(1); });
    add(QStringLiteral("4"), tr("Four slots (4)"), [this] { ShowSlots(4); });
    add(QStringLiteral("Snap"), tr("Snapshot (S)"), [this] { Snapshot(); });
    status_ = new QLabel(this);
    status_->setMinimumWidth(260);
    buttons->addWidget(status_, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    // The view's stretch of 1 gives it the extra height when the window grows; the button row
    // keeps its own.
    column->addWidget(view_, 1);
    column->addLayout(buttons);
    resize(kVideoWidth, kVideoHeight + 40);

    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    // The status line can lag behind a key or button by up to about 300 ms.
    poll_.start(300);
}

PlayerWindow::~PlayerWindow() {
    // The engine is closed and shut down while the view and the display model both still exist.
    engine_.Close();
    engine_.Shutdown();
    // The view lets go of the display model when it goes; the model is a member
    // and would be gone before Qt deletes the children.
    delete view_;
    view_ = nullptr;
}

// The old source is closed before the new one is tried, so a failed open does not leave it
// playing.
bool PlayerWindow::Open(const QString& path) {
    engine_.Close();
    engine_.Shutdown();
    if (!engine_.OpenSource(path.toStdString(), 0)) return false;
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Quillo Viewer"));
    return true;
}

// Only kStatePause resumes, forwards and at the engine's current speed; every other state leads to
// Pause.
void PlayerWindow::TogglePause() {
    if (engine_.GetState() == kStatePause) {
        engine_.PlayForward(engine_.GetSpeed());
    } else {
        engine_.Pause();
    }
}

void PlayerWindow::Faster() {
    // Doubles the speed, 1 to 2 to 4, with no upper limit applied here. Reverse play keeps its
    // direction; any other state, pause included, goes to forward play.
    const double speed = engine_.GetSpeed() * 2.0;
    if (engine_.GetState() == kStatePlayReverse) {
        engine_.PlayReverse(speed);
    } else {
        engine_.PlayForward(speed);
    }
}

void PlayerWindow::Slower() {
    // Halves the speed, 1 to 0.5 to 0.25. Unlike Faster, it issues no play call.
    engine_.SetSpeed(engine_.GetSpeed() / 2.0);
}

void PlayerWindow::ShowSlots(int layout) {
    // One slot passes -1 instead of a fixed channel, which is what lets a repeated press move on
    // as the button's tip says. Other layouts pass 0, as the constructor does.
    engine_.SetLayout(layout, layout == 1 ? -1 : 0);
}

void PlayerWindow::Snapshot() {
    const QString folder = QDir::homePath() + QStringLiteral("/ZkCapture");
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTime();
    // The date format begins with the slash that joins folder and file name; toString copies it
    // through unchanged.
    const QString name = folder + now.toString(QStringLiteral("/yyMMdd-HHmmss")) + QStringLiteral(".bmp");
    engine_.SaveSnapshot(name.toStdString());
}

void PlayerWindow::keyPressEvent(QKeyEvent* event) {
    // Only the key is compared, not the modifiers, so Shift + Right also steps one frame. Equal is
    // accepted with Plus because many keyboards have both on one key.
    switch (event->key()) {
        case Qt::Key_Space: TogglePause(); break;
        case Qt::Key_P: engine_.PlayForward(1.0); break;
        case Qt::Key_R: engine_.PlayReverse(1.0); break;
        case Qt::Key_Right: engine_.StepForward(); break;
        case Qt::Key_Left: engine_.StepBackward(); break;
        case Qt::Key_Plus:
        case Qt::Key_Equal: Faster(); break;
        case Qt::Key_Minus: Slower(); break;
        case Qt::Key_F: engine_.FastForward(); break;
        case Qt::Key_1: ShowSlots(1); break;
        case Qt::Key_4: ShowSlots(4); break;
        case Qt::Key_S: Snapshot(); break;
        // Unknown keys go to the base class, which lets them travel on to a parent.
        default: QWidget::keyPressEvent(event); return;
    }
}

void PlayerWindow::Poll() {
    const int state = engine_.GetState();
    QString text = QString::fromLatin1(PlayerStateLabel(state));
    // The speed is added only while playing in either direction, for example " x2". The time below
    // is left out when the engine has none to give.
    if (state == kStatePlay || state == kStatePlayReverse) text += QStringLiteral(" x%1").arg(engine_.GetSpeed());
    SystemTime t{};
    if (engine_.GetFrameTime(t)) text += QStringLiteral("  ") + QString::fromStdString(FormatOsdTime(t, engine_.GetTimeFormat()));
    status_->setText(text);
}

}  // namespace quillo
