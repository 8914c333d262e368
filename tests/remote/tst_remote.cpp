// The remote panel's server on loopback: the address rule, the token rule,
// presses doing what the panel's controls do (and waiting for one another),
// the state and the picture, the WebSocket pushes, and what bad clients get.

#include "app/panelfixture.h"
#include "remote/remoteclient.h"

#include "app/launch.h"
#include "app/remotecontrols.h"
#include "remote/remotepanel.h"
#include "remote/remotestate.h"
#include "support/recordingmedia.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QWebSocket>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace k73;
using namespace k73::test;

namespace {

// Runs a hook the first time the program lets pending events run, or the
// first time it blocks; that blocking wait is a real one (up to half a
// second), which lets no input and no socket be read.
class HookSeam : public ScriptedSeam {
  public:
    std::function<void()> onDoEvents;
    std::function<void()> onBlockingWait;
    void doEvents() override {
        // The exchange empties the member before the hook runs, so a doEvents reached from inside
        // the hook goes straight to ScriptedSeam instead of entering the hook again.
        if (onDoEvents)
            std::exchange(onDoEvents, {})();
        ScriptedSeam::doEvents();
    }
    void blockingWait(int ms) override {
        if (!onBlockingWait)
            return ScriptedSeam::blockingWait(ms);
        std::exchange(onBlockingWait, {})();
        // Calling Seam directly passes over ScriptedSeam, which handles the waits without a hook.
        // A requested 3000 ms is cut to 500, enough for a request to arrive meanwhile.
        Seam::blockingWait(std::min(ms, 500));
        // Taken before control returns to the caller, so it shows whether a step ran during the
        // wait itself.
        stopAfterWait = routeState().StopIndex;
    }
    // Stays -1 until a hooked wait has run, so a test comparing it with 0 also proves that the
    // wait took place.
    int stopAfterWait = -1;
};

// What a call prints on standard output.
QString printedBy(const std::function<void()> &call) {
    // Text still buffered from earlier belongs to the real output; without this flush it would
    // land in the file.
    std::fflush(stdout);
    QTemporaryFile out;
    // With no temporary file the result is empty and call has not run.
    if (!out.open())
        return {};
    // Descriptor 1 itself is redirected rather than a stream object, so output is caught whether
    // it comes through stdio or straight from the descriptor. The duplicate keeps the real output
    // open for putting back.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(out.handle(), STDOUT_FILENO);
    call();
    // Flushed while descriptor 1 still leads to the file; otherwise buffered text would go to the
    // real output after the switch back.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The writes moved the file offset that descriptor 1 shares with out, so reading has to start
    // over from 0.
    out.seek(0);
    return QString::fromLocal8Bit(out.readAll());
}

// The mask drops the file type bits: a regular file with mode 0100600 gives 0600. A path that
// cannot be examined gives 0.
mode_t permissionsOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Both sides of a picture comparison are brought to RGB32, so a different pixel format after the
// PNG round trip does not count as a difference. A body that is no PNG gives a null image, which
// then fails the size check.
QImage pictureOf(const HttpReply &r) {
    return QImage::fromData(r.body, "PNG").convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. The tests that need the panel build their own PanelFixture
// first and the RemotePanel after it, so the server is destroyed before the windows it serves.
// Servers start on port 0 and the test asks port() for the one they got, which keeps runs from
// colliding. Client and server share this thread, so an answer comes only while the event loop
// runs.
class TstRemote : public QObject {
    Q_OBJECT
  private slots:
    void endpoints_data();
    void endpoints();
    void tokenRule();
    void pressesDriveThePanel();
    void pressNamesAreThePanelControls();
    void stateListsEveryDisplay();
    void badPresses_data();
    void badPresses();
    void pressWaitsForThePressUnderWay();
    void pressDuringBlockingWaitWaits();
    void modalDialogRefusesPresses();
    void pictureIsTheWindow();
    void pageIsServed();
    void webSocketPushes();
    void badClientsAreDropped();
    void commandLine_data();
    void commandLine();
    void tokenOptions_data();
    void tokenOptions();
    void lastingTokenLastsUntilReplaced();
    void tenViewersAndMore();
    void userSettingsKeepZoomAndRemote();
};

// The invalid rows leave address and port blank, since endpoints() stops before reading them.
void TstRemote::endpoints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("port only stays on loopback") << "8080" << true << "127.0.0.1" << 8080;
    QTest::newRow("ipv4") << "127.0.0.1:9000" << true << "127.0.0.1" << 9000;
    QTest::newRow("any") << "0.0.0.0:80" << true << "0.0.0.0" << 80;
    QTest::newRow("ipv6 in brackets") << "[::1]:8080" << true << "::1" << 8080;
    QTest::newRow("localhost") << "localhost:1" << true << "127.0.0.1" << 1;
    // Port 0 is valid and asks the system for a free port; the tests below depend on it.
    QTest::newRow("free port") << "0" << true << "127.0.0.1" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("not a port") << "abc" << false << "" << 0;
    // A port has 16 bits, so 65535 is the highest.
    QTest::newRow("port too big") << "70000" << false << "" << 0;
    // Without brackets the text is ambiguous: "::1:8080" also reads as one IPv6 address with no
    // port.
    QTest::newRow("ipv6 without brackets") << "::1:8080" << false << "" << 0;
    QTest::newRow("bad host") << "bus.example:8080" << false << "" << 0;
    QTest::newRow("unclosed bracket") << "[::1:8080" << false << "" << 0;
}

void TstRemote::endpoints() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<RemoteEndpoint> e = parseRemoteEndpoint(text);
    // The return below for invalid rows also keeps the empty optional from being dereferenced.
    QCOMPARE(e.has_value(), valid);
    if (!valid)
        return;
    QFETCH(QString, address);
    QFETCH(int, port);
    QCOMPARE(e->address, QHostAddress(address));
    QCOMPARE(int(e->port), port);
}

