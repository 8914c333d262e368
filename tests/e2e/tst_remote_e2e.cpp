// The real program under X with the remote panel on (loopback only): the
// token rule with --remote-token, presses through the API doing what the
// panel does, the state, the board picture against the window's pixels on
// the screen, and the page in headless Chromium with a button pressed there.

#include "support/chromium.h"
#include "support/loadedlibraries.h"
#include "x11driver.h"

#include "remote/remoteclient.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

#include <unistd.h>

using namespace k73::e2e;
using namespace k73::test;


class TstRemoteE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void tokenIsRequired();
    void pressesStateAndPicture();
    void pageInChromium();
    void networkLibrariesOnlyWithTheRemotePanel();
    void cleanupTestCase();

  private:
    HttpReply get(const QByteArray &path) {
        return httpRequest(port_, "GET", path, {{"Authorization", "Bearer " + token_}});
    }
    HttpReply pressed(const QByteArray &name) { return press(port_, name, token_); }

    QProcess program_;
    QTemporaryDir folder_, home_;
    QString page_;
    quint16 port_ = 0;
    QByteArray token_;
};

void TstRemoteE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(QFile::exists(kBinary));
    program_.setProcessEnvironment(programEnvironment(home_.path(), QStringLiteral("dummy")));
    program_.setWorkingDirectory(kSamples);
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A free port on loopback, with a token all the same.
    program_.start(programCopy(folder_.path()), {QStringLiteral("--remote"), QStringLiteral("127.0.0.1:0"),
                                                 QStringLiteral("--remote-token")});
    QVERIFY(program_.waitForStarted());
    // The one line naming the page, with its token.
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (!out.contains('\n') && t.elapsed() < 20000) {
        program_.waitForReadyRead(200);
        out += program_.readAllStandardOutput();
    }
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^K73 remote panel: (http://127\\.0\\.0\\.1:(\\d+)/\\?token=([0-9a-f]{32}))$"),
            QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(out).trimmed());
    QVERIFY2(m.hasMatch(), out.constData());
    page_ = m.captured(1);
    port_ = static_cast<quint16>(m.captured(2).toUInt());
    token_ = m.captured(3).toUtf8();
    QVERIFY(!findWindow(QStringLiteral("ケルノア - 型番:K73")).isEmpty());
}

void TstRemoteE2e::tokenIsRequired() {
    for (const QByteArray &target : {QByteArray("/"), QByteArray("/board.png"), QByteArray("/api/state")})
        QCOMPARE(httpRequest(port_, "GET", target).status, 403);
    QCOMPARE(press(port_, "route").status, 403);
    QCOMPARE(press(port_, "route", "0123456789abcdef0123456789abcdef").status, 403);
    QCOMPARE(httpRequest(port_, "GET", "/api/state?token=" + token_).status, 200);
    QCOMPARE(get("/").status, 200);
}

void TstRemoteE2e::pressesStateAndPicture() {
    // 系統 1, 区間 1, リセット: the lamp test holds the reset for three seconds.
    for (const char *name : {"route", "1", "section", "1"})
        QCOMPARE(pressed(name).status, 200);
    QElapsedTimer t;
    t.start();
    HttpReply r = pressed("reset");
    QCOMPARE(r.status, 200);
    QVERIFY(t.elapsed() >= 2900);
    QJsonObject s = r.json();
    QCOMPARE(s[QStringLiteral("route")].toString(), QStringLiteral("1"));
    QCOMPARE(s[QStringLiteral("stop")].toInt(), 1);
    QVERIFY(s[QStringLiteral("loaded")].toBool());
    const QString firstName = s[QStringLiteral("stopName")].toString();
    QVERIFY(!firstName.isEmpty());

    for (int i = 0; i < 4; ++i)
        r = pressed("forward");
    s = r.json();
    QCOMPARE(s[QStringLiteral("stop")].toInt(), 5);
    QVERIFY(s[QStringLiteral("stopName")].toString() != firstName);
    // Four fares are due at the fifth stop of the sample route.
    int lit = 0;
    for (const QJsonValue &v : s[QStringLiteral("fares")].toArray())
        lit += v.toString().toInt() > 0;
    QCOMPARE(lit, 4);
    QCOMPARE(get("/api/state").json()[QStringLiteral("stop")].toInt(), 5);
    QCOMPARE(pressed("backlight-on1").json()[QStringLiteral("backlight")].toInt(), 1);

    // The picture is the window's pixels on the screen (its cut corners
    // aside), once both show the last press.
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    const QRect g = geometry(board);
    QImage picture;
    int differ = -1;
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 15000 && (differ < 0 || differ > 8)) {
        picture = QImage::fromData(get("/board.png").body, "PNG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), QSize(518, 240));
        const QImage screen =
            screenshot(QStringLiteral("remote-01-board")).copy(g).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), picture.size());
        differ = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                differ += picture.pixel(x, y) != screen.pixel(x, y);
    }
    QVERIFY2(differ <= 8, qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
    picture.save(kShots + QStringLiteral("/remote-02-board.png"));
}

