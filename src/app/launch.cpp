#include "app/launch.h"

#include "app/windows.h"
#include "board/form1.h"
#include "platform/wholefile.h"
#include "remote/remotehooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <functional>

namespace k73 {
namespace {

QSettings displaySettings() {
    return QSettings(displaySettingsPath(), QSettings::IniFormat);
}

const QString kRemoteUsage =
    QStringLiteral("--remote takes [ADDR:]PORT (for example 8080, 0.0.0.0:8080, [::1]:8080) or off");

void printLine(FILE *stream, const QString &line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

bool parseLaunchOptions(const QStringList &arguments, LaunchOptions &options, QString &error) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        auto value = [&](QString &out) {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            if (eq > 0) {
                out = a.mid(eq + 1);
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            out = arguments[++i];
            return true;
        };
        const QString name = a.section(QLatin1Char('='), 0, 0);
        QString v;
        if (name == QLatin1String("--zoom")) {
            bool ok = false;
            const int z = value(v) ? v.toInt(&ok) : 0;
            if (!ok || z < 1 || z > 4) {
                error = QStringLiteral("--zoom takes a number from 1 to 4");
                return false;
            }
            options.zoom = z;
        } else if (name == QLatin1String("--remote")) {
            if (!value(v)) {
                error = kRemoteUsage;
                return false;
            }
            if (v != QLatin1String("off")) {
                QString why;
                const RemoteServerHooks *server = remoteServer(&why);
                if (!server) {
                    error = QStringLiteral("the remote panel cannot be loaded: %1").arg(why);
                    return false;
                }
                if (!server->validEndpoint(v)) {
                    error = kRemoteUsage;
                    return false;
                }
            }
            options.remote = v;
        } else if (a == QLatin1String("--remote-token")) {
            options.remoteToken = true;
        }
        // Anything else is left to the toolkit (-platform, -style, …).
    }
    return true;
}

QString displaySettingsPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("display.ini"));
}

int storedZoom() {
    const int z = displaySettings().value(QStringLiteral("Board/Zoom"), 1).toInt();
    return z >= 1 && z <= 4 ? z : 1;
}

// The file is changed whole or not at all; a failed change says so.
static void changeDisplaySettings(const std::function<void(QSettings &)> &change) {
    const QString path = displaySettingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!changeIniFile(path, change))
        printLine(stderr, QStringLiteral("K73: %1 cannot be written").arg(QDir::toNativeSeparators(path)));
}

void storeZoom(int zoom) {
    changeDisplaySettings([zoom](QSettings &s) { s.setValue(QStringLiteral("Board/Zoom"), zoom); });
}

StoredRemote storedRemote() {
    QSettings s = displaySettings();
    StoredRemote r;
    r.endpoint = s.value(QStringLiteral("Remote/Address")).toString();
    // Only a stored address opens the server's module; one it cannot read is
    // dropped. Without the module the start below says why.
    if (!r.endpoint.isEmpty()) {
        const RemoteServerHooks *server = remoteServer();
        if (server && !server->validEndpoint(r.endpoint))
            r.endpoint.clear();
    }
    r.token = s.value(QStringLiteral("Remote/Token"), false).toBool();
    return r;
}

void storeRemote(const StoredRemote &remote) {
    changeDisplaySettings([&remote](QSettings &s) {
        s.setValue(QStringLiteral("Remote/Address"), remote.endpoint);
        s.setValue(QStringLiteral("Remote/Token"), remote.token);
    });
}

RemotePanel *applyLaunchOptions(const LaunchOptions &options) {
    Form1 &board = form1();
    if (options.zoom)
        storeZoom(*options.zoom);
    board.setZoom(options.zoom.value_or(storedZoom()));
    QObject::connect(&board, &Form1::zoomChanged, &board, [](int z) { storeZoom(z); });

    StoredRemote remote = storedRemote();
    if (options.remote) {
        remote.endpoint = *options.remote == QLatin1String("off") ? QString() : *options.remote;
        remote.token = options.remoteToken;
        storeRemote(remote);
    } else if (options.remoteToken) {
        remote.token = true;
    }
    if (remote.endpoint.isEmpty())
        return nullptr;
    QString error;
    const RemoteServerHooks *server = remoteServer(&error);
    RemotePanel *panel =
        server ? server->start(remote.endpoint, remote.token, QCoreApplication::instance(), &error) : nullptr;
    if (!panel) {
        printLine(
            stderr,
            QStringLiteral("K73: the remote panel cannot listen on %1: %2").arg(remote.endpoint, error));
        return nullptr;
    }
    // The one line that names the page (with its token, when there is one).
    printLine(stdout, QStringLiteral("K73 remote panel: ") + server->pageAddress(panel));
    return panel;
}

} // namespace k73
