/*
 * Accepts TCP connections and speaks HTTP and WebSocket on them, driven by socket and timer
 * signals. A new socket passes incoming, makeRoom and adopt; its bytes then go through pump, which
 * hands them to nextRequest or, after an upgrade, to readFrames. A request reaches handler_ with a
 * ticket, and answer uses that ticket to find the connection again, at once or later. Connections
 * live in connections_ under an id. Writing to one or emitting a signal can drop it and free its
 * Connection, so code that goes on afterwards keeps the id and calls find again.
 */
#include "remote/remoteserver.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <tuple>
#include <vector>

namespace k73 {

namespace {

// WebSocket frame opcodes. Those with bit 0x8 set are control frames, which readFrames tells apart
// from data frames by that bit.
constexpr quint8 kContinuation = 0x0;
constexpr quint8 kText = 0x1;
constexpr quint8 kBinary = 0x2;
constexpr quint8 kClose = 0x8;
constexpr quint8 kPing = 0x9;
constexpr quint8 kPong = 0xA;

// Close codes of the WebSocket standard. Here 1000 stands in when the peer's close frame carries
// no code, 1002 answers a malformed frame, 1008 a wrong token and 1009 a message over
// maxMessageBytes.
constexpr quint16 kCloseNormal = 1000;
constexpr quint16 kCloseProtocol = 1002;
constexpr quint16 kClosePolicy = 1008;
constexpr quint16 kCloseTooBig = 1009;

// How long a closing connection may take to send its last bytes and disconnect before expire drops
// it.
constexpr int kClosingGraceMs = 2000;
// A ticket is the connection id shifted left by this many bits, with the request's sequence number
// in the low 24. Connection 3 with sequence 5 gives 3 * 16777216 + 5 = 50331653. The sequence is
// masked, so when it wraps it does not spill into the id.
constexpr int kTicketShift = 24;

// The characters HTTP allows in a method or header name. The ranges are spelled out in ASCII, so
// the locale plays no part; space, colon and slash are not among them.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// The empty text needs its own test, since all_of is true for an empty range.
bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), isTokenChar);
}

// The comma-separated tokens of a header value, in lower case.
QList<QByteArray> headerTokens(const QByteArray &value) {
    QList<QByteArray> out;
    // Empty parts are skipped: "Keep-Alive, , Upgrade" gives "keep-alive" and "upgrade".
    for (const QByteArray &part : value.split(','))
        if (const QByteArray t = part.trimmed().toLower(); !t.isEmpty())
            out.append(t);
    return out;
}

