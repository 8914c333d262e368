#pragma once
// The speech engine's own settings: which synthesiser speaks (Open JTalk or
// espeak-ng), the voice, speed, pitch, timbre and volume. The engine keeps
// them in its own file in the per-user configuration folder (as a platform
// speech engine keeps its settings apart from the programs using it); the
// program's settings file does not hold them.
//
// The values are the same for both synthesisers and are turned into each
// one's own units when a line is spoken (speed 100 % is espeak-ng's 175 words
// a minute and Open JTalk's rate 1.0; a half-tone moves espeak-ng's pitch by
// four of its hundred steps); the timbre is Open JTalk's all-pass constant
// and means nothing to espeak-ng.

#include <QList>
#include <QString>

namespace k73 {

enum class SynthKind { OpenJTalk, Espeak };

struct VoiceSettings {
    static constexpr int kSpeedMin = 50, kSpeedMax = 200, kSpeedDefault = 100; // per cent
    static constexpr int kHalfTonesMin = -12, kHalfTonesMax = 12, kHalfTonesDefault = 0;
    static constexpr int kTimbreMin = 30, kTimbreMax = 80, kTimbreDefault = 55;   // all-pass constant × 100
    static constexpr int kVolumeMin = 10, kVolumeMax = 200, kVolumeDefault = 100; // per cent

    // A file written before the engine could be chosen names none: it means
    // the default, Open JTalk.
    SynthKind engine = SynthKind::OpenJTalk;
    // Open JTalk: the .htsvoice file; empty: the first voice found.
    QString htsVoice;
    // espeak-ng: a variant of its Japanese voice ("m3", "f2"); empty: none.
    QString espeakVariant;
    int speed = kSpeedDefault;
    int halfTones = kHalfTonesDefault;
    int timbre = kTimbreDefault;
    int volume = kVolumeDefault;

    bool operator==(const VoiceSettings &) const = default;

    // Values brought into their ranges, a variant espeak-ng is not offered
    // under cleared.
    VoiceSettings clamped() const;
    // A text that differs whenever the synthesised audio would (cache key).
    QString key() const;

    // espeak-ng's own values.
    QString espeakVoiceName() const; // "ja" or "ja+m3"
    int espeakRate() const;          // words per minute
    int espeakPitch() const;         // 0 … 100
    int espeakVolume() const;        // 0 … 200

    // Missing or unreadable values take their defaults; the values of a file
    // written by the espeak-ng-only engine (rate, pitch 0 … 100) are carried
    // over.
    static VoiceSettings load(const QString &iniPath);
    bool save(const QString &iniPath) const;
};

// One entry of a voice list: the name the synthesiser knows (a file or a
// variant) and the label the dialog shows.
struct VoiceChoice {
    QString name;
    QString label;
    bool operator==(const VoiceChoice &) const = default;
};

// espeak-ng's variants that the dialog offers, with Japanese labels
// ("男性 1" … "女性 5"); the first, "標準", is the voice without a variant.
QList<VoiceChoice> espeakVariantChoices();

// The per-user configuration folder of the speech engine. With an organisation
// name set on the application it is the application's configuration folder
// (QStandardPaths::AppConfigLocation); otherwise the folder "K73" in the
// user's configuration folder (e.g. ~/.config/K73), so that the engine finds
// its settings whatever the program's names are.
QString speechConfigFolder();
// The files in it.
QString voiceSettingsPath();     // speech.ini
QString readingDictionaryPath(); // yomi.txt
QString userVoicesFolder();      // voices: the user's own .htsvoice files

} // namespace k73