void TstRemote::tokenRule() {
    // The second argument asks for a token even where the address alone would not need one;
    // loopback is the one case where it makes the difference.
    QVERIFY(!remoteNeedsToken(QHostAddress(QStringLiteral("127.0.0.1")), false));
    QVERIFY(!remoteNeedsToken(QHostAddress(QStringLiteral("::1")), false));
    QVERIFY(remoteNeedsToken(QHostAddress(QStringLiteral("127.0.0.1")), true));
    // Any listens on all interfaces, so it is treated as reachable from other machines although it
    // names none.
    QVERIFY(remoteNeedsToken(QHostAddress(QHostAddress::Any), false));
    QVERIFY(remoteNeedsToken(QHostAddress(QStringLiteral("192.168.1.20")), false));
    const QString a = makeRemoteToken(), b = makeRemoteToken();
    QCOMPARE(a.size(), 32);
    QVERIFY(a != b);
    // One pair differs in its last character alone and the other is a prefix of a longer text, so
    // neither a partial nor a shortest-length comparison would pass.
    QVERIFY(!sameSecret("abc", "abd"));
    QVERIFY(!sameSecret("abc", "abcd"));
    QVERIFY(sameSecret("abc", "abc"));

    PanelFixture f;
    {
        // The inner scope ends this server before the one with a token starts.
        RemotePanel open;
        QVERIFY(open.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
        QVERIFY(open.token().isEmpty());
        QCOMPARE(open.pageAddress(), QStringLiteral("http://127.0.0.1:%1/").arg(open.port()));
        QCOMPARE(httpRequest(open.port(), "GET", "/api/state").status, 200);
    }
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, true));
    const QByteArray token = panel.token().toUtf8();
    QCOMPARE(token.size(), 32);
    QCOMPARE(panel.pageAddress(),
             QStringLiteral("http://127.0.0.1:%1/?token=%2").arg(panel.port()).arg(panel.token()));
    // The last target below is the right token less its final character, so a prefix must not do.
    // "/nothing" gets 403 and not 404: the token is checked before the route, so a caller without
    // one does not learn which paths exist.
    const quint16 port = panel.port();
    // Every route is closed without the token, the page and the picture too.
    for (const QByteArray &target :
         {QByteArray("/"), QByteArray("/board.png"), QByteArray("/api/state"), QByteArray("/nothing"),
          QByteArray("/api/state?token=wrong"), QByteArray("/api/state?token=") + token.left(31)})
        QCOMPARE(httpRequest(port, "GET", target).status, 403);
    QCOMPARE(httpRequest(port, "GET", "/api/state", {{"Authorization", "Bearer nope"}}).status, 403);
    // The status alone would not prove that nothing happened, so the stop and the entry display
    // are compared as well after the refused presses.
    const int stopBefore = routeState().StopIndex;
    QCOMPARE(press(port, "forward").status, 403);
    QCOMPARE(press(port, "1").status, 403);
    QCOMPARE(frmCtl().Label2[2]->text(), QString());
    QCOMPARE(routeState().StopIndex, stopBefore);
    // With it, as a query or as a bearer header.
    QCOMPARE(httpRequest(port, "GET", "/api/state?token=" + token).status, 200);
    QCOMPARE(httpRequest(port, "GET", "/board.png?token=" + token).status, 200);
    QCOMPARE(httpRequest(port, "GET", "/api/state", {{"Authorization", "Bearer " + token}}).status, 200);
    QCOMPARE(press(port, "1", token).status, 200);
    // The same display that stayed empty after the refused press now shows the digit, which proves
    // that the earlier check looked in the right place.
    QCOMPARE(frmCtl().Label2[2]->text(), QStringLiteral("1"));
}