// Splits "host[:port]" (the host in brackets for IPv6); port 0 when none is
// given, -1 for a malformed text.
QPair<QByteArray, int> hostAndPort(const QByteArray &text) {
    // Lower case here lets loopbackHost and sameOrigin compare names with plain equality.
    const QByteArray t = text.trimmed().toLower();
    QByteArray host;
    QByteArray rest;
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        if (close < 0)
            return {{}, -1};
        // The brackets stay part of the host, so "[::1]:8080" gives "[::1]" and 8080. An IPv6
        // address without brackets, such as "::1", has its first colon at 0, leaves an empty host
        // and is malformed.
        host = t.left(close + 1);
        rest = t.mid(close + 1);
    } else {
        const qsizetype colon = t.indexOf(':');
        host = colon < 0 ? t : t.left(colon);
        rest = colon < 0 ? QByteArray() : t.mid(colon);
    }
    if (host.isEmpty())
        return {{}, -1};
    if (rest.isEmpty())
        return {host, 0};
    // The rest still has its colon, so two to six characters mean one to five digits. "localhost:"
    // with nothing after the colon is malformed.
    if (!rest.startsWith(':') || rest.size() < 2 || rest.size() > 6)
        return {{}, -1};
    bool ok = false;
    const int port = rest.mid(1).toInt(&ok);
    // toInt alone would also accept a sign, as in "+80", so the characters are checked as digits
    // too.
    if (!ok || port < 1 || port > 65535 || !std::all_of(rest.begin() + 1, rest.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return {{}, -1};
    return {host, port};
}

// Fills the bytes from the last to the first, lowest bits last: 1002 in two bytes is 0x03 0xEA.
// Bits that do not fit in the given number of bytes are lost.
QByteArray bigEndian(quint64 value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

// Builds one unfragmented frame (0x80 is the final bit) with no mask, as a server sends it. The
// length takes the shortest form: 125 fits in the second byte, 300 is written as 126 then 0x01
// 0x2C, and 65536 as 127 then eight bytes. Ten bytes is thus the longest header, which the reserve
// allows for.
QByteArray frameBytes(quint8 opcode, const QByteArray &payload) {
    QByteArray out;
    out.reserve(payload.size() + 10);
    out.append(static_cast<char>(0x80 | opcode));
    const quint64 n = static_cast<quint64>(payload.size());
    if (n < 126) {
        out.append(static_cast<char>(n));
    } else if (n <= 0xFFFF) {
        out.append(static_cast<char>(126));
        out.append(bigEndian(n, 2));
    } else {
        out.append(static_cast<char>(127));
        out.append(bigEndian(n, 8));
    }
    out.append(payload);
    return out;
}

} // namespace

// Gathers the differences over the whole length instead of returning at the first, so the time
// taken does not depend on where two values of equal length differ. Two empty values compare
// equal, so a caller for whom an empty token means none must test for that first.
bool sameSecret(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray httpReason(int status) {
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 426: return "Upgrade Required";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// Going through QJsonObject escapes quotes and control characters in the message, so the body
// stays valid JSON: {"error":"not found"}.
QByteArray httpErrorJson(const QString &message) {
    QJsonObject o;
    o[QStringLiteral("error")] = message;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool loopbackHost(const QByteArray &host) {
    const auto [name, port] = hostAndPort(host);
    if (port < 0)
        return false;
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

bool sameOrigin(const QByteArray &origin, const QByteArray &host) {
    const QByteArray o = origin.trimmed().toLower();
    if (!o.startsWith("http://"))
        return false;
    const auto [originHost, originPort] = hostAndPort(o.mid(7));
    const auto [hostName, hostPort] = hostAndPort(host);
    if (originPort < 0 || hostPort < 0)
        return false;
    return originHost == hostName && (originPort == 0 ? 80 : originPort) == (hostPort == 0 ? 80 : hostPort);
}

// Hashes the key as the client sent it, still in base64, joined with the fixed text of the
// WebSocket standard. The client computes the same value and gives up on the handshake if they
// differ.
QByteArray webSocketAccept(const QByteArray &key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

// The state of one accepted socket, owned by connections_. The timer is a child of the socket and
// goes with it. Times are milliseconds on clock_. A connection starts as HTTP and may turn into a
// WebSocket once, after which the request fields are no longer used.
struct RemoteServer::Connection {
    quint64 id = 0;
    QTcpSocket *socket = nullptr;
    QTimer *timer = nullptr;
    QHostAddress peer;
    bool loopback = true;
    bool webSocket = false;
    bool authed = false;  // HTTP: a whole request passed the rules; WebSocket: gets the pushes
    bool waiting = false; // the request read last is not answered yet
    // Set while pump loops over this connection. An answer given from inside the handler then
    // leaves the next request to that loop instead of queueing a second pump.
    bool pumping = false;
    bool stalled = false; // answers unread: no request is read meanwhile
    // Final: the last bytes are on their way out, and pump reads nothing more from this client.
    bool closing = false;
    // The ticket of the latest request; answer ignores any other.
    quint64 ticket = 0;
    quint32 sequence = 0;
    bool keepAlive = true;
    // Bytes taken from the socket but not parsed yet.
    QByteArray in;
    qint64 since = 0;         // accepted, or answered last
    qint64 requestStart = -1; // the first byte of the request under way
    bool headersDone = false;
    qint64 lastHeard = 0; // WebSocket: the last frame
    // A ping went out and no frame has come since; the next expiry then drops the client.
    bool pinged = false;
    // True from the first fragment of a message until its final one; message gathers the payloads
    // in between.
    bool inMessage = false;
    bool textMessage = false;
    QByteArray message;
    QString path; // WebSocket: the path it was opened on
};

RemoteServer::RemoteServer(QObject *parent) : QObject(parent) {
    clock_.start();
}

// The signals are cut before the abort, so nothing it triggers can reach a handler that looks into
// connections_ while the loop walks it. Deleting the socket also deletes its timer.
RemoteServer::~RemoteServer() {
    for (auto &[id, c] : connections_) {
        c->socket->disconnect(this);
        c->timer->disconnect(this);
        c->socket->abort();
        delete c->socket;
    }
    connections_.clear();
}

// On failure the reason is copied before the listener is deleted, and listener_ goes back to null,
// so port() reports 0. With port 0 the system picks one, and port() then tells which.
bool RemoteServer::listen(const QHostAddress &address, quint16 port, QString *error) {
    listener_ = new QTcpServer(this);
    // A burst of connections waits in the kernel to be accepted (and freed
    // from the oldest) instead of being refused there, which would keep a
    // legitimate client out for a second or more.
    listener_->setListenBacklogSize(1024);
    if (!listener_->listen(address, port)) {
        if (error)
            *error = listener_->errorString();
        delete listener_;
        listener_ = nullptr;
        return false;
    }
    connect(listener_, &QTcpServer::newConnection, this, &RemoteServer::incoming);
    return true;
}

quint16 RemoteServer::port() const {
    return listener_ ? listener_->serverPort() : 0;
}

// Null once the connection has been dropped, which callers treat as normal: queued calls and late
// answers often outlive their client.
RemoteServer::Connection *RemoteServer::find(quint64 id) {
    const auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : it->second.get();
}

int RemoteServer::webSockets() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(), [](const auto &e) {
        return e.second->webSocket && e.second->authed && !e.second->closing;
    }));
}

int RemoteServer::webSockets(const QString &path) const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(), [&](const auto &e) {
        return e.second->webSocket && e.second->authed && !e.second->closing && e.second->path == path;
    }));
}

