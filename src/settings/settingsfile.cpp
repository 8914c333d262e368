/*
 * Finds the settings file and moves whole records between it and memory. settingsFilePath()
 * gathers the facts about the running program and leaves the choice to settingsFileIn(), unless an
 * override path is set. Reading and writing take any path and leave the byte layout to
 * decodeSettings() and encodeSettings(); failures leave as exceptions.
 */
#include "settings/settingsfile.h"

#include "platform/appinfo.h"
#include "platform/failure.h"
#include "platform/wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace k73 {
namespace {

QString g_pathOverride;

} // namespace

QString settingsFileIn(const SettingsPlace &place, SettingsUse use) {
    QString dir = place.programFolder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString beside = dir + place.model + QStringLiteral(".in4");
    if (place.programFolderWritable && !place.installed)
        return beside;
    const QString own = QDir(place.userFolder).filePath(place.model + QStringLiteral(".in4"));
    // Only a load falls back to the file beside the program. A save goes to the user's own file,
    // so from then on loads find that one and no longer look beside the program.
    if (use == SettingsUse::Load && !QFileInfo::exists(own) && QFileInfo::exists(beside))
        return beside;
    return own;
}

QString settingsFilePath(SettingsUse use) {
    if (!g_pathOverride.isEmpty())
        return g_pathOverride;
    SettingsPlace place;
    place.programFolder = QCoreApplication::applicationDirPath();
    place.model = modelCode();
    place.programFolderWritable = QFileInfo(place.programFolder).isWritable();
    place.installed = !installedDataFolder(place.programFolder).isEmpty();
    place.userFolder = userConfigFolder();
    const QString path = settingsFileIn(place, use);
    if (use == SettingsUse::Save && path.startsWith(place.userFolder))
        QDir().mkpath(place.userFolder);
    return path;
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
    // A failed read can still return some bytes, so the error state is checked before decoding. A
    // file that is merely too short passes here and makes decodeSettings() throw.
    if (file.error() != QFileDevice::NoError)
        raiseFailure(err::DeviceIo);
    return decodeSettings(bytes);
}

void writeSettingsFile(const QString &path, const SettingsRecord &record) {
    // A temporary file beside the settings file takes the old one's place
    // only when it is complete.
    const WholeFileResult written = writeWholeFile(path, encodeSettings(record));
    if (!written)
        throw Failure(written.failure, describeFailure(written.failure));
}

} // namespace k73