void TstRemote::pressesDriveThePanel() {
    PanelFixture f;
    // Records the sounds in place of playing them, so the test can check which file each press
    // asked for.
    RecordingMedia media;
    f.writeRoute(12, simpleRoute(6));
    const QString key = f.dir.filePath(QStringLiteral("key.wav"));
    const QString route = f.dir.filePath(QStringLiteral("route.wav"));
    writeFile(key, QByteArray("RIFF"));
    writeFile(route, QByteArray("RIFF"));
    // The fields work the other way round from what their names suggest: the keypad clicks with
    // the SndReset file and the reset plays the SndRoute one, as the checks below show. Two
    // different files are needed to tell them apart.
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.SndRoute = route;
        r.SoundInfo.SndReset = key;
        // The route number as entered on display 1.
        r.DegitInfo.InfoRouteOn = 1;
        r.DegitInfo.InfoRoutePos = 0;
    });
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    const quint16 port = panel.port();

    // Keys in the order an operator uses them: "route" opens the entry of 012, "section" that of
    // 3. Nothing is applied until the reset.
    for (const char *name : {"route", "0", "1", "2", "section", "3"})
        QCOMPARE(press(port, name).status, 200);
    // Each key clicks as the panel's key does.
    QCOMPARE(media.channels(), QStringList(6, QStringLiteral("S1:key.wav")));
    HttpReply r = press(port, "reset");
    QCOMPARE(media.channels().last(), QStringLiteral("S1:route.wav"));
    QCOMPARE(r.status, 200);
    QJsonObject s = r.json();
    QCOMPARE(s[QStringLiteral("route")].toString(), QStringLiteral("012"));
    QCOMPARE(s[QStringLiteral("section")].toInt(), 3);
    QCOMPARE(s[QStringLiteral("stop")].toInt(), 3);
    QCOMPARE(s[QStringLiteral("stopName")].toString(), QStringLiteral("停留所3"));
    // Displays 1 and 2 keep the lamp test's 0; from 3 on the fares of stop 3.
    QJsonArray fares = s[QStringLiteral("fares")].toArray();
    // The array starts at display 1, so index 2 is display 3. The route's fares are the stop times
    // 100 plus the display: at stop 3, display 3 reads 303 and display 12 reads 312.
    QCOMPARE(fares.size(), 12);
    QCOMPARE(fares[2].toString(), QStringLiteral("303"));
    QCOMPARE(fares[11].toString(), QStringLiteral("312"));
    // What the refresh wrote, and what each value is.
    const QJsonObject view = s[QStringLiteral("stopView")].toObject();
    QCOMPARE(view[QStringLiteral("values")].toArray()[0].toString(), QStringLiteral("012"));
    QCOMPARE(view[QStringLiteral("contents")].toArray()[0].toString(), QStringLiteral("routeNumber"));
    QCOMPARE(view[QStringLiteral("contents")].toArray()[1].toString(), QStringLiteral("unchanged"));
    QCOMPARE(view[QStringLiteral("values")].toArray()[2].toInt(), 303);
    QCOMPARE(view[QStringLiteral("contents")].toArray()[2].toString(), QStringLiteral("fare"));
    // The reset ran with its lamp test and sound, as the panel's button does.
    QCOMPARE(f.seam.waits.count(3000), 1);

    // The answer to a press already holds the state after it, so no second request is needed: stop
    // 4 gives 403 on display 3.
    r = press(port, "forward");
    QCOMPARE(r.json()[QStringLiteral("stop")].toInt(), 4);
    QCOMPARE(r.json()[QStringLiteral("fares")].toArray()[2].toString(), QStringLiteral("403"));
    QCOMPARE(press(port, "back").json()[QStringLiteral("stop")].toInt(), 3);

    r = press(port, "late-night");
    QVERIFY(r.json()[QStringLiteral("lateNight")].toBool());
    // The real check box has to follow too, or the window and the remote would disagree.
    QCOMPARE(frmCtl().Check2->value(), int16_t(1));
    r = press(port, "forward");
    // Back at stop 3, the step goes to stop 4 again, and the late-night fare is double: 2 x 403 =
    // 806.
    QCOMPARE(r.json()[QStringLiteral("fares")].toArray()[2].toString(), QStringLiteral("806"));
    // The same name switches it off again, so the later checks see plain fares.
    QVERIFY(!press(port, "late-night").json()[QStringLiteral("lateNight")].toBool());

    r = press(port, "backlight-on2");
    QCOMPARE(r.json()[QStringLiteral("backlight")].toInt(), 2);
    QCOMPARE(frmCtl().chosenBacklight(), 2);

    r = press(port, "clear");
    s = r.json();
    QVERIFY(s[QStringLiteral("cleared")].toBool());
    // The displays go blank while the stop is kept, which is what lets the second "clear" bring
    // the fares back.
    QCOMPARE(s[QStringLiteral("fares")].toArray()[5].toString(), QString());
    // While cleared the panel locks stepping; so does the remote.
    QVERIFY(!s[QStringLiteral("enabled")].toObject()[QStringLiteral("forward")].toBool());
    // A press on a locked button still gets an answer with the state, and the stop in it has not
    // moved from 4.
    QCOMPARE(press(port, "forward").json()[QStringLiteral("stop")].toInt(), 4);
    r = press(port, "clear");
    QVERIFY(!r.json()[QStringLiteral("cleared")].toBool());
    QCOMPARE(r.json()[QStringLiteral("fares")].toArray()[2].toString(), QStringLiteral("403"));

    // The state route answers the same as the last press.
    QCOMPARE(httpRequest(port, "GET", "/api/state").json(), r.json());
}

// On a board of 30 fare displays the state holds all thirty: what each
// reads, its ticket number and what the refresh wrote there.
void TstRemote::stateListsEveryDisplay() {
    // The fixture is built between the two calls, so it gets the board of 30. The default goes
    // back right after it, before any check can leave the function early, so that later tests are
    // not built on 30 displays.
    setFirstUseBoardModel(BoardModel{30});
    PanelFixture f;
    setFirstUseBoardModel(BoardModel{});
    f.writeRoute(1, simpleRoute(4));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    const quint16 port = panel.port();
    // Route and section are keyed without leading zeros here.
    for (const char *name : {"route", "1", "section", "2", "reset"})
        QCOMPARE(press(port, name).status, 200);
    const QJsonObject s = httpRequest(port, "GET", "/api/state").json();
    QCOMPARE(s[QStringLiteral("displays")].toInt(), 30);
    const QJsonArray fares = s[QStringLiteral("fares")].toArray();
    const QJsonArray labels = s[QStringLiteral("labels")].toArray();
    QCOMPARE(fares.size(), 30);
    QCOMPARE(labels.size(), 30);
    // Stop 2 gives 202 on display 2 and 230 on display 30, by the same stop times 100 plus
    // display.
    QCOMPARE(fares[1].toString(), QStringLiteral("202"));
    QCOMPARE(fares[29].toString(), QStringLiteral("230"));
    // The ticket numbers are full-width digits, so a comparison with an ASCII "30" would fail.
    QCOMPARE(labels[29].toString(), QStringLiteral("３０"));
    const QJsonObject view = s[QStringLiteral("stopView")].toObject();
    QCOMPARE(view[QStringLiteral("values")].toArray().size(), 30);
    QCOMPARE(view[QStringLiteral("values")].toArray()[29].toInt(), 230);
    // Display 1 shows no fare on this route, so the refresh leaves it alone, yet it keeps its
    // place in the array and the index still matches the display.
    QCOMPARE(view[QStringLiteral("contents")].toArray()[0].toString(), QStringLiteral("unchanged"));
    QCOMPARE(view[QStringLiteral("contents")].toArray()[29].toString(), QStringLiteral("fare"));
}

void TstRemote::pressNamesAreThePanelControls() {
    PanelFixture f;
    FrmCtl &c = frmCtl();
    // Compares pointers, so a name has to lead to the very button in the window and not to one
    // that looks or acts the same.
    const QList<QPair<QString, QAbstractButton *>> expected{
        {QStringLiteral("0"), c.CommandButton1[0]},      {QStringLiteral("9"), c.CommandButton1[9]},
        {QStringLiteral("route"), c.CommandButton1[10]}, {QStringLiteral("section"), c.CommandButton1[11]},
        {QStringLiteral("reset"), c.Command1[1]},        {QStringLiteral("forward"), c.Command2[1]},
        {QStringLiteral("back"), c.Command2[0]},         {QStringLiteral("tape-forward"), c.cmdTapeNext},
        {QStringLiteral("tape-back"), c.cmdTapeBack},    {QStringLiteral("tape-stop"), c.cmdTapeStop},
        {QStringLiteral("late-night"), c.Check2},        {QStringLiteral("clear"), c.Check1},
        {QStringLiteral("backlight-off"), c.Option4[0]}, {QStringLiteral("backlight-on1"), c.Option4[1]},
        {QStringLiteral("backlight-on2"), c.Option4[2]}};
    for (const auto &e : expected)
        QCOMPARE(remoteControl(c, e.first), e.second);
    const QStringList names = remoteButtonNames();
    // Ten digits, route, section, reset, forward, back, three for the tape, late-night, clear and
    // three for the backlight make 23. A new name has to be counted here and also needs a button
    // on the page, which pageIsServed checks.
    QCOMPARE(names.size(), 23);
    for (const QString &n : names)
        QVERIFY2(remoteControl(c, n), qPrintable(n));
    // Names match exactly and with case. "10" must not pass as an index into the keypad, where
    // position 10 is the route key.
    for (const QString &n :
         {QStringLiteral("10"), QStringLiteral("Reset"), QString(), QStringLiteral("tape-set")})
        QVERIFY(!remoteControl(c, n));
}

