#include "elements/chimeilayout.h"

#include "platform/cp932.h"

namespace k73 {

namespace {

bool isLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// true when cutting every two bytes never splits a double-byte character,
// that is when no double-byte character starts at an odd offset.
bool evenCutsAreAligned(const QByteArray &bytes) {
    for (qsizetype i = 0; i < bytes.size();) {
        if (!isLead(bytes[i])) {
            ++i;
            continue;
        }
        if (i % 2 == 1)
            return false;
        i += 2;
    }
    return true;
}

// Pieces that never split a character: one full-width character, two
// half-width ones, or one half-width character before a full-width one.
QList<QByteArray> alignedPieces(const QByteArray &bytes) {
    QList<QByteArray> out;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype len = 1;
        if (isLead(bytes[i]))
            len = 2;
        else if (i + 1 < bytes.size() && !isLead(bytes[i + 1]))
            len = 2;
        out.append(bytes.mid(i, len));
        i += len;
    }
    return out;
}

} // namespace

ChimeiLayout layoutChimei(const QString &text, int16_t mode) {
    ChimeiLayout l;
    if (text.isEmpty())
        return l;
    // Encode once; each piece is the byte-wise cut that MidB_ASCII gives.
    const QByteArray bytes = toCp932(text);
    l.bytes = static_cast<int>(bytes.size());
    l.cells = l.bytes / 2;
    // Cutting every two bytes splits a full-width character that follows an
    // odd number of half-width ones ("3番のりば"), which would draw halves of
    // characters and then the wrong characters. Such a name is cut at its
    // character boundaries instead, one cell a piece.
    QList<QByteArray> misaligned;
    if (!evenCutsAreAligned(bytes)) {
        misaligned = alignedPieces(bytes);
        l.cells = static_cast<int>(misaligned.size());
    }
    switch (l.cells) {
    case 0: l.y0 = 0, l.pitch = 0; break;
    case 1: l.y0 = 80, l.pitch = 0; break;
    case 2:
        if (mode == 2)
            l.y0 = 48, l.pitch = 64;
        else
            l.y0 = 32, l.pitch = 96;
        break;
    case 3: l.y0 = 16, l.pitch = 64; break;
    case 4: l.y0 = 8, l.pitch = 48; break;
    case 5: l.y0 = 4, l.pitch = 38; break;
    default: l.y0 = 0, l.pitch = kChimeiCellPixels; break;
    }
    l.scrolls = l.cells > kChimeiVisibleCells;
    if (l.scrolls)
        l.canvasHeight = kChimeiCellPixels * l.cells;
    if (!misaligned.isEmpty()) {
        for (qsizetype k = 0; k < misaligned.size(); ++k)
            l.pieces.append({fromCp932(misaligned[k]), l.y0 + static_cast<int>(k) * l.pitch});
        return l;
    }
    const int pieces = (l.bytes + 1) / 2;
    l.pieces.reserve(pieces);
    for (int k = 1; k <= pieces; ++k)
        l.pieces.append({fromCp932(MidB(bytes, 2 * k - 1, 2)), l.y0 + (k - 1) * l.pitch});
    return l;
}

} // namespace k73
