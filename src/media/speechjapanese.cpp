/*
 * Turns a line of text into audio with Open JTalk or espeak-ng and keeps the voice settings and
 * the reading dictionary that both use. open() finds out which of the two can speak, and
 * synthFor() picks one per line from that result and the settings. Text then passes through
 * jtalkInput() or speakableInput() to renderJTalk() or renderEspeak(), which hand the audio piece
 * by piece to a sink. synthesizeRaw() gathers the pieces into a buffer on the calling thread,
 * while lineJob() wraps the same rendering for the speech thread. The MeCab analyser is shared by
 * both paths, loaded on first use and guarded by analyzerMutex_.
 */
#include "media/speechjapanese.h"

#include "media/speechsynth.h"
#include "media/voicesettingsdialog.h"
#include "platform/seam.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace k73 {

namespace {
// Speech failures are silent on screen; the reason goes to standard error.
void report(const QString &why) {
    // The temporary byte array lives until the end of the statement, so the pointer stays valid
    // for the whole fprintf call.
    std::fprintf(stderr, "K73: speech: %s\n", why.toLocal8Bit().constData());
}
} // namespace

std::unique_ptr<JapaneseSpeechEngine> JapaneseSpeechEngine::open(QString *why) {
    return open(why, Options());
}

// An unusable Open JTalk does not fail the call as long as espeak-ng can speak; nullptr is
// returned when neither can, so an engine that exists has at least one working synthesiser.
// synthFor() relies on this.
std::unique_ptr<JapaneseSpeechEngine> JapaneseSpeechEngine::open(QString *why, Options options) {
    QString jtalkWhy;
    JTalkSetup jtalk = options.jtalk ? *options.jtalk : JTalkSynth::findSetup(&jtalkWhy);
    // A setup passed in through the options skips findSetup(), which leaves the reason empty, so a
    // general one is filled in for the messages below.
    if (!jtalk.usable() && jtalkWhy.isEmpty())
        jtalkWhy = QStringLiteral("Open JTalk cannot speak: no program, dictionary or voice");
    QString espeakWhy;
    // The checks stop at the first one that fails, so espeakWhy holds the reason of that one. With
    // withoutEspeak set no check runs and the reason stays empty, which the error text below
    // allows for.
    const bool espeak = !options.withoutEspeak &&
                        !ReadingAnalyzer::findDictionaryFolder(&espeakWhy).isEmpty() &&
                        EspeakSynth::dataPresent(&espeakWhy);
    if (!jtalk.usable() && !espeak) {
        if (why)
            *why = jtalkWhy + QStringLiteral("; ") +
                   (espeakWhy.isEmpty() ? QStringLiteral("no espeak-ng") : espeakWhy);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it. The setup is passed as a
    // copy because it is asked again after this statement.
    auto engine =
        std::unique_ptr<JapaneseSpeechEngine>(new JapaneseSpeechEngine(std::move(options), jtalk, espeak));
    // The user's choice stays in the settings; synthFor() replaces it for each line. The reason is
    // reported here once, at opening, and not per line.
    if (engine->settings_.engine == SynthKind::OpenJTalk && !jtalk.usable())
        report(jtalkWhy + QStringLiteral("; espeak-ng speaks instead"));
    return engine;
}

JapaneseSpeechEngine::JapaneseSpeechEngine(Options options, JTalkSetup jtalk, bool espeak)
    : options_(std::move(options)), jtalk_(std::move(jtalk)), espeak_(espeak),
      settingsPath_(voiceSettingsPath()), dictionaryPath_(readingDictionaryPath()) {
    runner_ = options_.runner ? options_.runner : std::make_shared<ProcessJTalkRunner>();
    settings_ = VoiceSettings::load(settingsPath_);
    // A dictionary file that is there but cannot be read leads to the bundled dictionary as well,
    // just like a missing one.
    if (!QFileInfo::exists(dictionaryPath_) || !ReadingDictionary::load(dictionaryPath_, dictionary_))
        dictionary_ = ReadingDictionary::bundled();
}

JapaneseSpeechEngine::~JapaneseSpeechEngine() {
    // Line jobs hold a bare pointer to this engine and use its members. The thread has to end
    // here, before the members are destroyed.
    stopSpeechThread();
}

bool JapaneseSpeechEngine::canUse(SynthKind kind) const {
    return kind == SynthKind::OpenJTalk ? jtalk_.usable() : espeak_;
}

SynthKind JapaneseSpeechEngine::synthFor(const VoiceSettings &settings) const {
    if (canUse(settings.engine))
        return settings.engine;
    // The other synthesiser is not tested again: open() made sure that one of the two works, so if
    // the chosen one cannot speak, this one can.
    return settings.engine == SynthKind::OpenJTalk ? SynthKind::Espeak : SynthKind::OpenJTalk;
}

void JapaneseSpeechEngine::load() {
    // Open JTalk loads its own dictionary in every child; MeCab and espeak-ng
    // are loaded here only when espeak-ng speaks.
    if (synth() == SynthKind::Espeak) {
        // The result is not needed; the call is made for its side effect of loading the analyser
        // before a line has to wait for it.
        analyzer();
        EspeakSynth::initialize();
    }
}

// The pointer stays valid after the lock is released, because analyzer_ is set once here and not
// replaced while the engine lives. Callers must take the mutex again before they use the analyser.
const ReadingAnalyzer *JapaneseSpeechEngine::analyzer() const {
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    if (!analyzerTried_) {
        // Set before the attempt, so that a failed load is not repeated for each line; later calls
        // return nullptr at once.
        analyzerTried_ = true;
        analyzer_ = ReadingAnalyzer::open();
    }
    return analyzer_.get();
}

bool JapaneseSpeechEngine::analyzerLoaded() const {
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    return analyzer_ != nullptr;
}

bool JapaneseSpeechEngine::speakableInput(const QString &text, const ReadingDictionary &dictionary,
                                          QString &input) const {
    const ReadingAnalyzer *a = analyzer();
    if (!a)
        return false;
    // Locked only now because analyzer() takes the same mutex, which is not recursive: holding it
    // across that call would deadlock.
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    input = speakableText(a->reading(text, dictionary));
    // espeak-ng would spell out anything but kana ("Chinese letter" for a kanji).
    Q_ASSERT(isSpeakableText(input));
    return true;
}

QString JapaneseSpeechEngine::readingOf(const QString &text) const {
    const ReadingAnalyzer *a = analyzer();
    if (!a)
        return {};
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    return a->reading(text, dictionary_);
}

QString JapaneseSpeechEngine::espeakInput(const QString &text) const {
    return speakableText(readingOf(text));
}

QString JapaneseSpeechEngine::jtalkInput(const QString &text) const {
    return jtalkInput(text, dictionary_);
}

QString JapaneseSpeechEngine::jtalkInput(const QString &text, const ReadingDictionary &dictionary) const {
    // Text that needs no analysis returns before analyzer() is called, which is what keeps MeCab
    // out of memory for such lines.
    if (!jtalkTextNeedsAnalysis(text, dictionary))
        return jtalkTextWithoutAnalysis(text, dictionary);
    const ReadingAnalyzer *a = analyzer();
    // Without MeCab the line is still spoken, with the replacements that can be made without
    // analysis, so a missing MeCab dictionary does not silence Open JTalk.
    if (!a)
        return jtalkTextWithoutAnalysis(text, dictionary);
    std::lock_guard<std::mutex> lock(analyzerMutex_);
    return a->jtalkText(text, dictionary);
}

bool JapaneseSpeechEngine::renderJTalk(const QString &text, const VoiceSettings &settings,
                                       const ReadingDictionary &dictionary,
                                       const std::function<bool()> &wanted, const PieceSink &sink,
                                       QString *why) const {
    // A stored voice that is no longer installed gives the first one found, so nullptr here means
    // that there are no voices at all.
    const HtsVoice *voice = jtalk_.voiceFor(settings.htsVoice);
    if (!voice) {
        *why = QStringLiteral("Open JTalk has no voice");
        return false;
    }
    for (const QString &piece : JTalkSynth::pieces(jtalkInput(text, dictionary))) {
        // A line no longer wanted gives up (the caller tells that from a
        // failure).
        if (!wanted())
            return false;
        // A fresh request per piece starts one child per piece, so the first sentence can reach
        // the sink before the later ones are rendered.
        JTalkRunner::Request request = JTalkSynth::request(jtalk_, *voice, settings, piece);
        if (options_.childTimeLimitMs > 0)
            request.timeLimitMs = options_.childTimeLimitMs;
        const std::shared_ptr<PcmBuffer> audio = JTalkSynth::render(*runner_, request, wanted, why);
        if (!audio)
            return false;
        // A piece with nothing to say comes back as an empty buffer and is passed over. A sink
        // that returns false wants no more audio; that ends the line early but counts as success,
        // so no error is reported.
        if (!audio->samples.empty() && !sink(*audio))
            return true;
    }
    return true;
}

bool JapaneseSpeechEngine::renderEspeak(const QString &text, const VoiceSettings &settings,
                                        const ReadingDictionary &dictionary, const PieceSink &sink,
                                        QString *why) const {
    QString input;
    // false means that the analyser could not load. An empty reading is not an error and goes on
    // to the check for silence further down.
    if (!speakableInput(text, dictionary, input)) {
        *why = QStringLiteral("MeCab cannot load its dictionary");
        return false;
    }
    PcmBuffer piece;
    piece.channels = 1;
    piece.sampleRate = EspeakSynth::sampleRate();
    bool any = false;
    const bool ok = EspeakSynth::renderChunks(input, settings, [&](const int16_t *samples, int count) {
        // The samples are copied into one buffer that is used again for the next chunk, so a sink
        // that keeps audio has to copy it, as the one in synthesizeRaw() does.
        piece.samples.assign(samples, samples + count);
        any = true;
        return sink(piece);
    });
    // Initialising again serves to get the reason; if it gives none, the failure lay in the line
    // and the general text is used.
    if (!ok) {
        QString reason;
        EspeakSynth::initialize(&reason);
        *why = reason.isEmpty() ? QStringLiteral("espeak-ng cannot synthesise the line") : reason;
        return false;
    }
    // A line with something to say that came out silent is a failure.
    if (!any && !input.trimmed().isEmpty()) {
        *why = QStringLiteral("espeak-ng gave no audio");
        return false;
    }
    return true;
}

std::shared_ptr<const PcmBuffer> JapaneseSpeechEngine::synthesize(const QString &text) {
    return synthesizeWith(text, settings_, dictionary_);
}

std::shared_ptr<const PcmBuffer> JapaneseSpeechEngine::synthesizeRaw(const QString &text,
                                                                     const VoiceSettings &settings,
                                                                     const ReadingDictionary &dictionary,
                                                                     QString *why) const {
    auto out = std::make_shared<PcmBuffer>();
    out->samples.clear();
    bool first = true;
    // The first piece sets the format of the whole buffer, and a later piece in another format is
    // left out. Samples of 24000 Hz put into a 48000 Hz buffer would play at twice their speed.
    auto sink = [&](const PcmBuffer &piece) {
        if (first) {
            out->sampleRate = piece.sampleRate;
            out->channels = piece.channels;
            first = false;
        }
        if (piece.sampleRate == out->sampleRate && piece.channels == out->channels)
            out->samples.insert(out->samples.end(), piece.samples.begin(), piece.samples.end());
        return true;
    };
    QString reason;
    // The caller waits for the result and nothing can stop this line, so the wanted callback
    // answers true throughout.
    const bool ok = synthFor(settings) == SynthKind::OpenJTalk
                        ? renderJTalk(
                              text, settings, dictionary, [] { return true; }, sink, &reason)
                        : renderEspeak(text, settings, dictionary, sink, &reason);
    // Pieces gathered before the failure are dropped with the buffer. A line with nothing to say
    // is different: it succeeds and returns a buffer without samples.
    if (!ok) {
        if (why)
            *why = reason;
        return nullptr;
    }
    return out;
}

std::shared_ptr<const PcmBuffer>
JapaneseSpeechEngine::synthesizeWith(const QString &text, const VoiceSettings &settings,
                                     const ReadingDictionary &dictionary) const {
    const auto raw = synthesizeRaw(text, settings, dictionary);
    if (!raw)
        return nullptr;
    return std::make_shared<const PcmBuffer>(convertPcm(*raw));
}

SpeechEngine::LineJob JapaneseSpeechEngine::lineJob(const QString &text, const VoiceSettings &settings,
                                                    const ReadingDictionary &dictionary) {
    // Text, settings and dictionary are captured by value, since the job runs later on another
    // thread and must not depend on the caller's variables or on members the dialog may change.
    return [this, text, settings, dictionary](const PieceSink &sink) {
        QString why;
        const bool ok = synthFor(settings) == SynthKind::OpenJTalk
                            ? renderJTalk(
                                  text, settings, dictionary, [this] { return lineWanted(); }, sink, &why)
                            : renderEspeak(text, settings, dictionary, sink, &why);
        // A child ended because the line was stopped is no failure.
        if (!ok && lineWanted())
            report(why);
        return ok;
    };
}

SpeechEngine::LineJob JapaneseSpeechEngine::prepareLine(const QString &text) {
    // The settings and the dictionary as they are now: the dialog may change
    // them while the line is rendered.
    return lineJob(text, settings_, dictionary_);
}

QString JapaneseSpeechEngine::voiceKey() const {
    // The key holds a count in place of the dictionary's contents: after two calls of
    // setDictionary() it ends in "|dict2". Audio made with an earlier dictionary therefore has
    // another key.
    return settings_.key() + QStringLiteral("|dict%1").arg(dictionaryGeneration_);
}

void JapaneseSpeechEngine::speakWith(const QString &text, const VoiceSettings &settings,
                                     const ReadingDictionary &dictionary) {
    // Not kept for the tape: the key names settings no line is spoken with.
    speakJob(QStringLiteral("test|") + settings.key() + QChar(0x1F) + text,
             lineJob(text, settings, dictionary));
}

bool JapaneseSpeechEngine::setSettings(const VoiceSettings &settings, QString *why) {
    // Taken over before saving, so the new values apply even if the file cannot be written.
    settings_ = settings.clamped();
    if (!settings_.save(settingsPath_)) {
        if (why)
            *why = QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(settingsPath_));
        return false;
    }
    return true;
}

