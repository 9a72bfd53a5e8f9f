/*
 * Builds the short texts shown over the video and paints them, with the key list, in a widget
 * stacked on its sibling, the video view. Flash keeps a callback that supplies the lines; a
 * repeating timer asks it again through Refresh, and a single-shot timer ends the display through
 * Expire. The lines and the key list live independently, so the widget hides only when neither is
 * left. Changes to either, or to the view's geometry, pass through UpdateMask, which confines the
 * widget to what it paints.
 */
#include "app/OsdOverlay.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/Language.h"
#include "playback/PlayerState.h"
#include "res/strings_main.h"

namespace quillo {

namespace {
constexpr int kRefreshMs = 40;
constexpr int kVolumeSliderMax = 60000;
}  // namespace

// A year of 0 counts as "no time" and gives an empty string rather than 00:00:00.
QString OsdPositionText(const SystemTime& time, int place) {
    if (time.year == 0) return QString();
    QString text = QString::asprintf("%02d:%02d:%02d", time.hour, time.minute, time.second);
    if (place >= 0) text += QStringLiteral(" +%1").arg(place);
    return text;
}

QString OsdStateText(int state, double speed) {
    if (state == kStatePlayReverse) return QString::asprintf("REV x %.1f", speed);
    if (state == kStatePlay) return QString::asprintf("PLAY x %.1f", speed);
    return QString::fromLatin1(PlayerStateLabel(state));
}

QString OsdVolumeText(int volume, bool muted) {
    // Adding half the range before dividing rounds to the nearest percent: 45500 gives (4550000 +
    // 30000) / 60000 = 76, where plain division would give 75. The clamp holds volumes outside the
    // slider's range to 0 or 100.
    const int percent = std::clamp((volume * 100 + kVolumeSliderMax / 2) / kVolumeSliderMax, 0, 100);
    return (muted ? Tr(strings::kOsdVolumeMuted) : Tr(strings::kOsdVolume)).arg(percent);
}

// Being a child of the view's parent puts both widgets in the same coordinates, so the view's
// geometry can be copied as it is.
OsdOverlay::OsdOverlay(QWidget* over) : QWidget(over->parentWidget()), over_(over) {
    over_->installEventFilter(this);
    setGeometry(over_->geometry());
    setObjectName(QStringLiteral("osd"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &OsdOverlay::Refresh);
    expire_.setSingleShot(true);
    connect(&expire_, &QTimer::timeout, this, &OsdOverlay::Expire);
    hide();
}

// The mask is rebuilt as well because font size and margin follow the height. The event is passed
// on, so the view still handles its own move or resize.
bool OsdOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == over_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        setGeometry(over_->geometry());
        UpdateMask();
        if (isVisible()) raise();
    }
    return QWidget::eventFilter(watched, event);
}

// The clock starts before the callback first runs, so LastFlashToPaintMs includes its time.
// Refresh comes before show so that lines and mask are ready for the first paint. Restarting
// expire_ gives a new flash its full duration even while an older one is showing.
void OsdOverlay::Flash(Lines lines, int durationMs) {
    lines_ = std::move(lines);
    sinceFlash_.start();
    flashToPaintMs_ = -1;
    flashPending_ = true;
    Refresh();
    expire_.start(durationMs);
    refresh_.start();
    show();
    raise();
}

// The text matters only when the list is being opened; a shown list is cleared whatever is passed.
// Closing it keeps the widget up while a flash is still running.
void OsdOverlay::ToggleKeyList(const QString& text) {
    keyList_ = keyList_.isEmpty() ? text : QString();
    UpdateMask();
    if (keyList_.isEmpty() && !expire_.isActive()) {
        hide();
        return;
    }
    show();
    raise();
    update();
}

void OsdOverlay::HideKeyList() {
    if (keyList_.isEmpty()) return;
    ToggleKeyList(QString());
}

QFont OsdOverlay::LinesFont() const {
    // Big enough to read from a distance, as a player's OSD is: a twentieth of the video's height.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(16, height() / 20));
    font.setBold(true);
    return font;
}

