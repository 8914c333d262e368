// The speech engine: readings (MeCab with the reading dictionary), what
// espeak-ng is given, the synthesised audio, the engine's state and mixer use,
// its creation failures, its stored settings and its settings dialog.

#include "media/reading.h"
#include "media/readingdictionary.h"
#include "media/speechengine.h"
#include "media/speechjapanese.h"
#include "media/speechsynth.h"
#include "media/voicesettings.h"
#include "media/voicesettingsdialog.h"
#include "support/scriptedseam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <numbers>

using namespace k73;
using namespace Qt::StringLiterals;

namespace {

// A mixer that records what it is asked to do; a started voice plays until it
// is stopped or replaced.
class RecordingMixer : public AudioMixer {
  public:
    // Start and StreamStart hold shared ownership, so a test can still inspect a buffer or stream
    // after the engine has let go of it.
    struct Start {
        Voice voice;
        std::shared_ptr<const PcmBuffer> buffer;
    };
    QList<Start> starts;
    struct StreamStart {
        Voice voice;
        std::shared_ptr<const PcmStream> stream;
    };
    QList<StreamStart> streams;
    QList<Voice> stops;
    // Indexed by the numeric value of Voice; the empty braces set each flag to false, so nothing
    // plays at first.
    bool playing[kVoiceCount] = {};

    void start(Voice voice, std::shared_ptr<const PcmBuffer> buffer) override {
        starts.append({voice, buffer});
        playing[static_cast<int>(voice)] = true;
    }
    // The flag stays set after the stream's last frame, because nothing here plays frames. A test
    // therefore sees the voice as playing until something calls stop(), however short the line is.
    void startStream(Voice voice, std::shared_ptr<const PcmStream> stream) override {
        streams.append({voice, stream});
        playing[static_cast<int>(voice)] = true;
    }
    void stop(Voice voice) override {
        stops.append(voice);
        playing[static_cast<int>(voice)] = false;
    }
    bool isPlaying(Voice voice) const override { return playing[static_cast<int>(voice)]; }
    bool hasDevice() const override { return true; }
    void setFirstFrameObserver(std::function<void(Voice)>) override {}
};

// An engine whose synthesis always fails.
class FailingEngine : public SpeechEngine {
  public:
    // Null means failure. A line with nothing to say is a buffer that exists but has no samples,
    // as ToneEngine returns for an empty text.
    std::shared_ptr<const PcmBuffer> synthesize(const QString &) override { return nullptr; }
};

// An engine that says a fixed short tone for every text but an empty one.
class ToneEngine : public SpeechEngine {
  public:
    std::shared_ptr<const PcmBuffer> synthesize(const QString &text) override {
        auto b = std::make_shared<PcmBuffer>();
        if (!text.isEmpty())
            b->samples.assign(200, 1000);
        return b;
    }
};

// Sends one piece, tells the test, then sends a second piece once the gate
// opens (unless the line is no longer wanted by then).
class GatedEngine : public SpeechEngine {
  public:
    // Both semaphores start with no permits, so the job blocks at its first acquire() until the
    // test releases one.
    QSemaphore gate;
    QSemaphore pieceSent;
    // With holdFirst, a line waits for startGate before its first piece, so
    // that a test can stop it before anything was handed over.
    std::atomic<bool> holdFirst{false};
    QSemaphore startGate;
    // Written on the speech thread and read by the test, hence atomic.
    std::atomic<bool> secondAccepted{false};
    // The order matters: a job waiting in acquire() could not end, so the permits are released
    // first, far more than the tests' lines take. The thread is stopped here rather than in a base
    // destructor, because the job uses this object's semaphores through its captured this.
    ~GatedEngine() override {
        startGate.release(100);
        gate.release(100);
        stopSpeechThread();
    }

  protected:
    // Returns the work instead of doing it: the returned job runs later on the speech thread,
    // where it may block without holding up the test. The text is ignored, so each line sends the
    // same pieces.
    LineJob prepareLine(const QString &) override {
        return [this](const PieceSink &sink) {
            PcmBuffer piece;
            piece.samples.assign(400, 1000);
            if (holdFirst)
                startGate.acquire();
            // The sink's result tells whether the line is still wanted. pieceSent is released
            // either way, so a waiting test learns that the call has returned, not that the piece
            // was taken.
            const bool first = sink(piece);
            pieceSent.release();
            gate.acquire();
            // If the first piece was refused, the second is not offered and secondAccepted keeps
            // its former value.
            if (first)
                secondAccepted = sink(piece);
            // True even when the sink refused a piece: being stopped is not a failed synthesis,
            // and the tests expect the idle state afterwards, not the error state.
            return true;
        };
    }
};

// Root mean square level of the whole stream, used to tell speech from silence. A stream whose
// samples are all 1000 gives 1000, and pure silence gives 0.
double streamRms(const PcmStream &s) {
    // mixInto() adds to what is already there, so the sums must start at zero. There are two per
    // frame, one for each channel.
    std::vector<int32_t> sum(static_cast<size_t>(s.frames()) * 2, 0);
    s.mixInto(0, s.frames(), sum.data());
    double acc = 0;
    // The conversion to double comes before the multiplication; the square of an int32_t above
    // 46340 would overflow.
    for (int32_t v : sum)
        acc += double(v) * v;
    // A stream without frames has no mean; the check avoids dividing zero by zero.
    return sum.empty() ? 0 : std::sqrt(acc / double(sum.size()));
}

// The same measure for a finished buffer, taken over its samples as stored, whatever the number of
// channels.
double rms(const PcmBuffer &b) {
    double sum = 0;
    for (int16_t s : b.samples)
        sum += double(s) * s;
    return b.samples.empty() ? 0 : std::sqrt(sum / double(b.samples.size()));
}

// Options for an engine without Open JTalk. The empty JTalkSetup is set explicitly so that the
// result does not depend on what is installed; initTestCase() checks that the engine then really
// chose espeak-ng.
JapaneseSpeechEngine::Options espeakOnly() {
    JapaneseSpeechEngine::Options o;
    o.jtalk = JTalkSetup{};
    return o;
}

// Builds a dictionary from pairs of written form and reading, in the order given. The strings must
// end in a null character, since fromUtf16() gets no length; it copies them, so they need not
// outlive the call.
ReadingDictionary dict(std::initializer_list<std::pair<const char16_t *, const char16_t *>> entries) {
    QList<ReadingEntry> list;
    for (const auto &[s, r] : entries)
        list.append(ReadingEntry{QString::fromUtf16(s), QString::fromUtf16(r)});
    return ReadingDictionary(list);
}

} // namespace

