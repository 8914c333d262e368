#pragma once
// The speech engine in use: MeCab turns a line into its reading (with the
// user's reading dictionary applied first), espeak-ng's Japanese voice speaks
// it, and the audio goes to the mixer's speech voice.
//
// The engine keeps its voice settings (speech.ini) and the reading dictionary
// (yomi.txt) in its per-user configuration folder (speechConfigFolder()).
// Until the user saves a dictionary of their own, the bundled one is used.

#include "media/reading.h"
#include "media/readingdictionary.h"
#include "media/speechengine.h"
#include "media/voicesettings.h"

#include <QString>

#include <memory>

namespace k73 {

class VoiceSettingsDialog;

class EspeakSpeechEngine : public SpeechEngine {
  public:
    // nullptr (with the reason) when MeCab's dictionary or espeak-ng's
    // Japanese voice is missing.
    static std::unique_ptr<EspeakSpeechEngine> open(QString *why = nullptr);
    ~EspeakSpeechEngine() override;

    std::shared_ptr<const PcmBuffer> synthesize(const QString &text) override;
    void ShowVoiceSettings(QWidget *owner, const QString &title) override;

    // synthesize() with other settings and another dictionary (the settings
    // dialog's test before anything is saved).
    std::shared_ptr<const PcmBuffer> synthesizeWith(const QString &text, const VoiceSettings &settings,
                                                    const ReadingDictionary &dictionary) const;
    // The reading of text with the engine's dictionary, and what espeak-ng
    // receives for it.
    QString readingOf(const QString &text) const;
    QString espeakInput(const QString &text) const;
    const ReadingAnalyzer &analyzer() const { return *analyzer_; }

    VoiceSettings settings() const { return settings_; }
    const ReadingDictionary &dictionary() const { return dictionary_; }
    // Take the new values and store them in the configuration folder; false
    // (why: the reason) when the file cannot be written; the values are used
    // all the same.
    bool setSettings(const VoiceSettings &settings, QString *why = nullptr);
    bool setDictionary(const ReadingDictionary &dictionary, QString *why = nullptr);

    // The settings dialog, wired to this engine: its test button speaks with
    // the dialog's values, and accepting it stores them. ShowVoiceSettings()
    // runs it modally; tests drive it without exec().
    std::unique_ptr<VoiceSettingsDialog> makeVoiceSettingsDialog(QWidget *owner, const QString &title);

  private:
    explicit EspeakSpeechEngine(std::unique_ptr<ReadingAnalyzer> analyzer);
    void applyDialog(VoiceSettingsDialog &dialog);

    std::unique_ptr<ReadingAnalyzer> analyzer_;
    VoiceSettings settings_;
    ReadingDictionary dictionary_;
    QString settingsPath_;
    QString dictionaryPath_;
};

} // namespace k73
