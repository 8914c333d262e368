#include "remote/remotepanel.h"

#include "board/form1.h"
#include "platform/seam.h"
#include "remote/remotehooks.h"
#include "remote/remotestate.h"

#include <QAbstractButton>
#include <QAbstractHttpServer>
#include <QApplication>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <array>

// The page is a resource of this static library; the resource has to be
// registered explicitly or the linker drops it.
static void initRemoteResources() {
    Q_INIT_RESOURCE(remote);
}

namespace k73 {
namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 426: return "Upgrade Required";
    default: return "Error";
    }
}

QByteArray errorJson(const QString &message) {
    QJsonObject o;
    o[QStringLiteral("error")] = message;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray stateJson() {
    RemoteHost *host = remoteHost();
    return QJsonDocument(host ? remoteState(*host) : QJsonObject()).toJson(QJsonDocument::Compact);
}

QByteArray picturePng() {
    RemoteHost *host = remoteHost();
    return host ? boardPicturePng(*host) : QByteArray();
}

QAbstractButton *controlNamed(const QString &name) {
    RemoteHost *host = remoteHost();
    return host ? host->control(name) : nullptr;
}

const QByteArray kJson = QByteArrayLiteral("application/json");

} // namespace

std::optional<RemoteEndpoint> parseRemoteEndpoint(const QString &input) {
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString host;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        portText = text.mid(close + 2);
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon < 0) {
        portText = text;
    } else {
        // An IPv6 address needs its brackets: [::1]:8080.
        if (text.count(QLatin1Char(':')) > 1)
            return std::nullopt;
        host = text.left(colon);
        portText = text.mid(colon + 1);
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    RemoteEndpoint e;
    e.port = static_cast<quint16>(port);
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        e.address = QHostAddress(QHostAddress::LocalHost);
    } else {
        e.address = QHostAddress(host);
        if (e.address.isNull())
            return std::nullopt;
    }
    return e;
}

bool remoteNeedsToken(const QHostAddress &address, bool requireToken) {
    return requireToken || !address.isLoopback();
}

QString makeRemoteToken() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

bool sameSecret(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Qt's HTTP server parses the requests and upgrades WebSockets; every request
// it has read whole comes to the panel.
class RemotePanel::Http : public QAbstractHttpServer {
  public:
    explicit Http(RemotePanel *owner) : owner_(owner) {}

  protected:
    // For a WebSocket upgrade, true lets the server hand the connection over
    // as a WebSocket; false makes it close the connection.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override {
        if (request.value("upgrade").toLower() == "websocket")
            return owner_->upgradeAllowed(request, socket);
        owner_->handle(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

  private:
    RemotePanel *owner_;
};

// Accepts connections and puts the panel's guard on each before the HTTP
// server sees it.
class RemotePanel::Listener : public QTcpServer {
  public:
    explicit Listener(RemotePanel *owner) : owner_(owner) {}

  protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (owner_->connections_.size() >= owner_->limits_.maxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        owner_->adopt(socket);
        addPendingConnection(socket);
    }

  private:
    RemotePanel *owner_;
};

RemotePanel::RemotePanel(QObject *parent) : QObject(parent) {
    initRemoteResources();
    pressRetry_ = new QTimer(this);
    pressRetry_->setSingleShot(true);
    connect(pressRetry_, &QTimer::timeout, this, &RemotePanel::runPresses);
    pushTimer_ = new QTimer(this);
    pushTimer_->setSingleShot(true);
    connect(pushTimer_, &QTimer::timeout, this, &RemotePanel::broadcast);
}

RemotePanel::~RemotePanel() {
    for (QWebSocket *w : clients_) {
        w->disconnect(this);
        w->abort();
        delete w;
    }
    clients_.clear();
    for (const QPointer<QWidget> &w : watched_)
        if (w)
            w->removeEventFilter(this);
    // The sockets go with the server; their guards must not outlive the panel.
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        it.key()->disconnect(this);
        it->timer->disconnect(this);
    }
    connections_.clear();
    http_.reset();
}

bool RemotePanel::start(const RemoteEndpoint &endpoint, bool requireToken, QString *error) {
    http_ = std::make_unique<Http>(this);
    auto *listener = new Listener(this);
    if (!listener->listen(endpoint.address, endpoint.port)) {
        if (error)
            *error = listener->errorString();
        delete listener;
        http_.reset();
        return false;
    }
    http_->bind(listener);
    connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this, &RemotePanel::acceptWebSockets);
    port_ = listener->serverPort();
    address_ = endpoint.address;
    token_ = remoteNeedsToken(endpoint.address, requireToken) ? makeRemoteToken() : QString();
    if (RemoteHost *host = remoteHost()) {
        watched_ = {&host->board(), host->panel()};
        for (const QPointer<QWidget> &w : watched_)
            if (w)
                w->installEventFilter(this);
    }
    return true;
}

