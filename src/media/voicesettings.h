#pragma once
// The speech engine's own settings: voice, speed, pitch and volume. The engine
// keeps them in its own file in the per-user configuration folder (as a
// platform speech engine keeps its settings apart from the programs using it);
// the program's settings file does not hold them.

#include <QList>
#include <QString>

namespace k73 {

struct VoiceSettings {
    static constexpr int kRateMin = 80, kRateMax = 450, kRateDefault = 175; // words per minute
    static constexpr int kPitchMin = 0, kPitchMax = 100, kPitchDefault = 50;
    static constexpr int kVolumeMin = 0, kVolumeMax = 200, kVolumeDefault = 100;

    QString voice = QStringLiteral("ja"); // espeak-ng voice name
    QString variant;                      // espeak-ng variant name; empty: none
    int rate = kRateDefault;
    int pitch = kPitchDefault;
    int volume = kVolumeDefault;

    bool operator==(const VoiceSettings &) const = default;

    // The name handed to espeak-ng: "ja" or "ja+f2".
    QString espeakVoiceName() const;
    // Values brought into their ranges, an empty voice replaced by "ja".
    VoiceSettings clamped() const;

    // Missing or unreadable values take their defaults.
    static VoiceSettings load(const QString &iniPath);
    bool save(const QString &iniPath) const;
};

// One entry of a voice or variant list: the name espeak-ng knows and a label.
struct VoiceChoice {
    QString name;
    QString label;
    bool operator==(const VoiceChoice &) const = default;
};

// The per-user configuration folder of the speech engine. With an organisation
// name set on the application it is the application's configuration folder
// (QStandardPaths::AppConfigLocation); otherwise the folder "K73" in the
// user's configuration folder (e.g. ~/.config/K73), so that the engine finds
// its settings whatever the program's names are.
QString speechConfigFolder();
// The files in it.
QString voiceSettingsPath();     // speech.ini
QString readingDictionaryPath(); // yomi.txt

} // namespace k73
