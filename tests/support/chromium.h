/*
 * Starts a browser process and lets a test run requests against its page. HeadlessChromium::start
 * launches it, polls for the port it chose, asks that port over HTTP for its targets and gives the
 * page's WebSocket address to DevTools. From then on a test works through page(), where eval,
 * waitFor, navigate and screenshot all end in call. The waits in DevTools keep the Qt event loop
 * turning, because replies arrive by signal, so a running application is needed. Failures come
 * back as false, an empty object or a null image.
 */
#pragma once
// Headless Chromium for the tests of the remote panel's page: a browser with
// a fresh profile, driven over the Chrome DevTools Protocol on 127.0.0.1.
// It fetches nothing by itself (no first-run page, no background networking,
// no component updates, no sync), and runs without its sandbox only as root.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <unistd.h>

namespace k73::test {

// A Chrome DevTools Protocol session with one page, over a WebSocket to
// 127.0.0.1.
class DevTools {
  public:
    bool open(const QString &url) {
        socket_.open(QUrl(url));
        // Replies are only stored here; call picks them out by id. The handler runs from the event
        // loop, so nothing arrives while a method computes without waiting.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString &m) {
            replies_.append(QJsonDocument::fromJson(m.toUtf8()).object());
        });
        QElapsedTimer t;
        t.start();
        while (socket_.state() != QAbstractSocket::ConnectedState && t.elapsed() < 10000)
            QTest::qWait(20);
        return socket_.state() == QAbstractSocket::ConnectedState;
    }
    QJsonObject call(const QString &method, const QJsonObject &params = {}, int timeoutMs = 15000) {
        // Ids start at 1, so a protocol event, which has no id and reads as 0, is never taken for
        // a reply.
        const int id = ++next_;
        QJsonObject m;
        m[QStringLiteral("id")] = id;
        m[QStringLiteral("method")] = method;
        m[QStringLiteral("params")] = params;
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            for (qsizetype i = 0; i < replies_.size(); ++i)
                if (replies_[i][QStringLiteral("id")].toInt() == id)
                    return replies_.takeAt(i);
            // Lets the socket deliver messages into replies_; a plain sleep here would keep the
            // reply from ever arriving.
            QTest::qWait(20);
        }
        return {};
    }
    // The value of a JavaScript expression in the page; a promise is awaited.
    QJsonValue eval(const QString &expression, int timeoutMs = 15000) {
        QJsonObject p;
        p[QStringLiteral("expression")] = expression;
        p[QStringLiteral("returnByValue")] = true;
        p[QStringLiteral("awaitPromise")] = true;
        // The reply nests the value, as in {"id":1,"result":{"result":{"value":3}}}. After a
        // timeout the object is empty at each level, and the value returned reads as false through
        // toBool().
        return call(QStringLiteral("Runtime.evaluate"), p, timeoutMs)[QStringLiteral("result")]
            .toObject()[QStringLiteral("result")]
            .toObject()[QStringLiteral("value")];
    }
    // Waits until the expression is true in the page.
    bool waitFor(const QString &expression, int timeoutMs = 15000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            // The time limit is checked only between evaluations; each evaluation has its own 15 s
            // limit.
            if (eval(expression).toBool())
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    // Loads an address in the page and waits until its document is there.
    bool navigate(const QString &url) {
        QJsonObject p;
        p[QStringLiteral("url")] = url;
        call(QStringLiteral("Page.navigate"), p);
        // Comparing the address keeps the old page, which may still be complete, from passing.
        // Wrapping url in a JSON array and cutting off the brackets turns it into a quoted,
        // escaped JavaScript string. It must be spelt as the browser reports it: a bare host
        // without its final slash never matches, and the wait runs out.
        return waitFor(QStringLiteral("location.href === %1 && document.readyState === 'complete'")
                           .arg(QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact))
                                    .mid(1)
                                    .chopped(1)));
    }

    // What the page shows now, as a picture.
    QImage screenshot() {
        const QJsonObject r = call(QStringLiteral("Page.captureScreenshot"),
                                   QJsonObject{{QStringLiteral("format"), QStringLiteral("png")}}, 30000);
        const QByteArray png = QByteArray::fromBase64(
            r[QStringLiteral("result")].toObject()[QStringLiteral("data")].toString().toLatin1());
        // Without picture data this is a null image. The fixed format spares callers the
        // differences between PNG pixel layouts.
        return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    }

  private:
    QWebSocket socket_;
    // Messages not yet claimed by call, events and late replies among them.
    QList<QJsonObject> replies_;
    int next_ = 0;
};

