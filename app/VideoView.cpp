#include "app/VideoView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <vector>

#include "app/GLVideoView.h"
#include "codec/BmpWriter.h"
#include "controls/Resources.h"

namespace quillo {

namespace {

constexpr uint32_t kWholeWindow = 1u << 16;

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QColor ToQColor(Colour c) { return QColor(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

}  // namespace

QFont MakeOsdFont(const OsdFont& osd) {
    QFont font(QString::fromStdString(osd.face));
    font.setPixelSize(osd.height > 0 ? osd.height : 16);
    font.setWeight(QFont::Weight(std::clamp(osd.weight > 0 ? osd.weight : 400, 1, 1000)));
    font.setItalic(osd.italic);
    if (osd.width > 0) font.setStretch(std::clamp(osd.width * 200 / (osd.height > 0 ? osd.height : 16), 1, 4000));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void DrawOsdLine(QPainter& painter, const QString& text, int x, int y, const QColor& colour, const QColor& outline) {
    const int baseline = y + QFontMetrics(painter.font()).ascent();
    painter.setPen(outline);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0) painter.drawText(x + dx, baseline + dy, text);
        }
    }
    painter.setPen(colour);
    painter.drawText(x, baseline, text);
}

QImage LoadModelLogo(DisplayWindow& model, QImage& cached, int& cachedId) {
    const int id = model.GetLogoId();
    if (id != cachedId) {
        cachedId = id;
        cached = id > 0 ? LoadBitmap(id) : QImage();
        model.SetLogoSize(cached.width(), cached.height());
    }
    return cached;
}

void PaintDisplay(QPainter& painter, DisplayWindow& model, const QRegion& exposed, const QImage& logo) {
    const QColor text = ToQColor(model.GetTextColor());
    const QColor outline = ToQColor(model.GetOutlineColor());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setFont(MakeOsdFont(model.GetOsdFont()));

    auto lock = model.Lock();
    // What the slots leave uncovered (the remainder of the integer grid) stays black.
    QRegion uncovered(exposed);
    for (int j = 0; j < model.SlotCountLocked(); ++j) {
        if (!model.SlotVisible(j)) continue;
        const QRect slot = ToQRect(model.SlotRect(j));
        if (slot.isEmpty() || !exposed.intersects(slot)) continue;
        uncovered -= slot;
        const int w = model.SlotImageWidth(j);
        const int h = model.SlotImageHeight(j);
        if (model.SlotHasPicture(j) && w > 0 && h > 0) {
            // Blue, green, red, unused in memory: Qt's 32-bit RGB on a little-endian
            // machine, drawn without a conversion; a slot the picture's size is a plain copy.
            const QImage image(model.SlotRgb(j), w, h, w * DisplayWindow::kSlotRgbBytesPerPixel,
                               QImage::Format_RGB32);
            if (slot.size() == image.size()) painter.drawImage(slot.topLeft(), image);
            else painter.drawImage(slot, image);
        } else {
            painter.fillRect(slot, Qt::black);
            if (!logo.isNull()) {
                painter.save();
                painter.setClipRect(slot);
                painter.drawImage(ToQRect(model.LogoRect(j)).topLeft(), logo);
                painter.restore();
            }
        }
        const std::string line = model.OsdTextLocked(j);
        if (line.empty()) continue;
        int x = 0, y = 0;
        model.OsdOrigin(j, x, y);
        painter.save();
        painter.setClipRect(ToQRect(model.OsdBox(j)));
        DrawOsdLine(painter, QString::fromStdString(line), x, y, text, outline);
        painter.restore();
    }
    lock.unlock();
    for (const QRect& r : uncovered) painter.fillRect(r, Qt::black);
}

VideoView::VideoView(DisplayWindow& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Every pixel is painted by paintEvent; Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    model_.SetRepaintCallback([this](int slot) { RequestRepaint(slot); });
    model_.SetSnapshotHandler([this](const std::string& fileName) { return SaveSnapshot(fileName); });
    // A request made before the view existed (the settings are read first) is acted on now.
    RequestRepaint(-1);
}

VideoView::~VideoView() {
    // Once these return no thread can call into this widget any more.
    model_.SetRepaintCallback(nullptr);
    model_.SetSnapshotHandler(nullptr);
    delete accelerated_;
    accelerated_ = nullptr;
}

void VideoView::RequestRepaint(int slot) {
    const uint32_t bit = slot < 0 || slot >= DisplayWindow::kMaxSlots ? kWholeWindow : 1u << slot;
    if (dirty_.fetch_or(bit) != 0) return;  // a flush is already on its way
    QMetaObject::invokeMethod(this, [this] { FlushRepaint(); }, Qt::QueuedConnection);
}

bool VideoView::SyncAccelerated() {
    const bool wanted = model_.WantsDirectDraw();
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

void VideoView::FlushRepaint() {
    const uint32_t dirty = dirty_.exchange(0);
    if (SyncAccelerated()) {
        accelerated_->update();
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
    model_.DoubleClick(p.x(), p.y());
}

bool VideoView::SaveSnapshot(const std::string& fileName) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QImage shot = grab().toImage().convertToFormat(QImage::Format_BGR888);
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setImage(shot);
    // The file is written from the captured picture; the clipboard gets the same picture.
    const int w = shot.width();
    const int h = shot.height();
    std::vector<uint8_t> rows(size_t(w) * 3 * size_t(h));
    for (int row = 0; row < h; ++row) {
        std::memcpy(rows.data() + size_t(h - 1 - row) * w * 3, shot.constScanLine(row), size_t(w) * 3);
    }
    const bool written = w > 0 && h > 0 && WriteBmp(fileName, rows.data(), w, h);
    QApplication::restoreOverrideCursor();
    return written;
}

}  // namespace quillo
