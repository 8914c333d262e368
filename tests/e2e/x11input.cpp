// Input through the XTEST extension, as a real keyboard and mouse give it:
// the X server delivers the events to whatever window has the focus or lies
// under the pointer, exactly as it does for a person at the keyboard. Events
// sent with XSendEvent instead are marked as synthetic, and some widgets (Qt's
// message boxes among them) treat them differently.

#include "x11input.h"

#include <QElapsedTimer>
#include <QThread>

// Xlib's macros (None, Bool, Status, KeyPress, …) clash with Qt's names, so
// the X headers come after every Qt header and stay in this file.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <sys/select.h>

namespace k73::e2e {
namespace {

Display *openDisplay() {
    Display *d = XOpenDisplay(nullptr);
    if (d) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
            XCloseDisplay(d);
            return nullptr;
        }
    }
    return d;
}

// The connection that sends input and reads windows; opened once.
Display *display() {
    static Display *d = openDisplay();
    return d;
}

::Window windowOf(const QString &id) {
    return static_cast<::Window>(id.toULong());
}

Atom atom(Display *d, const char *name) {
    return XInternAtom(d, name, False);
}

// A window's title: _NET_WM_NAME (UTF-8) or else WM_NAME.
QString titleOf(Display *d, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(d, w, atom(d, "_NET_WM_NAME"), 0, 1024, False, atom(d, "UTF8_STRING"), &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
    if (data)
        XFree(data);
    if (title.isEmpty()) {
        char *name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return title;
}

bool hasProperty(Display *d, ::Window w, Atom property) {
    int n = 0;
    Atom *props = XListProperties(d, w, &n);
    bool found = false;
    for (int i = 0; i < n; ++i)
        found = found || props[i] == property;
    if (props)
        XFree(props);
    return found;
}

// Is focus inside w (w itself or one of its descendants)?
bool focusIn(Display *d, ::Window w) {
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(d, &focused, &revert);
    while (focused != 0 && focused != PointerRoot) {
        if (focused == w)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, focused, &root, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        focused = parent;
    }
    return false;
}

bool isViewable(Display *d, ::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Keys that are named by their character.
KeySym keysymOf(const QString &name) {
    if (name.size() == 1 && name[0].unicode() >= 0x20 && name[0].unicode() < 0x7F)
        return static_cast<KeySym>(name[0].unicode()); // ASCII keysyms are their codes
    return XStringToKeysym(name.toLatin1().constData());
}

bool modifierKeysym(const QString &name, KeySym &sym) {
    const QString n = name.toLower();
    if (n == u"ctrl" || n == u"control")
        sym = XK_Control_L;
    else if (n == u"shift")
        sym = XK_Shift_L;
    else if (n == u"alt")
        sym = XK_Alt_L;
    else if (n == u"super")
        sym = XK_Super_L;
    else
        return false;
    return true;
}

void pause(int ms) {
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace

bool inputAvailable() {
    return display() != nullptr;
}

bool focusWindow(const QString &window, int timeoutMs) {
    Display *d = display();
    const ::Window w = windowOf(window);
    if (!d || !w || !isViewable(d, w))
        return false;
    if (focusIn(d, w))
        return true;
    const ::Window root = DefaultRootWindow(d);
    // A window manager is asked to activate the window (as a task bar does);
    // without one the focus is set directly.
    if (hasProperty(d, root, atom(d, "_NET_SUPPORTING_WM_CHECK"))) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // from a pager: honoured without a time stamp check
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d, False);
    } else {
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
    }
    QElapsedTimer t;
    t.start();
    while (!focusIn(d, w)) {
        if (t.elapsed() > timeoutMs)
            return false;
        pause(10);
    }
    return true;
}

bool pressKey(const QString &name) {
    Display *d = display();
    if (!d)
        return false;
    const QStringList parts = name.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    QList<KeyCode> held;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        KeySym mod = 0;
        if (!modifierKeysym(parts[i], mod))
            return false;
        held << XKeysymToKeycode(d, mod);
    }
    const KeySym sym = keysymOf(parts.last());
    if (sym == NoSymbol)
        return false;
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0)
        return false;
    // A symbol on the key's second level ('A', '!') needs Shift, as typed.
    if (XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym)
        held << XKeysymToKeycode(d, XK_Shift_L);
    for (KeyCode k : held)
        XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (qsizetype i = held.size() - 1; i >= 0; --i)
        XTestFakeKeyEvent(d, held[i], False, CurrentTime);
    XSync(d, False);
    return true;
}

