#pragma once
// Layout of a stop name in the vertical dot-matrix display: how many cells it
// has, where they stand on the canvas and what each cell holds. Pure: the
// element draws what this computes.

#include <QList>
#include <QString>

#include <cstdint>

namespace k73 {

struct ChimeiPiece {
    QString text; // up to 2 code page 932 bytes of the name, decoded
    int y = 0;    // top of its cell on the canvas
};

struct ChimeiLayout {
    int bytes = 0;          // length of the name in code page 932 bytes
    int cells = 0;          // whole 2-byte cells (bytes / 2)
    int y0 = 0;             // top of the first cell
    int pitch = 0;          // distance between the tops of two cells
    int canvasHeight = 192; // 192, or 32 per cell for a name that scrolls
    bool scrolls = false;   // the name is longer than the six cells of the viewport
    QList<ChimeiPiece> pieces;
};

// Height of the canvas and the viewport in pixels, and of one cell.
constexpr int kChimeiViewHeight = 192;
constexpr int kChimeiCellPixels = 32;
constexpr int kChimeiVisibleCells = 6;

// Cuts text into 2-byte pieces (a full-width character, two half-width ones,
// or a last single byte) and places them: up to six cells are centred in the
// viewport with spacing by their number (mode chooses the spacing of two
// cells), longer names stand one under the other on a taller canvas.
ChimeiLayout layoutChimei(const QString &text, int16_t mode);

} // namespace k73