void TstRemote::badPresses_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    // An empty content type means that the request is sent without the header.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown name") << QByteArray("POST") << QByteArray("/api/press")
                                  << QByteArray("application/json") << QByteArray(R"({"button":"eject"})")
                                  << 400;
    QTest::newRow("bad json") << QByteArray("POST") << QByteArray("/api/press")
                              << QByteArray("application/json") << QByteArray(R"({"button":)") << 400;
    QTest::newRow("not an object") << QByteArray("POST") << QByteArray("/api/press")
                                   << QByteArray("application/json") << QByteArray(R"(["forward"])") << 400;
    QTest::newRow("name not a text") << QByteArray("POST") << QByteArray("/api/press")
                                     << QByteArray("application/json") << QByteArray(R"({"button":1})")
                                     << 400;
    // As a POST this still goes out with Content-Length: 0, so the server has a whole request to
    // refuse and does not wait for a body.
    QTest::newRow("empty body") << QByteArray("POST") << QByteArray("/api/press")
                                << QByteArray("application/json") << QByteArray() << 400;
    // The body is a valid press, so the content type alone is the reason for the refusal.
    QTest::newRow("form body") << QByteArray("POST") << QByteArray("/api/press") << QByteArray("text/plain")
                               << QByteArray(R"({"button":"forward"})") << 415;
    // A known path with the wrong method gives 405; a path that does not exist gives 404, as in
    // the last row.
    QTest::newRow("get a press") << QByteArray("GET") << QByteArray("/api/press") << QByteArray()
                                 << QByteArray() << 405;
    QTest::newRow("post the state") << QByteArray("POST") << QByteArray("/api/state")
                                    << QByteArray("application/json") << QByteArray("{}") << 405;
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/etc/passwd") << QByteArray()
                                  << QByteArray() << 404;
}

void TstRemote::badPresses() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    // Puts the panel at the first stop with stepping enabled, so a press that slipped through
    // would show.
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!contentType.isEmpty())
        headers.append({"Content-Type", contentType});
    const HttpReply r = httpRequest(panel.port(), method, target, headers, body);
    QCOMPARE(r.status, status);
    // The refusals answer in JSON too, with a text under "error"; a body that is no JSON would
    // give an empty object and fail here.
    QVERIFY(!r.json()[QStringLiteral("error")].toString().isEmpty());
    // StopIndex counts from 0 and the state's "stop" from 1, so index 0 is stop 1 and the step
    // below reports 2.
    QCOMPARE(routeState().StopIndex, int16_t(0));
    // The server goes on answering.
    QCOMPARE(press(panel.port(), "forward").json()[QStringLiteral("stop")].toInt(), 2);
}

void TstRemote::pressWaitsForThePressUnderWay() {
    PanelFixture f;
    HookSeam seam;
    seam.runEvents = true;
    // Replaces the fixture's seam by a local one, which therefore has to be taken out again before
    // this function ends.
    setSeam(&seam);
    f.writeRoute(7, simpleRoute(5));
    FrmCtl &c = frmCtl();
    // Route 7, section 1, keyed straight on the panel: 10 is the route key and 11 the section key.
    // Just the reset and the step go through the server.
    c.CommandButton1_Click(10);
    c.CommandButton1_Click(7);
    c.CommandButton1_Click(11);
    c.CommandButton1_Click(1);
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));

    // Both connections are made before the reset starts, so the hook has to do no more than write.
    QTcpSocket first, second;
    QVERIFY(connectLoopback(first, panel.port()));
    QVERIFY(connectLoopback(second, panel.port()));
    // A step pressed while the reset lets events run (before its lamp test)
    // must not run inside it: stepping is not even enabled yet there.
    int stopSeenInReset = -1;
    // Set after the keys above, so none of them can use up the hook; the first events after this
    // point come with the reset.
    seam.onDoEvents = [&] {
        second.write(requestBytes("POST", "/api/press", {{"Content-Type", "application/json"}},
                                  R"({"button":"forward"})"));
        // Runs the event loop inside the reset, long enough for the server to read the second
        // request. A server that acted on it at once would step here.
        QTest::qWait(300);
        stopSeenInReset = routeState().StopIndex;
    };
    first.write(
        requestBytes("POST", "/api/press", {{"Content-Type", "application/json"}}, R"({"button":"reset"})"));
    // The reset runs inside this call: waiting for the answer runs the event loop, in which the
    // server reads the request, and the hook runs nested in that.
    const HttpReply reset = readReply(first);
    QCOMPARE(reset.status, 200);
    QCOMPARE(stopSeenInReset, 0);
    // The reset's answer shows stop 1, so it was taken before the waiting step ran; the step's own
    // answer then shows 2.
    QCOMPARE(reset.json()[QStringLiteral("stop")].toInt(), 1);
    const HttpReply step = readReply(second);
    QCOMPARE(step.status, 200);
    QCOMPARE(step.json()[QStringLiteral("stop")].toInt(), 2);
    setSeam(&f.seam);
}

