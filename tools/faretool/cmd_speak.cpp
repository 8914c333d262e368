// faretool speak TEXT -o FILE.wav: one announcement line spoken into a WAV
// file by the program's own speech engine, with the user's voice settings and
// reading dictionary (the same per-user folder as the program's), for
// checking how a line sounds. It prints which synthesiser and voice spoke and
// the text the synthesiser was given.

#include "commands.h"
#include "io.h"
#include "wav.h"

#include "media/speechjapanese.h"

#include <QSaveFile>

namespace faretool {

namespace {

QByteArray wavFile(const k73::PcmBuffer &pcm) {
    QByteArray b = wavHeader(pcm.sampleRate, pcm.channels, static_cast<uint32_t>(pcm.samples.size() * 2));
    b.reserve(b.size() + static_cast<qsizetype>(pcm.samples.size() * 2));
    for (int16_t s : pcm.samples) {
        b += static_cast<char>(static_cast<uint16_t>(s) & 0xFF);
        b += static_cast<char>(static_cast<uint16_t>(s) >> 8);
    }
    return b;
}

} // namespace

int runSpeak(const QStringList &args) {
    const QString command = QStringLiteral("speak");
    QString text, output;
    bool haveText = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (a == u"--" && i + 1 < args.size() && !haveText) {
            text = args[++i];
            haveText = true;
        } else if (!haveText && (!a.startsWith(u'-') || a == u"-")) {
            text = a;
            haveText = true;
        } else {
            return fail(command, QStringLiteral("usage: faretool speak TEXT -o FILE.wav (a text starting "
                                                "with \"-\" after \"--\")"));
        }
    }
    if (!haveText || output.isEmpty())
        return fail(command, QStringLiteral("usage: faretool speak TEXT -o FILE.wav"));

    QString why;
    const auto engine = k73::JapaneseSpeechEngine::open(&why);
    if (!engine)
        return fail(command, QStringLiteral("no speech engine: %1").arg(why));
    const k73::VoiceSettings settings = engine->settings();
    const bool jtalk = engine->synth() == k73::SynthKind::OpenJTalk;
    QString voice;
    if (jtalk) {
        if (const k73::HtsVoice *v = engine->jtalkSetup().voiceFor(settings.htsVoice))
            voice = v->label + QStringLiteral(" ") + v->path;
    } else {
        voice = settings.espeakVoiceName();
    }
    out(QStringLiteral("engine: %1, voice: %2\ntext: %3\n")
            .arg(jtalk ? QStringLiteral("Open JTalk") : QStringLiteral("espeak-ng"), voice,
                 jtalk ? engine->jtalkInput(text) : engine->espeakInput(text)));
    const auto pcm = engine->synthesizeRaw(text, settings, engine->dictionary(), &why);
    if (!pcm)
        return fail(command, QStringLiteral("the line cannot be synthesised: %1").arg(why));
    const QByteArray wav = wavFile(*pcm);
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.commit())
        return fail(command, QStringLiteral("%1: %2").arg(output, file.errorString()));
    out(QStringLiteral("%1: %2 ms at %3 Hz\n").arg(output).arg(pcm->durationMs()).arg(pcm->sampleRate));
    return 0;
}

} // namespace faretool
