#pragma once
// The drawing of the digit element, kept apart from the widget so that it can
// be run and checked without a window: the element's properties go in, the
// picture comes out on a QImage.

#include "elements/segmentfaces.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace k73 {

// Defaults of a new element.
inline constexpr int32_t kDegitBaseForeColor = 9868950;  // unlit: red 150, green 150, blue 150
inline constexpr int32_t kDegitDegitForeColor = 7525112; // lit: red 248, green 210, blue 114
inline constexpr int32_t kDegitBackColor = 8421504;      // red 128, green 128, blue 128
inline constexpr int16_t kDegitKeta = 4;

// The properties that decide the picture.
struct DegitProps {
    int32_t baseForeColor = kDegitBaseForeColor;
    int32_t degitForeColor = kDegitDegitForeColor;
    int16_t fillZero = 0;
    int16_t zeroMode = 0;
    int16_t shift = 0;
    int16_t keta = kDegitKeta;
    int16_t degitSize = 0;
    int16_t degitStyle = 0;
    QVariant value = 0;
    int32_t backColor = kDegitBackColor;
    // 0: every position is a cell of DegitSize. A width in pixels: the
    // positions share it instead, each the same whole number of pixels wide,
    // with the digits narrowed to fit and as tall as DegitSize makes them
    // (the board's four-digit fares in its three-digit cells).
    int fitWidth = 0;
};

// The two rendering parameters fixed when an element is created: extra pixels
// after each character and the bold flag.
struct DegitPen {
    int spacing = 0;
    bool bold = true;
};

// The Windows 95/98/Me family and the version-4 systems print the faces
// regular with one pixel of spacing; every other system bold without spacing
// (both make one character step the cell width).
DegitPen degitPenForOs(const QString &osName);

// Cell size in pixels and typeface size in points by DegitSize (0 and any
// value other than 1 to 3 are the smallest-but-one size, 13 x 20).
QSize degitCellSize(int16_t degitSize);
int degitPointSize(int16_t degitSize);
// Typeface by DegitStyle: 1 "M_DegitB", 2 "M_DegitC", any other "M_DegitA".
QString degitFaceName(int16_t degitStyle);
SegmentFont degitFont(const DegitProps &props, const DegitPen &pen);
// The width of one position in pixels (a character's advance with its
// spacing), and where the leftmost position starts on a surface that wide.
int degitPitch(const DegitProps &props, const DegitPen &pen);
int degitFirstPosition(const DegitProps &props, const DegitPen &pen, int surfaceWidth);

// 0x00BBGGRR (red + 256 green + 65536 blue) as a colour; the top byte is
// ignored.
QColor degitColor(int32_t bgr);

// A value that is a number (any numeric variant type).
bool isNumberValue(const QVariant &v);
// A text that reads as a number: optional blanks, an optional sign, digits
// with an optional decimal point, an optional exponent, optional blanks.
// The number read goes to *number when it is given.
bool readsAsNumber(const QString &text, double *number = nullptr);
// The text a value prints as: numbers in plain decimal (whole numbers without
// a fraction, others with up to 15 significant digits), texts as they are.
QString degitValueText(const QVariant &v);

// Steps of the zero rule, zero fill and shift: the text the element prints,
// before it is cut to the last Keta characters.
QString degitFormattedText(const DegitProps &props);
// The characters that are printed lit: the last Keta characters of the
// formatted text.
QString degitLitText(const DegitProps &props);

// Draws the element onto surface (which keeps its size): background, one
// unlit "8" per position from the left edge, the lit text right-aligned.
void drawDegit(QImage &surface, const DegitProps &props, const DegitPen &pen);

// A point inside segment seg of digit position pos (0 = leftmost) of an
// element drawn with these properties; for reading a drawing back.
QPointF degitSegmentCentre(const DegitProps &props, const DegitPen &pen, int pos, SegmentBit seg);

} // namespace k73
