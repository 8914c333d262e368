#pragma once
// Keyboard and mouse input to the X display through the XTEST extension, as
// from real devices (x11input.cpp), and what a test needs to see of the
// windows: the visible top-level windows and whether a program still answers.
// Keys are named as X keysyms ("Return", "Right", "BackSpace", "period") or
// by their character ("r", "1", "."), with modifiers before them ("ctrl+c").

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

namespace k73::e2e {

// false when there is no display or it lacks XTEST.
bool inputAvailable();

// Gives window the keyboard focus (through the window manager when one runs)
// and waits until it has it.
bool focusWindow(const QString &window, int timeoutMs = 2000);

// One press and release of a key, to whatever window has the focus.
bool pressKey(const QString &name);

// A point of window in screen coordinates.
QPoint toScreen(const QString &window, const QPoint &local);

bool movePointer(const QPoint &screen);
// clicks presses of button (1 left, 2 middle, 3 right) at a screen point; 2 is
// a double click.
bool pressButton(const QPoint &screen, int button = 1, int clicks = 1);
// The left button held from one point to another.
bool dragPointer(const QPoint &from, const QPoint &to, int steps = 8);

// Asks the window manager to minimise window (as ICCCM's WM_CHANGE_STATE
// does); false without a display.
bool minimiseWindow(const QString &window);

// True while some client (a window manager moving a window) holds the
// pointer grabbed: a grab of our own is refused then.
bool pointerGrabbed();

struct TopLevel {
    QString id;         // the program's window (inside its frame under a window manager)
    QString title;      // empty for menus, tool tips and drop-down lists
    QRect rect;         // on the screen
    bool popup = false; // override-redirect: a menu, tool tip or drop-down list
};
// The visible top-level windows, bottom to top.
QList<TopLevel> topLevels();

// Sends the window manager's ping (_NET_WM_PING) to window and waits for the
// answer, which only a program that still handles its events gives.
bool answersPing(const QString &window, int timeoutMs);

} // namespace k73::e2e
