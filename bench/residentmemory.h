#pragma once
// Resident memory of a process, as the kernel reports it in /proc.

#include <QByteArray>
#include <QFile>
#include <QString>

// Resident set in MB of the process with that /proc name ("self" or a pid);
// 0 when it cannot be read.
inline double residentMb(const QString &process = QStringLiteral("self")) {
    QFile f(QStringLiteral("/proc/%1/status").arg(process));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
