#include "media/speechespeak.h"

#include "media/speechsynth.h"
#include "media/voicesettingsdialog.h"
#include "platform/seam.h"

#include <QDir>
#include <QFileInfo>

namespace k73 {

std::unique_ptr<EspeakSpeechEngine> EspeakSpeechEngine::open(QString *why) {
    QString reason;
    if (ReadingAnalyzer::findDictionaryFolder(&reason).isEmpty() || !EspeakSynth::dataPresent(&reason)) {
        if (why)
            *why = reason;
        return nullptr;
    }
    return std::unique_ptr<EspeakSpeechEngine>(new EspeakSpeechEngine());
}

EspeakSpeechEngine::EspeakSpeechEngine()
    : settingsPath_(voiceSettingsPath()), dictionaryPath_(readingDictionaryPath()) {
    settings_ = VoiceSettings::load(settingsPath_);
    if (!QFileInfo::exists(dictionaryPath_) || !ReadingDictionary::load(dictionaryPath_, dictionary_))
        dictionary_ = ReadingDictionary::bundled();
}

EspeakSpeechEngine::~EspeakSpeechEngine() {
    stopSpeechThread();
}

void EspeakSpeechEngine::load() {
    analyzer();
    EspeakSynth::initialize();
}

const ReadingAnalyzer *EspeakSpeechEngine::analyzer() const {
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    if (!analyzerTried_) {
        analyzerTried_ = true;
        analyzer_ = ReadingAnalyzer::open();
    }
    return analyzer_.get();
}

bool EspeakSpeechEngine::speakableInput(const QString &text, const ReadingDictionary &dictionary,
                                        QString &input) const {
    const ReadingAnalyzer *a = analyzer();
    if (!a)
        return false;
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    input = speakableText(a->reading(text, dictionary));
    // espeak-ng would spell out anything but kana ("Chinese letter" for a kanji).
    Q_ASSERT(isSpeakableText(input));
    return true;
}

QString EspeakSpeechEngine::readingOf(const QString &text) const {
    const ReadingAnalyzer *a = analyzer();
    if (!a)
        return {};
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    return a->reading(text, dictionary_);
}

QString EspeakSpeechEngine::espeakInput(const QString &text) const {
    return speakableText(readingOf(text));
}

std::shared_ptr<const PcmBuffer> EspeakSpeechEngine::synthesize(const QString &text) {
    return synthesizeWith(text, settings_, dictionary_);
}

std::shared_ptr<const PcmBuffer>
EspeakSpeechEngine::synthesizeWith(const QString &text, const VoiceSettings &settings,
                                   const ReadingDictionary &dictionary) const {
    QString input;
    if (!speakableInput(text, dictionary, input))
        return nullptr;
    const std::shared_ptr<PcmBuffer> raw = EspeakSynth::render(input, settings);
    if (!raw)
        return nullptr;
    return std::make_shared<const PcmBuffer>(convertPcm(*raw));
}

SpeechEngine::LineJob EspeakSpeechEngine::prepareLine(const QString &text) {
    // The settings and the dictionary as they are now: the dialog may change
    // them while the line is rendered.
    return [this, text, settings = settings_, dictionary = dictionary_](const PieceSink &sink) {
        QString input;
        if (!speakableInput(text, dictionary, input))
            return false;
        PcmBuffer piece;
        piece.channels = 1;
        piece.sampleRate = EspeakSynth::sampleRate();
        bool any = false;
        const bool ok = EspeakSynth::renderChunks(input, settings, [&](const int16_t *samples, int count) {
            piece.samples.assign(samples, samples + count);
            any = true;
            return sink(piece);
        });
        // A line with something to say that came out silent is a failure.
        return ok && (any || input.trimmed().isEmpty());
    };
}

bool EspeakSpeechEngine::setSettings(const VoiceSettings &settings, QString *why) {
    settings_ = settings.clamped();
    if (!settings_.save(settingsPath_)) {
        if (why)
            *why = QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(settingsPath_));
        return false;
    }
    return true;
}

bool EspeakSpeechEngine::setDictionary(const ReadingDictionary &dictionary, QString *why) {
    dictionary_ = dictionary;
    QDir().mkpath(QFileInfo(dictionaryPath_).absolutePath());
    return dictionary_.save(dictionaryPath_, why);
}

std::unique_ptr<VoiceSettingsDialog> EspeakSpeechEngine::makeVoiceSettingsDialog(QWidget *owner,
                                                                                 const QString &title) {
    auto dialog = std::make_unique<VoiceSettingsDialog>(
        title, settings_, dictionary_, EspeakSynth::japaneseVoices(), EspeakSynth::variants(), owner);
    VoiceSettingsDialog *d = dialog.get();
    QObject::connect(d, &VoiceSettingsDialog::testRequested, d,
                     [this](const VoiceSettings &s, const ReadingDictionary &dict, const QString &text) {
                         const auto buffer = synthesizeWith(text, s, dict);
                         if (buffer && !buffer->samples.empty())
                             output().start(Voice::Speech, buffer);
                         else
                             output().stop(Voice::Speech);
                     });
    QObject::connect(d, &QDialog::accepted, d, [this, d] { applyDialog(*d); });
    return dialog;
}

void EspeakSpeechEngine::applyDialog(VoiceSettingsDialog &dialog) {
    QStringList problems;
    QString why;
    if (!setSettings(dialog.settings(), &why))
        problems << why;
    // An unchanged dictionary is not written, so that the bundled one stays in
    // use (and its later versions) until the user edits it.
    const ReadingDictionary edited = dialog.dictionary();
    if (!(edited == dictionary_) && !setDictionary(edited, &why))
        problems << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(dictionaryPath_), why);
    if (!problems.isEmpty()) {
        MessageRequest m;
        m.text = QStringLiteral("音声の設定を保存できませんでした。\n") + problems.join(u'\n');
        m.title = dialog.windowTitle();
        m.icon = MsgIcon::Warning;
        seam().messageBox(&dialog, m);
    }
}

void EspeakSpeechEngine::ShowVoiceSettings(QWidget *owner, const QString &title) {
    const std::unique_ptr<VoiceSettingsDialog> dialog = makeVoiceSettingsDialog(owner, title);
    seam().modalDialog(dialog.get());
}

} // namespace k73
