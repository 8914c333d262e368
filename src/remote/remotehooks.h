#pragma once
// How the program and the remote panel's server reach each other.
//
// The server needs Qt's network, HTTP server and WebSocket libraries (with
// Kerberos and the proxy library a dozen libraries, over a millisecond of
// every start to load), and only a start with a remote address uses it. So the
// program does not link the server: it opens the server's module
// (libk73remote.so) when a remote address is given or stored, and the module
// sets the server hooks as it loads. A build that links the server itself
// (the tests) has them set from the start.
//
// The other way round the server knows nothing of the control panel: the
// program registers a RemoteHost, through which the server reads what the
// panel shows and presses its controls. These hooks and the registry are part
// of the program (the module resolves them from the executable), so there is
// one of each whichever way the server came in.

#include "route/routesession.h"

#include <QString>

class QAbstractButton;
class QObject;
class QWidget;

namespace k73 {

class Form1;
class RemotePanel;

struct RemoteServerHooks {
    // Whether text is a "[ADDR:]PORT" the server can listen on.
    bool (*validEndpoint)(const QString &text) = nullptr;
    // Whether the server on that endpoint needs a token whatever is asked
    // (it is not on loopback).
    bool (*needsToken)(const QString &text) = nullptr;
    // A server listening on endpoint, owned by parent; nullptr with the
    // reason in *error when it cannot listen. requireToken asks for a token
    // on loopback too; token is the one to use (empty: a fresh one if needed).
    RemotePanel *(*start)(const QString &endpoint, bool requireToken, const QString &token, QObject *parent,
                          QString *error) = nullptr;
    // The page's address, with the token when there is one.
    QString (*pageAddress)(const RemotePanel *panel) = nullptr;
};

// The hooks as they are set now.
RemoteServerHooks &remoteServerHooks();

// The hooks, opening the server's module first where nothing set them;
// nullptr with the reason in *error when the module cannot be opened. The
// module is looked for beside the executable (a build, or a copy of one) and
// in the installed layout's library folder.
const RemoteServerHooks *remoteServer(QString *error = nullptr);

// What the control panel shows that the remote state reports; the route, the
// stop and the switches are the route session's (routeSession()).
struct RemotePanelReadout {
    RouteOptions options;       // the options the route operations read now
    QString entryRoute;         // the keypad's route read-out
    QString entrySection;       // the keypad's section read-out
    bool keypadOnRoute = false; // the keypad types into the route read-out
    QString tapeCaption;        // the announcement frame's caption
};

// The program's side of the remote panel.
class RemoteHost {
  public:
    virtual ~RemoteHost() = default;
    // The board window (made on first use).
    virtual Form1 &board() = 0;
    // The windows whose repaints may change the state: the board and the panel.
    virtual QWidget *panel() = 0;
    // The panel control a press name (remoteButtonNames) stands for, nullptr
    // for an unknown name. Pressing it is clicking it: its own handler runs,
    // with its click sound, and a disabled control does nothing.
    virtual QAbstractButton *control(const QString &name) = 0;
    virtual RemotePanelReadout readout() = 0;
    // What the keypad's リセット would refuse with now, in the panel's own
    // words (the message box it shows); empty when the reset would run.
    virtual QString resetRefusal() = 0;
};

// The registered host, nullptr before the program registers one.
RemoteHost *remoteHost();
void setRemoteHost(RemoteHost *host);

} // namespace k73
