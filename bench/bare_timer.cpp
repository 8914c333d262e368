// The yardstick of the scrolling figure: a bare Qt program that shows a window
// the size of the board and wakes 25 times a second, as the stop-name scroll
// does at its default speed, doing nothing else. What it costs is what any Qt
// program pays on this machine for waking that often.
//
//   bare_timer [seconds]

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double processorMs() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0) +
           (static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QWidget board(nullptr, Qt::FramelessWindowHint);
    board.resize(518, 240);
    board.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    double start = 0;
    QTimer::singleShot(1000, [&] {
        start = processorMs();
        ticks = 0;
        tick.start(40);
        QTimer::singleShot(seconds * 1000, [&] {
            const double share = (processorMs() - start) / 10.0 / seconds;
            std::printf("%-52s %7.2f %%    (%d wake-ups in %d s)\n",
                        "CPU, a bare Qt program woken 25 times a second", share, ticks, seconds);
            QApplication::quit();
        });
    });
    return QApplication::exec();
}
