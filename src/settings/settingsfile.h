#pragma once
// The settings file: where it lives and how it is read and written whole. It
// is named after the executable: its base name and ".in4". A copy of the
// program in a folder it can write keeps it beside itself; an installed
// program (one that runs from <prefix>/bin beside <prefix>/share/k73) or one
// in a folder it cannot write keeps it in the per-user configuration folder
// (~/.config/K73), reading it from there first and, while there is none yet,
// from beside the executable. Reading it into the windows and gathering it
// from them is the application's business (LoadIni and SaveIni).

#include "settings/settingsrecord.h"

#include <QString>

namespace k73 {

enum class SettingsUse { Load, Save };

// The settings file of this executable to load or to save, or the path set
// for tests. For saving into the per-user folder, the folder is made.
QString settingsFilePath(SettingsUse use = SettingsUse::Save);

// The rule above for a given program.
struct SettingsPlace {
    QString programFolder;
    QString model; // the executable's base name
    bool programFolderWritable = true;
    bool installed = false;
    QString userFolder; // the per-user configuration folder
};
QString settingsFileIn(const SettingsPlace &place, SettingsUse use);

// Points the settings file elsewhere (tests); an empty path goes back to the
// rule above.
void setSettingsFilePath(const QString &path);

// The record of the file at path, read in one pass. A file that cannot be
// opened, read or decoded throws Failure.
SettingsRecord readSettingsFile(const QString &path);

// Writes the record to path. The new file replaces the old one only once it
// is complete, so a failed save keeps the previous file. Throws Failure.
void writeSettingsFile(const QString &path, const SettingsRecord &record);

} // namespace k73
