/*
 * Turns mouse, keyboard and focus events into a few state flags, and paints whichever picture
 * CurrentImage derives from them. SetStrip cuts the source image into four ready pixmaps up front,
 * so painting only picks one and adds edge, focus frame and text. Mouse and space bar follow the
 * same path: press shows the button down, release applies the check rule and then emits Clicked.
 * Losing the focus or being disabled drops a mouse press in progress without a click.
 */
#include "controls/BitmapButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include "controls/Resources.h"

namespace quillo {

BitmapButton::BitmapButton(int controlId, QWidget* parent, ButtonKind kind)
    : QWidget(parent), controlId_(controlId), kind_(kind) {
    // Moves must arrive with no button held, because mouseMoveEvent is what sets the hot state.
    setMouseTracking(true);
    // Clicking a button must not take the keyboard from the window (its keys drive the player).
    setFocusPolicy(Qt::TabFocus);
    textColour_ = palette().color(QPalette::ButtonText);
}

void BitmapButton::SetKind(ButtonKind kind) {
    kind_ = kind;
    // A push button is never checked, and CurrentImage would otherwise keep showing the pressed
    // image.
    if (kind_ == ButtonKind::Push)
        checked_ = false;
    update();
}

bool BitmapButton::SetBitmap(int resourceId, bool drawEdge, int focusInset, bool fiveImages) {
    return SetStrip(LoadBitmap(resourceId), drawEdge, focusInset, fiveImages);
}

// Returns false for a null image and leaves the button without pictures; the widget keeps its size
// then, and edge and text are still painted.
bool BitmapButton::SetStrip(const QImage& stripIn, bool drawEdge, int focusInset, bool fiveImages) {
    drawEdge_ = drawEdge;
    focusInset_ = focusInset < 0 ? 0 : focusInset;
    fiveImages_ = fiveImages;
    // Old images go first, so a failed load cannot leave the previous strip on show.
    for (QPixmap& image : images_)
        image = QPixmap();
    if (stripIn.isNull()) {
        imageSize_ = QSize();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        update();
        return false;
    }
    const QImage strip = stripIn.convertToFormat(QImage::Format_RGB32);
    // Integer division drops leftover columns on the right: a strip 203 wide with five images
    // gives 40 per image.
    const int w = strip.width() / (fiveImages ? 5 : 4);
    const int h = strip.height();
    imageSize_ = QSize(w, h);
    // The mask turns into alpha: the XOR-AND-XOR blit of a binary mask shows the image where the
    // mask is black and the background where it is white, which is plain alpha blending.
    QImage mask;
    if (fiveImages)
        mask = strip.copy(4 * w, 0, w, h);
    for (int i = 0; i < 4; ++i) {
        QImage frame = strip.copy(i * w, 0, w, h);
        if (fiveImages) {
            // RGB32 has no usable alpha, so the frame needs ARGB32 before pixels can be cleared.
            frame = frame.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
                const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    // Mid-grey and brighter counts as white. Zero is a fully transparent pixel,
                    // and the others keep the full alpha they got from the conversion.
                    if (qGray(m[x]) >= 128)
                        line[x] = 0;
                }
            }
        }
        images_[i] = QPixmap::fromImage(frame);
    }
    // Without a mask the image covers the whole button.
    setAttribute(Qt::WA_OpaquePaintEvent, !fiveImages);
    resize(w, h);
    update();
    return true;
}

void BitmapButton::SetTooltip(const QString& text) {
    if (!text.isEmpty())
        setToolTip(text);
}

void BitmapButton::SetText(const QString& text) {
    text_ = text;
    update();
}

void BitmapButton::SetTextColor(const QColor& colour) {
    textColour_ = colour;
    update();
}

// Changes the state without emitting Clicked, so an owner can call it from a Clicked handler.
void BitmapButton::SetCheck(bool checked) {
    checked_ = kind_ == ButtonKind::Push ? false : checked;
    // Only checking reaches the siblings; unchecking a radio button leaves its group with none
    // checked. The events are posted, so the others stay checked until the event loop delivers
    // them. Qt takes ownership of each event.
    if (kind_ == ButtonKind::Radio && checked_ && parentWidget()) {
        for (QObject* child : parentWidget()->children()) {
            auto* other = qobject_cast<BitmapButton*>(child);
            if (other && other != this && other->kind_ == ButtonKind::Radio && other->group_ == group_)
                QCoreApplication::postEvent(other, new QEvent(QEvent::Type(kGroupUncheckEvent)));
        }
    }
    update();
}

