#pragma once
// The settings file: where it lives and how it is read and written whole. It
// lives beside the executable and is named after it: the folder, the base
// name and ".in4". Reading it into the windows and gathering it from them is
// the application's business (LoadIni and SaveIni).

#include "settings/settingsrecord.h"

#include <QString>

namespace k73 {

// The settings file of this executable, or the path set for tests.
QString settingsFilePath();
// Points the settings file elsewhere (tests); an empty path goes back to the
// file beside the executable.
void setSettingsFilePath(const QString &path);

// The record of the file at path, read in one pass. A file that cannot be
// opened, read or decoded throws Failure.
SettingsRecord readSettingsFile(const QString &path);

// Writes the record to path. The new file replaces the old one only once it
// is complete, so a failed save keeps the previous file. Throws Failure.
void writeSettingsFile(const QString &path, const SettingsRecord &record);

} // namespace k73
