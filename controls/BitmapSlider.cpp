/*
 * Maps a value range onto horizontal pixels and back, and draws a track and thumb from bitmaps at
 * the resulting place. PositionToPixel gives the thumb's centre for painting and hit testing,
 * while ValueAt reverses it for dragging; both use the same margins, thumb width and TrackWidth,
 * so a change to one must be matched in the other. Mouse input passes through DragTo, which posts
 * PositionChanging, and the end of a drag or a handled key posts PositionChanged. The setters
 * repaint but send no signal.
 */
#include "controls/BitmapSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

#include "controls/MemoryDC.h"
#include "controls/Resources.h"

namespace quillo {

namespace {

// A bitmap with its transparent colour turned into alpha (the mask of the bitmap).
QPixmap Prepare(const QImage& source, bool transparent, std::uint32_t colour, int x, int y) {
    // Brings every source to one layout with alpha 0xFF, so the pixels can be compared as plain
    // 32-bit values.
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (!transparent)
        return QPixmap::fromImage(image);
    QRgb key;
    if (colour == kColourFromPixel) {
        // A sample point outside the bitmap falls back to the top left pixel.
        key = image.valid(x, y) ? image.pixel(x, y) : image.pixel(0, 0);
    } else {
        // Red is in the low byte, the reverse of QRgb: 0x000080FF gives red 255, green 128, blue
        // 0.
        key = qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    }
    // The converted pixels carry alpha 0xFF, so a key without it would match nothing.
    key |= 0xFF000000u;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < image.height(); ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            // Only exact matches become transparent; a shade that is off by one stays visible.
            if (line[col] == key)
                line[col] = 0;
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

BitmapSlider::BitmapSlider(int controlId, QWidget* parent) : QWidget(parent), controlId_(controlId) {
    // Takes the focus by click as well as by Tab, so the arrow keys work right after a drag.
    setFocusPolicy(Qt::StrongFocus);
    width_ = width();
    height_ = height();
}

BitmapSlider::~BitmapSlider() = default;

// The minimum is tested last and so wins in a reversed range: with minimum 10 and maximum 5, 7
// becomes 5 and then 10.
int BitmapSlider::Clamp(int p) const {
    if (p > maximum_)
        p = maximum_;
    if (p < minimum_)
        p = minimum_;
    return p;
}

// Leaves position_ as it is; a value outside the new range is brought in by the next SetPos or
// handled key.
void BitmapSlider::SetRange(int minimum, int maximum, bool redraw) {
    minimum_ = minimum;
    maximum_ = maximum;
    if (redraw)
        update();
}

void BitmapSlider::SetPos(int position) {
    position_ = Clamp(position);
    update();
}

void BitmapSlider::SetMargins(int left, int top, int right, int bottom) {
    marginLeft_ = left;
    marginTop_ = top;
    marginRight_ = right;
    marginBottom_ = bottom;
    update();
}

void BitmapSlider::SetDrawFocus(bool on, bool redraw) {
    drawFocus_ = on;
    if (redraw)
        update();
}

void BitmapSlider::SetRemeasureWidth(bool on) {
    remeasureWidth_ = on;
    // Mouse arithmetic and painting may come before any resize, so the current width is taken at
    // once.
    if (on)
        width_ = width();
    update();
}

void BitmapSlider::SetTooltip(const QString& text) {
    if (!text.isEmpty())
        setToolTip(text);
}

// Id 0 removes the track and counts as success. If the main bitmap fails to load, the old track
// stays; if only the active one fails, the track is cleared. Both cases return false.
bool BitmapSlider::SetChannelBitmaps(int id, int activeId, bool transparent, std::uint32_t colour, int x, int y) {
    if (id == 0) {
        ClearChannel();
        return true;
    }
    const QImage channel = LoadBitmap(id);
    if (channel.isNull())
        return false;
    QImage active;
    if (activeId != 0) {
        active = LoadBitmap(activeId);
        if (active.isNull()) {
            ClearChannel();
            return false;
        }
    }
    return SetChannelImages(channel, active, transparent, colour, x, y);
}

bool BitmapSlider::SetChannelImages(const QImage& channel, const QImage& active, bool transparent,
                                    std::uint32_t colour, int x, int y) {
    if (channel.isNull()) {
        ClearChannel();
        return false;
    }
    channel_ = Prepare(channel, transparent, colour, x, y);
    // A null active image is allowed and just means the track is drawn in one piece.
    activeChannel_ = active.isNull() ? QPixmap() : Prepare(active, transparent, colour, x, y);
    channelTransparent_ = transparent;
    // An opaque track fills the whole control, so the window behind need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    // The control takes the size of the track bitmap, unlike SetThumbImages, which leaves the
    // widget's size alone.
    width_ = channel.width();
    height_ = channel.height();
    resize(width_, height_);
    update();
    return true;
}

void BitmapSlider::ClearChannel() {
    // With no track, TrackWidth follows the widget's own width from here on.
    channel_ = QPixmap();
    activeChannel_ = QPixmap();
    channelTransparent_ = false;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

// Follows the same rules as SetChannelBitmaps: id 0 clears, a failed main bitmap keeps the old
// thumb, a failed active one clears it.
bool BitmapSlider::SetThumbBitmaps(int id, int activeId, bool transparent, std::uint32_t colour, int x, int y) {
    if (id == 0) {
        ClearThumb();
        return true;
    }
    const QImage thumb = LoadBitmap(id);
    if (thumb.isNull())
        return false;
    QImage active;
    if (activeId != 0) {
        active = LoadBitmap(activeId);
        if (active.isNull()) {
            ClearThumb();
            return false;
        }
    }
    return SetThumbImages(thumb, active, transparent, colour, x, y);
}

bool BitmapSlider::SetThumbImages(const QImage& thumb, const QImage& active, bool transparent, std::uint32_t colour,
                                  int x, int y) {
    if (thumb.isNull()) {
        ClearThumb();
        return false;
    }
    thumb_ = Prepare(thumb, transparent, colour, x, y);
    activeThumb_ = active.isNull() ? QPixmap() : Prepare(active, transparent, colour, x, y);
    thumbTransparent_ = transparent;
    // The width enters all position arithmetic, so a new thumb shifts where each value lies. The
    // active image is taken to share this size.
    thumbWidth_ = thumb.width();
    thumbHeight_ = thumb.height();
    if (channel_.isNull()) {
        width_ = width();
        height_ = height();
    }
    update();
    return true;
}

void BitmapSlider::ClearThumb() {
    thumb_ = QPixmap();
    activeThumb_ = QPixmap();
    thumbTransparent_ = false;
    thumbWidth_ = thumbHeight_ = 0;
    update();
}

// Returns the centre of the thumb, not its left edge. With a track 200 wide, margins of 10, a
// thumb 20 wide and range 0 to 100, the span is 160, so position 25 gives 10 + 40 + 10 = 60.
int BitmapSlider::PositionToPixel(int p) const {
    const int span = TrackWidth() - marginRight_ - thumbWidth_ - marginLeft_;
    // An empty range would divide by zero; there the factor is the distance from the minimum, 0
    // when the position is at it.
    const double f = maximum_ > minimum_ ? (double(p) - minimum_) / (double(maximum_) - minimum_) : double(p) - minimum_;
    return marginLeft_ + int(std::trunc(span * f)) + thumbWidth_ / 2;
}

int BitmapSlider::TrackWidth() const {
    // A re-measuring slider (or one without a track bitmap) is as wide as the widget, also
    // between a resize and the next paint.
    return (remeasureWidth_ || channel_.isNull()) ? width() : width_;
}

void BitmapSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The owner resizes a re-measuring slider; mouse arithmetic must not wait for the next paint.
    if (remeasureWidth_ || channel_.isNull())
        width_ = width();
    if (channel_.isNull())
        height_ = height();
}

void BitmapSlider::paintEvent(QPaintEvent*) {
    if (remeasureWidth_)
        width_ = width();
    const bool enabled = isEnabled();
    // A transparent (or missing) track lets the window behind show; otherwise the background colour.
    const bool seeThrough = channel_.isNull() || channelTransparent_;
    MemoryDC dc(this, rect(), seeThrough ? QColor(Qt::transparent) : palette().color(backgroundRole()));
    QPainter& p = dc.Painter();
    const int px = PositionToPixel(position_);

    if (!channel_.isNull()) {
        // The active image covers the part left of the thumb's centre and the plain one the rest.
        // A disabled slider shows the plain track alone.
        const bool split = !activeChannel_.isNull() && enabled;
        if (!remeasureWidth_) {
            if (!split) {
                p.drawPixmap(0, 0, channel_);
            } else {
                // Clamping keeps both widths from going negative. At px 60 of 200, columns 0 to 59
                // come from the active image and 60 to 199 from the plain one.
                const int cut = std::clamp(px, 0, width_);
                p.drawPixmap(QRect(cut, 0, width_ - cut, height_), channel_, QRect(cut, 0, width_ - cut, height_));
                p.drawPixmap(QRect(0, 0, cut, height_), activeChannel_, QRect(0, 0, cut, height_));
            }
        } else {
            const int h = channel_.height();
            if (!split) {
                p.drawPixmap(QRect(0, 0, width_, h), channel_);
            } else {
                const int cut = std::clamp(px, 0, width_);
                // Here each image is scaled whole into its part, not cropped as above, so its
                // pattern stretches and shrinks as the thumb moves.
                p.drawPixmap(QRect(cut, 0, width_ - cut, h), channel_);
                p.drawPixmap(QRect(0, 0, cut, activeChannel_.height()), activeChannel_);
            }
        }
    }

    // A disabled slider has no thumb. px is the centre, so half the width is taken off to get the
    // left edge.
    if (!thumb_.isNull() && enabled) {
        const QPixmap& image = (dragging_ && !activeThumb_.isNull()) ? activeThumb_ : thumb_;
        p.drawPixmap(px - thumbWidth_ / 2, marginTop_, image);
    }

    if (drawFocus_ && hasFocus() && enabled) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// Queues the signal, so slots run after the current event handler has returned. Id and position
// are copied now, so each signal reports the position of its own moment even if the slider has
// moved on. Qt drops the call if the slider is destroyed first.
void BitmapSlider::Post(bool changed) {
    const int id = controlId_;
    const int pos = position_;
    QMetaObject::invokeMethod(
        this,
        [this, id, pos, changed] {
            if (changed)
                emit PositionChanged(id, pos);
            else
                emit PositionChanging(id, pos);
        },
        Qt::QueuedConnection);
}

// Reverses PositionToPixel for a thumb centre at x, first holding x where the whole thumb fits
// between the margins. With the same numbers as there, x = 60 gives 100 * 40 / 160 = 25, and x =
// 61 gives 25.6, cut to 25.
int BitmapSlider::ValueAt(int x) const {
    const int half = thumbWidth_ / 2;
    const int width = TrackWidth();
    int c = std::min(x, width - half - marginRight_);
    c = std::max(c, marginLeft_ + half);
    const int span = width - marginRight_ - marginLeft_ - thumbWidth_;
    // A track no wider than the thumb has one place only: the minimum.
    const double value =
        span > 0 ? (double(maximum_) - minimum_) * double(c - half - marginLeft_) / double(span) + minimum_ : minimum_;
    // The value is limited while still a double, so the conversion to int cannot overflow.
    return Clamp(int(std::clamp(std::trunc(value), double(minimum_), double(maximum_))));
}

void BitmapSlider::DragTo(int x) {
    const int half = thumbWidth_ / 2;
    const int width = TrackWidth();
    // Takes off the grab offset to turn the pointer place into a thumb centre, then limits it just
    // as ValueAt does, so the comparison below uses a reachable pixel.
    int c = x - dragOffset_;
    c = std::min(c, width - half - marginRight_);
    c = std::max(c, marginLeft_ + half);
    // Compares pixels, not values, so a pointer resting at either end posts nothing. A one-pixel
    // move that truncates to the same value still posts.
    if (c == PositionToPixel(position_))
        return;
    position_ = ValueAt(c);
    update();
    Post(false);
}

void BitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    const int x = event->position().toPoint().x();
    const int px = PositionToPixel(position_);
    // Far from the thumb: the thumb jumps under the pointer; near it: it is held where grabbed.
    dragOffset_ = std::abs(x - px) > thumbWidth_ / 2 ? 0 : x - px;
    DragTo(x);
    // DragTo may return early, yet the active thumb image must appear as soon as the drag starts.
    update();
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isEnabled() || !dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    DragTo(event->position().toPoint().x());
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the repaint so the normal thumb returns. PositionChanged is posted even if
    // the thumb never moved, which marks the end of the drag.
    dragging_ = false;
    update();
    Post(true);
}

void BitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    int p;
    switch (event->key()) {
    // Page Up and the Up arrow lower the value, as the minimum is at the left end.
    case Qt::Key_PageUp: p = position_ - page_; break;
    case Qt::Key_PageDown: p = position_ + page_; break;
    case Qt::Key_End: p = maximum_; break;
    case Qt::Key_Home: p = minimum_; break;
    case Qt::Key_Left:
    case Qt::Key_Up: p = position_ - 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: p = position_ + 1; break;
    // Other keys leave here, so p has a value whenever the code below is reached.
    default: QWidget::keyPressEvent(event); return;
    }
    position_ = Clamp(p);
    update();
    // Each key press, auto-repeat included, is a finished change, posted even when the limit kept
    // the position where it was.
    Post(true);
}

void BitmapSlider::focusInEvent(QFocusEvent* event) {
    // Repaints so that the focus frame appears; focusOutEvent does the same to remove it.
    update();
    QWidget::focusInEvent(event);
}

void BitmapSlider::focusOutEvent(QFocusEvent* event) {
    // Because the flag is cleared here, the later button release is ignored and PositionChanged is
    // not posted twice.
    if (dragging_) {
        // Losing the focus mid-drag (another window took it) ends the drag like a release.
        dragging_ = false;
        Post(true);
    }
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace quillo
