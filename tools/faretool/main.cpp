// faretool: companion program for the fare files and announcement files.
//
//   faretool dump FILE.hy3                 fare file as CSV on stdout
//   faretool build FILE.csv [-o FILE.hy3]  CSV to fare file
//   faretool check FILE.hy3 [--board N]    report on a fare file (for a board of N fare displays)
//   faretool tape-encode IN.txt [-o OUT]   UTF-8 announcement text to code page 932, CR LF
//   faretool render FILE.hy3 --section N --stop K [--late-night] [--backlight 0|1|2]
//                   [--scale 1-4] [--board N] [--look led|plain] [--digits 3|4|auto] [--settings FILE.in4]
//                   [--at MS] [--ticket FILE.4SP [--company N]] -o board.png
//   faretool ticket check FILE.4SP         whether a ticket description is taken, or why not
//   faretool gtfs FEED --list              routes and stop patterns of a GTFS-JP feed
//   faretool gtfs FEED (--route ID [--pattern K] | --trip ID) -o N.hy3 [--announcements NTp.csv [--opening]]
//                 [--readings yomi.txt]
//   faretool speak TEXT -o FILE.wav        one announcement line spoken into a WAV file
//   faretool video FILE.hy3 -o OUT [...]   a whole ride into a video (PNG frames, .mp4, .webm, .mkv)

#include "commands.h"
#include "io.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>

#include <iterator>
#include <memory>

namespace {

using faretool::Command;

const Command kCommands[] = {
    {"dump", "FILE.hy3", "print the fare file as CSV (UTF-8) on stdout", faretool::runDump},
    {"build", "FILE.csv [-o FILE.hy3]", "build a fare file from CSV (UTF-8 or code page 932)",
     faretool::runBuild},
    {"check", "FILE.hy3 [--board 12|18|24|30]",
     "report rows, ticket numbers, fares and problems of a fare file, for a board of that many fare displays "
     "(12 unless given)",
     faretool::runCheck},
    {"tape-encode", "IN.txt [-o OUT.csv]",
     "convert a UTF-8 announcement text to code page 932 with CR LF line ends", faretool::runTapeEncode},
    {"render",
     "FILE.hy3 --section N --stop K [--late-night] [--backlight 0|1|2] [--scale 1-4] [--board 12|18|24|30] "
     "[--look led|plain] [--digits 3|4|auto] [--settings FILE.in4] [--at MS] [--ticket FILE.4SP [--company "
     "N]] "
     "(-o board.png | --all-stops DIR)",
     "draw the board for one stop (the options of a first start, or of the settings file) into a PNG "
     "picture, with that stop's ticket beside it; --at draws the stop-name display as it stands MS ms after "
     "the name was set (a long name scrolls at the settings' speed and pause); with --all-stops, every stop "
     "from the section on into DIR/NNN.png",
     faretool::runRender},
    {"ticket", "check FILE.4SP",
     "check a ticket description (.4SP) as the options page reads it: what it prints, or why it is refused",
     faretool::runTicket},
    {"gtfs",
     "FEED --list | FEED (--route ROUTE_ID [--pattern K] | --trip TRIP_ID) -o N.hy3 [--announcements NTp.csv "
     "[--opening]] "
     "[--readings yomi.txt]",
     "list the routes of a GTFS-JP feed (folder or .zip), or make a fare file, announcements and readings "
     "from one of its trips",
     faretool::runGtfs},
    {"speak", "TEXT -o FILE.wav",
     "speak one announcement line into a WAV file with the program's voice settings and reading dictionary",
     faretool::runSpeak},
    {"video",
     "FILE.hy3 [--section S] -o (DIR/ | FILE.mp4 | FILE.webm | FILE.mkv) [--to ROW] [--scale 1-4] "
     "[--fps 30|60] [--announcements FILE] [--settings FILE.in4] [--plan FILE.json] [--late-night] "
     "[--backlight 0|1|2] [--board 12|18|24|30] [--look led|plain] [--digits 3|4|auto]",
     "render a whole ride into a video with its sounds and announcements: the reset and lamp test, each "
     "announcement with its chime and step, long names scrolling; by the tape's rules up to row ROW, or by "
     "a plan (docs/ride-plans.md); DIR/ gives PNG frames and audio.wav",
     faretool::runVideo},
};

int usage(int code) {
    QString text = QStringLiteral("usage: faretool COMMAND ARGS...\n\ncommands:\n");
    for (const Command &c : kCommands)
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QLatin1String(c.name), QLatin1String(c.usage), QLatin1String(c.summary));
    if (code == 0)
        faretool::out(text);
    else
        faretool::err(text);
    return code;
}

// Qt looks for a display server's socket in the session's runtime folder
// while it picks its platform, and warns when the session has none. render
// and video draw offscreen and use no runtime folder: that warning is left out.
QtMessageHandler g_previousHandler = nullptr;
void withoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv) {
    // Only render and video draw; they need the widgets, on the offscreen
    // platform unless the caller chose another.
    const bool render = argc > 1 && (qstrcmp(argv[1], "render") == 0 || qstrcmp(argv[1], "video") == 0);
    if (render && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (render)
        g_previousHandler = qInstallMessageHandler(withoutRuntimeFolderWarning);
    std::unique_ptr<QCoreApplication> app(render ? new QApplication(argc, argv)
                                                 : new QCoreApplication(argc, argv));
    if (render)
        qInstallMessageHandler(g_previousHandler);
    // The program's names, so that faretool reads the same per-user folder
    // as the program (~/.config/K73/K73: speech settings, reading dictionary).
    QCoreApplication::setApplicationName(QStringLiteral("K73"));
    QCoreApplication::setOrganizationName(QStringLiteral("K73"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage(2);
    const QString name = args.takeFirst();
    if (name == QLatin1String("-h") || name == QLatin1String("--help") || name == QLatin1String("help"))
        return usage(0);
    for (const Command &c : kCommands) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    faretool::err(QStringLiteral("faretool: unknown command \"%1\"\n\n").arg(name));
    return usage(2);
}
