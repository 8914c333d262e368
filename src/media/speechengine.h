#pragma once
// The text-to-speech engine behind the announcement tape. It offers the four
// operations the tape uses (speak a text, stop, read the state, show the voice
// settings); the program holds one engine from the control panel's start to
// exit.
//
// The engine in use speaks Japanese with Open JTalk, or with espeak-ng where
// Open JTalk or its voice is missing (speechjapanese.h). This base class holds
// what every engine shares:
//  - a line is synthesised on the engine's own speech thread, piece by piece,
//    and plays on the mixer's speech voice from its first piece on, so the GUI
//    thread never waits for a synthesis;
//  - lines can be prepared ahead (prepare()): they are synthesised on the
//    speech thread while nothing is spoken and kept in a cache of about 8 MB,
//    keyed by the text and the voice settings, so that speaking them later
//    starts at once. A line asked for while it is being prepared plays as
//    soon as its audio is there; a line to speak goes before any prepared one.
// A test can replace the engine creation with setFactory() or subclass the
// engine.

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
    static constexpr int32_t kStateSpeaking = 1; // the last line is being synthesised or still playing

    // The bound of the prepared lines' audio.
    static constexpr size_t kDefaultCacheBytes = 8u << 20;

    // The engine, or nullptr when it cannot start (neither Open JTalk nor
    // espeak-ng can speak); why gets the reason.
    static std::unique_ptr<SpeechEngine> create(QString *why = nullptr);
    // Replaces the engine creation (a fake that records, one that fails …);
    // nullptr restores the real one.
    using Factory = std::function<std::unique_ptr<SpeechEngine>(QString *why)>;
    static void setFactory(Factory f);

    virtual ~SpeechEngine();
    SpeechEngine(const SpeechEngine &) = delete;
    SpeechEngine &operator=(const SpeechEngine &) = delete;

    // Stops what the voice played and hands the line to the speech thread;
    // returns at once. A prepared line starts playing from the cache; any
    // other starts when its first piece is synthesised. A line with nothing to
    // speak only stops the voice. A failed synthesis stops the voice and puts
    // the engine in the error state until the next SpeakText.
    virtual void SpeakText(const QString &text);
    // Stops the speech voice and a synthesis still running for it.
    virtual void StopSpeaking();
    // kStateError, kStateIdle or kStateSpeaking.
    virtual int32_t QueryState();
    // Opens the engine's voice settings dialog with the given title (modal).
    virtual void ShowVoiceSettings(QWidget *owner, const QString &title);

    // Has the line synthesised ahead into the cache, with the voice settings
    // in force now; returns at once. Nothing happens when it is cached or
    // being synthesised already. A SpeakText of another line meanwhile puts
    // the preparation off until that line is synthesised.
    virtual void prepare(const QString &text);
    // Whether the line is in the cache, whole, for the settings in force.
    bool isPrepared(const QString &text) const;
    // The cache's bound and what it holds now, in bytes of audio.
    void setCacheLimit(size_t bytes);
    size_t cachedBytes() const;
    void clearCache();

    // The line as audio: nullptr when synthesis fails, an empty buffer when
    // there is nothing to speak. Runs on the calling thread. This base engine
    // says nothing.
    virtual std::shared_ptr<const PcmBuffer> synthesize(const QString &text);

    // Loads what synthesis needs on the speech thread now, so that the first
    // line does not wait for it; returns at once.
    void prepareInBackground();
    // Blocks until the lines handed over and those to be prepared have been
    // synthesised (tests and benchmarks).
    void waitUntilSynthesised();

    // The mixer the engine plays on; nullptr (the default) is k73::mixer().
    // The caller keeps ownership.
    void setMixer(AudioMixer *m) { mixer_ = m; }

  protected:
    SpeechEngine();
    AudioMixer &output() const;

    // Receives the pieces of a line (any rate and channel count, the same for
    // every piece); false: stop, the line is no longer wanted.
    using PieceSink = std::function<bool(const PcmBuffer &piece)>;
    // A line's synthesis, run on the speech thread; false when it fails.
    using LineJob = std::function<bool(const PieceSink &sink)>;
    // Called by SpeakText and prepare on the calling thread: takes what the
    // line needs (the settings in force …). This base engine runs
    // synthesize() as one piece.
    virtual LineJob prepareLine(const QString &text);
    // What the line's audio depends on besides its text (the voice settings,
    // the reading dictionary): part of the cache key. Called on the thread
    // that calls SpeakText.
    virtual QString voiceKey() const { return {}; }
    // Runs on the speech thread before its first line.
    virtual void load() {}
    // SpeakText with a job of the caller's: key tells the line's audio apart
    // in the cache (a line with other settings needs another key).
    void speakJob(const QString &key, LineJob job);
    // Inside a LineJob: false once the line is no longer wanted (stopped,
    // replaced, the engine closing), so that a long step can give up early.
    bool lineWanted() const;
    // Ends the speech thread. A subclass whose prepareLine() or load() uses its
    // own members calls it first in its destructor.
    void stopSpeechThread();

  private:
    struct Worker;
    struct Entry;
    struct Job;
    void runLoop();
    void render(const Job &job);
    void playCached(const Job &job);
    QString cacheKey(const QString &text) const;

    AudioMixer *mixer_ = nullptr;
    std::unique_ptr<Worker> worker_;
};

} // namespace k73
