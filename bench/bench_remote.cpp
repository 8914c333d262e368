// The remote panel's server on loopback, with the panel's windows in this
// process (offscreen) and its clients in threads of their own, on plain
// sockets to 127.0.0.1. It measures, with their goals:
//   - a change -> its state pushed on /ws: a click on the panel and a press
//     through the API (goal 20 ms), and how many pushes a burst of clicks makes;
//   - the share of legitimate requests (a new connection each, GET
//     /api/state) answered within 1 s: alone, during a 100-connection
//     slowloris (each sends its headers a byte at a time and comes back when
//     dropped) and during 1000-connection bursts (goal 95 %);
//   - how long a step waits for the GUI thread while two clients fetch
//     /board.png as fast as they can (the pictures are taken once per change
//     and encoded on a worker), against none;
//   - the live board (/ws/board): a change -> its frame at the viewer (goal
//     50 ms), the frames a second while a name scrolls (goal 25), and what
//     ten viewers cost the program over none (goal 0.5 % of a core).
//
//   bench_remote [seconds of each load] [live: the live board's figures only]

#include "app/panelfixture.h"

#include "remote/remotepanel.h"

#include "elements/chimeictl.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace k73;
using namespace k73::test;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Runs the event loop for ms milliseconds.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int connectLoopback(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads until the buffer holds a whole HTTP answer or the deadline passes.
int readStatus(int fd, Clock::time_point deadline) {
    QByteArray data;
    char buf[8192];
    for (;;) {
        const qint64 left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            return 0;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return 0;
        data.append(buf, n);
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        qsizetype length = 0;
        for (const QByteArray &line : data.left(end).split('\n'))
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.trimmed().mid(15).trimmed().toLongLong();
        if (data.size() >= end + 4 + length)
            return data.mid(9, 3).toInt();
    }
}

// Takes the whole frames a server sent (unmasked) from the front of data,
// calling got with each one's opcode.
template <class Got> void takeFrames(QByteArray &data, Got got) {
    for (;;) {
        if (data.size() < 2)
            return;
        quint64 length = quint8(data[1]) & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (data.size() < 4)
                return;
            length = (quint64(quint8(data[2])) << 8) | quint8(data[3]);
            header = 4;
        } else if (length == 127) {
            if (data.size() < 10)
                return;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | quint8(data[i]);
            header = 10;
        }
        if (quint64(data.size()) < header + length)
            return;
        got(quint8(data[0]) & 0x0F);
        data.remove(0, header + static_cast<qsizetype>(length));
    }
}

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

double processCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// A WebSocket client on a plain socket that notes when each message of one
// kind arrives: the state's text pushes on /ws, or the live board's binary
// frames on /ws/board, which it answers with "ack" as the board page does.
// Its own CPU time is kept apart from the program's.
class SocketViewer {
  public:
    enum class Kind { StatePushes, BoardFrames };
    SocketViewer(quint16 port, Kind kind) : port_(port), kind_(kind) {}
    ~SocketViewer() { stop(); }
    bool start() {
        fd_ = connectLoopback(port_);
        if (fd_ < 0)
            return false;
        const QByteArray path = kind_ == Kind::BoardFrames ? "/ws/board" : "/ws";
        const QByteArray hello =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!sendAll(fd_, hello))
            return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // When each message of the viewer's kind arrived.
    std::vector<Clock::time_point> arrivals() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrivals_;
    }
    double cpuMs() const { return cpuMs_; }

  private:
    void run() {
        const double cpu0 = threadCpuMs();
        const int wanted = kind_ == Kind::BoardFrames ? 0x2 : 0x1;
        QByteArray data;
        bool upgraded = false;
        char buf[65536];
        // "ack", masked with a zero key.
        const char ack[] = {char(0x81), char(0x83), 0, 0, 0, 0, 'a', 'c', 'k'};
        while (running_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                cpuMs_ = threadCpuMs() - cpu0;
                continue;
            }
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            const Clock::time_point now = Clock::now();
            data.append(buf, n);
            if (!upgraded) {
                const qsizetype end = data.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                data.remove(0, end + 4);
                upgraded = true;
            }
            takeFrames(data, [&](int opcode) {
                if (opcode != wanted)
                    return;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    arrivals_.push_back(now);
                }
                if (kind_ == Kind::BoardFrames)
                    sendAll(fd_, QByteArray(ack, sizeof ack));
            });
            cpuMs_ = threadCpuMs() - cpu0;
        }
        cpuMs_ = threadCpuMs() - cpu0;
    }

    quint16 port_;
    Kind kind_;
    int fd_ = -1;
    std::atomic<bool> running_{true};
    std::atomic<double> cpuMs_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_;
};

