/*
 * Gives flicker-free drawing: the constructor opens a painter on a filled off-screen pixmap, and
 * the destructor copies the result to the widget in one step.
 */
#include "controls/MemoryDC.h"

#include <QWidget>

namespace quillo {

MemoryDC::MemoryDC(QWidget* target, const QRect& clip, const QColor& fill)
    : target_(target), clip_(clip.isValid() ? clip : QRect(0, 0, 1, 1)) {
    const qreal ratio = target_->devicePixelRatioF();
    pixmap_ = QPixmap(clip_.size() * ratio);
    pixmap_.setDevicePixelRatio(ratio);
    pixmap_.fill(fill);
    painter_.begin(&pixmap_);
    // Callers draw in widget coordinates; with a clip at (40, 10), that point lands on the
    // pixmap's (0, 0).
    painter_.translate(-clip_.topLeft());
}

MemoryDC::~MemoryDC() {
    painter_.end();
    QPainter screen(target_);
    screen.drawPixmap(clip_.topLeft(), pixmap_);
}

}  // namespace quillo
