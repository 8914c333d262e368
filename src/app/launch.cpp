#include "app/launch.h"

#include "app/frmctl.h"
#include "app/placement.h"
#include "app/windows.h"
#include "board/form1.h"
#include "platform/screenplace.h"
#include "platform/wholefile.h"
#include "remote/remotehooks.h"
#include "remote/remotetoken.h"
#include "settings/frmoption.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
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

FareDigits g_fareDigits = FareDigits::Automatic;

// Where the zoomed board may stand: inside the screen it stands on, clear of
// the control panel's frame (the panel is never moved for the board).
std::optional<QPoint> boardZoomPlace(const QRect &board) {
    const QScreen *screen = QGuiApplication::screenAt(form1().geometry().center());
    if (!screen)
        screen = form1().screen();
    const QRect area = screen ? screen->geometry() : placementScreen();
    const FrmCtl &panel = frmCtl();
    return fittingPlace(board, area, panel.isVisible() ? panel.frameGeometry() : QRect());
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
        } else if (name == QLatin1String("--board")) {
            const std::optional<BoardModel> board = value(v) ? boardModelOf(v) : std::nullopt;
            if (!board) {
                error =
                    QStringLiteral("--board takes the number of fare displays: %1").arg(boardModelChoices());
                return false;
            }
            options.board = board;
        } else if (name == QLatin1String("--look")) {
            if (!value(v) || (v != QLatin1String("led") && v != QLatin1String("plain"))) {
                error = QStringLiteral("--look takes led or plain");
                return false;
            }
            options.ledLook = v == QLatin1String("led");
        } else if (name == QLatin1String("--digits")) {
            FareDigits d = FareDigits::Automatic;
            if (!value(v) || !parseFareDigits(v, d)) {
                error = QStringLiteral("--digits takes 3, 4 or auto");
                return false;
            }
            options.digits = d;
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
        } else if (name == QLatin1String("--remote-token")) {
            options.remoteToken = true;
            // Its value is optional: only the words it takes are read as one.
            static const QStringList kModes{QStringLiteral("keep"), QStringLiteral("new"),
                                            QStringLiteral("show")};
            QString mode;
            if (a.contains(QLatin1Char('='))) {
                mode = a.section(QLatin1Char('='), 1);
                if (!kModes.contains(mode)) {
                    error = QStringLiteral("--remote-token takes keep, new or show, or nothing");
                    return false;
                }
            } else if (i + 1 < arguments.size() && kModes.contains(arguments[i + 1])) {
                mode = arguments[++i];
            }
            options.remoteTokenMode = mode;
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

BoardModel storedBoardModel() {
    // A value that names no model is the standard board.
    return boardModelOf(displaySettings().value(QStringLiteral("Board/Model")).toString())
        .value_or(BoardModel{});
}

void storeBoardModel(const BoardModel &board) {
    changeDisplaySettings(
        [&board](QSettings &s) { s.setValue(QStringLiteral("Board/Model"), board.displays); });
}

BoardModel launchBoardModel(const LaunchOptions &options) {
    if (!options.board)
        return storedBoardModel();
    if (*options.board != storedBoardModel())
        storeBoardModel(*options.board);
    return *options.board;
}

bool launchLedLook(const LaunchOptions &options) {
    const QString key = QStringLiteral("Board/Look");
    const bool stored = displaySettings().value(key).toString() == QLatin1String("led");
    if (!options.ledLook)
        return stored;
    if (*options.ledLook != stored) {
        const bool led = *options.ledLook;
        changeDisplaySettings([&key, led](QSettings &s) {
            s.setValue(key, led ? QStringLiteral("led") : QStringLiteral("plain"));
        });
    }
    return *options.ledLook;
}

FareDigits storedFareDigits() {
    FareDigits d = FareDigits::Automatic;
    // Anything else than the three names keeps the default.
    parseFareDigits(displaySettings().value(QStringLiteral("Board/FareDigits")).toString(), d);
    return d;
}

void storeFareDigits(FareDigits digits) {
    changeDisplaySettings(
        [digits](QSettings &s) { s.setValue(QStringLiteral("Board/FareDigits"), fareDigitsName(digits)); });
}

FareDigits currentFareDigits() {
    return g_fareDigits;
}

void setCurrentFareDigits(FareDigits digits) {
    g_fareDigits = digits;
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
    const QVariant token = s.value(QStringLiteral("Remote/Token"), false);
    r.lasting = token.toString() == QLatin1String("keep");
    r.token = r.lasting || token.toBool();
    return r;
}

void storeRemote(const StoredRemote &remote) {
    changeDisplaySettings([&remote](QSettings &s) {
        s.setValue(QStringLiteral("Remote/Address"), remote.endpoint);
        if (remote.lasting)
            s.setValue(QStringLiteral("Remote/Token"), QStringLiteral("keep"));
        else
            s.setValue(QStringLiteral("Remote/Token"), remote.token);
    });
}

RemotePanel *applyLaunchOptions(const LaunchOptions &options) {
    Form1 &board = form1();
    // The digits: the options dialog shows this run's choice, and a choice
    // made there is kept for the next starts too.
    setCurrentFareDigits(options.digits.value_or(storedFareDigits()));
    FrmOption &dialog = frmOption();
    dialog.setFareDigits(currentFareDigits());
    QObject::connect(&dialog, &FrmOption::applied, &dialog, [&dialog] {
        const FareDigits chosen = dialog.fareDigits();
        if (chosen == currentFareDigits())
            return;
        setCurrentFareDigits(chosen);
        storeFareDigits(chosen);
    });
    // The zoom: the command line's for this start only, else the kept one,
    // each limited to what fits the board's screen beside the panel. The
    // operator's Ctrl+plus and Ctrl+minus change what is kept.
    board.setZoomPlace(boardZoomPlace);
    board.setZoom(options.zoom.value_or(storedZoom()));
    QObject::connect(&board, &Form1::zoomStepped, &board, [](int z) { storeZoom(z); });
    // The window manager frames the panel a moment after the start, which
    // makes it larger: once that frame stands in its place, the zoom is
    // fitted to it again.
    afterFramePlaced(frmCtl(), [&board] { board.fitZoom(); });

    StoredRemote remote = storedRemote();
    const bool lastingAsked = !options.remoteTokenMode.isEmpty();
    if (options.remote) {
        remote.endpoint = *options.remote == QLatin1String("off") ? QString() : *options.remote;
        remote.token = options.remoteToken;
        remote.lasting = lastingAsked;
        storeRemote(remote);
    } else if (lastingAsked) {
        // A lasting token is a choice for the next starts too.
        remote.token = remote.lasting = true;
        storeRemote(remote);
    } else if (options.remoteToken) {
        remote.token = true;
        remote.lasting = false;
    }
    if (remote.endpoint.isEmpty())
        return nullptr;
    QString error;
    const RemoteServerHooks *server = remoteServer(&error);
    if (!server) {
        printLine(
            stderr,
            QStringLiteral("K73: the remote panel cannot listen on %1: %2").arg(remote.endpoint, error));
        return nullptr;
    }
    // The lasting token is used wherever a token is needed: asked for, or off loopback.
    LastingToken lasting;
    if (remote.lasting && (remote.token || server->needsToken(remote.endpoint))) {
        lasting = lastingToken(options.remoteTokenMode == QLatin1String("new"));
        if (lasting.token.isEmpty())
            printLine(stderr,
                      QStringLiteral("K73: the lasting remote token cannot be kept (%1); this start has "
                                     "a token of its own")
                          .arg(lasting.error));
    }
    RemotePanel *panel =
        server->start(remote.endpoint, remote.token, lasting.token, QCoreApplication::instance(), &error);
    if (!panel) {
        printLine(
            stderr,
            QStringLiteral("K73: the remote panel cannot listen on %1: %2").arg(remote.endpoint, error));
        return nullptr;
    }
    // The one line that names the page, with its token when there is one; a
    // lasting token only when it is new or asked for.
    QString address = server->pageAddress(panel);
    if (!lasting.token.isEmpty() && !lasting.created && options.remoteTokenMode != QLatin1String("show")) {
        address = address.section(QStringLiteral("?token="), 0, 0) +
                  QStringLiteral(" (with the lasting token in %1; --remote-token show prints it)")
                      .arg(QDir::toNativeSeparators(lastingTokenPath()));
    }
    printLine(stdout, QStringLiteral("K73 remote panel: ") + address);
    return panel;
}

} // namespace k73
