// Converting one route of the GTFS-JP sample feed (its fare_rules.txt is
// 1.8 MB): the whole conversion as faretool gtfs does it, from opening the
// feed folder to the finished fare table and announcement file, and reading
// fare_rules.txt alone. The goal is well under a second. Prints the median
// of several runs; the feed is taken from beside the source folder, or from
// the folder given as the first argument.

#include "gtfs/gtfs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace k73::gtfs;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString feedPath = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(K73_SOURCE_DIR "/../shared/gtfs-jp/donanbus");
    if (!QFileInfo::exists(feedPath + QStringLiteral("/fare_rules.txt"))) {
        std::printf("GTFS feed not found at %s; nothing measured\n", qPrintable(feedPath));
        return 0;
    }
    // The route with the most stops in the sample feed.
    const QString route = QStringLiteral("107600");
    std::vector<double> whole, rules;
    size_t rows = 0;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        Problem why;
        const auto files = FeedFiles::open(feedPath, &why);
        const auto feed = files ? readFeed(*files, &why) : std::nullopt;
        if (!feed) {
            std::printf("cannot read the feed: %s\n", qPrintable(why.text()));
            return 1;
        }
        const auto patterns = stopPatterns(*feed, route);
        const auto fares = readRouteFares(*files, route, &why);
        const auto conversion = fares && !patterns.empty()
                                    ? convertTrip(*feed, *fares, patterns.front().trips.front()->id, &why)
                                    : std::nullopt;
        if (!conversion) {
            std::printf("cannot convert route %s: %s\n", qPrintable(route), qPrintable(why.text()));
            return 1;
        }
        const QByteArray tape = announcementFile(*feed, *conversion);
        whole.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        rows = conversion->rows.size() + static_cast<size_t>(tape.isEmpty());

        QElapsedTimer r;
        r.start();
        const auto bytes = files->read(QStringLiteral("fare_rules.txt"), &why);
        const auto table = bytes ? parseTable(QStringLiteral("fare_rules.txt"), *bytes, &why) : std::nullopt;
        rules.push_back(static_cast<double>(r.nsecsElapsed()) / 1e6);
        if (!table)
            return 1;
    }
    std::printf("route %s (%zu stops), feed folder to fare table: median %.1f ms over %zu runs\n",
                qPrintable(route), rows, median(whole), whole.size());
    std::printf("fare_rules.txt read and split: median %.1f ms over %zu runs\n", median(rules), rules.size());
    return 0;
}