QRect OsdOverlay::LinesRect(const QStringList& lines) const {
    if (lines.isEmpty()) return QRect();
    const QFont font = LinesFont();
    const QFontMetrics fm(font);
    const int margin = std::max(8, height() / 40);
    int width = 0;
    for (const QString& line : lines) width = std::max(width, fm.boundingRect(line).right() + 1);
    const int h = int(lines.size()) * (fm.ascent() + fm.descent() + fm.leading());
    // The outline reaches a little beyond the letters.
    const int pad = int(std::max(3.0, font.pixelSize() / 6.0)) + 2;
    // Text starts at margin, so the box starts pad before it. At height 480 the font is 24 pixels,
    // margin 12 and pad 4 + 2 = 6, which puts the corner at (6, 6).
    return QRect(margin - pad, margin - pad, width + 2 * pad, h + 2 * pad);
}

void OsdOverlay::UpdateMask() {
    if (!keyList_.isEmpty()) {
        clearMask();
        return;
    }
    const QRect box = LinesRect(shown_);
    // An empty mask would show the whole widget: a pixel stands for nothing shown.
    setMask(box.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(box));
}

// Unchanged lines cause no repaint, so frequent polling costs little while the picture stands
// still.
void OsdOverlay::Refresh() {
    const QStringList lines = lines_ ? lines_() : QStringList();
    if (lines != shown_) {
        shown_ = lines;
        UpdateMask();
        update();
    }
}

void OsdOverlay::Expire() {
    refresh_.stop();
    shown_.clear();
    lines_ = nullptr;
    UpdateMask();
    if (keyList_.isEmpty()) hide();
    update();
}

void OsdOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = LinesFont();
    const QFontMetrics fm(font);
    // This margin and the line step below must match LinesRect, or the mask cuts into the text.
    const int margin = std::max(8, height() / 40);
    const auto drawLines = [&](const QStringList& lines, int x, int y) {
        QPainterPath path;
        for (const QString& line : lines) {
            // addText places text by its baseline, hence the ascent before each line and the rest
            // of the line height after it.
            y += fm.ascent();
            path.addText(x, y, font, line);
            y += fm.descent() + fm.leading();
        }
        // White letters with a dark border stay readable over any picture.
        p.strokePath(path, QPen(QColor(0, 0, 0, 220), std::max(3.0, font.pixelSize() / 6.0), Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
        // Filling after stroking covers the inner half of the border, so the letters keep their
        // full weight.
        p.fillPath(path, Qt::white);
    };
    if (!shown_.isEmpty()) drawLines(shown_, margin, margin);
    if (!keyList_.isEmpty()) {
        QFont small = font;
        small.setPixelSize(std::max(12, height() / 34));
        small.setBold(false);
        const QFontMetrics sm(small);
        // "keys\twhat they do": two columns.
        const QStringList lines = keyList_.split(QLatin1Char('\n'));
        int left = 0, right = 0;
        for (const QString& l : lines) {
            if (!l.contains(QLatin1Char('\t'))) continue;
            left = std::max(left, sm.horizontalAdvance(l.section(QLatin1Char('\t'), 0, 0)));
            right = std::max(right, sm.horizontalAdvance(l.section(QLatin1Char('\t'), 1)));
        }
        const int gap = sm.horizontalAdvance(QStringLiteral("    "));
        // Lines without a tab span both columns and can only widen the box, not move the second
        // column.
        int width = left + gap + right;
        for (const QString& l : lines) {
            if (!l.contains(QLatin1Char('\t'))) width = std::max(width, sm.horizontalAdvance(l));
        }
        const int h = int(lines.size()) * sm.lineSpacing();
        // The lower limit of 0 keeps the first lines visible when the list is taller than the
        // widget.
        const QRect box((this->width() - width) / 2 - margin, std::max(0, (height() - h) / 2 - margin),
                        width + 2 * margin, h + 2 * margin);
        p.fillRect(box, QColor(0, 0, 0, 190));
        p.setFont(small);
        p.setPen(Qt::white);
        int y = box.top() + margin + sm.ascent();
        for (const QString& l : lines) {
            if (l.contains(QLatin1Char('\t'))) {
                p.drawText(box.left() + margin, y, l.section(QLatin1Char('\t'), 0, 0));
                p.drawText(box.left() + margin + left + gap, y, l.section(QLatin1Char('\t'), 1));
            } else {
                p.drawText(box.left() + margin, y, l);
            }
            y += sm.lineSpacing();
        }
    }
    // Only the first paint that has lines is timed; while the callback gives none, the flash stays
    // pending.
    if (flashPending_ && !shown_.isEmpty()) {
        flashPending_ = false;
        flashToPaintMs_ = sinceFlash_.elapsed();
    }
}

}  // namespace quillo
