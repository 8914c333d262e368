// panelgen: writes the board's built-in panel picture (517 × 240) to a file,
// as a starting point for a panel picture of one's own.
//
//   panelgen -o panel.png
//
// The format follows the file's ending (png, bmp, gif where Qt has a GIF
// writer, jpg). The board can load such a file as a user panel for any
// backlight state.

#include "board/builtinpanel.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char *argv[]) {
    // Drawing needs no display; keep a caller's explicit choice.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("panelgen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the K73 board's built-in panel picture."));
    parser.addHelpOption();
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Picture file to write."), QStringLiteral("file"));
    parser.addOption(output);
    parser.process(app);
    if (!parser.isSet(output) || parser.value(output).isEmpty()) {
        std::fputs("panelgen: no output file given (panelgen -o panel.png)\n", stderr);
        return 2;
    }

    const QString path = parser.value(output);
    QImageWriter writer(path);
    if (!writer.write(k73::paintBuiltinPanel())) {
        std::fprintf(stderr, "panelgen: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
