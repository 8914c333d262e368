#pragma once
// The remote panel's HTTP/1.1 and WebSocket server: connections, requests,
// answers and pushes, with the rules that keep it safe on a shared machine.
// It knows nothing of the panel; the panel answers the requests it passes on.
//
// What it guarantees, whatever a client does:
//   - every connection's unsent bytes (answers, pushes, pongs) stay under a
//     bound; a client past it is dropped;
//   - a request's header block must arrive within a short deadline and the
//     whole request (64 KiB at most, counted per request) within a longer one;
//   - requests of one connection are answered one after the other, in the
//     order they came, the next one read only when the one before is answered;
//   - HTTP connections and WebSockets have caps of their own; a new
//     connection finding the HTTP slots full frees one by dropping the oldest
//     connection that has not yet made a whole request, else the oldest idle
//     one; off loopback one client address holds a few slots at most;
//   - without a token only a loopback Host (localhost, 127.0.0.1, [::1], with
//     or without a port) is answered, against DNS rebinding; with a token,
//     every request carries it (?token=, "Authorization: Bearer", X-Api-Key);
//   - a WebSocket handshake carrying an Origin is accepted only from the
//     server's own origin (scheme, host and port of its Host); such a socket
//     may give the token as its first message ({"token": …}) instead of in the
//     handshake. Client frames must be masked.
//
// WebSockets are opened on one of a few paths; the pushes to everyone go to
// the first path's sockets, and a socket of another path gets only what is
// sent to it by its id.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace k73 {

struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent: path and query
    QString path;      // decoded
    QString query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QByteArray header(const char *name) const { return headers.value(QByteArray(name)); }
};

struct HttpAnswer {
    int status = 200;
    QByteArray type = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Compares two texts in a time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

// One request read from the front of a connection's bytes (after the blank
// lines between requests): not whole yet, refused with a status and the
// reason, or read, with the number of bytes it took. headersComplete: the
// header block has come (the request's body may still be on its way).
struct HttpParse {
    enum Outcome { NeedMore, Refused, Request };
    Outcome outcome = NeedMore;
    int status = 0;
    QString message;
    bool headersComplete = false;
    HttpRequest request;
    qsizetype consumed = 0;
    bool http11 = true;
};
HttpParse parseHttpRequest(const QByteArray &in, qint64 maxRequestBytes);

// The reason phrase of a status code.
QByteArray httpReason(int status);
// {"error": message} as compact JSON.
QByteArray httpErrorJson(const QString &message);

// Whether a Host header names this machine by a loopback name or address:
// localhost, 127.0.0.1 or [::1], with or without a port.
bool loopbackHost(const QByteArray &host);
// Whether a WebSocket handshake's Origin is the server's own: http, with the
// host and port of the request's Host (port 80 when none is given).
bool sameOrigin(const QByteArray &origin, const QByteArray &host);
// The WebSocket handshake's answer key for a client's Sec-WebSocket-Key.
QByteArray webSocketAccept(const QByteArray &key);

class RemoteServer : public QObject {
    Q_OBJECT
  public:
    struct Limits {
        qint64 maxRequestBytes = 64 * 1024; // one request: line, headers and body
        int headerTimeoutMs = 3000;         // to send a request's header block
        int requestTimeoutMs = 10000;       // to send one whole request
        int idleTimeoutMs = 120000;         // a kept-alive connection without requests
        int maxConnections = 32;            // HTTP connections
        int maxWebSockets = 16;             // room for the viewers of the live board
        int maxPerAddress = 8;              // per client address, off loopback only
        qint64 maxBacklogBytes = 4 * 1024 * 1024; // unsent bytes of one connection
        int webSocketAuthMs = 5000;               // for the token as the first message
        int webSocketQuietMs = 60000;             // a ping after this long unheard
        qint64 maxMessageBytes = 4096;            // what a client may send on its socket
    };

    // Answers a request: at once with answer(), or later (the connection reads
    // nothing more until then). The ticket names the request.
    using Handler = std::function<void(const HttpRequest &request, quint64 ticket)>;

    explicit RemoteServer(QObject *parent = nullptr);
    ~RemoteServer() override;

    void setLimits(const Limits &limits) { limits_ = limits; }
    const Limits &limits() const { return limits_; }
    // Empty: no token (only loopback Hosts are answered then).
    void setToken(const QString &token) { token_ = token.toUtf8(); }
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // The paths that upgrade to a WebSocket; the first one gets the pushes
    // to everyone.
    void setWebSocketPaths(const QStringList &paths) { webSocketPaths_ = paths; }

    bool listen(const QHostAddress &address, quint16 port, QString *error = nullptr);
    quint16 port() const;

    // Answers the request of a ticket; nothing when its client is gone.
    // closeAfter ends the connection after this answer.
    void answer(quint64 ticket, const HttpAnswer &answer, bool closeAfter = false);

    // Sends a message to every WebSocket that gave its credentials. A picture
    // (binary) is skipped for a client whose unsent bytes exceed half the bound.
    void sendText(const QByteArray &utf8);
    void sendBinary(const QByteArray &data);
    // Sends to one WebSocket.
    void sendText(quint64 socketId, const QByteArray &utf8);
    void sendBinary(quint64 socketId, const QByteArray &data);

    int webSockets() const; // that gave their credentials
    int webSockets(const QString &path) const;
    // Bytes not yet sent to one connection (0 for one that is gone).
    qint64 unsentBytes(quint64 socketId) const;
    int httpConnections() const; // open now
    // Bytes not yet sent, summed over every connection.
    qint64 unsentBytes() const;

  signals:
    // A WebSocket on path gave its credentials and will get the pushes.
    void webSocketJoined(quint64 socketId, const QString &path);
    // A WebSocket that had joined is gone.
    void webSocketLeft(quint64 socketId);
    // A message from a WebSocket that had joined (not its token).
    void webSocketMessage(quint64 socketId, const QByteArray &message);
    // Everything sent to a WebSocket that had joined has gone to the system.
    void webSocketDrained(quint64 socketId);

  private:
    struct Connection;
    void incoming();
    void adopt(QTcpSocket *socket);
    bool makeRoom(const QHostAddress &peer);
    void pump(Connection &c);
    bool nextRequest(Connection &c);
    void startWebSocket(Connection &c, const HttpRequest &request);
    bool readFrames(Connection &c);
    void frame(Connection &c, quint8 opcode, const QByteArray &payload);
    void closeWebSocket(Connection &c, quint16 code);
    void refuse(Connection &c, int status, const QString &message,
                const QList<QPair<QByteArray, QByteArray>> &headers = {});
    void write(Connection &c, const QByteArray &bytes);
    void drop(Connection &c);
    void finish(Connection &c); // close once the last answer is out
    void rearm(Connection &c);
    void expire(quint64 id);
    bool tokenGiven(const HttpRequest &request) const;
    bool hostAllowed(const HttpRequest &request) const;
    void joined(Connection &c);
    void sendFrame(quint8 opcode, const QByteArray &payload);
    void sendFrame(quint64 socketId, quint8 opcode, const QByteArray &payload);
    Connection *find(quint64 id);

    Limits limits_;
    QByteArray token_;
    QStringList webSocketPaths_{QStringLiteral("/ws")};
    Handler handler_;
    QTcpServer *listener_ = nullptr;
    std::map<quint64, std::unique_ptr<Connection>> connections_; // by id: oldest first
    quint64 nextId_ = 1;
    QElapsedTimer clock_;
};

} // namespace k73
