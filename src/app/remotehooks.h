#pragma once
// How the program reaches the remote panel's server. The server needs Qt's
// network, HTTP server and WebSocket libraries (with Kerberos and the proxy
// library a dozen libraries, over a millisecond of every start to load), and
// only a start with a remote address uses it. So the program does not link
// the server: it opens the server's module (libk73remote.so) when a remote
// address is given or stored, and the module sets these hooks as it loads. A
// build that links the server itself (the tests) has them set from the start.

#include <QString>

class QObject;

namespace k73 {

class RemotePanel;

struct RemoteServerHooks {
    // Whether text is a "[ADDR:]PORT" the server can listen on.
    bool (*validEndpoint)(const QString &text) = nullptr;
    // A server listening on endpoint, owned by parent; nullptr with the
    // reason in *error when it cannot listen.
    RemotePanel *(*start)(const QString &endpoint, bool requireToken, QObject *parent,
                          QString *error) = nullptr;
    // The page's address, with the token when there is one.
    QString (*pageAddress)(const RemotePanel *panel) = nullptr;
};

// The hooks as they are set now.
RemoteServerHooks &remoteServerHooks();

// The hooks, opening the server's module first where nothing set them;
// nullptr with the reason in *error when the module cannot be opened.
const RemoteServerHooks *remoteServer(QString *error = nullptr);

} // namespace k73
