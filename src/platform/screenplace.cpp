/*
 * Works out where a window's top-left corner should go, from rectangles alone; moving the window
 * is left to the caller. One function leaves the position alone while the title strip meets a
 * valid screen, and otherwise picks the screen with the smallest squared gap and fits each axis
 * separately. The other treats the corner as a point, builds the regions where it may lie and
 * takes the closest point among them.
 */
#include "platform/screenplace.h"

#include <algorithm>
#include <limits>

namespace k73 {
namespace {

// Squared distance between two rectangles (0 when they meet).
qint64 distance2(const QRect &a, const QRect &b) {
    // Widened to 64 bits before subtracting, so far-apart coordinates cannot overflow. right() is
    // the last column inside: rectangles ending at 99 and starting at 100 are 1 apart.
    const qint64 dx = std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy = std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

int placeWithin(int pos, int size, int areaStart, int areaSize) {
    // std::clamp needs its low bound not above its high one, which an oversized window would
    // break.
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

std::optional<QPoint> fittingPlace(const QRect &window, const QRect &screen, const QRect &keepClear) {
    const int w = window.width();
    const int h = window.height();
    if (w > screen.width() || h > screen.height())
        return std::nullopt;
    // The places of the top-left corner that keep the window on the screen,
    // and the strips of them beside the rectangle to keep clear.
    const QRect onScreen(screen.left(), screen.top(), screen.width() - w + 1, screen.height() - h + 1);
    const QRect clear = keepClear & screen;
    QList<QRect> areas;
    if (clear.isEmpty()) {
        areas << onScreen;
    } else {
        // With clear.left() at 100 and w at 30 this is 70: the window then covers 70 to 99.
        const int left = clear.left() - w;    // largest x left of it
        const int right = clear.right() + 1;  // smallest x right of it
        const int above = clear.top() - h;    // largest y above it
        const int below = clear.bottom() + 1; // smallest y below it
        // The strips may overlap. One without room gets its corners in reverse order, so it is
        // empty and the loop below skips it.
        areas << QRect(QPoint(onScreen.left(), onScreen.top()), QPoint(left, onScreen.bottom()))
              << QRect(QPoint(right, onScreen.top()), QPoint(onScreen.right(), onScreen.bottom()))
              << QRect(QPoint(onScreen.left(), onScreen.top()), QPoint(onScreen.right(), above))
              << QRect(QPoint(onScreen.left(), below), QPoint(onScreen.right(), onScreen.bottom()));
    }
    std::optional<QPoint> best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect &a : areas) {
        if (a.isEmpty())
            continue;
        const QPoint p(std::clamp(window.left(), a.left(), a.right()),
                       std::clamp(window.top(), a.top(), a.bottom()));
        const qint64 dx = p.x() - window.left();
        const qint64 dy = p.y() - window.top();
        // Strictly less, so on a tie the earlier strip wins: left, right, above, below.
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = p;
        }
    }
    return best;
}

} // namespace k73
