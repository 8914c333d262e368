#pragma once
// Finding the font files of the stop-name display by name rather than by
// place. The 16-dot faces are bitmap fonts, which the system's font
// configuration usually hides (Debian rejects bitmap fonts), so the search
// runs with a configuration of its own that admits them:
//  1. fontconfig's index: 16-pixel bitmap faces with Unicode glyph maps that
//     cover Japanese;
//  2. the X font indexes (fonts.dir) in the folders fontconfig knows: the
//     16-pixel JIS X 0208 and JIS X 0201 faces, which fontconfig cannot index
//     because they have no Unicode map (Debian's Shinonome fonts);
//  3. fixed places of Debian's packages, as a last resort.
// The outline fallbacks (IPA Gothic and Mincho, or another Japanese gothic and
// mincho) come from fontconfig's match, or from fixed places.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace k73 {

// The roles the dot font library fills, in its order.
enum class DotFontRole {
    KanjiGothic,
    KanjiGothicBold,
    KanjiMincho,
    KanjiMinchoBold,
    Half,
    HalfBold,
    FallbackGothic,
    FallbackMincho,
};
inline constexpr int kDotFontRoleCount = 8;

// One face of an X font index: a file and what its XLFD name says.
struct XFontEntry {
    QString file; // as the index names it, relative to the index's folder
    QString family;
    QString weight; // "medium", "bold"
    QString slant;  // "r", "i", "o"
    int pixelSize = 0;
    int averageWidth = 0; // tenths of a pixel
    QString registry;     // "jisx0208.1990", "jisx0201.1976"
};

// The entries of a fonts.dir file (its first line is the count).
QList<XFontEntry> parseFontsDir(const QByteArray &text);

// The entry of entries that fits a 16-dot role (none for the fallbacks), or
// -1. Upright 16-pixel faces only; Shinonome is preferred where several fit.
int chooseXFont(const QList<XFontEntry> &entries, DotFontRole role);

// Where a face of each role was found, empty where none was.
struct DotFontFiles {
    QStringList files = QStringList(kDotFontRoleCount, QString());
    QString file(DotFontRole role) const { return files[static_cast<int>(role)]; }
};

// Searches as described above. Runs fontconfig; call it once.
DotFontFiles findDotFontFiles();

} // namespace k73
