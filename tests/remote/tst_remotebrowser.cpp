// Web pages in headless Chromium against the remote panel's server without a
// token, on loopback: a DNS-rebinding page (a foreign name the browser
// resolves to 127.0.0.1), a page on another local port, a file, and a page
// under the other loopback name read nothing and press nothing; the server's
// own page, with the same probe, reads and presses. The live board's page
// shows the stop-name scroll moving, and stands still while it pauses; the
// phone page's board keeps every dot on a narrow phone. Skipped without
// Chromium.

#include "app/panelfixture.h"
#include "support/chromium.h"

#include "elements/chimeictl.h"
#include "remote/boardfeed.h"
#include "remote/remotepanel.h"

#include <QTcpServer>

using namespace k73;
using namespace k73::test;

namespace {

// What a page's script reaches: the state, the picture, a JSON press, a
// form-like press (text/plain, which needs no preflight) and a WebSocket.
QString probe(const QString &base, const QString &socketUrl) {
    return QStringLiteral(R"JS((async (base, socketUrl) => {
  const out = {};
  try {
    const r = await fetch(base + "/api/state");
    out.state = r.status;
    out.stateBody = (await r.text()).slice(0, 400);
  } catch (e) { out.state = "blocked"; }
  try { out.picture = (await fetch(base + "/board.png")).status; } catch (e) { out.picture = "blocked"; }
  try {
    out.press = (await fetch(base + "/api/press", { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify({ button: "backlight-on2" }) })).status;
  } catch (e) { out.press = "blocked"; }
  try {
    await fetch(base + "/api/press", { method: "POST", mode: "no-cors",
      headers: { "Content-Type": "text/plain" }, body: JSON.stringify({ button: "backlight-on1" }) });
  } catch (e) {}
  out.socket = await new Promise((resolve) => {
    let ws;
    try { ws = new WebSocket(socketUrl); } catch (e) { resolve("blocked"); return; }
    let opened = false;
    const timer = setTimeout(() => { resolve(opened ? "open, silent" : "pending"); ws.close(); }, 4000);
    ws.onopen = () => { opened = true; };
    ws.onmessage = () => { clearTimeout(timer); resolve("message"); ws.close(); };
    ws.onclose = () => { clearTimeout(timer); resolve(opened ? "closed" : "refused"); };
  });
  return JSON.stringify(out);
})(%1, %2))JS")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{base}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
             QString::fromUtf8(QJsonDocument(QJsonArray{socketUrl}).toJson(QJsonDocument::Compact))
                 .mid(1)
                 .chopped(1));
}

// A page of its own on another port of this machine.
class OtherSite : public QTcpServer {
  public:
    OtherSite() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray page = "<!DOCTYPE html><title>elsewhere</title><p>elsewhere</p>";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(page.size()) + "\r\n\r\n" + page);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

} // namespace

class TstRemoteBrowser : public QObject {
    Q_OBJECT
  private slots:
    void pagesElsewhereReadAndPressNothing();
    void boardPageShowsTheScroll();
    void phonePageKeepsEveryDot();
};

