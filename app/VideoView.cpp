#include "app/VideoView.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <vector>

#include "app/DisplayPainting.h"
#include "app/GLVideoView.h"
#include "app/Language.h"
#include "codec/BmpWriter.h"
#include "res/strings_view.h"

namespace quillo {

namespace {

constexpr uint32_t kWholeWindow = 1u << 16;

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

VideoView::VideoView(DisplayWindow& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Every pixel is painted by paintEvent; Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    model_.SetRepaintCallback([this](int slot) { RequestRepaint(slot); });
    // A request made before the view existed (the settings are read first) is acted on now.
    RequestRepaint(-1);
}

VideoView::~VideoView() {
    // Once these return no thread can call into this widget any more.
    model_.SetRepaintCallback(nullptr);
    delete accelerated_;
    accelerated_ = nullptr;
}

void VideoView::RequestRepaint(int slot) {
    const uint32_t bit = slot < 0 || slot >= DisplayWindow::kMaxSlots ? kWholeWindow : 1u << slot;
    if (dirty_.fetch_or(bit) != 0) return;  // a flush is already on its way
    QMetaObject::invokeMethod(this, [this] { FlushRepaint(); }, Qt::QueuedConnection);
}

bool VideoView::SyncAccelerated() {
    const bool wanted = model_.WantsAccelerated();
    // Made only once asked for: a window with a GL child is composed through GL from then on.
    if (wanted && !accelerated_ && GLVideoView::ContextAvailable()) {
        accelerated_ = new GLVideoView(model_, this);
        accelerated_->setGeometry(rect());
    }
    if (!accelerated_) return false;
    if (wanted != accelerated_->isVisible()) {
        accelerated_->setVisible(wanted);
        if (!wanted) update();
    }
    return wanted;
}

QString VideoView::AcceleratedProblem() const {
    if (!model_.GetAccelerated()) return QString();
    if (!GLVideoView::ContextAvailable()) return GLVideoView::UnavailableReason();
    switch (model_.GetAcceleratedProblem()) {
        case DisplayWindow::AcceleratedProblem::kNone: return QString();
        case DisplayWindow::AcceleratedProblem::kNoContext: return Tr(strings::kGlNotUsedNoContext);
        case DisplayWindow::AcceleratedProblem::kScreenFormat: return Tr(strings::kGlNotUsedScreenFormat);
        case DisplayWindow::AcceleratedProblem::kHardwareTest: return Tr(strings::kGlNotUsedHardwareTest);
        case DisplayWindow::AcceleratedProblem::kSurfaces: return Tr(strings::kGlNotUsedSurfaces);
    }
    return QString();
}

void VideoView::FlushRepaint() {
    const uint32_t dirty = dirty_.exchange(0);
    // Every change of the accelerated path ends in a repaint request, so its outcome is seen here.
    if (const QString problem = AcceleratedProblem(); !problem.isEmpty() && !noticed_.contains(problem)) {
        noticed_ << problem;
        emit acceleratedUnavailable(problem);
    }
    if (SyncAccelerated()) {
        accelerated_->RequestPaint();
        return;
    }
    if (dirty & kWholeWindow) {
        update();
        return;
    }
    for (int j = 0; j < DisplayWindow::kMaxSlots; ++j) {
        if (dirty & (1u << j)) update(ToQRect(model_.GetSlotRect(j)));
    }
}

void VideoView::paintEvent(QPaintEvent* event) {
    // The accelerated view covers the whole widget while it is shown.
    if (accelerated_ && accelerated_->isVisible()) return;
    const QImage logo = LoadModelLogo(model_, logo_, logoId_);
    QPainter painter(this);
    // Only the slots that changed: two slots apart repaint as two, not as the rectangle around both.
    PaintDisplay(painter, model_, event->region(), logo);
}

void VideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (accelerated_) accelerated_->setGeometry(rect());
    model_.SetClientSize(width(), height());
}

void VideoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    model_.ToggleSlotAt(p.x(), p.y());
    emit layoutToggled();
}

bool VideoView::SaveSnapshot(const std::string& fileName, std::string* error) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // What a repaint left on screen is converted again as the pictures were decoded.
    model_.ShowAsDecoded();
    const QImage shot = grab().toImage().convertToFormat(QImage::Format_BGR888);
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setImage(shot);
    // The file is written from the captured picture; the clipboard gets the same picture.
    const int w = shot.width();
    const int h = shot.height();
    std::vector<uint8_t> rows(size_t(w) * 3 * size_t(h));
    for (int row = 0; row < h; ++row) {
        std::memcpy(rows.data() + size_t(h - 1 - row) * w * 3, shot.constScanLine(row), size_t(w) * 3);
    }
    OutputOptions options;
    options.replace = false;
    std::string why = "the video area is empty";
    const bool written = w > 0 && h > 0 && WriteBmp(fileName, rows.data(), w, h, options, &why);
    if (!written && error) *error = why;
    QApplication::restoreOverrideCursor();
    return written;
}

}  // namespace quillo
