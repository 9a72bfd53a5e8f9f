#include "app/VideoView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <vector>

#include "codec/BmpWriter.h"
#include "controls/Resources.h"

namespace quillo {

namespace {

constexpr uint32_t kWholeWindow = 1u << 16;

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QColor ToQColor(Colour c) { return QColor(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

}  // namespace

VideoView::VideoView(DisplayWindow& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Every pixel is painted by paintEvent; Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    model_.SetRepaintCallback([this](int slot) { RequestRepaint(slot); });
    model_.SetSnapshotHandler([this](const std::string& fileName) { return SaveSnapshot(fileName); });
}

VideoView::~VideoView() {
    // Once these return no thread can call into this widget any more.
    model_.SetRepaintCallback(nullptr);
    model_.SetSnapshotHandler(nullptr);
}

void VideoView::RequestRepaint(int slot) {
    const uint32_t bit = slot < 0 || slot >= DisplayWindow::kMaxSlots ? kWholeWindow : 1u << slot;
    if (dirty_.fetch_or(bit) != 0) return;  // a flush is already on its way
    QMetaObject::invokeMethod(this, [this] { FlushRepaint(); }, Qt::QueuedConnection);
}

void VideoView::FlushRepaint() {
    const uint32_t dirty = dirty_.exchange(0);
    if (dirty & kWholeWindow) {
        update();
        return;
    }
    for (int j = 0; j < DisplayWindow::kMaxSlots; ++j) {
        if (dirty & (1u << j)) update(ToQRect(model_.GetSlotRect(j)));
    }
}

void VideoView::LoadLogo() {
    const int id = model_.GetLogoId();
    if (id == logoId_) return;
    logoId_ = id;
    logo_ = id > 0 ? LoadBitmap(id) : QImage();
    model_.SetLogoSize(logo_.width(), logo_.height());
}

void VideoView::paintEvent(QPaintEvent* event) {
    LoadLogo();
    const OsdFont osd = model_.GetOsdFont();
    const QColor text = ToQColor(model_.GetTextColor());
    const QColor outline = ToQColor(model_.GetOutlineColor());
    QFont font(QString::fromStdString(osd.face));
    font.setPixelSize(osd.height > 0 ? osd.height : 16);
    font.setWeight(QFont::Weight(std::clamp(osd.weight > 0 ? osd.weight : 400, 1, 1000)));
    font.setItalic(osd.italic);
    if (osd.width > 0) font.setStretch(std::clamp(osd.width * 200 / (osd.height > 0 ? osd.height : 16), 1, 4000));
    const QFontMetrics metrics(font);

    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setFont(font);
    const QRect exposed = event->rect();

    auto lock = model_.Lock();
    // What the slots leave uncovered (the remainder of the integer grid) stays black.
    QRegion uncovered(exposed);
    for (int j = 0; j < model_.SlotCountLocked(); ++j) {
        if (!model_.SlotVisible(j)) continue;
        const QRect slot = ToQRect(model_.SlotRect(j));
        if (slot.isEmpty() || !slot.intersects(exposed)) continue;
        uncovered -= slot;
        const int w = model_.SlotImageWidth(j);
        const int h = model_.SlotImageHeight(j);
        if (model_.SlotHasPicture(j) && w > 0 && h > 0) {
            const QImage image(model_.SlotRgb(j), w, h, w * 3, QImage::Format_BGR888);
            painter.drawImage(slot, image);
        } else {
            painter.fillRect(slot, Qt::black);
            if (!logo_.isNull()) {
                painter.save();
                painter.setClipRect(slot);
                painter.drawImage(ToQRect(model_.LogoRect(j)).topLeft(), logo_);
                painter.restore();
            }
        }
        const std::string line = model_.OsdTextLocked(j);
        if (line.empty()) continue;
        const QString label = QString::fromStdString(line);
        int x = 0, y = 0;
        model_.OsdOrigin(j, x, y);
        y += metrics.ascent();
        painter.save();
        painter.setClipRect(ToQRect(model_.OsdBox(j)));
        painter.setPen(outline);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx != 0 || dy != 0) painter.drawText(x + dx, y + dy, label);
            }
        }
        painter.setPen(text);
        painter.drawText(x, y, label);
        painter.restore();
    }
    lock.unlock();
    for (const QRect& r : uncovered) painter.fillRect(r, Qt::black);
}

void VideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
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

int VideoView::SaveSnapshot(const std::string& fileName) {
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
    return written ? 1 : 0;
}

}  // namespace quillo