void TstRemote::pressDuringBlockingWaitWaits() {
    PanelFixture f;
    HookSeam seam;
    // runEvents is left at its default here; this test depends on the blocking wait.
    setSeam(&seam);
    f.writeRoute(3, simpleRoute(5));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    QTcpSocket client;
    QVERIFY(connectLoopback(client, panel.port()));
    // A step sent while the reset's lamp test blocks is not read during the
    // wait; it runs once the reset lets events run again (at its refresh, as
    // a click queued meanwhile would), with stepping enabled by then.
    seam.onBlockingWait = [&] {
        client.write(requestBytes("POST", "/api/press", {{"Content-Type", "application/json"}},
                                  R"({"button":"forward"})", panel.port()));
        // No event loop runs during the wait, so without the flush the request would stay in the
        // client's own buffer until after it.
        client.flush();
    };
    // The reset starts on the panel itself, so the server has no press of its own under way when
    // the step comes in.
    f.resetWithKeypad(QStringLiteral("3"), QStringLiteral("1"));
    // Index 0 right after the wait shows that the step had not run by then, and that the hooked
    // wait took place at all.
    QCOMPARE(seam.stopAfterWait, 0);
    const HttpReply step = readReply(client);
    QCOMPARE(step.status, 200);
    QCOMPARE(step.json()[QStringLiteral("stop")].toInt(), 2);
    setSeam(&f.seam);
}

void TstRemote::modalDialogRefusesPresses() {
    PanelFixture f;
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    QDialog dialog(&frmCtl());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // Showing the dialog is not enough: the refusal depends on the modal widget being active, so
    // the test waits for that.
    QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
    const HttpReply r = press(panel.port(), "5");
    QCOMPARE(r.status, 409);
    // The digit would appear on this display, so its being empty shows that the press was dropped
    // and not just answered with 409.
    QCOMPARE(frmCtl().Label2[2]->text(), QString());
    // Reading goes on meanwhile.
    QCOMPARE(httpRequest(panel.port(), "GET", "/api/state").status, 200);
    dialog.close();
    // Waits for the modal state to end, or the next press could still be refused.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(press(panel.port(), "5").status, 200);
    // A single 5 means that the refused press was not kept for later; otherwise two would show.
    QCOMPARE(frmCtl().Label2[2]->text(), QStringLiteral("5"));
}

void TstRemote::pictureIsTheWindow() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    HttpReply r = httpRequest(panel.port(), "GET", "/board.png");
    QCOMPARE(r.status, 200);
    // The headers are lowered as a whole, so neither the name nor the value depends on case.
    QVERIFY(r.headers.toLower().contains("content-type: image/png"));
    QImage shot = pictureOf(r);
    QCOMPARE(shot.size(), QSize(518, 240));
    // Compared pixel by pixel with a fresh grab of the window. Nothing may change between the
    // request and the grab, so no press comes in between.
    QCOMPARE(shot, form1().grab().toImage().convertToFormat(QImage::Format_RGB32));
    // A step changes the picture.
    press(panel.port(), "forward");
    // Guards against a picture that is made once and then served again.
    QVERIFY(pictureOf(httpRequest(panel.port(), "GET", "/board.png")) != shot);
    // Zoomed, it is the zoomed window.
    form1().setZoom(2);
    shot = pictureOf(httpRequest(panel.port(), "GET", "/board.png"));
    // Twice 518 x 240 in both directions: the picture has the pixels of the zoomed window and is
    // not scaled back.
    QCOMPARE(shot.size(), QSize(1036, 480));
    QCOMPARE(shot, form1().grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TstRemote::pageIsServed() {
    PanelFixture f;
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    const HttpReply r = httpRequest(panel.port(), "GET", "/");
    QCOMPARE(r.status, 200);
    QVERIFY(r.headers.toLower().contains("content-type: text/html; charset=utf-8"));
    const QString page = QString::fromUtf8(r.body);
    // Every press name has its button, with the panel's caption.
    for (const QString &name : remoteButtonNames())
        QVERIFY2(page.contains(QStringLiteral("data-button=\"%1\"").arg(name)), qPrintable(name));
    for (const QString &caption :
         {QStringLiteral("系統"), QStringLiteral("区間"), QStringLiteral("リセット"),
          QStringLiteral("データ送り"), QStringLiteral("データ戻し"), QStringLiteral("深夜料金"),
          QStringLiteral("表示消去"), QStringLiteral("バックライト")})
        QVERIFY2(page.contains(caption), qPrintable(caption));
    // Nothing is fetched from elsewhere.
    QVERIFY(!page.contains(QStringLiteral("http://")));
    // With the other two checks this keeps the page usable on a network without internet access.
    QVERIFY(!page.contains(QStringLiteral("https://")));
    QVERIFY(!page.contains(QStringLiteral("//cdn")));
}

void TstRemote::webSocketPushes() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    RemotePanel::Limits limits;
    // A short interval keeps the waits below short. The limits are set before start, as in the
    // other tests that change them.
    limits.pushIntervalMs = 20;
    panel.setLimits(limits);
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, true));
    const QString base = QStringLiteral("ws://127.0.0.1:%1/ws").arg(panel.port());

    // Without the token there is no WebSocket either.
    QWebSocket refused;
    refused.open(QUrl(base));
    // A refusal brings no state to wait for, so the test allows a fixed half second in which a
    // wrongly accepted socket would have connected.
    QTest::qWait(500);
    QVERIFY(refused.state() != QAbstractSocket::ConnectedState);
    QCOMPARE(panel.pushClients(), 0);

    QWebSocket ws;
    QList<QJsonObject> states;
    QList<QImage> pictures;
    // The state comes as a text message and the picture as a binary one, which is how a client
    // tells them apart.
    connect(&ws, &QWebSocket::textMessageReceived, this,
            [&](const QString &m) { states.append(QJsonDocument::fromJson(m.toUtf8()).object()); });
    connect(&ws, &QWebSocket::binaryMessageReceived, this,
            [&](const QByteArray &m) { pictures.append(QImage::fromData(m, "PNG")); });
    // A WebSocket opened from a page cannot set an Authorization header, so the token goes in the
    // query.
    ws.open(QUrl(base + QStringLiteral("?token=") + panel.token()));
    // On connecting: the state and the picture as they are.
    QTRY_VERIFY(!states.isEmpty() && !pictures.isEmpty());
    QCOMPARE(states.last()[QStringLiteral("stop")].toInt(), 1);
    QCOMPARE(pictures.last().size(), QSize(518, 240));
    QCOMPARE(panel.pushClients(), 1);

    // A press on the panel itself (not through the server) is pushed too.
    const qsizetype picturesBefore = pictures.size();
    // Command2[1] is "forward" in the table of press names. Clicking it directly means that the
    // server has to notice the change by itself.
    frmCtl().Command2[1]->click();
    QTRY_COMPARE(states.last()[QStringLiteral("stop")].toInt(), 2);
    QTRY_VERIFY(pictures.size() > picturesBefore);
    // Nothing is pushed when nothing changes.
    QTest::qWait(300);
    const qsizetype statesNow = states.size(), picturesNow = pictures.size();
    QTest::qWait(400);
    QCOMPARE(states.size(), statesNow);
    QCOMPARE(pictures.size(), picturesNow);

    press(panel.port(), "backlight-on1", panel.token().toUtf8());
    QTRY_COMPARE(states.last()[QStringLiteral("backlight")].toInt(), 1);
    ws.close();
    // A client that has gone has to leave the count, or closed viewers would go on taking up room.
    QTRY_COMPARE(panel.pushClients(), 0);
}

