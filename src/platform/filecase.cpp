/*
 * Finds the file meant by a path whose name differs only in case, by searching the folder's
 * listing.
 */
#include "platform/filecase.h"

#include <QDir>
#include <QFileInfo>

namespace k73 {

QString resolveFileCase(const QString &path) {
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    // An exact match wins without a listing, even if the folder also holds the name in another
    // case.
    if (info.exists())
        return path;
    const QDir folder = info.dir();
    const QString name = info.fileName();
    if (name.isEmpty() || !folder.exists())
        return path;
    QString found;
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!found.isEmpty())
            return path; // "7.Hy3" and "7.HY3": no single file to take
        found = entry;
    }
    return found.isEmpty() ? path : folder.filePath(found);
}

} // namespace k73
