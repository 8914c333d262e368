#pragma once
// For the fuzz targets whose reader takes a file: the input written to a file
// of a folder that lives as long as the process.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace k73::fuzz {

inline QString inputFile(const QByteArray &bytes, const QString &name) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

} // namespace k73::fuzz
