#include "elements/dotfont.h"

#include "elements/fontfinder.h"
#include "platform/cp932.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace k73 {

// ---- work bitmap ----------------------------------------------------------------

void WorkBitmap::setBlack(int c, int r) {
    if (c >= 0 && c < kSize && r >= 0 && r < kSize)
        rows_[static_cast<size_t>(r)] = static_cast<uint16_t>(rows_[static_cast<size_t>(r)] | (1u << c));
}

void WorkBitmap::orBits(int r, uint32_t bits, int x) {
    if (r < 0 || r >= kSize || bits == 0 || x >= kSize || x <= -32)
        return;
    const uint32_t placed = x >= 0 ? (bits << x) : (bits >> -x);
    rows_[static_cast<size_t>(r)] = static_cast<uint16_t>(rows_[static_cast<size_t>(r)] | (placed & 0xFFFFu));
}

int WorkBitmap::blackCount() const {
    int n = 0;
    for (uint16_t r : rows_)
        n += __builtin_popcount(r);
    return n;
}

QImage WorkBitmap::toImage() const {
    QImage img(kSize, kSize, QImage::Format_RGB32);
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
            img.setPixel(c, r, isBlack(c, r) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return img;
}

WorkBitmap WorkBitmap::transposed() const {
    WorkBitmap t;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
            if (isBlack(c, r))
                t.setBlack(r, c);
    return t;
}

WorkBitmap WorkBitmap::shifted(int dx, int dy) const {
    WorkBitmap s;
    for (int r = 0; r < kSize; ++r)
        s.orBits(r + dy, rows_[static_cast<size_t>(r)], dx);
    return s;
}

// ---- special characters and face choice -------------------------------------------

DotFace faceForCode(int fontMode, int code) {
    const bool dbcs = code > 0xFF;
    const bool symbols = dbcs && code >= 0x8140 && code <= 0x889E; // punctuation, letters, kana
    switch (fontMode) {
    case 1: return DotFace::Mincho;
    case 2: return symbols ? DotFace::Mincho : DotFace::Gothic;
    case 3: return symbols ? DotFace::Gothic : DotFace::Mincho;
    case 4: return (code >= 0x824F && code <= 0x829A) ? DotFace::Gothic : DotFace::Mincho;
    default: return DotFace::Gothic;
    }
}

namespace {

// Brackets, arrows and other marks that are drawn turned for vertical writing.
bool isTurnedMark(const QString &text) {
    static const QStringList marks = {
        QStringLiteral("（"), QStringLiteral("）"), QStringLiteral("『"), QStringLiteral("』"),
        QStringLiteral("〔"), QStringLiteral("〕"), QStringLiteral("「"), QStringLiteral("」"),
        QStringLiteral("［"), QStringLiteral("］"), QStringLiteral("＜"), QStringLiteral("＞"),
        QStringLiteral("｛"), QStringLiteral("｝"), QStringLiteral("〈"), QStringLiteral("〉"),
        QStringLiteral("《"), QStringLiteral("》"), QStringLiteral("【"), QStringLiteral("】"),
        QStringLiteral("～"), QStringLiteral("＝"), QStringLiteral("→"),  QStringLiteral("←"),
        QStringLiteral("⇒"),  QStringLiteral("⇔")};
    return marks.contains(text);
}

} // namespace

Dot16Plan planDot16(const QString &text, int fontMode) {
    Dot16Plan plan;
    plan.text = text;
    if (text.isEmpty())
        return plan;
    if (text == QStringLiteral("ー")) {
        // The long-vowel mark is a horizontal bar; vertical writing needs it upright.
        plan.text = QStringLiteral("丨");
    } else if (text == QStringLiteral("申") || text == QStringLiteral("山")) {
        // The gothic face draws these one dot left of the cell's centre line.
        plan.dx = (fontMode == 0 || fontMode == 2) ? 1 : 0;
    } else if (isTurnedMark(text)) {
        plan.transposed = true;
    } else if (text == QStringLiteral("。") || text == QStringLiteral("、")) {
        // In vertical writing the full stop and comma sit in the upper right.
        plan.dx = 10;
        plan.dy = -10;
    }
    plan.face = faceForCode(fontMode, firstCharCode(plan.text));
    return plan;
}

int cp932ToJis(int code) {
    const int s1 = (code >> 8) & 0xFF;
    const int s2 = code & 0xFF;
    if (code <= 0xFF || code > 0xFFFF)
        return -1;
    if (!((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF)))
        return -1;
    if (s2 < 0x40 || s2 == 0x7F || s2 > 0xFC)
        return -1;
    int j1 = (s1 - (s1 <= 0x9F ? 0x70 : 0xB0)) << 1;
    int j2;
    if (s2 >= 0x9F) {
        j2 = s2 - 0x7E;
    } else {
        j1 -= 1;
        j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    }
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E)
        return -1;
    return (j1 << 8) | j2;
}

