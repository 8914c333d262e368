#pragma once
// Where the windows appear at the first start: the board at the screen's
// top-left corner, the control panel's whole frame at its bottom-right corner.

#include <QPoint>
#include <QRect>
#include <functional>

class QWidget;

namespace k73 {

// The screen the windows are placed on (the primary one), whole.
QRect placementScreen();

// Places both windows. The panel's frame is that of the window manager and
// may not be known yet: the panel is then placed by its own size.
void placeAtCorners(QWidget &board, QWidget &panel);

// The window manager frames a shown window some time later. Until then (a few
// seconds at most) this watches the panel and, once its frame is known, puts
// the whole frame into the bottom-right corner. Without a window manager the
// frame is the window itself and nothing changes.
void keepInCornerUntilFramed(QWidget &panel);

// The same for a place of its own (a stored one): the frame's top-left corner
// goes there once the frame is known, so that the panel does not creep up by
// its title bar at every start; a frame that would leave the screen there is
// pulled in. Each of the two replaces what the other was keeping.
void keepAtUntilFramed(QWidget &panel, const QPoint &frameTopLeft);

// Runs then once the watch above has put the panel's frame in its place (or
// given up waiting for it); at once when nothing watches the panel.
void afterFramePlaced(QWidget &panel, std::function<void()> then);

} // namespace k73
