// inipreset: writes a settings file for a first start on the bundled samples.
//
//   inipreset -o build-release/K73.in4 [--screen 1280x1024]
//
// Every setting holds the value the program starts with when it finds no
// settings file, except the sounds, which name the sample sounds relative to
// the sample folder (the program's current folder there):
//   系統設定時のサウンド   sounds/route.wav
//   リセット時のサウンド   sounds/key.wav (the key click)
//   送り・戻し時           sounds/step.wav, always
//   放送前                 sounds/announce.mp3, always
// The board goes to the screen's top-left corner and the control panel to its
// bottom-right corner, as the program places them without a settings file.
// The screen is the display's primary screen, or the size given with
// --screen; without a display it is taken as 1920 x 1080.

#include "platform/wholefile.h"
#include "settings/samplepreset.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>

#include <cstdio>

namespace {

bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a K73 settings file that uses the bundled sample sounds."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Settings file to write."), QStringLiteral("file"));
    const QCommandLineOption screenSize(QStringLiteral("screen"),
                                        QStringLiteral("Screen size to place the windows on."),
                                        QStringLiteral("WIDTHxHEIGHT"));
    parser.addOption(help);
    parser.addOption(output);
    parser.addOption(screenSize);
    if (!parser.parse(args)) {
        std::fprintf(stderr, "inipreset: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object the parser cannot name the program.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("inipreset"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.value(output).isEmpty()) {
        std::fputs("inipreset: no output file given (inipreset -o K73.in4)\n", stderr);
        return 2;
    }

    QRect screen(0, 0, 1920, 1080);
    if (parser.isSet(screenSize)) {
        static const QRegularExpression form(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
        const QRegularExpressionMatch m = form.match(parser.value(screenSize));
        if (!m.hasMatch()) {
            std::fputs("inipreset: --screen wants WIDTHxHEIGHT, e.g. 1280x1024\n", stderr);
            return 2;
        }
        screen.setSize(QSize(m.captured(1).toInt(), m.captured(2).toInt()));
    } else if (haveDisplay()) {
        QGuiApplication app(argc, argv);
        if (const QScreen *s = QGuiApplication::primaryScreen())
            screen = s->geometry();
    } else {
        std::fputs("inipreset: no display; placing the windows for a 1920x1080 screen\n", stderr);
    }

    const QString path = parser.value(output);
    const QByteArray bytes = k73::encodeSettings(k73::samplePreset(QString(), screen));
    const k73::WholeFileResult written = k73::writeWholeFile(path, bytes);
    if (!written) {
        std::fprintf(stderr, "inipreset: cannot write %s\n", qPrintable(written.describe(path)));
        return 1;
    }
    return 0;
}
