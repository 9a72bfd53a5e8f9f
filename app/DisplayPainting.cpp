/*
 * Draws the display model's slots with a QPainter: the picture or a black slot with the logo, the
 * OSD line on top, and black wherever no slot was painted. PaintDisplay does the whole pass under
 * the model's lock, while the font, outline and logo helpers can be used apart from it. The logo
 * has to be loaded first, as LoadModelLogo reports its size to the model and PaintDisplay takes
 * the image as an argument.
 */
#include "app/DisplayPainting.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "controls/Resources.h"

namespace quillo {

namespace {

// Built from the size because QRect's own right and bottom lie one pixel inside the edge.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QColor ToQColor(Colour c) { return QColor(ColourRed(c), ColourGreen(c), ColourBlue(c)); }

}  // namespace

QFont MakeOsdFont(const OsdFont& osd) {
    QFont font(QString::fromStdString(osd.face));
    font.setPixelSize(osd.height > 0 ? osd.height : 16);
    // A weight of 0 or less means normal, 400; the clamp keeps to the range Qt accepts.
    font.setWeight(QFont::Weight(std::clamp(osd.weight > 0 ? osd.weight : 400, 1, 1000)));
    font.setItalic(osd.italic);
    // Stretch is a percentage, with a width of half the height as 100: width 8 at height 16 gives
    // 100, width 12 gives 150.
    if (osd.width > 0) font.setStretch(std::clamp(osd.width * 200 / (osd.height > 0 ? osd.height : 16), 1, 4000));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void DrawOsdLine(QPainter& painter, const QString& text, int x, int y, const QColor& colour, const QColor& outline) {
    // drawText wants the baseline, while y is the top of the text.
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
        // Stored before loading, so a bitmap that fails to load is not tried again at the next
        // paint. Both cache variables must outlive the call.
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

    // Held until the slots are drawn, because the images below use the model's pixel memory
    // without copying it.
    auto lock = model.Lock();
    // What the slots leave uncovered (the remainder of the integer grid) stays black.
    QRegion uncovered(exposed);
    for (int j = 0; j < model.SlotCountLocked(); ++j) {
        if (!model.SlotVisible(j)) continue;
        const QRect slot = ToQRect(model.SlotRect(j));
        if (slot.isEmpty() || !exposed.intersects(slot)) continue;
        // Only painted slots are taken out; a hidden one stays in the region and is blackened at
        // the end.
        uncovered -= slot;
        const int w = model.SlotImageWidth(j);
        const int h = model.SlotImageHeight(j);
        if (model.SlotHasPicture(j) && w > 0 && h > 0) {
            // Blue, green, red, unused in memory: Qt's 32-bit RGB on a little-endian
            // machine, drawn without a conversion; a slot the picture's size is a plain copy.
            const QImage image(model.SlotRgb(j), w, h, w * DisplayWindow::kSlotRgbBytesPerPixel,
                               QImage::Format_RGB32);
            const QRect picture = ToQRect(model.PictureRect(j));
            // With the shape kept, the bars beside or above and below the picture are black.
            if (picture != slot) painter.fillRect(slot, Qt::black);
            if (picture.size() == image.size()) painter.drawImage(picture.topLeft(), image);
            else painter.drawImage(picture, image);
        } else {
            painter.fillRect(slot, Qt::black);
            if (!logo.isNull()) {
                painter.save();
                // Keeps a logo larger than its slot out of the neighbouring ones.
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

}  // namespace quillo