// ---- font files ---------------------------------------------------------------------

namespace {

using FontFile = DotFontRole;
constexpr int FontFileCount = kDotFontRoleCount;

// Ascent of the 16-dot line: the baseline lies 14 pixels below the print
// position, 2 pixels of descent below it.
constexpr int kAscent = 14;

struct Glyph {
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<uint32_t> rows; // bit i = pixel i of the row
};

} // namespace

struct DotFontLibrary::Impl {
    FT_Library library = nullptr;
    std::array<FT_Face, FontFileCount> faces{};
    // Bitmap faces whose glyphs are found by Unicode rather than by JIS code.
    std::array<bool, FontFileCount> unicode{};
    // Rendered glyphs by (file, code), and the (file, code) pairs known to be missing.
    QHash<quint64, Glyph> glyphs;
    QSet<quint64> missing;
    // Code page 932 code of each character met so far (-1: not encodable).
    QHash<char32_t, int> codes;

    // The files found for each role; each is opened by its first use, so
    // that the faces a board never draws with (the bold and the other kind
    // of kanji, the outline fallbacks where the dot fonts are there) take no
    // memory.
    std::array<QString, FontFileCount> paths;
    std::array<bool, FontFileCount> tried{};

    Impl() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        // The files are found by name (fontconfig, the X font indexes).
        const DotFontFiles found = findDotFontFiles();
        for (int f = 0; f < FontFileCount; ++f)
            paths[static_cast<size_t>(f)] = found.files[f];
    }

    FT_Face open(int f) {
        const QString &path = paths[static_cast<size_t>(f)];
        if (!library || path.isEmpty())
            return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(library, QFile::encodeName(path).constData(), 0, &face) != 0)
            return nullptr;
        if (face->num_fixed_sizes > 0) {
            // A bitmap font: its glyphs are found by Unicode where it has
            // a Unicode map, else its only map holds the JIS codes.
            if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)
                unicode[static_cast<size_t>(f)] = true;
            else if (face->num_charmaps > 0)
                FT_Set_Charmap(face, face->charmaps[0]);
            int strike = 0;
            for (int i = 0; i < face->num_fixed_sizes; ++i)
                if (face->available_sizes[i].height == 16)
                    strike = i;
            FT_Select_Size(face, strike);
        } else {
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
            FT_Set_Pixel_Sizes(face, 0, 16);
        }
        return face;
    }

    ~Impl() {
        for (FT_Face face : faces)
            if (face)
                FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    FT_Face face(FontFile f) {
        const auto i = static_cast<size_t>(f);
        if (!tried[i]) {
            tried[i] = true;
            faces[i] = open(static_cast<int>(f));
        }
        return faces[i];
    }
    // The code that finds a character in a 16-dot file: Unicode, or the JIS
    // code (the single byte for half-width faces).
    uint32_t codeIn(FontFile f, char32_t u, int jisOrByte) {
        face(f); // whether its map is Unicode is known once it is open
        return unicode[static_cast<size_t>(f)] ? static_cast<uint32_t>(u) : static_cast<uint32_t>(jisOrByte);
    }

    int cp932Code(char32_t u) {
        auto it = codes.constFind(u);
        if (it != codes.constEnd())
            return *it;
        const QString ch = QString::fromUcs4(&u, 1);
        const QByteArray bytes = toCp932(ch);
        int code = -1;
        if (!(bytes == "?" && u != U'?') && !bytes.isEmpty()) {
            code = static_cast<unsigned char>(bytes[0]);
            if (bytes.size() >= 2)
                code = code * 256 + static_cast<unsigned char>(bytes[1]);
        }
        codes.insert(u, code);
        return code;
    }

    // The glyph of code in file f, rendered once; nullptr when the file or
    // the glyph is missing.
    const Glyph *glyph(FontFile f, uint32_t code) {
        const quint64 key = (static_cast<quint64>(f) << 32) | code;
        auto it = glyphs.constFind(key);
        if (it != glyphs.constEnd())
            return &*it;
        if (missing.contains(key))
            return nullptr;
        Glyph g;
        if (!render(f, code, g)) {
            missing.insert(key);
            return nullptr;
        }
        return &*glyphs.insert(key, std::move(g));
    }

    bool render(FontFile f, uint32_t code, Glyph &g) {
        FT_Face fc = face(f);
        if (!fc)
            return false;
        const FT_UInt index = FT_Get_Char_Index(fc, code);
        if (index == 0)
            return false;
        if (FT_Load_Glyph(fc, index, FT_LOAD_TARGET_MONO) != 0)
            return false;
        FT_GlyphSlot slot = fc->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
            return false;
        const FT_Bitmap &bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.rows.assign(bm.rows, 0u);
        const unsigned width = std::min(bm.width, 32u);
        for (unsigned r = 0; r < bm.rows; ++r) {
            const unsigned char *line = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            uint32_t bits = 0;
            for (unsigned c = 0; c < width; ++c) {
                bool on = false;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    on = (line[c >> 3] >> (7 - (c & 7))) & 1;
                else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                    on = line[c] >= 128;
                if (on)
                    bits |= 1u << c;
            }
            g.rows[r] = bits;
        }
        return true;
    }

    static void blit(WorkBitmap &work, const Glyph &g, int penX, int baseline, bool widen) {
        const int x = penX + g.left;
        const int y0 = baseline - g.top;
        for (size_t r = 0; r < g.rows.size(); ++r) {
            uint32_t bits = g.rows[r];
            if (widen)
                bits |= bits << 1;
            work.orBits(y0 + static_cast<int>(r), bits, x);
        }
    }
};