bool JapaneseSpeechEngine::setDictionary(const ReadingDictionary &dictionary, QString *why) {
    dictionary_ = dictionary;
    // Counted up even if saving fails below, because the new dictionary is in use from here on and
    // the voice key has to show it.
    ++dictionaryGeneration_;
    // The folder may not exist before the first save. A failure here is not checked, as save()
    // then fails and gives the reason.
    QDir().mkpath(QFileInfo(dictionaryPath_).absolutePath());
    return dictionary_.save(dictionaryPath_, why);
}

std::unique_ptr<VoiceSettingsDialog> JapaneseSpeechEngine::makeVoiceSettingsDialog(QWidget *owner,
                                                                                   const QString &title) {
    VoiceSettingsDialog::Choices choices;
    choices.jtalkAvailable = canUse(SynthKind::OpenJTalk);
    choices.espeakAvailable = canUse(SynthKind::Espeak);
    for (const HtsVoice &v : jtalk_.voices)
        choices.htsVoices.append(VoiceChoice{v.path, v.label});
    choices.espeakVariants = espeakVariantChoices();
    // The dialog starts from what is really used: the synthesiser that speaks now and the voice
    // that voiceFor() finds, which may differ from the stored choice when something is not
    // installed.
    VoiceSettings shown = settings_;
    shown.engine = synth();
    if (const HtsVoice *v = jtalk_.voiceFor(shown.htsVoice))
        shown.htsVoice = v->path;
    auto dialog = std::make_unique<VoiceSettingsDialog>(title, shown, dictionary_, choices, owner);
    VoiceSettingsDialog *d = dialog.get();
    // The dialog is also the context object of both connections, so they end with it. The handlers
    // use the engine, which therefore has to outlive the dialog.
    QObject::connect(d, &VoiceSettingsDialog::testRequested, d,
                     [this](const VoiceSettings &s, const ReadingDictionary &dict, const QString &text) {
                         speakWith(text, s, dict);
                     });
    QObject::connect(d, &QDialog::accepted, d, [this, d] { applyDialog(*d); });
    return dialog;
}

void JapaneseSpeechEngine::applyDialog(VoiceSettingsDialog &dialog) {
    // Both saves are tried and their errors gathered, so that a failure of the first does not lose
    // the second and the user sees one message.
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

void JapaneseSpeechEngine::ShowVoiceSettings(QWidget *owner, const QString &title) {
    const std::unique_ptr<VoiceSettingsDialog> dialog = makeVoiceSettingsDialog(owner, title);
    // The result is not looked at: the connection to accepted() has the values stored, and a
    // cancelled dialog changes nothing.
    seam().modalDialog(dialog.get());
}

} // namespace k73
