// Starts the real program with SDL's disk audio driver, sets route 1, presses
// the tape's "送り" key and checks that speech reached the audio output file.
// Also checks that a renamed copy of the program shows its own model code.

#include "x11driver.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

using namespace k73::e2e;

namespace {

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

// Starts a copy of the program (named model) in dir on the samples, with no
// sound output.
bool startCopy(QProcess &program, const QTemporaryDir &dir, const QString &model = QStringLiteral("K73")) {
    const QString copy = programCopy(dir.path(), model);
    if (!QFile::exists(copy))
        return false;
    program.setProcessEnvironment(programEnvironment(dir.path(), QStringLiteral("dummy")));
    program.setWorkingDirectory(kSamples);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(copy, {});
    return program.waitForStarted();
}

} // namespace

class TstTapeE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void tapeForwardSpeaks();
    void renamedProgramShowsItsModelCode();
    void signalEndsLikeAConfirmedExit_data();
    void signalEndsLikeAConfirmedExit();
};

void TstTapeE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
}

void TstTapeE2e::tapeForwardSpeaks() {
    QTemporaryDir home;
    const QString audio = home.filePath(QStringLiteral("out.raw"));
    QProcess program;
    QProcessEnvironment env = programEnvironment(home.path(), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), audio);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(kSamples);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(programCopy(home.path()), {});
    QVERIFY(program.waitForStarted());
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY(!panel.isEmpty());
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!board.isEmpty());
    keys(panel, {QStringLiteral("r"), QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("1"),
                 QStringLiteral("Return")});
    QVERIFY2(lampTestOver(board), "the lamp test did not end");
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(audio).size() > 0, "the program opened no audio device", 10000);
    const qsizetype before = QFileInfo(audio).size();
    auto audioPeak = [&](qsizetype from) {
        QFile f(audio);
        return f.open(QIODevice::ReadOnly) ? peak(f.readAll(), from) : -1;
    };
    QCOMPARE(audioPeak(0), 0); // silence so far: the samples set no sounds
    keys(panel, {QStringLiteral("n")});
    // Speech reaches the audio file (Open JTalk's lines begin with a short
    // silence, and the disk driver writes at the pace of playing).
    int p = 0;
    QTRY_VERIFY2_WITH_TIMEOUT((p = audioPeak(before)) > 1000,
                              qPrintable(QStringLiteral("speech peak %1").arg(p)), 20000);
    QVERIFY(quit(program));
}

void TstTapeE2e::renamedProgramShowsItsModelCode() {
    QTemporaryDir dir;
    QProcess program;
    QVERIFY(startCopy(program, dir, QStringLiteral("K99")));
    QVERIFY(!findWindow(QStringLiteral("ケルノア - 型番:K99")).isEmpty());
    QVERIFY(quit(program));
}

// A kill, Ctrl+C or a closed terminal ends the real program (SDL's own
// handlers are off) the way a confirmed exit does: it writes its settings
// file beside itself and ends by itself.
void TstTapeE2e::signalEndsLikeAConfirmedExit_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TstTapeE2e::signalEndsLikeAConfirmedExit() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QProcess program;
    QVERIFY(startCopy(program, dir));
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY(!panel.isEmpty());
    // A key click opens the audio device, whose start-up is where SDL would
    // put its own handlers.
    keys(panel, {QStringLiteral("r")});
    const QString settings = dir.filePath(QStringLiteral("K73.in4"));
    QVERIFY(!QFile::exists(settings));
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QFile::exists(settings));
}

QTEST_GUILESS_MAIN(TstTapeE2e)
#include "tst_tape_e2e.moc"
