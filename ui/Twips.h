#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window layouts are given in twips (1/1440 inch). They are converted once,
// at the screen's logical DPI (15 twips a pixel at 96 dpi).
namespace Twips {

int toPixels(int twips);
QPoint point(int x, int y);
QSize size(int width, int height);
QRect rect(int x, int y, int width, int height);

// For tests and for screens other than the primary one: the DPI in force.
double logicalDpi();

} // namespace Twips
