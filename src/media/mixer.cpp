// The process-wide mixer on an SDL audio device.

#include "media/mixer.h"

#include "media/decode.h"
#include "media/mixercore.h"

#include <QCoreApplication>

#include <SDL.h>

namespace k73 {

namespace {

class SdlMixer final : public SoftMixer {
  public:
    SdlMixer() {
        // Only the audio part of SDL: windows and input belong to Qt.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return;
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        if (!app.isEmpty())
            SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, app.toUtf8().constData());
        SDL_AudioSpec want{};
        want.freq = kMixerRate;
        want.format = AUDIO_S16SYS;
        want.channels = kMixerChannels;
        want.samples = 512; // about 12 ms: a key click starts without a noticeable delay
        want.callback = &SdlMixer::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        SDL_PauseAudioDevice(device_, 0);
    }

    ~SdlMixer() override {
        if (device_ != 0) {
            // Stops the callback thread before the voices go away.
            SDL_CloseAudioDevice(device_);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool hasDevice() const override { return device_ != 0; }

  protected:
    bool accepting() const override { return device_ != 0; }

  private:
    static void SDLCALL callback(void *userdata, Uint8 *stream, int len) {
        auto *self = static_cast<SdlMixer *>(userdata);
        self->render(reinterpret_cast<int16_t *>(stream),
                     len / static_cast<int>(sizeof(int16_t) * kMixerChannels));
    }

    SDL_AudioDeviceID device_ = 0;
};

} // namespace

AudioMixer &mixer() {
    static SdlMixer instance;
    return instance;
}

} // namespace k73