qint64 RemoteServer::unsentBytes(quint64 socketId) const {
    const auto it = connections_.find(socketId);
    return it == connections_.end() ? 0 : it->second->socket->bytesToWrite();
}

// A connection leaves this count when it becomes a WebSocket; from then on maxWebSockets bounds it
// instead of maxConnections.
int RemoteServer::httpConnections() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto &e) { return !e.second->webSocket; }));
}

qint64 RemoteServer::unsentBytes() const {
    qint64 n = 0;
    for (const auto &[id, c] : connections_)
        n += c->socket->bytesToWrite();
    return n;
}

// One signal may stand for several waiting connections, hence the loop. A client for whom there is
// no room is cut off without an HTTP answer.
void RemoteServer::incoming() {
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket *socket = listener_->nextPendingConnection();
        if (!socket)
            break;
        if (!makeRoom(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        adopt(socket);
    }
}

// Tells whether one more connection may be adopted, dropping an old one if that is what it takes.
// The cap per address counts WebSockets as well as HTTP connections.
bool RemoteServer::makeRoom(const QHostAddress &peer) {
    if (!peer.isLoopback()) {
        // Off loopback one address cannot take the slots of the others. On
        // loopback every client shares one address, so there is no such cap.
        const auto same = std::count_if(connections_.begin(), connections_.end(),
                                        [&](const auto &e) { return e.second->peer.isEqual(peer); });
        if (same >= limits_.maxPerAddress)
            return false;
    }
    if (httpConnections() < limits_.maxConnections)
        return true;
    // Full: drop the oldest connection that has not yet made a whole request,
    // else the oldest idle one. One being answered, or with an answer still
    // unsent, stays.
    auto candidate = [](const Connection &c) {
        return !c.webSocket && !c.waiting && !c.closing && c.socket->bytesToWrite() == 0 &&
               (!c.authed || (c.requestStart < 0 && c.in.isEmpty()));
    };
    // Sorts as intended because false comes before true: (false, 900, 7), which has made no whole
    // request, goes before (true, 100, 2) although it is younger. Ids are kept rather than
    // pointers, as reading from one connection below can run handlers that drop others.
    std::vector<std::tuple<bool, qint64, quint64>> order;
    for (const auto &[id, c] : connections_)
        if (candidate(*c))
            order.emplace_back(c->authed, c->since, id);
    std::sort(order.begin(), order.end());
    for (const auto &[authed, since, id] : order) {
        Connection *c = find(id);
        if (!c)
            continue;
        // What it has sent meanwhile is read first: a client whose whole
        // request is waiting in the socket is answered, not dropped.
        c->socket->waitForReadyRead(0);
        c = find(id);
        // The read itself made the connection go away, so its slot is free already.
        if (!c)
            return true;
        if (candidate(*c)) {
            drop(*c);
            return true;
        }
    }
    // Counted again because a connection read above may have become a WebSocket and left the HTTP
    // count.
    return httpConnections() < limits_.maxConnections;
}

void RemoteServer::adopt(QTcpSocket *socket) {
    auto owned = std::make_unique<Connection>();
    Connection &c = *owned;
    c.id = nextId_++;
    c.socket = socket;
    c.peer = socket->peerAddress();
    c.loopback = c.peer.isLoopback();
    c.since = clock_.elapsed();
    c.timer = new QTimer(socket);
    c.timer->setSingleShot(true);
    // Unread bytes stay in the kernel once this much is buffered.
    socket->setReadBufferSize(limits_.maxRequestBytes);
    // The handlers capture the id, not the Connection, so a signal that arrives after a drop finds
    // nothing and does nothing.
    const quint64 id = c.id;
    connect(c.timer, &QTimer::timeout, this, [this, id] { expire(id); });
    connect(socket, &QTcpSocket::readyRead, this, [this, id] {
        if (Connection *p = find(id))
            pump(*p);
    });
    // Sending progress does two jobs: it restarts a connection whose reading was held back by
    // unread answers, and it reports a WebSocket whose queue has just run empty, so that a sender
    // can pace itself.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id] {
        Connection *p = find(id);
        if (!p)
            return;
        if (p->stalled && !p->pumping)
            pump(*p);
        else if (p->webSocket && p->authed && !p->closing && p->socket->bytesToWrite() == 0)
            emit webSocketDrained(id);
    });
    // Queued: a write may find the peer gone, and the connection must outlive that call.
    connect(
        socket, &QTcpSocket::disconnected, this,
        [this, id] {
            if (Connection *p = find(id))
                drop(*p);
        },
        Qt::QueuedConnection);
    // Moving the owner into the map does not move the Connection itself, so c stays valid for
    // rearm.
    connections_.emplace(id, std::move(owned));
    rearm(c);
}

