/*
 * Paints three small widgets by hand: a one-line text over its parent's picture, a status line
 * composed of cells from a bitmap strip, and a two-coloured progress bar. Setters store a value
 * and ask for a repaint, and the paint handlers work out positions and sizes from that stored
 * state. Two expensive results are cached, the copied parent background and the recoloured strip,
 * and whatever makes one stale has to invalidate it. The status line and the progress bar keep
 * their geometry in separate functions, which painting calls too, so drawing and measuring agree.
 */
#include "controls/Statics.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "controls/MemoryDC.h"
#include "controls/Resources.h"

namespace quillo {

// ---- TransparentStatic ----------------------------------------------------------------------

TransparentStatic::TransparentStatic(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the widget before a paint, so paintEvent has to cover every pixel
    // itself; drawing the full-size background copy first does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TransparentStatic::SetText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // The old text goes away under the kept background before the new one is drawn.
    repaint();
}

void TransparentStatic::SetTextColor(const QColor& colour) {
    textColour_ = colour;
    update();
}

void TransparentStatic::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void TransparentStatic::RefreshBackground() {
    // A null pixmap marks the copy as stale; paintEvent takes a new one when it finds it.
    background_ = QPixmap();
    update();
}

// A copy of another size or from another place would leave a black bar or stale pixels.
void TransparentStatic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RefreshBackground();
}

void TransparentStatic::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RefreshBackground();
}

