// The real program under X with the remote panel on (loopback only): the
// token rule with --remote-token, presses through the API doing what the
// panel does, the state, the board picture against the window's pixels on
// the screen, the page in headless Chromium with a button pressed there, and
// the live board's page (/board) following steps and the stop-name scroll.

#include "support/chromium.h"
#include "support/loadedlibraries.h"
#include "x11driver.h"

#include "remote/remoteclient.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <map>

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
    void liveBoardFollowsTheProgram();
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
    picture.save(shotsFolder() + QStringLiteral("/remote-02-board.png"));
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
    QDir().mkpath(shotsFolder());
    QFile out(shotsFolder() + QStringLiteral("/remote-03-page.png"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(png);
}

namespace {

// The board element of the stop-name display on the standard board, its
// frame included, and a part of its inside (where the canvas shows; the frame
// is 2 pixels wide whatever the element's appearance).
constexpr QRect kNameElement(34, 23, 38, 196);
constexpr QRect kNameInside(36, 25, 32, 188);

// Pixels that differ between two pictures of the board, outside the
// stop-name display.
int differOutsideName(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += !kNameElement.contains(x, y) && a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Whether the stop-name display of a shows the same canvas as that of b,
// risen or sunk by some rows (the scroll moves between two pictures), with at
// least minLit of the name's dots in the rows they share.
bool sameNameShifted(const QImage &a, const QImage &b, int minLit) {
    const QRect r = kNameInside;
    // The background: the colour of most of the display.
    std::map<QRgb, int> colours;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++colours[a.pixel(x, y)];
    const QRgb back = std::max_element(colours.begin(), colours.end(), [](auto &l, auto &m) {
                          return l.second < m.second;
                      })->first;
    auto row = [&](const QImage &i, int y) {
        return QByteArray(reinterpret_cast<const char *>(i.constScanLine(r.top() + y)) + r.left() * 4,
                          r.width() * 4);
    };
    for (int dy = -(r.height() - 8); dy <= r.height() - 8; ++dy) {
        int lit = 0;
        bool same = true;
        for (int y = std::max(0, -dy); same && y < r.height() && y + dy < r.height(); ++y) {
            same = row(a, y) == row(b, y + dy);
            for (int x = 0; same && x < r.width(); ++x)
                lit += a.pixel(r.left() + x, r.top() + y) != back;
        }
        if (same && lit >= minLit)
            return true;
    }
    return false;
}

// What the live board's page draws: its canvas, pixel for pixel.
QImage pageBoard(DevTools &page) {
    const QString url =
        page.eval(QStringLiteral("document.getElementById('board').toDataURL('image/png')")).toString();
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    return QImage::fromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The live board's page in headless Chromium follows the program: a step
// through the API brings the new stop's board to the page as the screen shows
// it, and the page's stop name moves while the name scrolls.
void TstRemoteE2e::liveBoardFollowsTheProgram() {
    if (HeadlessChromium::executable().isEmpty())
        QSKIP("chromium is not installed");
    // Route 2 of the samples: its first two stops have names of more than six cells.
    for (const char *name : {"route", "2", "section", "1"})
        QCOMPARE(pressed(name).status, 200);
    QJsonObject s = pressed("reset").json();
    QCOMPARE(s[QStringLiteral("route")].toString(), QStringLiteral("2"));
    QCOMPARE(s[QStringLiteral("stop")].toInt(), 1);
    const QString firstName = s[QStringLiteral("stopName")].toString();

    HeadlessChromium browser;
    QString why;
    QVERIFY2(
        browser.start(
            QStringLiteral("http://127.0.0.1:%1/board?token=%2").arg(port_).arg(QString::fromLatin1(token_)),
            {}, &why),
        qPrintable(why));
    DevTools &page = browser.page();
    QVERIFY(page.waitFor(QStringLiteral("Number(document.body.dataset.frames || 0) >= 1")));
    auto framesDrawn = [&] {
        return page.eval(QStringLiteral("Number(document.body.dataset.frames || 0)")).toInt();
    };

    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    auto screenBoard = [&] {
        return screenshot(QStringLiteral("remote-04-screen"))
            .copy(geometry(board))
            .convertToFormat(QImage::Format_RGB32);
    };
    // The page shows the board as the screen does (its cut corners aside),
    // the stop name apart: it moves between the two pictures.
    auto pageShowsScreen = [&](QImage *shown) {
        QElapsedTimer t;
        t.start();
        int differ = -1;
        while (t.elapsed() < 20000) {
            *shown = pageBoard(page);
            if (shown->size() != QSize(518, 240))
                return false;
            differ = differOutsideName(*shown, screenBoard());
            if (differ >= 0 && differ <= 8)
                return true;
            QTest::qWait(100);
        }
        qWarning("%d pixels differ", differ);
        return false;
    };
    QImage first;
    QVERIFY(pageShowsScreen(&first));

    // A step: the page comes to show the next stop's fares.
    s = pressed("forward").json();
    QCOMPARE(s[QStringLiteral("stop")].toInt(), 2);
    QVERIFY(s[QStringLiteral("stopName")].toString() != firstName);
    QImage second;
    QElapsedTimer stepped;
    stepped.start();
    while (stepped.elapsed() < 20000 && (!pageShowsScreen(&second) || differOutsideName(first, second) == 0))
        QTest::qWait(100);
    QVERIFY(differOutsideName(first, second) > 0);
    QVERIFY(pageShowsScreen(&second));

    // Its name: once risen into view, the page's stop-name display shows the
    // canvas the screen shows, a few rows apart at most as it moves.
    QElapsedTimer risen;
    risen.start();
    bool sameName = false;
    while (!sameName && risen.elapsed() < 30000) {
        const QImage shown = pageBoard(page);
        sameName = sameNameShifted(shown, screenBoard(), 60);
        if (!sameName)
            QTest::qWait(100);
    }
    QVERIFY(sameName);

    // And it moves on the page: a later frame shows the name elsewhere, the
    // rest of the board unchanged.
    QElapsedTimer moving;
    moving.start();
    bool moved = false;
    while (!moved && moving.elapsed() < 30000) {
        const QImage before = pageBoard(page);
        const int frames = framesDrawn();
        QVERIFY(page.waitFor(QStringLiteral("Number(document.body.dataset.frames || 0) > %1").arg(frames)));
        const QImage after = pageBoard(page);
        QCOMPARE(differOutsideName(before, after), 0);
        moved = before != after;
    }
    QVERIFY(moved);
    page.screenshot().save(shotsFolder() + QStringLiteral("/remote-05-board-page.png"));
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
