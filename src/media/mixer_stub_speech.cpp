// TEMPORARY stub: delete when the real mixer lands
// A silent mixer so that the speech engine links before the real mixer is in.
#include "media/mixer.h"

namespace k73 {

namespace {
class SilentMixer : public AudioMixer {
  public:
    void start(Voice, std::shared_ptr<const PcmBuffer>) override {}
    void stop(Voice) override {}
    bool isPlaying(Voice) const override { return false; }
    bool hasDevice() const override { return false; }
    void setFirstFrameObserver(std::function<void(Voice)>) override {}
};
} // namespace

AudioMixer &mixer() {
    static SilentMixer m;
    return m;
}

} // namespace k73
