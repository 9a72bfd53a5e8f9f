#pragma once
// Double buffer for a paint event: drawing goes to an off-screen pixmap of the clip box, in the
// target's coordinates, and is copied to the target in one transfer when the MemoryDC ends.
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>

class QWidget;

namespace quillo {

class MemoryDC {
public:
    // `fill` is what the pixmap starts as; transparent lets the parent's pixels show through.
    MemoryDC(QWidget* target, const QRect& clip, const QColor& fill = Qt::transparent);
    ~MemoryDC();
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    QPainter& Painter() { return painter_; }
    QPainter* operator->() { return &painter_; }
    const QRect& ClipBox() const { return clip_; }

private:
    QWidget* target_;
    QRect clip_;
    QPixmap pixmap_;
    QPainter painter_;
};

}  // namespace quillo
