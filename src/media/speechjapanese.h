#pragma once
// The speech engine in use: Japanese announcements spoken by Open JTalk with
// an HTS voice, or by espeak-ng where Open JTalk, its dictionary or every
// voice is missing (or where the user chose espeak-ng).
//
// Open JTalk reads the text itself (kanji, pitch accent); the engine only
// puts in the readings it decides on its own (the reading dictionary,
// numbers, letters, "行き", see jtalkTextWithoutAnalysis()), so MeCab is
// loaded only for a line that needs it. espeak-ng pronounces kana only:
// MeCab turns the line into its reading first (reading.h).
//
// Opening the engine only checks that the files are installed; what
// synthesis loads (MeCab's dictionary of some 12 MB and espeak-ng's voice
// files, for espeak-ng) is loaded on the speech thread, before the first
// line or when prepareInBackground() asks for it. Open JTalk runs as a child
// process per piece of a line (speechjtalk.h).
//
// The engine keeps its voice settings (speech.ini) and the reading dictionary
// (yomi.txt) in its per-user configuration folder (speechConfigFolder()).
// Until the user saves a dictionary of their own, the bundled one is used.

#include "media/reading.h"
#include "media/readingdictionary.h"
#include "media/speechengine.h"
#include "media/speechjtalk.h"
#include "media/voicesettings.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace k73 {

class VoiceSettingsDialog;

class JapaneseSpeechEngine : public SpeechEngine {
  public:
    struct Options {
        // Replaces what is looked up on this machine (tests: a missing
        // program, no voice, a program of their own).
        std::optional<JTalkSetup> jtalk;
        // Replaces the child process runner (tests: the seam in front of it).
        std::shared_ptr<JTalkRunner> runner;
        // Replaces the time a child may take for a piece (ms; 0: the usual).
        int childTimeLimitMs = 0;
        // espeak-ng is not offered (tests of Open JTalk alone).
        bool withoutEspeak = false;
    };

    // nullptr (with the reason) when neither Open JTalk nor espeak-ng can
    // speak: Open JTalk needs its program, its dictionary and a voice,
    // espeak-ng needs MeCab's dictionary and its own Japanese data.
    static std::unique_ptr<JapaneseSpeechEngine> open(QString *why = nullptr);
    static std::unique_ptr<JapaneseSpeechEngine> open(QString *why, Options options);
    ~JapaneseSpeechEngine() override;

    // Which synthesisers can speak here, and the one that speaks with the
    // given settings: their choice where it can, else the other.
    bool canUse(SynthKind kind) const;
    SynthKind synthFor(const VoiceSettings &settings) const;
    SynthKind synth() const { return synthFor(settings_); }
    const JTalkSetup &jtalkSetup() const { return jtalk_; }

    std::shared_ptr<const PcmBuffer> synthesize(const QString &text) override;
    void ShowVoiceSettings(QWidget *owner, const QString &title) override;

    // The line as its synthesiser makes it (its own rate and channels), with
    // other settings and another dictionary; nullptr (why: the reason) when
    // synthesis fails. Runs on the calling thread.
    std::shared_ptr<const PcmBuffer> synthesizeRaw(const QString &text, const VoiceSettings &settings,
                                                   const ReadingDictionary &dictionary,
                                                   QString *why = nullptr) const;
    // The same in the mixer's format.
    std::shared_ptr<const PcmBuffer> synthesizeWith(const QString &text, const VoiceSettings &settings,
                                                    const ReadingDictionary &dictionary) const;
    // Speaks the line on the speech thread with other settings and another
    // dictionary (the settings dialog's "試聴"); returns at once.
    void speakWith(const QString &text, const VoiceSettings &settings, const ReadingDictionary &dictionary);

    // The reading of text with the engine's dictionary, and what espeak-ng
    // receives for it (empty when MeCab cannot load its dictionary).
    QString readingOf(const QString &text) const;
    QString espeakInput(const QString &text) const;
    // What Open JTalk receives for text with the engine's dictionary.
    QString jtalkInput(const QString &text) const;
    QString jtalkInput(const QString &text, const ReadingDictionary &dictionary) const;
    // The analyser, loaded on first use; nullptr when it cannot load.
    const ReadingAnalyzer *analyzer() const;
    // Whether the analyser has been loaded (memory: Open JTalk needs it only
    // for some lines).
    bool analyzerLoaded() const;

    VoiceSettings settings() const { return settings_; }
    const ReadingDictionary &dictionary() const { return dictionary_; }
    // Take the new values and store them in the configuration folder; false
    // (why: the reason) when the file cannot be written; the values are used
    // all the same.
    bool setSettings(const VoiceSettings &settings, QString *why = nullptr);
    bool setDictionary(const ReadingDictionary &dictionary, QString *why = nullptr);

    // The settings dialog, wired to this engine: its "試聴" speaks with the
    // dialog's values, and accepting it stores them. ShowVoiceSettings()
    // runs it modally; tests drive it without exec().
    std::unique_ptr<VoiceSettingsDialog> makeVoiceSettingsDialog(QWidget *owner, const QString &title);

  protected:
    LineJob prepareLine(const QString &text) override;
    QString voiceKey() const override;
    void load() override;

  private:
    JapaneseSpeechEngine(Options options, JTalkSetup jtalk, bool espeak);
    LineJob lineJob(const QString &text, const VoiceSettings &settings, const ReadingDictionary &dictionary);
    void applyDialog(VoiceSettingsDialog &dialog);
    // The reading as espeak-ng receives it; false when MeCab cannot load.
    bool speakableInput(const QString &text, const ReadingDictionary &dictionary, QString &input) const;
    // Open JTalk's pieces one by one into sink; false (why) when a child fails.
    bool renderJTalk(const QString &text, const VoiceSettings &settings, const ReadingDictionary &dictionary,
                     const std::function<bool()> &wanted, const PieceSink &sink, QString *why) const;
    bool renderEspeak(const QString &text, const VoiceSettings &settings, const ReadingDictionary &dictionary,
                      const PieceSink &sink, QString *why) const;

    Options options_;
    JTalkSetup jtalk_;
    bool espeak_ = false;
    std::shared_ptr<JTalkRunner> runner_;
    mutable std::mutex analyzerMutex_; // MeCab serves one caller at a time
    mutable std::unique_ptr<ReadingAnalyzer> analyzer_;
    mutable bool analyzerTried_ = false;
    VoiceSettings settings_;
    ReadingDictionary dictionary_;
    int dictionaryGeneration_ = 0;
    QString settingsPath_;
    QString dictionaryPath_;
};

} // namespace k73