// A client fetching /board.png on one kept-alive connection, as fast as the
// answers come.
void pollPicture(quint16 port, const std::atomic<bool> &running, std::atomic<long> &pictures) {
    const int fd = connectLoopback(port);
    if (fd < 0)
        return;
    while (running) {
        if (!sendAll(fd, "GET /board.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") ||
            readStatus(fd, Clock::now() + std::chrono::seconds(2)) != 200)
            break;
        ++pictures;
    }
    ::close(fd);
}

struct Share {
    int asked = 0;
    int answered = 0;
    double percent() const { return asked ? 100.0 * answered / asked : 0.0; }
};

// Legitimate requests every 20 ms, each on a new connection, until stopped.
Share legitimate(quint16 port, const std::atomic<bool> &running) {
    Share s;
    while (running) {
        const Clock::time_point t0 = Clock::now();
        const Clock::time_point deadline = t0 + std::chrono::seconds(1);
        ++s.asked;
        const int fd = connectLoopback(port);
        if (fd >= 0) {
            if (sendAll(fd, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n") &&
                readStatus(fd, deadline) == 200)
                ++s.answered;
            ::close(fd);
        }
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(20));
    }
    return s;
}

// Connections the attack opened (a dropped slowloris one comes back).
std::atomic<long> g_attackConnections{0};