QPoint toScreen(const QString &window, const QPoint &local) {
    Display *d = display();
    if (!d)
        return local;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, windowOf(window), DefaultRootWindow(d), local.x(), local.y(), &x, &y, &child);
    return QPoint(x, y);
}

bool movePointer(const QPoint &screen) {
    Display *d = display();
    if (!d)
        return false;
    XTestFakeMotionEvent(d, -1, screen.x(), screen.y(), CurrentTime);
    XSync(d, False);
    return true;
}

bool pressButton(const QPoint &screen, int button, int clicks) {
    Display *d = display();
    if (!d || !movePointer(screen))
        return false;
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
        XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
        XSync(d, False);
        if (i + 1 < clicks)
            pause(40); // well inside a double-click's time
    }
    return true;
}

bool dragPointer(const QPoint &from, const QPoint &to, int steps) {
    Display *d = display();
    if (!d || !movePointer(from))
        return false;
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    for (int i = 1; i <= steps; ++i) {
        pause(15);
        movePointer(from + (to - from) * i / steps);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return true;
}

bool minimiseWindow(const QString &window) {
    Display *d = display();
    if (!d)
        return false;
    const ::Window w = windowOf(window);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, "WM_CHANGE_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = IconicState;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    return true;
}

bool pointerGrabbed() {
    Display *d = display();
    if (!d)
        return false;
    const int r = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                               None, None, CurrentTime);
    if (r == GrabSuccess) {
        XUngrabPointer(d, CurrentTime);
        XSync(d, False);
        return false;
    }
    return r == AlreadyGrabbed || r == GrabFrozen;
}

QList<TopLevel> topLevels() {
    QList<TopLevel> out;
    Display *d = display();
    if (!d)
        return out;
    const ::Window root = DefaultRootWindow(d);
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &n))
        return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
            continue;
        ::Window client = children[i];
        QString title = titleOf(d, client);
        // Under a window manager the program's window is inside a frame.
        if (title.isEmpty() && !a.override_redirect) {
            ::Window r2 = 0, p2 = 0, *inner = nullptr;
            unsigned int m = 0;
            if (XQueryTree(d, client, &r2, &p2, &inner, &m)) {
                for (unsigned int k = 0; k < m && title.isEmpty(); ++k) {
                    const QString t = titleOf(d, inner[k]);
                    if (!t.isEmpty()) {
                        title = t;
                        client = inner[k];
                    }
                }
                if (inner)
                    XFree(inner);
            }
        }
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &child);
        out.append(TopLevel{QString::number(client), title, QRect(x, y, a.width, a.height),
                            a.override_redirect != 0});
    }
    if (children)
        XFree(children);
    return out;
}

bool answersPing(const QString &window, int timeoutMs) {
    // A connection of its own that listens on the root window, where the
    // program sends its answer.
    static Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const ::Window root = DefaultRootWindow(d);
    static const bool listening = [] {
        XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask); // how Qt sends its answer
        return true;
    }();
    Q_UNUSED(listening);
    while (XPending(d)) { // what arrived since the last ping
        XEvent e;
        XNextEvent(d, &e);
    }
    static long serial = 1000;
    const long stamp = ++serial;
    const ::Window w = windowOf(window);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, "WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(atom(d, "_NET_WM_PING"));
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);

    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (XPending(d)) {
            XEvent reply;
            XNextEvent(d, &reply);
            if (reply.type == ClientMessage && reply.xclient.window == root &&
                reply.xclient.data.l[0] == static_cast<long>(atom(d, "_NET_WM_PING")) &&
                reply.xclient.data.l[1] == stamp)
                return true;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        timeval tv{0, 20000};
        select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
    }
    return false;
}

} // namespace k73::e2e