// Owns the browser process, its profile folder and the session with its page, and ends the browser
// when it goes out of scope.
class HeadlessChromium {
  public:
    // Empty when chromium is not on the PATH; start then fails with "chromium did not start".
    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    ~HeadlessChromium() {
        // The process must be gone before the members are destroyed, since profile_ then deletes
        // the folder the browser writes to.
        if (browser_.state() != QProcess::NotRunning) {
            browser_.kill();
            browser_.waitForFinished(5000);
        }
    }

    // Starts the browser on url with the extra arguments; false with the
    // reason in *error.
    bool start(const QString &url, const QStringList &extra = {}, QString *error = nullptr) {
        // Port 0 lets the browser pick a free port, so several can run side by side; the number is
        // read back below.
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("--disable-gpu"),
                         QStringLiteral("--no-first-run"),
                         QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"),
                         QStringLiteral("--disable-sync"),
                         QStringLiteral("--remote-debugging-address=127.0.0.1"),
                         QStringLiteral("--remote-debugging-port=0"),
                         QStringLiteral("--window-size=900,1100"),
                         QStringLiteral("--user-data-dir=") + profile_.path()};
        // Chromium refuses to run as root with its sandbox on.
        if (geteuid() == 0)
            args << QStringLiteral("--no-sandbox");
        args << extra << url;
        // Brings the browser's error output into readAll, so that fail can add it to the reason.
        browser_.setProcessChannelMode(QProcess::MergedChannels);
        browser_.start(executable(), args);
        auto fail = [&](const QString &why) {
            if (error)
                *error = why + QLatin1Char(' ') + QString::fromLocal8Bit(browser_.readAll());
            return false;
        };
        if (!browser_.waitForStarted())
            return fail(QStringLiteral("chromium did not start"));
        // The browser names its debugging port in the profile folder.
        quint16 devPort = 0;
        QElapsedTimer t;
        t.start();
        // A file that is missing or still empty leaves devPort at 0, and the next round opens it
        // afresh.
        while (devPort == 0 && t.elapsed() < 30000) {
            QFile f(profile_.filePath(QStringLiteral("DevToolsActivePort")));
            if (f.open(QIODevice::ReadOnly))
                devPort = static_cast<quint16>(f.readLine().trimmed().toUInt());
            QTest::qWait(100);
        }
        if (devPort == 0)
            return fail(QStringLiteral("no debugging port"));
        QString target;
        // The timer still counts from the launch: a port found after 5 s leaves 35 s for the page
        // to appear.
        while (target.isEmpty() && t.elapsed() < 40000) {
            for (const QJsonValue &v : QJsonDocument::fromJson(list(devPort)).array()) {
                const QJsonObject o = v.toObject();
                // There is no break, so with several pages the last one listed is used.
                if (o[QStringLiteral("type")].toString() == QLatin1String("page"))
                    target = o[QStringLiteral("webSocketDebuggerUrl")].toString();
            }
            if (target.isEmpty())
                QTest::qWait(200);
        }
        // Also catches the timeout, as an empty target lacks the prefix.
        if (!target.startsWith(QStringLiteral("ws://127.0.0.1:")))
            return fail(QStringLiteral("no page: %1").arg(target));
        if (!page_.open(target))
            return fail(QStringLiteral("the page's debugging socket did not open"));
        return true;
    }

    // Usable once start has returned true.
    DevTools &page() { return page_; }

  private:
    // The browser's list of debugging targets (GET /json/list on 127.0.0.1).
    static QByteArray list(quint16 port) {
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        if (!s.waitForConnected(5000))
            return {};
        s.write("GET /json/list HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                "\r\nConnection: close\r\n\r\n");
        QByteArray data;
        QElapsedTimer t;
        t.start();
        // Reads until the body is complete. With the header ending at 120 and a length of 300,
        // that takes 120 + 4 + 300 = 424 bytes. Without a length, the closed connection marks the
        // end, and mid with -1 takes all the rest.
        while (t.elapsed() < 5000) {
            s.waitForReadyRead(100);
            data += s.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            qsizetype length = -1;
            for (const QByteArray &line : data.left(end).split('\n'))
                if (line.trimmed().toLower().startsWith("content-length:"))
                    length = line.trimmed().mid(15).trimmed().toLongLong();
            if ((length >= 0 && data.size() >= end + 4 + length) ||
                (length < 0 && s.state() != QAbstractSocket::ConnectedState))
                return data.mid(end + 4, length);
        }
        return {};
    }

    // Declared before browser_, so it is destroyed after it.
    QTemporaryDir profile_;
    QProcess browser_;
    DevTools page_;
};

} // namespace k73::test
