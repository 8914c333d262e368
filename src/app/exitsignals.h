#pragma once
// Ending the program from outside: a kill (SIGTERM), Ctrl+C in a terminal
// (SIGINT), a closed terminal (SIGHUP) and the session manager at logout end
// it as a confirmed exit does: the stop name blanked, the sounds closed, the
// speech engine released, the settings saved. No question is asked: nobody
// may be there to answer it.

namespace k73 {

// Installs the handlers (once; the windows must exist). A signal only wakes
// the GUI thread, which does the work between events.
void installExitSignals();

} // namespace k73
