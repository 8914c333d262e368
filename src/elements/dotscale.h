#pragma once
// The stop-name dots on a device whose scale is not a whole number: a
// desktop at 125 % or 150 %, or the board zoomed on such a desktop. Drawn
// pixel by pixel at such a scale, a dot becomes one device pixel here and
// two there, and at 150 % every dot shrinks to a single thin pixel. Here each
// dot becomes a square of whole device pixels, every one of the same size,
// standing where its canvas pixel lands on the device, so the gaps between
// them differ by a pixel at most. At a whole scale z the canvas is simply
// drawn pixel by pixel (a dot of z × z pixels every 2z), and the element does
// that as before.
//
// Pure pictures, made once per canvas and scale and kept, so that a scroll
// step costs a copy as it does at a whole scale.

#include <QImage>
#include <QRgb>

namespace k73 {

// Whether scale (device pixels per pixel of the element) is a whole number,
// to the precision a painter's transform holds it.
bool wholeScale(double scale);

// The side of every dot, in device pixels, at scale: the scale rounded, but
// never so large that two dots two pixels apart would touch; at least 1.
int deviceDotSide(double scale);

// Rows [0, rows) of the canvas at scale, as device pixels: back where no
// dot is lit; each pixel that is not back (a dot) a square of
// deviceDotSide(scale) pixels of its colour with its top-left corner at the
// pixel's place times scale, rounded. The picture is the canvas's width and
// rows times scale, rounded up.
QImage deviceDots(const QImage &canvas, int rows, double scale, QRgb back);

// The same, kept for the canvas (by its cache key), rows, scale and back.
const QImage &deviceDotsKept(const QImage &canvas, int rows, double scale, QRgb back);

} // namespace k73
