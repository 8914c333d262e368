#pragma once
// The remote panel: a small web server that lets a phone, a tablet or a
// stream-deck button drive the control panel and watch the board.
//
//   GET  /            the page (keypad, stepping, tape, late night, backlight,
//                     display clear and a live picture of the board)
//   GET  /board.png   the board window's pixels
//   GET  /api/state   the state as JSON (remotestate.h)
//   POST /api/press   {"button": NAME}: clicks that panel control
//   /ws               a WebSocket pushing the state (text) and the board
//                     picture (binary) whenever they change
//
// What it reads and presses it reaches through the host the program
// registers (remotehooks.h): the server knows no window of the program.
//
// Bound to a loopback address the server answers anyone on the machine. Bound
// to any other address, or when asked to, it makes a random token at start and
// answers 403 to every request that does not carry it (?token= or an
// "Authorization: Bearer" header).

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWidget;
class QTimer;
class QWebSocket;
class QHttpServerRequest;

namespace k73 {

struct RemoteEndpoint {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
};

// Reads "[ADDR:]PORT": "8080", "127.0.0.1:8080", "0.0.0.0:8080", "[::1]:8080",
// "localhost:8080". Without an address the server stays on 127.0.0.1.
std::optional<RemoteEndpoint> parseRemoteEndpoint(const QString &text);

// A token is needed off loopback, and on loopback when asked for.
bool remoteNeedsToken(const QHostAddress &address, bool requireToken);

// A token of 128 random bits from the system's generator, as 32 hex digits.
QString makeRemoteToken();

// Compares two texts in a time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

class RemotePanel : public QObject {
    Q_OBJECT
  public:
    // What the server accepts before it gives up on a client.
    struct Limits {
        qint64 maxRequestBytes = 64 * 1024; // request line, headers and body
        int requestTimeoutMs = 10000;       // to send one whole request
        int idleTimeoutMs = 120000;         // a kept-alive connection without requests
        int maxConnections = 32;
        qint64 maxBacklogBytes = 4 * 1024 * 1024; // unread answers and pushes
        int pushIntervalMs = 150;                 // at most one picture push per interval
    };

    explicit RemotePanel(QObject *parent = nullptr);
    ~RemotePanel() override;

    void setLimits(const Limits &limits) { limits_ = limits; }

    // Starts listening. requireToken asks for a token on loopback too. On
    // failure returns false with the reason in *error.
    bool start(const RemoteEndpoint &endpoint, bool requireToken, QString *error = nullptr);
    quint16 port() const { return port_; }
    // Empty when no token is needed.
    QString token() const { return token_; }
    // The page's address, with the token when there is one.
    QString pageAddress() const;
    // Number of WebSocket clients connected now.
    int pushClients() const { return static_cast<int>(clients_.size()); }

    // Something on the board or the panel may have changed: the clients get
    // the new state and picture (at most once per push interval).
    void scheduleBroadcast();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    class Http;
    class Listener;
    struct Connection {
        qint64 pending = 0; // bytes received of the request under way
        QTimer *timer = nullptr;
        QMetaObject::Connection guard;
        bool refused = false;
    };
    struct Press {
        QPointer<QTcpSocket> socket;
        QString name;
        bool keepAlive = true;
    };

    friend class Http;
    friend class Listener;
    void adopt(QTcpSocket *socket);
    void onReadyRead(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, int status, const QByteArray &reason);
    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    bool upgradeAllowed(const QHttpServerRequest &request, QTcpSocket *socket);
    bool authorised(const QString &query, const QByteArray &authorization) const;
    void answer(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body,
                bool keepAlive);
    void runPresses();
    void acceptWebSockets();
    void broadcast();

    Limits limits_;
    std::unique_ptr<Http> http_;
    quint16 port_ = 0;
    QHostAddress address_;
    QString token_;
    QHash<QTcpSocket *, Connection> connections_;
    std::deque<Press> presses_;
    bool pressing_ = false;
    QTimer *pressRetry_ = nullptr;
    std::vector<QWebSocket *> clients_;
    QTimer *pushTimer_ = nullptr;
    QByteArray lastState_;
    QByteArray lastPicture_;
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace k73