QString RemotePanel::pageAddress() const {
    QHostAddress host = address_;
    if (host == QHostAddress(QHostAddress::Any) || host == QHostAddress(QHostAddress::AnyIPv4) ||
        host == QHostAddress(QHostAddress::AnyIPv6)) {
        // Listening everywhere: name an address a phone on the network can reach.
        host = QHostAddress(QHostAddress::LocalHost);
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLinkLocal()) {
                host = a;
                break;
            }
        }
    }
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(host.toString())
                             : host.toString();
    QString url = QStringLiteral("http://%1:%2/").arg(name).arg(port_);
    if (!token_.isEmpty())
        url += QStringLiteral("?token=") + token_;
    return url;
}

void RemotePanel::adopt(QTcpSocket *socket) {
    Connection c;
    c.timer = new QTimer(socket);
    c.timer->setSingleShot(true);
    connect(c.timer, &QTimer::timeout, this, [this, socket] {
        auto it = connections_.find(socket);
        if (it == connections_.end())
            return;
        // A socket that became a WebSocket is the WebSocket's business; the
        // upgrade took every reader off it, the guard included.
        if (!it->refused && !it->guard)
            return;
        socket->abort();
    });
    c.timer->start(limits_.requestTimeoutMs);
    c.guard = connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // The timer goes with the socket; the socket's own signals may be cut
    // when it becomes a WebSocket.
    connect(c.timer, &QObject::destroyed, this, [this, socket] { connections_.remove(socket); });
    // Unread bytes stay in the kernel once this much is buffered, so a huge
    // body costs no memory here.
    socket->setReadBufferSize(limits_.maxRequestBytes);
    connections_.insert(socket, c);
}

void RemotePanel::onReadyRead(QTcpSocket *socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end() || it->refused)
        return;
    const qint64 fresh = socket->bytesAvailable();
    if (fresh <= 0)
        return;
    if (it->pending == 0)
        it->timer->start(limits_.requestTimeoutMs);
    it->pending += fresh;
    if (it->pending >= limits_.maxRequestBytes)
        refuse(socket, 413, errorJson(QStringLiteral("request too large")));
}

void RemotePanel::refuse(QTcpSocket *socket, int status, const QByteArray &body) {
    auto it = connections_.find(socket);
    if (it != connections_.end()) {
        it->refused = true;
        it->timer->start(2000);
    }
    // Nobody reads this connection any more, the server's parser included.
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    answer(socket, status, kJson, body, false);
}

bool RemotePanel::authorised(const QString &query, const QByteArray &authorization) const {
    if (token_.isEmpty())
        return true;
    const QByteArray expected = token_.toUtf8();
    const QByteArray given =
        QUrlQuery(query).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
    if (!given.isEmpty() && sameSecret(given, expected))
        return true;
    if (authorization.size() > 7 && authorization.left(7).toLower() == "bearer ")
        return sameSecret(authorization.mid(7).trimmed(), expected);
    return false;
}

void RemotePanel::answer(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body,
                         bool keepAlive) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A client that does not read its answers is dropped before they pile up.
    if (socket->bytesToWrite() > limits_.maxBacklogBytes) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += body;
    socket->write(out);
    if (!keepAlive)
        socket->disconnectFromHost();
}

