/*
 * Speaks Japanese text through espeak-ng by turning it into a kana reading first. The analyzer
 * applies the reading dictionary, the result is reduced to speakable text, and the rendered audio
 * is converted for the mixer. Lines to speak use the settings and dictionary held by the engine,
 * while the settings dialog can test its own unsaved ones through the same path. Accepting the
 * dialog puts its values in force and writes them to their files.
 */
#include "media/speechespeak.h"

#include "media/speechsynth.h"
#include "media/voicesettingsdialog.h"
#include "platform/seam.h"

#include <QDir>
#include <QFileInfo>

namespace k73 {

// The analyzer is opened before the synthesiser, and a failure of either ends in nullptr. The
// reason is written to why only then, and only if the caller passed one.
std::unique_ptr<EspeakSpeechEngine> EspeakSpeechEngine::open(QString *why) {
    QString reason;
    std::unique_ptr<ReadingAnalyzer> analyzer = ReadingAnalyzer::open(&reason);
    if (!analyzer) {
        if (why)
            *why = reason;
        return nullptr;
    }
    if (!EspeakSynth::initialize(&reason)) {
        if (why)
            *why = reason;
        return nullptr;
    }
    return std::unique_ptr<EspeakSpeechEngine>(new EspeakSpeechEngine(std::move(analyzer)));
}

EspeakSpeechEngine::EspeakSpeechEngine(std::unique_ptr<ReadingAnalyzer> analyzer)
    : analyzer_(std::move(analyzer)), settingsPath_(voiceSettingsPath()),
      dictionaryPath_(readingDictionaryPath()) {
    settings_ = VoiceSettings::load(settingsPath_);
    // A missing or unreadable file gives the bundled dictionary. A file that can be read is used
    // even if it holds no entries.
    if (!QFileInfo::exists(dictionaryPath_) || !ReadingDictionary::load(dictionaryPath_, dictionary_))
        dictionary_ = ReadingDictionary::bundled();
}

EspeakSpeechEngine::~EspeakSpeechEngine() = default;

QString EspeakSpeechEngine::readingOf(const QString &text) const {
    return analyzer_->reading(text, dictionary_);
}

// Follows the same steps as synthesizeWith(), but with the dictionary in force.
QString EspeakSpeechEngine::espeakInput(const QString &text) const {
    return speakableText(readingOf(text));
}

std::shared_ptr<const PcmBuffer> EspeakSpeechEngine::synthesize(const QString &text) {
    return synthesizeWith(text, settings_, dictionary_);
}

// Settings and dictionary are parameters so that the dialog's test can use values not yet
// accepted. A null result means that rendering failed, while an empty buffer means there was
// nothing to speak.
std::shared_ptr<const PcmBuffer>
EspeakSpeechEngine::synthesizeWith(const QString &text, const VoiceSettings &settings,
                                   const ReadingDictionary &dictionary) const {
    const QString input = speakableText(analyzer_->reading(text, dictionary));
    // espeak-ng would spell out anything but kana ("Chinese letter" for a kanji).
    Q_ASSERT(isSpeakableText(input));
    const std::shared_ptr<PcmBuffer> raw = EspeakSynth::render(input, settings);
    if (!raw)
        return nullptr;
    return std::make_shared<const PcmBuffer>(convertPcm(*raw));
}

bool EspeakSpeechEngine::setSettings(const VoiceSettings &settings, QString *why) {
    // The clamped values are in force from here on, even if saving them fails below.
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
    // The folder may not exist before the first save. If it cannot be made, the save below fails
    // and reports it.
    QDir().mkpath(QFileInfo(dictionaryPath_).absolutePath());
    return dictionary_.save(dictionaryPath_, why);
}

std::unique_ptr<VoiceSettingsDialog> EspeakSpeechEngine::makeVoiceSettingsDialog(QWidget *owner,
                                                                                 const QString &title) {
    auto dialog = std::make_unique<VoiceSettingsDialog>(
        title, settings_, dictionary_, EspeakSynth::japaneseVoices(), EspeakSynth::variants(), owner);
    VoiceSettingsDialog *d = dialog.get();
    // With the dialog as context the connection ends with it, but the lambda uses the engine,
    // which must outlive the dialog. The test is synthesised on the calling thread, without the
    // speech thread or its cache, and a failed or empty result stops the voice.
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

// Both saves are tried even if the first fails, so that one message can list both problems.
void EspeakSpeechEngine::applyDialog(VoiceSettingsDialog &dialog) {
    QStringList problems;
    QString why;
    if (!setSettings(dialog.settings(), &why))
        problems << why;
    // An unchanged dictionary is not written, so that the bundled one stays in
    // use (and its later versions) until the user edits it.
    const ReadingDictionary edited = dialog.dictionary();
    // Entries are compared in order, so merely rearranging them counts as an edit.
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
    // The accepted handler runs inside exec(), while the dialog still exists to be read.
    dialog->exec();
}

} // namespace k73