void TstRemote::badClientsAreDropped() {
    PanelFixture f;
    RemotePanel panel;
    RemotePanel::Limits limits;
    // Short deadlines let the slow client below be dropped within the test's own 5 seconds.
    limits.headerTimeoutMs = limits.requestTimeoutMs = 300;
    limits.maxConnections = 4;
    panel.setLimits(limits);
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    const quint16 port = panel.port();

    // A huge body: refused once the limit is reached, never read whole (the
    // answer may be lost when the connection is reset with the body unread).
    {
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        s.write("POST /api/press HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Content-Length: 50000000\r\n\r\n");
        // Eight chunks of 1 MiB make 8388608 bytes, well under the 50000000 announced. The request
        // is never complete, so the server has to refuse it before the end.
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 8; ++i)
            s.write(chunk);
        const HttpReply r = readReply(s);
        QVERIFY2(r.status == 413 || r.status == 0, qPrintable(QString::number(r.status)));
        // The connection has to close as well; the rest of the body would otherwise be taken for
        // the next request.
        QTRY_VERIFY(s.state() != QAbstractSocket::ConnectedState);
    }
    // A client that stops half-way through its request is dropped.
    QTcpSocket slow;
    QVERIFY(connectLoopback(slow, port));
    // Stops inside the Host line, so the header block has no end and the deadline alone can drop
    // the client.
    slow.write("GET /api/state HTTP/1.1\r\nHost: 12");
    QTRY_VERIFY_WITH_TIMEOUT(slow.state() != QAbstractSocket::ConnectedState, 5000);
    // Garbage is not a request.
    {
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        // The blank line at the end completes the header block, so the server need not wait for
        // more before turning it down.
        s.write(QByteArray(300, '\x01') + "\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(s.state() != QAbstractSocket::ConnectedState, 5000);
    }
    // After all three clients the server still takes an ordinary request.
    QCOMPARE(httpRequest(port, "GET", "/api/state").status, 200);

    // A connection beyond the limit frees a slot by dropping the oldest
    // connection that has made no whole request; the one that has, and the
    // newer ones, stay and are served. No deadline runs out meanwhile.
    RemotePanel crowded;
    // Ten minutes, so that a dropped connection in this part can come from the limit of 4 and not
    // from a deadline.
    limits.headerTimeoutMs = limits.requestTimeoutMs = 600000;
    crowded.setLimits(limits);
    QVERIFY(crowded.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    // QTcpSocket cannot be copied or moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectLoopback(*held.back(), crowded.port()));
        // The first connection makes a whole request and stays open. That takes it out of the
        // choice although it is the oldest, and leaves number 1 as the oldest without a request.
        if (i == 0) {
            held.back()->write(requestBytes("GET", "/api/state"));
            QCOMPARE(readReply(*held.back()).status, 200);
        }
    }
    QElapsedTimer t;
    t.start();
    // This is the fifth connection against a limit of 4; it must be served, not turned away.
    QCOMPARE(httpRequest(crowded.port(), "GET", "/api/state").status, 200);
    QTRY_VERIFY(held[1]->state() != QAbstractSocket::ConnectedState);
    QVERIFY(t.elapsed() < 5000);
    for (size_t i : {size_t(0), size_t(2), size_t(3)}) {
        QCOMPARE(held[i]->state(), QAbstractSocket::ConnectedState);
        // A connected state on the client's side can lag behind the server, so each one left is
        // also made to answer.
        held[i]->write(requestBytes("GET", "/api/state"));
        QCOMPARE(readReply(*held[i]).status, 200);
    }
}

void TstRemote::commandLine_data() {
    // Rows that fail leave the remaining columns blank; commandLine() does not read them.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("zoom"); // 0: not given
    QTest::addColumn<QString>("remote");
    QTest::addColumn<bool>("token");
    QTest::newRow("nothing") << QStringList{} << true << 0 << QString() << false;
    QTest::newRow("zoom") << QStringList{"--zoom", "2"} << true << 2 << QString() << false;
    QTest::newRow("zoom with =") << QStringList{"--zoom=4"} << true << 4 << QString() << false;
    // 4 is accepted and 5 is not, so the two rows mark the upper end of the range.
    QTest::newRow("zoom too big") << QStringList{"--zoom", "5"} << false << 0 << QString() << false;
    QTest::newRow("zoom not a number") << QStringList{"--zoom", "big"} << false << 0 << QString() << false;
    QTest::newRow("zoom missing") << QStringList{"--zoom"} << false << 0 << QString() << false;
    QTest::newRow("remote port") << QStringList{"--remote", "8080"} << true << 0 << "8080" << false;
    QTest::newRow("remote with token")
        << QStringList{"--remote", "[::1]:80", "--remote-token"} << true << 0 << "[::1]:80" << true;
    // "off" is passed on as text; applyLaunchOptions is what acts on it.
    QTest::newRow("remote off") << QStringList{"--remote=off"} << true << 0 << "off" << false;
    QTest::newRow("remote bad") << QStringList{"--remote", "here"} << false << 0 << QString() << false;
    // Options the program does not know are left for the toolkit, so the parser must not call them
    // errors, and must still find its own after them.
    QTest::newRow("toolkit options pass")
        << QStringList{"-platform", "offscreen", "--zoom", "3"} << true << 3 << QString() << false;
}

