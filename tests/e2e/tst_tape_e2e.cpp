// Starts the real program with SDL's disk audio driver, sets route 1, presses
// the tape's "送り" key and checks that speech reached the audio output file.
// Also checks that a renamed copy of the program shows its own model code.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

const QString kBinary = QStringLiteral(K73_BINARY_DIR "/K73");
const QString kSamples = QStringLiteral(K73_BINARY_DIR "/sample");

QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString findWindow(const QString &name, int timeoutMs = 15000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QStringList ids =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            return ids.last();
        QTest::qWait(200);
    }
    return {};
}

void keys(const QString &window, const QStringList &names) {
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window});
    QTest::qWait(100);
    for (const QString &k : names) {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window, k});
        QTest::qWait(120);
    }
}

// Largest absolute sample of signed 16-bit audio from byte offset from.
int peak(const QByteArray &raw, qsizetype from) {
    int p = 0;
    for (qsizetype i = from & ~qsizetype(1); i + 1 < raw.size(); i += 2) {
        const auto s =
            static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
        p = std::max(p, std::abs(int(s)));
    }
    return p;
}

QProcessEnvironment baseEnv(const QString &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    return env;
}

void quit(QProcess &program) {
    if (const QString panel = findWindow(QStringLiteral("集中操作盤"), 2000); !panel.isEmpty()) {
        keys(panel, {QStringLiteral("Escape")});
        if (const QString q = findWindow(QStringLiteral("ケルノアの終了確認"), 3000); !q.isEmpty())
            keys(q, {QStringLiteral("Return")});
    }
    if (program.state() != QProcess::NotRunning && !program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
    }
}

} // namespace

class TstTapeE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void tapeForwardSpeaks();
    void renamedProgramShowsItsModelCode();
};

void TstTapeE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
}

void TstTapeE2e::tapeForwardSpeaks() {
    QTemporaryDir home;
    const QString audio = home.filePath(QStringLiteral("out.raw"));
    QProcess program;
    QProcessEnvironment env = baseEnv(home.path());
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), audio);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(kSamples);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(kBinary, {});
    QVERIFY(program.waitForStarted());
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY(!panel.isEmpty());
    keys(panel, {QStringLiteral("r"), QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("1"),
                 QStringLiteral("Return")});
    QTest::qWait(4000); // the lamp test
    const qsizetype before = QFileInfo(audio).size();
    QVERIFY2(before > 0, "the program opened no audio device");
    {
        QFile f(audio);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(peak(f.readAll(), 0), 0); // silence so far: the samples set no sounds
    }
    keys(panel, {QStringLiteral("n")});
    QTest::qWait(2500);
    QFile f(audio);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const int p = peak(f.readAll(), before);
    QVERIFY2(p > 1000, qPrintable(QStringLiteral("speech peak %1").arg(p)));
    quit(program);
}

void TstTapeE2e::renamedProgramShowsItsModelCode() {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("K99"));
    QVERIFY(QFile::copy(kBinary, copy));
    QProcess program;
    QProcessEnvironment env = baseEnv(dir.path());
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(kSamples);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(copy, {});
    QVERIFY(program.waitForStarted());
    QVERIFY(!findWindow(QStringLiteral("ケルノア - 型番:K99")).isEmpty());
    quit(program);
}

QTEST_GUILESS_MAIN(TstTapeE2e)
#include "tst_tape_e2e.moc"
