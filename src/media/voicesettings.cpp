/*
 * Keeps the voice settings within their allowed ranges, translates them into espeak-ng's units and
 * stores them in an INI file. Values pass through clamped() on loading, on saving and on every
 * conversion, so a hand-edited file or an unchecked struct cannot bring an out-of-range number to
 * the synthesiser. Loading also understands the older entry names and units, which the next save
 * replaces. The path helpers at the end place the settings, reading dictionary and voices in one
 * folder.
 */
#include "media/voicesettings.h"

#include "platform/appinfo.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace k73 {

namespace {
// Shared by load() and save(), so that saving replaces the very group that loading reads.
const QString kGroup = QStringLiteral("Voice");

// The empty name passes too, because the standard voice is in the list under it.
bool offeredVariant(const QString &name) {
    const QList<VoiceChoice> choices = espeakVariantChoices();
    return std::any_of(choices.begin(), choices.end(),
                       [&name](const VoiceChoice &c) { return c.name == name; });
}
} // namespace

QList<VoiceChoice> espeakVariantChoices() {
    QList<VoiceChoice> out{{QString(), QStringLiteral("標準")}};
    for (int i = 1; i <= 7; ++i)
        out.append({QStringLiteral("m%1").arg(i), QStringLiteral("男性 %1").arg(i)});
    for (int i = 1; i <= 5; ++i)
        out.append({QStringLiteral("f%1").arg(i), QStringLiteral("女性 %1").arg(i)});
    return out;
}

// Returns a corrected copy and leaves the object as it is. Names are trimmed before the variant is
// looked up, so " m3 " is kept as m3, while an unlisted variant becomes the standard voice.
VoiceSettings VoiceSettings::clamped() const {
    VoiceSettings c = *this;
    c.htsVoice = c.htsVoice.trimmed();
    c.espeakVariant = c.espeakVariant.trimmed();
    if (!offeredVariant(c.espeakVariant))
        c.espeakVariant.clear();
    c.speed = std::clamp(c.speed, kSpeedMin, kSpeedMax);
    c.halfTones = std::clamp(c.halfTones, kHalfTonesMin, kHalfTonesMax);
    c.timbre = std::clamp(c.timbre, kTimbreMin, kTimbreMax);
    c.volume = std::clamp(c.volume, kVolumeMin, kVolumeMax);
    return c;
}

// Holds only the values the chosen engine uses: a change of timbre or HTS voice leaves an espeak
// key the same. Built from clamped values, so settings that end up equal share a key.
QString VoiceSettings::key() const {
    const VoiceSettings c = clamped();
    if (c.engine == SynthKind::Espeak)
        return QStringLiteral("espeak|%1|%2|%3|%4")
            .arg(c.espeakVariant)
            .arg(c.speed)
            .arg(c.halfTones)
            .arg(c.volume);
    return QStringLiteral("jtalk|%1|%2|%3|%4|%5")
        .arg(c.htsVoice)
        .arg(c.speed)
        .arg(c.halfTones)
        .arg(c.timbre)
        .arg(c.volume);
}

// espeak-ng takes a variant after a plus sign: m3 gives "ja+m3".
QString VoiceSettings::espeakVoiceName() const {
    const VoiceSettings c = clamped();
    return c.espeakVariant.isEmpty() ? QStringLiteral("ja") : QStringLiteral("ja+") + c.espeakVariant;
}

int VoiceSettings::espeakRate() const {
    // 100 percent corresponds to 175 words a minute, so a speed of 120 gives 210.
    return std::clamp(static_cast<int>(std::lround(175.0 * clamped().speed / 100.0)), 80, 450);
}

int VoiceSettings::espeakPitch() const {
    // 50 is the neutral pitch and each half tone moves it by 4: +3 gives 62.
    return std::clamp(50 + 4 * clamped().halfTones, 0, 100);
}

int VoiceSettings::espeakVolume() const {
    return clamped().volume;
}

// An absent or unreadable number keeps the default of a fresh VoiceSettings.
VoiceSettings VoiceSettings::load(const QString &iniPath) {
    QSettings s(iniPath, QSettings::IniFormat);
    VoiceSettings v;
    s.beginGroup(kGroup);
    // Writes to out only when the entry is a number, and the result tells the caller whether to
    // try the older entry.
    auto number = [&s](const char *name, int *out) {
        bool ok = false;
        const int n = s.value(QLatin1String(name)).toInt(&ok);
        if (ok)
            *out = n;
        return ok;
    };
    // Only the exact text "espeak-ng" selects that engine; an absent or different entry means Open
    // JTalk.
    v.engine = s.value(QStringLiteral("Engine")).toString() == u"espeak-ng" ? SynthKind::Espeak
                                                                            : SynthKind::OpenJTalk;
    v.htsVoice = s.value(QStringLiteral("HtsVoice")).toString();
    // Tests for presence, not for content: an empty EspeakVariant is a valid choice of the
    // standard voice and must not fall back to the older entry.
    if (s.contains(QStringLiteral("EspeakVariant")))
        v.espeakVariant = s.value(QStringLiteral("EspeakVariant")).toString();
    else
        v.espeakVariant = s.value(QStringLiteral("Variant")).toString();
    // The espeak-ng-only engine stored its own units.
    int old = 0;
    // Rate is read only when Speed gives no number. It reverses espeakRate(): 210 becomes 120
    // percent.
    if (!number("Speed", &v.speed) && number("Rate", &old))
        v.speed = static_cast<int>(std::lround(old * 100.0 / 175.0));
    // Reverses espeakPitch() in the same way: 62 becomes +3, and 40 gives -2.5, which rounds to
    // -3.
    if (!number("HalfTones", &v.halfTones) && number("Pitch", &old))
        v.halfTones = static_cast<int>(std::lround((old - 50) / 4.0));
    number("Timbre", &v.timbre);
    number("Volume", &v.volume);
    s.endGroup();
    return v.clamped();
}

bool VoiceSettings::save(const QString &iniPath) const {
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    const VoiceSettings c = clamped();
    return changeIniFile(iniPath, [&c](QSettings &s) {
        // Clears the whole group, older entries included, before the new ones are written. It
        // comes before beginGroup() because QSettings takes the name relative to the current
        // group.
        s.remove(kGroup);
        s.beginGroup(kGroup);
        // load() compares with this exact spelling, so the two must change together.
        s.setValue(QStringLiteral("Engine"),
                   c.engine == SynthKind::Espeak ? QStringLiteral("espeak-ng") : QStringLiteral("Open JTalk"));
        s.setValue(QStringLiteral("HtsVoice"), c.htsVoice);
        s.setValue(QStringLiteral("EspeakVariant"), c.espeakVariant);
        s.setValue(QStringLiteral("Speed"), c.speed);
        s.setValue(QStringLiteral("HalfTones"), c.halfTones);
        s.setValue(QStringLiteral("Timbre"), c.timbre);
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

QString userVoicesFolder() {
    return QDir(speechConfigFolder()).filePath(QStringLiteral("voices"));
}

} // namespace k73
