/*
 * Finds an installed Open JTalk and runs it as a child process to turn text into 16-bit audio.
 * findSetup() gathers the program, its dictionary and the voices; pieces() cuts a line into parts
 * small enough for one child. For each part request() builds the command line, and render() passes
 * it to a JTalkRunner and reads the WAV data that comes back. The steps share no state, so a
 * caller can stop between two pieces or put another runner in place of ProcessJTalkRunner.
 */
#include "media/speechjtalk.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace k73 {

namespace {

// Limits how much of the child's error output is kept in memory and shown in a message.
constexpr qsizetype kMaxErrorBytes = 4096;

// A piece ends after one of these (a sentence end), or, when a sentence is
// too long for one child, after a pause.
bool endsSentence(QChar c) {
    // The line feed belongs here because pieces() turns line ends into it. The ASCII full stop
    // does not, so "3.5" stays in one piece.
    return c == u'。' || c == u'．' || c == u'！' || c == u'？' || c == u'!' || c == u'?' || c == u'\n';
}
bool endsPhrase(QChar c) {
    return c == u'、' || c == u'，' || c == u',' || c == u' ' || c == u'　';
}

// Counts the bytes s takes in UTF-8 without converting it. "aあ" gives 1 + 3 = 4; a surrogate pair
// gives 4 for its two units, which is why the index moves on once more there.
qsizetype utf8Size(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c))
            n += 4, ++i;
        else
            n += 3;
    }
    return n;
}

// Cuts s into parts no longer than limit bytes, after a character that
// splitAfter accepts where it can, else anywhere between two characters.
QStringList cut(const QString &s, qsizetype limit, bool (*splitAfter)(QChar)) {
    QStringList out;
    qsizetype start = 0;
    while (start < s.size()) {
        if (utf8Size(QStringView(s).mid(start)) <= limit) {
            out << s.mid(start);
            break;
        }
        qsizetype end = start, lastSplit = -1;
        qsizetype bytes = 0;
        while (end < s.size()) {
            // A surrogate pair is measured and taken as a whole, so that no cut falls between its
            // halves.
            const qsizetype width = s[end].isHighSurrogate() && end + 1 < s.size() ? 2 : 1;
            const qsizetype b = utf8Size(QStringView(s).mid(end, width));
            if (bytes + b > limit)
                break;
            bytes += b;
            end += width;
            if (splitAfter && splitAfter(s[end - 1]))
                lastSplit = end;
        }
        // Without a split point the part ends where the limit was reached. If not even the first
        // character fits, one unit is taken regardless; otherwise start would not move and the
        // loop would not end.
        const qsizetype at = lastSplit > start ? lastSplit : std::max(end, start + 1);
        out << s.mid(start, at - start);
        start = at;
    }
    return out;
}

QString formatNumber(double v) {
    // QString::number() writes a point whatever the user's locale, as a command line needs it: 1.2
    // becomes "1.200".
    return QString::number(v, 'f', 3);
}

// Each byte goes through unsigned char, since a plain char of 0x80 or more may be negative and
// would spread its sign over the upper bits. The bytes 80 BB 00 00 give 0xBB80, that is 48000.
quint32 le32(const char *p) {
    return static_cast<quint32>(static_cast<unsigned char>(p[0])) |
           static_cast<quint32>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<quint32>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<quint32>(static_cast<unsigned char>(p[3])) << 24;
}
quint16 le16(const char *p) {
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

} // namespace

