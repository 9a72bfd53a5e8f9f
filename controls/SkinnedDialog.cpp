/*
 * Lays a skin image out over a frameless dialog and lets the free area drag the window. A new skin
 * or a resize drops the composed pixmap; the next paint rebuilds it for the current size and later
 * paints only copy from it. The corner size becomes a window mask, renewed on each resize while a
 * skin is set. A left press arms a drag, a move past the platform's drag distance starts it, and
 * the release ends it.
 */
#include "controls/SkinnedDialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include "controls/Resources.h"

namespace quillo {

// For a 400x300 client and a 100x80 bitmap the halves are 50 and 40: the right corners start at x
// 349 and end at 398, and the top edge stretches a 10-pixel source over x 50 to 349. The edges
// come after the corners, so they win on the column or row they share.
std::array<SkinPiece, 8> SkinPieces(QSize client, QSize bitmap) {
    const int W = client.width(), H = client.height();
    const int bw = bitmap.width(), bh = bitmap.height();
    const int hw = bw / 2, hh = bh / 2;
    return {{
        {QRect(0, 0, hw, hh), QRect(0, 0, hw, hh), false},
        {QRect(W - hw - 1, 0, hw, hh), QRect(hw, 0, hw, hh), false},
        {QRect(0, H - hh - 1, hw, hh), QRect(0, hh, hw, hh), false},
        {QRect(W - hw - 1, H - hh - 1, hw, hh), QRect(hw, hh, hw, hh), false},
        {QRect(hw, H - hh - 1, W - bw, hh), QRect(hw, hh, bw / 10, hh), true},
        {QRect(hw, 0, W - bw, hh), QRect(hw, 0, bw / 10, hh), true},
        {QRect(0, hh, hw, H - bh), QRect(0, hh, hw, bh / 10), true},
        {QRect(W - hw - 1, hh, hw, H - bh), QRect(hw, hh, hw, bh / 10), true},
    }};
}

SkinnedDialog::SkinnedDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

SkinnedDialog::~SkinnedDialog() = default;

bool SkinnedDialog::SetBackgroundBitmap(int resourceId) {
    return SetBackgroundImage(LoadBitmap(resourceId));
}

bool SkinnedDialog::SetBackgroundImage(const QImage& image) {
    // Dropping the alpha channel makes the skin opaque, as the opaque-paint attribute below
    // demands.
    skin_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    composed_ = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, !skin_.isNull());
    update();
    return !skin_.isNull();
}

void SkinnedDialog::SetCornerSize(int width, int height) {
    cornerWidth_ = width;
    cornerHeight_ = height;
    if (!skin_.isNull())
        UpdateRegion();
}

void SkinnedDialog::ComposeBackground() {
    const QSize size = this->size();
    composed_ = QPixmap(size);
    // The pieces leave the last column and row and the middle undrawn; they get the skin's
    // outermost colour instead of whatever the pixmap happened to hold.
    composed_.fill(QColor(skin_.pixel(skin_.width() - 1, skin_.height() - 1)));
    QPainter p(&composed_);
    // Nearest-neighbour stretching keeps the skin's one-pixel lines sharp.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const SkinPiece& piece : SkinPieces(size, skin_.size())) {
        // Edges have no length when the client is no larger than the bitmap, and a bitmap under
        // ten pixels wide or high gives an empty tenth as source.
        if (piece.dest.width() <= 0 || piece.dest.height() <= 0 || piece.source.isEmpty())
            continue;
        p.drawImage(piece.dest, skin_, piece.source);
    }
}

void SkinnedDialog::paintEvent(QPaintEvent* event) {
    if (skin_.isNull()) {
        QDialog::paintEvent(event);
        return;
    }
    if (composed_.size() != size())
        ComposeBackground();
    QPainter p(this);
    p.drawPixmap(event->rect(), composed_, event->rect());
}

void SkinnedDialog::UpdateRegion() {
    if (cornerWidth_ <= 0 && cornerHeight_ <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    // The corner size is the full width and height of the rounding ellipse, so 20 gives a radius
    // of 10.
    path.addRoundedRect(QRectF(rect()), cornerWidth_ / 2.0, cornerHeight_ / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void SkinnedDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (skin_.isNull())
        return;
    composed_ = QPixmap();
    update();
    UpdateRegion();
}

void SkinnedDialog::StartWindowDrag(QMouseEvent* event) {
    dragArmed_ = true;
    dragPressGlobal_ = event->globalPosition().toPoint();
}

void SkinnedDialog::mousePressEvent(QMouseEvent* event) {
    if (dragByClient_ && event->button() == Qt::LeftButton)
        StartWindowDrag(event);
    QDialog::mousePressEvent(event);
}

void SkinnedDialog::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (dragArmed_ && (event->buttons() & Qt::LeftButton) &&
        (global - dragPressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarming first means one press tries the system move only once.
        dragArmed_ = false;
        QWindow* handle = window()->windowHandle();
        if (!handle || !handle->startSystemMove()) {
            // No system move on this platform: follow the pointer ourselves.
            manualDrag_ = true;
            // Measured from the press point, so the first manual move also makes up the distance
            // the pointer has already gone.
            manualDragOffset_ = dragPressGlobal_ - window()->frameGeometry().topLeft();
        }
    }
    if (manualDrag_ && (event->buttons() & Qt::LeftButton))
        window()->move(global - manualDragOffset_);
    QDialog::mouseMoveEvent(event);
}

void SkinnedDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        manualDrag_ = false;
        dragArmed_ = false;
    }
    QDialog::mouseReleaseEvent(event);
}

}  // namespace quillo
