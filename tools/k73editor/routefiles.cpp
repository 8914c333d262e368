#include "routefiles.h"

#include "farechecks.h"

#include "fare/farefile.h"
#include "platform/filecase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace k73editor {

QList<RouteEntry> routesOfFolder(const QString &folder) {
    QList<RouteEntry> routes;
    const QDir dir(folder);
    static const QRegularExpression name(QStringLiteral("^([0-9]+)\\.hy3$"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        const auto m = name.match(file);
        if (!m.hasMatch())
            continue;
        RouteEntry e;
        e.number = m.captured(1).toInt();
        e.farePath = dir.filePath(file);
        const QString tape = tapePathFor(e.farePath);
        if (QFileInfo::exists(tape))
            e.tapePath = tape;
        const k73::FareFileResult result = k73::readFareFile(e.farePath);
        e.refusal = k73::fareRefusal(result, 1);
        if (result.ok()) {
            e.stops = static_cast<int>(result.rows.size());
            for (const k73::FareRow &row : result.rows)
                e.tickets = std::max<int>(e.tickets, row.SeiriNo);
            e.warnings = static_cast<int>(checkFareRows(result.rows).size());
        }
        routes.append(e);
    }
    std::sort(routes.begin(), routes.end(),
              [](const RouteEntry &a, const RouteEntry &b) { return a.number < b.number; });
    return routes;
}

QString tapePathFor(const QString &farePath) {
    const QFileInfo info(farePath);
    const QString exact = info.dir().filePath(info.completeBaseName() + QStringLiteral("Tp.csv"));
    return k73::resolveFileCase(exact);
}

bool writeFileSafely(const QString &path, const QByteArray &bytes, bool backup, QString *why) {
    const QFileInfo info(path);
    QTemporaryFile temp(info.absoluteDir().filePath(info.fileName() + QStringLiteral(".XXXXXX")));
    auto failed = [&](const QString &reason) {
        *why = QStringLiteral("%1 を書けません: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    if (!temp.open())
        return failed(temp.errorString());
    // Every byte is checked on its way to the disk: a full disk fails here,
    // never as an empty file in place of the old one.
    if (temp.write(bytes) != bytes.size() || !temp.flush() || temp.error() != QFileDevice::NoError)
        return failed(temp.errorString());
    temp.close();
    if (temp.error() != QFileDevice::NoError)
        return failed(temp.errorString());
    if (backup && info.exists()) {
        const QString bak = path + QStringLiteral(".bak");
        QFile::remove(bak);
        if (!QFile::copy(path, bak))
            return failed(QStringLiteral("前のファイルを %1 に残せません").arg(QFileInfo(bak).fileName()));
    }
    // rename() replaces the old file in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}

} // namespace k73editor