DotFontLibrary &DotFontLibrary::instance() {
    static DotFontLibrary lib;
    return lib;
}

DotFontLibrary::DotFontLibrary() : d(new Impl) {}
DotFontLibrary::~DotFontLibrary() {
    delete d;
}

bool DotFontLibrary::canDraw() const {
    return hasBitmapFonts() || (d->face(DotFontRole::FallbackGothic) && d->face(DotFontRole::FallbackMincho));
}

bool DotFontLibrary::hasBitmapFonts() const {
    return d->face(DotFontRole::KanjiGothic) && d->face(DotFontRole::KanjiMincho) &&
           d->face(DotFontRole::Half);
}

bool DotFontLibrary::hasBitmapGlyph(const QString &ch, DotFace face) const {
    const QList<uint> ucs = ch.toUcs4();
    if (ucs.isEmpty())
        return false;
    const int code = d->cp932Code(ucs.first());
    if (code < 0)
        return false;
    const char32_t u = ucs.first();
    if (code <= 0xFF)
        return d->glyph(DotFontRole::Half, d->codeIn(DotFontRole::Half, u, code)) != nullptr;
    const int jis = cp932ToJis(code);
    const FontFile file = face == DotFace::Gothic ? DotFontRole::KanjiGothic : DotFontRole::KanjiMincho;
    return jis > 0 && d->glyph(file, d->codeIn(file, u, jis)) != nullptr;
}

