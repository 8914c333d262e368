// panelgen: writes the board's built-in panel picture (517 × 240 for the
// standard board) to a file, as a starting point for a panel picture of
// one's own.
//
//   panelgen [--board N] -o panel.png     N fare displays: 12 (default), 18, 24, 30
//
// The format follows the file's ending (png, bmp, gif where Qt has a GIF
// writer, jpg). The board can load such a file as a user panel for any
// backlight state. The ending rgb32 writes the bare pixels as the program
// stores them (rows of 32-bit 0xffRRGGBB values in the machine's byte order,
// no header).

#include "board/builtinpanel.h"
#include "fare/boardmodel.h"
#include "platform/wholefile.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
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
    const QCommandLineOption board(
        QStringLiteral("board"),
        QStringLiteral("The board of that many fare displays: %1.").arg(k73::boardModelChoices()),
        QStringLiteral("N"), QStringLiteral("12"));
    parser.addOption(board);
    parser.process(app);
    const std::optional<k73::BoardModel> model = k73::boardModelOf(parser.value(board));
    if (!model) {
        std::fprintf(stderr, "panelgen: --board takes %s\n", qPrintable(k73::boardModelChoices()));
        return 2;
    }
    if (!parser.isSet(output) || parser.value(output).isEmpty()) {
        std::fputs("panelgen: no output file given (panelgen -o panel.png)\n", stderr);
        return 2;
    }

    const QString path = parser.value(output);
    const QImage panel = k73::paintBuiltinPanel(*model);
    QByteArray bytes;
    if (path.endsWith(QStringLiteral(".rgb32"))) {
        bytes = QByteArray(reinterpret_cast<const char *>(panel.constBits()), panel.sizeInBytes());
    } else {
        // Encoded in memory, then written whole: the image writer does not
        // check that its file took every byte.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format is the file's ending, as the writer takes it from a name.
        QImageWriter writer(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
        if (!writer.write(panel)) {
            std::fprintf(stderr, "panelgen: cannot write %s: %s\n", qPrintable(path),
                         qPrintable(writer.errorString()));
            return 1;
        }
    }
    const k73::WholeFileResult written = k73::writeWholeFile(path, bytes);
    if (!written) {
        std::fprintf(stderr, "panelgen: cannot write %s\n", qPrintable(written.describe(path)));
        return 1;
    }
    return 0;
}
