#pragma once
// Bringing a window saved on another screen layout back within reach.

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace k73 {

struct ScreenArea {
    QRect screen;    // the whole screen
    QRect available; // where windows may go (without the desktop's panels)
};

// Where a window whose outer rectangle is frame goes. Its title area is the
// strip of titleHeight pixels along the top of frame, where it is grabbed to
// be moved. While the title area meets a screen the window stays exactly
// where it is; otherwise it is moved inside the available area of the screen
// nearest to the title area, as far as it fits (its top-left corner first).
QPoint reachablePosition(const QRect &frame, int titleHeight, const QList<ScreenArea> &screens);

// Where a window (its outer rectangle) goes to lie wholly inside screen
// without meeting keepClear (another window's outer rectangle; an empty one
// keeps nothing clear): where it is when it does there, else the nearest
// such place; nothing when its size fits nowhere.
std::optional<QPoint> fittingPlace(const QRect &window, const QRect &screen, const QRect &keepClear);

} // namespace k73
