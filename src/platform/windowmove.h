#pragma once
// Handing a window to the window manager's move, as a press on its title bar
// does, for a drag that began some way back: the point pressed stays under
// the pointer (Qt's own system move starts from where the pointer is now, so
// a drag begun only past the drag distance would slip by that distance).

#include <QPoint>

class QWindow;

namespace k73 {

// Asks the window manager to move window from the press at pressGlobal (in
// the screen's logical pixels) with the left button still held. False where
// none takes such a request (no window manager, another platform than X11)
// or where the left button is no longer held (a window manager's move begun
// then would wait for a release that has already gone by, and hold the
// pointer until the next click); the caller then moves the window itself.
bool startWindowMove(QWindow *window, const QPoint &pressGlobal);

// Calls off a move that startWindowMove asked for and the window manager
// has not ended (it began after the release); nothing where none runs.
void cancelWindowMove(QWindow *window);

} // namespace k73
