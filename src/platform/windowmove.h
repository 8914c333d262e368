#pragma once
// Handing a window to the window manager's move, as a press on its title bar
// does, for a drag that began some way back: the point pressed stays under
// the pointer (Qt's own system move starts from where the pointer is now, so
// a drag begun only past the drag distance would slip by that distance).

#include <QPoint>

class QWindow;

namespace k73 {

// What came of startWindowMove.
enum class WindowMoveStart {
    Handed,  // the window manager moves the window now
    Refused, // none takes such a request (no window manager, another
             // platform than X11): the caller moves the window itself
    Released // the display has the left button up again: the press's
             // release went by (it may still be in the queue, or a window
             // manager took it) and no move is started at all
};

// Asks the window manager to move window from the press at pressGlobal (in
// the screen's logical pixels) with the left button still held. The button
// is asked of the display itself: a program reading late, or one that never
// got the release, still believes it held, and a window manager's move
// begun then would wait for a release gone by and hold the pointer.
WindowMoveStart startWindowMove(QWindow *window, const QPoint &pressGlobal);

// Calls off a move that startWindowMove asked for and the window manager
// has not ended (it began after the release); nothing where none runs.
void cancelWindowMove(QWindow *window);

} // namespace k73