void RemotePanel::handle(const QHttpServerRequest &request, QTcpSocket *socket) {
    auto it = connections_.find(socket);
    if (it != connections_.end()) {
        if (it->refused)
            return;
        it->pending = 0;
        it->timer->start(limits_.idleTimeoutMs);
    }
    const bool keepAlive = request.value("connection").toLower() != "close";
    const QUrl url = request.url();
    if (!authorised(url.query(), request.value("authorization"))) {
        answer(socket, 403, kJson, errorJson(QStringLiteral("token required")), false);
        return;
    }
    const QString path = url.path();
    const auto method = request.method();
    const bool get = method == QHttpServerRequest::Method::Get;
    auto wrongMethod = [&] {
        answer(socket, 405, kJson, errorJson(QStringLiteral("method not allowed")), keepAlive);
    };

    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
        if (!get)
            return wrongMethod();
        QFile page(QStringLiteral(":/remote/index.html"));
        page.open(QIODevice::ReadOnly);
        answer(socket, 200, "text/html; charset=utf-8", page.readAll(), keepAlive);
    } else if (path == QLatin1String("/board.png")) {
        if (!get)
            return wrongMethod();
        answer(socket, 200, "image/png", picturePng(), keepAlive);
    } else if (path == QLatin1String("/api/state")) {
        if (!get)
            return wrongMethod();
        answer(socket, 200, kJson, stateJson(), keepAlive);
    } else if (path == QLatin1String("/api/press")) {
        if (method != QHttpServerRequest::Method::Post)
            return wrongMethod();
        // A JSON body only: a page elsewhere cannot send that without the
        // browser asking this server first, and it never agrees.
        if (!request.value("content-type").toLower().startsWith("application/json")) {
            answer(socket, 415, kJson, errorJson(QStringLiteral("expected application/json")), keepAlive);
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject() ||
            !doc.object().value(QStringLiteral("button")).isString()) {
            answer(socket, 400, kJson, errorJson(QStringLiteral("expected {\"button\": NAME}")), keepAlive);
            return;
        }
        const QString name = doc.object().value(QStringLiteral("button")).toString();
        if (!controlNamed(name)) {
            answer(socket, 400, kJson, errorJson(QStringLiteral("unknown button: ") + name.left(40)),
                   keepAlive);
            return;
        }
        presses_.push_back({socket, name, keepAlive});
        // The press runs from the event loop, not inside the server's reading.
        QTimer::singleShot(0, this, &RemotePanel::runPresses);
    } else if (path == QLatin1String("/ws")) {
        answer(socket, 426, kJson, errorJson(QStringLiteral("WebSocket expected")), keepAlive);
    } else {
        answer(socket, 404, kJson, errorJson(QStringLiteral("not found")), keepAlive);
    }
}

bool RemotePanel::upgradeAllowed(const QHttpServerRequest &request, QTcpSocket *socket) {
    if (auto it = connections_.find(socket); it != connections_.end())
        it->pending = 0;
    const QUrl url = request.url();
    if (!authorised(url.query(), request.value("authorization"))) {
        answer(socket, 403, kJson, errorJson(QStringLiteral("token required")), false);
        return false;
    }
    if (url.path() != QLatin1String("/ws")) {
        answer(socket, 404, kJson, errorJson(QStringLiteral("not found")), false);
        return false;
    }
    return true;
}

void RemotePanel::runPresses() {
    while (!presses_.empty()) {
        // While a dialog is open the panel takes no clicks; neither does this.
        if (QApplication::activeModalWidget()) {
            while (!presses_.empty()) {
                Press p = presses_.front();
                presses_.pop_front();
                answer(p.socket, 409, kJson, errorJson(QStringLiteral("a dialog is open")), p.keepAlive);
            }
            return;
        }
        // A press waits for the one under way and for a blocking wait, which
        // lets no input run.
        if (pressing_ || inBlockingWait()) {
            pressRetry_->start(20);
            return;
        }
        Press p = presses_.front();
        presses_.pop_front();
        if (!p.socket)
            continue;
        if (QAbstractButton *b = controlNamed(p.name)) {
            pressing_ = true;
            b->click();
            pressing_ = false;
        }
        answer(p.socket, 200, kJson, stateJson(), p.keepAlive);
        scheduleBroadcast();
    }
}