// Frees c, which the caller must not touch afterwards; what is still needed is copied out first.
// The signals are cut before the abort so that it cannot lead back here. The socket is deleted
// later because this may run inside one of its own signals. webSocketLeft comes last, when the
// receiver can no longer find the connection.
void RemoteServer::drop(Connection &c) {
    const quint64 id = c.id;
    const bool joinedSocket = c.webSocket && c.authed;
    QTcpSocket *socket = c.socket;
    socket->disconnect(this);
    c.timer->disconnect(this);
    connections_.erase(id);
    socket->abort();
    socket->deleteLater();
    if (joinedSocket)
        emit webSocketLeft(id);
}

// Ends a connection gently: disconnectFromHost lets the unsent bytes go out first, while the timer
// limits how long that may take. The Connection stays in the map until the queued disconnected
// handler or the timer drops it.
void RemoteServer::finish(Connection &c) {
    c.closing = true;
    c.waiting = false;
    rearm(c);
    c.socket->disconnectFromHost();
}

// Either queues all the bytes or drops the connection, so c may be gone on return. With a bound of
// 1000, for example, 700 unsent and 400 new bytes make 1100 and the client is dropped.
void RemoteServer::write(Connection &c, const QByteArray &bytes) {
    // Whatever produced them, a client's unsent bytes stay under the bound.
    if (c.socket->bytesToWrite() + bytes.size() > limits_.maxBacklogBytes) {
        drop(c);
        return;
    }
    c.socket->write(bytes);
}

// Sets the one timer for the state the connection is in; the order of the tests decides when
// several states hold. While a request waits for its answer there is no deadline, so a handler may
// take its time. Request deadlines count from the first byte, so calling this again grants no more
// time: a request begun at 1000 with a limit of 5000 has 3000 left at 3000, however many bytes
// trickled in.
void RemoteServer::rearm(Connection &c) {
    const qint64 now = clock_.elapsed();
    qint64 deadline = -1;
    if (c.closing)
        deadline = now + kClosingGraceMs;
    else if (c.waiting)
        deadline = -1;
    else if (c.stalled)
        deadline = now + limits_.requestTimeoutMs;
    else if (c.webSocket)
        deadline = c.authed ? c.lastHeard + limits_.webSocketQuietMs : c.since + limits_.webSocketAuthMs;
    else if (c.requestStart >= 0)
        deadline = c.requestStart + (c.headersDone ? limits_.requestTimeoutMs : limits_.headerTimeoutMs);
    else if (!c.authed)
        deadline = c.since + limits_.headerTimeoutMs;
    else
        deadline = c.since + limits_.idleTimeoutMs;
    if (deadline < 0)
        c.timer->stop();
    else
        c.timer->start(static_cast<int>(std::max<qint64>(0, deadline - now)));
}

// Runs when a deadline has passed. An HTTP client is dropped without an answer. A WebSocket that
// gets the pushes has a second chance: with a quiet limit of 30000 it is pinged after 30000 and
// dropped after another 30000 without a frame.
void RemoteServer::expire(quint64 id) {
    Connection *c = find(id);
    if (!c)
        return;
    if (c->webSocket && c->authed && !c->closing && !c->pinged) {
        // Quiet for long: a ping, and the client is dropped if it stays quiet.
        c->pinged = true;
        // Nothing was heard, but moving the mark gives the client a full quiet period to reply;
        // otherwise rearm would find the deadline already past.
        c->lastHeard = clock_.elapsed();
        frame(*c, kPing, QByteArray());
        if ((c = find(id)))
            rearm(*c);
        return;
    }
    drop(*c);
}

// Gives the request a ticket of its own so that the refusal takes the same way out as a handler's
// answer. The connection is closed afterwards: after a malformed request there is no telling where
// the next one starts.
void RemoteServer::refuse(Connection &c, int status, const QString &message,
                          const QList<QPair<QByteArray, QByteArray>> &headers) {
    c.waiting = true;
    c.ticket = (c.id << kTicketShift) | (++c.sequence & ((1u << kTicketShift) - 1));
    HttpAnswer a;
    a.status = status;
    a.body = httpErrorJson(message);
    a.headers = headers;
    answer(c.ticket, a, true);
}

// Sends the answer if the ticket is still the one awaited. A second answer to the same ticket, or
// one for a client that has left, is ignored, so a handler may keep a ticket and answer whenever
// it is ready.
void RemoteServer::answer(quint64 ticket, const HttpAnswer &a, bool closeAfter) {
    Connection *c = find(ticket >> kTicketShift);
    if (!c || !c->waiting || c->ticket != ticket)
        return;
    c->waiting = false;
    const bool keepAlive = c->keepAlive && !closeAfter;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + httpReason(a.status) + "\r\n";
    out += "Content-Type: " + a.type + "\r\n";
    out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    for (const auto &h : a.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += a.body;
    const quint64 id = c->id;
    write(*c, out);
    if (!(c = find(id)))
        return;
    // The idle time of a kept connection counts from its last answer.
    c->since = clock_.elapsed();
    if (!keepAlive) {
        finish(*c);
        return;
    }
    rearm(*c);
    // The next request of this connection, if it sent one already.
    if (!c->pumping)
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (Connection *p = find(id))
                    pump(*p);
            },
            Qt::QueuedConnection);
}

