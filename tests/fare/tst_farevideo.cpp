// faretool video renders a whole ride: PNG frames with audio.wav, or an
// encoded file, read back here frame by frame, sample by sample, and with
// FFmpeg's own demuxer.

#include "platform/cp932.h"
#include "settings/settingsfile.h"
#include "settings/settingsrecord.h"

#include "support/toolrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

const QString kRoute1 = QStringLiteral(K73_BINARY_DIR "/sample/1.hy3");
const QString kRoute2 = QStringLiteral(K73_BINARY_DIR "/sample/2.hy3");
const QString kTone = QStringLiteral(K73_SOURCE_DIR "/tests/data/sound/tone.wav"); // 300 ms

k73::test::ToolRun video(const QStringList &args) {
    return k73::test::runFareTool(QStringList{QStringLiteral("video")} + args);
}

// A settings file with the tone as the route sound, the stepping sound and
// the announcement chime (played before the speech), and a quick scroll.
QString writeSettings(const QTemporaryDir &dir) {
    k73::SettingsRecord r = k73::settingsWithoutFile();
    r.SoundInfo.SndRoute = kTone;
    r.SoundInfo.SndStep = kTone;
    r.SoundInfo.SndTape = kTone;
    r.CtrlDataInfo.Speed = 200;
    r.CtrlDataInfo.ScrollStartWait = 300;
    const QString path = dir.filePath(QStringLiteral("k73.in4"));
    k73::writeSettingsFile(path, r);
    return path;
}

// Two short announcements, each stepping the board.
QString writeTape(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("ride.csv"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(k73::toCp932(QStringLiteral("\"次は、本町です。\",1,1\r\n\"次は、市役所前です。\",1,1\r\n")));
    return path;
}

QString writeText(const QTemporaryDir &dir, const QString &name, const QByteArray &text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

// The ride of the tests: the reset at 0 (its sound, the lamp test until
// 3000 ms), the first announcement at 4000 (chime 4000-4300, then the speech
// and the step onto row 2 with its sound), a step onto row 3 at 10000, and
// two seconds of standing.
const QByteArray kPlan = R"([
  {"do": "reset"},
  {"at": 4000, "do": "announce"},
  {"at": 10000, "do": "step"},
  {"do": "wait", "ms": 2000}
]
)";
constexpr int kPlanMs = 12000;

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
    // The loudest sample between two times.
    int peak(int fromMs, int toMs) const {
        int peak = 0;
        const size_t from = static_cast<size_t>(int64_t(fromMs) * rate / 1000) * channels;
        const size_t to =
            std::min(samples.size(), static_cast<size_t>(int64_t(toMs) * rate / 1000) * channels);
        for (size_t i = from; i < to; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        return peak;
    }
};

Wav readWav(const QString &path) {
    QFile f(path);
    Wav w;
    if (!f.open(QIODevice::ReadOnly))
        return w;
    const QByteArray b = f.readAll();
    if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return w;
    auto le = [&b](int at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
        return v;
    };
    w.channels = int(le(22, 2));
    w.rate = int(le(24, 4));
    const uint32_t data = le(40, 4);
    if (qsizetype(44 + data) != b.size())
        return Wav{};
    w.samples.resize(data / 2);
    memcpy(w.samples.data(), b.constData() + 44, data);
    return w;
}

QByteArray hashOfFolder(const QString &path) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &name : QDir(path).entryList(QDir::Files, QDir::Name)) {
        QFile f(QDir(path).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        h.addData(name.toUtf8());
        h.addData(f.readAll());
    }
    return h.result().toHex();
}

// Only what the test itself wrote is left in dir: no output, no temporary.
bool onlyInputsIn(const QTemporaryDir &dir, const QStringList &inputs) {
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &i : inputs)
        left.removeAll(i);
    return left.isEmpty();
}

} // namespace

class TstFareVideo : public QObject {
    Q_OBJECT
  private slots:
    void shortRideToFrames();
    void refusedBeforeAnyWork();
    void badPlans_data();
    void badPlans();
    void documentedPlanRuns();
    void encodedFiles_data();
    void encodedFiles();
};

