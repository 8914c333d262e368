// The live board on loopback: /ws/board's frames put together give the board
// window as it stands (after steps, the backlight, the stop-name scroll); the
// same token and origin rules as /ws; a viewer that falls behind is sent no
// backlog, stays connected and gets the board as it stands once it reads
// again; nothing is taken while nobody watches or nothing moves; the picture
// of /board.png is taken once per change.

#include "app/panelfixture.h"
#include "remote/remoteclient.h"

#include "elements/chimeictl.h"
#include "remote/boardfeed.h"
#include "remote/remotehooks.h"
#include "remote/remotepanel.h"

#include <QAbstractButton>
#include <QPainter>

using namespace k73;
using namespace k73::test;

namespace {

QImage boardNow() {
    return form1().grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A viewer of /ws/board on a plain socket that puts the frames together.
class BoardViewer {
  public:
    bool open(quint16 port, const QList<QPair<QByteArray, QByteArray>> &extra = {}, int *status = nullptr) {
        if (!connectLoopback(socket, port))
            return false;
        const WebSocketReply r = webSocketHandshake(socket, port, extra, "/ws/board");
        if (status)
            *status = r.status;
        buffer = r.rest;
        return r.status == 101;
    }
    // Reads one frame and draws it; false when none comes in time.
    bool next(int timeoutMs = 8000) {
        const ServerFrame f = readServerFrame(socket, buffer, timeoutMs);
        if (f.opcode != 2 || f.payload.size() < 8)
            return false;
        const auto u16 = [&](int at) {
            return (int(quint8(f.payload[at])) << 8) | int(quint8(f.payload[at + 1]));
        };
        const QSize size(u16(0), u16(2));
        const QPoint at(u16(4), u16(6));
        const QImage part = QImage::fromData(f.payload.mid(8), "PNG").convertToFormat(QImage::Format_RGB32);
        if (part.isNull())
            return false;
        if (board.size() != size) {
            board = QImage(size, QImage::Format_RGB32);
            board.fill(Qt::magenta);
        }
        QPainter(&board).drawImage(at, part);
        regions.append(QRect(at, part.size()));
        ++frames;
        if (acks)
            socket.write(clientFrame(0x1, "ack"));
        return true;
    }
    // Reads every frame that comes until none has come for quietMs.
    void drain(int quietMs = 400) {
        while (next(quietMs)) {
        }
    }

    QTcpSocket socket;
    QByteArray buffer;
    QImage board;
    QList<QRect> regions;
    int frames = 0;
    bool acks = false;
};

QAbstractButton *control(const char *name) {
    return remoteHost()->control(QString::fromLatin1(name));
}

const QString kLongName = QStringLiteral("東京駅八重洲口前停留所");

} // namespace

class TstRemoteBoard : public QObject {
    Q_OBJECT
  private slots:
    void framesMakeTheBoard();
    void boardPageAndRules();
    void slowViewerMissesFramesOnly_data();
    void slowViewerMissesFramesOnly();
    void scrollFramesOnlyWhileWatchedAndMoving();
    void pictureTakenOncePerChange();
};

void TstRemoteBoard::framesMakeTheBoard() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    BoardViewer v;
    v.acks = true;
    QVERIFY(v.open(panel.port()));
    // The first frame is the whole board.
    QVERIFY(v.next());
    QCOMPARE(v.regions.first(), QRect(QPoint(0, 0), form1().size()));
    QCOMPARE(v.board, boardNow());
    QTRY_COMPARE(panel.boardViewers(), 1);
    QCOMPARE(panel.pushClients(), 0);

