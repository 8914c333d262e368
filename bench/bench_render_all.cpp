// faretool render --all-stops on a route of 64 stops at scale 1: boards drawn
// and written a second, the whole command timed from its start (goal: at
// least 100 a second), against one faretool process per stop.

#include "fare/farefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kFareTool = QStringLiteral(K73_BINARY_DIR "/tools/faretool/faretool");

// Processor seconds the finished children of this process have used.
double childCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool run(const QStringList &args) {
    QProcess p;
    p.start(kFareTool, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    constexpr int kStops = 64;
    std::vector<k73::FareRow> rows(kStops);
    for (int i = 0; i < kStops; ++i) {
        rows[static_cast<size_t>(i)].StopName =
            i % 3 == 0 ? QStringLiteral("県立医療センター前%1").arg(i) : QStringLiteral("停留所%1").arg(i);
        rows[static_cast<size_t>(i)].SeiriNo = static_cast<int16_t>(i + 1);
        for (int t = 1; t <= i + 1; ++t)
            rows[static_cast<size_t>(i)].Fare(t) = static_cast<int16_t>(150 + 10 * (i + 1 - t));
    }
    const QString hy3 = dir.filePath(QStringLiteral("64.hy3"));
    if (!k73::writeFareFile(hy3, rows))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    std::vector<double> rates, cpuRates;
    for (int r = 0; r < 5; ++r) {
        const QString out = dir.filePath(QStringLiteral("all%1").arg(r));
        QDir().mkpath(out);
        QElapsedTimer t;
        t.start();
        const double cpu = childCpuSeconds();
        if (!run({QStringLiteral("render"), hy3, QStringLiteral("--all-stops"), out})) {
            std::printf("faretool render --all-stops failed\n");
            return 1;
        }
        rates.push_back(kStops / (static_cast<double>(t.nsecsElapsed()) / 1e9));
        cpuRates.push_back(kStops / (childCpuSeconds() - cpu));
    }
    std::sort(rates.begin(), rates.end());
    std::sort(cpuRates.begin(), cpuRates.end());
    const double median = rates[rates.size() / 2];
    // On a busy machine the wall clock also counts the time the command
    // waited for a processor; its own processor time tells what it costs.
    const double cpuMedian = cpuRates[cpuRates.size() / 2];

    // One process per stop, as a script would do without --all-stops.
    QElapsedTimer t;
    t.start();
    constexpr int kSingles = 16;
    for (int stop = 1; stop <= kSingles; ++stop)
        if (!run({QStringLiteral("render"), hy3, QStringLiteral("--section"), QStringLiteral("1"),
                  QStringLiteral("--stop"), QString::number(stop), QStringLiteral("-o"),
                  dir.filePath(QStringLiteral("one.png"))}))
            return 1;
    const double single = kSingles / (static_cast<double>(t.nsecsElapsed()) / 1e9);

    std::printf("faretool render --all-stops, 64-stop route, scale 1: median %.0f boards/s over %zu runs "
                "(goal >= 100): %s; %.0f boards per processor second; one process per stop: %.1f boards/s\n",
                median, rates.size(), median >= 100 ? "met" : "NOT MET", cpuMedian, single);
    return 0;
}
