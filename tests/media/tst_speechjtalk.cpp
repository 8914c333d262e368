// Open JTalk as the speech engine: lines synthesised by the real program, what
// its child process is given (a recording runner in front of it), the voices
// offered, the fallback to espeak-ng, stopping, failing and hanging children,
// and the lines prepared ahead in the cache.
//
// The tests that need the real program skip where Open JTalk, its dictionary
// or its voice is not installed; the others use runners of their own.

#include "media/reading.h"
#include "media/speechjapanese.h"
#include "media/speechjtalk.h"
#include "media/voicesettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

using namespace k73;
using namespace Qt::StringLiterals;

namespace {

class RecordingMixer : public AudioMixer {
  public:
    mutable std::mutex mutex;
    QList<std::shared_ptr<const PcmStream>> streams;
    int stops = 0;
    bool playing = false;
    void start(Voice, std::shared_ptr<const PcmBuffer>) override {}
    void startStream(Voice v, std::shared_ptr<const PcmStream> s) override {
        if (v != Voice::Speech)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        streams.append(std::move(s));
        playing = true;
    }
    void stop(Voice v) override {
        if (v != Voice::Speech)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        ++stops;
        playing = false;
    }
    bool isPlaying(Voice) const override {
        std::lock_guard<std::mutex> lock(mutex);
        return playing;
    }
    bool hasDevice() const override { return true; }
    void setFirstFrameObserver(std::function<void(Voice)>) override {}
    qsizetype streamCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return streams.size();
    }
    std::shared_ptr<const PcmStream> lastStream() const {
        std::lock_guard<std::mutex> lock(mutex);
        return streams.isEmpty() ? nullptr : streams.back();
    }
};

// A WAV of a tone, as open_jtalk writes one.
QByteArray toneWav(int ms, int rate = 48000) {
    const int frames = rate * ms / 1000;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const auto s = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / rate));
        data += static_cast<char>(s & 0xFF);
        data += static_cast<char>((s >> 8) & 0xFF);
    }
    QByteArray b;
    auto le = [&b](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b += "RIFF";
    le(36 + static_cast<quint32>(data.size()), 4);
    b += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(static_cast<quint32>(rate), 4);
    le(static_cast<quint32>(rate * 2), 4);
    le(2, 2);
    le(16, 2);
    b += "data";
    le(static_cast<quint32>(data.size()), 4);
    return b + data;
}

// Records what the child would be given and answers with a tone, or hands the
// request on to the real program. With a gate it waits (as a slow child
// would) until the gate opens or the line is no longer wanted.
class RecordingRunner : public JTalkRunner {
  public:
    std::mutex mutex;
    QList<Request> requests;
    bool real = false;
    std::atomic<bool> gated{false};
    QSemaphore gate;
    QSemaphore started;
    std::atomic<int> killed{0};

    Result run(const Request &r, const std::function<bool()> &wanted) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.append(r);
        }
        const bool wait = gated; // before the test hears of the start
        started.release();
        if (wait) {
            while (!gate.tryAcquire(1, 5)) {
                if (!wanted()) {
                    ++killed;
                    Result out;
                    out.why = u"stopped"_s;
                    return out;
                }
            }
        }
        if (real)
            return ProcessJTalkRunner().run(r, wanted);
        Result out;
        out.ok = true;
        out.exitCode = 0;
        out.output = toneWav(300);
        return out;
    }
    QStringList inputs() {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        for (const Request &r : requests)
            out << QString::fromUtf8(r.input);
        return out;
    }
    qsizetype count() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }
};

// A setup that needs nothing installed: the runner never starts a program.
JTalkSetup fakeSetup() {
    JTalkSetup s;
    s.program = u"/nonexistent/open_jtalk"_s;
    s.dictionary = u"/nonexistent/dic"_s;
    s.voices = {HtsVoice{u"/nonexistent/voice.htsvoice"_s, u"声（TEST）"_s}};
    return s;
}

double rms(const PcmBuffer &b) {
    double sum = 0;
    for (int16_t s : b.samples)
        sum += double(s) * s;
    return b.samples.empty() ? 0 : std::sqrt(sum / double(b.samples.size()));
}

QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TstSpeechJTalk : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    JTalkSetup real_;
    QString realWhy_;

    void needRealJTalk() {
        if (!real_.usable())
            QSKIP(qPrintable(realWhy_));
    }

    std::unique_ptr<JapaneseSpeechEngine> fakeEngine(std::shared_ptr<RecordingRunner> runner,
                                                     JTalkSetup setup = fakeSetup()) {
        JapaneseSpeechEngine::Options o;
        o.jtalk = setup;
        o.runner = std::move(runner);
        o.withoutEspeak = true;
        return JapaneseSpeechEngine::open(nullptr, o);
    }

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(config_.filePath(u"data"_s)));
        real_ = JTalkSynth::findSetup(&realWhy_);
    }

    // ---- the real program ------------------------------------------------------

    // Lines as the tape speaks them: audible, as long as their morae need, and
    // handed to the mixer at its own rate with their length kept.
    void linesSynthesised_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("morae");
        QTest::newRow("next stop") << u"次は、市役所前です。"_s << 11; // ツギワ シヤクショマエデス
        QTest::newRow("ticket") << u"整理券をお取りください。"_s << 13; // セイリケンヲオトリクダサイ
        QTest::newRow("number and counter") << u"12番のりばから発車します。"_s << 16;
        QTest::newRow("destination") << u"中央病院行きです。"_s << 12; // チューオービョーインユキデス
        QTest::newRow("three sentences")
            << u"次は、市役所前です。お降りの方はボタンを押してください。整理券をお取りください。"_s << 51;
    }
    void linesSynthesised() {
        needRealJTalk();
        QFETCH(QString, text);
        QFETCH(int, morae);
        JapaneseSpeechEngine::Options o;
        o.jtalk = real_;
        o.withoutEspeak = true;
        auto e = JapaneseSpeechEngine::open(nullptr, o);
        QVERIFY(e);
        QCOMPARE(e->synth(), SynthKind::OpenJTalk);
        QString why;
        const auto raw = e->synthesizeRaw(text, e->settings(), e->dictionary(), &why);
        QVERIFY2(raw, qPrintable(why));
        QCOMPARE(raw->sampleRate, JTalkSynth::kVoiceRate);
        QCOMPARE(raw->channels, 1);
        QVERIFY2(rms(*raw) > 500, qPrintable(QString::number(rms(*raw))));
        // About 8 morae a second at speed 100 %, with silence around and
        // between sentences.
        const int64_t ms = raw->durationMs();
        QVERIFY2(ms >= 60 * morae && ms <= 200 * morae + 1500,
                 qPrintable(u"%1 ms for %2 morae"_s.arg(ms).arg(morae)));

        // Spoken: the stream carries the same length at the mixer's rate.
        RecordingMixer m;
        e->setMixer(&m);
        e->SpeakText(text);
        e->waitUntilSynthesised();
        QCOMPARE(m.streamCount(), 1);
        const auto s = m.lastStream();
        QVERIFY(s->finished());
        const double expected = double(raw->frames()) * 44100 / raw->sampleRate;
        QVERIFY2(std::abs(double(s->frames()) - expected) < 0.01 * expected + 64,
                 qPrintable(u"%1 frames, %2 expected"_s.arg(s->frames()).arg(expected)));
        QCOMPARE(e->QueryState(), SpeechEngine::kStateSpeaking);

        // A faster voice says the same line in less time.
        VoiceSettings fast = e->settings();
        fast.speed = 160;
        const auto quick = e->synthesizeRaw(text, fast, e->dictionary());
        QVERIFY(quick);
        QVERIFY(quick->durationMs() < ms * 9 / 10);
    }

    // Texts that a shell or an option parser would take for something else
    // are spoken as text: the child gets them on standard input only.
    void textIsNeverAnOptionOrACommand_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("option") << u"-x /etc/passwd"_s;
        QTest::newRow("long option") << u"--help です"_s;
        QTest::newRow("only a dash") << u"- 次は"_s;
        QTest::newRow("shell") << u"$(touch PWNED); `touch PWNED` | touch PWNED & > PWNED ; 次は"_s;
        QTest::newRow("quotes and line ends") << u"\"a'b\"\n-m /dev/null\r\n次は"_s;
    }
    void textIsNeverAnOptionOrACommand() {
        QFETCH(QString, text);
        // What the child is given.
        auto runner = std::make_shared<RecordingRunner>();
        auto e = fakeEngine(runner);
        QVERIFY(e);
        QVERIFY(e->synthesizeRaw(text, e->settings(), e->dictionary()));
        QVERIFY(runner->count() >= 1);
        const JTalkSetup setup = fakeSetup();
        for (const JTalkRunner::Request &r : runner->requests) {
            QCOMPARE(r.program, setup.program);
            QCOMPARE(r.arguments.size(), 14);
            for (int i = 0; i < r.arguments.size(); i += 2)
                QVERIFY(r.arguments[i].startsWith(u'-'));
            for (int i = 1; i < r.arguments.size(); i += 2) {
                // Values: absolute paths or numbers.
                const QString &v = r.arguments[i];
                bool number = false;
                v.toDouble(&number);
                QVERIFY2(number || v.startsWith(u'/'), qPrintable(v));
            }
            // One line of text on standard input.
            QVERIFY(r.input.endsWith('\n'));
            QVERIFY(!r.input.chopped(1).contains('\n'));
            QVERIFY(!r.input.contains('\r'));
        }

        // The real program speaks them, and no command in them runs.
        if (!real_.usable())
            return;
        QTemporaryDir work;
        const QString before = QDir::currentPath();
        QDir::setCurrent(work.path());
        JapaneseSpeechEngine::Options o;
        o.jtalk = real_;
        o.withoutEspeak = true;
        auto realEngine = JapaneseSpeechEngine::open(nullptr, o);
        QString why;
        const auto raw =
            realEngine->synthesizeRaw(text, realEngine->settings(), realEngine->dictionary(), &why);
        QDir::setCurrent(before);
        QVERIFY2(raw, qPrintable(why));
        QVERIFY(raw->durationMs() > 300);
        QVERIFY(rms(*raw) > 300);
        QVERIFY(!QFile::exists(work.filePath(u"PWNED"_s)));
    }

    // ---- readings --------------------------------------------------------------

    // The readings the engine decides reach the child as kana; the rest of the
    // line stays for Open JTalk to read with its accents.
    void readingsReachTheChild_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("mecab"); // the line needs MeCab
        QTest::newRow("user's entry") << u"次は、米田です。"_s << u"次は、ヨネダです。"_s << false;
        QTest::newRow("entry in hiragana") << u"八田口"_s << u"ハッタグチ"_s << false;
        QTest::newRow("longest entry first") << u"米田駅前"_s << u"ヨネダエキマエ"_s << false;
        QTest::newRow("number before 番のりば") << u"12番のりば"_s << u"ジュウニ番のりば"_s << false;
        QTest::newRow("number and counter") << u"約10分です"_s << u"約ジュップンです"_s << false;
        QTest::newRow("full-width digits") << u"２３０円"_s << u"ニヒャクサンジュウエン"_s << false;
        QTest::newRow("letters") << u"JR線"_s << u"ジェーアール線"_s << false;
        QTest::newRow("destination 行き") << u"駅前行きです。"_s << u"駅前ユキです。"_s << false;
        QTest::newRow("行き after an entry") << u"米田行き"_s << u"ヨネダユキ"_s << false;
        QTest::newRow("verb 行きます") << u"駅へ行きます"_s << u"駅へ行きます"_s << false;
        QTest::newRow("行き that needs MeCab") << u"北口行きから"_s << u"北口ユキから"_s << true;
        QTest::newRow("plain text") << u"お降りの方は"_s << u"お降りの方は"_s << false;
    }
    void readingsReachTheChild() {
        QFETCH(QString, text);
        QFETCH(QString, input);
        QFETCH(bool, mecab);
        if (mecab && ReadingAnalyzer::findDictionaryFolder().isEmpty())
            QSKIP("MeCab's dictionary is not installed");
        auto runner = std::make_shared<RecordingRunner>();
        auto e = fakeEngine(runner);
        QVERIFY(e);
        const QList<ReadingEntry> entries{
            {u"米田"_s, u"ヨネダ"_s}, {u"米田駅前"_s, u"ヨネダエキマエ"_s}, {u"八田口"_s, u"はったぐち"_s}};
        QVERIFY(e->setDictionary(ReadingDictionary(entries)));
        QVERIFY(e->synthesizeRaw(text, e->settings(), e->dictionary()));
        QCOMPARE(runner->inputs().join(QString()), input + u'\n');
        // MeCab (some 12 MB) is loaded only for a line that needs it.
        QCOMPARE(e->analyzerLoaded(), mecab);
        QDir(speechConfigFolder()).removeRecursively();
    }

    // The engine's own reading rules give Open JTalk the same words as
    // espeak-ng gets for the patterns they share, and "行き" decided without
    // MeCab is decided as MeCab decides it.
    void sharedPatternsReadAsOnTheEspeakPath_data() {
        QTest::addColumn<QString>("text");
        for (const char16_t *t :
             {u"12番のりば", u"3本", u"1,200円", u"ＪＲ", u"駅前行き", u"駅前行きです。",
              u"中央病院行きのバス", u"北車庫行き、次は", u"市役所前　行き です", u"駅へ行きます",
              u"公園に行きたい", u"昨日東京行きました", u"東京行きに乗る", u"北口行きから"})
            QTest::newRow(QString::fromUtf16(t).toUtf8().constData()) << QString::fromUtf16(t);
    }
    void sharedPatternsReadAsOnTheEspeakPath() {
        QFETCH(QString, text);
        const auto a = ReadingAnalyzer::open();
        if (!a)
            QSKIP("MeCab's dictionary is not installed");
        QCOMPARE(a->jtalkText(text), a->jtalkTextAnalysed(text));
        QCOMPARE(hiraganaToKatakana(a->reading(a->jtalkText(text))), a->reading(text));
    }

    // ---- voices --------------------------------------------------------------

    void voicesFoundWithJapaneseNames() {
        QTemporaryDir system;
        QDir(system.path()).mkpath(u"nitech-jp-atr503-m001"_s);
        QDir(system.path()).mkpath(u"mei"_s);
        auto touch = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("[GLOBAL]\n") > 0;
        };
        QVERIFY(touch(system.filePath(u"nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice"_s)));
        QVERIFY(touch(system.filePath(u"mei/mei_happy.htsvoice"_s)));
        QVERIFY(touch(system.filePath(u"mei/readme.txt"_s)));
        QVERIFY(QDir().mkpath(userVoicesFolder()));
        QVERIFY(touch(QDir(userVoicesFolder()).filePath(u"my_voice.htsvoice"_s)));
        QVERIFY(JTalkSynth::defaultVoiceFolders().contains(userVoicesFolder()));
        const QList<HtsVoice> voices =
            JTalkSynth::findVoices({system.path(), userVoicesFolder(), system.path() + u"/missing"_s});
        QStringList labels;
        for (const HtsVoice &v : voices) {
            labels << v.label;
            QVERIFY(QFileInfo(v.path).isAbsolute());
        }
        labels.sort();
        QCOMPARE(labels,
                 (QStringList{u"声（MY VOICE）"_s, u"女性 メイ（喜び）"_s, u"男性（NITECH ATR503 M001）"_s}));
        QDir(userVoicesFolder()).removeRecursively();
    }

    // Without the program, its dictionary or a voice, espeak-ng speaks; with
    // neither, there is no engine (the speech group says "音合使用不可").
    void fallbackToEspeak_data() {
        QTest::addColumn<int>("missing"); // 0 program, 1 dictionary, 2 voices
        QTest::newRow("no program") << 0;
        QTest::newRow("no dictionary") << 1;
        QTest::newRow("no voice") << 2;
    }
    void fallbackToEspeak() {
        QFETCH(int, missing);
        JTalkSetup s = fakeSetup();
        if (missing == 0)
            s.program.clear();
        else if (missing == 1)
            s.dictionary.clear();
        else
            s.voices.clear();
        JapaneseSpeechEngine::Options o;
        o.jtalk = s;
        auto runner = std::make_shared<RecordingRunner>();
        o.runner = runner;
        QString why;
        auto e = JapaneseSpeechEngine::open(&why, o);
        if (!e)
            QSKIP(qPrintable(u"espeak-ng cannot speak here either: "_s + why));
        QVERIFY(!e->canUse(SynthKind::OpenJTalk));
        QCOMPARE(e->settings().engine, SynthKind::OpenJTalk); // the choice stays
        QCOMPARE(e->synth(), SynthKind::Espeak);
        const auto b = e->synthesize(u"次は、市役所前です。"_s);
        QVERIFY(b);
        QVERIFY(rms(*b) > 300);
        QCOMPARE(runner->count(), 0);

        o.withoutEspeak = true;
        QVERIFY(!JapaneseSpeechEngine::open(&why, o));
        QVERIFY2(why.contains(u"Open JTalk"_s), qPrintable(why));
    }

    // ---- stopping and failing children ------------------------------------------

    void stopDuringSynthesis() {
        RecordingMixer m;
        auto runner = std::make_shared<RecordingRunner>();
        runner->gated = true;
        auto e = fakeEngine(runner);
        e->setMixer(&m);
        e->SpeakText(u"次は、市役所前です。"_s);
        QVERIFY(runner->started.tryAcquire(1, 10000));
        QCOMPARE(e->QueryState(), SpeechEngine::kStateSpeaking);
        e->StopSpeaking();
        e->waitUntilSynthesised(); // returns: the child was ended, not waited for
        QCOMPARE(runner->killed.load(), 1);
        QCOMPARE(m.streamCount(), 0);
        QCOMPARE(e->QueryState(), SpeechEngine::kStateIdle);
        // A stopped line is no failure, and the next one speaks.
        runner->gated = false;
        e->SpeakText(u"整理券をお取りください。"_s);
        e->waitUntilSynthesised();
        QCOMPARE(m.streamCount(), 1);
        QCOMPARE(e->QueryState(), SpeechEngine::kStateSpeaking);

        // A real child that would run for a minute is ended by the stop.
        QTemporaryDir dir;
        JTalkSetup slow = fakeSetup();
        slow.program = writeScript(dir, u"open_jtalk"_s, "touch started; exec sleep 60");
        JapaneseSpeechEngine::Options o;
        o.jtalk = slow;
        o.withoutEspeak = true;
        auto child = JapaneseSpeechEngine::open(nullptr, o);
        child->setMixer(&m);
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        child->SpeakText(u"次は、市役所前です。"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"started"_s)), 20000);
        QDir::setCurrent(before);
        QElapsedTimer clock;
        clock.start();
        child->StopSpeaking();
        child->waitUntilSynthesised();
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child->QueryState(), SpeechEngine::kStateIdle);
    }

    void stopDuringPlayback() {
        RecordingMixer m;
        auto runner = std::make_shared<RecordingRunner>();
        auto e = fakeEngine(runner);
        e->setMixer(&m);
        e->SpeakText(u"次は、市役所前です。"_s);
        e->waitUntilSynthesised();
        QCOMPARE(m.streamCount(), 1);
        QCOMPARE(e->QueryState(), SpeechEngine::kStateSpeaking);
        const int stops = m.stops;
        e->StopSpeaking();
        QCOMPARE(m.stops, stops + 1);
        QCOMPARE(e->QueryState(), SpeechEngine::kStateIdle);
    }

    // A child that dies, writes no audio or hangs gives the engine's error
    // state; SpeakText returns at once all the same, and a real program that
    // hangs is ended at its time limit.
    void failingChildGivesTheEnginesError_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("killed") << QByteArray("kill -9 $$");
        QTest::newRow("exit code") << QByteArray("echo broken >&2; exit 3");
        QTest::newRow("no audio") << QByteArray("cat >/dev/null; echo not a wav");
        QTest::newRow("cut short") << QByteArray("printf 'RIFF\\044\\000\\000\\000WAVEfmt '");
        QTest::newRow("hangs") << QByteArray("exec sleep 60");
    }
    void failingChildGivesTheEnginesError() {
        QFETCH(QByteArray, script);
        QTemporaryDir dir;
        JTalkSetup s = fakeSetup();
        s.program = writeScript(dir, u"open_jtalk"_s, script);
        QVERIFY(!s.program.isEmpty());
        JapaneseSpeechEngine::Options o;
        o.jtalk = s;
        o.withoutEspeak = true;
        o.childTimeLimitMs = 500;
        auto e = JapaneseSpeechEngine::open(nullptr, o);
        QVERIFY(e);
        RecordingMixer m;
        e->setMixer(&m);
        QElapsedTimer call;
        call.start();
        e->SpeakText(u"次は、市役所前です。"_s);
        QVERIFY(call.elapsed() < 1000); // never waits for the child
        // The event loop keeps running meanwhile (the panel is not frozen).
        QTRY_COMPARE_WITH_TIMEOUT(e->QueryState(), SpeechEngine::kStateError, 20000);
        QCOMPARE(m.streamCount(), 0);
        // The next line is tried again, and fails the same way.
        e->SpeakText(u"整理券をお取りください。"_s);
        e->waitUntilSynthesised();
        QCOMPARE(e->QueryState(), SpeechEngine::kStateError);
        QCOMPARE(m.streamCount(), 0);
    }

    // ---- prepared ahead -----------------------------------------------------------

    void preparedLinePlaysFromTheCache() {
        RecordingMixer m;
        auto runner = std::make_shared<RecordingRunner>();
        auto e = fakeEngine(runner);
        e->setMixer(&m);
        const QString line = u"次は、市役所前です。"_s;
        e->prepare(line);
        e->waitUntilSynthesised();
        QVERIFY(e->isPrepared(line));
        QCOMPARE(runner->count(), 1);
        QCOMPARE(m.streamCount(), 0); // prepared, not spoken
        e->SpeakText(line);
        e->waitUntilSynthesised();
        QCOMPARE(runner->count(), 1); // no child for a prepared line
        QCOMPARE(m.streamCount(), 1);
        QVERIFY(m.lastStream()->finished());
        QCOMPARE(m.lastStream()->frames(), 300 * 44100 / 1000);
        // Other settings are another line.
        VoiceSettings s = e->settings();
        s.halfTones = 3;
        QVERIFY(e->setSettings(s));
        QVERIFY(!e->isPrepared(line));
        e->SpeakText(line);
        e->waitUntilSynthesised();
        QCOMPARE(runner->count(), 2);
        QDir(speechConfigFolder()).removeRecursively();
    }

    // A line asked for while it is being prepared plays when its audio is
    // there, without a second child.
    void lineBeingPreparedPlaysWhenReady() {
        RecordingMixer m;
        auto runner = std::make_shared<RecordingRunner>();
        runner->gated = true;
        auto e = fakeEngine(runner);
        e->setMixer(&m);
        e->prepare(u"一番目です。"_s);
        QVERIFY(runner->started.tryAcquire(1, 10000));
        e->SpeakText(u"一番目です。"_s);
        QCOMPARE(e->QueryState(), SpeechEngine::kStateSpeaking);
        QCOMPARE(m.streamCount(), 0);
        runner->gate.release();
        e->waitUntilSynthesised();
        QCOMPARE(runner->count(), 1);
        QCOMPARE(m.streamCount(), 1);
        QVERIFY(e->isPrepared(u"一番目です。"_s));
    }

    // A line to speak goes first: a preparation running meanwhile gives way
    // (its child is ended) and is done afterwards.
    void speakingGoesBeforePreparing() {
        RecordingMixer m;
        auto runner = std::make_shared<RecordingRunner>();
        runner->gated = true;
        auto e = fakeEngine(runner);
        e->setMixer(&m);
        e->prepare(u"二番目です。"_s);
        QVERIFY(runner->started.tryAcquire(1, 10000));
        runner->gated = false;
        e->SpeakText(u"一番目です。"_s);
        e->waitUntilSynthesised();
        QCOMPARE(runner->killed.load(), 1);
        QCOMPARE(runner->inputs(),
                 (QStringList{u"二番目です。\n"_s, u"一番目です。\n"_s, u"二番目です。\n"_s}));
        QCOMPARE(m.streamCount(), 1);
        QVERIFY(e->isPrepared(u"二番目です。"_s));
        QVERIFY(e->isPrepared(u"一番目です。"_s));
    }

    void cacheIsBounded() {
        auto runner = std::make_shared<RecordingRunner>();
        auto e = fakeEngine(runner);
        RecordingMixer m;
        e->setMixer(&m);
        const size_t line = 300 * 48000 / 1000 * sizeof(int16_t); // one tone
        e->setCacheLimit(3 * line);
        for (int i = 1; i <= 5; ++i)
            e->prepare(u"%1番目です。"_s.arg(i));
        e->waitUntilSynthesised();
        QVERIFY(e->cachedBytes() <= 3 * line);
        QVERIFY(e->isPrepared(u"5番目です。"_s));
        QVERIFY(!e->isPrepared(u"1番目です。"_s));
        // The line spoken last is kept over older ones.
        e->SpeakText(u"3番目です。"_s);
        e->prepare(u"6番目です。"_s);
        e->waitUntilSynthesised();
        QVERIFY(e->isPrepared(u"3番目です。"_s));
        QVERIFY(!e->isPrepared(u"4番目です。"_s));
        QCOMPARE(SpeechEngine::kDefaultCacheBytes, size_t(8) << 20);
    }
};

QTEST_GUILESS_MAIN(TstSpeechJTalk)
#include "tst_speechjtalk.moc"
