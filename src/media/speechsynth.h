#pragma once
// espeak-ng as the speech engine's synthesiser, and the conversion of its
// output for the mixer.
//
// espeak-ng keeps its state per process: it is initialised once, on first use,
// and every call into it is serialised here. Synthesis is synchronous and
// hands its output over in pieces of kChunkMs, so a line can start playing
// as soon as its first piece is there.

#include "media/mixer.h"
#include "media/voicesettings.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace k73 {

// The format speech is handed to the mixer in (the mixer's own format).
constexpr int kSpeechMixRate = 44100;
constexpr int kSpeechMixChannels = 2;

class EspeakSynth {
  public:
    // Longest line rendered; the rest of a longer text is not spoken.
    static constexpr int kMaxSeconds = 180;

    // Starts espeak-ng (once per process) with its Japanese voice. Returns the
    // result of the first start on every later call; why gets the reason of a
    // failure.
    static bool initialize(QString *why = nullptr);
    // Whether espeak-ng's data with its Japanese dictionary are installed,
    // without starting espeak-ng (which reads every voice file) and, where
    // the data lie where espeak-ng looks first, without loading it.
    static bool dataPresent(QString *why = nullptr);
    // The folder espeak-ng reads its data from, found the way espeak-ng finds it.
    static QString espeakDataFolder();
    // espeak-ng's output rate (after initialize()).
    static int sampleRate();

    // The length of the pieces rendering hands over.
    static constexpr int kChunkMs = 60;
    // Receives each piece (mono samples at sampleRate()); false stops the
    // rendering.
    using ChunkSink = std::function<bool(const int16_t *samples, int count)>;

    // Renders input, which must be speakableText() output, at espeak-ng's own
    // rate, mono. nullptr when synthesis fails; an empty buffer for an empty
    // input. A voice espeak-ng does not know falls back to "ja".
    static std::shared_ptr<PcmBuffer> render(const QString &input, const VoiceSettings &settings);
    // The same, piece by piece into sink; false when synthesis fails (a
    // rendering stopped by the sink is no failure).
    static bool renderChunks(const QString &input, const VoiceSettings &settings, const ChunkSink &sink);

    // The phonemes espeak-ng makes of input (IPA, clauses separated by '|');
    // a text espeak-ng cannot read as Japanese shows a switch to another
    // language such as "(en)".
    static QString phonemes(const QString &input, const QString &voice = QStringLiteral("ja"));
};

// in resampled to rate with channels channels (windowed-sinc interpolation).
PcmBuffer convertPcm(const PcmBuffer &in, int rate = kSpeechMixRate, int channels = kSpeechMixChannels);

} // namespace k73
