// The monkey run: the real program on the sample routes with the sample
// sounds, started on the route with the longest stop names (so that they
// scroll), gets random presses of every control of the control panel (clicks
// anywhere on it), the keys of the README, clicks, double clicks and drags on
// the board. Every dialog or message that opens is answered, with Enter or
// Escape. Every 50 presses it checks that
//  - the program still runs and both windows answer the window manager's ping
//    (a program stuck in a loop or a wait does not);
//  - the route state that the program reports on its remote panel is one
//    that the loaded route allows: 1 <= stop <= rows <= 301, a start section
//    with a row after it, a tape position within the announcements (or on
//    entry 1 of an empty tape).
// At the end it sets a route through the remote panel, checks that the board
// shows it and steps, and ends the program through its exit question.
//
// K73_MONKEY_PRESSES sets the number of presses (600 by default; run.sh in
// tests/fuzz makes a long run), K73_MONKEY_SEED repeats a run.

#include "x11driver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace k73::e2e;

namespace {

const QString kPanelTitle = QStringLiteral("集中操作盤");
const QString kBoardTitle = QStringLiteral("ケルノア - 型番:K73");
const QString kExitTitle = QStringLiteral("ケルノアの終了確認");

// The keys of the README's keyboard table, Tab to move the focus between
// controls (so that Space and Enter press them) and the arrows of the lists.
const QStringList kKeys = {
    QStringLiteral("0"),      QStringLiteral("1"),     QStringLiteral("2"),      QStringLiteral("3"),
    QStringLiteral("4"),      QStringLiteral("5"),     QStringLiteral("6"),      QStringLiteral("7"),
    QStringLiteral("8"),      QStringLiteral("9"),     QStringLiteral("r"),      QStringLiteral("s"),
    QStringLiteral("Right"),  QStringLiteral("space"), QStringLiteral("Left"),   QStringLiteral("BackSpace"),
    QStringLiteral("n"),      QStringLiteral("b"),     QStringLiteral("period"), QStringLiteral("v"),
    QStringLiteral("Up"),     QStringLiteral("Down"),  QStringLiteral("Tab"),    QStringLiteral("shift+Tab"),
    QStringLiteral("Escape"),
};

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One HTTP request to the program's remote panel on loopback; the body of
// the answer, empty when there is none.
QByteArray http(quint16 port, const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                int timeoutMs = 20000) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(timeoutMs))
        return {};
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.isEmpty())
        request +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    s.write(request + "\r\n" + body);
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < timeoutMs) {
        s.waitForReadyRead(200);
        answer += s.readAll();
    }
    answer += s.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

QJsonObject state(quint16 port) {
    return QJsonDocument::fromJson(http(port, "GET", "/api/state")).object();
}

// The route part of a reported state, short enough for a test message.
QString routeSummary(const QJsonObject &s) {
    QJsonObject r;
    for (const char *key :
         {"route", "section", "loaded", "rows", "stop", "stopName", "tape", "entry", "cleared"})
        r[QLatin1String(key)] = s.value(QLatin1String(key));
    return QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact));
}

