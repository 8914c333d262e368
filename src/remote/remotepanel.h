#pragma once
// The remote panel: a small web server that lets a phone, a tablet or a
// stream-deck button drive the control panel and watch the board.
//
//   GET  /            the page (keypad, stepping, tape, late night, backlight,
//                     display clear and a live picture of the board)
//   GET  /board       a page of the board alone, filling the screen, live
//   GET  /board.png   the board window's pixels
//   GET  /api/state   the state as JSON (remotestate.h)
//   POST /api/press   {"button": NAME}: clicks that panel control; a reset
//                     the panel refuses is answered 422 at once, with the
//                     panel's message, while the panel shows its box
//   /ws               a WebSocket pushing the state (text) and the board
//                     picture (binary) whenever they change
//   /ws/board         a WebSocket pushing the board's changed regions as they
//                     change, the stop-name scroll's steps included (boardfeed.h)
//
// What it reads and presses it reaches through the host the program
// registers (remotehooks.h): the server knows no window of the program.
//
// Bound to a loopback address the server answers anyone on the machine whose
// request names this machine by a loopback name (remoteserver.h says why).
// Bound to any other address, or when asked to, it answers 403 to every
// request that does not carry its token (?token=, "Authorization: Bearer" or
// "X-Api-Key"): a fresh one for this start, or the user's lasting one.

#include "remote/remoteserver.h"
#include "remote/remotetoken.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace k73 {

class BoardFeed;

struct RemoteEndpoint {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
};

// Reads "[ADDR:]PORT": "8080", "127.0.0.1:8080", "0.0.0.0:8080", "[::1]:8080",
// "localhost:8080". Without an address the server stays on 127.0.0.1.
std::optional<RemoteEndpoint> parseRemoteEndpoint(const QString &text);

// A token is needed off loopback, and on loopback when asked for.
bool remoteNeedsToken(const QHostAddress &address, bool requireToken);

class RemotePanel : public QObject {
    Q_OBJECT
  public:
    // What the server accepts before it gives up on a client, and how it pushes.
    struct Limits : RemoteServer::Limits {
        int pushDelayMs = 2;      // changes this close together are one push
        int pushIntervalMs = 150; // at most one picture push per interval
    };

    explicit RemotePanel(QObject *parent = nullptr);
    ~RemotePanel() override;

    void setLimits(const Limits &limits) { limits_ = limits; }

    // Starts listening. requireToken asks for a token on loopback too; the
    // token is then a fresh one, unless one is given (the lasting token). On
    // failure returns false with the reason in *error.
    bool start(const RemoteEndpoint &endpoint, bool requireToken, QString *error = nullptr,
               const QString &token = QString());
    quint16 port() const;
    // Empty when no token is needed.
    QString token() const { return token_; }
    // The page's address, with the token when there is one.
    QString pageAddress() const;
    // Number of WebSocket clients getting the pushes now (/ws).
    int pushClients() const;
    // Number of viewers of the live board now (/ws/board).
    int boardViewers() const;
    // The board's pictures and frames.
    const BoardFeed *feed() const { return feed_.get(); }
    // Bytes the server has not sent yet, over all its clients.
    qint64 unsentBytes() const;

    // Something on the board or the panel may have changed: the clients get
    // the new state at once and the new picture at most once per push interval.
    void scheduleBroadcast();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct Press {
        quint64 ticket = 0;
        QString name;
    };

    void handle(const HttpRequest &request, quint64 ticket);
    void reply(quint64 ticket, int status, const QByteArray &type, const QByteArray &body,
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
    void runPresses();
    void welcome(quint64 socketId, const QString &path);
    void broadcast();
    void pushPicture();

    Limits limits_;
    std::unique_ptr<RemoteServer> server_;
    std::unique_ptr<BoardFeed> feed_;
    QHostAddress address_;
    QString token_;
    std::deque<Press> presses_;
    bool pressing_ = false;
    QTimer *pressRetry_ = nullptr;
    QTimer *pushTimer_ = nullptr;
    QTimer *pictureTimer_ = nullptr;
    QElapsedTimer sincePicture_;
    QByteArray lastState_;
    QByteArray lastPicture_;
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace k73
