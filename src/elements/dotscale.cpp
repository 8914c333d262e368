/*
 * Enlarges a dot canvas to device pixels by painting a solid square for each pixel that differs
 * from the background, so the dark gaps between dots survive fractional scales. The square's side
 * is worked out once per picture, while each position is rounded from its own index. Finished
 * pictures are kept and reused while canvas, row count, scale and background stay the same.
 */
#include "elements/dotscale.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace k73 {

bool wholeScale(double scale) {
    return std::abs(scale - std::round(scale)) < 1e-6;
}

int deviceDotSide(double scale) {
    // Two dots stand two canvas pixels apart: 2 × scale device pixels, of
    // which at least one stays dark between them.
    const int rounded = static_cast<int>(std::lround(scale));
    // The small addend stops a product just under a whole number from losing a pixel. At scale 1.5
    // this gives 3 - 1 = 2.
    const int roomy = static_cast<int>(std::floor(2 * scale + 1e-6)) - 1;
    return std::max(1, std::min(rounded, roomy));
}

QImage deviceDots(const QImage &canvas, int rows, double scale, QRgb back) {
    const QImage src =
        canvas.format() == QImage::Format_RGB32 ? canvas : canvas.convertToFormat(QImage::Format_RGB32);
    rows = std::clamp(rows, 0, src.height());
    const int width = static_cast<int>(std::ceil(src.width() * scale - 1e-6));
    const int height = static_cast<int>(std::ceil(rows * scale - 1e-6));
    QImage out(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    out.fill(back);
    const int side = deviceDotSide(scale);
    const QRgb plain = back & 0xFFFFFF;
    // Rounding index times scale afresh keeps errors from adding up across the picture.
    auto place = [scale](int i) { return static_cast<int>(std::lround(i * scale)); };
    for (int y = 0; y < rows; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        const int top = place(y);
        const int bottom = std::min(top + side, out.height());
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = line[x];
            if ((c & 0xFFFFFF) == plain)
                continue;
            const int left = place(x);
            // At scale 1.5 a canvas 2 wide gives 3 pixels; column 1 starts at 2, so its square of
            // 2 is cut to 1.
            const int right = std::min(left + side, out.width());
            if (left >= right)
                continue;
            for (int dy = top; dy < bottom; ++dy) {
                QRgb *to = reinterpret_cast<QRgb *>(out.scanLine(dy));
                std::fill(to + left, to + right, c | 0xFF000000);
            }
        }
    }
    return out;
}

// The reference holds until a later miss finds more than 16 pictures and clears them all.
const QImage &deviceDotsKept(const QImage &canvas, int rows, double scale, QRgb back) {
    static std::map<std::tuple<qint64, int, double, QRgb>, QImage> store;
    const auto key = std::tuple{canvas.cacheKey(), rows, scale, back};
    auto it = store.find(key);
    if (it != store.end())
        return it->second;
    // A name or two are shown at a time; the pictures of names gone go.
    if (store.size() > 16)
        store.clear();
    return store.emplace(key, deviceDots(canvas, rows, scale, back)).first->second;
}

} // namespace k73