// What is wrong with a reported state; empty when it is one the route allows.
QString invalidState(const QJsonObject &s) {
    if (s.isEmpty())
        return QStringLiteral("the remote panel gave no state");
    const int rows = s.value(QStringLiteral("rows")).toInt();
    const int stop = s.value(QStringLiteral("stop")).toInt();
    const int section = s.value(QStringLiteral("section")).toInt();
    const QJsonObject tape = s.value(QStringLiteral("tape")).toObject();
    const int position = tape.value(QStringLiteral("position")).toInt();
    const int count = tape.value(QStringLiteral("count")).toInt();
    const QString text = routeSummary(s);
    if (s.value(QStringLiteral("loaded")).toBool()) {
        if (rows < 2 || rows > 301)
            return QStringLiteral("row count %1 out of range: ").arg(rows) + text;
        if (stop < 1 || stop > rows)
            return QStringLiteral("stop %1 outside the %2 rows: ").arg(stop).arg(rows) + text;
        if (section < 1 || section > rows - 1)
            return QStringLiteral("start section %1 leaves no row after it in %2 rows: ")
                       .arg(section)
                       .arg(rows) +
                   text;
    } else if (rows != 0) {
        return QStringLiteral("rows without a loaded route: ") + text;
    }
    // 戻し on an empty tape stands it on entry 1, which speaks nothing.
    if (position < 0 || position > std::max(count, 1))
        return QStringLiteral("tape position %1 outside its %2 entries: ").arg(position).arg(count) + text;
    if (s.value(QStringLiteral("fares")).toArray().size() != 12)
        return QStringLiteral("not twelve fare displays: ") + text;
    return {};
}

} // namespace

class TstMonkey : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void randomPresses();
    void stillRunsARoute();
    void cleanupTestCase();

  private:
    bool answerDialogs();
    void checkpoint(int press);
    void press();

    QTemporaryDir home_;
    QProcess program_;
    quint16 port_ = 0;
    QString panel_;
    QString board_;
    QRandomGenerator rng_;
    QHash<QString, int> answered_; // dialog -> answers given to it
    int dialogs_ = 0;
};

void TstMonkey::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY2(inputAvailable(), "the X display has no XTEST extension");
    QVERIFY(QFile::exists(kBinary));
    const quint32 seed = qEnvironmentVariableIsSet("K73_MONKEY_SEED")
                             ? qEnvironmentVariable("K73_MONKEY_SEED").toUInt()
                             : QRandomGenerator::system()->generate();
    qInfo("monkey seed %u (K73_MONKEY_SEED=%u repeats this run)", seed, seed);
    rng_.seed(seed);

    // The sample sounds, chosen by the preset settings file beside the copy.
    const QString copy = programCopy(home_.path());
    QProcess preset;
    preset.start(QStringLiteral(K73_BINARY_DIR "/tools/inipreset/inipreset"),
                 {QStringLiteral("-o"), home_.filePath(QStringLiteral("K73.in4")), QStringLiteral("--screen"),
                  QStringLiteral("%1x%2").arg(screenSize().width()).arg(screenSize().height())});
    QVERIFY(preset.waitForFinished(30000) && preset.exitCode() == 0);

    port_ = freePort();
    program_.setProcessEnvironment(programEnvironment(home_.path(), QStringLiteral("dummy")));
    program_.setWorkingDirectory(kSamples);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(copy, {QStringLiteral("--remote"), QStringLiteral("127.0.0.1:%1").arg(port_)});
    QVERIFY(program_.waitForStarted());
    panel_ = findWindow(kPanelTitle);
    board_ = findWindow(kBoardTitle);
    QVERIFY2(!panel_.isEmpty() && !board_.isEmpty(), "the program's windows did not appear");
    QVERIFY2(answersPing(panel_, 5000) && answersPing(board_, 5000), "the windows do not answer a ping");

    // Route 2, the one with the longest stop names.
    keys(panel_, {QStringLiteral("r"), QStringLiteral("2"), QStringLiteral("s"), QStringLiteral("1"),
                  QStringLiteral("Return")});
    // Loaded once the lamp test is over.
    QJsonObject s;
    QTRY_VERIFY2_WITH_TIMEOUT((s = state(port_)).value(QStringLiteral("rows")).toInt() == 8,
                              qPrintable(routeSummary(s)), 20000);
    QVERIFY(invalidState(s).isEmpty());
}

