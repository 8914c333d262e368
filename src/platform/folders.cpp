/*
 * Ends a non-empty folder text with "/" so that a file name can be appended directly.
 */
#include "platform/folders.h"

namespace k73 {

QString FolderWithSeparator(const QString &folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    if (folder.endsWith(QLatin1Char('\\')))
        return folder.left(folder.size() - 1) + QLatin1Char('/');
    return folder + QLatin1Char('/');
}

} // namespace k73