// Reads and handles input until there is none left, an answer is awaited, or the client has too
// much unread. Requests are thus taken one at a time, and pipelined ones are answered in order. A
// connection dropped along the way ends the loop at the next find.
void RemoteServer::pump(Connection &start) {
    const quint64 id = start.id;
    start.pumping = true;
    for (;;) {
        Connection *c = find(id);
        if (!c)
            return;
        if (c->closing || c->waiting) {
            c->pumping = false;
            return;
        }
        // Pipelined requests wait while their answers are not read: the
        // next one is read once half the bound is sent.
        c->stalled = !c->webSocket && c->socket->bytesToWrite() > limits_.maxBacklogBytes / 2;
        if (c->stalled) {
            c->pumping = false;
            rearm(*c);
            return;
        }
        // The buffer holds at most two requests of the largest size; what exceeds that waits in
        // the socket.
        const qint64 room = 2 * limits_.maxRequestBytes - c->in.size();
        if (room > 0 && c->socket->bytesAvailable() > 0)
            c->in += c->socket->read(room);
        if (c->in.isEmpty()) {
            c->pumping = false;
            rearm(*c);
            return;
        }
        const qsizetype before = c->in.size();
        const bool progressed = c->webSocket ? readFrames(*c) : nextRequest(*c);
        if (!(c = find(id)))
            return;
        // Without progress another round makes sense just when the parser used up some bytes and
        // more wait in the socket. If the buffer kept its size, the same bytes would be parsed to
        // the same end for ever, so the loop stops until readyRead.
        if (!progressed && (c->socket->bytesAvailable() == 0 || c->in.size() == before)) {
            c->pumping = false;
            rearm(*c);
            return;
        }
    }
}

// With no token set, any request passes. Otherwise one of three places has to hold it: the query,
// where percent escapes are decoded first, a bearer authorization, whose scheme may be in either
// case, or the x-api-key header.
bool RemoteServer::tokenGiven(const HttpRequest &request) const {
    if (token_.isEmpty())
        return true;
    const QByteArray query =
        QUrlQuery(request.query).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
    if (!query.isEmpty() && sameSecret(query, token_))
        return true;
    const QByteArray authorization = request.header("authorization");
    if (authorization.size() > 7 && authorization.left(7).toLower() == "bearer " &&
        sameSecret(authorization.mid(7).trimmed(), token_))
        return true;
    const QByteArray key = request.header("x-api-key");
    return !key.isEmpty() && sameSecret(key, token_);
}

bool RemoteServer::hostAllowed(const HttpRequest &request) const {
    // With a token, the token decides; without one, only this machine's own
    // names do: a page whose name was made to point here sends its own name.
    return !token_.isEmpty() || loopbackHost(request.header("host"));
}

// Works on the bytes alone and changes no connection, so it can be called again on the same buffer
// as it grows. The result asks for more bytes, refuses with a status and message, or holds a
// request and the number of bytes it took up.
HttpParse parseHttpRequest(const QByteArray &in, qint64 maxRequestBytes) {
    HttpParse p;
    auto refused = [&p](int status, const char *message) {
        p.outcome = HttpParse::Refused;
        p.status = status;
        p.message = QString::fromLatin1(message);
        return p;
    };
    if (in.isEmpty())
        return p;
    // A request starts with its method; anything else is not HTTP.
    if (!isTokenChar(in[0]))
        return refused(400, "not a request");
    const qsizetype end = in.indexOf("\r\n\r\n");
    // Without the blank line that ends the headers, more bytes are awaited up to the limit.
    // Headers that run past the limit are refused even when their end is in sight.
    if (end < 0 || end + 4 > maxRequestBytes) {
        if (in.size() < maxRequestBytes && end < 0)
            return p;
        return refused(413, "request too large");
    }
    const qsizetype headerBytes = end + 4;
    const QList<QByteArray> lines = in.left(end).split('\n');
    HttpRequest &r = p.request;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !isToken(first[0]) || !first[1].startsWith('/') ||
        (first[2] != "HTTP/1.1" && first[2] != "HTTP/1.0"))
        return refused(400, "not a request");
    r.method = first[0];
    r.target = first[1];
    p.http11 = first[2] == "HTTP/1.1";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no space before the colon.
        if (colon <= 0 || !isToken(QByteArrayView(line.constData(), colon)))
            return refused(400, "bad header");
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined with a comma, as HTTP allows for lists. A second Host is
        // refused, and so is a Content-Length that differs from the first, since the end of the
        // body would then be ambiguous. A repeated equal length does no harm.
        if (r.headers.contains(name)) {
            if (name == "host" || (name == "content-length" && r.headers.value(name) != value))
                return refused(400, "bad header");
            if (name != "content-length")
                r.headers[name] += ", " + value;
        } else {
            r.headers.insert(name, value);
        }
    }
    if (r.headers.contains("transfer-encoding"))
        return refused(501, "only bodies with a Content-Length are read");
    qint64 length = 0;
    if (r.headers.contains("content-length")) {
        const QByteArray text = r.header("content-length");
        // Eighteen digits fit in a qint64, so neither the conversion nor the sum with the header
        // size below can overflow. Signs and spaces inside the number fail the digit test.
        bool ok = !text.isEmpty() && text.size() <= 18 &&
                  std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        length = ok ? text.toLongLong(&ok) : 0;
        if (!ok)
            return refused(400, "bad header");
    }
    if (headerBytes + length > maxRequestBytes)
        return refused(413, "request too large");
    // Reported before the body is there, so that nextRequest can change over to the time limit for
    // whole requests. With 120 header bytes and a length of 30, a buffer of 140 still asks for
    // more; at 150 the request is complete.
    p.headersComplete = true;
    if (in.size() < headerBytes + length) {
        p.request = HttpRequest{};
        return p;
    }
    r.body = in.mid(headerBytes, length);
    p.consumed = headerBytes + length;
    // The target is split before it is decoded, so an escaped question mark (%3F) stays in the
    // path. The query is left encoded, because decoding it here would turn an escaped & into a
    // separator.
    const qsizetype question = r.target.indexOf('?');
    r.path = QUrl::fromPercentEncoding(question < 0 ? r.target : r.target.left(question));
    r.query = question < 0 ? QString() : QString::fromUtf8(r.target.mid(question + 1));
    p.outcome = HttpParse::Request;
    return p;
}

