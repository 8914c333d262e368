// The process-wide mixer on an SDL audio device.
//
// SDL's audio thread mixes a buffer every 12 ms for as long as the device is
// open, paused or not, and some of SDL's audio drivers keep a thread of their
// own polling for new devices. So the device is opened when a sound starts and
// closed again, together with SDL's audio part, once nothing has played for
// kIdleCloseMs: an idle program then has no audio thread at all. Opening it
// again takes a few milliseconds, well within the time a sound may take to
// start.

#include "media/mixer.h"

#include "media/decode.h"
#include "media/medialibraries.h"
#include "media/mixercore.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace k73 {

namespace {

using Clock = std::chrono::steady_clock;

// How long the device stays open after the last sound: a burst of key clicks
// keeps it open instead of opening it for every click.
constexpr std::chrono::milliseconds kIdleClose(2000);
// While a voice of unknown length plays (speech is rendered while it plays),
// whether it has ended is looked at this often.
constexpr std::chrono::milliseconds kRecheck(500);

class SdlMixer final : public SoftMixer {
  public:
    SdlMixer() {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        // Probe once: without a device at start the program plays nothing.
        available_ = openDevice();
        if (available_) {
            closeAfter_ = Clock::now() + kIdleClose;
            closer_ = std::thread([this] { closerLoop(); });
        }
    }

    ~SdlMixer() override {
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (closer_.joinable())
            closer_.join();
        std::lock_guard<std::mutex> lock(deviceMutex_);
        closeDevice();
    }

    void start(Voice voice, std::shared_ptr<const PcmBuffer> buffer) override {
        if (!available_)
            return;
        const auto length =
            buffer ? std::chrono::milliseconds(buffer->durationMs()) : Clock::duration::zero();
        const bool starts = buffer != nullptr;
        // The command waits in the voice's mailbox; the first buffer mixed after
        // the device (re)opens takes it.
        SoftMixer::start(voice, std::move(buffer));
        if (starts)
            keepOpenUntil(Clock::now() + length + kIdleClose);
    }

    void startStream(Voice voice, std::shared_ptr<const PcmStream> stream) override {
        if (!available_)
            return;
        const bool starts = stream != nullptr;
        SoftMixer::startStream(voice, std::move(stream));
        if (starts)
            keepOpenUntil(Clock::now() + kIdleClose);
    }

    bool hasDevice() const override { return available_; }

    bool deviceRunning() const override {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        return device_ != 0;
    }

  protected:
    bool accepting() const override { return available_; }

  private:
    // Called with deviceMutex_ held. SDL keeps data for every thread that calls it (its error text), which
    // only that thread can free. The device is opened and closed on whichever
    // thread plays or closes, so each of them frees that data right away.
    // Without SDL there is no device: the program plays nothing.
    bool openDevice() {
        if (device_ != 0)
            return true;
        if (!sdl_)
            return false;
        const bool opened = openDeviceNow();
        sdl_->SDL_TLSCleanup();
        return opened;
    }

    bool openDeviceNow() {
        // Only the audio part of SDL: windows and input belong to Qt, and so
        // do SIGINT and SIGTERM (they end the program through its exit).
        sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        if (!app.isEmpty())
            sdl_->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app.toUtf8().constData());
        SDL_AudioSpec want{};
        want.freq = kMixerRate;
        want.format = AUDIO_S16SYS;
        want.channels = kMixerChannels;
        want.samples = 512; // about 12 ms: a key click starts without a noticeable delay
        want.callback = &SdlMixer::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        sdl_->SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // Called with deviceMutex_ held.
    void closeDevice() {
        if (device_ == 0)
            return;
        // Stops the callback thread; the voices' state stays as it was.
        sdl_->SDL_CloseAudioDevice(device_);
        device_ = 0;
        sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_->SDL_TLSCleanup();
    }

    void keepOpenUntil(Clock::time_point until) {
        {
            std::lock_guard<std::mutex> lock(deviceMutex_);
            if (until > closeAfter_)
                closeAfter_ = until;
            if (device_ == 0 && !openDevice())
                return;
        }
        wake_.notify_all();
    }

    bool anyVoicePlaying() const {
        for (int v = 0; v < kVoiceCount; ++v)
            if (isPlaying(static_cast<Voice>(v)))
                return true;
        return false;
    }

    // Sleeps until the device may be closed, closes it, and sleeps without a
    // time limit until a sound opens it again.
    void closerLoop() {
        std::unique_lock<std::mutex> lock(deviceMutex_);
        while (!stopping_) {
            if (device_ == 0) {
                wake_.wait(lock, [this] { return stopping_ || device_ != 0; });
                continue;
            }
            if (Clock::now() < closeAfter_) {
                wake_.wait_until(lock, closeAfter_);
                continue;
            }
            if (anyVoicePlaying()) {
                closeAfter_ = Clock::now() + kRecheck;
                continue;
            }
            closeDevice();
        }
    }

    static void SDLCALL callback(void *userdata, Uint8 *stream, int len) {
        auto *self = static_cast<SdlMixer *>(userdata);
        self->render(reinterpret_cast<int16_t *>(stream),
                     len / static_cast<int>(sizeof(int16_t) * kMixerChannels));
    }

    const SdlLibrary *const sdl_ = sdlLibrary();
    bool available_ = false;
    mutable std::mutex deviceMutex_;
    std::condition_variable wake_;
    // Guarded by deviceMutex_.
    SDL_AudioDeviceID device_ = 0;
    Clock::time_point closeAfter_;
    bool stopping_ = false;
    std::thread closer_;
};

} // namespace

AudioMixer &mixer() {
    static SdlMixer instance;
    return instance;
}

} // namespace k73
