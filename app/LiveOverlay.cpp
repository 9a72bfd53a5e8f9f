/*
 * Draws up to three lines of outlined text into an image and keeps that image at the top-right
 * corner of another widget. Set stores new texts and has Render rebuild the image, size and
 * position; the event filter calls Render again when the watched widget moves, resizes or is
 * shown. paintEvent only copies the finished image. When every text is empty, the overlay hides
 * and ignores those events.
 */
#include "app/LiveOverlay.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {
// The dot of a camera's recording light, and the warning's amber.
const QColor kRecordingRed(230, 0, 0);
const QColor kStallAmber(255, 200, 0);
}  // namespace

// The overlay shares the parent of the watched widget, so geometry() of that widget can be used
// directly to place it. It starts hidden until Set brings a text.
LiveOverlay::LiveOverlay(QWidget* over) : QWidget(over->parentWidget()), over_(over) {
    over_->installEventFilter(this);
    setObjectName(QStringLiteral("liveIndicators"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

bool LiveOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == over_ && !shown_.Empty()) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                // The letters scale with the video, as in full screen.
                Render();
                break;
            // shown_ is kept, so the next Show event can render the same texts again.
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LiveOverlay::Set(const LiveIndicators& indicators) {
    // Equal texts return early, so a caller may repeat them without a new rendering.
    if (indicators == shown_) return;
    shown_ = indicators;
    if (shown_.Empty()) {
        hide();
        image_ = QImage();
        return;
    }
    Render();
}

// Gives (-1, -1) when no recording is shown; the text is tested first because dot_ keeps its last
// value after the dot is gone.
QPoint LiveOverlay::RecordingDotCentre() const {
    if (shown_.recording.isEmpty() || image_.isNull()) return QPoint(-1, -1);
    return pos() + dot_;
}

void LiveOverlay::Render() {
    const QRect video = over_->geometry();
    QFont font(QStringLiteral("DejaVu Sans"));
    // A little smaller than the on-screen display's lines, which it must not crowd.
    font.setPixelSize(std::max(14, video.height() / 26));
    font.setBold(true);
    const QFontMetrics fm(font);
    const int margin = std::max(6, video.height() / 48);
    const int dotSize = fm.ascent() * 3 / 4;
    const int gap = fm.horizontalAdvance(QLatin1Char(' '));

    struct Line {
        QString text;
        QColor colour;
        bool dot;
    };
    std::vector<Line> lines;
    if (!shown_.recording.isEmpty()) lines.push_back({shown_.recording, Qt::white, true});
    if (!shown_.stall.isEmpty()) lines.push_back({shown_.stall, kStallAmber, false});
    if (!shown_.reconnects.isEmpty()) lines.push_back({shown_.reconnects, Qt::white, false});

    const int outline = std::max(3, font.pixelSize() / 6);
    int width = 0;
    for (const Line& l : lines) width = std::max(width, fm.horizontalAdvance(l.text) + (l.dot ? dotSize + gap : 0));
    width += 2 * outline;
    const int height = int(lines.size()) * fm.lineSpacing() + 2 * outline;

    // The image has device pixels but is painted in logical ones: at a ratio of 1.5, a width of
    // 101 needs 152 pixels, rounded up so that no edge is cut.
    const qreal ratio = devicePixelRatioF();
    image_ = QImage(QSize(int(std::ceil(width * ratio)), int(std::ceil(height * ratio))), QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen border(QColor(0, 0, 0, 220), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    int y = outline;
    for (const Line& l : lines) {
        // Right-aligned, so the lines keep to the corner as their lengths change.
        int x = width - outline - fm.horizontalAdvance(l.text);
        if (l.dot) {
            // Centres the dot on the full letter height: ascent 17 and descent 4 give a size of 12
            // and a top offset of 4.
            const QRect dot(x - gap - dotSize, y + (fm.ascent() - dotSize) / 2 + fm.descent() / 2, dotSize, dotSize);
            p.setPen(QPen(QColor(0, 0, 0, 220), 2));
            p.setBrush(kRecordingRed);
            p.drawEllipse(dot);
            dot_ = dot.center();
        }
        QPainterPath path;
        path.addText(x, y + fm.ascent(), font, l.text);
        // The stroke lies half inside the letters, so the fill must come after it.
        p.strokePath(path, border);
        p.fillPath(path, l.colour);
        y += fm.lineSpacing();
    }
    p.end();

    // QRect::right() is x + width - 1, hence the 1 added.
    setGeometry(video.right() + 1 - margin - width, video.top() + margin, width, height);
    // Nothing over a video view that is itself hidden.
    setVisible(!over_->isHidden());
    raise();
    update();
}

void LiveOverlay::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

}  // namespace quillo
