#pragma once
// The settings file: read once at the end of start-up, written once when the
// operator confirms the exit. The file lives beside the executable and is
// named after it: the folder, the base name and ".in4".

#include <QString>

namespace k73 {

// The settings file of this executable, or the path set for tests.
QString settingsFilePath();
// Points the settings file elsewhere (tests); an empty path goes back to the
// file beside the executable.
void setSettingsFilePath(const QString &path);

// Reads the settings file and pushes it into the fare displays, the clock
// digits, the stop-name element and the three windows. A missing file is
// silently skipped; any other failure is shown in a message box and ends the
// load where it happened.
void LoadIni();

// Gathers the settings from the windows and writes the settings file. The new
// file replaces the old one only once it is complete, so a failed save keeps
// the previous file. Failures are shown in a message box.
void SaveIni();

} // namespace k73
