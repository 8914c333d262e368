/*
 * Asks an X11 window manager to take over or call off a window move, by sending a
 * _NET_WM_MOVERESIZE message to the root window. A start goes through its checks in order: a
 * usable xcb connection, a left button still held, a window manager that lists the message. Only
 * then is the pointer grab given up and the request sent. In a build without xcb a start is
 * refused and a cancel does nothing.
 */
#include "platform/windowmove.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef K73_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace k73 {

#ifdef K73_HAVE_XCB
namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name) {
    // The 0 lets the server create a missing name, so XCB_ATOM_NONE means that the reply failed,
    // not that the window manager lacks the message. That question is left to supported.
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Whether the window manager lists the request among those it supports.
bool supported(xcb_connection_t *c, xcb_window_t root, xcb_atom_t request) {
    const xcb_atom_t list = internAtom(c, "_NET_SUPPORTED");
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, list, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    // A missing property comes back with format 0 and so counts as not supported.
    if (r && r->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
        // The length is in bytes and an atom takes four: 240 bytes hold 60 atoms.
        const int n = xcb_get_property_value_length(r) / 4;
        for (int i = 0; i < n && !found; ++i)
            found = atoms[i] == request;
    }
    std::free(r);
    return found;
}

// The connection belongs to Qt and must not be closed by callers.
xcb_connection_t *connectionFor(QWindow *window) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && !xcb_connection_has_error(c) ? c : nullptr;
}

// Numbers laid down by the window manager protocol (EWMH) for the message's fields.
constexpr uint32_t kMove = 8, kCancel = 11, kLeftButton = 1, kFromApplication = 1;

void sendMoveResize(xcb_connection_t *c, QWindow *window, xcb_atom_t moveResize, const QPoint &at,
                    uint32_t action) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = static_cast<xcb_window_t>(window->winId());
    e.type = moveResize;
    e.data.data32[0] = static_cast<uint32_t>(at.x());
    e.data.data32[1] = static_cast<uint32_t>(at.y());
    e.data.data32[2] = action;
    e.data.data32[3] = kLeftButton;
    e.data.data32[4] = kFromApplication;
    // The window manager listens on the root window with these event masks; the message reaches it
    // that way.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&e));
    // Without the flush the request could wait in xcb's output buffer while the drag goes on.
    xcb_flush(c);
}

// Whether the server holds the left button down now (the program may be
// reading events that are long past).
bool leftButtonHeld(xcb_connection_t *c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t *r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    // A failed query counts as not held, so no move is started on a guess.
    const bool held = r && (r->mask & XCB_BUTTON_MASK_1);
    std::free(r);
    return held;
}

} // namespace
#endif

WindowMoveStart startWindowMove(QWindow *window, const QPoint &pressGlobal) {
#ifdef K73_HAVE_XCB
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return WindowMoveStart::Refused;
    // Asked before the window manager's support, so a release already past is reported as such
    // even where no manager would take the move.
    if (!leftButtonHeld(c))
        return WindowMoveStart::Released;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t moveResize = internAtom(c, "_NET_WM_MOVERESIZE");
    if (moveResize == XCB_ATOM_NONE || !supported(c, root, moveResize))
        return WindowMoveStart::Refused;
    // The window manager grabs the pointer for the move: the press's own grab
    // goes first.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    // The message wants device pixels: a press at (100, 50) with a ratio of 2 is sent as (200,
    // 100).
    sendMoveResize(c, window, moveResize, pressGlobal * window->devicePixelRatio(), kMove);
    return WindowMoveStart::Handed;
#else
    Q_UNUSED(window);
    Q_UNUSED(pressGlobal);
    return WindowMoveStart::Refused;
#endif
}

void cancelWindowMove(QWindow *window) {
#ifdef K73_HAVE_XCB
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return;
    const xcb_atom_t moveResize = internAtom(c, "_NET_WM_MOVERESIZE");
    if (moveResize != XCB_ATOM_NONE)
        sendMoveResize(c, window, moveResize, QPoint(), kCancel);
#else
    Q_UNUSED(window);
#endif
}

} // namespace k73