// Returns false when more bytes are needed and true when a request was handed on, refused or
// upgraded. After true the connection may be gone, so pump looks it up again.
bool RemoteServer::nextRequest(Connection &c) {
    // Blank lines between requests are allowed.
    qsizetype skip = 0;
    while (c.in.size() >= skip + 2 && c.in[skip] == '\r' && c.in[skip + 1] == '\n')
        skip += 2;
    if (skip > 0)
        c.in.remove(0, skip);
    if (c.in.isEmpty())
        return false;
    if (c.requestStart < 0) {
        c.requestStart = clock_.elapsed();
        c.headersDone = false;
        rearm(c);
    }
    HttpParse parsed = parseHttpRequest(c.in, limits_.maxRequestBytes);
    if (parsed.outcome == HttpParse::Refused) {
        refuse(c, parsed.status, parsed.message);
        return true;
    }
    if (parsed.headersComplete && !c.headersDone) {
        c.headersDone = true;
        rearm(c);
    }
    if (parsed.outcome == HttpParse::NeedMore)
        return false;
    // The request is taken out of the buffer before anyone sees it; what follows it is the next
    // pipelined request. The clock for that one starts with its own first parse.
    c.in.remove(0, parsed.consumed);
    c.requestStart = -1;
    c.headersDone = false;
    HttpRequest &r = parsed.request;
    const bool http11 = parsed.http11;

    const QList<QByteArray> connection = headerTokens(r.header("connection"));
    // HTTP/1.1 keeps the connection unless told to close it; HTTP/1.0 closes it unless asked to
    // keep it.
    c.keepAlive = http11 ? !connection.contains("close") : connection.contains("keep-alive");

    if (http11 && !r.headers.contains("host")) {
        refuse(c, 400, QStringLiteral("Host expected"));
        return true;
    }
    if (!hostAllowed(r)) {
        refuse(c, 403, QStringLiteral("host not allowed"));
        return true;
    }
    // Upgrades branch off before the token test, since a page may send its token later, as its
    // first WebSocket message.
    if (headerTokens(r.header("upgrade")).contains("websocket")) {
        if (!connection.contains("upgrade")) {
            refuse(c, 400, QStringLiteral("Upgrade without Connection: Upgrade"));
            return true;
        }
        startWebSocket(c, r);
        return true;
    }
    if (!tokenGiven(r)) {
        refuse(c, 403, QStringLiteral("token required"));
        return true;
    }
    // The ticket and flags have to be in place before the handler runs, because it may answer at
    // once, and answer ignores a connection that is not waiting. That answer can also drop the
    // connection, so c is not used after the call.
    c.waiting = true;
    c.ticket = (c.id << kTicketShift) | (++c.sequence & ((1u << kTicketShift) - 1));
    c.authed = true;
    rearm(c);
    if (handler_)
        handler_(r, c.ticket);
    else
        answer(c.ticket, HttpAnswer{404, "application/json", httpErrorJson(QStringLiteral("not found")), {}});
    return true;
}