    // A step: only the region that changed comes, and the board is whole again.
    frmCtl().Command2[1]->click();
    QVERIFY(v.next());
    v.drain();
    QVERIFY(v.regions.last() != QRect(QPoint(0, 0), form1().size()));
    QCOMPARE(v.board, boardNow());
    // The backlight changes the picture behind everything.
    control("backlight-on1")->click();
    QVERIFY(v.next());
    v.drain();
    QCOMPARE(v.board, boardNow());
    // Nothing comes while nothing changes.
    const int frames = v.frames;
    QTest::qWait(300);
    v.drain(300);
    QCOMPARE(v.frames, frames);
    // A zoom changes the board's size: the next frame is the whole of it.
    form1().setZoom(2);
    QVERIFY(v.next());
    v.drain();
    QCOMPARE(v.board.size(), QSize(1036, 480));
    QCOMPARE(v.board, boardNow());
    form1().setZoom(1);
    QVERIFY(v.next());
    v.drain();
    QCOMPARE(v.board, boardNow());

    v.socket.abort();
    QTRY_COMPARE(panel.boardViewers(), 0);
}

void TstRemoteBoard::boardPageAndRules() {
    PanelFixture f;
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, true));
    const QByteArray token = panel.token().toUtf8();
    const quint16 port = panel.port();
    // The page, with the token only; a page elsewhere may not frame it.
    QCOMPARE(httpRequest(port, "GET", "/board").status, 403);
    const HttpReply page = httpRequest(port, "GET", "/board?token=" + token);
    QCOMPARE(page.status, 200);
    QVERIFY(page.headers.toLower().contains("content-type: text/html; charset=utf-8"));
    QVERIFY(page.headers.contains("X-Frame-Options: DENY"));
    QVERIFY(page.body.contains("/ws/board"));
    QVERIFY(!page.body.contains("http://") && !page.body.contains("https://"));
    QCOMPARE(httpRequest(port, "GET", "/ws/board?token=" + token).status, 426);

    const QByteArray own = "http://127.0.0.1:" + QByteArray::number(port);
    struct Case {
        const char *what;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
    };
    const QList<Case> cases{
        {"no token", {}, 403},
        {"wrong token", {{"Authorization", "Bearer nope"}}, 403},
        {"token", {{"Authorization", "Bearer " + token}}, 101},
        {"foreign origin with the token",
         {{"Origin", "http://evil.example"}, {"Authorization", "Bearer " + token}},
         403},
        {"other loopback name", {{"Origin", "http://localhost:" + QByteArray::number(port)}}, 403},
        {"own origin, token to come", {{"Origin", own}}, 101},
    };
    for (const Case &c : cases) {
        BoardViewer v;
        int status = 0;
        v.open(port, c.headers, &status);
        QVERIFY2(status == c.status, c.what);
    }
    // The page's own socket gives its token as its first message, then gets the board.
    BoardViewer v;
    QVERIFY(v.open(port, {{"Origin", own}}));
    v.socket.write(clientFrame(0x1, "{\"token\": \"" + token + "\"}"));
    QVERIFY(v.next());
    QCOMPARE(v.board, boardNow());
}

void TstRemoteBoard::slowViewerMissesFramesOnly_data() {
    QTest::addColumn<bool>("acks");
    QTest::newRow("answers its frames") << true;
    QTest::newRow("reads nothing") << false;
}

void TstRemoteBoard::slowViewerMissesFramesOnly() {
    QFETCH(bool, acks);
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    BoardViewer v;
    v.acks = acks;
    // Unread bytes stay in the system, as with a viewer on a slow link.
    v.socket.setReadBufferSize(4096);
    QVERIFY(v.open(panel.port()));
    QVERIFY(v.next());
    const int first = v.frames;

    // The whole picture changes again and again while the viewer reads
    // nothing: what the server holds for it stays within one frame.
    const char *lights[] = {"backlight-on1", "backlight-on2", "backlight-off"};
    qint64 most = 0;
    int changes = 0;
    for (int i = 0; i < 150; ++i) {
        control(lights[i % 3])->click();
        frmCtl().Command2[i % 2]->click();
        ++changes;
        QTest::qWait(10);
        most = std::max(most, panel.unsentBytes());
    }
    QVERIFY2(most < 256 * 1024, qPrintable(QString::number(most)));
    QTest::qWait(200);
    QCOMPARE(panel.boardViewers(), 1);
    QCOMPARE(v.socket.state(), QAbstractSocket::ConnectedState);

    // Reading again, it gets the board as it stands.
    v.socket.setReadBufferSize(0);
    v.drain(600);
    QCOMPARE(v.board, boardNow());
    // One frame at a time: a frame for the first change, then one of all the
    // rest. (A viewer that never answers is limited by what the system
    // buffers for it.)
    if (acks)
        QVERIFY2(v.frames - first <= 3 && v.frames - first < changes,
                 qPrintable(QString::number(v.frames - first)));
    QCOMPARE(panel.boardViewers(), 1);
}