void TransparentStatic::paintEvent(QPaintEvent*) {
    // The size is compared as well as the null state, so a copy that does not match the widget is
    // never drawn.
    if (background_.isNull() || background_.size() != size()) {
        QWidget* parent = parentWidget();
        background_ = QPixmap(size());
        // Filled first, because a new QPixmap holds undefined pixels and the parent may not paint
        // all of the area.
        background_.fill(parent ? parent->palette().window().color() : palette().window().color());
        if (parent) {
            // The parent's own picture under us, without its children (we are one of them).
            parent->render(&background_, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
        }
    }
    // Opened only after the copy is complete, so the parent's rendering into the pixmap is over
    // before this widget's own painting starts.
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
    p.setPen(textColour_);
    p.setFont(font());
    p.drawText(rect(), int(alignment_) | Qt::TextSingleLine, text_);
}

// ---- StatusPanel ----------------------------------------------------------------------------

const QColor StatusPanel::kStripDarkBlue{0x17, 0x40, 0x67};
const QColor StatusPanel::kStripLightBlue{0x3f, 0xb5, 0xff};
const QColor StatusPanel::kStripBlack{0x00, 0x00, 0x00};

StatusPanel::StatusPanel(QWidget* parent)
    : QWidget(parent), colourMap_{kStripDarkBlue, kStripLightBlue, kStripBlack} {
    // Trebuchet MS is narrow; where it is missing a condensed face keeps "PLAY x 2.0" inside its
    // 100-pixel field.
    font_.setFamilies({QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans Condensed"),
                       QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans")});
    font_.setPixelSize(18);
    font_.setWeight(QFont::DemiBold);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The fixed position holds while the state text is at most 92 pixels wide, as 32 + 92 + 8 = 132. A
// text of 110 pixels moves the time to 32 + 110 + 8 = 150. The width is measured in the unshrunk
// panel font.
int StatusPanel::TimeTextLeft() const {
    // The time keeps its place while the state text fits; a longer one ("PLAY x 128.0", or a wider
    // fallback face) pushes it right instead of running into it.
    const int stateWidth = QFontMetrics(font_).horizontalAdvance(stateText_);
    return std::max(kTimeTextLeft, kStateTextLeft + stateWidth + kTextGap);
}

// Steps the size down one pixel at a time, first for the height and then, from the size reached,
// for the width. A font that already starts at or below kMinTextPixels is not shrunk, only elided
// if needed.
StatusPanel::FittedText StatusPanel::FitText(const QString& text, int width, int height) const {
    QFont font = font_;
    // pixelSize() is -1 for a font that was set in points; its line height then serves as the
    // starting size.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    const auto fits = [&](bool widthToo) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        return metrics.ascent() + metrics.descent() <= height &&
               (!widthToo || metrics.horizontalAdvance(text) <= width);
    };
    // The height first: every text of the panel has the same line, whatever letters it holds.
    while (pixels > kMinTextPixels && !fits(false)) --pixels;
    while (pixels > kMinTextPixels && !fits(true)) --pixels;
    // Needed when a loop ends at the minimum: the last size tried was 10 while pixels is already
    // 9, so the font still holds the old value.
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return {font, text};
    return {font, metrics.elidedText(text, Qt::ElideRight, std::max(0, width))};
}

void StatusPanel::SetTexts(const QString& stateText, const QString& timeText) {
    stateText_ = stateText;
    timeText_ = timeText;
    update();
}

void StatusPanel::SetConnectionState(int state) {
    connectionState_ = state;
    update();
}

void StatusPanel::SetPlayerState(int state) {
    playerState_ = state;
    update();
}

// A kind other than the two constants leaves only the background fill visible.
void StatusPanel::SetPanelKind(int kind) {
    panelKind_ = kind;
    update();
}

void StatusPanel::SetStripBitmap(int resourceId) {
    stripId_ = resourceId;
    SetStripImage(LoadBitmap(resourceId));
}

void StatusPanel::SetStripImage(const QImage& strip) {
    // RGB32 keeps a pixel as 0xffRRGGBB, the form QColor::rgb() returns, so MappedStrip can walk
    // the lines as QRgb and compare whole values. A null image clears the strip, and nothing is
    // copied from it afterwards.
    strip_ = strip.isNull() ? QImage() : strip.convertToFormat(QImage::Format_RGB32);
    mappedValid_ = false;
    update();
}

void StatusPanel::SetChannelMask(int index, std::uint16_t mask) {
    // Callers count masks from 1 while the array counts from 0; an index outside 1 to 5 is ignored
    // here and reads as 0 in ChannelMask.
    if (index < 1 || index > 5)
        return;
    masks_[index - 1] = mask;
    update();
}

std::uint16_t StatusPanel::ChannelMask(int index) const {
    return index >= 1 && index <= 5 ? masks_[index - 1] : 0;
}

void StatusPanel::SetColourMap(const QColor& darkBlue, const QColor& lightBlue, const QColor& black) {
    colourMap_ = {darkBlue, lightBlue, black};
    mappedValid_ = false;
    update();
}

void StatusPanel::SetTextColor(const QColor& colour) {
    textColour_ = colour;
    update();
}

void StatusPanel::SetPanelFont(const QFont& font) {
    font_ = font;
    update();
}

// The result is the top pixel row of a 16-pixel icon in the strip's first column, not an icon
// number. Unknown states fall back to the icon at row 0.
int StatusPanel::StateIconRow(int playerState) {
    switch (playerState) {
    case 2:
    case 4: return 16;
    case 3:
    case 5: return 32;
    case 6: return 48;
    case 7: return 80;
    case 0:
    case 1: return 64;
    default: return 0;
    }
}

// The order of the tests is the priority. Mask 1, or a connection state other than 3, beats
// everything; then mask 4, then masks 2 and 3 together, then either alone. With state 3 and only
// masks 2 and 3 set to 0b0010, channel 1 gives bit 2 and row 64, while channel 0 gives row 16.
int StatusPanel::ChannelCellRow(int channel) const {
    const unsigned bit = 1u << channel;
    if ((masks_[0] & bit) || connectionState_ != 3)
        return 0;
    if (masks_[3] & bit)
        return 80;
    if ((masks_[2] & bit) && (masks_[1] & bit))
        return 64;
    if (masks_[2] & bit)
        return 32;
    if (masks_[1] & bit)
        return 48;
    return 16;
}

int StatusPanel::LastIndicatorRow() const {
    if (connectionState_ != 3)
        return 0;
    // Only bit 0 of mask 5 counts here; the other masks play no part.
    return (masks_[4] & 1) ? 32 : 16;
}

// The strip with its three key colours replaced exactly, as the mapped-bitmap loader does; kept
// until the strip or the map changes.
const QImage& StatusPanel::MappedStrip() {
    if (!mappedValid_) {
        // The copy shares its pixels with strip_ until scanLine() detaches it. strip_ therefore
        // keeps the original key colours, and a later colour map starts from them again.
        mapped_ = strip_;
        const QRgb from[3] = {kStripDarkBlue.rgb(), kStripLightBlue.rgb(), kStripBlack.rgb()};
        const QRgb to[3] = {colourMap_[0].rgb(), colourMap_[1].rgb(), colourMap_[2].rgb()};
        // With the default map nothing changes, so the pixel loop and the deep copy are both
        // skipped.
        if (from[0] != to[0] || from[1] != to[1] || from[2] != to[2]) {
            for (int y = 0; y < mapped_.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(mapped_.scanLine(y));
                for (int x = 0; x < mapped_.width(); ++x) {
                    for (int k = 0; k < 3; ++k) {
                        if (line[x] == from[k]) {
                            line[x] = to[k];
                            // Each pixel is replaced at most once. If dark blue maps to black and
                            // black to white, a dark blue pixel stays black instead of going on to
                            // white.
                            break;
                        }
                    }
                }
            }
        }
        mappedValid_ = true;
    }
    return mapped_;
}

void StatusPanel::SetLiveTexts(const QString& recording, const QString& live) {
    if (recording == liveRecording_ && live == live_) return;
    liveRecording_ = recording;
    live_ = live;
    update();
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colourMap_[2]);
    const QImage& strip = MappedStrip();
    // A source row below the strip (connection states above 5) draws nothing: the background stays.
    auto copy = [&](int dx, int dy, int sx, int sy, int w, int h) {
        if (strip.isNull() || sy + h > strip.height() || sx + w > strip.width() || sy < 0)
            return;
        p.drawImage(QPoint(dx, dy), strip, QRect(sx, sy, w, h));
    };
    if (panelKind_ == kNetworkPanel) {
        // Network cells lie 16 pixels further right in the strip than on the panel, since the
        // first 16 columns hold the player icons. State 3 takes its label from row 48.
        copy(0, 0, 16, connectionState_ * 16, 102, 16);
        for (int n = 0; n < 4; ++n)
            copy(112 + 24 * n, 0, 128 + 24 * n, ChannelCellRow(n), 24, 16);
        copy(340, 0, 356, LastIndicatorRow(), 21, 16);
        // Smaller than the player's time: two short lines' worth share the panel's free space.
        QFont small = font_;
        small.setPixelSize(11);
        small.setBold(false);
        p.setFont(small);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        if (!liveRecording_.isEmpty()) {
            // Without a pen the dot gets no outline; the pen is set again before the text.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE0, 0x20, 0x20));
            p.drawEllipse(QRect(214, 4, 8, 8));
            p.setPen(textColour_);
            p.drawText(QRect(226, 0, 336 - 226, 16), flags, liveRecording_);
        }
        p.setPen(textColour_);
        // The width is held at 0 when the panel is narrower than 366 pixels.
        p.drawText(QRect(366, 0, std::max(0, width() - 366), 16), flags, live_);
    } else if (panelKind_ == kPlayerPanel) {
        const QRect client = rect();
        copy(client.left() + 4, client.top(), 0, StateIconRow(playerState_), 16, 16);
        p.setPen(textColour_);
        // Top-aligned on purpose: the panel is one line high and the text starts at its top.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        const int timeLeft = client.left() + TimeTextLeft();
        const auto draw = [&](const QRect& box, const QString& text) {
            const FittedText fitted = FitText(text, box.width(), box.height());
            p.setFont(fitted.font);
            p.drawText(box, flags, fitted.text);
        };
        // This box is always at least as wide as the state text in the panel font, because
        // TimeTextLeft makes room for it. The state text therefore shrinks only for height, and
        // the time text takes what width is left.
        draw(QRect(client.left() + kStateTextLeft, client.top(), timeLeft - client.left() - kStateTextLeft,
                   client.height()),
             stateText_);
        // QRect::right() is the last pixel inside, hence the + 1: a 300-pixel panel with the time
        // at 132 leaves 168.
        draw(QRect(timeLeft, client.top(), std::max(0, client.right() + 1 - timeLeft), client.height()), timeText_);
    }
}

// ---- TextProgressCtrl -----------------------------------------------------------------------

TextProgressCtrl::TextProgressCtrl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The fraction of the range is cut down to whole pixels: position 33 of 0 to 100 on a 250-pixel
// widget gives 82. An empty or reversed range gives 0 and avoids dividing by zero.
int TextProgressCtrl::BarWidth() const {
    if (maximum_ <= minimum_)
        return 0;
    const double f = double(position_ - minimum_) / double(maximum_ - minimum_);
    return int(f * width());
}

int TextProgressCtrl::SetPos(int position) {
    const int old = position_;
    position_ = position;
    const int bar = BarWidth();
    if (bar != lastBarWidth_) {
        lastBarWidth_ = bar;
        // repaint() draws before returning, so the bar moves even while the caller keeps the event
        // loop busy.
        if (isVisible())
            repaint();
        else
            update();
    }
    return old;
}

void TextProgressCtrl::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // No position inside the range gives a width of -1, so the next SetPos repaints even if the
    // bar comes out equally wide.
    lastBarWidth_ = -1;
    update();
}

void TextProgressCtrl::SetText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    update();
}

