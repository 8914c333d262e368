#pragma once
// Decoding sound files into PcmBuffer objects in the mixer's format (44100 Hz,
// stereo, signed 16-bit). WAV and MP3 are read with libsndfile, MIDI files are
// rendered ahead of time with FluidSynth and a General MIDI soundfont.
//
// Every function here is safe to call from any thread.

#include "media/mixer.h"

#include <QString>
#include <QStringList>

struct _SDL_AudioStream;

#include <memory>
#include <vector>

namespace k73 {

// The mixer's format; every buffer handed to the audio callback has it.
constexpr int kMixerRate = 44100;
constexpr int kMixerChannels = 2;

// The three kinds of media device a sound can be opened as.
//   Wave: RIFF WAVE files only (the wave-audio device plays nothing else).
//   Mpeg: anything libsndfile decodes, MP3 in particular.
//   Midi: Standard MIDI Files (also wrapped in a RIFF "RMID" file).
enum class SoundKind { Wave, Mpeg, Midi };

// Decodes path as kind. nullptr when the file cannot be opened, is not of the
// kind, or cannot be decoded; the result may hold zero frames (an empty file).
// Sounds longer than kMaxDecodeSeconds are cut there.
std::shared_ptr<PcmBuffer> decodeSoundFile(const QString &path, SoundKind kind);

constexpr int kMaxDecodeSeconds = 15 * 60;

// Converts interleaved float samples (any rate, any channel count) to the
// mixer's format. Channels beyond the first two are dropped; mono is spread to
// both sides. Out-of-range samples are clipped.
PcmBuffer convertToMixerFormat(const float *samples, int64_t frames, int channels, int sampleRate);

// Converts a buffer of another rate or channel count to the mixer's format
// (a copy when it already has it).
PcmBuffer convertToMixerFormat(const PcmBuffer &in);

// Converts sound that arrives in pieces (all of one rate and channel count)
// to the mixer's format as it comes, with the resampler's state kept from one
// piece to the next.
class StreamConverter {
  public:
    StreamConverter() = default;
    ~StreamConverter();
    StreamConverter(const StreamConverter &) = delete;
    StreamConverter &operator=(const StreamConverter &) = delete;

    // The converted samples that are ready after piece (interleaved stereo);
    // the resampler holds a little back until the next piece or finish().
    std::vector<int16_t> put(const PcmBuffer &piece);
    // The rest; the total comes to the input's length at the mixer's rate.
    std::vector<int16_t> finish();

  private:
    void drain(std::vector<int16_t> &out);

    _SDL_AudioStream *stream_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    bool failed_ = false;
    int64_t inFrames_ = 0;
    int64_t outSamples_ = 0;
};

// ---- MIDI -----------------------------------------------------------------------

// The General MIDI soundfont MIDI files are rendered with: the smallest of the
// usual system soundfonts that exists, or empty when there is none.
QString midiSoundfontPath();
// The smallest non-empty file of generalMidi; of generalStandard when none of
// those exists; empty when neither list has one.
QString smallestSoundfont(const QStringList &generalMidi, const QStringList &generalStandard);

// Renders a Standard MIDI File held in memory; the synthesiser and its
// soundfont are loaded for the rendering and freed after it. nullptr when the data are not a
// MIDI file or no soundfont is available. The rendering ends when the last
// event has been played and the notes have died away to -50 dB, at most
// kMidiMaxTailMs after the last event (faded out there): a synchronous play
// returns when the music is over, not seconds later.
std::shared_ptr<PcmBuffer> renderMidi(const QByteArray &data);

constexpr int kMidiMaxTailMs = 250;

// true when data look like a Standard MIDI File (or an RMID file holding one).
bool looksLikeMidi(const QByteArray &data);

namespace detail {
// Makes the process-wide synthesiser object (without loading the soundfont) so
// that a static made afterwards, such as the decode cache with its worker
// thread, is destroyed before it.
void touchMidiSynth();
} // namespace detail

} // namespace k73
