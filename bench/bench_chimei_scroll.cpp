// Processor time of a scrolling stop name in a visible window: a seven-cell
// name scrolls at the default speed for 10 s, then a standing name is shown
// and the element is left idle. Prints user + system time as a percentage of
// one core, the scroll timer's wake-ups and the canvas repaints of each phase.
//
// Needs a display; bench_chimei_scroll.sh runs it under Xvfb. Without one it
// falls back to the offscreen platform (no real drawing).
//
//   bench_chimei_scroll [seconds of scrolling] [picture folder]

#include "elements/chimeictl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <cstdio>

using namespace k73;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

long contextSwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// Counts the events of one kind that an object receives.
class Counter : public QObject {
  public:
    Counter(QEvent::Type type, QObject *parent) : QObject(parent), type_(type) {}
    int count = 0;

  protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == type_)
            ++count;
        return false;
    }

  private:
    QEvent::Type type_;
};

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Phase {
    double cpu;
    int ticks;
    int paints;
    long switches;
};

Phase measure(int ms, Counter *ticks, Counter *paints) {
    ticks->count = 0;
    paints->count = 0;
    const long sw0 = contextSwitches();
    const double c0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    runFor(ms);
    const double wall = static_cast<double>(t.elapsed()) / 1000.0;
    return {100.0 * (cpuSeconds() - c0) / wall, ticks->count, paints->count, contextSwitches() - sw0};
}

void print(const char *name, int ms, const Phase &p) {
    std::printf("%-44s %5.2f %% of one core, %4d timer wake-ups (%.1f/s), %4d canvas repaints, "
                "%5ld context switches\n",
                name, p.cpu, p.ticks, p.ticks * 1000.0 / ms, p.paints, p.switches);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int scrollMs = argc > 1 ? std::max(1, atoi(argv[1])) * 1000 : 10000;
    const QString outDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();

    QWidget window;
    window.setWindowTitle(QStringLiteral("次は"));
    auto *layout = new QVBoxLayout(&window);
    auto *chimei = new ChimeiCtl_B(&window);
    chimei->setFixedSize(35, 192);
    chimei->setBackColor(0);
    chimei->setForeColor(8438015);
    layout->addWidget(chimei);
    window.show();
    runFor(500); // let the window appear

    auto *timer = chimei->findChild<QTimer *>();
    auto *ticks = new Counter(QEvent::Timer, &app);
    timer->installEventFilter(ticks);
    auto *paints = new Counter(QEvent::Paint, &app);
    // The canvas is the innermost child of the viewport.
    QWidget *canvas = nullptr;
    for (QWidget *w : chimei->findChildren<QWidget *>())
        if (w->findChildren<QWidget *>().isEmpty() && w->height() >= 192)
            canvas = w;
    if (canvas)
        canvas->installEventFilter(paints);

    std::printf("platform %s, Speed %d (%.0f px/s at 1 ms per step), ScrollStartWait %d ms\n",
                qPrintable(QGuiApplication::platformName()), chimei->Speed(), chimei->Speed() / 200.0 * 1000,
                chimei->ScrollStartWait());

    QElapsedTimer sinceStart;
    sinceStart.start();
    chimei->SetChimei(QStringLiteral("市立総合病院前")); // seven cells: scrolls
    const Phase scroll = measure(scrollMs, ticks, paints);
    print("scrolling seven-cell name (pause included)", scrollMs, scroll);
    chimei->advanceScroll();
    const qint64 elapsed = sinceStart.elapsed();
    std::printf("  canvas top after %lld ms: %.2f (expected %.2f)\n", static_cast<long long>(elapsed),
                chimei->canvasTop(),
                192.0 - static_cast<double>(elapsed - chimei->ScrollStartWait()) * chimei->Speed() / 200.0);
    if (QScreen *screen = window.screen()) {
        const QString shot = QDir(outDir).filePath(QStringLiteral("chimei_window.png"));
        screen->grabWindow(window.winId()).scaled(window.size() * 3).save(shot);
        std::printf("  window picture: %s\n", qPrintable(shot));
    }

    chimei->setSpeed(200);
    const Phase fast = measure(3000, ticks, paints);
    print("scrolling at Speed 200 (1000 px/s)", 3000, fast);
    chimei->setSpeed(5);

    chimei->SetChimei(QString()); // blank: the scroll runs on unseen
    const Phase blank = measure(3000, ticks, paints);
    print("blank display, scroll left running unseen", 3000, blank);

    chimei->SetChimei(QStringLiteral("市役所前")); // stands still
    const Phase idle = measure(5000, ticks, paints);
    print("standing name, idle", 5000, idle);

    const bool ok = scroll.cpu <= 2.0 && idle.ticks == 0;
    std::printf("target: scrolling <= 2 %% of one core, no idle wake-ups: %s\n", ok ? "met" : "NOT MET");
    return 0;
}
