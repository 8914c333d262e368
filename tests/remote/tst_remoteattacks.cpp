// Attacks on the remote panel's server on loopback, one table: what a web
// page or a single client tried, and what the server must do instead. Each
// row runs against a fresh server with small limits, so that every bound is
// reached quickly and no row waits for a deadline to run out.

#include "app/panelfixture.h"
#include "remote/remoteclient.h"

#include "fare/farefile.h"
#include "remote/remotepanel.h"
#include "remote/remotestate.h"

#include <QEventLoop>
#include <QJsonArray>

using namespace k73;
using namespace k73::test;

namespace {

// Each value is one row in attacks_data() and one case in attacks(). The switch has no default, so
// a value with a row but no case would pass after merely starting the server.
enum class Attack {
    PingFlood,
    ForeignHost,
    ForeignOrigin,
    Slowloris,
    ConnectionBurst,
    Pipelined,
    UpgradeWithoutConnection,
    PipelinedBurstOver64K,
    ResetOfMissingRoute,
    UnmaskedFrame,
    SilentSocket,
};

// A message box that stays open (running events, as a real one does) until
// the test's hook returns.
class OpenBoxSeam : public ScriptedSeam {
  public:
    // Called from inside messageBox() for the first box after it is set, then empty again; set it
    // anew for another box.
    std::function<void()> whileOpen;
    // The texts of the boxes in the order they opened. A text is added before the hook runs, so
    // the hook can already see it.
    QStringList shown;
    MsgAnswer messageBox(QWidget *owner, const MessageRequest &request) override {
        shown.append(request.text);
        // The hook is taken out of the member before it is called. It may run events, and a second
        // box opened by them finds whileOpen empty instead of running the hook again.
        if (whileOpen)
            std::exchange(whileOpen, {})();
        return ScriptedSeam::messageBox(owner, request);
    }
};

// Starts from the defaults and changes only what the rows need. maxRequestBytes keeps its default,
// and the 64 KiB row works out its burst from it.
RemotePanel::Limits smallLimits() {
    RemotePanel::Limits l;
    l.maxConnections = 8;
    l.maxWebSockets = 4;
    // One batch of the ping flood, 512 pings of 125 bytes, calls for 512 * 127 = 65024 bytes of
    // pongs, so about four unread batches fill this once the system's own buffers are full.
    l.maxBacklogBytes = 256 * 1024;
    // Long deadlines: only the rule under test may save the server.
    l.headerTimeoutMs = l.requestTimeoutMs = 600000;
    // The sockets' own deadlines short, to see them run out.
    l.webSocketAuthMs = l.webSocketQuietMs = 300;
    return l;
}

} // namespace

// Lets the enum travel in a QVariant from addColumn() to QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Attack)

class TstRemoteAttacks : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test pairs the two slots by name: the one ending in _data fills the table, then attacks()
    // runs once for each row.
    void attacks_data();
    void attacks();
};

void TstRemoteAttacks::attacks_data() {
    // The column's name must be the name of the variable in QFETCH, which looks it up by that
    // text.
    QTest::addColumn<Attack>("attack");
    QTest::newRow("ping flood without reading: unsent bytes stay bounded, the client is dropped")
        << Attack::PingFlood;
    QTest::newRow("foreign Host without a token: 403, nothing read or pressed") << Attack::ForeignHost;
    QTest::newRow("foreign Origin on a WebSocket: refused, with or without the token")
        << Attack::ForeignOrigin;
    QTest::newRow("slowloris: legitimate requests are answered") << Attack::Slowloris;
    QTest::newRow("connection burst: legitimate requests are answered") << Attack::ConnectionBurst;
    QTest::newRow("pipelined requests: answered in order, each after the one before")
        << Attack::Pipelined;
    QTest::newRow("Upgrade without Connection: Upgrade: 400 at once") << Attack::UpgradeWithoutConnection;
    QTest::newRow("a burst of whole requests over 64 KiB: every one answered")
        << Attack::PipelinedBurstOver64K;
    QTest::newRow("a reset of a route with no file: 422 while the panel's box is open")
        << Attack::ResetOfMissingRoute;
    QTest::newRow("an unmasked client frame: the socket is closed") << Attack::UnmaskedFrame;
    QTest::newRow("sockets that stay silent: the page's without its token, a viewer that answers no ping")
        << Attack::SilentSocket;
}

