/*
 * Lists the route files of a folder and writes single files whole. A fare file's name gives both
 * the route number and the name of its announcement file. routesOfFolder reads and checks each
 * fare file it finds and also lists those that cannot be read, with the refusal. writeFileSafely
 * looks after one file only; keeping several files consistent is up to its caller.
 */
#include "routefiles.h"

#include "farechecks.h"

#include "fare/farefile.h"
#include "platform/filecase.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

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
    // The listing is ordered by name, where 10.hy3 comes before 9.hy3; sorting by number puts 9
    // first.
    std::sort(routes.begin(), routes.end(),
              [](const RouteEntry &a, const RouteEntry &b) { return a.number < b.number; });
    return routes;
}

// 12.hy3 gives 12Tp.csv in the same folder. A path comes back whether or not the file exists, so
// callers test for that themselves.
QString tapePathFor(const QString &farePath) {
    const QFileInfo info(farePath);
    const QString exact = info.dir().filePath(info.completeBaseName() + QStringLiteral("Tp.csv"));
    return k73::resolveFileCase(exact);
}

bool writeFileSafely(const QString &path, const QByteArray &bytes, bool backup, QString *why) {
    const QFileInfo info(path);
    if (backup && info.exists()) {
        const QString bak = path + QStringLiteral(".bak");
        // QFile::copy does not overwrite, so the old backup goes first and one generation is kept.
        // The copy is made before the write, while path still holds the previous contents.
        QFile::remove(bak);
        if (!QFile::copy(path, bak)) {
            *why = QStringLiteral("%1 を書けません: 前のファイルを %2 に残せません")
                       .arg(QDir::toNativeSeparators(path), QFileInfo(bak).fileName());
            return false;
        }
    }
    // Whole or not at all: a full disk fails here, never as an empty file in
    // place of the old one.
    const k73::WholeFileResult written = k73::writeWholeFile(path, bytes);
    if (!written) {
        *why = QStringLiteral("%1 を書けません: %2").arg(QDir::toNativeSeparators(path), written.reason);
        return false;
    }
    return true;
}

} // namespace k73editor
