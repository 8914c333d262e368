#include "app/exitsignals.h"
#include "app/launch.h"
#include "app/startup.h"
#include "app/windows.h"
#include "elements/ledlook.h"
#include "platform/groupboxframe.h"
#include "platform/imageformats.h"
#include "platform/sessionbus.h"
#include "platform/translations.h"
#include "settings/routeoptionsof.h"
#include "settings/settingsfile.h"

#include <QApplication>
#include <QFont>

#include <cstdio>

namespace {

// Whether the stored settings show a panel picture of the operator's own.
bool choosesOwnPanelPicture(const QString &settingsFile) {
    try {
        const k73::RouteOptions o = k73::routeOptionsOf(k73::readSettingsFile(settingsFile));
        for (size_t i = 0; i < o.panelUser.size(); ++i)
            if (o.panelEach && o.panelUser[i] && !o.panelFile[i].isEmpty())
                return true;
    } catch (...) {
        // No settings, or damaged ones: the load reports them; no picture.
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    // Before anything reads the environment or starts a thread.
    k73::keepFromStartingSessionBus();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("K73"));
    QApplication::setOrganizationName(QStringLiteral("K73"));
    // The desktop entry the windows belong to (a renamed copy keeps it).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.k73.K73"));
    QApplication::setQuitOnLastWindowClosed(false);
    k73::useOwnGroupBoxFrame();
    // The image-format plug-ins read the operator's own panel pictures only.
    k73::preloadImageFormats([settings = k73::settingsFilePath(k73::SettingsUse::Load)] {
        return choosesOwnPanelPicture(settings);
    });
    // Standard buttons (はい / いいえ / キャンセル) in the program's language.
    k73::installQtTranslations(app);
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPixelSize(12);
    QApplication::setFont(f);
    k73::LaunchOptions options;
    QString error;
    if (!k73::parseLaunchOptions(QCoreApplication::arguments(), options, error)) {
        std::fprintf(stderr, "K73: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    // The windows go before the application object, and the audio probe's
    // thread before the windows.
    int status = 0;
    {
        k73::setLedLook(k73::launchLedLook(options));
        k73::ProgramWindows windows(k73::launchBoardModel(options));
        k73::StartUp();
        k73::installExitSignals();
        k73::applyLaunchOptions(options);
        k73::AudioProbe probe;
        status = QApplication::exec();
    }
    return status;
}
