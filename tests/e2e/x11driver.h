#pragma once
// Driving the real program on an X display from a test: find its windows by
// title, read their geometry (xdotool), type keys and click through XTEST as a
// real keyboard and mouse do (x11input.h), take screenshots (ImageMagick's
// import), and end it through its exit question.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>

#include "x11input.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace k73::e2e {

inline const QString kBinary = QStringLiteral(K73_BINARY_DIR "/K73");
inline const QString kSamples = QStringLiteral(K73_BINARY_DIR "/sample");
inline const QString kShots = QStringLiteral(K73_BINARY_DIR "/screenshots");

inline QString run(const QString &program, const QStringList &args, int timeoutMs = 10000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The newest visible window with this title, waiting for it to appear.
inline QString findWindow(const QString &name, int timeoutMs = 15000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QStringList ids =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ids.isEmpty())
            return ids.last();
        QTest::qWait(200);
    }
    return {};
}

// The window's place on the screen and its size. (xwininfo, because
// xdotool adds a window manager's frame offset to the position once more.)
inline QRect geometry(const QString &id) {
    const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    QRect r;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const int v = line.mid(colon + 1).trimmed().toInt();
        if (key == QLatin1String("Absolute upper-left X"))
            r.moveLeft(v);
        else if (key == QLatin1String("Absolute upper-left Y"))
            r.moveTop(v);
        else if (key == QLatin1String("Width"))
            r.setWidth(v);
        else if (key == QLatin1String("Height"))
            r.setHeight(v);
    }
    return r;
}

inline QSize screenSize() {
    const QStringList p =
        run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
    return p.size() == 2 ? QSize(p[0].toInt(), p[1].toInt()) : QSize();
}

// Where screenshots are kept: $K73_SCREENSHOTS, else <build>/screenshots.
// (Runs side by side, as the soak's, each keep their own.)
inline QString shotsFolder() {
    const QString env = qEnvironmentVariable("K73_SCREENSHOTS");
    return env.isEmpty() ? kShots : env;
}

// What the screen shows now, read straight from the X server (a few
// milliseconds, where a screenshot tool takes a while to start and to
// write its file: a test that watches for a short-lived picture, such as
// the lamp test, looks often enough not to miss it on a loaded machine).
// Null when there is no display or its pixels are not 32-bit true colour.
inline QImage grabScreen() {
    static xcb_connection_t *c = [] {
        xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            return static_cast<xcb_connection_t *>(nullptr);
        }
        return conn;
    }();
    if (!c || xcb_connection_has_error(c))
        return {};
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {};
    bool fourBytes = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24)
            fourBytes = f.data->bits_per_pixel == 32;
    if (!fourBytes)
        return {};
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    xcb_get_image_reply_t *r =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
                            nullptr);
    if (!r)
        return {};
    QImage image;
    if (xcb_get_image_data_length(r) >= w * h * 4)
        image = QImage(xcb_get_image_data(r), w, h, w * 4, QImage::Format_RGB32).copy();
    std::free(r);
    return image;
}