void DotFontLibrary::print(WorkBitmap &work, const QString &text, DotFace face, bool bold, int dx, int dy) {
    const bool gothic = face == DotFace::Gothic;
    const int baseline = dy + kAscent;
    int penX = dx;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int code = d->cp932Code(u);
        const Glyph *g = nullptr;
        bool widen = false;
        if (code >= 0 && code <= 0xFF) {
            // DotFontRole::Half-width: JIS X 0201 (ASCII-like Latin and half-width kana),
            // the same codes as the single bytes of code page 932.
            g = bold ? d->glyph(DotFontRole::HalfBold, d->codeIn(DotFontRole::HalfBold, u, code)) : nullptr;
            if (!g) {
                g = d->glyph(DotFontRole::Half, d->codeIn(DotFontRole::Half, u, code));
                widen = bold;
            }
        } else if (code > 0xFF) {
            const int jis = cp932ToJis(code);
            if (jis > 0 && !gothic && (jis >> 8) == 0x23) {
                // The 16-dot mincho font shares its full-width digits and
                // Latin letters with the gothic one; the outline mincho face
                // gives them their serifs, so that the faces stay apart.
                g = d->glyph(DotFontRole::FallbackMincho, static_cast<uint32_t>(u));
                widen = bold;
            }
            if (jis > 0 && !g) {
                const FontFile boldFile =
                    gothic ? DotFontRole::KanjiGothicBold : DotFontRole::KanjiMinchoBold;
                const FontFile plainFile = gothic ? DotFontRole::KanjiGothic : DotFontRole::KanjiMincho;
                if (bold)
                    g = d->glyph(boldFile, d->codeIn(boldFile, u, jis));
                if (!g) {
                    g = d->glyph(plainFile, d->codeIn(plainFile, u, jis));
                    widen = bold;
                }
            }
        }
        if (!g) {
            // Not in the 16-dot fonts: the outline face, black and white.
            g = d->glyph(gothic ? DotFontRole::FallbackGothic : DotFontRole::FallbackMincho,
                         static_cast<uint32_t>(u));
            widen = bold;
        }
        if (g) {
            Impl::blit(work, *g, penX, baseline, widen);
            penX += g->advance;
        } else {
            penX += (code >= 0 && code <= 0xFF) ? 8 : 16;
        }
    }
}

// ---- scan -----------------------------------------------------------------------------

void scanDot16(const WorkBitmap &work, bool transposed, int x, int y, QImage &canvas, QRgb color) {
    const int w = canvas.width();
    const int h = canvas.height();
    const bool rgb32 = canvas.format() == QImage::Format_RGB32 || canvas.format() == QImage::Format_ARGB32;
    for (int c = 0; c < WorkBitmap::kSize; ++c) {
        for (int r = 0; r < WorkBitmap::kSize; ++r) {
            if (work.pixel(c, r) != 0)
                continue;
            const int px = transposed ? x + 2 * r : x + 2 * c;
            const int py = transposed ? y + 2 * c : y + 2 * r;
            if (px < 0 || py < 0 || px >= w || py >= h)
                continue;
            if (rgb32)
                reinterpret_cast<QRgb *>(canvas.scanLine(py))[px] = color;
            else
                canvas.setPixel(px, py, color);
        }
    }
}

int renderDot16(WorkBitmap &work, QImage &canvas, int x, int y, QString &text, int fontMode, bool bold,
                QRgb color) {
    work.clear();
    if (text.isEmpty())
        return 0;
    const Dot16Plan plan = planDot16(text, fontMode);
    text = plan.text;
    DotFontLibrary::instance().print(work, plan.text, plan.face, bold, plan.dx, plan.dy);
    scanDot16(work, plan.transposed, x, y, canvas, color);
    return work.blackCount();
}

} // namespace k73
