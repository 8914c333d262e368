// The whole program in one process, started as main() starts it, on the real
// clock, the real audio device (SDL's dummy driver unless SDL_AUDIODRIVER says
// otherwise) and the real speech engine. It measures, with their goals:
//   - resident memory after start, after a route reset, after a MIDI step sound;
//   - step button -> first repaint of the board;
//   - "送り" -> first speech sample mixed on the audio device, for a 37-character
//     line and for a long one, with the device closed (idle) and open;
//   - wake-ups per second of the whole process, idle with a standing name;
//   - processor time of the whole process while a 12-cell name scrolls, per
//     thread (the median of five windows), and the display server's own
//     meanwhile; then the same with the frames drawn by the program's thread
//     instead of queued on the display server.
// Run it under a display (bench/run.sh uses Xvfb with the xcb platform); it
// writes a picture of both windows into the picture folder.
//
//   bench_app [picture folder] [seconds of idle and of scrolling]

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/mdliniio.h"
#include "app/startup.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "fare/farefile.h"
#include "media/mixer.h"
#include "media/mtape.h"
#include "media/speechengine.h"
#include "platform/cp932.h"
#include "platform/groupboxframe.h"
#include "platform/screenblit.h"
#include "platform/sessionbus.h"
#include "platform/translations.h"
#include "residentmemory.h"

#include "settings/optionsmodel.h"
#include "settings/settingsfile.h"
#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace k73;
using Clock = std::chrono::steady_clock;

namespace {

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Per thread: name, context switches (voluntary + not) and processor time.
struct ThreadSample {
    QString name;
    long long switches = 0;
    double cpuMs = 0;
};

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ThreadSample sampleThread(const QDir &tasks, const QString &tid) {
    ThreadSample s;
    s.name = QString::fromLocal8Bit(readAll(tasks.filePath(tid + "/comm"))).trimmed();
    for (const QByteArray &line : readAll(tasks.filePath(tid + "/status")).split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            s.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    // schedstat: nanoseconds on a processor (finer than the stat file's ticks).
    const QList<QByteArray> sched = readAll(tasks.filePath(tid + "/schedstat")).split(' ');
    s.cpuMs = sched.value(0).toDouble() / 1e6;
    return s;
}

// The measuring thread (this one) is read last before a window and first
// after it, so that reading the other threads' files is not counted in it,
// and its processor time is read from its own clock: the schedstat file of a
// running thread lags by up to a scheduler tick.
std::map<int, ThreadSample> sampleThreads(bool beforeWindow) {
    std::map<int, ThreadSample> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QString self = QString::number(gettid());
    auto sampleSelf = [&] {
        ThreadSample s = sampleThread(tasks, self);
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        s.cpuMs = static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
        out[self.toInt()] = s;
    };
    if (!beforeWindow)
        sampleSelf();
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (tid != self)
            out[tid.toInt()] = sampleThread(tasks, tid);
    if (beforeWindow)
        sampleSelf();
    return out;
}

struct ProcessDelta {
    double seconds = 0;
    long long switches = 0;
    double cpuMs = 0;
    std::map<QString, std::pair<long long, double>> byName; // switches, cpu ms
    double serverCpuMs = -1;                                // the display server's, where found
};

// The display server of $DISPLAY when it runs on this machine (Xvfb or Xorg
// started with the display's name as its first argument): its process id.
std::optional<QString> displayServerPid() {
    QString display = qEnvironmentVariable("DISPLAY");
    display = display.left(display.indexOf('.', display.indexOf(':')));
    if (display.isEmpty() || !display.startsWith(':'))
        return std::nullopt;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        const QList<QByteArray> args = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        const QByteArray program = args.value(0).mid(args.value(0).lastIndexOf('/') + 1);
        if ((program == "Xvfb" || program == "Xorg") && args.value(1) == display.toLocal8Bit())
            return pid;
    }
    return std::nullopt;
}

// Processor time of every thread of a process so far.
double processCpuMs(const QString &pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double ms = 0;
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ms += readAll(tasks.filePath(tid + "/schedstat")).split(' ').value(0).toDouble() / 1e6;
    return ms;
}

// Runs the event loop for ms and reports what every thread did meanwhile.
// The loop's own end timer costs one wake-up, which is taken off.
ProcessDelta measureProcess(int ms) {
    static const std::optional<QString> server = displayServerPid();
    const double serverBefore = server ? processCpuMs(*server) : 0;
    const auto before = sampleThreads(true);
    QElapsedTimer t;
    t.start();
    runFor(ms);
    const auto after = sampleThreads(false);
    ProcessDelta d;
    if (server)
        d.serverCpuMs = processCpuMs(*server) - serverBefore;
    d.seconds = static_cast<double>(t.elapsed()) / 1000.0;
    for (const auto &[tid, a] : after) {
        const auto it = before.find(tid);
        const long long sw = a.switches - (it != before.end() ? it->second.switches : 0);
        const double cpu = a.cpuMs - (it != before.end() ? it->second.cpuMs : 0);
        d.switches += sw;
        d.cpuMs += cpu;
        auto &n = d.byName[a.name];
        n.first += sw;
        n.second += cpu;
    }
    d.switches = std::max(0LL, d.switches - 1);
    return d;
}

void printThreads(const ProcessDelta &d) {
    for (const auto &[name, v] : d.byName)
        if (v.first > 0 || v.second > 0.05)
            std::printf("      thread %-16s %6.1f wake-ups/s  %5.2f %% of a core\n", qPrintable(name),
                        static_cast<double>(v.first) / d.seconds, v.second / 10.0 / d.seconds);
}

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts paint events of a widget and its children, and notes the first.
class PaintWatch : public QObject {
  public:
    Clock::time_point first{};
    bool seen = false;
    void watch(QWidget *w) {
        w->installEventFilter(this);
        for (QWidget *c : w->findChildren<QWidget *>())
            c->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !seen) {
            seen = true;
            first = Clock::now();
        }
        return false;
    }
};

