#pragma once
// The route files of a data folder and their safe saving.

#include <QByteArray>
#include <QList>
#include <QString>

namespace k73editor {

// One route of a data folder: N.hy3 and, when there, NTp.csv (names written
// on Windows matched ignoring case, as the program does).
struct RouteEntry {
    int number = 0;
    QString farePath;
    QString tapePath; // empty when the route has no announcement file
    int stops = 0;
    int tickets = 0;  // the highest ticket number
    int warnings = 0; // problems the editor's checks find
    QString refusal;  // why the program would refuse the file; empty when it loads
};

// The routes of a folder, by number.
QList<RouteEntry> routesOfFolder(const QString &folder);

// The announcement file beside a fare file: NTp.csv in the same folder,
// matched ignoring case; the exact name "NTp.csv" when there is none yet.
QString tapePathFor(const QString &farePath);

// Writes bytes to path so that a failed write leaves the old file whole:
// into a temporary file beside it, flushed and checked, then renamed over
// it. With `backup`, an existing file is kept first as path + ".bak" (a name
// the program never reads as a route). False with *why (Japanese, naming the
// file) on failure.
bool writeFileSafely(const QString &path, const QByteArray &bytes, bool backup, QString *why);

} // namespace k73editor
