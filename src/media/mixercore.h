#pragma once
// The mixing core behind the audio device: five voices summed with clipping.
//
// Threads: start(), stop() and setFirstFrameObserver() are called from the
// program's threads and only leave a command in a per-voice mailbox under a
// spinlock held for a few pointer moves. render() runs on the audio thread; it
// only tries that lock (a busy lock delays the commands by one buffer, it never
// waits) and never frees a buffer: the buffer a voice let go of stays in its
// mailbox until the next command for that voice releases it on the caller's
// thread.
//
// A SoftMixer on its own has no device: whoever calls render() is the device
// (tests and benchmarks pull frames from it directly). SdlMixer (mixer.cpp)
// drives render() from an SDL audio device.

#include "media/mixer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace k73 {

class SpinLock {
  public:
    void lock();
    bool try_lock() { return !flag_.test_and_set(std::memory_order_acquire); }
    void unlock() { flag_.clear(std::memory_order_release); }

  private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class SoftMixer : public AudioMixer {
  public:
    SoftMixer();
    ~SoftMixer() override;
    SoftMixer(const SoftMixer &) = delete;
    SoftMixer &operator=(const SoftMixer &) = delete;

    void start(Voice voice, std::shared_ptr<const PcmBuffer> buffer) override;
    void startStream(Voice voice, std::shared_ptr<const PcmStream> stream) override;
    void stop(Voice voice) override;
    bool isPlaying(Voice voice) const override;
    bool hasDevice() const override { return true; }
    void setFirstFrameObserver(std::function<void(Voice)> observer) override;

    // Mixes the next frames of every voice into out (interleaved stereo,
    // overwritten). Audio thread only; never blocks and never allocates.
    void render(int16_t *out, int frames);

  protected:
    // false: commands are dropped (a device that could not be opened).
    virtual bool accepting() const { return true; }

  private:
    void command(Voice voice, std::shared_ptr<const PcmBuffer> buffer,
                 std::shared_ptr<const PcmStream> stream);
    void pickUpCommands();
    void mixChunk(int16_t *out, int frames);

    struct Mailbox {
        std::shared_ptr<const PcmBuffer> buffer; // the command's buffer, or a released one
        std::shared_ptr<const PcmStream> stream; // likewise for a stream
        uint64_t seq = 0;
        bool pending = false;
    };
    struct Active {
        std::shared_ptr<const PcmBuffer> buffer;
        std::shared_ptr<const PcmStream> stream;
        int64_t pos = 0;
        uint64_t seq = 0;
        bool ended = true;
    };

    SpinLock lock_;
    // Guarded by lock_.
    std::array<Mailbox, kVoiceCount> mail_;
    std::function<void(Voice)> observerMail_;
    bool observerPending_ = false;

    // Written under lock_ by callers, read anywhere.
    std::array<std::atomic<uint64_t>, kVoiceCount> issued_{};
    std::array<std::atomic<bool>, kVoiceCount> issuedStart_{};
    // Written by the audio thread: the command whose sound has ended.
    std::array<std::atomic<uint64_t>, kVoiceCount> ended_{};

    // Audio thread only.
    std::array<Active, kVoiceCount> active_;
    std::function<void(Voice)> observer_;
    std::vector<int32_t> sum_;
};

} // namespace k73
