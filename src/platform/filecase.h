#pragma once
// File names written on Windows, where names are not case-sensitive: a
// settings file or a route folder made there names "7.hy3" while the disk
// holds "7.HY3", or "8tp.csv" while it holds "8Tp.csv".

#include <QString>

namespace k73 {

// path when something exists there; otherwise the one file of path's folder
// whose name equals path's file name ignoring case. When no file, or more
// than one, matches, path itself (so that the caller reports it missing).
// Only the name is matched this way; the folder must be spelled as it is.
QString resolveFileCase(const QString &path);

} // namespace k73
