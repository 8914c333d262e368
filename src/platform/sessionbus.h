#pragma once
// Where no session message bus runs (a bare X server, a kiosk, a test
// display), a library that asks for one makes libdbus start one for the X
// display: it forks dbus-launch, which leaves a bus daemon behind for the rest
// of the display's life. Qt's accessibility bridge asks at start, SDL when the
// audio device is first opened; neither needs a bus to work. So, where there
// is none, the program names the standard place of the user's bus instead
// ($XDG_RUNTIME_DIR/bus): a library then finds no bus there and goes on
// without one, and nothing is forked. A session with a bus (its address in the
// environment, or a bus at that place) is left as it is.

#include <QProcessEnvironment>

namespace k73 {

// Call at the start of main, before the application object and before any
// thread: it changes the process's environment. Returns whether it did.
bool keepFromStartingSessionBus();
// Whether keepFromStartingSessionBus() changed the environment.
bool sessionBusKeptFromStarting();

// The environment for a program the user starts from here (the file manager):
// the process's own, without the address keepFromStartingSessionBus() set, so
// that such a program finds or starts a bus as it would have.
QProcessEnvironment userProgramEnvironment();

} // namespace k73
