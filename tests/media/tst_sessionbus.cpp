// No session bus is started for the program: on a display without one, asking
// libdbus for the session bus forks dbus-launch, and the audio device's first
// opening asks (SDL does). The test puts a dbus-launch of its own first on
// the path, which notes each start, and shows in child processes (libdbus
// reads the address once per process) that the plain request starts it, and
// that after keepFromStartingSessionBus() neither that request nor the audio
// device's opening does, while the device still opens. Where a bus is there
// (an address in the environment, or a bus at the runtime folder's standard
// place) the environment is left alone.

#include "media/mixer.h"
#include "platform/sessionbus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <dlfcn.h>

using namespace k73;

namespace {

// libdbus's request for the session bus, made as any library makes it; true
// when a bus answered.
bool askForSessionBus() {
    void *dbus = dlopen("libdbus-1.so.3", RTLD_NOW);
    if (!dbus)
        return false;
    using GetBus = void *(*)(int, void *);
    using Unref = void (*)(void *);
    using FreeError = void (*)(void *);
    auto get = reinterpret_cast<GetBus>(dlsym(dbus, "dbus_bus_get_private"));
    auto close = reinterpret_cast<Unref>(dlsym(dbus, "dbus_connection_close"));
    auto unref = reinterpret_cast<Unref>(dlsym(dbus, "dbus_connection_unref"));
    auto freeError = reinterpret_cast<FreeError>(dlsym(dbus, "dbus_error_free"));
    if (!get || !close || !unref || !freeError)
        return false;
    // A DBusError that dbus_error_init would leave: all zero.
    alignas(void *) unsigned char error[64] = {};
    void *connection = get(0 /* DBUS_BUS_SESSION */, error);
    freeError(error);
    if (!connection)
        return false;
    close(connection);
    unref(connection);
    return true;
}

} // namespace

class TstSessionBus : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString marker_;

    bool launched() const { return QFile::exists(marker_); }

    // This program again as the child below, with the given steps; its exit
    // code.
    int child(const QStringList &steps) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + steps);
        if (!p.waitForFinished(60000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        marker_ = dir_.filePath(QStringLiteral("launched"));
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString fake = bin + QStringLiteral("/dbus-launch");
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(marker_) + "'\nexit 1\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        // libdbus starts a bus for the X display named here; the fake never
        // connects to it.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("DISPLAY", ":73");
        const QString runtime = dir_.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
            qputenv("SDL_AUDIODRIVER", "dummy");
    }

    void sessionWithABusIsLeftAlone() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/some/bus");
        QVERIFY(!keepFromStartingSessionBus());
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/run/some/bus"));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");

        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        QFile bus(socket);
        QVERIFY(bus.open(QIODevice::WriteOnly));
        bus.close();
        QVERIFY(!keepFromStartingSessionBus());
        QVERIFY(!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(QFile::remove(socket));
        QVERIFY(!sessionBusKeptFromStarting());
    }

    // Without the program's setting, the request starts dbus-launch: the
    // fake shows it.
    void plainRequestLaunchesABus() {
        QFile::remove(marker_);
        QCOMPARE(child({QStringLiteral("ask")}), 0);
        QVERIFY(launched());
    }

    void nothingLaunchedWithTheSetting() {
        QFile::remove(marker_);
        QCOMPARE(child({QStringLiteral("keep"), QStringLiteral("ask")}), 0);
        QVERIFY(!launched());
        // The audio device opens, and asks for no bus either.
        QCOMPARE(child({QStringLiteral("keep"), QStringLiteral("audio")}), 0);
        QVERIFY(!launched());
    }
};

// The child: keep (the program's setting), ask (libdbus's request, which
// finds no bus), audio (the audio device opens); exit code 0 when each did
// what it should.
int childSteps(const QStringList &steps) {
    if (steps.contains(QStringLiteral("keep"))) {
        if (!keepFromStartingSessionBus() || !sessionBusKeptFromStarting() ||
            !qgetenv("DBUS_SESSION_BUS_ADDRESS").startsWith("unix:path=") ||
            userProgramEnvironment().contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
            return 2;
    }
    if (steps.contains(QStringLiteral("ask")) && askForSessionBus())
        return 3;
    if (steps.contains(QStringLiteral("audio")) && !mixer().hasDevice())
        return 4;
    return 0;
}

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QStringList steps;
        for (int i = 2; i < argc; ++i)
            steps << QString::fromLocal8Bit(argv[i]);
        return childSteps(steps);
    }
    QCoreApplication app(argc, argv);
    TstSessionBus test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sessionbus.moc"
