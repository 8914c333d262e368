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

// How a failed save is reported: in a message box naming the file (the
// operator confirmed the exit), or, when the program is ended from outside
// and nobody may be there to answer a box, in one line on standard error.
enum class SaveReport { MessageBox, StandardError };

// Gathers the settings from the windows and writes the settings file. A failed
// save keeps the previous file, is reported as report says, and returns false.
bool SaveIni(SaveReport report = SaveReport::MessageBox);

} // namespace k73