// Every visible window besides the board and the panel is a dialog, a
// message or a drop-down list: each gets Enter or Escape (the exit question
// only Escape, which answers No). One that does not go away after several
// answers is asked to close. Windows off the screen (a window manager's own)
// are no dialogs. false when dialogs keep opening.
bool TstMonkey::answerDialogs() {
    const QRect screen(QPoint(0, 0), screenSize());
    for (int round = 0; round < 20; ++round) {
        QList<TopLevel> others;
        for (const TopLevel &w : topLevels())
            if (w.id != panel_ && w.id != board_ && (w.popup || !w.title.isEmpty()) && w.rect.width() > 1 &&
                w.rect.height() > 1 && screen.intersects(w.rect))
                others << w;
        if (others.isEmpty())
            return true;
        const TopLevel &top = others.last();
        int &n = answered_[top.id + top.title];
        if (n == 0)
            ++dialogs_;
        ++n;
        if (top.popup) {
            pressKey(QStringLiteral("Escape"));
        } else if (n > 6) {
            requestClose(top.id);
        } else {
            focusWindow(top.id, 500);
            const bool enter = top.title != kExitTitle && rng_.bounded(2) == 0;
            pressKey(enter ? QStringLiteral("Return") : QStringLiteral("Escape"));
        }
        QTest::qWait(150);
    }
    return false;
}

void TstMonkey::press() {
    const QRect panel = geometry(panel_);
    const QRect board = geometry(board_);
    const int kind = static_cast<int>(rng_.bounded(100));
    auto pointIn = [this](const QRect &r) {
        return QPoint(r.left() + static_cast<int>(rng_.bounded(r.width())),
                      r.top() + static_cast<int>(rng_.bounded(r.height())));
    };
    if (kind < 40) {
        const QString &k = kKeys[static_cast<qsizetype>(rng_.bounded(kKeys.size()))];
        // The reset (Enter) holds the program for three seconds: rarer.
        if (focusWindow(panel_, 500))
            pressKey(k == QLatin1String("Escape") && rng_.bounded(10) == 0 ? QStringLiteral("Return") : k);
    } else if (kind < 85) {
        pressButton(pointIn(panel), 1, rng_.bounded(8) == 0 ? 2 : 1);
    } else if (kind < 97) {
        pressButton(pointIn(board), 1, rng_.bounded(4) == 0 ? 2 : 1);
    } else {
        // A short drag of the board, kept on the screen.
        const QPoint from = pointIn(board);
        const QPoint by(static_cast<int>(rng_.bounded(81)) - 40, static_cast<int>(rng_.bounded(81)) - 40);
        const QSize screen = screenSize();
        QPoint to = from + by;
        to.setX(std::clamp(to.x(), 10, screen.width() - 10));
        to.setY(std::clamp(to.y(), 10, screen.height() - 10));
        dragPointer(from, to);
    }
    QTest::qWait(10 + static_cast<int>(rng_.bounded(30)));
}

void TstMonkey::checkpoint(int pressed) {
    const QString where = QStringLiteral(" after %1 presses").arg(pressed);
    QVERIFY2(program_.state() == QProcess::Running, qPrintable(QStringLiteral("the program ended") + where));
    // Blocking waits (the lamp test, a synchronous sound) last seconds, and
    // input queued meanwhile runs afterwards: a live program answers well
    // within this.
    QVERIFY2(answersPing(panel_, 30000), qPrintable(QStringLiteral("the control panel hangs") + where));
    QVERIFY2(answersPing(board_, 30000), qPrintable(QStringLiteral("the board hangs") + where));
    // A refused reset shows its message from inside the handler, before it
    // takes the new entry back; a message that opened since the last answer
    // leaves such a passing state. The state counts once the dialogs are
    // answered.
    QString wrong = invalidState(state(port_));
    for (int settle = 0; settle < 3 && !wrong.isEmpty(); ++settle) {
        QTest::qWait(500);
        QVERIFY2(answerDialogs(), "dialogs kept opening");
        wrong = invalidState(state(port_));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + where));
}