// Blocks until the child has ended, was stopped or ran out of time. The loop wakes about every 10
// ms to ask wanted() and the clock, so a stopped line ends soon and not after the whole piece.
JTalkRunner::Result ProcessJTalkRunner::run(const Request &request, const std::function<bool()> &wanted) {
    Result r;
    QProcess p;
    // The program's own environment, but its messages in a form we can show.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setProgram(request.program);
    p.setArguments(request.arguments);
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(5000)) {
        r.why = QStringLiteral("%1 cannot start: %2").arg(request.program, p.errorString());
        return r;
    }
    p.write(request.input);
    // The child sees the end of its input once the text is written; without this it could go on
    // waiting for more.
    p.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    auto keepErrors = [&] {
        // The pipe is emptied even when the limit is reached and the bytes are dropped, so the
        // output does not pile up in the process object.
        const QByteArray e = p.readAllStandardError();
        if (r.errors.size() < kMaxErrorBytes)
            r.errors += e.left(kMaxErrorBytes - r.errors.size());
    };
    while (!p.waitForFinished(10)) {
        keepErrors();
        // waitForFinished() also returns false for a process that has already ended. Without this
        // check the loop would then go on until the time limit, or for ever if there is none.
        if (p.state() == QProcess::NotRunning)
            break;
        if (wanted && !wanted()) {
            // The wait after kill() has no limit, so that the child is gone before the process
            // object is destroyed.
            p.kill();
            p.waitForFinished(-1);
            r.why = QStringLiteral("stopped");
            return r;
        }
        // The clock starts after the child has started, so the start does not count towards the
        // limit. A limit of 0 or less means none.
        if (request.timeLimitMs > 0 && clock.elapsed() > request.timeLimitMs) {
            p.kill();
            p.waitForFinished(-1);
            r.why = QStringLiteral("%1 took longer than %2 ms and was ended")
                        .arg(QFileInfo(request.program).fileName())
                        .arg(request.timeLimitMs);
            return r;
        }
    }
    // Picks up what the child wrote between the last round and its end, which is often the actual
    // error message.
    keepErrors();
    r.output = p.readAllStandardOutput();
    // After a crash the exit code has no meaning, so it is not read.
    if (p.exitStatus() != QProcess::NormalExit) {
        r.why = QStringLiteral("%1 ended abnormally").arg(QFileInfo(request.program).fileName());
        return r;
    }
    // Stored for failures too: render() needs the code to tell a piece without sound from a real
    // error.
    r.exitCode = p.exitCode();
    r.ok = r.exitCode == 0;
    if (!r.ok)
        r.why = QStringLiteral("%1 ended with code %2: %3")
                    .arg(QFileInfo(request.program).fileName())
                    .arg(r.exitCode)
                    .arg(QString::fromLocal8Bit(r.errors).simplified());
    return r;
}

// Paths are compared as they stand, so a stored path has to be in the canonical form that
// findVoices() gives. The pointer leads into voices and is valid as long as that list is not
// changed.
const HtsVoice *JTalkSetup::voiceFor(const QString &path) const {
    for (const HtsVoice &v : voices)
        if (v.path == path)
            return &v;
    return voices.isEmpty() ? nullptr : &voices.front();
}

// The order counts: findVoices() keeps it, and the first voice found is the one voiceFor() falls
// back to. A folder listed twice does no harm, because findVoices() skips files it has already
// seen.
QStringList JTalkSynth::defaultVoiceFolders() {
    QStringList out;
    for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        out << QDir(d).filePath(QStringLiteral("hts-voice"));
    for (const QString &d :
         {QStringLiteral("/usr/share/hts-voice"), QStringLiteral("/usr/local/share/hts-voice")})
        if (!out.contains(d))
            out << d;
    out << userVoicesFolder();
    return out;
}

// Compares the file name in lower case. "mei_happy.htsvoice" becomes "女性 メイ（喜び）", while a mood
// outside the table, as in "mei_calm.htsvoice", falls through to the general form "声（MEI CALM）".
QString JTalkSynth::voiceLabel(const QString &path) {
    const QString base = QFileInfo(path).completeBaseName();
    const QString lower = base.toLower();
    if (lower.startsWith(u"nitech_jp_atr503_m001"))
        return QStringLiteral("男性（NITECH ATR503 M001）");
    if (lower.startsWith(u"mei_")) {
        static const std::pair<const char16_t *, const char16_t *> moods[] = {{u"normal", u"普通"},
                                                                              {u"happy", u"喜び"},
                                                                              {u"sad", u"悲しみ"},
                                                                              {u"angry", u"怒り"},
                                                                              {u"bashful", u"恥じらい"}};
        const QString mood = lower.mid(4);
        for (const auto &[name, label] : moods)
            if (mood == QStringView(name))
                return QStringLiteral("女性 メイ（%1）").arg(QString::fromUtf16(label));
    }
    QString shown = base;
    shown.replace(u'_', u' ');
    return QStringLiteral("声（%1）").arg(shown.toUpper());
}