void TstRemoteBrowser::pagesElsewhereReadAndPressNothing() {
    if (HeadlessChromium::executable().isEmpty())
        QSKIP("chromium is not installed");
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    QVERIFY(panel.token().isEmpty());
    const QString port = QString::number(panel.port());
    OtherSite other;
    QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("page.html"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<!DOCTYPE html><title>a file</title><p>a file</p>");
    }

    // The foreign name goes to this machine, as a rebinding attacker's DNS
    // would make it; nothing else is resolved at all.
    HeadlessChromium browser;
    QString why;
    QVERIFY2(browser.start(QStringLiteral("about:blank"),
                           {QStringLiteral("--host-resolver-rules=MAP evil.example 127.0.0.1, EXCLUDE localhost"),
                            QStringLiteral("--disable-features=HttpsUpgrades")},
                           &why),
             qPrintable(why));
    DevTools &page = browser.page();

    struct Visit {
        QString page;    // where the script runs
        QString base;    // where it sends its requests ("" for its own origin)
        QString socket;  // the WebSocket it opens
        QString reading; // what it gets for the state
    };
    const QString self = QStringLiteral("http://127.0.0.1:") + port;
    const QList<Visit> elsewhere{
        // Rebinding: the page's own origin, but a name that is not this machine's.
        {QStringLiteral("http://evil.example:") + port + QStringLiteral("/"), QString(),
         QStringLiteral("ws://evil.example:") + port + QStringLiteral("/ws"), QStringLiteral("403")},
        // Another site on this machine, a file, the other loopback name.
        {QStringLiteral("http://127.0.0.1:%1/").arg(other.serverPort()), self,
         QStringLiteral("ws://127.0.0.1:") + port + QStringLiteral("/ws"), QStringLiteral("blocked")},
        {QUrl::fromLocalFile(file).toString(), self, QStringLiteral("ws://127.0.0.1:") + port + QStringLiteral("/ws"),
         QStringLiteral("blocked")},
        {QStringLiteral("http://localhost:") + port + QStringLiteral("/"), self,
         QStringLiteral("ws://127.0.0.1:") + port + QStringLiteral("/ws"), QStringLiteral("blocked")},
    };
    for (const Visit &v : elsewhere) {
        QVERIFY2(page.navigate(v.page), qPrintable(v.page));
        const QJsonObject out =
            QJsonDocument::fromJson(page.eval(probe(v.base, v.socket), 30000).toString().toUtf8()).object();
        const QString where = v.page + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(out).toJson());
        QVERIFY2(!out.isEmpty(), qPrintable(where));
        QVERIFY2(out[QStringLiteral("state")].toVariant().toString() == v.reading, qPrintable(where));
        QVERIFY2(!out[QStringLiteral("stateBody")].toString().contains(QStringLiteral("route")), qPrintable(where));
        QVERIFY2(out[QStringLiteral("picture")].toVariant().toString() != QLatin1String("200"), qPrintable(where));
        QVERIFY2(out[QStringLiteral("press")].toVariant().toString() != QLatin1String("200"), qPrintable(where));
        QVERIFY2(out[QStringLiteral("socket")].toString() == QLatin1String("refused"), qPrintable(where));
        QCOMPARE(frmCtl().chosenBacklight(), 0);
        // Under the other loopback name the page is the server's own, and
        // its own socket (to that name) is the only one.
        QCOMPARE(panel.pushClients(), v.page.startsWith(QStringLiteral("http://localhost:")) ? 1 : 0);
    }

    // The server's own page, with the same script, reads and presses.
    QVERIFY(page.navigate(self + QStringLiteral("/")));
    const QJsonObject own =
        QJsonDocument::fromJson(
            page.eval(probe(QString(), QStringLiteral("ws://127.0.0.1:") + port + QStringLiteral("/ws")), 30000)
                .toString()
                .toUtf8())
            .object();
    const QString where = QString::fromUtf8(QJsonDocument(own).toJson());
    QVERIFY2(own[QStringLiteral("state")].toInt() == 200, qPrintable(where));
    QVERIFY2(own[QStringLiteral("stateBody")].toString().contains(QStringLiteral("route")), qPrintable(where));
    QVERIFY2(own[QStringLiteral("press")].toInt() == 200, qPrintable(where));
    QVERIFY2(own[QStringLiteral("socket")].toString() == QLatin1String("message"), qPrintable(where));
    QCOMPARE(frmCtl().chosenBacklight(), 2);
}

void TstRemoteBrowser::boardPageShowsTheScroll() {
    if (HeadlessChromium::executable().isEmpty())
        QSKIP("chromium is not installed");
    PanelFixture f;
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, true));
    ChimeiCtl_B &chimei = *form1().ChimeiCtl;
    chimei.setScrollStartWait(1000);
    chimei.SetChimei(QStringLiteral("東京駅八重洲口前停留所"));
    QVERIFY(chimei.isScrolling());

    HeadlessChromium browser;
    QString why;
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/board?token=%2").arg(panel.port()).arg(panel.token());
    QVERIFY2(browser.start(url, {}, &why), qPrintable(why));
    DevTools &page = browser.page();
    auto framesShown = [&] {
        return page.eval(QStringLiteral("Number(document.body.dataset.frames || 0)")).toInt();
    };
    // Every frame the server sent is drawn (on a loaded machine the page may lag).
    auto allDrawn = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            if (static_cast<quint64>(framesShown()) == panel.feed()->framesSent())
                return true;
            QTest::qWait(50);
        }
        return false;
    };
    QVERIFY(page.waitFor(QStringLiteral("Number(document.body.dataset.frames || 0) >= 1")));
    // The board fills the window at a whole multiple of its size.
    QCOMPARE(page.eval(QStringLiteral("document.body.dataset.scale")).toString(), QStringLiteral("1"));
    QCOMPARE(panel.boardViewers(), 1);

    // The name waits before it rises: the page stands still meanwhile.
    QVERIFY(allDrawn());
    const QImage paused = page.screenshot();
    QVERIFY(!paused.isNull());
    f.seam.advance(600);
    chimei.advanceScroll();
    QTest::qWait(300);
    QVERIFY(allDrawn());
    QCOMPARE(page.screenshot(), paused);

    // Then it moves, and every step shows.
    f.seam.advance(500);
    chimei.advanceScroll();
    QImage last = paused;
    for (int i = 0; i < 3; ++i) {
        const int before = framesShown();
        f.seam.advance(200);
        chimei.advanceScroll();
        QVERIFY(page.waitFor(QStringLiteral("Number(document.body.dataset.frames || 0) > %1").arg(before)));
        QVERIFY(allDrawn());
        const QImage moved = page.screenshot();
        QVERIFY(moved != last);
        last = moved;
    }
}

