#pragma once
// Rendering of one 16 × 16-dot cell of the stop-name display.
//
// A character is printed into a 16 × 16 one-bit work bitmap with a 16-dot
// Japanese bitmap font, and every black pixel of that bitmap then becomes one
// dot on the display canvas, two canvas pixels apart. The gothic and mincho
// faces are the Shinonome 16-dot fonts (JIS X 0208 full-width, JIS X 0201
// half-width); characters they lack fall back to IPAGothic / IPAMincho
// rasterised in black and white at 16 pixels per em. The mincho face takes its
// full-width digits and Latin letters from IPAMincho too, because the 16-dot
// mincho font shares those with the gothic one.
//
// Everything here is pure: no window is needed, and the faces are loaded once
// per process and shared.

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>

namespace k73 {

enum class DotFace { Gothic, Mincho };

// The hidden work bitmap of one cell (the element's Picture3): 16 × 16
// pixels, each black (the text colour, value 0) or white (the background).
class WorkBitmap {
  public:
    static constexpr int kSize = 16;

    void clear() { rows_.fill(0); }
    bool isBlack(int c, int r) const {
        return c >= 0 && c < kSize && r >= 0 && r < kSize && ((rows_[static_cast<size_t>(r)] >> c) & 1u);
    }
    // The colour value of a pixel as a surface reports it: 0 for the text
    // colour, 0xFFFFFF for the background.
    uint32_t pixel(int c, int r) const { return isBlack(c, r) ? 0u : 0xFFFFFFu; }
    void setBlack(int c, int r);
    // ORs a row of glyph pixels (bit i = pixel i of the glyph row) into row r
    // with the glyph's first pixel at column x; what falls outside is lost.
    void orBits(int r, uint32_t bits, int x);
    // Row r as bits (bit c = column c).
    uint16_t row(int r) const { return rows_[static_cast<size_t>(r)]; }
    int blackCount() const;
    bool isEmpty() const { return blackCount() == 0; }
    // A picture of the bitmap (black on white), for inspection.
    QImage toImage() const;
    // The bitmap mirrored about its top-left to bottom-right diagonal.
    WorkBitmap transposed() const;
    // The bitmap moved by (dx, dy); what falls outside is lost.
    WorkBitmap shifted(int dx, int dy) const;

    friend bool operator==(const WorkBitmap &a, const WorkBitmap &b) { return a.rows_ == b.rows_; }

  private:
    std::array<uint16_t, kSize> rows_{};
};

// What DrawDot16 does with one text before printing it.
struct Dot16Plan {
    QString text; // the text to print ("ー" has become "丨")
    int dx = 0;   // print position in the work bitmap
    int dy = 0;
    bool transposed = false; // the cell is mirrored about its diagonal
    DotFace face = DotFace::Gothic;
};

// The face for a character of the given code page 932 code (lead × 256 +
// trail, or the single byte) under a FontMode value.
DotFace faceForCode(int fontMode, int code);

// The special characters (substitution, offsets, transposition) and the face
// choice for one cell. text is the caller's text; the plan holds the text to
// print. An empty text gives an empty plan.
Dot16Plan planDot16(const QString &text, int fontMode);

// The JIS X 0208 code (row and cell, 0x2121 … 0x7E7E) of a code page 932
// double-byte code, or -1 when the code lies outside JIS X 0208's rows
// (vendor extensions, user-defined area, single bytes).
int cp932ToJis(int code);

// The font files and their glyphs. One instance per process.
class DotFontLibrary {
  public:
    static DotFontLibrary &instance();

    // Prints text into the work bitmap with the print position at (dx, dy):
    // the top of a 16-pixel line, so a full-width glyph fills the bitmap and
    // half-width glyphs are 8 pixels wide side by side. Bold prints the bold
    // face (or the glyph widened by one pixel where no bold face exists).
    void print(WorkBitmap &work, const QString &text, DotFace face, bool bold, int dx, int dy);

    // true when either the 16-dot faces or both fallbacks were found: the
    // display can show names.
    bool canDraw() const;
    // true when the 16-dot bitmap fonts were found (the IPA fallback alone
    // still draws, with other dot patterns).
    bool hasBitmapFonts() const;
    // true when a glyph for the character exists in the 16-dot bitmap fonts
    // (not only in the fallback).
    bool hasBitmapGlyph(const QString &ch, DotFace face) const;

    DotFontLibrary(const DotFontLibrary &) = delete;
    DotFontLibrary &operator=(const DotFontLibrary &) = delete;
    ~DotFontLibrary();

  private:
    DotFontLibrary();
    struct Impl;
    Impl *d;
};

// Copies every black pixel of the work bitmap as one point in color onto the
// canvas: column c, row r goes to (x + 2c, y + 2r), or to (x + 2r, y + 2c)
// for a transposed cell. Points outside the canvas are dropped.
void scanDot16(const WorkBitmap &work, bool transposed, int x, int y, QImage &canvas, QRgb color);

// One whole cell: clears the work bitmap, plans, prints and scans. text is
// replaced as the plan says ("ー" becomes "丨"). Nothing is drawn for the empty
// text. Returns the number of points drawn.
int renderDot16(WorkBitmap &work, QImage &canvas, int x, int y, QString &text, int fontMode, bool bold,
                QRgb color);

// A 0x00BBGGRR colour as a Qt colour value.
inline QRgb rgbFromVb(int32_t c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace k73