void TstRemoteE2e::pageInChromium() {
    if (HeadlessChromium::executable().isEmpty())
        QSKIP("chromium is not installed");
    HeadlessChromium browser;
    QString why;
    QVERIFY2(browser.start(page_, {}, &why), qPrintable(why));
    DevTools &page = browser.page();

    // The page has the state and the board picture.
    QVERIFY(page.waitFor(QStringLiteral("!!document.body.dataset.state")));
    QVERIFY(page.waitFor(QStringLiteral("document.getElementById('board').naturalWidth === 518")));
    QCOMPARE(page.eval(QStringLiteral("JSON.parse(document.body.dataset.state).stop")).toInt(), 5);
    QCOMPARE(page.eval(QStringLiteral("document.querySelector('[data-button=\"forward\"]').textContent"))
                 .toString(),
             QStringLiteral("データ送り"));

    // Pressing データ送り on the page steps the program's board.
    page.eval(QStringLiteral("document.querySelector('[data-button=\"forward\"]').click()"));
    QVERIFY(page.waitFor(QStringLiteral("document.body.dataset.lastPress === 'forward:200'")));
    QCOMPARE(get("/api/state").json()[QStringLiteral("stop")].toInt(), 6);
    // The push brings the new state to the page.
    QVERIFY(page.waitFor(QStringLiteral("JSON.parse(document.body.dataset.state).stop === 6")));
    // The token came with the page's address and went nowhere else: no
    // address the page asked for carries it, and there is no cookie.
    const QJsonArray asked = QJsonDocument::fromJson(page.eval(QStringLiteral(
                                 "JSON.stringify(performance.getEntriesByType('resource').map(e => e.name))"))
                                                         .toString()
                                                         .toUtf8())
                                 .array();
    QVERIFY(asked.size() >= 2);
    for (const QJsonValue &v : asked)
        QVERIFY2(!v.toString().contains(QString::fromUtf8(token_)), qPrintable(v.toString()));
    QCOMPARE(page.eval(QStringLiteral("document.cookie")).toString(), QString());

    QJsonObject shot;
    shot[QStringLiteral("format")] = QStringLiteral("png");
    const QByteArray png = QByteArray::fromBase64(
        page.call(QStringLiteral("Page.captureScreenshot"), shot)[QStringLiteral("result")]
            .toObject()[QStringLiteral("data")]
            .toString()
            .toLatin1());
    QDir().mkpath(kShots);
    QFile out(kShots + QStringLiteral("/remote-03-page.png"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(png);
}

// The server is a module the program opens only for a remote panel: a start
// without one does not load Qt's network libraries.
void TstRemoteE2e::networkLibrariesOnlyWithTheRemotePanel() {
    auto loads = [](qint64 pid, const QByteArray &library) { return libraryMapped(library, pid); };
    QVERIFY(loads(program_.processId(), "libQt6Network.so"));
    QVERIFY(loads(program_.processId(), "libk73remote.so"));
    QTemporaryDir folder, home;
    QProcess plain;
    startProgramCopy(plain, folder.path(), home.path(), {QStringLiteral("--remote"), QStringLiteral("off")},
                     QProcess::ForwardedErrorChannel);
    QVERIFY(plain.waitForStarted());
    // Both of its windows are up.
    auto windows = [&plain] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(plain.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(windows() >= 2, 20000);
    QVERIFY(!loads(plain.processId(), "libQt6Network.so"));
    QVERIFY(!loads(plain.processId(), "libk73remote.so"));
    plain.kill();
    plain.waitForFinished();
}

void TstRemoteE2e::cleanupTestCase() {
    if (program_.state() != QProcess::NotRunning)
        QVERIFY(quit(program_));
}

QTEST_MAIN(TstRemoteE2e)
#include "tst_remote_e2e.moc"