QList<HtsVoice> JTalkSynth::findVoices(const QStringList &folders) {
    QList<HtsVoice> out;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        QStringList files;
        QDirIterator it(folder, {QStringLiteral("*.htsvoice")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext())
            files << it.next();
        // The directory iterator promises no order. Sorting keeps the list, and with it the
        // fallback voice, the same from one start to the next.
        files.sort();
        for (const QString &f : files) {
            // The canonical path resolves links, so a file reached by two ways is listed once. It
            // is empty for a link whose target is missing; such entries and empty files are left
            // out.
            const QString path = QFileInfo(f).canonicalFilePath();
            if (path.isEmpty() || seen.contains(path) || QFileInfo(path).size() <= 0)
                continue;
            seen.insert(path);
            out.append(HtsVoice{path, voiceLabel(path)});
        }
    }
    // Two files of one name (a voice copied into the user's folder) are told
    // apart by where they lie.
    QHash<QString, int> labels;
    for (const HtsVoice &v : out)
        ++labels[v.label];
    // The closing slash keeps a neighbouring folder whose name merely begins the same from
    // matching.
    const QString own = QDir(userVoicesFolder()).absolutePath() + u'/';
    // The counts were taken before this loop changes a label, so the order of the voices does not
    // affect which ones are marked.
    for (HtsVoice &v : out)
        if (labels.value(v.label) > 1 && v.path.startsWith(own))
            v.label += QStringLiteral("・自分の声フォルダー");
    return out;
}

// Returns whatever was found even if parts are missing; the caller has to ask usable(). The reason
// names everything that is missing at once and is left untouched when nothing is, which
// JapaneseSpeechEngine::open() relies on.
JTalkSetup JTalkSynth::findSetup(QString *why) {
    JTalkSetup s;
    QStringList missing;
    s.program = QStandardPaths::findExecutable(QStringLiteral("open_jtalk"));
    // A second look in /usr/bin finds the program even when the PATH of this process does not
    // contain that folder.
    if (s.program.isEmpty())
        s.program =
            QStandardPaths::findExecutable(QStringLiteral("open_jtalk"), {QStringLiteral("/usr/bin")});
    if (s.program.isEmpty())
        missing << QStringLiteral("the program open_jtalk (package open-jtalk)");
    for (const QString &d :
         {QStringLiteral("/var/lib/mecab/dic/open-jtalk/naist-jdic"),
          QStringLiteral("/usr/share/open-jtalk/dic"), QStringLiteral("/usr/local/share/open-jtalk/dic")}) {
        // sys.dic is the compiled main dictionary of MeCab, so a folder without it is passed over.
        // The first folder that has it is taken.
        if (QFileInfo::exists(QDir(d).filePath(QStringLiteral("sys.dic")))) {
            s.dictionary = d;
            break;
        }
    }
    if (s.dictionary.isEmpty())
        missing << QStringLiteral("its dictionary (package open-jtalk-mecab-naist-jdic)");
    s.voices = findVoices();
    if (s.voices.isEmpty())
        missing << QStringLiteral(
                       "an HTS voice (package hts-voice-nitech-jp-atr503-m001, or a .htsvoice file in %1)")
                       .arg(QDir::toNativeSeparators(userVoicesFolder()));
    if (why && !missing.isEmpty())
        *why = QStringLiteral("Open JTalk cannot speak: missing ") + missing.join(QStringLiteral(", "));
    return s;
}

// Cuts first after sentence ends and then, where a sentence exceeds kMaxPieceBytes, after pauses.
// "はい。いいえ？！" followed by a line end and "次" gives "はい。", "いいえ？！" and "次". Text of blanks and line
// ends gives an empty list.
QStringList JTalkSynth::pieces(const QString &jtalkText) {
    // Control characters (line ends above all: open_jtalk reads one line)
    // end a sentence or become blanks.
    QString text;
    for (QChar c : jtalkText) {
        if (c == u'\r' || c == u'\n')
            text += u'\n';
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format)
            text += u' ';
        else
            text += c;
    }
    QStringList out;
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        QString s = text.mid(start, end - start);
        s.remove(u'\n');
        s = s.trimmed();
        // Moved on before the check for an empty sentence, so that a skipped stretch does not turn
        // up again in the next one.
        start = end;
        if (s.isEmpty())
            return;
        // Parts are trimmed once more, because a cut after a blank leaves that blank at the end of
        // the part.
        for (const QString &part : cut(s, kMaxPieceBytes, endsPhrase))
            if (!part.trimmed().isEmpty())
                out << part.trimmed();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsSentence(text[i])) {
            // Several marks together ("？！") stay with their sentence.
            qsizetype j = i + 1;
            while (j < text.size() && endsSentence(text[j]))
                ++j;
            flush(j);
            // The loop's own increment then goes on at j, the first character after the run of
            // marks.
            i = j - 1;
        }
    }
    // Takes the text after the last mark; if there is none, flush() finds an empty string and adds
    // nothing.
    flush(text.size());
    return out;
}

