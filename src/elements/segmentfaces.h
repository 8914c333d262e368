#pragma once
// The three seven-segment typefaces of the digit element, "M_DegitA",
// "M_DegitB" and "M_DegitC".
//
// They are not font files: each face is a small segment painter that draws
// antialiased segment polygons scaled to the glyph box. A font file (such as
// DSEG7) renders through the hinter at whatever pixel size the point size
// gives, so at the small cells of the board (11 x 15 to 19 x 29 pixels) the
// segment edges land between pixels and the strokes smear; painting the
// segments ourselves lets every face put its horizontal edges (and, for the
// upright faces, the vertical ones) exactly on pixel boundaries, with segment
// thickness a whole number of pixels per size. The faces behave like a
// monospaced font all the same: one advance width for every character, text
// printed from a position whose vertical coordinate is the top of the text,
// an "8" that lights every segment and a blank that lights none.
//
//   M_DegitA  classic slanted segments with pointed ends
//   M_DegitB  upright segments with pointed ends (the fare displays)
//   M_DegitC  narrow upright face with rounded segments

#include <QPointF>
#include <QString>

#include <cstdint>

class QColor;
class QPainter;

namespace k73 {

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
enum SegmentBit : uint8_t {
    SegA = 1 << 0,
    SegB = 1 << 1,
    SegC = 1 << 2,
    SegD = 1 << 3,
    SegE = 1 << 4,
    SegF = 1 << 5,
    SegG = 1 << 6,
};
constexpr int kSevenSegments = 7; // a to g, in bit order

// The segments that show a character: digits, minus, blank, underscore,
// equals, degree and the letters seven segments can show (A b C c d E F G H
// h I i J L n o O P q r S t U u y Z). Any other character, the decimal point
// included (the faces have no point segment), lights nothing, like the blank.
uint8_t segmentsFor(QChar c);

// The character a segment pattern reads as ('?' for a pattern that is no
// character of the face, ' ' for none lit). Used to read displays back.
QChar characterFor(uint8_t segments);

// Pixel metrics of a face at a point size: every character advances by
// advance; the glyph's ink lies from top to top + height below the print
// position.
struct GlyphMetrics {
    int advance = 0;
    int top = 0;
    int height = 0;
};

class SegmentFace {
  public:
    virtual ~SegmentFace();
    virtual QString name() const = 0;
    virtual GlyphMetrics metrics(int pointSize, bool bold) const = 0;
    // Draws the segments of one glyph whose print position (top left of its
    // advance box) is origin. advance narrows the glyph to that advance
    // width (the height stays the point size's); 0 keeps the face's own.
    virtual void drawGlyph(QPainter &p, QPointF origin, int pointSize, bool bold, int advance,
                           uint8_t segments, const QColor &color) const = 0;
    // A point well inside the given segment (SegA … SegG) of the glyph at
    // origin; used to read back which segments a drawing lit.
    virtual QPointF segmentCentre(QPointF origin, int pointSize, bool bold, int advance,
                                  SegmentBit segment) const = 0;
};

// The face of that name; unknown names give "M_DegitA".
const SegmentFace &segmentFace(const QString &name);

// A face at a size, as the element selects it before printing.
struct SegmentFont {
    const SegmentFace *face = nullptr;
    int pointSize = 18;
    bool bold = false;
    // A narrower advance width than the face's own at this size (the glyphs
    // are drawn narrower, as tall as ever); 0 for the face's own.
    int advance = 0;

    // The advance width characters are printed with.
    int step() const;
};

// Width of text printed with spacing extra pixels after every character.
int segmentTextWidth(const SegmentFont &font, const QString &text, int spacing);

// Prints text from pos (top left of the first character's box); characters
// wholly outside the painter's clip are skipped.
void drawSegmentText(QPainter &p, const SegmentFont &font, QPointF pos, const QString &text, int spacing,
                     const QColor &color);

} // namespace k73
