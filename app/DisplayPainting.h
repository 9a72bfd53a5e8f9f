#pragma once
// What the painter view and the accelerated view draw alike: the OSD line, the
// painter path's slots, and the logo. Both views use these; neither includes the other.
#include <QFont>
#include <QImage>
#include <QRegion>

#include "playback/DisplayWindow.h"

class QPainter;

namespace quillo {

// The OSD font as both views draw it. Not antialiased: the accelerated path keys black out of
// its OSD surface, and the two paths should show the same pixels.
QFont MakeOsdFont(const OsdFont& osd);
// The OSD line at its origin (x, y = top of the text): the outline at the eight positions one
// pixel around it, then the text. The caller clips to the OSD box.
void DrawOsdLine(QPainter& painter, const QString& text, int x, int y, const QColor& colour, const QColor& outline);
// The painter path: every visible slot within exposed, and black where the grid leaves gaps.
// Takes the model's lock.
void PaintDisplay(QPainter& painter, DisplayWindow& model, const QRegion& exposed, const QImage& logo);
// The logo bitmap for the model's logo id; reports its size to the model.
QImage LoadModelLogo(DisplayWindow& model, QImage& cached, int& cachedId);

}  // namespace quillo
