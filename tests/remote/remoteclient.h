#pragma once
// A small HTTP client for the remote panel's tests. It talks to 127.0.0.1
// only, and keeps the event loop running while it waits, since the server
// lives in the same thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QTest>

namespace k73::test {

struct HttpReply {
    int status = 0; // 0: no answer (the connection was closed or timed out)
    QByteArray headers;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Reads one answer from a connected socket.
inline HttpReply readReply(QTcpSocket &socket, int timeoutMs = 8000) {
    HttpReply r;
    QByteArray data;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            r.headers = data.left(end);
            qsizetype length = -1;
            for (const QByteArray &line : r.headers.split('\n')) {
                const QByteArray l = line.trimmed().toLower();
                if (l.startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
            }
            if (length >= 0 && data.size() >= end + 4 + length) {
                r.status = r.headers.mid(9, 3).toInt();
                r.body = data.mid(end + 4, length);
                return r;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        QTest::qWait(5);
    }
    return r;
}

inline QByteArray requestBytes(const QByteArray &method, const QByteArray &target,
                               const QList<QPair<QByteArray, QByteArray>> &headers = {},
                               const QByteArray &body = {}, quint16 port = 0) {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1";
    if (port != 0)
        out += ':' + QByteArray::number(port);
    out += "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty() || method == "POST")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

inline bool connectLoopback(QTcpSocket &socket, quint16 port) {
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QElapsedTimer t;
    t.start();
    while (socket.state() != QAbstractSocket::ConnectedState && t.elapsed() < 5000)
        QTest::qWait(5);
    return socket.state() == QAbstractSocket::ConnectedState;
}

inline HttpReply httpRequest(quint16 port, const QByteArray &method, const QByteArray &target,
                             const QList<QPair<QByteArray, QByteArray>> &headers = {},
                             const QByteArray &body = {}) {
    QTcpSocket socket;
    if (!connectLoopback(socket, port))
        return {};
    socket.write(requestBytes(method, target, headers, body, port));
    return readReply(socket);
}

inline HttpReply press(quint16 port, const QByteArray &name, const QByteArray &token = {}) {
    QList<QPair<QByteArray, QByteArray>> h{{"Content-Type", "application/json"}};
    if (!token.isEmpty())
        h.append({"Authorization", "Bearer " + token});
    return httpRequest(port, "POST", "/api/press", h, "{\"button\": \"" + name + "\"}");
}

} // namespace k73::test
