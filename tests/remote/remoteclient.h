/*
 * Builds raw HTTP/1.1 requests and WebSocket frames as bytes, sends them over a QTcpSocket and
 * parses what comes back without an HTTP library, so a test can also send malformed input. A
 * request goes from connectLoopback through a byte builder and a write to a reader that polls
 * until one whole answer is in. The readers give up when the connection closes or the time is out,
 * and report it by a status of 0 or an opcode of -1. Bytes read past one answer or frame belong to
 * the next, so the same buffer has to go into the next read on that socket.
 */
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

// Reads one answer from a connected socket; what follows it (the next
// answers of pipelined requests) stays in pending.
inline HttpReply readReply(QTcpSocket &socket, QByteArray &pending, int timeoutMs = 8000) {
    // An answer counts as whole once its header block and Content-Length bytes of body are in; one
    // without that header runs to the close or the timeout and comes back as status 0.
    HttpReply r;
    QByteArray &data = pending;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            r.headers = data.left(end);
            qsizetype length = -1;
            for (const QByteArray &line : r.headers.split('\n')) {
                // Header names ignore case, so the line is lowered first; "content-length:" is 15
                // characters, which is where the number starts.
                const QByteArray l = line.trimmed().toLower();
                if (l.startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
            }
            if (length >= 0 && data.size() >= end + 4 + length) {
                // "HTTP/1.1 " takes 9 characters, so the three from offset 9 are the status:
                // "HTTP/1.1 200 OK" gives 200.
                r.status = r.headers.mid(9, 3).toInt();
                r.body = data.mid(end + 4, length);
                data.remove(0, end + 4 + length);
                return r;
            }
        }
        // Checked after parsing, so an answer that arrived together with the close is still
        // returned.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        // Waiting through the event loop lets the server in this thread read and answer; a
        // blocking wait on the socket would starve it.
        QTest::qWait(5);
    }
    // A fresh reply drops headers that were parsed before their body was complete.
    return HttpReply{};
}

// Reads one answer from a connected socket.
inline HttpReply readReply(QTcpSocket &socket, int timeoutMs = 8000) {
    // Whatever follows the first answer is lost with this buffer, so pipelined requests need the
    // overload above.
    QByteArray pending;
    return readReply(socket, pending, timeoutMs);
}

inline QByteArray requestBytes(const QByteArray &method, const QByteArray &target,
                               const QList<QPair<QByteArray, QByteArray>> &headers = {},
                               const QByteArray &body = {}, quint16 port = 0) {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1";
    // With port 0 the Host header carries no port.
    if (port != 0)
        out += ':' + QByteArray::number(port);
    out += "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    // A POST with an empty body still announces a length of 0.
    if (!body.isEmpty() || method == "POST")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

inline bool connectLoopback(QTcpSocket &socket, quint16 port) {
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QElapsedTimer t;
    t.start();
    // A refused connection is not told apart from a slow one: both wait out the 5 seconds and give
    // false.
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
    // The write is merely queued here; it goes out while readReply runs the event loop.
    socket.write(requestBytes(method, target, headers, body, port));
    return readReply(socket);
}

inline HttpReply press(quint16 port, const QByteArray &name, const QByteArray &token = {}) {
    QList<QPair<QByteArray, QByteArray>> h{{"Content-Type", "application/json"}};
    if (!token.isEmpty())
        h.append({"Authorization", "Bearer " + token});
    // The name goes into the JSON unescaped, so it must hold no quote or backslash.
    return httpRequest(port, "POST", "/api/press", h, "{\"button\": \"" + name + "\"}");
}

// A request with a Host of the caller's choice.
inline QByteArray requestWithHost(const QByteArray &method, const QByteArray &target, const QByteArray &host,
                                  const QList<QPair<QByteArray, QByteArray>> &headers = {},
                                  const QByteArray &body = {}) {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty() || method == "POST")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// A WebSocket client frame; a client masks its frames, a broken one does not.
inline QByteArray clientFrame(quint8 opcode, const QByteArray &payload, bool masked = true) {
    QByteArray out;
    // 0x80 marks the final fragment, so the frame is a whole message; opcode 1 gives 0x81.
    out.append(static_cast<char>(0x80 | opcode));
    const quint8 mask = masked ? 0x80 : 0;
    if (payload.size() < 126) {
        out.append(static_cast<char>(mask | payload.size()));
    } else {
        // 126 announces a 16-bit length, high byte first, so the payload must stay under 65536
        // bytes. Masked, 300 bytes give 0xFE 0x01 0x2C.
        out.append(static_cast<char>(mask | 126));
        out.append(static_cast<char>((payload.size() >> 8) & 0xFF));
        out.append(static_cast<char>(payload.size() & 0xFF));
    }
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked)
        out.append(key, 4);
    // XOR with the repeating key is its own inverse: 'H' (0x48) goes out as 0x5A and the same key
    // turns it back.
    for (qsizetype i = 0; i < payload.size(); ++i)
        out.append(masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i]);
    return out;
}