void TstMonkey::randomPresses() {
    const int presses = qEnvironmentVariableIsSet("K73_MONKEY_PRESSES")
                            ? qEnvironmentVariable("K73_MONKEY_PRESSES").toInt()
                            : 600;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= presses; ++i) {
        QVERIFY2(answerDialogs(), qPrintable(QStringLiteral("dialogs kept opening at press %1").arg(i)));
        press();
        if (i % 50 == 0 || i == presses) {
            QVERIFY2(answerDialogs(), "dialogs kept opening");
            checkpoint(i);
            if (QTest::currentTestFailed())
                return;
        }
    }
    qInfo("%d presses in %lld ms, %d dialogs answered", presses, t.elapsed(), dialogs_);
}

// After the storm the program still operates a route: reset to route 2 at
// section 1 through the remote panel, the board shows its first stop, and
// stepping moves it.
void TstMonkey::stillRunsARoute() {
    QVERIFY2(answerDialogs(), "dialogs kept opening");
    // A press is refused while a dialog is open: one may still be opening
    // from the last random press, so it is answered and the press repeated.
    auto pressRemote = [this](const char *name) {
        const QByteArray body = QByteArray("{\"button\":\"") + name + "\"}";
        for (int attempt = 0; attempt < 50; ++attempt) {
            const QByteArray answer = http(port_, "POST", "/api/press", body);
            if (!answer.contains("a dialog is open"))
                break;
            QTest::qWait(200);
            answerDialogs();
        }
        QTest::qWait(100);
        answerDialogs();
    };
    // Input queued while the program was held (a lamp test, a synchronous
    // sound) may still be running: wait until its state stops changing.
    QJsonObject last;
    for (int i = 0; i < 30; ++i) {
        QVERIFY(answersPing(panel_, 30000));
        QVERIFY2(answerDialogs(), "dialogs kept opening");
        QTest::qWait(1000);
        const QJsonObject now = state(port_);
        if (now == last)
            break;
        last = now;
    }
    // The display may have been left cleared, which holds the stepping.
    if (state(port_).value(QStringLiteral("cleared")).toBool())
        pressRemote("clear");
    for (const char *b : {"route", "2", "section", "1", "reset"})
        pressRemote(b);
    // The reset is done once the lamp test is over and the first stop shows.
    QJsonObject s;
    QTRY_VERIFY_WITH_TIMEOUT((s = state(port_)).value(QStringLiteral("stopName")).toString() ==
                                     QStringLiteral("ニュータウン中央センター") &&
                                 s.value(QStringLiteral("route")).toString() == QLatin1String("2"),
                             20000);
    QVERIFY2(answerDialogs(), "dialogs kept opening");
    s = state(port_);
    QVERIFY2(invalidState(s).isEmpty(), qPrintable(invalidState(s)));
    QCOMPARE(s.value(QStringLiteral("route")).toString(), QStringLiteral("2"));
    QCOMPARE(s.value(QStringLiteral("rows")).toInt(), 8);
    QVERIFY2(s.value(QStringLiteral("stop")).toInt() == 1, qPrintable(routeSummary(s)));
    QCOMPARE(s.value(QStringLiteral("stopName")).toString(), QStringLiteral("ニュータウン中央センター"));
    for (int i = 0; i < 3; ++i)
        pressRemote("forward");
    QTRY_VERIFY2_WITH_TIMEOUT((s = state(port_)).value(QStringLiteral("stop")).toInt() == 4,
                              qPrintable(routeSummary(s)), 15000);
    QCOMPARE(s.value(QStringLiteral("stopName")).toString(), QStringLiteral("県立医療センター東口"));
}

void TstMonkey::cleanupTestCase() {
    if (program_.state() == QProcess::NotRunning)
        return;
    QVERIFY2(answerDialogs(), "dialogs kept opening");
    QVERIFY2(quit(program_), "the program did not end after the exit question was answered Yes");
    QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program_.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TstMonkey)
#include "tst_monkey.moc"
