#pragma once
// The speech engine in use: MeCab turns a line into its reading (with the
// user's reading dictionary applied first), espeak-ng's Japanese voice speaks
// it, and the audio goes to the mixer's speech voice.
//
// Opening the engine only checks that MeCab's dictionary and espeak-ng's
// Japanese data are installed; loading them (a dictionary of some 12 MB and
// every espeak-ng voice file) happens on the speech thread, before the first
// line or when prepareInBackground() asks for it.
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
#include <mutex>

namespace k73 {

class VoiceSettingsDialog;

class EspeakSpeechEngine : public SpeechEngine {
  public:
    // nullptr (with the reason) when MeCab's dictionary or espeak-ng's
    // Japanese data are missing.
    static std::unique_ptr<EspeakSpeechEngine> open(QString *why = nullptr);
    ~EspeakSpeechEngine() override;

    std::shared_ptr<const PcmBuffer> synthesize(const QString &text) override;
    void ShowVoiceSettings(QWidget *owner, const QString &title) override;

    // synthesize() with other settings and another dictionary (the settings
    // dialog's test before anything is saved).
    std::shared_ptr<const PcmBuffer> synthesizeWith(const QString &text, const VoiceSettings &settings,
                                                    const ReadingDictionary &dictionary) const;
    // The reading of text with the engine's dictionary, and what espeak-ng
    // receives for it (empty when MeCab cannot load its dictionary).
    QString readingOf(const QString &text) const;
    QString espeakInput(const QString &text) const;
    // The analyser, loaded on first use; nullptr when it cannot load.
    const ReadingAnalyzer *analyzer() const;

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

  protected:
    LineJob prepareLine(const QString &text) override;
    void load() override;

  private:
    EspeakSpeechEngine();
    void applyDialog(VoiceSettingsDialog &dialog);
    // The reading as espeak-ng receives it; false when MeCab cannot load.
    bool speakableInput(const QString &text, const ReadingDictionary &dictionary, QString &input) const;

    mutable std::mutex analyzerMutex_; // MeCab serves one caller at a time
    mutable std::unique_ptr<ReadingAnalyzer> analyzer_;
    mutable bool analyzerTried_ = false;
    VoiceSettings settings_;
    ReadingDictionary dictionary_;
    QString settingsPath_;
    QString dictionaryPath_;
};

} // namespace k73