// The first server frames can arrive in the same read as the 101 answer, so rest is what the first
// readServerFrame call should get as its buffer.
struct WebSocketReply {
    int status = 0; // 101 when upgraded, 0 without an answer
    QByteArray headers;
    QByteArray rest; // what came after the answer's header block
};

// Sends a WebSocket handshake for target with the extra headers; the Host is
// 127.0.0.1:port unless one is among them.
inline WebSocketReply webSocketHandshake(QTcpSocket &socket, quint16 port,
                                         const QList<QPair<QByteArray, QByteArray>> &extra = {},
                                         const QByteArray &target = "/ws") {
    QByteArray out = "GET " + target + " HTTP/1.1\r\n";
    // The search ignores case; without it a caller's own Host would go out beside a second one.
    bool host = false;
    for (const auto &h : extra)
        host = host || h.first.toLower() == "host";
    if (!host)
        out += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    out += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n";
    for (const auto &h : extra)
        out += h.first + ": " + h.second + "\r\n";
    socket.write(out + "\r\n");
    WebSocketReply r;
    QByteArray data;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 8000) {
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            r.headers = data.left(end);
            r.status = r.headers.mid(9, 3).toInt();
            // A refusal's body is not waited for, so rest may hold just a part of it.
            r.rest = data.mid(end + 4);
            return r;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        QTest::qWait(5);
    }
    return r;
}

struct ServerFrame {
    int opcode = -1; // -1: none came (closed or timed out)
    QByteArray payload;
};

// Reads one server frame (unmasked, as a server sends them), keeping what
// follows it in buffer.
inline ServerFrame readServerFrame(QTcpSocket &socket, QByteArray &buffer, int timeoutMs = 8000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        buffer += socket.readAll();
        if (buffer.size() >= 2) {
            qsizetype header = 2;
            // The low seven bits are the length itself up to 125; 126 and 127 announce a 2-byte or
            // 8-byte length after them.
            quint64 length = static_cast<quint8>(buffer[1]) & 0x7F;
            if (length == 126 && buffer.size() >= 4) {
                length = (quint64(quint8(buffer[2])) << 8) | quint8(buffer[3]);
                header = 4;
            } else if (length == 127 && buffer.size() >= 10) {
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | quint8(buffer[i]);
                header = 10;
            } else if (length >= 126) {
                // All ones marks a length field that has not fully arrived, so the loop reads on
                // instead of taking 126 or 127 for the size.
                length = ~quint64(0);
            }
            // For 0x81 0x7E 0x01 0x2C the header is 4 bytes and the length 300, so the frame is
            // complete at 304 bytes.
            if (length != ~quint64(0) && quint64(buffer.size()) >= header + length) {
                ServerFrame f;
                f.opcode = static_cast<quint8>(buffer[0]) & 0x0F;
                f.payload = buffer.mid(header, static_cast<qsizetype>(length));
                buffer.remove(0, header + static_cast<qsizetype>(length));
                return f;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        QTest::qWait(5);
    }
    return {};
}

} // namespace k73::test
