/*
 * Serves the remote panel over HTTP and WebSocket. Requests reach handle with a ticket that reply
 * answers, at once or later; presses wait in presses_ and are clicked by runPresses from the event
 * loop, one at a time. Repaint requests of the watched windows go through scheduleBroadcast and a
 * timer to broadcast, which sends changed state and, less often, a picture to the sockets on /ws,
 * while those on /ws/board are handed to the feed. All of it depends on start, which makes server_
 * and feed_. A static initialiser at the end sets the hooks through which the program gets here.
 */
#include "remote/remotepanel.h"

#include "board/form1.h"
#include "platform/seam.h"
#include "remote/boardfeed.h"
#include "remote/remotehooks.h"
#include "remote/remotestate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTimer>

#include <algorithm>

// The page is a resource of this static library; the resource has to be
// registered explicitly or the linker drops it.
static void initRemoteResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays at global scope.
    Q_INIT_RESOURCE(remote);
}

namespace k73 {
namespace {

// Without a registered host this is an empty object, {}. The compact form also serves broadcast,
// which compares the bytes with those it sent last.
QByteArray stateJson() {
    RemoteHost *host = remoteHost();
    return QJsonDocument(host ? remoteState(*host) : QJsonObject()).toJson(QJsonDocument::Compact);
}

const QString kStatePath = QStringLiteral("/ws");
const QString kBoardPath = QStringLiteral("/ws/board");

// Used twice for each press: when the request comes in and again just before the click, since the
// control is not kept in the queue.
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
        // For "[::1]:8080" close is 4, so the host is the 3 characters from 1, "::1", and the port
        // text starts at 6, "8080".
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
    // Parsed wider than a port, so that 65536 is seen and refused before the narrowing cast. Empty
    // or non-numeric text leaves ok false.
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    RemoteEndpoint e;
    e.port = static_cast<quint16>(port);
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        e.address = QHostAddress(QHostAddress::LocalHost);
    } else {
        // QHostAddress reads numeric addresses only and looks no names up, so any host name but
        // localhost, handled above, ends as null and is refused.
        e.address = QHostAddress(host);
        if (e.address.isNull())
            return std::nullopt;
    }
    return e;
}

bool remoteNeedsToken(const QHostAddress &address, bool requireToken) {
    return requireToken || !address.isLoopback();
}

RemotePanel::RemotePanel(QObject *parent) : QObject(parent) {
    initRemoteResources();
    pressRetry_ = new QTimer(this);
    pressRetry_->setSingleShot(true);
    connect(pressRetry_, &QTimer::timeout, this, &RemotePanel::runPresses);
    pushTimer_ = new QTimer(this);
    pushTimer_->setSingleShot(true);
    connect(pushTimer_, &QTimer::timeout, this, &RemotePanel::broadcast);
    pictureTimer_ = new QTimer(this);
    pictureTimer_->setSingleShot(true);
    connect(pictureTimer_, &QTimer::timeout, this, &RemotePanel::pushPicture);
}

RemotePanel::~RemotePanel() {
    for (const QPointer<QWidget> &w : watched_)
        if (w)
            w->removeEventFilter(this);
    // The feed was given a bare pointer to the server, so it has to go first.
    feed_.reset();
    server_.reset();
}

