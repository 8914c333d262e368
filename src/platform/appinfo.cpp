/*
 * Derives the model code and the configuration and data folders from the running executable and
 * the application's names.
 */
#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace k73 {

// Only the last suffix is cut: "K73.test.exe" gives "K73.test".
QString modelCode() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString userConfigFolder() {
    if (!QCoreApplication::organizationName().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("K73"));
}

QString installedDataFolder(const QString &programFolder) {
    const QDir bin(programFolder);
    if (bin.dirName() != QLatin1String("bin"))
        return QString();
    // For /usr/bin this gives /usr/share/k73; cleanPath() resolves the "..".
    const QString data = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/k73")));
    return QFileInfo(data).isDir() ? data : QString();
}

QString installedDataFolder() {
    return installedDataFolder(QCoreApplication::applicationDirPath());
}

} // namespace k73
