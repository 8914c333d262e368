// K73-editor (路線データエディタ): makes and mends K73's route data — fare
// tables, announcements, the reading dictionary and imports from GTFS-JP —
// without a terminal.
//
//   K73-editor [FOLDER | FILE.hy3]

#include "editorwindow.h"

#include "platform/translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // K73's own per-user folder, so that the readings and the voice edited
    // here are the ones K73 speaks with.
    QApplication::setApplicationName(QStringLiteral("K73"));
    QApplication::setOrganizationName(QStringLiteral("K73"));
    QApplication::setApplicationDisplayName(QStringLiteral("路線データエディタ"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.k73.K73-editor"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.k73.K73-editor")));
    k73::installQtTranslations(app);

    k73editor::EditorWindow window;
    const QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty()) {
        const QFileInfo target(args.front());
        if (target.isDir())
            window.openFolder(target.absoluteFilePath());
        else
            window.openFareFile(target.absoluteFilePath());
    }
    window.show();
    const int rc = app.exec();
    // Everything is saved before the window may close: the program ends at
    // once, without taking the board preview's drawing thread and its X
    // resources down one by one (the system frees them with the process).
    std::fflush(nullptr);
    std::_Exit(rc);
}
