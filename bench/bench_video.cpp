// faretool video: how fast a ride is rendered, as a multiple of real time
// (seconds of video made per second of the whole command, speech synthesis
// and encoding included), at scale 1 / 30 fps (goal: at least 20x) and at
// scale 4 / 60 fps (goal: at least 4x), and the peak memory of a ten-minute
// ride. The rides are sample route 2 (long names that scroll) by its
// announcements with the bundled sounds, and a plan of ten minutes.
//
//   bench_video [DIR]   keeps the settings, plans and videos in DIR

#include "settings/settingsfile.h"
#include "settings/settingsrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

const QString kFareTool = QStringLiteral(K73_BINARY_DIR "/tools/faretool/faretool");
const QString kSample = QStringLiteral(K73_BINARY_DIR "/sample/");

struct Run {
    bool ok = false;
    double wallSeconds = 0;
    double videoSeconds = 0;
    double peakMb = 0;
};

// Runs faretool video and measures it; the peak memory is the largest of
// the finished children's.
Run video(const QStringList &args) {
    Run r;
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(kFareTool, QStringList{QStringLiteral("video")} + args);
    if (!p.waitForStarted())
        return r;
    // Read the output while it runs so that the pipes never fill.
    QByteArray out;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
        p.readAllStandardError();
    }
    r.wallSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    out += p.readAllStandardOutput();
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    r.peakMb = static_cast<double>(u.ru_maxrss) / 1024.0;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\(([0-9.]+) s\\)")).match(QString::fromUtf8(out));
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && m.hasMatch();
    r.videoSeconds = m.captured(1).toDouble();
    if (!r.ok)
        std::fprintf(stderr, "faretool video failed: %s\n", out.constData());
    return r;
}

QString write(const QString &path, const QByteArray &text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(dir);

    // The sample sounds: the reset's, the stepping sound and the chime; the
    // scroll a little faster than at a first start.
    k73::SettingsRecord record = k73::settingsWithoutFile();
    record.SoundInfo.SndRoute = kSample + QStringLiteral("sounds/route.wav");
    record.SoundInfo.SndStep = kSample + QStringLiteral("sounds/step.wav");
    record.SoundInfo.SndTape = kSample + QStringLiteral("sounds/announce.mp3");
    record.CtrlDataInfo.Speed = 40;
    record.CtrlDataInfo.ScrollStartWait = 1000;
    const QString settings = QDir(dir).filePath(QStringLiteral("bench.in4"));
    k73::writeSettingsFile(settings, record);

    // Ten minutes on route 3: a step every 20 s, late night half way.
    QByteArray plan = "[\n  {\"do\": \"reset\"}";
    for (int i = 1; i < 30; ++i) {
        plan += ",\n  {\"at\": " + QByteArray::number(i * 20000) + ", \"do\": \"step\"}";
        if (i == 15)
            plan += ",\n  {\"do\": \"late-night\", \"on\": true}";
    }
    plan += ",\n  {\"at\": 600000, \"do\": \"wait\", \"ms\": 0}\n]\n";
    const QString tenMinutes = write(QDir(dir).filePath(QStringLiteral("ten-minutes.json")), plan);

    // The ten-minute ride first: the children's peak memory is the largest
    // child's so far.
    const Run ten = video({kSample + QStringLiteral("3.hy3"), QStringLiteral("--settings"), settings,
                           QStringLiteral("--plan"), tenMinutes, QStringLiteral("-o"),
                           QDir(dir).filePath(QStringLiteral("ten-minutes.mp4"))});
    std::printf("10-minute ride, scale 1, 30 fps, .mp4: %s, %.1f s of video in %.1f s (%.1fx real time), "
                "peak memory %.0f MB\n",
                ten.ok ? "ok" : "FAILED", ten.videoSeconds, ten.wallSeconds,
                ten.videoSeconds / std::max(ten.wallSeconds, 1e-3), ten.peakMb);

    struct Case {
        const char *name;
        int scale;
        int fps;
        const char *out;
        double goal;
    };
    const Case cases[] = {
        {"scale 1, 30 fps, .mp4", 1, 30, "route2-s1.mp4", 20},
        {"scale 1, 30 fps, PNG frames", 1, 30, "route2-s1/", 20},
        {"scale 4, 60 fps, .mp4", 4, 60, "route2-s4.mp4", 4},
        {"scale 4, 60 fps, .webm", 4, 60, "route2-s4.webm", 4},
    };
    bool allOk = ten.ok;
    for (const Case &c : cases) {
        const Run r = video({kSample + QStringLiteral("2.hy3"), QStringLiteral("--settings"), settings,
                             QStringLiteral("--scale"), QString::number(c.scale), QStringLiteral("--fps"),
                             QString::number(c.fps), QStringLiteral("-o"),
                             QDir(dir).filePath(QString::fromLatin1(c.out))});
        const double speed = r.videoSeconds / std::max(r.wallSeconds, 1e-3);
        std::printf("route 2 by its announcements, %s: %s, %.1f s of video in %.1f s: %.1fx real time (goal "
                    ">= %.0fx)\n",
                    c.name, r.ok ? "ok" : "FAILED", r.videoSeconds, r.wallSeconds, speed, c.goal);
        allOk = allOk && r.ok;
    }
    return allOk ? 0 : 1;
}
