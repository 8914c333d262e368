#include "media/speechengine.h"

#include "media/speechespeak.h"

namespace k73 {

namespace {
SpeechEngine::Factory &factory() {
    static SpeechEngine::Factory f;
    return f;
}
} // namespace

std::unique_ptr<SpeechEngine> SpeechEngine::create(QString *why) {
    if (factory())
        return factory()(why);
    return EspeakSpeechEngine::open(why);
}

void SpeechEngine::setFactory(Factory f) {
    factory() = std::move(f);
}

SpeechEngine::~SpeechEngine() = default;

AudioMixer &SpeechEngine::output() const {
    return mixer_ ? *mixer_ : mixer();
}

void SpeechEngine::SpeakText(const QString &text) {
    const std::shared_ptr<const PcmBuffer> buffer = synthesize(text);
    failed_ = !buffer;
    if (!buffer || buffer->samples.empty()) {
        output().stop(Voice::Speech);
        return;
    }
    output().start(Voice::Speech, buffer);
}

void SpeechEngine::StopSpeaking() {
    output().stop(Voice::Speech);
}

int32_t SpeechEngine::QueryState() {
    if (failed_)
        return kStateError;
    return output().isPlaying(Voice::Speech) ? kStateSpeaking : kStateIdle;
}

void SpeechEngine::ShowVoiceSettings(QWidget *, const QString &) {}

std::shared_ptr<const PcmBuffer> SpeechEngine::synthesize(const QString &) {
    return std::make_shared<const PcmBuffer>();
}

} // namespace k73
