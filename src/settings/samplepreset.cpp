/*
 * Starts from the record used when no settings file exists and replaces the folders, sounds,
 * ticket date and window positions; every other option stays as settingsWithoutFile() gives it.
 */
#include "settings/samplepreset.h"

#include "platform/appinfo.h"
#include "platform/twips.h"

#include <QDate>
#include <QDir>

namespace k73 {

SettingsRecord samplePreset(const QString &sampleFolder, const QRect &screen) {
    SettingsRecord r = settingsWithoutFile();
    auto sound = [&](const QString &name) {
        const QString relative = QStringLiteral("sounds/") + name;
        return sampleFolder.isEmpty() ? relative : QDir(sampleFolder).filePath(relative);
    };
    r.DirInfo.FareDataDir = sampleFolder;
    r.DirInfo.TapeDataDir = sampleFolder;
    r.SoundInfo.SndRoute = sound(QStringLiteral("route.wav"));
    r.SoundInfo.SndReset = sound(QStringLiteral("key.wav"));
    r.SoundInfo.SndStep = sound(QStringLiteral("step.wav"));
    r.SoundInfo.SndTape = sound(QStringLiteral("announce.mp3"));
    r.SeirikenInfo.FixedDate = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    r.FormInfo.Left = screen.left() * kTwipsPerPixel;
    r.FormInfo.Top = screen.top() * kTwipsPerPixel;
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 with width 1920 it is
    // 1919, so the panel starts at 1920 - kPanelClientWidth pixels.
    r.CtrlDataInfo.Left = (screen.right() + 1 - kPanelClientWidth) * kTwipsPerPixel;
    r.CtrlDataInfo.Top = (screen.bottom() + 1 - kPanelClientHeight) * kTwipsPerPixel;
    return r;
}

} // namespace k73