// Checks the handshake and switches the connection over. Until the 101 is written it is still
// HTTP, so a failed check gets an ordinary error answer and a close.
void RemoteServer::startWebSocket(Connection &c, const HttpRequest &r) {
    if (r.method != "GET" || r.header("sec-websocket-key").isEmpty()) {
        refuse(c, 400, QStringLiteral("not a WebSocket handshake"));
        return;
    }
    if (QByteArray::fromBase64(r.header("sec-websocket-key")).size() != 16) {
        refuse(c, 400, QStringLiteral("not a WebSocket handshake"));
        return;
    }
    if (r.header("sec-websocket-version") != "13") {
        refuse(c, 426, QStringLiteral("WebSocket version 13 expected"), {{"Sec-WebSocket-Version", "13"}});
        return;
    }
    if (!webSocketPaths_.contains(r.path)) {
        refuse(c, 404, QStringLiteral("not found"));
        return;
    }
    // A page elsewhere (another port, another name, a file) sends its own
    // origin; only the server's own page may open a socket, whatever it carries.
    const bool hasOrigin = r.headers.contains("origin");
    if (hasOrigin && !sameOrigin(r.header("origin"), r.header("host"))) {
        refuse(c, 403, QStringLiteral("origin not allowed"));
        return;
    }
    // A page cannot add headers of its own to a browser's WebSocket handshake, so one with the
    // right origin is let in without the token; readFrames then expects it in a message while the
    // connection is not authed.
    const bool credentials = tokenGiven(r);
    // Without an origin (a program, not a page) the token is in the handshake.
    if (!credentials && !hasOrigin) {
        refuse(c, 403, QStringLiteral("token required"));
        return;
    }
    int sockets = 0;
    Connection *unproven = nullptr;
    for (const auto &[id, other] : connections_) {
        if (!other->webSocket || other->closing)
            continue;
        ++sockets;
        if (!other->authed && !unproven)
            unproven = other.get();
    }
    // When the sockets are used up, one that has not proved its token makes way for the newcomer;
    // if there is none, the newcomer is refused. The connection asking is not yet marked as a
    // WebSocket, so it is not counted and cannot be the one dropped.
    if (sockets >= limits_.maxWebSockets) {
        if (!unproven) {
            refuse(c, 503, QStringLiteral("too many WebSockets"));
            return;
        }
        drop(*unproven);
    }
    const QByteArray out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: " +
                           webSocketAccept(r.header("sec-websocket-key")) + "\r\n\r\n";
    const quint64 id = c.id;
    c.webSocket = true;
    c.path = r.path;
    c.since = c.lastHeard = clock_.elapsed();
    write(c, out);
    Connection *p = find(id);
    if (!p)
        return;
    rearm(*p);
    if (credentials)
        joined(*p);
}

// The signal is queued because the callers still use the connection after this returns, while a
// receiver that sends a first picture could cause it to be dropped.
void RemoteServer::joined(Connection &c) {
    c.authed = true;
    rearm(c);
    const quint64 id = c.id;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (Connection *p = find(id))
                emit webSocketJoined(id, p->path);
        },
        Qt::QueuedConnection);
}

// Handles the whole frames in the buffer, one per round. Returns false when the next frame is
// incomplete, leaving its bytes in place, and true when the socket is closing or gone.
bool RemoteServer::readFrames(Connection &c) {
    const quint64 id = c.id;
    Connection *p = &c;
    for (;;) {
        QByteArray &in = p->in;
        if (in.size() < 2)
            return false;
        const auto b0 = static_cast<quint8>(in[0]);
        const auto b1 = static_cast<quint8>(in[1]);
        const bool fin = b0 & 0x80;
        const quint8 opcode = b0 & 0x0F;
        const bool control = opcode & 0x8;
        // A client masks every frame, and this server agrees no extensions.
        if ((b0 & 0x70) || !(b1 & 0x80) ||
            (control ? (opcode != kClose && opcode != kPing && opcode != kPong)
                     : (opcode != kContinuation && opcode != kText && opcode != kBinary))) {
            closeWebSocket(*p, kCloseProtocol);
            return true;
        }
        // Seven bits hold lengths up to 125. The value 126 says that two length bytes follow and
        // 127 that eight do, highest byte first: 0x01 0x2C is 300.
        qsizetype header = 2;
        quint64 length = b1 & 0x7F;
        if (length == 126) {
            if (in.size() < 4)
                return false;
            length = (quint64(quint8(in[2])) << 8) | quint8(in[3]);
            header = 4;
        } else if (length == 127) {
            if (in.size() < 10)
                return false;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | quint8(in[i]);
            header = 10;
        }
        // Control frames may come between the fragments of a message, so the standard keeps them
        // short and whole.
        if (control && (length > 125 || !fin)) {
            closeWebSocket(*p, kCloseProtocol);
            return true;
        }
        if (!control && static_cast<quint64>(p->message.size()) + length >
                            static_cast<quint64>(limits_.maxMessageBytes)) {
            closeWebSocket(*p, kCloseTooBig);
            return true;
        }
        // Four mask bytes stand between header and payload, so a payload of 300 bytes makes a
        // frame of 4 + 4 + 300 = 308.
        const qsizetype total = header + 4 + static_cast<qsizetype>(length);
        if (in.size() < total)
            return false;
        // Undoes the mask by XOR with its four bytes in turn. This has to come before the frame is
        // removed, as the mask is still read from the buffer.
        QByteArray payload = in.mid(header + 4, static_cast<qsizetype>(length));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ in[header + (i % 4)]);
        in.remove(0, total);
        // Any whole frame proves the client alive, not just the pong that answers a ping.
        p->lastHeard = clock_.elapsed();
        p->pinged = false;

        switch (opcode) {
        case kClose: {
            // The peer's code is sent back to it: 0x03 0xE9 is 1001. A code outside 1000 to 4999
            // is answered with a protocol error.
            const quint16 code = payload.size() >= 2
                                     ? static_cast<quint16>((quint8(payload[0]) << 8) | quint8(payload[1]))
                                     : kCloseNormal;
            closeWebSocket(*p, code >= 1000 && code < 5000 ? code : kCloseProtocol);
            return true;
        }
        case kPing:
            frame(*p, kPong, payload);
            if (!(p = find(id)))
                return true;
            break;
        case kPong:
            break;
        default: {
            // A continuation is valid just inside a message, and a new text or binary frame just
            // outside one; either mix-up closes the socket.
            if ((opcode == kContinuation) != p->inMessage) {
                closeWebSocket(*p, kCloseProtocol);
                return true;
            }
            if (opcode != kContinuation) {
                p->inMessage = true;
                p->textMessage = opcode == kText;
                p->message.clear();
            }
            p->message += payload;
            if (!fin)
                break;
            p->inMessage = false;
            // The message is moved to a local before the signal, so it outlives a connection that
            // the receiver causes to be dropped, and the next message starts empty.
            const QByteArray m = std::exchange(p->message, {});
            // The page's first message may be its token; a wrong one ends the socket.
            if (!p->authed) {
                // Text that is not a JSON object, or has no token in it, ends up as an empty
                // string here and is turned away like a wrong token.
                const QJsonObject o = QJsonDocument::fromJson(m).object();
                const QByteArray given = o.value(QStringLiteral("token")).toString().toUtf8();
                if (!p->textMessage || given.isEmpty() || !sameSecret(given, token_)) {
                    closeWebSocket(*p, kClosePolicy);
                    return true;
                }
                joined(*p);
            } else {
                emit webSocketMessage(id, m);
                if (!(p = find(id)))
                    return true;
            }
            break;
        }
        }
        rearm(*p);
    }
}