void TstFareVideo::shortRideToFrames() {
    QTemporaryDir dir;
    const QString settings = writeSettings(dir);
    const QString tape = writeTape(dir);
    const QString plan = writeText(dir, QStringLiteral("plan.json"), kPlan);
    const QStringList args{kRoute1, QStringLiteral("--settings"), settings, QStringLiteral("--announcements"),
                           tape,    QStringLiteral("--plan"),     plan};
    const QString out = dir.filePath(QStringLiteral("ride")) + QLatin1Char('/');
    const k73::test::ToolRun r = video(QStringList(args) << QStringLiteral("-o") << out);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The progress line: frames, seconds of video, speed.
    QVERIFY2(r.err.contains(
                 QRegularExpression(QStringLiteral("360/360 frames, 12.0 s of video, [0-9.]+x real time"))),
             qPrintable(r.err));

    // One frame per 1/30 s of the plan, and the sound just as long.
    const QStringList frames = QDir(out).entryList({QStringLiteral("frame-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(frames.size(), kPlanMs * 30 / 1000);
    QCOMPARE(frames.front(), QStringLiteral("frame-000000.png"));
    const Wav wav = readWav(QDir(out).filePath(QStringLiteral("audio.wav")));
    QCOMPARE(wav.rate, 44100);
    QCOMPARE(wav.channels, 2);
    QCOMPARE(int64_t(wav.samples.size()), int64_t(kPlanMs) * 441 / 10 * 2);

    // Loud where the route sound, the chime and the stepping sounds play
    // (and the speech, where a speech engine speaks), silent between them.
    const int loud = 1000;
    QVERIFY(wav.peak(0, 250) > loud);
    QVERIFY(wav.peak(400, 3950) == 0);
    QVERIFY(wav.peak(4000, 4250) > loud);
    QVERIFY(wav.peak(4300, 4550) > loud);
    QVERIFY(wav.peak(9000, 9950) == 0);
    QVERIFY(wav.peak(10000, 10250) > loud);
    QVERIFY(wav.peak(10400, kPlanMs) == 0);
    if (r.out.contains("speech by"))
        QVERIFY(wav.peak(4700, 5500) > loud); // the speech goes on after the stepping sound

    // A standing frame is the board faretool render draws for that stop.
    const QString still = dir.filePath(QStringLiteral("still.png"));
    QCOMPARE(k73::test::runFareTool({QStringLiteral("render"), kRoute1, QStringLiteral("--stop"),
                                     QStringLiteral("3"), QStringLiteral("--settings"), settings,
                                     QStringLiteral("-o"), still})
                 .exitCode,
             0);
    const QImage rendered = QImage(still).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!rendered.isNull());
    QCOMPARE(
        QImage(QDir(out).filePath(QStringLiteral("frame-000330.png"))).convertToFormat(QImage::Format_RGB32),
        rendered);
    // ... and not a frame of the lamp test or of row 2.
    QVERIFY(QImage(QDir(out).filePath(QStringLiteral("frame-000030.png")))
                .convertToFormat(QImage::Format_RGB32) != rendered);
    QVERIFY(QImage(QDir(out).filePath(QStringLiteral("frame-000240.png")))
                .convertToFormat(QImage::Format_RGB32) != rendered);

    // The same inputs give the same bytes; a second run replaces the first.
    const QByteArray first = hashOfFolder(out);
    const QString again = dir.filePath(QStringLiteral("again")) + QLatin1Char('/');
    QCOMPARE(video(QStringList(args) << QStringLiteral("-o") << again).exitCode, 0);
    QCOMPARE(hashOfFolder(again), first);
    QCOMPARE(video(QStringList(args) << QStringLiteral("-o") << out).exitCode, 0);
    QCOMPARE(hashOfFolder(out), first);
    QVERIFY(
        onlyInputsIn(dir, {QStringLiteral("k73.in4"), QStringLiteral("ride.csv"), QStringLiteral("plan.json"),
                           QStringLiteral("ride"), QStringLiteral("again"), QStringLiteral("still.png")}));
}

// An output that cannot be written, or of a kind the tool does not make, is
// refused before anything is rendered; a missing sound is only a warning.
void TstFareVideo::refusedBeforeAnyWork() {
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    writeText(dir, QStringLiteral("other/notes.txt"), "mine");
    struct Case {
        QString out;
        const char *says;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("ride.avi")), "unknown kind of video"},
        {dir.filePath(QStringLiteral("none/ride.mp4")), "does not exist"},
        {dir.filePath(QStringLiteral("none/ride/")), "does not exist"},
        {other + QLatin1Char('/'), "holds other files"},
    };
    for (const Case &c : cases) {
        const k73::test::ToolRun r = video({kRoute1, QStringLiteral("-o"), c.out});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String(c.says)), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("real time")), qPrintable(r.err));
    }
    // A digits choice other than 3, 4 or auto is a usage error.
    for (const char *digits : {"5", "", "automatic"}) {
        const k73::test::ToolRun r = video({kRoute1, QStringLiteral("--digits"), QString::fromLatin1(digits),
                                            QStringLiteral("-o"), dir.filePath(QStringLiteral("d.mp4"))});
        QCOMPARE(r.exitCode, 2);
    }
    QVERIFY(onlyInputsIn(dir, {QStringLiteral("other")}));
    QCOMPARE(QDir(other).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});

    k73::SettingsRecord r = k73::settingsWithoutFile();
    r.SoundInfo.SndRoute = dir.filePath(QStringLiteral("gone.wav"));
    const QString settings = dir.filePath(QStringLiteral("k73.in4"));
    k73::writeSettingsFile(settings, r);
    const QString plan = writeText(dir, QStringLiteral("plan.json"), R"([{"do": "reset"}])");
    const QString out = dir.filePath(QStringLiteral("lamp")) + QLatin1Char('/');
    const k73::test::ToolRun run = video({kRoute1, QStringLiteral("--settings"), settings,
                                          QStringLiteral("--plan"), plan, QStringLiteral("-o"), out});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("warning: sound %1 is missing").arg(r.SoundInfo.SndRoute)),
             qPrintable(run.err));
    // The lamp test alone: three seconds.
    QCOMPARE(QDir(out).entryList({QStringLiteral("frame-*.png")}, QDir::Files).size(), 90);
}

