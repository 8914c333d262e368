#pragma once
// The text-to-speech engine behind the announcement tape. It offers the four
// operations the tape uses (speak a text, stop, read the state, show the voice
// settings); the program holds one engine from the control panel's start to
// exit.
//
// The engine in use is espeak-ng with MeCab for the readings (speechespeak.h).
// This base class holds what every engine shares: a line is synthesised whole
// by synthesize() and played on the mixer's speech voice. A test can replace
// the engine creation with setFactory() or subclass the engine.

#include "media/mixer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace k73 {

class SpeechEngine {
  public:
    // Values of QueryState().
    static constexpr int32_t kStateError = -1;   // the last SpeakText could not be synthesised
    static constexpr int32_t kStateIdle = 0;     // nothing is being spoken
    static constexpr int32_t kStateSpeaking = 1; // the last line is still playing

    // The engine, or nullptr when it cannot start (no espeak-ng data, no MeCab
    // dictionary); why gets the reason.
    static std::unique_ptr<SpeechEngine> create(QString *why = nullptr);
    // Replaces the engine creation (a fake that records, one that fails …);
    // nullptr restores the real one.
    using Factory = std::function<std::unique_ptr<SpeechEngine>(QString *why)>;
    static void setFactory(Factory f);

    virtual ~SpeechEngine();
    SpeechEngine(const SpeechEngine &) = delete;
    SpeechEngine &operator=(const SpeechEngine &) = delete;

    // Synthesises the whole line and starts it on the speech voice, cutting
    // what the voice played; returns at once. A line with nothing to speak
    // only stops the voice. A failed synthesis stops the voice and puts the
    // engine in the error state until the next SpeakText.
    virtual void SpeakText(const QString &text);
    // Stops the speech voice.
    virtual void StopSpeaking();
    // kStateError, kStateIdle or kStateSpeaking.
    virtual int32_t QueryState();
    // Opens the engine's voice settings dialog with the given title (modal).
    virtual void ShowVoiceSettings(QWidget *owner, const QString &title);

    // The line as audio in the mixer's format: nullptr when synthesis fails,
    // an empty buffer when there is nothing to speak. This base engine says
    // nothing.
    virtual std::shared_ptr<const PcmBuffer> synthesize(const QString &text);

    // The mixer the engine plays on; nullptr (the default) is k73::mixer().
    // The caller keeps ownership.
    void setMixer(AudioMixer *m) { mixer_ = m; }

  protected:
    SpeechEngine() = default;
    AudioMixer &output() const;

  private:
    AudioMixer *mixer_ = nullptr;
    bool failed_ = false;
};

} // namespace k73