void TstRemoteBrowser::phonePageKeepsEveryDot() {
    if (HeadlessChromium::executable().isEmpty())
        QSKIP("chromium is not installed");
    PanelFixture f;
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    HeadlessChromium browser;
    QString why;
    QVERIFY2(browser.start(QStringLiteral("about:blank"), {}, &why), qPrintable(why));
    DevTools &page = browser.page();
    struct Phone {
        int width;
        double ratio;
        int scale; // device pixels a dot
    };
    // A phone of 360 CSS pixels at 3 device pixels each, one at 2.625, an old
    // one at 1 (the board does not fit: the page scrolls sideways), a tablet.
    const QList<Phone> phones{{360, 3.0, 2}, {412, 2.625, 2}, {360, 1.0, 1}, {1280, 1.0, 2}, {800, 1.5, 2}};
    for (const Phone &phone : phones) {
        const QString what = QStringLiteral("%1 px at %2").arg(phone.width).arg(phone.ratio);
        QJsonObject metrics{{QStringLiteral("width"), phone.width},
                            {QStringLiteral("height"), 800},
                            {QStringLiteral("deviceScaleFactor"), phone.ratio},
                            {QStringLiteral("mobile"), phone.width < 800}};
        page.call(QStringLiteral("Emulation.setDeviceMetricsOverride"), metrics);
        QVERIFY(page.navigate(QStringLiteral("http://127.0.0.1:%1/?%2").arg(panel.port()).arg(phone.width)));
        QVERIFY2(page.waitFor(QStringLiteral("document.getElementById('board').naturalWidth > 0")), qPrintable(what));
        const QJsonObject shown =
            QJsonDocument::fromJson(
                page.eval(QStringLiteral(R"JS((() => {
  const b = document.getElementById("board"), box = document.getElementById("boardbox");
  return JSON.stringify({ device: b.getBoundingClientRect().width * devicePixelRatio,
    deviceHeight: b.getBoundingClientRect().height * devicePixelRatio, natural: b.naturalWidth,
    naturalHeight: b.naturalHeight, rendering: getComputedStyle(b).imageRendering,
    fits: box.scrollWidth <= box.clientWidth, scrolls: getComputedStyle(box).overflowX });
})())JS"))
                    .toString()
                    .toUtf8())
                .object();
        const QString where = what + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(shown).toJson());
        QCOMPARE(shown[QStringLiteral("natural")].toInt(), 518);
        // Every dot the same whole number of device pixels, never smoothed
        // (the layout keeps sizes in 1/64 CSS pixels, the painting snaps
        // them to device pixels).
        QVERIFY2(qAbs(shown[QStringLiteral("device")].toDouble() - 518.0 * phone.scale) < 0.5, qPrintable(where));
        QVERIFY2(qAbs(shown[QStringLiteral("deviceHeight")].toDouble() - 240.0 * phone.scale) < 0.5,
                 qPrintable(where));
        QVERIFY2(shown[QStringLiteral("rendering")].toString() == QLatin1String("pixelated"), qPrintable(where));
        // What does not fit scrolls sideways.
        QVERIFY2(shown[QStringLiteral("fits")].toBool() == (518.0 * phone.scale / phone.ratio <= phone.width),
                 qPrintable(where));
        QVERIFY2(shown[QStringLiteral("scrolls")].toString() == QLatin1String("auto"), qPrintable(where));
    }
}

QTEST_MAIN(TstRemoteBrowser)
#include "tst_remotebrowser.moc"