// The server stays in a local until it listens: on failure the members keep their earlier values
// and false is returned. The host has to be registered before this call, or no board is set and no
// window is watched.
bool RemotePanel::start(const RemoteEndpoint &endpoint, bool requireToken, QString *error, const QString &token) {
    auto server = std::make_unique<RemoteServer>();
    server->setLimits(limits_);
    if (!server->listen(endpoint.address, endpoint.port, error))
        return false;
    server_ = std::move(server);
    address_ = endpoint.address;
    // A token passed in is used even on loopback with requireToken false. Loopback with neither
    // leaves token_ empty, and pageAddress then adds no query.
    if (remoteNeedsToken(endpoint.address, requireToken || !token.isEmpty()))
        token_ = token.isEmpty() ? makeRemoteToken() : token;
    server_->setToken(token_);
    server_->setHandler([this](const HttpRequest &r, quint64 ticket) { handle(r, ticket); });
    server_->setWebSocketPaths({kStatePath, kBoardPath});
    feed_ = std::make_unique<BoardFeed>(server_.get());
    BoardFeed *feed = feed_.get();
    // Only joining is sorted by path, in welcome. The three connections below do not filter, so
    // the feed must cope with ids it never added as viewers.
    connect(server_.get(), &RemoteServer::webSocketJoined, this, &RemotePanel::welcome);
    connect(server_.get(), &RemoteServer::webSocketLeft, feed, &BoardFeed::removeViewer);
    connect(server_.get(), &RemoteServer::webSocketMessage, feed, &BoardFeed::viewerMessage);
    connect(server_.get(), &RemoteServer::webSocketDrained, feed, &BoardFeed::viewerDrained);
    if (RemoteHost *host = remoteHost()) {
        feed_->setBoard(&host->board());
        // The board has to stay first: eventFilter tells it from the panel by its place at the
        // front.
        watched_ = {&host->board(), host->panel()};
        for (const QPointer<QWidget> &w : watched_)
            if (w)
                w->installEventFilter(this);
    }
    return true;
}

quint16 RemotePanel::port() const {
    return server_ ? server_->port() : 0;
}

int RemotePanel::pushClients() const {
    return server_ ? server_->webSockets(kStatePath) : 0;
}

int RemotePanel::boardViewers() const {
    return feed_ ? feed_->viewers() : 0;
}

qint64 RemotePanel::unsentBytes() const {
    return server_ ? server_->unsentBytes() : 0;
}