void TstRemote::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    LaunchOptions o;
    QString error;
    // The first entry is the program name, as in argv, which the parser does not treat as an
    // option.
    QCOMPARE(parseLaunchOptions(QStringList{QStringLiteral("K73")} + args, o, error), ok);
    // An error text has to come with a failure and must stay empty on success.
    QCOMPARE(error.isEmpty(), ok);
    if (!ok)
        return;
    QFETCH(int, zoom);
    QFETCH(QString, remote);
    QFETCH(bool, token);
    // The optionals tell "not given" apart from a value; 0 and an empty text stand for it in the
    // rows.
    QCOMPARE(o.zoom.value_or(0), zoom);
    QCOMPARE(o.remote.value_or(QString()), remote);
    QCOMPARE(o.remoteToken, token);
}

void TstRemote::tokenOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("mode");
    QTest::newRow("a token per start") << QStringList{"--remote-token"} << true << QString();
    QTest::newRow("keep") << QStringList{"--remote-token", "keep"} << true << "keep";
    QTest::newRow("new with =") << QStringList{"--remote-token=new"} << true << "new";
    QTest::newRow("show") << QStringList{"--remote", "8080", "--remote-token", "show"} << true << "show";
    // The word after --remote-token is optional, so one that begins another option must be left to
    // be parsed as such.
    QTest::newRow("a later option is not a mode")
        << QStringList{"--remote-token", "--zoom", "2"} << true << QString();
    // After "=" the word surely belongs to the option, so an unknown one is an error and not
    // something to pass over.
    QTest::newRow("unknown mode with =") << QStringList{"--remote-token=forever"} << false << QString();
}

void TstRemote::tokenOptions() {
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QString, mode);
    LaunchOptions o;
    QString error;
    QCOMPARE(parseLaunchOptions(QStringList{QStringLiteral("K73")} + args, o, error), ok);
    if (!ok)
        return;
    // All rows that parse ask for a token; they differ in the mode alone.
    QVERIFY(o.remoteToken);
    QCOMPARE(o.remoteTokenMode, mode);
}

