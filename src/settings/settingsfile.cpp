#include "settings/settingsfile.h"

#include "platform/appinfo.h"
#include "platform/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace k73 {
namespace {

QString g_pathOverride;

} // namespace

QString settingsFilePath() {
    if (!g_pathOverride.isEmpty())
        return g_pathOverride;
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + modelCode() + QStringLiteral(".in4");
}

void setSettingsFilePath(const QString &path) {
    g_pathOverride = path;
}

SettingsRecord readSettingsFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseFailure(err::PathFileAccess);
    // Never more than the layout can use.
    const QByteArray bytes = file.read(kSettingsMaxSize);
    if (file.error() != QFileDevice::NoError)
        raiseFailure(err::DeviceIo);
    return decodeSettings(bytes);
}

void writeSettingsFile(const QString &path, const SettingsRecord &record) {
    const QByteArray bytes = encodeSettings(record);
    // A temporary file beside the settings file takes the old one's place
    // only when it is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (!QFileInfo(path).absoluteDir().exists())
            raiseFailure(err::PathNotFound);
        raiseFailure(err::PermissionDenied);
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        raiseFailure(err::DeviceIo);
    }
    if (!file.commit())
        raiseFailure(err::DeviceIo);
}

} // namespace k73