QString RemotePanel::pageAddress() const {
    QHostAddress host = address_;
    if (host == QHostAddress(QHostAddress::Any) || host == QHostAddress(QHostAddress::AnyIPv4) ||
        host == QHostAddress(QHostAddress::AnyIPv6)) {
        // Listening everywhere: name an address a phone on the network can reach.
        host = QHostAddress(QHostAddress::LocalHost);
        // Takes the first IPv4 address that is neither loopback nor link-local; if there is none,
        // the address stays 127.0.0.1.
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
    QString url = QStringLiteral("http://%1:%2/").arg(name).arg(port());
    if (!token_.isEmpty())
        url += QStringLiteral("?token=") + token_;
    return url;
}

// Pictures and presses are answered later, so the server is checked here and the answer dropped if
// there is none.
void RemotePanel::reply(quint64 ticket, int status, const QByteArray &type, const QByteArray &body,
                        const QList<QPair<QByteArray, QByteArray>> &headers) {
    if (server_)
        server_->answer(ticket, HttpAnswer{status, type, body, headers});
}

void RemotePanel::handle(const HttpRequest &request, quint64 ticket) {
    const QString &path = request.path;
    const bool get = request.method == "GET";
    auto wrongMethod = [&] { reply(ticket, 405, kJson, httpErrorJson(QStringLiteral("method not allowed"))); };

    if (path == QLatin1String("/") || path == QLatin1String("/index.html") ||
        path == QLatin1String("/board")) {
        if (!get)
            return wrongMethod();
        QFile page(path == QLatin1String("/board") ? QStringLiteral(":/remote/board.html")
                                                   : QStringLiteral(":/remote/index.html"));
        page.open(QIODevice::ReadOnly);
        // No other page may frame this one and lure presses out of it.
        reply(ticket, 200, "text/html; charset=utf-8", page.readAll(),
              {{"X-Frame-Options", "DENY"}, {"Content-Security-Policy", "frame-ancestors 'none'"}});
    } else if (path == QLatin1String("/board.png")) {
        if (!get)
            return wrongMethod();
        // Taken here, encoded on the feed's worker, answered when it is done.
        feed_->picture(this, [this, ticket](const QByteArray &png) { reply(ticket, 200, "image/png", png); });
    } else if (path == QLatin1String("/api/state")) {
        if (!get)
            return wrongMethod();
        reply(ticket, 200, kJson, stateJson());
    } else if (path == QLatin1String("/api/press")) {
        if (request.method != "POST")
            return wrongMethod();
        // A JSON body only: a page elsewhere cannot send that without the
        // browser asking this server first, and it never agrees.
        if (!request.header("content-type").toLower().startsWith("application/json")) {
            reply(ticket, 415, kJson, httpErrorJson(QStringLiteral("expected application/json")));
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject() ||
            !doc.object().value(QStringLiteral("button")).isString()) {
            reply(ticket, 400, kJson, httpErrorJson(QStringLiteral("expected {\"button\": NAME}")));
            return;
        }
        const QString name = doc.object().value(QStringLiteral("button")).toString();
        // An unknown name is answered now and never queued. The name echoed back is cut to 40
        // characters.
        if (!controlNamed(name)) {
            reply(ticket, 400, kJson, httpErrorJson(QStringLiteral("unknown button: ") + name.left(40)));
            return;
        }
        // The ticket stays open from here; runPresses gives its answer.
        presses_.push_back({ticket, name});
        // The press runs from the event loop, not inside the server's reading.
        QTimer::singleShot(0, this, &RemotePanel::runPresses);
    } else if (path == kStatePath || path == kBoardPath) {
        reply(ticket, 426, kJson, httpErrorJson(QStringLiteral("WebSocket expected")));
    } else {
        reply(ticket, 404, kJson, httpErrorJson(QStringLiteral("not found")));
    }
}

// Runs from a zero timer for each press and from pressRetry_, and empties the queue in order. It
// can be entered again while a click is under way, when that click opens a dialog with its own
// event loop. The dialog test comes before the pressing_ test for that reason: presses behind an
// open dialog are refused with 409 instead of being retried until it closes.
void RemotePanel::runPresses() {
    while (!presses_.empty()) {
        // While a dialog is open the panel takes no clicks; neither does this.
        if (QApplication::activeModalWidget()) {
            while (!presses_.empty()) {
                const Press p = presses_.front();
                presses_.pop_front();
                reply(p.ticket, 409, kJson, httpErrorJson(QStringLiteral("a dialog is open")));
            }
            return;
        }
        // A press waits for the one under way and for a blocking wait, which
        // lets no input run.
        if (pressing_ || inBlockingWait()) {
            // Starting a running timer only restarts it, so several calls share one retry.
            pressRetry_->start(20);
            return;
        }
        const Press p = presses_.front();
        // Removed before the click: if the click opens a dialog, a nested call refuses all that is
        // still queued, and this press must not be among them.
        presses_.pop_front();
        QAbstractButton *b = controlNamed(p.name);
        if (!b) {
            reply(p.ticket, 400, kJson, httpErrorJson(QStringLiteral("unknown button: ") + p.name.left(40)));
            continue;
        }
        // A reset the panel refuses shows its message box, which waits for
        // someone at the panel: the press is answered before, with the message.
        bool answered = false;
        // A disabled button ignores click() and shows no message, so it is not asked for a refusal
        // and gets the ordinary 200 with the state.
        if (p.name == QLatin1String("reset") && b->isEnabled()) {
            RemoteHost *host = remoteHost();
            if (const QString refusal = host ? host->resetRefusal() : QString(); !refusal.isEmpty()) {
                QJsonObject o;
                o[QStringLiteral("error")] = QStringLiteral("refused");
                o[QStringLiteral("message")] = refusal;
                reply(p.ticket, 422, kJson, QJsonDocument(o).toJson(QJsonDocument::Compact));
                answered = true;
            }
        }
        pressing_ = true;
        // The click runs even when the refusal was already sent, so that the message box also
        // appears at the panel. The call returns only when the button's handlers have finished.
        b->click();
        pressing_ = false;
        // What the press changed is taken afresh, even before the board repaints.
        if (feed_)
            feed_->boardRepainting();
        if (!answered)
            reply(p.ticket, 200, kJson, stateJson());
        scheduleBroadcast();
    }
}

// A state socket gets the current state and picture at once, without waiting for a change. Both go
// to this socket alone, so lastState_ and lastPicture_ are left as they are.
void RemotePanel::welcome(quint64 socketId, const QString &path) {
    if (!server_)
        return;
    if (path == kBoardPath) {
        feed_->addViewer(socketId);
        return;
    }
    server_->sendText(socketId, stateJson());
    feed_->picture(this, [this, socketId](const QByteArray &png) {
        if (server_)
            server_->sendBinary(socketId, png);
    });
}

// A running timer is left alone, so steady repainting cannot put the push off: with a delay of 50
// ms, requests at 0, 10 and 40 ms give one broadcast at 50.
void RemotePanel::scheduleBroadcast() {
    if (!server_ || server_->webSockets(kStatePath) == 0 || pushTimer_->isActive())
        return;
    pushTimer_->start(limits_.pushDelayMs);
}

// Checks for sockets again, since the last one may have left during the delay.
void RemotePanel::broadcast() {
    if (!server_ || server_->webSockets(kStatePath) == 0)
        return;
    const QByteArray state = stateJson();
    if (state != lastState_) {
        lastState_ = state;
        server_->sendText(state);
    }
    // The picture costs a grab and an encoding: once per interval at most.
    const qint64 since = sincePicture_.isValid() ? sincePicture_.elapsed() : limits_.pushIntervalMs;
    // Before the first picture the interval counts as over. With an interval of 1000 ms and 300 ms
    // gone, the timer is set for the remaining 700; changes meanwhile share that one picture.
    if (since >= limits_.pushIntervalMs)
        pushPicture();
    else if (!pictureTimer_->isActive())
        pictureTimer_->start(static_cast<int>(limits_.pushIntervalMs - since));
}

void RemotePanel::pushPicture() {
    if (!server_ || server_->webSockets(kStatePath) == 0)
        return;
    // The interval counts from the request, not from the end of the encoding.
    sincePicture_.start();
    feed_->picture(this, [this](const QByteArray &picture) {
        // Repaints that leave the picture byte for byte the same send nothing.
        if (!server_ || picture == lastPicture_)
            return;
        lastPicture_ = picture;
        server_->sendBinary(picture);
    });
}

bool RemotePanel::eventFilter(QObject *watched, QEvent *event) {
    // Every repaint of the board or the panel starts with this request.
    if (event->type() == QEvent::UpdateRequest) {
        if (feed_ && !watched_.empty() && watched == watched_.front())
            feed_->boardRepainting();
        scheduleBroadcast();
    }
    // The base class returns false, so the window still gets its event and paints.
    return QObject::eventFilter(watched, event);
}

namespace {

RemotePanel *startServer(const QString &endpoint, bool requireToken, const QString &token, QObject *parent,
                         QString *error) {
    const std::optional<RemoteEndpoint> e = parseRemoteEndpoint(endpoint);
    if (!e) {
        if (error)
            *error = QStringLiteral("not an address and port: %1").arg(endpoint);
        return nullptr;
    }
    auto *panel = new RemotePanel(parent);
    // On failure start has had the caller's error pointer to give the reason, and deleting the
    // panel also takes it off its parent.
    if (!panel->start(*e, requireToken, error, token)) {
        delete panel;
        return nullptr;
    }
    return panel;
}

// Wherever this server is, in the module or linked, the program reaches it
// through the hooks.
[[maybe_unused]] const bool registered = [] {
    // The hooks are a static local of a function, so they exist here whatever the order in which
    // static objects are initialised.
    RemoteServerHooks &hooks = remoteServerHooks();
    hooks.validEndpoint = [](const QString &text) { return parseRemoteEndpoint(text).has_value(); };
    hooks.start = startServer;
    hooks.pageAddress = [](const RemotePanel *panel) { return panel->pageAddress(); };
    hooks.needsToken = [](const QString &text) {
        const std::optional<RemoteEndpoint> e = parseRemoteEndpoint(text);
        return e && remoteNeedsToken(e->address, false);
    };
    return true;
}();

} // namespace

} // namespace k73

// The meta-object code stays with the server: the program without it must not need it.
#include "moc_remotepanel.cpp"
