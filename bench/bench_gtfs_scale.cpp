// The GTFS feed reader on large made-up feeds:
//  - a feed with a million stop_times lines (20 000 trips of 50 stops): the
//    peak resident memory while it is read, as a multiple of the feed's size
//    on disk (goal: at most 5 times);
//  - a feed of 40 000 routes of one trip each: the time the route list takes
//    (goal: linear in routes and trips, well under a second).
// The feeds are written to a temporary folder first; the memory peak is
// reset after that (/proc/self/clear_refs), so it is the reader's alone.

#include "gtfs/gtfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace k73::gtfs;

namespace {

// Peak and current resident set in MB (/proc/self/status VmHWM, VmRSS).
double statusMb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

qint64 writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return -1;
    return bytes.size();
}

// A feed of `routes` routes with `tripsPerRoute` trips of `stopsPerTrip`
// stops each, over `stopCount` stops in zones of ten. Returns its size.
qint64 makeFeed(const QString &dir, int routes, int tripsPerRoute, int stopsPerTrip, int stopCount) {
    QByteArray r = "route_id,agency_id,route_short_name,route_long_name,route_type\n";
    QByteArray t = "route_id,service_id,trip_id,trip_headsign,direction_id\n";
    QByteArray st = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    QByteArray s = "stop_id,stop_name,zone_id\n";
    for (int i = 0; i < stopCount; ++i)
        s += QStringLiteral("S%1,停留所%1,Z%2\n").arg(i).arg(i / 10).toUtf8();
    for (int route = 0; route < routes; ++route) {
        r += QByteArray("R") + QByteArray::number(route) + ",a," + QByteArray::number(route) + ",線,3\n";
        for (int trip = 0; trip < tripsPerRoute; ++trip) {
            const QByteArray id = "T" + QByteArray::number(route) + "_" + QByteArray::number(trip);
            t += "R" + QByteArray::number(route) + ",weekday," + id + ",終点," +
                 QByteArray::number(trip % 2) + "\n";
            const int first = (route * 7 + trip) % (stopCount - stopsPerTrip);
            for (int k = 0; k < stopsPerTrip; ++k)
                st += id + ",08:00:00,08:00:00,S" + QByteArray::number(first + k) + "," +
                      QByteArray::number(k + 1) + "\n";
        }
    }
    QDir().mkpath(dir);
    qint64 size = 0;
    for (const auto &[name, bytes] :
         {std::pair{"routes.txt", r}, {"trips.txt", t}, {"stop_times.txt", st}, {"stops.txt", s}}) {
        const qint64 n = writeFile(QDir(dir).filePath(QLatin1String(name)), bytes);
        if (n < 0)
            return -1;
        size += n;
    }
    return size;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // Memory: a million stop_times.
    {
        const QString path = dir.filePath(QStringLiteral("large"));
        const qint64 size = makeFeed(path, 400, 50, 50, 2000);
        if (size < 0)
            return 1;
        const double before = statusMb("VmRSS:");
        const bool reset = resetPeak();
        QElapsedTimer timer;
        timer.start();
        Problem why;
        const auto files = FeedFiles::open(path, &why);
        const auto feed = files ? readFeed(*files, &why) : std::nullopt;
        if (!feed) {
            std::printf("cannot read the made-up feed: %s\n", qPrintable(why.text()));
            return 1;
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double peak = statusMb("VmHWM:");
        const double sizeMb = static_cast<double>(size) / (1024.0 * 1024.0);
        const double ratio = (peak - before) / sizeMb;
        std::printf(
            "feed of 1,000,000 stop_times (%.1f MB on disk): read in %.0f ms, peak memory %.1f MB above "
            "the %.1f MB before, %.1f times the feed%s (goal <= 5): %s\n",
            sizeMb, ms, peak - before, before, ratio, reset ? "" : " (peak not reset: an upper bound)",
            ratio <= 5.0 ? "met" : "NOT MET");
    }

    // The route list: 40 000 routes of one trip each.
    {
        const QString path = dir.filePath(QStringLiteral("many"));
        if (makeFeed(path, 40000, 1, 3, 2000) < 0)
            return 1;
        Problem why;
        const auto files = FeedFiles::open(path, &why);
        const auto feed = files ? readFeed(*files, &why) : std::nullopt;
        if (!feed) {
            std::printf("cannot read the made-up feed: %s\n", qPrintable(why.text()));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const QString list = listRoutes(*feed);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("route list of 40,000 one-trip routes: %.0f ms (%lld characters) (goal < 1000 ms): %s\n",
                    ms, static_cast<long long>(list.size()), ms < 1000 ? "met" : "NOT MET");
    }
    return 0;
}