void TstFareVideo::badPlans_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");
    auto row = [](const char *name, const char *plan, int line, const char *says) {
        QTest::newRow(name) << QByteArray(plan) << line << QString::fromUtf8(says);
    };
    row("not JSON", "[\n  {\"do\": \"reset\"},\n  {\"do\": \"step\"\n]\n", 4, "not JSON");
    row("not an array", "{\"do\": \"reset\"}\n", 1, "a JSON array of actions");
    row("empty", "[\n]\n", 1, "no actions");
    row("not an object", "[\n  {\"do\": \"reset\"},\n  \"step\"\n]\n", 3, "a JSON object");
    row("unknown action", "[\n  {\"do\": \"reset\"},\n\n  {\"do\": \"jump\"}\n]\n", 4,
        "unknown action \"jump\"");
    row("no do", "[\n  {\"do\": \"reset\"},\n  {\"ms\": 100}\n]\n", 3, "no \"do\"");
    row("wait without ms", "[\n  {\"do\": \"wait\"}\n]\n", 2, "a wait needs \"ms\"");
    row("negative wait", "[\n  {\"do\": \"wait\", \"ms\": -5}\n]\n", 2, "\"ms\" must be a whole number");
    row("fraction", "[\n  {\"do\": \"wait\", \"ms\": 2.5}\n]\n", 2, "\"ms\" must be a whole number");
    row("wait as text", "[\n  {\"do\": \"wait\", \"ms\": \"100\"}\n]\n", 2, "\"ms\" must be a whole number");
    row("backlight 3", "[{\"do\": \"reset\"},\n {\"do\": \"backlight\", \"state\": 3}]", 2,
        "\"state\" must be");
    row("field it does not take",
        "[\n  {\"do\": \"reset\"},\n  {\"do\": \"wait\", \"ms\": 10},\n  {\"do\": "
        "\"backlight\", \"state\": 1, \"on\": true}\n]\n",
        4, "\"backlight\" takes no \"on\"");
    row("late night without on", "[\n  {\"do\": \"late-night\"}\n]\n", 2, "needs \"on\"");
    row("section 301", "[\n  {\"do\": \"reset\", \"section\": 301}\n]\n", 2, "\"section\" must be");
    row("section past the route", "[\n  {\"do\": \"reset\", \"section\": 40}\n]\n", 2,
        "the reset is refused");
    row("step before reset", "[\n  {\"do\": \"wait\", \"ms\": 10},\n  {\"do\": \"step\"}\n]\n", 3,
        "before any reset");
    row("times going back",
        "[\n  {\"do\": \"reset\"},\n  {\"at\": 9000, \"do\": \"step\"},\n  {\"at\": 8000, \"do\": "
        "\"step\"}\n]\n",
        4, "before the time of an earlier action");
    row("time before the lamp test ends",
        "[\n  {\"do\": \"reset\"},\n  {\"at\": 1000, \"do\": \"step\"}\n]\n", 3,
        "before the previous action has ended (at 3000 ms)");
    row("too long", "[\n  {\"do\": \"wait\", \"ms\": 14400000},\n  {\"do\": \"wait\", \"ms\": 1}\n]\n", 3,
        "longer than 4 hours");
}