void RemoteServer::frame(Connection &c, quint8 opcode, const QByteArray &payload) {
    write(c, frameBytes(opcode, payload));
}

// Drops unread input, sends the close frame and starts the closing period, without waiting for the
// peer's own close frame. The write may already have dropped the connection, hence the lookup.
void RemoteServer::closeWebSocket(Connection &c, quint16 code) {
    const quint64 id = c.id;
    c.in.clear();
    frame(c, kClose, bigEndian(code, 2));
    if (Connection *p = find(id))
        finish(*p);
}

// Sends to the clients of the first registered path; sockets on other paths are served by id. The
// frame is built once for all receivers. Their ids are collected beforehand because a write can
// drop a connection, which would upset a loop over the map.
void RemoteServer::sendFrame(quint8 opcode, const QByteArray &payload) {
    const QByteArray bytes = frameBytes(opcode, payload);
    std::vector<quint64> ids;
    for (const auto &[id, c] : connections_)
        if (c->webSocket && c->authed && !c->closing && c->path == webSocketPaths_.value(0))
            ids.push_back(id);
    for (quint64 id : ids) {
        Connection *c = find(id);
        if (!c)
            continue;
        // A client that does not keep up misses pictures, and is dropped
        // when even that does not help.
        if (opcode == kBinary && c->socket->bytesToWrite() > limits_.maxBacklogBytes / 2)
            continue;
        write(*c, bytes);
        if ((c = find(id)))
            c->socket->flush();
    }
}

// Does nothing for a socket that has left, is closing or has not proved its token. Unlike the
// broadcast it skips no binary frames for a slow client, so the caller should pace itself by
// unsentBytes and webSocketDrained or risk the drop in write.
void RemoteServer::sendFrame(quint64 socketId, quint8 opcode, const QByteArray &payload) {
    Connection *c = find(socketId);
    if (!c || !c->webSocket || !c->authed || c->closing)
        return;
    write(*c, frameBytes(opcode, payload));
    if ((c = find(socketId)))
        c->socket->flush();
}

// The bytes go out unchecked, and a text frame has to be UTF-8, so the caller must see to that.
void RemoteServer::sendText(const QByteArray &utf8) {
    sendFrame(kText, utf8);
}

void RemoteServer::sendBinary(const QByteArray &data) {
    sendFrame(kBinary, data);
}

void RemoteServer::sendText(quint64 socketId, const QByteArray &utf8) {
    sendFrame(socketId, kText, utf8);
}

void RemoteServer::sendBinary(quint64 socketId, const QByteArray &data) {
    sendFrame(socketId, kBinary, data);
}

} // namespace k73

// The meta-object code stays with the server: the program without it must not need it.
#include "moc_remoteserver.cpp"
