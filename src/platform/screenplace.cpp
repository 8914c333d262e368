#include "platform/screenplace.h"

#include <algorithm>
#include <limits>

namespace k73 {
namespace {

// Squared distance between two rectangles (0 when they meet).
qint64 distance2(const QRect &a, const QRect &b) {
    const qint64 dx = std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy = std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

int placeWithin(int pos, int size, int areaStart, int areaSize) {
    if (size >= areaSize)
        return areaStart;
    return std::clamp(pos, areaStart, areaStart + areaSize - size);
}

} // namespace

QPoint reachablePosition(const QRect &frame, int titleHeight, const QList<ScreenArea> &screens) {
    const QRect title(frame.left(), frame.top(), frame.width(),
                      std::max(1, std::min(titleHeight, frame.height())));
    const QRect *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const ScreenArea &s : screens) {
        if (!s.screen.isValid())
            continue;
        if (s.screen.intersects(title))
            return frame.topLeft();
        const qint64 d = distance2(title, s.screen);
        if (d < best) {
            best = d;
            nearest = s.available.isValid() ? &s.available : &s.screen;
        }
    }
    if (!nearest)
        return frame.topLeft();
    return {placeWithin(frame.left(), frame.width(), nearest->left(), nearest->width()),
            placeWithin(frame.top(), frame.height(), nearest->top(), nearest->height())};
}

} // namespace k73