// A bad plan is refused with its line and the reason, before anything is
// written.
void TstFareVideo::badPlans() {
    QFETCH(QByteArray, plan);
    QFETCH(int, line);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString file = writeText(dir, QStringLiteral("plan.json"), plan);
    for (const char *ending : {"/", ".mp4"}) {
        const QString out = dir.filePath(QStringLiteral("ride")) + QLatin1String(ending);
        const k73::test::ToolRun r =
            video({kRoute1, QStringLiteral("--plan"), file, QStringLiteral("-o"), out});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("plan.json:%1: ").arg(line)), qPrintable(r.err));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(onlyInputsIn(dir, {QStringLiteral("plan.json")}));
    }
}

// The example of docs/ride-plans.md runs, and its video is as long as the
// plan says.
void TstFareVideo::documentedPlanRuns() {
    QFile doc(QStringLiteral(K73_SOURCE_DIR "/docs/ride-plans.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("```json\\n(.*?)```"),
                                                         QRegularExpression::DotMatchesEverythingOption)
                                          .match(text);
    QVERIFY(m.hasMatch());
    QTemporaryDir dir;
    const QString plan = writeText(dir, QStringLiteral("example.json"), m.captured(1).toUtf8());
    const QString out = dir.filePath(QStringLiteral("example")) + QLatin1Char('/');
    const k73::test::ToolRun r = video({kRoute2, QStringLiteral("--plan"), plan, QStringLiteral("-o"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // 20 s to the step, 4 + 1 + 3 s after it.
    QCOMPARE(QDir(out).entryList({QStringLiteral("frame-*.png")}, QDir::Files).size(), 28 * 30);
}

void TstFareVideo::encodedFiles_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("height"); // of the picture: even, a row added below a board of an odd height
    QTest::newRow("mp4") << QStringLiteral("mp4") << 30 << QStringLiteral("h264") << QStringLiteral("aac")
                         << 44100 << 12 << 240;
    QTest::newRow("mp4, 30 displays") << QStringLiteral("mp4") << 30 << QStringLiteral("h264")
                                      << QStringLiteral("aac") << 44100 << 30 << 394;
    QTest::newRow("mkv 60") << QStringLiteral("mkv") << 60 << QStringLiteral("h264") << QStringLiteral("aac")
                            << 44100 << 12 << 240;
    QTest::newRow("webm") << QStringLiteral("webm") << 30 << QStringLiteral("vp9") << QStringLiteral("opus")
                          << 48000 << 12 << 240;
}

// An encoded ride: one video and one audio stream of the codecs its ending
// asks for, as long as the plan, at the frame rate asked for, both starting
// together.
void TstFareVideo::encodedFiles() {
    QFETCH(QString, ending);
    QFETCH(int, fps);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(int, rate);
    QFETCH(int, board);
    QFETCH(int, height);
    QTemporaryDir dir;
    const QString settings = writeSettings(dir);
    const QString plan =
        writeText(dir, QStringLiteral("plan.json"), R"([{"do": "reset"}, {"do": "wait", "ms": 1000}])");
    const QString out = dir.filePath(QStringLiteral("ride.") + ending);
    const k73::test::ToolRun r =
        video({kRoute1, QStringLiteral("--settings"), settings, QStringLiteral("--plan"), plan,
               QStringLiteral("--fps"), QString::number(fps), QStringLiteral("--board"),
               QString::number(board), QStringLiteral("-o"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(onlyInputsIn(
        dir, {QStringLiteral("k73.in4"), QStringLiteral("plan.json"), QStringLiteral("ride.") + ending}));

    AVFormatContext *fc = nullptr;
    QCOMPARE(avformat_open_input(&fc, QFile::encodeName(out).constData(), nullptr, nullptr), 0);
    struct Close {
        AVFormatContext **fc;
        ~Close() { avformat_close_input(fc); }
    } close{&fc};
    QVERIFY(avformat_find_stream_info(fc, nullptr) >= 0);
    QCOMPARE(int(fc->nb_streams), 2);
    const AVStream *v = nullptr, *a = nullptr;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream *s = fc->streams[i];
        (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? v : a) = s;
    }
    QVERIFY(v && a && a->codecpar->codec_type == AVMEDIA_TYPE_AUDIO);
    QCOMPARE(QString::fromLatin1(avcodec_get_name(v->codecpar->codec_id)), videoCodec);
    QCOMPARE(QString::fromLatin1(avcodec_get_name(a->codecpar->codec_id)), audioCodec);
    QCOMPARE(v->codecpar->width, 518);
    QCOMPARE(v->codecpar->height, height);
    QCOMPARE(a->codecpar->sample_rate, rate);
    QCOMPARE(a->codecpar->ch_layout.nb_channels, 2);
    QCOMPARE(av_q2d(v->avg_frame_rate), double(fps));

    // Count the frames and find where each stream starts and ends.
    AVPacket *p = av_packet_alloc();
    int videoPackets = 0;
    double vStart = 1e9, aStart = 1e9, vLast = 0, aEnd = 0;
    while (av_read_frame(fc, p) >= 0) {
        const AVStream *s = fc->streams[p->stream_index];
        const double t = double(p->pts) * av_q2d(s->time_base);
        const double end = t + double(p->duration) * av_q2d(s->time_base);
        if (s == v) {
            ++videoPackets;
            vStart = std::min(vStart, t);
            vLast = std::max(vLast, t);
        } else {
            // The encoder's priming samples at the start are not heard: the
            // sound starts after them.
            double skip = 0;
            size_t size = 0;
            if (const uint8_t *d = av_packet_get_side_data(p, AV_PKT_DATA_SKIP_SAMPLES, &size);
                d && size >= 4)
                skip = double(uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 |
                              uint32_t(d[3]) << 24) /
                       a->codecpar->sample_rate;
            aStart = std::min(aStart, t + skip);
            aEnd = std::max(aEnd, end);
        }
        av_packet_unref(p);
    }
    av_packet_free(&p);
    QCOMPARE(videoPackets, 4 * fps);
    // The last frame about one frame before 4 s (Matroska and WebM keep
    // whole milliseconds, and the encoders' reordering moves timestamps a
    // little), and the file as long as the plan.
    QVERIFY2(std::abs(vLast - (4.0 - 1.0 / fps)) <= 1.5 / fps, qPrintable(QString::number(vLast)));
    QVERIFY2(std::abs(double(fc->duration) / AV_TIME_BASE - 4.0) < 0.05,
             qPrintable(QString::number(fc->duration)));
    QVERIFY2(std::abs(aEnd - 4.0) < 0.05, qPrintable(QString::number(aEnd)));
    // Where the sound's content starts: after the encoder's priming samples,
    // which MP4 and WebM mark, while Matroska moves the picture by them
    // instead (AAC primes 1024 samples).
    const double priming = ending == QLatin1String("mkv") ? 1024.0 / rate : 0.0;
    QVERIFY2(std::abs(vStart - (aStart + priming)) <= 1.0 / fps,
             qPrintable(QStringLiteral("%1 %2").arg(vStart).arg(aStart)));
}

QTEST_MAIN(TstFareVideo)
#include "tst_farevideo.moc"