// The order sets the priority: disabled wins over everything, and a checked button shows pressed
// even under the pointer.
int BitmapButton::CurrentImage() const {
    if (!isEnabled())
        return kDisabledImage;
    if (shownPressed_ || checked_)
        return kPressedImage;
    return hot_ ? kHotImage : kNormalImage;
}

bool BitmapButton::event(QEvent* e) {
    if (e->type() == kGroupUncheckEvent) {
        // Clears the flag directly instead of through SetCheck. The event is consumed whether or
        // not the button was checked.
        if (checked_) {
            checked_ = false;
            update();
        }
        return true;
    }
    return QWidget::event(e);
}

void BitmapButton::SetShownPressed(bool pressed) {
    if (pressed == shownPressed_)
        return;
    shownPressed_ = pressed;
    update();
}

// Runs before Clicked in both release handlers, so a slot reading GetCheck sees the new state.
// Clicking a checked radio button keeps it checked.
void BitmapButton::ApplyCheckRule() {
    if (kind_ == ButtonKind::CheckBox)
        SetCheck(!checked_);
    else if (kind_ == ButtonKind::Radio)
        SetCheck(true);
}

void BitmapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int image = CurrentImage();
    if (!images_[image].isNull())
        p.drawPixmap(0, 0, images_[image]);
    // Keeps text two pixels clear of the focus frame: with an inset of 3, a button 80 wide leaves
    // 70 for text.
    const QRect textRect = rect().adjusted(focusInset_ + 2, 0, -(focusInset_ + 2), 0);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    p.setFont(font());
    if (image == kDisabledImage) {
        if (drawEdge_)
            qDrawShadePanel(&p, rect(), palette(), false, 1);
        if (!text_.isEmpty()) {
            // Embossed: highlight first, grey text one pixel up and to the left.
            p.setPen(palette().color(QPalette::Light));
            p.drawText(textRect, flags, text_);
            p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
            p.drawText(textRect.translated(-1, -1), flags, text_);
        }
        // A disabled button gets neither focus frame nor shifted text.
        return;
    }
    // True for checked buttons as well, so they keep the sunken edge and the text moved by one
    // pixel.
    const bool down = image == kPressedImage;
    if (drawEdge_)
        qDrawShadePanel(&p, rect(), palette(), down, 1);
    if (hasFocus() && focusInset_ > 0) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(focusInset_, focusInset_, -focusInset_, -focusInset_);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
    if (!text_.isEmpty()) {
        p.setPen(textColour_);
        p.drawText(down ? textRect.translated(1, 1) : textRect, flags, text_);
    }
}

void BitmapButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    hot_ = false;
    tracking_ = true;
    SetShownPressed(true);
    // Needed as well as SetShownPressed, which does nothing if the space bar already holds the
    // button down.
    update();
}

void BitmapButton::mouseMoveEvent(QMouseEvent* event) {
    // Qt keeps sending moves to the pressed widget outside its area, so dragging off raises the
    // button and dragging back lowers it again.
    if (tracking_) {
        SetShownPressed(rect().contains(event->position().toPoint()));
        return;
    }
    if (!hot_) {
        hot_ = true;
        update();
    }
}

void BitmapButton::mouseReleaseEvent(QMouseEvent* event) {
    // Without tracking_ the press was cancelled or began elsewhere, so this release is no click.
    if (event->button() != Qt::LeftButton || !tracking_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    // State is settled before Clicked goes out, so a slot sees the button at rest.
    tracking_ = false;
    SetShownPressed(false);
    if (inside) {
        ApplyCheckRule();
        emit Clicked(controlId_);
    }
}

void BitmapButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press, as for the framework's buttons.
    mousePressEvent(event);
}

void BitmapButton::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QWidget::leaveEvent(event);
}

void BitmapButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out here and on release, so holding the space bar gives one click, not a
    // series.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceDown_ = true;
        SetShownPressed(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BitmapButton::keyReleaseEvent(QKeyEvent* event) {
    // spaceDown_ shows that the press was received here and the focus has not been lost since.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && spaceDown_) {
        spaceDown_ = false;
        SetShownPressed(false);
        ApplyCheckRule();
        emit Clicked(controlId_);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Cancels a held press; the release that follows finds its flag cleared and emits nothing.
void BitmapButton::focusOutEvent(QFocusEvent* event) {
    tracking_ = false;
    spaceDown_ = false;
    SetShownPressed(false);
    QWidget::focusOutEvent(event);
}

void BitmapButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // The flags are reset so that enabling the button later does not bring back an old hot or
        // pressed look.
        if (!isEnabled()) {
            tracking_ = false;
            hot_ = false;
            shownPressed_ = false;
        }
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace quillo
