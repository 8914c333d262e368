#pragma once
// Loading the settings file into the three windows at the end of start-up,
// and gathering them into it when the operator confirms the exit. The record,
// its byte layout and the file itself belong to settings/settingsfile.h.

namespace k73 {

// Reads the settings file and pushes it into the fare displays, the clock
// digits, the stop-name element and the three windows. A missing file is
// silently skipped; any other failure is shown in a message box and ends the
// load where it happened. The first save over a file whose load failed first
// keeps it as <name>.in4.bak (a copy an earlier failure left is never
// replaced), and the failure message says so.
void LoadIni();

// Gathers the settings from the windows and writes the settings file. A failed
// save keeps the previous file. Failures are shown in a message box that names
// the file.
void SaveIni();

} // namespace k73