void TstRemoteBoard::scrollFramesOnlyWhileWatchedAndMoving() {
    PanelFixture f;
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    ChimeiCtl_B &chimei = *form1().ChimeiCtl;
    chimei.setScrollStartWait(500);
    const BoardFeed &feed = *panel.feed();

    // Nobody watches: the scroll takes no picture.
    chimei.SetChimei(kLongName);
    QVERIFY(chimei.isScrolling());
    const quint64 taken = feed.picturesTaken();
    for (int i = 0; i < 20; ++i) {
        f.seam.advance(40);
        chimei.advanceScroll();
        QTest::qWait(5);
    }
    QCOMPARE(feed.picturesTaken(), taken);

    BoardViewer v;
    v.acks = true;
    QVERIFY(v.open(panel.port()));
    QVERIFY(v.next());
    v.drain(200);
    QCOMPARE(v.board, boardNow());
    // Each step of the scroll comes as a frame of the stop-name display alone.
    const QRect display =
        QRect(chimei.mapTo(&form1(), chimei.displayRect().topLeft()), chimei.displayRect().size());
    QImage before = v.board;
    for (int i = 0; i < 5; ++i) {
        f.seam.advance(200);
        chimei.advanceScroll();
        QVERIFY(v.next());
        v.drain(150);
        QVERIFY(display.contains(v.regions.last()));
        QVERIFY(v.board != before);
        QCOMPARE(v.board, boardNow());
        before = v.board;
    }
    // A name that stands still: nothing is taken, nothing is sent.
    chimei.SetChimei(QStringLiteral("駅前"));
    v.drain(300);
    QCOMPARE(v.board, boardNow());
    // (A grab of the board paints it too, and that is followed like any repaint.)
    QTest::qWait(100);
    const quint64 still = feed.picturesTaken();
    const int frames = v.frames;
    QTest::qWait(500);
    v.drain(100);
    QCOMPARE(feed.picturesTaken(), still);
    QCOMPARE(v.frames, frames);
}

void TstRemoteBoard::pictureTakenOncePerChange() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    const BoardFeed &feed = *panel.feed();
    QTest::qWait(100);
    const HttpReply first = httpRequest(panel.port(), "GET", "/board.png");
    QCOMPARE(first.status, 200);
    const quint64 encoded = feed.encodings();
    // Asked again without a change: the same picture, not encoded again.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(httpRequest(panel.port(), "GET", "/board.png").body, first.body);
    QCOMPARE(feed.encodings(), encoded);
    // A step repaints the board: one new picture.
    QCOMPARE(press(panel.port(), "forward").status, 200);
    QTest::qWait(100);
    const HttpReply after = httpRequest(panel.port(), "GET", "/board.png");
    QVERIFY(after.body != first.body);
    QCOMPARE(QImage::fromData(after.body, "PNG").convertToFormat(QImage::Format_RGB32), boardNow());
    QCOMPARE(httpRequest(panel.port(), "GET", "/board.png").body, after.body);
    QCOMPARE(feed.encodings(), encoded + 1);
}

QTEST_MAIN(TstRemoteBoard)
#include "tst_remoteboard.moc"