// 100 connections sending their headers a byte every 200 ms; a dropped one
// comes back at once.
void slowloris(quint16 port, const std::atomic<bool> &running) {
    std::vector<int> fds(100, -1);
    while (running) {
        for (int &fd : fds) {
            if (fd >= 0) {
                char b;
                const ssize_t n = ::recv(fd, &b, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                    ::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
            if (fd < 0) {
                fd = connectLoopback(port);
                if (fd >= 0) {
                    ++g_attackConnections;
                    sendAll(fd, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

// Bursts of 1000 connections that send nothing, held for a second.
void bursts(quint16 port, const std::atomic<bool> &running) {
    std::vector<int> fds;
    while (running) {
        for (int i = 0; i < 1000 && running; ++i)
            if (const int fd = connectLoopback(port); fd >= 0) {
                ++g_attackConnections;
                fds.push_back(fd);
            }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (int fd : fds)
            ::close(fd);
        fds.clear();
    }
}

Share underLoad(quint16 port, int seconds, void (*attack)(quint16, const std::atomic<bool> &)) {
    g_attackConnections = 0;
    std::atomic<bool> running{true};
    std::atomic<int> ended{0};
    std::thread attacker([&] {
        if (attack)
            attack(port, running);
        ++ended;
    });
    runFor(300);
    Share share;
    std::thread client([&] {
        share = legitimate(port, running);
        ++ended;
    });
    runFor(seconds * 1000);
    running = false;
    // The server goes on answering while the threads end.
    while (ended < 2)
        runFor(20);
    attacker.join();
    client.join();
    runFor(300);
    return share;
}

struct Latency {
    double median = 0, p95 = 0, max = 0;
    int n = 0;
};

Latency latencyOf(std::vector<double> v) {
    Latency l;
    if (v.empty())
        return l;
    std::sort(v.begin(), v.end());
    l.n = static_cast<int>(v.size());
    l.median = v[v.size() / 2];
    l.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    l.max = v.back();
    return l;
}

void printLatency(const char *what, const Latency &l) {
    std::printf(
        "remote push, %s -> state on /ws: median %.1f ms, 95th percentile %.1f ms, max %.1f ms over %d "
        "changes (goal 20 ms): %s\n",
        what, l.median, l.p95, l.max, l.n, l.p95 <= 20.0 && l.n > 0 ? "met" : "NOT MET");
}

// The first text message at or after each change.
std::vector<double> delays(const std::vector<Clock::time_point> &changes,
                           const std::vector<Clock::time_point> &texts) {
    std::vector<double> out;
    for (const Clock::time_point &c : changes) {
        const auto it = std::lower_bound(texts.begin(), texts.end(), c);
        if (it != texts.end())
            out.push_back(msSince(c, *it));
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    PanelFixture f;
    f.writeRoute(1, simpleRoute(40));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    if (!panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false)) {
        std::fprintf(stderr, "bench_remote: the server does not listen\n");
        return 1;
    }
    const quint16 port = panel.port();

    const bool liveOnly = argc > 2 && std::strcmp(argv[2], "live") == 0;

    // Push latency: a click on the panel, every 100 ms, alternately forward and back.
    if (!liveOnly) {
        SocketViewer viewer(port, SocketViewer::Kind::StatePushes);
        if (!viewer.start())
            return 1;
        runFor(500);
        std::vector<Clock::time_point> changes;
        for (int i = 0; i < 60; ++i) {
            changes.push_back(Clock::now());
            frmCtl().Command2[i % 2 == 0 ? 1 : 0]->click();
            runFor(100);
        }
        runFor(300);
        printLatency("panel click", latencyOf(delays(changes, viewer.arrivals())));

        // A press through the API from another thread, the time taken when it is sent.
        std::vector<Clock::time_point> sent;
        std::atomic<bool> done{false};
        std::thread presser([&] {
            for (int i = 0; i < 60; ++i) {
                const int fd = connectLoopback(port);
                const QByteArray body = i % 2 == 0 ? R"({"button":"forward"})" : R"({"button":"back"})";
                sent.push_back(Clock::now());
                sendAll(fd,
                        "POST /api/press HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Connection: close\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n" + body);
                readStatus(fd, Clock::now() + std::chrono::seconds(2));
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            done = true;
        });
        while (!done)
            runFor(20);
        presser.join();
        runFor(300);
        printLatency("API press", latencyOf(delays(sent, viewer.arrivals())));

        // A burst of ten clicks in a row is one push, or two.
        runFor(300);
        const size_t before = viewer.arrivals().size();
        for (int i = 0; i < 10; ++i)
            frmCtl().Command2[1]->click();
        runFor(500);
        std::printf("remote push, a burst of 10 clicks in a row: %zu state pushes\n",
                    viewer.arrivals().size() - before);
        viewer.stop();
        runFor(200);
    }

    // A step while clients fetch the picture as fast as the answers come: how
    // long the click waits for the GUI thread, and how long it takes.
    auto stepWhilePolled = [&](int pollers) {
        std::atomic<bool> running{true};
        std::atomic<long> pictures{0};
        std::atomic<int> ended{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < pollers; ++i)
            clients.emplace_back([&] {
                pollPicture(port, running, pictures);
                ++ended;
            });
        runFor(300);
        std::vector<double> steps;
        for (int i = 0; i < 40; ++i) {
            const Clock::time_point t0 = Clock::now();
            Clock::time_point t1 = t0;
            QTimer::singleShot(0, [&, i] {
                frmCtl().Command2[i % 2 == 0 ? 1 : 0]->click();
                t1 = Clock::now();
            });
            runFor(100);
            steps.push_back(msSince(t0, t1));
        }
        running = false;
        while (ended < pollers)
            runFor(20);
        for (std::thread &c : clients)
            c.join();
        std::printf(
            "remote step (click to its end) while %d clients fetch /board.png: median %.2f ms, max %.2f ms; "
            "%ld pictures fetched in %.1f s\n",
            pollers, latencyOf(steps).median, latencyOf(steps).max, pictures.load(), 40 * 0.1);
    };
    if (!liveOnly) {
        stepWhilePolled(0);
        stepWhilePolled(2);
    }

    // The live board: a step -> its frame at a viewer of /ws/board.
    {
        SocketViewer viewer(port, SocketViewer::Kind::BoardFrames);
        if (!viewer.start())
            return 1;
        runFor(500);
        std::vector<Clock::time_point> changes;
        for (int i = 0; i < 60; ++i) {
            changes.push_back(Clock::now());
            frmCtl().Command2[i % 2 == 0 ? 1 : 0]->click();
            runFor(100);
        }
        runFor(300);
        const Latency l = latencyOf(delays(changes, viewer.arrivals()));
        std::printf(
            "live board, a step -> its frame on /ws/board: median %.1f ms, 95th percentile %.1f ms, max %.1f "
            "ms over %d changes (goal 50 ms): %s\n",
            l.median, l.p95, l.max, l.n, l.p95 <= 50.0 && l.n > 0 ? "met" : "NOT MET");
        viewer.stop();
        runFor(200);
    }

    // The live board while a long name scrolls on the real clock: frames a
    // second at a viewer, and the program's CPU time (its own threads; the
    // viewers' threads are counted apart) with none, one and ten viewers.
    {
        setSeam(nullptr);
        ChimeiCtl_B &chimei = *form1().ChimeiCtl;
        chimei.setScrollStartWait(100);
        chimei.SetChimei(QStringLiteral("東京駅八重洲口前停留所経由中央郵便局前行き"));
        runFor(300);
        struct Figures {
            double fps = 0, cpuPercent = 0;
        };
        auto watch = [&](int count) {
            std::vector<std::unique_ptr<SocketViewer>> viewers;
            for (int i = 0; i < count; ++i) {
                viewers.push_back(std::make_unique<SocketViewer>(port, SocketViewer::Kind::BoardFrames));
                viewers.back()->start();
            }
            runFor(500);
            const Clock::time_point t0 = Clock::now();
            const double cpu0 = processCpuMs();
            double clients0 = 0;
            for (const auto &v : viewers)
                clients0 += v->cpuMs();
            runFor(seconds * 500);
            const Clock::time_point t1 = Clock::now();
            const double cpu1 = processCpuMs();
            double clients1 = 0;
            for (const auto &v : viewers)
                clients1 += v->cpuMs();
            Figures out;
            const double wall = msSince(t0, t1);
            out.cpuPercent = 100.0 * ((cpu1 - cpu0) - (clients1 - clients0)) / wall;
            if (!viewers.empty()) {
                const std::vector<Clock::time_point> f = viewers.front()->arrivals();
                out.fps = 1000.0 *
                          static_cast<double>(std::count_if(
                              f.begin(), f.end(), [&](Clock::time_point t) { return t >= t0 && t < t1; })) /
                          wall;
            }
            for (auto &v : viewers)
                v->stop();
            runFor(300);
            return out;
        };
        const Figures none = watch(0);
        const Figures one = watch(1);
        const Figures ten = watch(10);
        // At the default speed the name moves a pixel every 40 ms: 25 steps a
        // second, each of them a frame.
        std::printf(
            "live board while a name scrolls: %.1f frames a second at a viewer, the scroll making 25 steps a "
            "second (goal 25): %s\n",
            one.fps, one.fps >= 24.5 ? "met" : "NOT MET");
        std::printf("live board while a name scrolls, ten viewers over one: %.2f %% of a core\n",
                    ten.cpuPercent - one.cpuPercent);
        std::printf(
            "live board while a name scrolls, the program's CPU: %.2f %% of a core without viewers, %.2f %% "
            "with one, %.2f %% with ten (%.1f frames a second each); ten viewers over none %.2f %% (goal "
            "0.5 %%): %s\n",
            none.cpuPercent, one.cpuPercent, ten.cpuPercent, ten.fps, ten.cpuPercent - none.cpuPercent,
            ten.cpuPercent - none.cpuPercent <= 0.5 ? "met" : "NOT MET");
        chimei.SetChimei(QString());
        setSeam(&f.seam);
    }

    if (liveOnly)
        return 0;
    const Share alone = underLoad(port, seconds, nullptr);
    std::printf("remote answered within 1 s, no load: %d of %d (%.1f %%)\n", alone.answered, alone.asked,
                alone.percent());
    const Share slow = underLoad(port, seconds, slowloris);
    std::printf(
        "remote answered within 1 s during a 100-connection slowloris: %d of %d (%.1f %%), %ld attacking "
        "connections made (goal 95 %%): %s\n",
        slow.answered, slow.asked, slow.percent(), g_attackConnections.load(),
        slow.percent() >= 95.0 ? "met" : "NOT MET");
    const Share burst = underLoad(port, seconds, bursts);
    std::printf("remote answered within 1 s during 1000-connection bursts: %d of %d (%.1f %%), %ld attacking "
                "connections made (goal 95 %%): %s\n",
                burst.answered, burst.asked, burst.percent(), g_attackConnections.load(),
                burst.percent() >= 95.0 ? "met" : "NOT MET");
    return 0;
}