void TextProgressCtrl::SetShowText(bool on) {
    showText_ = on;
    update();
}

void TextProgressCtrl::SetTextColors(const QColor& overBackground, const QColor& overBar) {
    textBackColour_ = overBackground;
    textBarColour_ = overBar;
    update();
}

QString TextProgressCtrl::DisplayText() const {
    if (!text_.isEmpty())
        return text_;
    if (maximum_ <= minimum_)
        return QString();
    const double f = double(position_ - minimum_) / double(maximum_ - minimum_);
    // Only %1 is replaced; the last percent sign is printed. Position 7 of 0 to 8 shows 87%.
    return QStringLiteral("%1%").arg(int(f * 100));
}

void TextProgressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lastBarWidth_ = -1;
}

void TextProgressCtrl::paintEvent(QPaintEvent* event) {
    if (minimum_ >= maximum_)
        return;
    MemoryDC dc(this, event->rect());
    QPainter& p = dc.Painter();
    const QRect client = rect();
    const QRect bar(client.left(), client.top(), BarWidth(), client.height());
    // Starts right after the bar: 82 of 200 pixels filled leaves 118 from x = 82. For an empty bar
    // right() is left() - 1, so the rest covers everything.
    const QRect rest(bar.right() + 1, client.top(), client.width() - bar.width(), client.height());
    p.fillRect(bar, barColour_);
    p.fillRect(rest, backColour_);
    if (!showText_)
        return;
    const QString text = DisplayText();
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    p.setFont(font());
    p.save();
    // The same text is drawn twice in the same rectangle, clipped to the bar and then to the rest,
    // so a letter across the edge changes colour exactly there. Both calls must keep the same
    // rectangle, font and flags.
    p.setClipRect(bar);
    p.setPen(textBarColour_);
    p.drawText(client, flags, text);
    p.restore();
    p.setClipRect(rest);
    p.setPen(textBackColour_);
    p.drawText(client, flags, text);
}

}  // namespace quillo