// Keeps a picture as <name>.png in the screenshots folder.
inline void keepShot(const QImage &shot, const QString &name) {
    QDir().mkpath(shotsFolder());
    shot.save(shotsFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The screen now, also kept as <name>.png in the screenshots folder.
inline QImage screenshot(const QString &name) {
    const QString folder = shotsFolder();
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QImage shot = grabScreen();
    if (shot.isNull()) {
        run(QStringLiteral("/usr/bin/import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        return QImage(file);
    }
    shot.save(file);
    return shot;
}

// Pixels of the board's fare-display area that are lit (warm, bright
// colours) in a screenshot; board is the board window's place on the screen.
// The area is the standard board's two rows, or the band of board rows from
// top to bottom.
inline int litFarePixels(const QImage &shot, const QRect &board, int top = 40, int bottom = 120) {
    if (shot.isNull())
        return -1;
    int n = 0;
    for (int y = board.top() + top; y < board.top() + bottom; ++y)
        for (int x = board.left() + 124; x < board.left() + 495; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 150 && c.blue() < 160)
                ++n;
        }
    return n;
}

// After a route reset: waits until the lamp test has lit the fare displays
// and is over again (the board then shows the first stop's fares), or
// timeoutMs passed. For a first stop where nothing is due (all displays
// unlit).
inline bool lampTestOver(const QString &board, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    bool lit = false;
    const QRect place = geometry(board);
    while (t.elapsed() < timeoutMs) {
        const int n = litFarePixels(grabScreen(), place);
        if (n > 1000)
            lit = true;
        else if (lit && n == 0)
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Focuses window, then types the keys one after the other through XTEST.
inline void keys(const QString &window, const QStringList &names) {
    focusWindow(window);
    QTest::qWait(100);
    for (const QString &k : names) {
        pressKey(k);
        QTest::qWait(120);
    }
}

// A click (or a double click) at a point of window, through XTEST.
inline void click(const QString &window, const QPoint &local, int clicks = 1) {
    pressButton(toScreen(window, local), 1, clicks);
}

// A copy of the program in folder, so that its settings file (kept beside the
// executable) starts absent and stays out of the build folder. The remote
// panel's module goes with it, as the program looks for it beside itself.
inline QString programCopy(const QString &folder, const QString &name = QStringLiteral("K73")) {
    const QString copy = folder + QLatin1Char('/') + name;
    QFile::remove(copy);
    QFile::copy(kBinary, copy);
    const QString module = QStringLiteral("/libk73remote.so");
    QFile::remove(folder + module);
    QFile::copy(QFileInfo(kBinary).absolutePath() + module, folder + module);
    return copy;
}

// The environment the program starts in: the X display, its own settings home.
inline QProcessEnvironment programEnvironment(const QString &home, const QString &audioDriver) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), audioDriver);
    return env;
}

// Starts a copy of the program (programCopy) in the sample folder, with its
// own settings home and SDL's dummy audio driver.
inline void startProgramCopy(QProcess &program, const QString &folder, const QString &home,
                             const QStringList &args, QProcess::ProcessChannelMode channels) {
    program.setProcessEnvironment(programEnvironment(home, QStringLiteral("dummy")));
    program.setWorkingDirectory(kSamples);
    program.setProcessChannelMode(channels);
    program.start(programCopy(folder), args);
}

// Asks a window to close, as a window manager's close button does: a
// WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol.
inline void requestClose(const QString &id) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id.toUInt();
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    xcb_disconnect(c);
}

// What a program that did not end was doing, on standard error: the
// visible windows, whether it still handles events, and where its threads
// stand (gdb, where installed).
inline void describeStuckProgram(QProcess &program, const QString &panel) {
    std::fprintf(stderr, "-- the program did not end; its windows:\n");
    for (const TopLevel &w : topLevels())
        std::fprintf(stderr, "   %s \"%s\" %dx%d+%d+%d%s\n", qPrintable(w.id), qPrintable(w.title),
                     w.rect.width(), w.rect.height(), w.rect.x(), w.rect.y(), w.popup ? " (popup)" : "");
    if (!panel.isEmpty())
        std::fprintf(stderr, "   the panel %s the window manager's ping\n",
                     answersPing(panel, 2000) ? "answers" : "does not answer");
    const QString gdb = QStringLiteral("/usr/bin/gdb");
    if (QFile::exists(gdb)) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(gdb, {QStringLiteral("-p"), QString::number(program.processId()), QStringLiteral("-batch"),
                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
        if (p.waitForFinished(60000))
            std::fprintf(stderr, "%s\n", p.readAll().constData());
    }
    std::fflush(stderr);
}

// A close request to the control panel, Yes to the exit question. Returns
// true when the program then ended by itself. Every step waits for what the
// last one should have brought about, never for a fixed time.
inline bool quit(QProcess &program, const QString &screenshotName = {}) {
    const QString title = QStringLiteral("ケルノアの終了確認");
    const QString panel = findWindow(QStringLiteral("集中操作盤"), 5000);
    QElapsedTimer t;
    t.start();
    bool shot = false;
    // Until the program ends: a program that has only just started may not
    // handle the close request yet, and a key pressed while the question is
    // only just being activated can reach the window before Qt gives it the
    // focus; each is sent again while nothing came of it.
    while (program.state() != QProcess::NotRunning && t.elapsed() < 60000 && !panel.isEmpty()) {
        QString question = findWindow(title, 200);
        if (question.isEmpty()) {
            requestClose(panel);
            // The question, or the end, within a while.
            QElapsedTimer w;
            w.start();
            while (question.isEmpty() && w.elapsed() < 5000 && program.state() != QProcess::NotRunning &&
                   !program.waitForFinished(100))
                question = findWindow(title, 200);
            continue;
        }
        if (!shot && !screenshotName.isEmpty()) {
            screenshot(screenshotName);
            shot = true;
        }
        keys(question, {QStringLiteral("Return")});
        // Answered: the question goes and the program ends.
        QElapsedTimer w;
        w.start();
        while (w.elapsed() < 5000 && !program.waitForFinished(200))
            if (!findWindow(title, 200).isEmpty() && w.elapsed() > 1000)
                break; // still asking: answer again
    }
    if (program.state() == QProcess::NotRunning || program.waitForFinished(20000))
        return true;
    describeStuckProgram(program, panel);
    program.kill();
    program.waitForFinished();
    return false;
}

// The window manager's name, empty when none runs (a bare X server).
inline QString windowManagerName() {
    const QString check =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const int hash = check.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return {};
    const QString wm = check.mid(hash + 1).trimmed();
    const QString name =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), wm, QStringLiteral("_NET_WM_NAME")});
    const int quote = name.indexOf(QLatin1Char('"'));
    return quote < 0 ? QStringLiteral("?") : name.mid(quote + 1).chopped(1);
}

// The whole window with the frame its window manager drew around it
// (_NET_FRAME_EXTENTS: left, right, top, bottom); the window itself when it
// has no frame.
inline QRect frameGeometry(const QString &id) {
    const QRect client = geometry(id);
    const QString out =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const int eq = out.indexOf(QLatin1Char('='));
    if (eq < 0)
        return client;
    const QStringList e = out.mid(eq + 1).split(QLatin1Char(','));
    if (e.size() != 4)
        return client;
    return client.adjusted(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(),
                           e[3].trimmed().toInt());
}

} // namespace k73::e2e