// Builds the server, then plays the row's client against it. A failed QVERIFY or QCOMPARE returns
// from here at once, so all cleaning up is left to destructors.
void TstRemoteAttacks::attacks() {
    QFETCH(Attack, attack);
    PanelFixture f;
    // The order of these locals matters. They go in reverse: the panel first, then the guard puts
    // the fixture's seam back, and only then is this one destroyed, so the program is not left
    // with a seam that is gone.
    OpenBoxSeam seam;
    setSeam(&seam);
    auto restore = qScopeGuard([&] { setSeam(&f.seam); });
    f.writeRoute(1, simpleRoute(4));
    RemotePanel panel;
    const RemotePanel::Limits limits = smallLimits();
    // Set before start(), so that the first connection already meets the small limits.
    panel.setLimits(limits);
    // Port 0 lets the system pick a free one, read back through port(). The last argument is false
    // for a server that asks for no token, which is why plain requests below expect 200.
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    const quint16 port = panel.port();
    const QByteArray self = "127.0.0.1:" + QByteArray::number(port);
    // Returns the status instead of checking it: a QCOMPARE in here would leave only the lambda,
    // not the test.
    auto legitimate = [&] { return httpRequest(port, "GET", "/api/state", {}, {}).status; };

    switch (attack) {
    case Attack::PingFlood: {
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        QCOMPARE(webSocketHandshake(s, port).status, 101);
        // Without this wait the loop below could see no push client yet, end before sending
        // anything, and the final check for 0 clients would pass for nothing.
        QTRY_COMPARE(panel.pushClients(), 1);
        // From now on the client reads nothing.
        s.setReadBufferSize(1);
        QByteArray pings;
        // 125 bytes is the most a control frame may carry. With a 2 byte header and a 4 byte mask
        // each ping is 131 bytes, the batch 67072.
        for (int i = 0; i < 512; ++i)
            pings += clientFrame(0x9, QByteArray(125, 'p'));
        qint64 sent = 0;
        qint64 mostUnsent = 0;
        QElapsedTimer t;
        t.start();
        // A server that keeps its bound ends this by dropping the client. The 256 MiB and the 60
        // seconds only stop the loop when it does not, and the check for 0 clients then fails.
        while (s.state() == QAbstractSocket::ConnectedState && panel.pushClients() > 0 &&
               sent < 256 * 1024 * 1024 && t.elapsed() < 60000) {
            // Holds back while 1 MiB waits on the client's side, so that the test's own memory
            // does not grow when the server stops reading.
            if (s.bytesToWrite() < 1024 * 1024) {
                s.write(pings);
                sent += pings.size();
            }
            // The client socket sends from the event loop; without this wait the pings would stay
            // in its buffer.
            QTest::qWait(1);
            mostUnsent = std::max(mostUnsent, panel.unsentBytes());
        }
        QCOMPARE(panel.pushClients(), 0);
        QVERIFY2(mostUnsent <= limits.maxBacklogBytes,
                 qPrintable(QStringLiteral("%1 bytes unsent").arg(mostUnsent)));
        QCOMPARE(legitimate(), 200);
        break;
    }
    case Attack::ForeignHost: {
        // A page whose name was pointed at this machine sends its own name.
        for (const QByteArray &host :
             {QByteArray("evil.example:") + QByteArray::number(port), QByteArray("evil.example"),
              QByteArray("127.0.0.1.evil.example"), QByteArray("localhost.evil.example:80"),
              QByteArray("[::1].evil"), QByteArray("127.0.0.2"), QByteArray("")}) {
            // A read of the state, the picture, the page and a press, so that the rule is seen to
            // hold for every kind of request here and not just for the API.
            for (const QByteArray &request :
                 {requestWithHost("GET", "/api/state", host), requestWithHost("GET", "/board.png", host),
                  requestWithHost("GET", "/", host),
                  requestWithHost("POST", "/api/press", host, {{"Content-Type", "application/json"}},
                                  R"({"button":"backlight-on2"})")}) {
                QTcpSocket s;
                QVERIFY(connectLoopback(s, port));
                s.write(request);
                const HttpReply r = readReply(s);
                QVERIFY2(r.status == 403, (host + " " + QByteArray::number(r.status)).constData());
                // The state names its "route", so a refusal that carried the state along would
                // show here.
                QVERIFY(!r.body.contains("route"));
            }
            QTcpSocket ws;
            QVERIFY(connectLoopback(ws, port));
            QCOMPARE(webSocketHandshake(ws, port, {{"Host", host}}).status, 403);
        }
        // A 403 alone does not prove that the press was ignored. Those above asked for a
        // backlight, and the choice must still be 0.
        QCOMPARE(frmCtl().chosenBacklight(), 0);
        // This machine's own names are answered, with or without the port.
        for (const QByteArray &host :
             {QByteArray("localhost"), QByteArray("LOCALHOST:") + QByteArray::number(port),
              QByteArray("127.0.0.1"), self, QByteArray("[::1]"), QByteArray("[::1]:") + QByteArray::number(port)}) {
            QTcpSocket s;
            QVERIFY(connectLoopback(s, port));
            s.write(requestWithHost("GET", "/api/state", host));
            QVERIFY2(readReply(s).status == 200, host.constData());
        }
        break;
    }
    case Attack::ForeignOrigin: {
        // A second server beside the first, on its own port, because panel was started without a
        // token.
        RemotePanel withToken;
        withToken.setLimits(limits);
        QVERIFY(withToken.start({QHostAddress(QHostAddress::LocalHost), 0}, true));
        const QByteArray token = withToken.token().toUtf8();
        // An empty origin means that no Origin header is sent at all, which differs from the text
        // "null".
        struct Case {
            RemotePanel *server;
            QByteArray origin;
            QByteArray target;
            int status;
        };
        auto own = [](RemotePanel &p) { return "http://127.0.0.1:" + QByteArray::number(p.port()); };
        const QList<Case> cases{
            // Another local port, another name for this machine, a file.
            {&panel, "http://127.0.0.1:" + QByteArray::number(port + 1), "/ws", 403},
            {&panel, "http://localhost:" + QByteArray::number(port), "/ws", 403},
            {&panel, "null", "/ws", 403},
            {&panel, "https://127.0.0.1:" + QByteArray::number(port), "/ws", 403},
            {&panel, "http://evil.example", "/ws", 403},
            // Credentials do not make another origin the server's own.
            {&withToken, "http://127.0.0.1:" + QByteArray::number(port), "/ws?token=" + token, 403},
            {&withToken, "null", "/ws?token=" + token, 403},
            // The server's own page, and a program that sends no origin.
            {&panel, own(panel), "/ws", 101},
            {&withToken, own(withToken), "/ws?token=" + token, 101},
            {&withToken, QByteArray(), "/ws?token=" + token, 101},
            {&withToken, QByteArray(), "/ws", 403},
        };
        for (const Case &c : cases) {
            QTcpSocket s;
            QVERIFY(connectLoopback(s, c.server->port()));
            QList<QPair<QByteArray, QByteArray>> h;
            if (!c.origin.isEmpty())
                h.append({"Origin", c.origin});
            const WebSocketReply r = webSocketHandshake(s, c.server->port(), h, c.target);
            QVERIFY2(r.status == c.status, (c.origin + " " + c.target + " " + r.headers).constData());
            if (c.status != 101)
                continue;
            // The state comes first on an accepted socket.
            QByteArray buffer = r.rest;
            // The first frame may arrive together with the handshake's reply. Those bytes are in
            // rest, so reading has to start from them.
            const ServerFrame state = readServerFrame(s, buffer);
            QCOMPARE(state.opcode, 0x1);
            QVERIFY(state.payload.contains("\"route\""));
        }
        // The server's own page without the token in its handshake gives it
        // as its first message, or gets nothing.
        for (const QByteArray &given : {QByteArray("nope"), token}) {
            QTcpSocket s;
            QVERIFY(connectLoopback(s, withToken.port()));
            // The page's own origin is enough for a 101 without the token, whereas a client with
            // neither origin nor token got 403 above.
            const WebSocketReply r = webSocketHandshake(s, withToken.port(), {{"Origin", own(withToken)}});
            QCOMPARE(r.status, 101);
            s.write(clientFrame(0x1, R"({"token":")" + given + "\"}"));
            QByteArray buffer = r.rest;
            const ServerFrame first = readServerFrame(s, buffer);
            // A text frame (0x1) is the state, 0x8 a close. As this is the first frame, a close
            // also shows that no state was sent ahead of it.
            QCOMPARE(first.opcode, given == token ? 0x1 : 0x8);
        }
        break;
    }
    case Attack::Slowloris: {
        // Three times the slots, each sending its headers a byte at a time.
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        // 3 * 8 = 24 sockets for 8 slots. The header block never gets its blank line, so none of
        // these requests is ever complete.
        for (int i = 0; i < 3 * limits.maxConnections; ++i) {
            slow.push_back(std::make_unique<QTcpSocket>());
            QVERIFY(connectLoopback(*slow.back(), port));
            slow.back()->write("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        }
        for (int i = 0; i < 10; ++i) {
            // Sockets the server has already dropped are passed over.
            for (auto &s : slow)
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->write("a");
            // Asked after each round of bytes. The header deadline is ten minutes, so something
            // other than time has to make room for this request.
            QCOMPARE(legitimate(), 200);
        }
        break;
    }
    case Attack::ConnectionBurst: {
        // Keeps the sockets open until the row ends. They are held by pointer because a QTcpSocket
        // can be neither copied nor moved.
        std::vector<std::unique_ptr<QTcpSocket>> burst;
        for (int round = 0; round < 5; ++round) {
            // The connects are started and not waited for: 60 a round, 300 in all, against 8
            // slots.
            for (int i = 0; i < 60; ++i) {
                burst.push_back(std::make_unique<QTcpSocket>());
                burst.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            }
            QCOMPARE(legitimate(), 200);
        }
        // None of the burst asked for a WebSocket, so none may be counted as one.
        QVERIFY(panel.pushClients() == 0);
        break;
    }
    case Attack::Pipelined: {
        // One write: the keypad, a reset (its lamp test blocks), then a read
        // of the state. The read comes last and sees the reset done.
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        QByteArray burst;
        for (const char *name : {"route", "1", "section", "2", "reset"})
            burst += requestBytes("POST", "/api/press", {{"Content-Type", "application/json"}},
                                  QByteArray(R"({"button":")") + name + "\"}", port);
        burst += requestBytes("GET", "/api/state", {}, {}, port);
        s.write(burst);
        // Holds bytes read beyond one reply, which belong to the next. A fresh buffer for each
        // call would lose them.
        QByteArray pending;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(readReply(s, pending).status, 200);
        const HttpReply state = readReply(s, pending);
        QCOMPARE(state.status, 200);
        QVERIFY(state.json()[QStringLiteral("loaded")].toBool());
        QCOMPARE(state.json()[QStringLiteral("stop")].toInt(), 2);
        // One reset waits 3000 once. The wait may be recorded in either seam, so both are counted,
        // and a reset run twice would give 2.
        QCOMPARE(f.seam.waits.count(3000) + seam.waits.count(3000), 1);
        break;
    }
    case Attack::UpgradeWithoutConnection: {
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        QElapsedTimer t;
        t.start();
        s.write(requestBytes("GET", "/ws", {{"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"},
                                            {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}},
                             {}, port));
        QCOMPARE(readReply(s).status, 400);
        // Far below the ten-minute deadlines, so the 400 comes from the rule and not from a
        // request that timed out.
        QVERIFY(t.elapsed() < 5000);
        break;
    }
    case Attack::PipelinedBurstOver64K: {
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        const QByteArray one = requestBytes("GET", "/api/state", {{"X-Pad", QByteArray(300, 'x')}}, {}, port);
        // The division rounds down and the 1 lifts the burst over twice the limit. With a limit of
        // 65536 and requests of 400 bytes: 131072 / 400 = 327, plus 1 is 328, or 131200 bytes.
        const int count = static_cast<int>(2 * limits.maxRequestBytes / one.size()) + 1;
        QByteArray burst;
        for (int i = 0; i < count; ++i)
            burst += one;
        QVERIFY(burst.size() > 2 * limits.maxRequestBytes);
        // All in one write, so that far more than the limit can be waiting at once although each
        // request is small.
        s.write(burst);
        QByteArray pending;
        for (int i = 0; i < count; ++i)
            QVERIFY2(readReply(s, pending).status == 200, qPrintable(QString::number(i)));
        // One request over the limit is still refused.
        QCOMPARE(httpRequest(port, "GET", "/api/state", {{"X-Pad", QByteArray(70000, 'x')}}).status, 413);
        break;
    }
    case Attack::ResetOfMissingRoute: {
        // Keys in route 99, which has no file here, since only route 1 was written. The presses
        // themselves succeed; the refusal belongs to the reset.
        for (const char *name : {"route", "9", "9", "section", "1"})
            QCOMPARE(press(port, name).status, 200);
        // The text is made by the program's own functions, so the box and the reply are both held
        // to the same words.
        const QString expected = fareRefusal(readFareFile(FareFilePath(f.dir.path(), QStringLiteral("99"))), 1);
        QVERIFY(!expected.isEmpty());
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        HttpReply whileOpen;
        // Set before the request goes out. It reads the reply while messageBox() has not yet
        // returned, so a server that answered only after the box closed would leave no 422 here.
        seam.whileOpen = [&] { whileOpen = readReply(s); };
        s.write(requestBytes("POST", "/api/press", {{"Content-Type", "application/json"}},
                             R"({"button":"reset"})", port));
        QTRY_COMPARE(seam.shown.size(), 1);
        QCOMPARE(seam.shown.first(), expected);
        QCOMPARE(whileOpen.status, 422);
        QCOMPARE(whileOpen.json()[QStringLiteral("error")].toString(), QStringLiteral("refused"));
        QCOMPARE(whileOpen.json()[QStringLiteral("message")].toString(), expected);
        // The connection goes on.
        s.write(requestBytes("GET", "/api/state", {}, {}, port));
        QCOMPARE(readReply(s).status, 200);
        break;
    }
    case Attack::UnmaskedFrame: {
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        const WebSocketReply r = webSocketHandshake(s, port);
        QCOMPARE(r.status, 101);
        QByteArray buffer = r.rest;
        QCOMPARE(readServerFrame(s, buffer).opcode, 0x1); // the state
        QTRY_COMPARE(panel.pushClients(), 1);
        // The last argument leaves out the mask, which the WebSocket protocol demands of every
        // client frame.
        s.write(clientFrame(0x1, "hello", false));
        ServerFrame fr;
        // Binary frames may already be on their way and are skipped. Anything else ends the loop,
        // also the -1 for no frame, and the check below then fails.
        do
            fr = readServerFrame(s, buffer);
        while (fr.opcode == 0x2);
        QCOMPARE(fr.opcode, 0x8);
        // The code is sent high byte first: 0x03 * 256 + 0xEA = 768 + 234 = 1002.
        QCOMPARE(fr.payload, QByteArray("\x03\xea", 2)); // 1002, protocol error
        // The client does not answer the close, so the server has to end the connection by itself.
        QTRY_VERIFY(s.state() != QAbstractSocket::ConnectedState);
        QCOMPARE(panel.pushClients(), 0);
        break;
    }
    case Attack::SilentSocket: {
        // The server's own page that never gives its token is dropped.
        RemotePanel withToken;
        withToken.setLimits(limits);
        QVERIFY(withToken.start({QHostAddress(QHostAddress::LocalHost), 0}, true));
        QTcpSocket page;
        QVERIFY(connectLoopback(page, withToken.port()));
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(withToken.port());
        QCOMPARE(webSocketHandshake(page, withToken.port(), {{"Origin", origin}}).status, 101);
        // The page sends nothing after its handshake. The server's limit is 300 ms, well within
        // the five seconds QTRY_VERIFY waits by default.
        QTRY_VERIFY(page.state() != QAbstractSocket::ConnectedState);
        // A viewer that stays quiet is pinged, and dropped when it does not answer.
        QTcpSocket s;
        QVERIFY(connectLoopback(s, port));
        const WebSocketReply r = webSocketHandshake(s, port);
        QCOMPARE(r.status, 101);
        QByteArray buffer = r.rest;
        ServerFrame fr;
        // Skips the state and any binary frames. This is a bare TCP socket, so the ping that
        // follows gets no answer unless the test writes one.
        do
            fr = readServerFrame(s, buffer);
        while (fr.opcode == 0x1 || fr.opcode == 0x2);
        QCOMPARE(fr.opcode, 0x9);
        QTRY_VERIFY(s.state() != QAbstractSocket::ConnectedState);
        QCOMPARE(panel.pushClients(), 0);
        // One that answers its pings stays.
        QTcpSocket awake;
        QVERIFY(connectLoopback(awake, port));
        const WebSocketReply a = webSocketHandshake(awake, port);
        QCOMPARE(a.status, 101);
        // Replaces what was left from the socket before, whose bytes would otherwise be read as
        // frames of this one.
        buffer = a.rest;
        // A ping counts only once it is answered. Three of them show that each answer buys more
        // time, not just the first.
        for (int pings = 0; pings < 3;) {
            fr = readServerFrame(awake, buffer);
            // -1 is no frame and 0x8 a close; either would mean that the server gave up a viewer
            // that does answer.
            QVERIFY(fr.opcode != -1 && fr.opcode != 0x8);
            if (fr.opcode == 0x9) {
                // A pong has to carry the ping's own payload back.
                awake.write(clientFrame(0xA, fr.payload));
                ++pings;
            }
        }
        QCOMPARE(awake.state(), QAbstractSocket::ConnectedState);
        // Just the awake one: the silent viewer was already gone from the count.
        QCOMPARE(panel.pushClients(), 1);
        break;
    }
    }
}

// The .moc include below is needed because a class with Q_OBJECT is declared in a .cpp, and it has
// to come after that class.
QTEST_MAIN(TstRemoteAttacks)
#include "tst_remoteattacks.moc"
