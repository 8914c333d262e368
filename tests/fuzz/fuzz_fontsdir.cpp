// The X font index (fonts.dir) reader on any bytes, and the choice of a
// 16-dot face from what it read.
//
// Properties:
//  - the same bytes give the same entries;
//  - a face chosen for a 16-dot role is one of the entries, an upright one of
//    16 pixels; none is chosen for the outline fallbacks.

#include "fuzzcheck.h"

#include "elements/fontfinder.h"

using namespace k73;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);
    const QList<XFontEntry> entries = parseFontsDir(bytes);
    const QList<XFontEntry> again = parseFontsDir(bytes);
    K73_FUZZ_CHECK(entries.size() == again.size(), "the same bytes give the same entries");
    for (qsizetype i = 0; i < entries.size(); ++i)
        K73_FUZZ_CHECK(entries[i].file == again[i].file && entries[i].family == again[i].family &&
                           entries[i].pixelSize == again[i].pixelSize,
                       "the same bytes give the same entries");
    for (int r = 0; r < kDotFontRoleCount; ++r) {
        const auto role = static_cast<DotFontRole>(r);
        const int chosen = chooseXFont(entries, role);
        if (role == DotFontRole::FallbackGothic || role == DotFontRole::FallbackMincho) {
            K73_FUZZ_CHECK(chosen == -1, "no bitmap face for an outline fallback");
            continue;
        }
        K73_FUZZ_CHECK(chosen >= -1 && chosen < entries.size(), "the choice is one of the entries");
        if (chosen >= 0)
            K73_FUZZ_CHECK(entries[chosen].pixelSize == 16 && entries[chosen].slant == QLatin1String("r"),
                           "an upright face of 16 pixels");
    }
    return 0;
}