void writeRoute(const QString &folder) {
    std::vector<FareRow> rows;
    const QStringList names = {
        QStringLiteral("駅前"), QStringLiteral("市役所前"), QStringLiteral("県立中央総合病院北口広場"),
        QStringLiteral("本町"), QStringLiteral("東町"),     QStringLiteral("終点")};
    for (int k = 0; k < names.size(); ++k) {
        FareRow r;
        r.StopName = names[k];
        r.SeiriNo = static_cast<int16_t>(k + 1);
        for (int t = 0; t < 150; ++t)
            r.Fares[static_cast<size_t>(t)] = static_cast<int16_t>(150 + 10 * k + t);
        rows.push_back(r);
    }
    writeFareFile(folder + "/7.hy3", rows);
    // Two announcements: a 37-character line and a long one.
    const QString line37 =
        QStringLiteral("次は、市役所前です。お降りの方は、お近くのボタンを押してお知らせください。");
    const QString longLine = QStringLiteral("次は、県立中央総合病院北口広場です。") +
                             QStringLiteral("病院へお越しの方はこちらでお降りください。").repeated(6);
    QFile f(folder + "/7tp.csv");
    if (f.open(QIODevice::WriteOnly))
        f.write(toCp932(QStringLiteral("\"%1\",0,0\r\n\"%2\",0,0\r\n\"%1\",0,0\r\n").arg(line37, longLine)));
    std::printf("announcements: %lld and %lld characters\n", static_cast<long long>(line37.size()),
                static_cast<long long>(longLine.size()));
}

void pressKeypad(FrmCtl &c, const QString &route, const QString &section) {
    c.CommandButton1_Click(10);
    for (QChar ch : route)
        c.CommandButton1_Click(ch.digitValue());
    c.CommandButton1_Click(11);
    for (QChar ch : section)
        c.CommandButton1_Click(ch.digitValue());
}

