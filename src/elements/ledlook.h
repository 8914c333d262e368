#pragma once
// The LED look of the zoomed board, for video: the stop-name display's dots
// drawn round with a soft glow, the fare digits' lit segments with a slight
// bloom and their unlit segments barely visible, as an LED board behind
// smoked acrylic shows them. It takes effect only at a zoom of 2 and more
// (at zoom 1 a dot is one pixel); the plain look, the default, is untouched.
// Pure pictures, drawn once per picture and zoom and kept, so that a scroll
// costs a copy as in the plain look.

#include "elements/degitrender.h"

#include <QImage>
#include <QPainter>
#include <QRgb>

namespace k73 {

// The look chosen for this run (plain unless set).
bool ledLook();
void setLedLook(bool on);

// The zoom at which an element paints with painter in the LED look: the
// painter's scale when the LED look is chosen and the scale is 2 or more,
// else 0 (paint plainly).
int ledZoom(const QPainter &painter);

// The stop-name canvas at zoom times its size: back where no dot is lit,
// each lit pixel (a dot; dots stand two pixels apart) a round dot of its
// colour with a soft glow around it.
QImage ledDots(const QImage &canvas, int zoom, QRgb back);
// A digit element of size drawn as props and pen say, at zoom times its
// size: the unlit "8" dimmed nearly to the background, the lit segments
// crisp with a slight bloom around them.
QImage ledSegments(const DegitProps &props, const DegitPen &pen, QSize size, int zoom);

// The same, kept for the picture (by its cache key) and zoom.
const QImage &ledDotsKept(const QImage &canvas, int zoom, QRgb back);
// (surface: the element's plain picture, which changes with every drawing.)
const QImage &ledSegmentsKept(const QImage &surface, const DegitProps &props, const DegitPen &pen, int zoom);

} // namespace k73