// Qt Test runs initTestCase() first and then the other private slots in the order they are
// declared, calling a test once for each row of its _data function. The analyzer and the engine
// are opened once and shared, so a test that changes engine_ affects those after it. Tests that
// need stored settings or a fresh dictionary open an engine of their own.
class TstSpeech : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    // Empty until initTestCase() has run. If that function fails, Qt Test skips the tests, so they
    // can use both pointers without checking.
    std::unique_ptr<ReadingAnalyzer> analyzer_;
    std::unique_ptr<JapaneseSpeechEngine> engine_;

    // Deletes the whole folder with its contents. It must not run before initTestCase() has
    // redirected XDG_CONFIG_HOME, or it would remove the real settings of whoever runs the tests.
    // Engines already open are not reset by it.
    void clearConfig() { QDir(speechConfigFolder()).removeRecursively(); }

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // The engine's own settings go to a folder of this test only.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        // Opening the engine reads the stored settings, so this has to come after the variable is
        // set. The folder is still empty here, which is why engine_ starts with the default
        // settings and the bundled dictionary.
        QString why;
        analyzer_ = ReadingAnalyzer::open(&why);
        QVERIFY2(analyzer_, qPrintable(why));
        // espeak-ng alone: Open JTalk has its own tests (tst_speechjtalk).
        engine_ = JapaneseSpeechEngine::open(&why, espeakOnly());
        QVERIFY2(engine_, qPrintable(why));
        // Later tests look at espeak-ng's phonemes and input, so the run stops here if another
        // synthesiser was chosen.
        QCOMPARE(engine_->synth(), SynthKind::Espeak);
    }

    // ---- readings ------------------------------------------------------------

    void readings_data() {
        QTest::addColumn<QString>("text");
        // The rows without it use an empty dictionary and so show what MeCab and the rules for
        // numbers and particles give by themselves.
        QTest::addColumn<bool>("bundled"); // with the bundled reading dictionary
        QTest::addColumn<QString>("reading");
        QTest::newRow("particle は read ワ")
            << u"次は、市役所前です。"_s << false << u"ツギワ、シヤクショマエデス。"_s;
        QTest::newRow("particle へ, 方") << u"駅前へ行く方は"_s << false << u"エキマエエイクホーワ"_s;
        // This row and the next have the same text and differ only in the dictionary, which proves
        // that the entry makes the difference.
        QTest::newRow("dictionary overrides MeCab") << u"お降りの方は"_s << true << u"オオリノホーワ"_s;
        QTest::newRow("MeCab alone misreads") << u"お降りの方は"_s << false << u"オフリノホーワ"_s;
        QTest::newRow("dictionary span kept whole")
            << u"降車ボタンを押して"_s << true << u"コウシャボタンヲオシテ"_s;
        QTest::newRow("number 12") << u"12番"_s << false << u"ジュウニバン"_s;
        QTest::newRow("number 2026") << u"2026年"_s << false << u"ニセンニジュウロクネン"_s;
        QTest::newRow("full-width digits") << u"２０２６年"_s << false << u"ニセンニジュウロクネン"_s;
        QTest::newRow("thousands separator")
            << u"運賃は1,200円です"_s << true << u"ウンチンワセンニヒャクエンデス"_s;
        QTest::newRow("counter after number") << u"3人"_s << false << u"サンニン"_s;
        // The counter rows cover sound changes on either side: 1分 changes both number and counter
        // (イップン), 3分 only the counter (サンプン), and 5分 neither (ゴフン). 2人 is a word of its own, フタリ.
        QTest::newRow("counter 1分") << u"1分"_s << false << u"イップン"_s;
        QTest::newRow("counter 10分") << u"約10分です"_s << false << u"ヤクジュップンデス"_s;
        QTest::newRow("counter 3分") << u"3分"_s << false << u"サンプン"_s;
        QTest::newRow("counter 5分") << u"5分"_s << false << u"ゴフン"_s;
        QTest::newRow("counter 3本") << u"3本"_s << false << u"サンボン"_s;
        QTest::newRow("counter 8本") << u"8本"_s << false << u"ハッポン"_s;
        QTest::newRow("counter 6階") << u"6階"_s << false << u"ロッカイ"_s;
        QTest::newRow("counter 7時") << u"7時"_s << false << u"シチジ"_s;
        QTest::newRow("counter 4円") << u"4円"_s << false << u"ヨエン"_s;
        QTest::newRow("counter 2人") << u"2人"_s << false << u"フタリ"_s;
        QTest::newRow("decimal keeps the counter apart") << u"1.5本"_s << false << u"イッテンゴホン"_s;
        QTest::newRow("Latin letters") << u"JR線"_s << false << u"ジェーアールセン"_s;
        QTest::newRow("full-width Latin") << u"ＪＲ"_s << false << u"ジェーアール"_s;
        QTest::newRow("unknown hiragana kept") << u"ぴよぴよ"_s << false << u"ピヨピヨ"_s;
        QTest::newRow("half-width katakana") << u"ﾊﾞｽ"_s << false << u"バス"_s;
        // The two leading commas disappear, and the run ！？。 after the word becomes the single
        // pause 。.
        QTest::newRow("pauses merged, none leading") << u"、、はい！？。"_s << false << u"ハイ。"_s;
        QTest::newRow("question") << u"よろしいですか?"_s << false << u"ヨロシイデスカ？"_s;
        QTest::newRow("space is a word gap") << u"市役所前　行き"_s << false << u"シヤクショマエ ユキ"_s;
        // 行き after a destination is the noun ユキ, while the same characters in a verb form such as
        // 行きます are イキ. The rows up to 行きました pin down what follows in each case: です and の against
        // ます, たい and ました.
        QTest::newRow("destination 行き") << u"駅前行きです。"_s << false << u"エキマエユキデス。"_s;
        QTest::newRow("destination 行き before の")
            << u"中央病院行きのバス"_s << false << u"チューオービョーインユキノバス"_s;
        QTest::newRow("verb 行きます") << u"駅へ行きます"_s << false << u"エキエイキマス"_s;
        QTest::newRow("verb 行きたい") << u"公園に行きたい"_s << false << u"コーエンニイキタイ"_s;
        QTest::newRow("verb 行きました after a noun")
            << u"昨日東京行きました"_s << false << u"キノートーキョーイキマシタ"_s;
        // A fixed span right after white space (MeCab would abort on a token
        // constraint there if the white space reached it).
        QTest::newRow("letters after spaces")
            << u"Bus stop, Thank you!"_s << false
            << u"ビーユーエス エスティーオーピー、ティーエイチエーエヌケー ワイオーユー。"_s;
        QTest::newRow("tabs and spaces around spans")
            << u"\t 市役所前\t12 番 "_s << true << u"シヤクショマエ ジュウニ バン"_s;
        QTest::newRow("white space MeCab skips") << u"1\u00D02"_s << false << u"イチ ニ"_s;
        // 𠮷 lies outside the basic plane and takes two UTF-16 units. Both must go together,
        // leaving 野 to be read alone as ノ.
        QTest::newRow("unknown kanji dropped") << u"𠮷野"_s << false << u"ノ"_s;
        QTest::newRow("empty") << QString() << false << QString();
    }
    void readings() {
        QFETCH(QString, text);
        QFETCH(bool, bundled);
        QFETCH(QString, reading);
        const ReadingDictionary d = bundled ? ReadingDictionary::bundled() : ReadingDictionary();
        // The analyzer is called directly, so the dictionary is the one from the row and not the
        // one the engine holds.
        QCOMPARE(analyzer_->reading(text, d), reading);
    }

    // Stop names of the bundled sample routes that MeCab misreads (or reads one
    // way alone and another way inside an announcement); the bundled dictionary
    // fixes them.
    void sampleStopNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reading");
        QTest::newRow("橋 as バシ, not キョー") << u"川端橋"_s << u"カワバタバシ"_s;
        QTest::newRow("見 as ミ, not ケン") << u"滝見台"_s << u"タキミダイ"_s;
        QTest::newRow("八幡 as ハチマン") << u"八幡神社前"_s << u"ハチマンジンジャマエ"_s;
        QTest::newRow("八幡 inside a phrase")
            << u"このバスは、八幡神社経由、山の上行きです。"_s
            << u"コノバスワ、ハチマンジンジャケイユ、ヤマノウエユキデス。"_s;
        QTest::newRow("本町 alone") << u"本町"_s << u"ホンマチ"_s;
        QTest::newRow("本町 in an announcement") << u"次は、本町です。"_s << u"ツギワ、ホンマチデス。"_s;
    }
    // Goes through engine_, which uses its own dictionary. That is the bundled one, as nothing had
    // been saved when the engine was opened.
    void sampleStopNames() {
        QFETCH(QString, text);
        QFETCH(QString, reading);
        QCOMPARE(engine_->readingOf(text), reading);
    }

    void dictionaryLongestMatchFirst() {
        // The three entries overlap on purpose, and the readings are made up to show which one was
        // used. Taking 市役所 first and then 前 would give シヤクショゼンデス instead of シヤクショマエドオリデス.
        const ReadingDictionary d =
            dict({{u"市役所", u"シヤクショ"}, {u"市役所前", u"シヤクショマエドオリ"}, {u"前", u"ゼン"}});
        QCOMPARE(analyzer_->reading(u"市役所前です"_s, d), u"シヤクショマエドオリデス"_s);
        QCOMPARE(analyzer_->reading(u"市役所です"_s, d), u"シヤクショデス"_s);
        // Entries written with full-width letters match the same text in any width.
        const ReadingDictionary w = dict({{u"ＪＲ駅", u"ジェイアールエキ"}});
        QCOMPARE(analyzer_->reading(u"JR駅前"_s, w), u"ジェイアールエキマエ"_s);
        // White space inside an entry.
        const ReadingDictionary sp = dict({{u"JR 駅", u"ジェイアールエキ"}});
        QCOMPARE(analyzer_->reading(u"JR 駅前"_s, sp), u"ジェイアールエキマエ"_s);
    }

    void awkwardTextNeverAbortsMeCab() {
        // MeCab ends the program when a token constraint cannot be met, so the
        // spans it is given must hold for any text: random mixes of white
        // space, digits, letters, kana, kanji, symbols and dictionary words.
        const QStringList pieces = {u" "_s,  u"\t"_s, u"　"_s, u"\u00D0"_s, u"1"_s,   u"２"_s,
                                    u","_s,  u"."_s,  u"A"_s,  u"ｂ"_s,     u"の"_s,  u"ア"_s,
                                    u"ｱ"_s,  u"ー"_s, u"駅"_s, u"前"_s,     u"、"_s,  u"。"_s,
                                    u"？"_s, u"★"_s,  u"𠮷"_s, u"😀"_s,      u"1番"_s, u"A 線"_s};
        // Entries that can overlap in the random text (駅前 and 前1 both want 前 in 駅前1), that contain
        // a space, or that consist of a punctuation mark, so that spans meet at awkward places.
        const ReadingDictionary d = dict({{u"1番", u"イチバン"},
                                          {u"A 線", u"エーセン"},
                                          {u"駅前", u"エキマエ"},
                                          {u"前1", u"マエイチ"},
                                          {u"、", u"テン"}});
        // The fixed seed gives the same texts on each run, so a failure can be repeated.
        QRandomGenerator rng(73);
        for (int i = 0; i < 3000; ++i) {
            QString text;
            // The upper bound is excluded: a text has 1 to 11 pieces.
            const int n = rng.bounded(1, 12);
            for (int k = 0; k < n; ++k)
                text += pieces[rng.bounded(int(pieces.size()))];
            // Surviving the call is the main check. Turning the reading into espeak-ng's input as
            // well makes sure that no leftover character gets through.
            const QString input = speakableText(analyzer_->reading(text, d));
            QVERIFY2(isSpeakableText(input), qPrintable(text));
        }
        // Runs far longer than any word.
        QCOMPARE(analyzer_->reading(QString(70000, u'7')), QString(70000, u'7').replace(u"7"_s, u"ナナ"_s));
        // A run of letters is spelled out one letter at a time, like the digits above, which are
        // too many to be read as one number.
        QVERIFY(analyzer_->reading(QString(70000, u'x')).startsWith(u"エックスエックス"_s));
        // A dictionary entry of 300 characters makes one fixed span over the whole text. The
        // temporary string behind c_str() lives until the full expression ends, and dict() has
        // copied it by then.
        const QString longName(300, u'駅');
        QVERIFY(
            !analyzer_->reading(longName, dict({{longName.toStdU16String().c_str(), u"ナガイ"}})).isEmpty());
    }

    void numbers_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("reading");
        // Besides the sound changes, the table fixes where the place-value reading ends. 012 has a
        // leading zero and 12345678901234567 is too long, so both are read digit by digit. Digits
        // after a decimal point are also read singly: 0.25 is ゼロテンニゴ. "1." and "12a" are not
        // numbers and give an empty reading.
        const std::pair<const char16_t *, const char16_t *> rows[] = {
            {u"0", u"ゼロ"},
            {u"7", u"ナナ"},
            {u"12", u"ジュウニ"},
            {u"100", u"ヒャク"},
            {u"123", u"ヒャクニジュウサン"},
            {u"300", u"サンビャク"},
            {u"600", u"ロッピャク"},
            {u"800", u"ハッピャク"},
            {u"1000", u"セン"},
            {u"3000", u"サンゼン"},
            {u"8000", u"ハッセン"},
            {u"2026", u"ニセンニジュウロク"},
            {u"10000", u"イチマン"},
            {u"10000000", u"イッセンマン"},
            {u"11000000", u"センヒャクマン"},
            {u"100000000", u"イチオク"},
            {u"1000000000000", u"イッチョウ"},
            {u"1,200", u"センニヒャク"},
            {u"1.5", u"イッテンゴ"},
            {u"0.25", u"ゼロテンニゴ"},
            {u"012", u"ゼロイチニ"},
            {u"12345678901234567", u"イチニサンヨンゴロクナナハチキュウゼロイチニサンヨンゴロクナナ"},
            {u"1.", u""},
            {u"12a", u""},
        };
        // The number itself names the row, so a failure report shows which one went wrong.
        for (const auto &[n, r] : rows)
            QTest::newRow(QString::fromUtf16(n).toUtf8().constData())
                << QString::fromUtf16(n) << QString::fromUtf16(r);
    }
    void numbers() {
        QFETCH(QString, number);
        QFETCH(QString, reading);
        // Neither MeCab nor a counter is involved here. That is why 7 is ナナ in this table while 7時
        // is シチジ in readings_data().
        QCOMPARE(numberReading(number), reading);
    }

    // ---- what espeak-ng is given -------------------------------------------

    void espeakNeverSeesKanji_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("announcement") << u"次は、市役所前です。お降りの方はボタンを押してください。"_s;
        QTest::newRow("numbers and letters") << u"JR中央病院行き、運賃は２３０円、12番のりば"_s;
        QTest::newRow("unknown kanji, symbols") << u"𠮷田町→鬱金通り（仮）※★♪😀 ㈱ ①"_s;
        QTest::newRow("odd kana") << u"ヶ丘ヵ所ヮヷ・ーァゐゑゝ"_s;
        QTest::newRow("Latin words") << u"Bus stop, Thank you!"_s;
    }
    void espeakNeverSeesKanji() {
        QFETCH(QString, text);
        // The whole path from text to input: reading with the engine's dictionary, then reduction
        // to characters that espeak-ng can speak.
        const QString input = engine_->espeakInput(text);
        QVERIFY2(isSpeakableText(input), qPrintable(input));
        // Without this check an engine that dropped the entire text would pass.
        QVERIFY(!input.isEmpty());
        const QString phonemes = EspeakSynth::phonemes(input);
        // espeak-ng marks a word it reads in another language: "(en)…(ja)".
        QVERIFY2(!phonemes.contains(u'('), qPrintable(input + u" -> "_s + phonemes));
    }

    void everyKanaCombinationIsPronounced() {
        // Each katakana alone and followed by each small kana, as espeak-ng gets
        // them: none may fall back to spelling ("Japanese letter").
        QStringList words;
        // U+30A1 to U+30FA are 90 characters. Each gives ten words, one alone and nine with a
        // suffix, so the loop makes 900.
        for (char16_t c = 0x30A1; c <= 0x30FA; ++c) {
            words << QString(QChar(c));
            for (char16_t s : {u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ー'})
                words << QString(QChar(c)) + QChar(s);
        }
        // The long vowel mark ー is U+30FC, beyond the end of the loop, so it has to be added to be
        // tested by itself.
        words << u"ー"_s << u"ァ"_s;
        // Failures are collected and shown together at the end, so one run lists every combination
        // that goes wrong.
        QStringList failures;
        for (const QString &w : words) {
            const QString input = speakableText(w);
            const QString phonemes = EspeakSynth::phonemes(input);
            if (!isSpeakableText(input) || phonemes.contains(u'('))
                failures << w + u" -> "_s + input + u" -> "_s + phonemes;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    }

    // ---- synthesis -------------------------------------------------------------

    void synthesisedLineIsSpeech() {
        // About ten morae.
        const auto b = engine_->synthesize(u"次は市役所前です"_s);
        QVERIFY(b);
        QCOMPARE(b->sampleRate, kSpeechMixRate);
        QCOMPARE(b->channels, kSpeechMixChannels);
        // The limits are wide because the exact length depends on the voice. They catch a line
        // that is cut off or a wrong sample rate by a large factor, not small changes of tempo.
        QVERIFY2(b->durationMs() >= 500 && b->durationMs() <= 4000,
                 qPrintable(QString::number(b->durationMs())));
        // A buffer of the right length could still be silent, so the level is checked too.
        QVERIFY2(rms(*b) > 300, qPrintable(QString::number(rms(*b))));
        // A slower voice says the same line for longer.
        VoiceSettings slow = engine_->settings();
        // Only this copy is changed. synthesizeWith() takes the settings and the dictionary as
        // arguments, so the shared engine_ keeps its own values for the later tests.
        slow.speed = VoiceSettings::kSpeedMin;
        const auto s = engine_->synthesizeWith(u"次は市役所前です"_s, slow, engine_->dictionary());
        QVERIFY(s);
        QVERIFY2(s->durationMs() > b->durationMs(), qPrintable(QString::number(s->durationMs())));
    }

    void nothingToSayIsEmptyNotFailure_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks and pauses") << u"　 、。"_s;
        QTest::newRow("symbols only") << u"★※"_s;
    }
    void nothingToSayIsEmptyNotFailure() {
        QFETCH(QString, text);
        const auto b = engine_->synthesize(text);
        // Both checks matter: null would mean a failed synthesis, while a buffer of zero frames
        // means that there was nothing to say.
        QVERIFY(b);
        QCOMPARE(b->frames(), 0);
    }

    void conversionKeepsToneAndLength() {
        // A 1 kHz tone at espeak-ng's rate comes out as the same tone at the
        // mixer's rate, on both channels.
        PcmBuffer in;
        // One second of mono sound. The output must last one second too, which makes 44100 frames
        // at the doubled rate.
        in.sampleRate = 22050;
        in.channels = 1;
        for (int i = 0; i < 22050; ++i)
            in.samples.push_back(
                static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 22050.0)));
        const PcmBuffer out = convertPcm(in);
        QCOMPARE(out.sampleRate, 44100);
        QCOMPARE(out.channels, 2);
        QCOMPARE(out.frames(), 44100);
        double err = 0;
        // The first and last 100 frames are left out, because the tone starts and ends abruptly
        // there and a resampler has no neighbouring samples to work with.
        for (int64_t f = 100; f < out.frames() - 100; ++f) {
            const double want = 10000 * std::sin(2 * std::numbers::pi * 1000 * double(f) / 44100.0);
            // Samples are interleaved: frame f has its left sample at 2f and its right one at 2f +
            // 1. Comparing with the ideal sine point by point also catches a delay: one frame is
            // about 0.14 radians at 1 kHz, an error of up to about 1400.
            err = std::max(err, std::abs(out.samples[size_t(f * 2)] - want));
            QCOMPARE(out.samples[size_t(f * 2)], out.samples[size_t(f * 2 + 1)]);
        }
        // 100 is one percent of the tone's amplitude of 10000.
        QVERIFY2(err < 100, qPrintable(QString::number(err)));
    }

    // ---- the engine on the mixer ---------------------------------------------

    void speakStopAndState() {
        RecordingMixer m;
        // The engine only gets a pointer to this local mixer, so it must be taken away again at
        // the end of the test, before the mixer goes out of scope.
        engine_->setMixer(&m);
        QCOMPARE(engine_->QueryState(), SpeechEngine::kStateIdle);
        engine_->SpeakText(u"次は、市役所前です。"_s);
        // The voice is cut at once; the line follows from the speech thread.
        QCOMPARE(m.stops, QList<Voice>{Voice::Speech});
        // The state is already speaking although no sound may exist yet: a line that is still
        // being synthesised counts.
        QCOMPARE(engine_->QueryState(), SpeechEngine::kStateSpeaking);
        // Once this returns, the speech thread has finished the line, so the lists in the mixer
        // can be read here without a race.
        engine_->waitUntilSynthesised();
        QCOMPARE(m.streams.size(), 1);
        QCOMPARE(m.streams[0].voice, Voice::Speech);
        // Finished means that the last piece has been added, not that the stream has been played.
        QVERIFY(m.streams[0].stream->finished());
        QVERIFY(streamRms(*m.streams[0].stream) > 300);
        QCOMPARE(engine_->QueryState(), SpeechEngine::kStateSpeaking);
        engine_->StopSpeaking();
        // One stop comes from SpeakText(), which cuts the previous line, and one from
        // StopSpeaking().
        QCOMPARE(m.stops.size(), 2);
        QCOMPARE(engine_->QueryState(), SpeechEngine::kStateIdle);
        // A line with nothing to say only stops the voice.
        engine_->SpeakText(u"★"_s);
        engine_->waitUntilSynthesised();
        // The count is still 1: no stream was started for the line without content. The third stop
        // below is the one SpeakText() makes for each new line.
        QCOMPARE(m.streams.size(), 1);
        QCOMPARE(m.stops.size(), 3);
        QCOMPARE(engine_->QueryState(), SpeechEngine::kStateIdle);
        // Speech reaches the mixer through startStream() and not through start(), which takes
        // complete buffers.
        QVERIFY(m.starts.isEmpty());
        engine_->setMixer(nullptr);
    }

    void failedSynthesisIsErrorState() {
        // Declared before the engines and therefore destroyed after them, so their pointer to it
        // stays valid while they shut down.
        RecordingMixer m;
        FailingEngine failing;
        failing.setMixer(&m);
        failing.SpeakText(u"次は"_s);
        failing.waitUntilSynthesised();
        QCOMPARE(failing.QueryState(), SpeechEngine::kStateError);
        QVERIFY(m.streams.isEmpty());
        QVERIFY(m.stops.contains(Voice::Speech));
        // The state belongs to the last line: a good one clears it.
        ToneEngine tone;
        tone.setMixer(&m);
        tone.SpeakText(u"x"_s);
        tone.waitUntilSynthesised();
        QCOMPARE(tone.QueryState(), SpeechEngine::kStateSpeaking);
        // ToneEngine overrides only synthesize(), yet its buffer arrives as a stream: an engine
        // that makes a whole line at once uses the same path as one that sends pieces.
        QCOMPARE(m.streams.size(), 1);
    }

    // Playback starts with the first piece, while the rest is still being
    // synthesised; a stop meanwhile ends the synthesis, and nothing of the
    // stopped line plays after it.
    void playsFromTheFirstPieceAndStopsTheRest() {
        RecordingMixer m;
        GatedEngine gated;
        gated.setMixer(&m);
        gated.SpeakText(u"一"_s);
        // Waits until the first piece has been handed over, at most 5 seconds, so a broken engine
        // fails the test instead of hanging it. The job then stands at its gate, which keeps the
        // checks below free of races.
        QVERIFY(gated.pieceSent.tryAcquire(1, 5000));
        QCOMPARE(m.streams.size(), 1); // playing, though the line is not finished
        QVERIFY(!m.streams[0].stream->finished());
        QCOMPARE(gated.QueryState(), SpeechEngine::kStateSpeaking);
        // The stop has to come before the gate opens. The other way round, the second piece could
        // be accepted before the stop is seen.
        gated.StopSpeaking();
        gated.gate.release();
        gated.waitUntilSynthesised();
        QVERIFY(!gated.secondAccepted); // the sink refused the rest
        // The stopped stream is closed as well; otherwise a mixer would go on waiting for pieces
        // that will not come.
        QVERIFY(m.streams[0].stream->finished());
        QCOMPARE(gated.QueryState(), SpeechEngine::kStateIdle);

        // A line stopped before its first piece never starts playing.
        gated.holdFirst = true;
        // holdFirst was set before this call, because the job reads it on the speech thread as
        // soon as it starts.
        gated.SpeakText(u"二"_s);
        gated.StopSpeaking();
        gated.startGate.release();
        // The line needs one permit even though its first piece was refused; the second is a
        // spare.
        gated.gate.release(2);
        gated.waitUntilSynthesised();
        QCOMPARE(m.streams.size(), 1);
        QCOMPARE(gated.QueryState(), SpeechEngine::kStateIdle);
    }

    void stopCutsSpeechOnTheDevice() {
        // This test uses the application's mixer: speakStopAndState() ended with
        // setMixer(nullptr), so engine_ no longer plays into a recording one.
        if (!mixer().hasDevice())
            QSKIP("no audio device");
        engine_->SpeakText(u"次は、市役所前です。お降りの方はボタンを押してください。"_s);
        // Sound starts only when the speech thread has delivered its first piece, so the condition
        // is polled while events are processed.
        QTRY_VERIFY(mixer().isPlaying(Voice::Speech));
        QCOMPARE(engine_->QueryState(), SpeechEngine::kStateSpeaking);
        engine_->StopSpeaking();
        QTRY_VERIFY(!mixer().isPlaying(Voice::Speech));
        // Lets a job that is still winding down end here, so that it does not run into the next
        // test.
        engine_->waitUntilSynthesised();
        QCOMPARE(engine_->QueryState(), SpeechEngine::kStateIdle);
    }

    // ---- creation ------------------------------------------------------------------

    void createFailsThroughFactory() {
        // The factory is static and serves the whole program. It must be reset below, or each
        // later create() would fail.
        SpeechEngine::setFactory([](QString *why) -> std::unique_ptr<SpeechEngine> {
            // A caller may pass no pointer for the reason; create() without arguments below takes
            // this path.
            if (why)
                *why = u"no voice"_s;
            return nullptr;
        });
        QString why;
        QVERIFY(!SpeechEngine::create(&why));
        QCOMPARE(why, u"no voice"_s);
        QVERIFY(!SpeechEngine::create()); // without a reason wanted
        SpeechEngine::setFactory(nullptr);
        // Shows that a null factory brings back the built-in way of creating an engine.
        QVERIFY(SpeechEngine::create(&why));
    }

    void missingMeCabDictionaryIsReported() {
        QTemporaryDir empty;
        QString why;
        QVERIFY(!ReadingAnalyzer::open(&why, {empty.path()}));
        // The message has to name the folder that was searched, so that the user can see where the
        // dictionary was expected.
        QVERIFY2(why.contains(empty.path()), qPrintable(why));
        // A folder that holds something else than the dictionary.
        QFile::copy(QStringLiteral(K73_SOURCE_DIR "/data/sample/yomi.txt"), empty.filePath(u"sys.dic"_s));
        QFile::copy(QStringLiteral(K73_SOURCE_DIR "/data/sample/yomi.txt"), empty.filePath(u"dicrc"_s));
        // Both file names are present now but their content is plain text, so finding the files is
        // not enough to open the dictionary.
        QVERIFY(!ReadingAnalyzer::open(&why, {empty.path()}));
        QVERIFY(!why.isEmpty());
        // The next folder in the list is tried.
        QVERIFY(ReadingAnalyzer::open(&why, QStringList{empty.path()} +
                                                ReadingAnalyzer::defaultDictionaryFolders()));
    }

    // ---- stored settings and dictionary ----------------------------------------

    void dictionaryFileFormat() {
        ReadingDictionary d;
        QVERIFY(ReadingDictionary::load(test::fixturePath(u"speech/yomi_mixed.txt"_s), d));
        QList<int> bad;
        QFile f(test::fixturePath(u"speech/yomi_mixed.txt"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Reads the same file again, this time through parse(), which reports the numbers of the
        // lines it could not use. load() above succeeds in spite of those lines: a bad line costs
        // only itself, not the file.
        d = ReadingDictionary::parse(f.readAll(), &bad);
        QCOMPARE(bad, (QList<int>{5, 6, 7}));
        QCOMPARE(d.entries().size(), 4);
        QCOMPARE(d.entries()[2], (ReadingEntry{u"駅前"_s, u"エキマエ"_s}));
        // The later of two entries for one written form wins; hiragana reads as katakana.
        QCOMPARE(analyzer_->reading(u"市役所前"_s, d), u"シヤクショ"_s);
        QCOMPARE(analyzer_->reading(u"中央病院"_s, d), u"チュウオウビョウイン"_s);
        // Written back and read again, nothing changes.
        QCOMPARE(ReadingDictionary::parse(d.serialize()), d);
    }

    // Written forms the file format has to protect: each survives a save and
    // a load unchanged.
    void dictionaryKeepsEveryWrittenForm_data() {
        // The rows contain what has a meaning in the file: the # of a comment, line breaks, the
        // TAB and the backslash. A backslash followed by n must not come back as a line break.
        QTest::addColumn<QString>("surface");
        QTest::newRow("starts with #") << u"#1乗り場"_s;
        QTest::newRow("# after blanks") << u"  # のりば"_s;
        QTest::newRow("line break") << u"駅前\n東口"_s;
        QTest::newRow("CR LF") << u"駅前\r\n東口"_s;
        QTest::newRow("TAB inside") << u"駅前\t東口"_s;
        QTest::newRow("backslash") << u"C\\D"_s;
        QTest::newRow("backslash before n") << u"\\n"_s;
        QTest::newRow("trailing backslash") << u"駅\\"_s;
    }
    void dictionaryKeepsEveryWrittenForm() {
        QFETCH(QString, surface);
        // The ordinary second entry shows that the odd one stays within its own line: an
        // unprotected line break or # would change the number of entries or spoil this one.
        const ReadingDictionary d(QList<ReadingEntry>{{surface, u"ノリバ"_s}, {u"駅前"_s, u"エキマエ"_s}});
        const ReadingDictionary back = ReadingDictionary::parse(d.serialize());
        QCOMPARE(back.entries().size(), 2);
        // Blanks around a written form are not kept: "  # のりば" comes back as "# のりば", which still
        // begins with # and still has to be protected.
        QCOMPARE(back.entries()[0].surface, surface.trimmed());
        QCOMPARE(back.entries()[1], (ReadingEntry{u"駅前"_s, u"エキマエ"_s}));
        QCOMPARE(back.matchAt(surface.trimmed(), 0).reading, u"ノリバ"_s);
    }

    void bundledDictionaryIsUsedUntilSaved() {
        clearConfig();
        // Opens an engine of its own, since engine_ was created earlier and would not notice the
        // cleared folder.
        auto e = JapaneseSpeechEngine::open(nullptr, espeakOnly());
        QVERIFY(e);
        QCOMPARE(e->dictionary(), ReadingDictionary::bundled());
        QVERIFY(!e->dictionary().isEmpty());
        QCOMPARE(e->readingOf(u"お降りの方"_s), u"オオリノホー"_s);
    }

    void settingsPersist() {
        clearConfig();
        // The values differ from one another and are meant to be recognisable, so a field that is
        // lost or swapped on the way through the file shows up in the comparison.
        VoiceSettings v;
        v.engine = SynthKind::Espeak;
        v.espeakVariant = u"f2"_s;
        v.htsVoice = u"/somewhere/voice.htsvoice"_s;
        v.speed = 140;
        v.halfTones = -3;
        v.timbre = 48;
        v.volume = 150;
        const ReadingDictionary d = dict({{u"東町", u"ヒガシマチ"}});
        {
            // The inner block destroys this engine before the next one opens, so the values found
            // later can only come from the files.
            auto e = JapaneseSpeechEngine::open(nullptr, espeakOnly());
            QVERIFY(e);
            QVERIFY(e->setSettings(v));
            QVERIFY(e->setDictionary(d));
        }
        // Also confirms that the redirection works, on which clearConfig() depends.
        QCOMPARE(speechConfigFolder(), QDir(config_.path()).filePath(u"K73"_s));
        QVERIFY(QFile::exists(voiceSettingsPath()));
        QVERIFY(QFile::exists(readingDictionaryPath()));
        auto e = JapaneseSpeechEngine::open(nullptr, espeakOnly());
        QCOMPARE(e->settings(), v);
        QCOMPARE(e->dictionary(), d);
        QCOMPARE(e->readingOf(u"東町"_s), u"ヒガシマチ"_s);
        // Hand-edited values out of range are brought into range.
        {
            // QSettings writes its changes at the latest when it is destroyed, so the block must
            // end before the file is loaded.
            QSettings s(voiceSettingsPath(), QSettings::IniFormat);
            s.setValue(u"Voice/Speed"_s, 5000);
            // Text that is not a number gives the default, unlike the number 5000, which is cut to
            // the maximum. An unknown variant becomes empty.
            s.setValue(u"Voice/HalfTones"_s, u"high"_s);
            s.setValue(u"Voice/EspeakVariant"_s, u"Half-LifeAnnouncementSystem"_s);
        }
        const VoiceSettings loaded = VoiceSettings::load(voiceSettingsPath());
        QCOMPARE(loaded.speed, VoiceSettings::kSpeedMax);
        QCOMPARE(loaded.halfTones, VoiceSettings::kHalfTonesDefault);
        QCOMPARE(loaded.espeakVariant, QString());
        clearConfig();
    }

    // A speech.ini written before the synthesiser could be chosen names none:
    // it means Open JTalk, and its espeak-ng values are carried over.
    void oldSettingsFileMeansOpenJTalk() {
        clearConfig();
        // clearConfig() removed the folder, and the file below needs it to exist.
        QDir().mkpath(speechConfigFolder());
        {
            QSettings s(voiceSettingsPath(), QSettings::IniFormat);
            s.setValue(u"Voice/Name"_s, u"ja"_s);
            s.setValue(u"Voice/Variant"_s, u"m3"_s);
            s.setValue(u"Voice/Rate"_s, 350);
            s.setValue(u"Voice/Pitch"_s, 70);
            s.setValue(u"Voice/Volume"_s, 150);
        }
        const VoiceSettings v = VoiceSettings::load(voiceSettingsPath());
        QCOMPARE(v.engine, SynthKind::OpenJTalk);
        QCOMPARE(v.espeakVariant, u"m3"_s);
        // The old rate of 350 is twice espeak-ng's default of 175 words a minute and becomes speed
        // 200. Together with the checks of espeakRate() and espeakPitch() below, this shows that
        // the conversion works in both directions without changing the old values.
        QCOMPARE(v.speed, 200);
        QCOMPARE(v.halfTones, 5);
        QCOMPARE(v.volume, 150);
        QCOMPARE(v.espeakRate(), 350);
        QCOMPARE(v.espeakPitch(), 70);
        clearConfig();
    }

    // ---- the settings dialog ---------------------------------------------------

    void dialogEditsCopies() {
        test::ScriptedSeam seam;
        VoiceSettings v;
        v.engine = SynthKind::Espeak;
        v.espeakVariant = u"m3"_s;
        v.htsVoice = u"/v/b.htsvoice"_s;
        v.speed = 120;
        // Made up by hand, so the test does not depend on which voices are installed; the two
        // paths need not exist.
        VoiceSettingsDialog::Choices choices;
        choices.jtalkAvailable = true;
        choices.espeakAvailable = true;
        choices.htsVoices = {{u"/v/a.htsvoice"_s, u"声（A）"_s}, {u"/v/b.htsvoice"_s, u"声（B）"_s}};
        choices.espeakVariants = espeakVariantChoices();
        VoiceSettingsDialog dlg(u"音声の調節"_s, v, dict({{u"駅前", u"エキマエ"}}), choices);
        QCOMPARE(dlg.windowTitle(), u"音声の調節"_s);
        // Opening the dialog must change nothing, not even the Open JTalk voice, which is not on
        // show while espeak-ng is selected.
        QCOMPARE(dlg.settings(), v);
        QCOMPARE(dlg.voiceBox()->currentText(), u"男性 3"_s);
        QVERIFY(!dlg.timbreBox()->isEnabled()); // Open JTalk's only
        QCOMPARE(dlg.table()->rowCount(), 1);
        // Switching the synthesiser shows its voices and keeps each one's choice.
        dlg.engineBox()->setCurrentIndex(dlg.engineBox()->findData(int(SynthKind::OpenJTalk)));
        QCOMPARE(dlg.voiceBox()->currentText(), u"声（B）"_s);
        QVERIFY(dlg.timbreBox()->isEnabled());
        dlg.voiceBox()->setCurrentIndex(0);
        // The box shows a fraction while the settings hold hundredths: 0.47 is stored as 47.
        dlg.timbreBox()->setValue(0.47);

        dlg.speedBox()->setValue(150);
        dlg.pitchBox()->setValue(-2);
        dlg.addEntry();
        dlg.table()->item(1, 0)->setText(u"東町"_s);
        dlg.table()->item(1, 1)->setText(u"ひがしまち"_s);
        dlg.addEntry(); // left empty: not an entry
        // The spy has to be connected before the click, or it would miss the signal.
        QSignalSpy tests(&dlg, &VoiceSettingsDialog::testRequested);
        dlg.sampleEdit()->setText(u"東町です"_s);
        dlg.testButton()->click();
        QCOMPARE(tests.size(), 1);
        QCOMPARE(tests[0][2].toString(), u"東町です"_s);
        // The trial uses the values as they stand in the dialog, before anything has been
        // accepted.
        QCOMPARE(tests[0][0].value<VoiceSettings>().speed, 150);

        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(seam.messages.size(), 0);
        const VoiceSettings got = dlg.settings();
        QCOMPARE(got.engine, SynthKind::OpenJTalk);
        QCOMPARE(got.htsVoice, u"/v/a.htsvoice"_s);
        // The espeak-ng variant survives although Open JTalk is now selected, so switching back
        // later finds it again.
        QCOMPARE(got.espeakVariant, u"m3"_s);
        QCOMPARE(got.speed, 150);
        QCOMPARE(got.halfTones, -2);
        QCOMPARE(got.timbre, 47);
        // The table has three rows here but only two entries: the empty row is dropped, and ひがしまち
        // typed in hiragana comes out in katakana.
        QCOMPARE(dlg.dictionary(), dict({{u"駅前", u"エキマエ"}, {u"東町", u"ヒガシマチ"}}));

        dlg.table()->selectRow(0);
        dlg.removeSelectedEntries();
        QCOMPARE(dlg.dictionary(), dict({{u"東町", u"ヒガシマチ"}}));
        dlg.restoreDefaults();
        // Speed returns to its default, but the chosen synthesiser and voice stay as they are.
        QCOMPARE(dlg.settings().speed, VoiceSettings::kSpeedDefault);
        QCOMPARE(dlg.settings().engine, SynthKind::OpenJTalk);
        QCOMPARE(dlg.settings().htsVoice, u"/v/a.htsvoice"_s);
    }

    // Every text the dialog shows is Japanese (or a product name): no raw
    // espeak-ng voice names such as "fast_test".
    void dialogIsJapanese() {
        auto e = JapaneseSpeechEngine::open(nullptr, espeakOnly());
        QVERIFY(e);
        auto dlg = e->makeVoiceSettingsDialog(nullptr, u"音声の調節"_s);
        QCOMPARE(dlg->engineBox()->currentData().toInt(), int(SynthKind::Espeak));
        QStringList shown;
        for (int i = 0; i < dlg->voiceBox()->count(); ++i)
            shown << dlg->voiceBox()->itemText(i);
        QVERIFY(shown.contains(u"標準"_s));
        QVERIFY(shown.contains(u"女性 2"_s));
        for (QWidget *w : dlg->findChildren<QWidget *>()) {
            QString text;
            // Buttons, labels and group boxes are the kinds checked here. Other widgets leave the
            // text empty and pass; the entries of the voice box are checked after the loop.
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                text = b->text();
            else if (auto *l = qobject_cast<QLabel *>(w))
                text = l->text();
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                text = g->title();
            // The permitted names are cut out first, so that any Latin letter left over is an
            // error. Digits and punctuation are not letters and pass.
            text.remove(u"Open JTalk"_s).remove(u"espeak-ng"_s).remove(u"OK"_s);
            for (QChar c : text)
                QVERIFY2(!(c.isLetter() && c.unicode() < 0x80), qPrintable(text));
        }
        for (const QString &t : shown)
            for (const char *raw : {"fast_test", "Half-Life", "Japanese", "(ja)"})
                QVERIFY2(!t.contains(QLatin1String(raw)), qPrintable(t));
    }

    void dialogRefusesHalfRows() {
        test::ScriptedSeam seam;
        VoiceSettingsDialog dlg(u"音声の調節"_s, {}, {}, VoiceSettingsDialog::Choices{});
        dlg.addEntry();
        dlg.table()->item(0, 0)->setText(u"東町"_s);
        // Sets a known result, so that the check below shows that accept() refused and left the
        // dialog open.
        dlg.setResult(QDialog::Rejected);
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(seam.messages.size(), 1);
        // The message counts rows from 1, while the table counts from 0.
        QVERIFY(seam.messages[0].text.contains(u"1 行目"_s));
        // The cursor is moved to the empty cell, here the reading in column 1, where the user has
        // to type.
        QCOMPARE(dlg.table()->currentColumn(), 1);
    }

    void engineTakesAcceptedDialog() {
        clearConfig();
        test::ScriptedSeam seam;
        RecordingMixer m;
        auto e = JapaneseSpeechEngine::open(nullptr, espeakOnly());
        QVERIFY(e);
        e->setMixer(&m);
        auto dlg = e->makeVoiceSettingsDialog(nullptr, u"音声の調節"_s);
        QVERIFY(dlg->voiceBox()->count() > 1); // espeak-ng's variants
        // "試聴" speaks on the speech thread, not on the dialog's.
        dlg->testButton()->click();
        e->waitUntilSynthesised();
        QCOMPARE(m.streams.size(), 1);
        QVERIFY(streamRms(*m.streams[0].stream) > 300);

        // Cancelled: nothing is stored.
        dlg->speedBox()->setValue(123);
        dlg->reject();
        QCOMPARE(e->settings().speed, VoiceSettings::kSpeedDefault);
        // Neither opening the dialog, nor trying the voice, nor cancelling may create the file.
        QVERIFY(!QFile::exists(voiceSettingsPath()));

        dlg = e->makeVoiceSettingsDialog(nullptr, u"音声の調節"_s);
        dlg->speedBox()->setValue(123);
        dlg->accept();
        QCOMPARE(e->settings().speed, 123);
        QCOMPARE(VoiceSettings::load(voiceSettingsPath()).speed, 123);
        // The dictionary was not touched, so the bundled one stays in use.
        QVERIFY(!QFile::exists(readingDictionaryPath()));

        dlg = e->makeVoiceSettingsDialog(nullptr, u"音声の調節"_s);
        dlg->addEntry();
        // The table already holds the bundled entries, so the new row is found from the end.
        const int r = dlg->table()->rowCount() - 1;
        dlg->table()->item(r, 0)->setText(u"東町"_s);
        dlg->table()->item(r, 1)->setText(u"ヒガシマチ"_s);
        dlg->accept();
        QVERIFY(QFile::exists(readingDictionaryPath()));
        QCOMPARE(e->readingOf(u"東町"_s), u"ヒガシマチ"_s);
        QCOMPARE(seam.messages.size(), 0);
        clearConfig();
    }

    void showVoiceSettingsRunsModally() {
        QString title;
        // Queued before the dialog opens, since ShowVoiceSettings() does not return until it is
        // closed. The timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            // If no modal window is up, the title stays empty and the comparison below fails.
            if (QWidget *w = QApplication::activeModalWidget()) {
                title = w->windowTitle();
                w->close();
            }
        });
        engine_->ShowVoiceSettings(nullptr, u"音声の調節"_s);
        QCOMPARE(title, u"音声の調節"_s);
    }

    void voiceSettingsAnsweredThroughTheSeam() {
        clearConfig();
        test::ScriptedSeam seam;
        const int speed = engine_->settings().speed;
        // The seam hands the dialog to this function instead of showing it, and the returned value
        // takes the place of the result of running it. It must be queued before
        // ShowVoiceSettings() is called.
        seam.nextModalDialogs.enqueue([speed](QDialog *d) {
            auto *dlg = static_cast<VoiceSettingsDialog *>(d);
            // Relative to the current speed, so the value really changes whatever earlier tests
            // left in engine_.
            dlg->speedBox()->setValue(speed + 20);
            dlg->accept();
            return dlg->result();
        });
        engine_->ShowVoiceSettings(nullptr, u"音声の調節"_s);
        QCOMPARE(seam.modalDialogs, QStringList{u"音声の調節"_s});
        QCOMPARE(engine_->settings().speed, speed + 20);
        // Removes only the files: engine_ keeps the raised speed, which a test added after this
        // one would see.
        clearConfig();
    }
};

// Provides main() with a QApplication, which the dialogs need. The moc file is included because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstSpeech)
#include "tst_speech.moc"
