#pragma once
// Folder texts as the options hold them. Settings written on Windows end a
// folder with a backslash; the fare and announcement files are looked up with
// the same helper so that both accept either form.

#include <QString>

namespace k73 {

// folder with a separator at its end, unless it is empty. A folder ending in
// "/" is kept; one ending in a backslash has it replaced by "/"; any other
// folder gets "/" appended.
QString FolderWithSeparator(const QString &folder);

} // namespace k73
