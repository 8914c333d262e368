#pragma once
// Which shared libraries a process has loaded: the program opens some only on
// first use, and the tests check that it does.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace k73::test {

// Whether a library whose file name starts with prefix is mapped into the
// process pid (0: this process).
inline bool libraryMapped(const QByteArray &prefix, qint64 pid = 0) {
    QFile maps(pid ? QStringLiteral("/proc/%1/maps").arg(pid) : QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.lastIndexOf('/');
        if (slash >= 0 && line.mid(slash + 1).startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace k73::test
