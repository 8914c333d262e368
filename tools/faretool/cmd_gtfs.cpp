// faretool gtfs FEED --list
// faretool gtfs FEED (--route ROUTE_ID | --trip TRIP_ID) -o N.hy3
//               [--announcements NTp.csv] [--readings yomi.txt]
//
// A fare file, and optionally an announcement file and reading-dictionary
// entries, from one trip of a GTFS-JP feed (a folder or a .zip). With --route
// the trip is the first one of the route's longest stop pattern (see gtfs.h).
// Nothing is written unless every output could be made.

#include "commands.h"
#include "gtfs.h"
#include "io.h"

#include "fare/farefile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace faretool {
namespace {

const QString kCommand = QStringLiteral("gtfs");

struct Options {
    QString feed;
    bool list = false;
    QString route;
    QString trip;
    QString output;
    QString announcements;
    QString readings;
};

std::optional<Options> parseOptions(const QStringList &args) {
    Options o;
    auto valueOf = [&](qsizetype &i, QString &into) {
        if (i + 1 >= args.size() || !into.isEmpty()) {
            fail(kCommand, QStringLiteral("%1 needs one value").arg(args[i]));
            return false;
        }
        into = args[++i];
        return true;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        bool ok = true;
        if (a == QLatin1String("--list"))
            o.list = true;
        else if (a == QLatin1String("--route"))
            ok = valueOf(i, o.route);
        else if (a == QLatin1String("--trip"))
            ok = valueOf(i, o.trip);
        else if (a == QLatin1String("-o"))
            ok = valueOf(i, o.output);
        else if (a == QLatin1String("--announcements"))
            ok = valueOf(i, o.announcements);
        else if (a == QLatin1String("--readings"))
            ok = valueOf(i, o.readings);
        else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            fail(kCommand, QStringLiteral("unknown option %1").arg(a));
            return std::nullopt;
        } else if (o.feed.isEmpty())
            o.feed = a;
        else {
            fail(kCommand, QStringLiteral("more than one feed"));
            return std::nullopt;
        }
        if (!ok)
            return std::nullopt;
    }
    QString problem;
    const int choices = (o.list ? 1 : 0) + (o.route.isEmpty() ? 0 : 1) + (o.trip.isEmpty() ? 0 : 1);
    if (o.feed.isEmpty())
        problem = QStringLiteral("no feed (a folder or a .zip) given");
    else if (choices != 1)
        problem = QStringLiteral("give one of --list, --route ROUTE_ID, --trip TRIP_ID");
    else if (!o.list && o.output.isEmpty())
        problem = QStringLiteral("-o N.hy3 is needed");
    else if (o.list && (!o.output.isEmpty() || !o.announcements.isEmpty() || !o.readings.isEmpty()))
        problem = QStringLiteral("--list writes no files");
    if (!problem.isEmpty()) {
        fail(kCommand, problem);
        return std::nullopt;
    }
    return o;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

int refuse(const gtfs::Problem &why) {
    return fail(kCommand, why.text());
}

} // namespace

int runGtfs(const QStringList &args) {
    const auto options = parseOptions(args);
    if (!options)
        return 2;
    const Options &o = *options;

    gtfs::Problem why;
    const auto files = gtfs::FeedFiles::open(o.feed, &why);
    if (!files)
        return refuse(why);
    const auto feed = gtfs::readFeed(*files, &why);
    if (!feed)
        return refuse(why);
    if (o.list) {
        out(gtfs::listRoutes(*feed));
        return 0;
    }

    QString tripId = o.trip;
    QString routeId;
    if (!o.route.isEmpty()) {
        routeId = o.route;
        if (!feed->route(routeId))
            return refuse({QStringLiteral("routes.txt"), 0, QStringLiteral("no route %1").arg(routeId)});
        const auto patterns = gtfs::stopPatterns(*feed, routeId);
        if (patterns.empty())
            return refuse(
                {QStringLiteral("trips.txt"), 0, QStringLiteral("route %1 has no trips").arg(routeId)});
        tripId = patterns.front().trips.front()->id;
    } else {
        const gtfs::Trip *trip = feed->trip(tripId);
        if (!trip)
            return refuse({QStringLiteral("trips.txt"), 0, QStringLiteral("no trip %1").arg(tripId)});
        routeId = trip->routeId;
    }

    const auto fares = gtfs::readRouteFares(*files, routeId, &why);
    if (!fares)
        return refuse(why);
    const auto conversion = gtfs::convertTrip(*feed, *fares, tripId, &why);
    if (!conversion)
        return refuse(why);

    QByteArray readings;
    qsizetype readingCount = 0;
    if (!o.readings.isEmpty()) {
        const auto entries = gtfs::stopReadings(*files, *conversion, &why);
        if (!entries)
            return refuse(why);
        readingCount = entries->size();
        QString head = QStringLiteral("# 停留所名の読み: route %1, trip %2").arg(routeId, tripId);
        if (!feed->publisher.isEmpty())
            head += QStringLiteral(", feed by ") + feed->publisher;
        readings = head.toUtf8() + '\n' + k73::ReadingDictionary(*entries).serialize();
    }

    QString error;
    if (!k73::writeFareFile(o.output, conversion->rows, &error))
        return fail(kCommand, error);
    if (!o.announcements.isEmpty() &&
        !writeFile(o.announcements, gtfs::announcementFile(*conversion), &error))
        return fail(kCommand, error);
    if (!o.readings.isEmpty() && !writeFile(o.readings, readings, &error))
        return fail(kCommand, error);

    QString report = QStringLiteral("route %1, trip %2: %3 stops, ticket numbers 1 to %4 -> %5\n")
                         .arg(routeId, tripId)
                         .arg(conversion->rows.size())
                         .arg(conversion->lastTicket)
                         .arg(o.output);
    if (!o.announcements.isEmpty())
        report +=
            QStringLiteral("%1 announcements -> %2\n").arg(conversion->rows.size() - 1).arg(o.announcements);
    if (!o.readings.isEmpty())
        report += QStringLiteral("readings of %1 stop names -> %2\n").arg(readingCount).arg(o.readings);
    out(report);

    // The program finds a route's files by its number: N.hy3 and NTp.csv.
    bool numbered = false;
    QFileInfo(o.output).completeBaseName().toUInt(&numbered);
    if (!numbered)
        err(QStringLiteral("faretool gtfs: note: the program loads route N from N.hy3; name the file after "
                           "the route number you will type\n"));
    return 0;
}

} // namespace faretool
