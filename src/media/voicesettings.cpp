#include "media/voicesettings.h"

#include "platform/appinfo.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace k73 {

QString VoiceSettings::espeakVoiceName() const {
    const VoiceSettings c = clamped();
    return c.variant.isEmpty() ? c.voice : c.voice + u'+' + c.variant;
}

VoiceSettings VoiceSettings::clamped() const {
    VoiceSettings c = *this;
    c.voice = c.voice.trimmed();
    c.variant = c.variant.trimmed();
    // A '+' would start another variant inside the name handed to espeak-ng.
    if (c.voice.isEmpty() || c.voice.contains(u'+'))
        c.voice = QStringLiteral("ja");
    if (c.variant.contains(u'+'))
        c.variant.clear();
    c.rate = std::clamp(c.rate, kRateMin, kRateMax);
    c.pitch = std::clamp(c.pitch, kPitchMin, kPitchMax);
    c.volume = std::clamp(c.volume, kVolumeMin, kVolumeMax);
    return c;
}

VoiceSettings VoiceSettings::load(const QString &iniPath) {
    QSettings s(iniPath, QSettings::IniFormat);
    VoiceSettings v;
    s.beginGroup(QStringLiteral("Voice"));
    v.voice = s.value(QStringLiteral("Name"), v.voice).toString();
    v.variant = s.value(QStringLiteral("Variant"), v.variant).toString();
    bool ok = false;
    int n = s.value(QStringLiteral("Rate")).toInt(&ok);
    if (ok)
        v.rate = n;
    n = s.value(QStringLiteral("Pitch")).toInt(&ok);
    if (ok)
        v.pitch = n;
    n = s.value(QStringLiteral("Volume")).toInt(&ok);
    if (ok)
        v.volume = n;
    s.endGroup();
    return v.clamped();
}

bool VoiceSettings::save(const QString &iniPath) const {
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    const VoiceSettings c = clamped();
    return changeIniFile(iniPath, [&c](QSettings &s) {
        s.beginGroup(QStringLiteral("Voice"));
        s.setValue(QStringLiteral("Name"), c.voice);
        s.setValue(QStringLiteral("Variant"), c.variant);
        s.setValue(QStringLiteral("Rate"), c.rate);
        s.setValue(QStringLiteral("Pitch"), c.pitch);
        s.setValue(QStringLiteral("Volume"), c.volume);
        s.endGroup();
    });
}

QString speechConfigFolder() {
    return userConfigFolder();
}

QString voiceSettingsPath() {
    return QDir(speechConfigFolder()).filePath(QStringLiteral("speech.ini"));
}

QString readingDictionaryPath() {
    return QDir(speechConfigFolder()).filePath(QStringLiteral("yomi.txt"));
}

} // namespace k73
