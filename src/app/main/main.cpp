#include "app/startup.h"
#include "media/mixer.h"

#include <QApplication>
#include <QFont>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("K73"));
    QApplication::setOrganizationName(QStringLiteral("K73"));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPixelSize(12);
    QApplication::setFont(f);
    k73::StartUp();
    // Open the audio device now rather than at the first key click.
    k73::mixer();
    return QApplication::exec();
}
