// Start-up time from outside: starts a program in the X display and times it
// from the start of the process until both of its top-level windows are
// mapped and painted (a row through the middle of each is no longer the black
// of the empty screen), for the program (K73, with the sample settings, in the sample
// folder as run.sh starts it) and for bare_two_windows, a bare Qt program that
// shows two windows. Runs alternate between the two; prints the medians, the
// ratio, the shared libraries each had loaded by then, and the program's
// resident memory a moment after its start.
//
//   bench_startup [build folder] [runs]
//
// Needs a display without a window manager (bench/run.sh starts Xvfb).

#include "residentmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double ms = -1;
    int libraries = 0;
    double residentMb = 0;
};

int countLibraries(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> libs;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains(".so"))
            libs.insert(line.mid(at));
    }
    return static_cast<int>(libs.size());
}

// true once the window shows something other than the black screen under it
// on the row through its middle.
bool painted(Display *dpy, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
        return false;
    XImage *row = XGetImage(dpy, w, 0, a.height / 2, static_cast<unsigned>(a.width), 1, AllPlanes, ZPixmap);
    if (!row)
        return false;
    bool any = false;
    for (int x = 0; x < a.width && !any; ++x)
        any = (XGetPixel(row, x, 0) & 0xFFFFFF) != 0;
    XDestroyImage(row);
    return any;
}

// Starts program in folder and waits until two top-level windows are mapped
// and painted.
Run startOnce(Display *dpy, const QString &program, const QString &folder, bool settle) {
    Run r;
    XSync(dpy, True); // drop what earlier runs left
    const QByteArray prog = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(prog.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray dir = QFile::encodeName(folder);
    // The child starts in folder (glibc 2.29 and later).
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, prog.constData(), &actions, nullptr, argv, environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::vector<Window> windows;
    int shown = 0;
    const auto deadline = t0 + std::chrono::seconds(20);
    while (shown < 2 && Clock::now() < deadline) {
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect)
                windows.push_back(e.xmap.window);
        }
        shown = 0;
        for (Window w : windows)
            shown += painted(dpy, w);
        if (shown >= 2)
            break;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, windows.size() >= 2 ? 1 : 20);
    }
    if (shown >= 2) {
        r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        r.libraries = countLibraries(pid);
        if (settle) {
            usleep(2000 * 1000);
            r.residentMb = residentMb(QString::number(pid));
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    usleep(150 * 1000);
    return r;
}

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString build = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                        : QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
                              .absolutePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    // An empty black screen, so that a window not yet painted reads black.
    XSetWindowBackground(dpy, DefaultRootWindow(dpy), BlackPixel(dpy, DefaultScreen(dpy)));
    XClearWindow(dpy, DefaultRootWindow(dpy));
    XSync(dpy, False);

    // The program in a folder of its own with the sample settings, started in
    // the sample folder as run.sh starts it.
    QTemporaryDir home;
    const QString k73 = home.filePath(QStringLiteral("K73"));
    QFile::copy(build + QStringLiteral("/K73"), k73);
    const QString preset = build + QStringLiteral("/tools/inipreset/inipreset");
    if (QFileInfo(preset).isExecutable())
        QProcess::execute(preset, {QStringLiteral("-o"), home.filePath(QStringLiteral("K73.in4"))});
    const QString sample = build + QStringLiteral("/sample");
    const QString bare = build + QStringLiteral("/bench/bare_two_windows");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    qputenv("QT_QPA_PLATFORM", "xcb");

    // One run of each first: the files are in the page cache afterwards.
    startOnce(dpy, bare, sample, false);
    startOnce(dpy, k73, sample, false);
    std::vector<double> bareMs, k73Ms;
    Run lastBare, lastK73;
    for (int i = 0; i < runs; ++i) {
        lastBare = startOnce(dpy, bare, sample, false);
        lastK73 = startOnce(dpy, k73, sample, i == runs - 1);
        if (lastBare.ms >= 0)
            bareMs.push_back(lastBare.ms);
        if (lastK73.ms >= 0)
            k73Ms.push_back(lastK73.ms);
    }
    XCloseDisplay(dpy);
    const double b = median(bareMs), k = median(k73Ms);
    std::printf("start-up to both windows mapped and painted, median of %d runs:\n", runs);
    std::printf("  K73:              %7.1f ms, %3d shared libraries loaded\n", k, lastK73.libraries);
    std::printf("  bare_two_windows: %7.1f ms, %3d shared libraries loaded\n", b, lastBare.libraries);
    const double ratio = b > 0 && k > 0 ? k / b : -1;
    std::printf("%-52s %7.2f x    <= 1.2 x: %s\n", "start-up, ratio to a bare Qt two-window program", ratio,
                ratio > 0 && ratio <= 1.2 ? "met" : "NOT MET");
    std::printf("%-52s %7.1f MB   (2 s after the start, separate process)\n", "resident memory after start",
                lastK73.residentMb);
    return 0;
}