void waitDeviceClosed() {
    QElapsedTimer t;
    t.start();
    while (mixer().deviceRunning() && t.elapsed() < 10000)
        runFor(50);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir data;
    const QString pictures = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    // As main() does.
    keepFromStartingSessionBus();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("K73"));
    QApplication::setOrganizationName(QStringLiteral("K73"));
    QApplication::setQuitOnLastWindowClosed(false);
    useOwnGroupBoxFrame();
    installQtTranslations(app);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    setSettingsFilePath(data.filePath(QStringLiteral("K73.in4")));
    std::printf("platform %s, audio driver %s\n", qPrintable(QGuiApplication::platformName()),
                qgetenv("SDL_AUDIODRIVER").constData());

    StartUp();
    AudioProbe probe;
    runFor(1500); // the windows appear; work left for after the start runs
    const double rssStart = residentMb();

    OptionsModel &opt = appOptions();
    FrmCtl &ctl = frmCtl();
    writeRoute(data.path());
    const QString sounds = QCoreApplication::applicationDirPath() + QStringLiteral("/../sample/sounds/");
    opt.edit([&](SettingsRecord &r) {
        r.DirInfo.FareDataDir = data.path();
        r.DirInfo.TapeDataDir = data.path();
        r.SoundInfo.SndStep = sounds + QStringLiteral("step.mid");
        r.SoundInfo.StepAlways = -1; // every step plays that sound
    });
    pressKeypad(ctl, QStringLiteral("7"), QStringLiteral("1"));
    ctl.RouteReset(1);
    runFor(1500);
    const double rssReset = residentMb();

    // The idle figure: a standing name, nothing playing, the device closed
    // again after the reset's sounds.
    waitDeviceClosed();
    const ProcessDelta idle = measureProcess(seconds * 1000);

    // Step -> first repaint of the board (steps 1 -> 2 and back).
    std::vector<double> repaint;
    PaintWatch watch;
    watch.watch(&form1());
    opt.edit([](SettingsRecord &r) { // no step sound while timing the repaint
        r.SoundInfo.StepAlways = 0;
        r.SoundInfo.StepByColumn = -1;
    });
    for (int i = 0; i < 20; ++i) {
        watch.seen = false;
        const auto t0 = Clock::now();
        ctl.Command2[static_cast<size_t>(i % 2 == 0 ? 1 : 0)]->click();
        QElapsedTimer t;
        t.start();
        while (!watch.seen && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (watch.seen)
            repaint.push_back(std::chrono::duration<double, std::milli>(watch.first - t0).count());
        runFor(30);
    }

    // The MIDI step sound: step 1 -> 2 with step.mid, rendered on first use.
    opt.edit([](SettingsRecord &r) {
        r.SoundInfo.StepAlways = -1;
        r.SoundInfo.StepByColumn = 0;
    });
    ctl.Command2[1]->click();
    runFor(3000);
    const double rssMidi = residentMb();
    ctl.Command2[0]->click(); // back to stop 1, the sound again (cached)
    runFor(3000);

    // "送り" -> first speech sample on the device.
    opt.edit([](SettingsRecord &r) { r.SoundInfo.StepAlways = 0; });
    std::atomic<int64_t> firstSpeech{0};
    mixer().setFirstFrameObserver([&](Voice v) {
        if (v == Voice::Speech && firstSpeech.load() == 0)
            firstSpeech.store(Clock::now().time_since_epoch().count());
    });
    auto speak = [&](int entry, bool fromClosedDevice) {
        ctl.cmdTapeStop->click();
        if (fromClosedDevice)
            waitDeviceClosed();
        else
            runFor(100);
        SetTapePos(entry - 1); // "送り" speaks the next entry
        firstSpeech.store(0);
        const auto t0 = Clock::now();
        ctl.cmdTapeNext->click();
        QElapsedTimer t;
        t.start();
        while (firstSpeech.load() == 0 && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const int64_t ns = firstSpeech.load();
        return ns == 0 ? -1.0 : static_cast<double>(ns - t0.time_since_epoch().count()) / 1e6;
    };
    std::vector<double> shortOpen, shortClosed, longOpen, longClosed;
    const bool tapeOn = ctl.cmdTapeNext->isEnabled();
    if (tapeOn) {
        for (int i = 0; i < 3; ++i) {
            shortClosed.push_back(speak(1, true));
            longClosed.push_back(speak(2, true));
        }
        for (int i = 0; i < 10; ++i) {
            shortOpen.push_back(speak(1, false));
            longOpen.push_back(speak(2, false));
        }
        ctl.cmdTapeStop->click();
    }
    mixer().setFirstFrameObserver({});

    // Processor time while a 12-cell name scrolls: steps to stop 3.
    ctl.Command2[1]->click();
    ctl.Command2[1]->click();
    runFor(300);
    const QString scrolling = form1().ChimeiCtl->chimeiText();
    waitDeviceClosed();
    // In five windows one after the other, and the median one taken: on a
    // shared machine a burst of someone else's work lands in one window, not
    // in the figure.
    auto share = [](const ProcessDelta &d) { return d.cpuMs / 10.0 / d.seconds; };
    struct Scroll {
        ProcessDelta median;
        double least = 0, most = 0;
        bool onServer = false;
    };
    auto measureScroll = [&] {
        std::vector<ProcessDelta> windows;
        Scroll out;
        out.onServer = true;
        for (int i = 0; i < 5; ++i) {
            windows.push_back(measureProcess(std::max(1000, seconds * 1000 / 5)));
            out.onServer = out.onServer && form1().ChimeiCtl->framesQueuedOnServer();
        }
        std::sort(windows.begin(), windows.end(),
                  [&](const ProcessDelta &a, const ProcessDelta &b) { return share(a) < share(b); });
        out.median = windows[2];
        out.least = share(windows.front());
        out.most = share(windows.back());
        return out;
    };
    // The frames are queued on the display server once its refresh clock is
    // known (after a few runs of frames).
    runFor(3000);
    const Scroll queued = measureScroll();
    const ProcessDelta scroll = queued.median;
    // The same with the frames drawn by the program's own thread.
    ScreenBlit::setServerQueueAllowed(false);
    runFor(1500);
    const Scroll drawn = measureScroll();
    ScreenBlit::setServerQueueAllowed(true);

    // A picture of both windows side by side.
    const QPixmap board = form1().grab();
    const QPixmap panel = ctl.grab();
    QPixmap both(board.width() + panel.width() + 10, std::max(board.height(), panel.height()));
    both.fill(Qt::darkGray);
    {
        QPainter p(&both);
        p.drawPixmap(0, 0, board);
        p.drawPixmap(board.width() + 10, 0, panel);
    }
    const QString shot = QDir(pictures).filePath(QStringLiteral("bench_app_windows.png"));
    both.save(shot);

    auto verdict = [](bool met) { return met ? "met" : "NOT MET"; };
    std::printf("\n%-52s %10s   %s\n", "figure", "measured", "goal");
    std::printf("%-52s %7.1f MB   <= 50 MB: %s\n", "resident memory after start", rssStart,
                verdict(rssStart <= 50));
    std::printf("%-52s %7.1f MB   <= 48 MB: %s\n", "resident memory after a route reset", rssReset,
                verdict(rssReset <= 48));
    // The speech engine's child processes (Open JTalk) beside the program's
    // own figure: the largest one's peak.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%-52s %7.1f MB   (beside the program's own)\n", "the speech child's peak resident memory",
                static_cast<double>(children.ru_maxrss) / 1024.0);
    std::printf("%-52s %7.1f MB   <= 56 MB: %s\n", "resident memory after the MIDI step sound", rssMidi,
                verdict(rssMidi <= 56));
    const double wakeups = static_cast<double>(idle.switches) / idle.seconds;
    std::printf("%-52s %7.2f /s   <= 1: %s\n", "wake-ups, whole process, idle, standing name", wakeups,
                verdict(wakeups <= 1));
    printThreads(idle);
    const double scrollCpu = scroll.cpuMs / 10.0 / scroll.seconds;
    std::printf("%-52s %7.2f %%    <= 0.5 %%: %s\n", "CPU, whole process, 12-cell name scrolling", scrollCpu,
                verdict(scrollCpu <= 0.5));
    auto describe = [&](const Scroll &run) {
        std::printf(
            "      (median of 5 windows of %.1f s, %.2f-%.2f %%; %lld characters: %s, %.1f wake-ups/s)\n",
            run.median.seconds, run.least, run.most, static_cast<long long>(scrolling.size()),
            qPrintable(scrolling), static_cast<double>(run.median.switches) / run.median.seconds);
        std::printf("      frames %s\n",
                    run.onServer ? "queued on the display server" : "drawn by the program's thread");
        printThreads(run.median);
        if (run.median.serverCpuMs >= 0)
            std::printf("      the display server meanwhile: %.2f %% of a core\n",
                        run.median.serverCpuMs / 10.0 / run.median.seconds);
    };
    describe(queued);
    std::printf("%-52s %7.2f %%    (for comparison)\n", "CPU, the same, frames drawn by the program's thread",
                share(drawn.median));
    describe(drawn);
    const double rep = median(repaint);
    std::printf("%-52s %7.2f ms   <= 3 ms: %s\n", "step button -> first repaint of the board (median)", rep,
                verdict(rep >= 0 && rep <= 3));
    if (tapeOn) {
        const double worst =
            std::max({median(shortOpen), median(shortClosed), median(longOpen), median(longClosed)});
        std::printf("%-52s %7.2f ms   <= 30 ms: %s\n", "\"送り\" -> first speech sample (worst median below)",
                    worst, verdict(worst >= 0 && worst <= 30));
        std::printf("      37 characters: %.2f ms (device open), %.2f ms (device closed)\n",
                    median(shortOpen), median(shortClosed));
        std::printf("      long line:     %.2f ms (device open), %.2f ms (device closed)\n", median(longOpen),
                    median(longClosed));
    } else {
        std::printf("\"送り\": the speech group is off (no speech engine): not measured\n");
    }
    std::printf("picture of the windows: %s\n", qPrintable(shot));
    destroyWindows();
    return 0;
}