void RemotePanel::acceptWebSockets() {
    while (http_ && http_->hasPendingWebSocketConnections()) {
        QWebSocket *w = http_->nextPendingWebSocketConnection().release();
        if (!w)
            break;
        w->setParent(this);
        const QUrl url = w->requestUrl();
        if (url.path() != QLatin1String("/ws") ||
            !authorised(url.query(), w->request().rawHeader("Authorization")) ||
            static_cast<int>(clients_.size()) >= limits_.maxConnections) {
            w->close(QWebSocketProtocol::CloseCodePolicyViolated);
            w->deleteLater();
            continue;
        }
        // The page sends nothing; anything big is a fault.
        w->setMaxAllowedIncomingFrameSize(4096);
        w->setMaxAllowedIncomingMessageSize(4096);
        connect(w, &QWebSocket::disconnected, this, [this, w] {
            clients_.erase(std::remove(clients_.begin(), clients_.end(), w), clients_.end());
            w->deleteLater();
        });
        clients_.push_back(w);
        w->sendTextMessage(QString::fromUtf8(stateJson()));
        w->sendBinaryMessage(picturePng());
    }
}

void RemotePanel::scheduleBroadcast() {
    if (clients_.empty() || pushTimer_->isActive())
        return;
    pushTimer_->start(limits_.pushIntervalMs);
}

void RemotePanel::broadcast() {
    if (clients_.empty())
        return;
    const QByteArray state = stateJson();
    const QByteArray picture = picturePng();
    const bool newState = state != lastState_;
    const bool newPicture = picture != lastPicture_;
    lastState_ = state;
    lastPicture_ = picture;
    const std::vector<QWebSocket *> list = clients_;
    for (QWebSocket *w : list) {
        if (std::find(clients_.begin(), clients_.end(), w) == clients_.end())
            continue;
        // A client that does not keep up misses pictures, and is dropped when
        // even that does not help.
        if (w->bytesToWrite() > limits_.maxBacklogBytes) {
            w->abort();
            continue;
        }
        if (newState)
            w->sendTextMessage(QString::fromUtf8(state));
        if (newPicture && w->bytesToWrite() < limits_.maxBacklogBytes / 2)
            w->sendBinaryMessage(picture);
    }
}

bool RemotePanel::eventFilter(QObject *watched, QEvent *event) {
    // Every repaint of the board or the panel starts with this request.
    if (event->type() == QEvent::UpdateRequest)
        scheduleBroadcast();
    return QObject::eventFilter(watched, event);
}

namespace {

RemotePanel *startServer(const QString &endpoint, bool requireToken, QObject *parent, QString *error) {
    const std::optional<RemoteEndpoint> e = parseRemoteEndpoint(endpoint);
    if (!e) {
        if (error)
            *error = QStringLiteral("not an address and port: %1").arg(endpoint);
        return nullptr;
    }
    auto *panel = new RemotePanel(parent);
    if (!panel->start(*e, requireToken, error)) {
        delete panel;
        return nullptr;
    }
    return panel;
}

// Wherever this server is, in the module or linked, the program reaches it
// through the hooks.
[[maybe_unused]] const bool registered = [] {
    RemoteServerHooks &hooks = remoteServerHooks();
    hooks.validEndpoint = [](const QString &text) { return parseRemoteEndpoint(text).has_value(); };
    hooks.start = startServer;
    hooks.pageAddress = [](const RemotePanel *panel) { return panel->pageAddress(); };
    return true;
}();

} // namespace

} // namespace k73

// The meta-object code stays with the server: the program without it must not need it.
#include "moc_remotepanel.cpp"