void TstRemote::lastingTokenLastsUntilReplaced() {
    QTemporaryDir config;
    // The settings and the token are looked up below this directory, so the test points it at a
    // temporary one and leaves the user's own files alone. The guard puts the variable back on any
    // way out, a failed check included.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", saved); });
    QVERIFY(lastingTokenPath().startsWith(config.path()));
    // The token has a file of its own, apart from the display settings, so its permissions can be
    // narrower than theirs.
    QVERIFY(!lastingTokenPath().endsWith(QStringLiteral("display.ini")));

    // One start of the program: its panel, its token and what it printed.
    struct Start {
        // The panel serves for as long as the Start lives, so each block below ends its server
        // before the next one starts.
        std::unique_ptr<RemotePanel> panel;
        // Copied out, so it can still be compared after the panel is gone.
        QString token;
        QString printed;
    };
    auto start = [](const QString &mode, bool withAddress) {
        Start s;
        LaunchOptions o;
        // Without an address the start relies on the one that an earlier start stored.
        if (withAddress)
            o.remote = QStringLiteral("127.0.0.1:0");
        // A null mode stands for a start without the token option, so what was stored before
        // decides.
        o.remoteToken = !mode.isNull();
        o.remoteTokenMode = mode;
        // applyLaunchOptions hands over a plain pointer that the caller owns, and null when no
        // server runs; unique_ptr takes both.
        s.printed = printedBy([&] { s.panel.reset(applyLaunchOptions(o)); });
        if (s.panel)
            s.token = s.panel->token();
        return s;
    };
    PanelFixture f;
    QString first;
    {
        // Made at the first start, printed, and kept owner-only.
        Start s = start(QStringLiteral("keep"), true);
        QVERIFY(s.panel);
        first = s.token;
        QCOMPARE(first.size(), 32);
        QVERIFY2(s.printed.contains(first), qPrintable(s.printed));
        QCOMPARE(permissionsOf(lastingTokenPath()), mode_t(0600));
        // What is on disk is what the server uses, so the next start can find it.
        QCOMPARE(storedLastingToken(), first);
        // Every header form carries it.
        const QByteArray t = first.toUtf8();
        QCOMPARE(httpRequest(s.panel->port(), "GET", "/api/state", {{"X-Api-Key", t}}).status, 200);
        QCOMPARE(httpRequest(s.panel->port(), "GET", "/api/state", {{"Authorization", "Bearer " + t}}).status,
                 200);
        // The same header with a wrong value is refused, so it is the value that counts and not
        // the header's presence.
        QCOMPARE(httpRequest(s.panel->port(), "GET", "/api/state", {{"X-Api-Key", "nope"}}).status, 403);
    }
    {
        // The next start keeps it without printing it.
        Start s = start(QString(), false);
        // No option is given at all: both the address and the keeping of the token come from the
        // first start.
        QVERIFY(s.panel);
        QCOMPARE(s.token, first);
        QVERIFY2(!s.printed.contains(first), qPrintable(s.printed));
        // The output names the option that reveals the token, since it is not printed again by
        // itself.
        QVERIFY2(s.printed.contains(QStringLiteral("--remote-token show")), qPrintable(s.printed));
        QCOMPARE(press(s.panel->port(), "1", first.toUtf8()).status, 200);
    }
    {
        Start s = start(QStringLiteral("show"), false);
        // "show" prints the stored token and leaves it as it is.
        QCOMPARE(s.token, first);
        QVERIFY2(s.printed.contains(first), qPrintable(s.printed));
    }
    QString second;
    {
        // Replaced: the old one no longer opens anything.
        Start s = start(QStringLiteral("new"), false);
        second = s.token;
        QCOMPARE(second.size(), 32);
        QVERIFY(second != first);
        QVERIFY2(s.printed.contains(second), qPrintable(s.printed));
        // The file has to change together with the running server, or the old token would return
        // at the next start.
        QCOMPARE(storedLastingToken(), second);
        QCOMPARE(permissionsOf(lastingTokenPath()), mode_t(0600));
        QCOMPARE(httpRequest(s.panel->port(), "GET", "/api/state", {{"X-Api-Key", first.toUtf8()}}).status,
                 403);
    }
    {
        // A token per start again: a fresh one each time, the lasting one untouched.
        Start a = start(QStringLiteral(""), true);
        // Ended before the next start; its token stays in a.token.
        a.panel.reset();
        Start b = start(QStringLiteral(""), false);
        QCOMPARE(a.token.size(), 32);
        QVERIFY(a.token != b.token && a.token != second && b.token != second);
        QVERIFY2(b.printed.contains(b.token), qPrintable(b.printed));
        // The per-start tokens are not written to the token's file, so a later "keep" can still
        // use it.
        QCOMPARE(storedLastingToken(), second);
    }
    // A token file others may read is narrowed to its owner before use.
    QVERIFY(
        QFile::setPermissions(lastingTokenPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // Reading the token is what narrows the file, so the permissions are checked after this call.
    QCOMPARE(storedLastingToken(), second);
    QCOMPARE(permissionsOf(lastingTokenPath()), mode_t(0600));
    // A damaged one is replaced by a new one.
    writeFile(lastingTokenPath(), QByteArray("not a token"));
    const LastingToken fresh = lastingToken();
    // created tells a new token from one that was found, and the start-up messages above differ in
    // the same way.
    QVERIFY(fresh.created);
    QCOMPARE(fresh.token.size(), 32);
}

void TstRemote::tenViewersAndMore() {
    // The live board has room for ten viewers and more, apart from the
    // connection slots of the requests.
    PanelFixture f;
    RemotePanel panel;
    RemotePanel::Limits limits;
    // Far below the number of viewers, so if they took up request slots the fifth one would
    // already fail.
    limits.maxConnections = 4;
    panel.setLimits(limits);
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    // Read from the default limits, since the test leaves this one as it is; the loops below
    // follow it.
    QCOMPARE(limits.maxWebSockets >= 10, true);
    std::vector<std::unique_ptr<QTcpSocket>> viewers;
    for (int i = 0; i < limits.maxWebSockets; ++i) {
        viewers.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(connectLoopback(*viewers.back(), panel.port()));
        QCOMPARE(webSocketHandshake(*viewers.back(), panel.port()).status, 101);
    }
    // The client can see its 101 before the server has counted it, hence the wait.
    QTRY_COMPARE(panel.pushClients(), limits.maxWebSockets);
    // An ordinary request is still served with all viewer places taken.
    QCOMPARE(httpRequest(panel.port(), "GET", "/api/state").status, 200);
    // Beyond the cap a socket is refused; the viewers stay.
    QTcpSocket extra;
    QVERIFY(connectLoopback(extra, panel.port()));
    // The connection itself is accepted and the refusal comes as an HTTP answer, so a client can
    // tell a full board from a dead server.
    QCOMPARE(webSocketHandshake(extra, panel.port()).status, 503);
    QCOMPARE(panel.pushClients(), limits.maxWebSockets);
}

void TstRemote::userSettingsKeepZoomAndRemote() {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", saved); });
    QVERIFY(displaySettingsPath().startsWith(config.path()));
    // Nothing is stored in the new directory yet, so this is the default.
    QCOMPARE(storedZoom(), 1);
    {
        PanelFixture f;
        LaunchOptions o;
        o.zoom = 2;
        o.remote = QStringLiteral("127.0.0.1:0");
        std::unique_ptr<RemotePanel> panel(applyLaunchOptions(o));
        QVERIFY(panel);
        // Loopback and no token option, so the server is open, as the token rule has it.
        QVERIFY(panel->token().isEmpty());
        // The command line's zoom, as far as it fits the screen beside the
        // panel, for this start only.
        QCOMPARE(form1().zoom(), std::min(2, form1().largestZoom()));
        QCOMPARE(storedZoom(), 1);
        // A zoom key is kept (on a screen where the zoom has room).
        form1().setZoomPlace({});
        form1().setZoom(2);
        form1().activateWindow();
        // Key events go to the active window, so the shortcut is sent after it has become active.
        QVERIFY(QTest::qWaitForWindowActive(&form1()));
        QTest::keyClick(&form1(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(form1().zoom(), 3);
        // From 2 to 3 by the key, and the new value is stored at once, not at the end of the
        // program.
        QCOMPARE(storedZoom(), 3);
        QCOMPARE(httpRequest(panel->port(), "GET", "/api/state").status, 200);
    }
    {
        // The next start without options takes the kept zoom, as far as it
        // fits.
        PanelFixture f;
        // Empty options still start a server, since the address was kept by the first start.
        std::unique_ptr<RemotePanel> panel(applyLaunchOptions({}));
        QCOMPARE(form1().zoom(), std::min(3, form1().largestZoom()));
        QVERIFY(panel);
        // The address is kept as it was given, with port 0, and not with the port that the system
        // chose for that start.
        QCOMPARE(storedRemote().endpoint, QStringLiteral("127.0.0.1:0"));
    }
    {
        PanelFixture f;
        LaunchOptions o;
        o.remote = QStringLiteral("off");
        // "off" starts no server and also clears the stored address, so the following starts have
        // none either.
        QVERIFY(!applyLaunchOptions(o));
        QCOMPARE(storedRemote().endpoint, QString());
    }
    // A damaged setting falls back to the defaults.
    QSettings(displaySettingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("Board/Zoom"), QStringLiteral("huge"));
    // The temporary QSettings writes its file when it is destroyed at the end of the statement, so
    // the functions below read the damaged values. "::" has no port and is no valid endpoint.
    QSettings(displaySettingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("Remote/Address"), QStringLiteral("::"));
    QCOMPARE(storedZoom(), 1);
    QCOMPARE(storedRemote().endpoint, QString());
}

// Supplies main() with the application object that the windows need. The .moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstRemote)
#include "tst_remote.moc"
