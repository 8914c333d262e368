#pragma once
// The program's own mixer: one audio device, a fixed set of voices (the four
// sound channels and the speech voice) mixed in the device callback. Sounds are
// decoded ahead of time into PcmBuffer objects, so starting a voice costs
// nothing and the callback never waits for the GUI thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace k73 {

// Interleaved signed 16-bit samples.
struct PcmBuffer {
    int sampleRate = 44100;
    int channels = 2;
    std::vector<int16_t> samples;

    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    int64_t durationMs() const { return sampleRate > 0 ? frames() * 1000 / sampleRate : 0; }
};

// Sound that is still being produced while it plays (speech is rendered in
// pieces): one producer thread appends chunks of interleaved stereo samples at
// the mixer's rate and finally calls finish(); the mixer plays what has been
// appended so far and waits, silent, for more. Chunks are kept until the
// stream is destroyed, so the audio thread never frees one.
class PcmStream {
  public:
    static constexpr int kMaxChunks = 4096;

    // Producer only. false (and the samples dropped) once kMaxChunks are held
    // or after finish().
    bool append(std::vector<int16_t> samples);
    void finish();

    // Any thread.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    int64_t frames() const;
    // Adds up to maxFrames frames from frame pos on into sum (interleaved
    // stereo); returns how many there were.
    int64_t mixInto(int64_t pos, int64_t maxFrames, int32_t *sum) const;

  private:
    std::array<std::vector<int16_t>, kMaxChunks> chunks_;
    std::array<int64_t, kMaxChunks> ends_{}; // frame count up to the end of each chunk
    std::atomic<int> count_{0};
    std::atomic<bool> finished_{false};
};

enum class Voice { S1 = 0, S2 = 1, S3 = 2, S4 = 3, Speech = 4 };
constexpr int kVoiceCount = 5;

class AudioMixer {
  public:
    virtual ~AudioMixer() = default;
    // Starts buffer on voice from its first frame, cutting what the voice played.
    // A buffer of another rate or channel count is converted first (on the
    // calling thread); a null buffer stops the voice.
    virtual void start(Voice voice, std::shared_ptr<const PcmBuffer> buffer) = 0;
    // Starts a stream on voice, cutting what the voice played; the voice plays
    // until the stream is finished and played out.
    virtual void startStream(Voice voice, std::shared_ptr<const PcmStream> stream) = 0;
    virtual void stop(Voice voice) = 0;
    virtual bool isPlaying(Voice voice) const = 0;
    // true when an audio device is open (false: sounds are silently dropped).
    virtual bool hasDevice() const = 0;
    // true while the device is open and its audio thread runs (it is closed
    // while nothing plays).
    virtual bool deviceRunning() const { return hasDevice(); }
    // Called on the audio thread when the first frame of a started buffer is
    // mixed (benchmarks and tests measure latency with it). Keep it cheap.
    virtual void setFirstFrameObserver(std::function<void(Voice)> observer) = 0;
};

// The process-wide mixer, opened on first use; without a device it still
// exists and plays nothing.
AudioMixer &mixer();

} // namespace k73