JTalkRunner::Request JTalkSynth::request(const JTalkSetup &setup, const HtsVoice &voice,
                                         const VoiceSettings &settings, const QString &piece) {
    const VoiceSettings s = settings.clamped();
    JTalkRunner::Request r;
    r.program = setup.program;
    // The volume is a percentage and -g takes decibels: 100 gives 0, and 50 gives about -6.021.
    const double gainDb = 20.0 * std::log10(s.volume / 100.0);
    // Every value is ours: folders and files as absolute paths (they cannot
    // pass for an option), numbers formatted here. The text goes to standard
    // input only.
    r.arguments = {QStringLiteral("-x"),  QFileInfo(setup.dictionary).absoluteFilePath(),
                   QStringLiteral("-m"),  QFileInfo(voice.path).absoluteFilePath(),
                   QStringLiteral("-ow"), QStringLiteral("/dev/stdout"),
                   QStringLiteral("-r"),  formatNumber(s.speed / 100.0),
                   QStringLiteral("-fm"), formatNumber(s.halfTones),
                   QStringLiteral("-a"),  formatNumber(s.timbre / 100.0),
                   QStringLiteral("-g"),  formatNumber(gainDb)};
    // The line feed ends the one line the program reads. The piece contains none itself, since
    // pieces() has removed them.
    r.input = piece.toUtf8() + '\n';
    r.timeLimitMs = timeLimitMs(piece);
    return r;
}

int JTalkSynth::timeLimitMs(const QString &piece) {
    // About 15 ms a character here; a loaded machine may take many times that.
    return 15000 + 60 * static_cast<int>(piece.size());
}

// Walks through the chunks after the 12-byte RIFF header until it meets the data chunk, skipping
// those it does not know. out is written only once everything has been checked, so a false leaves
// it as it was.
bool JTalkSynth::parseWav(const QByteArray &wav, PcmBuffer &out) {
    const char *d = wav.constData();
    const qsizetype n = wav.size();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        return false;
    int channels = 0, rate = 0, bits = 0;
    bool fmt = false;
    for (qsizetype pos = 12; pos + 8 <= n;) {
        const quint32 size = le32(d + pos + 4);
        const qsizetype body = pos + 8;
        if (std::memcmp(d + pos, "fmt ", 4) == 0) {
            // The fields read below lie in the first 16 bytes of the chunk, so both its stated
            // size and the data present have to cover them.
            if (size < 16 || body + 16 > n)
                return false;
            if (le16(d + body) != 1) // PCM
                return false;
            channels = le16(d + body + 2);
            rate = static_cast<int>(le32(d + body + 4));
            bits = le16(d + body + 14);
            fmt = true;
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            // The format has to come before the data, because the samples cannot be understood
            // without it. A data chunk that claims more bytes than were received is refused, which
            // keeps the copy below within the input.
            if (!fmt || bits != 16 || channels < 1 || channels > 2 || rate <= 0 || body + size > n)
                return false;
            out.sampleRate = rate;
            out.channels = channels;
            // Counts 16-bit values over all channels, so 400 bytes give 200 samples, or 100 per
            // channel in stereo. An odd last byte is dropped.
            out.samples.resize(size / 2);
            std::memcpy(out.samples.data(), d + body, out.samples.size() * 2);
            return true;
        }
        // RIFF chunks start at even offsets: a chunk of 5 bytes is followed by a padding byte that
        // its size does not include.
        pos = body + size + (size & 1);
    }
    return false;
}

// There are three outcomes: a buffer with audio, an empty buffer when the piece has no sound, and
// nullptr when the child failed or was stopped. Callers must not take the empty buffer for an
// error.
std::shared_ptr<PcmBuffer> JTalkSynth::render(JTalkRunner &runner, const JTalkRunner::Request &request,
                                              const std::function<bool()> &wanted, QString *why) {
    const JTalkRunner::Result r = runner.run(request, wanted);
    if (!r.ok) {
        // A piece of symbols only, or of characters its dictionary cannot
        // read, has nothing to say.
        if (r.exitCode == 1 && r.errors.contains("No phoneme"))
            return std::make_shared<PcmBuffer>();
        if (why)
            *why = r.why;
        return nullptr;
    }
    auto out = std::make_shared<PcmBuffer>();
    // An exit code of 0 alone does not prove that audio came out, so output that cannot be read as
    // WAV counts as a failure too.
    if (!parseWav(r.output, *out)) {
        if (why)
            *why = QStringLiteral("%1 gave no audio (%2 bytes)")
                       .arg(QFileInfo(request.program).fileName())
                       .arg(r.output.size());
        return nullptr;
    }
    return out;
}

} // namespace k73
