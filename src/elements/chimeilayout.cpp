#include "elements/chimeilayout.h"

#include "platform/cp932.h"

namespace k73 {

ChimeiLayout layoutChimei(const QString &text, int16_t mode) {
    ChimeiLayout l;
    if (text.isEmpty())
        return l;
    // Encode once; each piece is the byte-wise cut that MidB_ASCII gives.
    const QByteArray bytes = toCp932(text);
    l.bytes = static_cast<int>(bytes.size());
    l.cells = l.bytes / 2;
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
    const int pieces = (l.bytes + 1) / 2;
    l.pieces.reserve(pieces);
    for (int k = 1; k <= pieces; ++k)
        l.pieces.append({fromCp932(MidB(bytes, 2 * k - 1, 2)), l.y0 + (k - 1) * l.pitch});
    return l;
}

} // namespace k73
