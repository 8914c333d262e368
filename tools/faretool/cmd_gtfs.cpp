// faretool gtfs FEED --list
// faretool gtfs FEED (--route ROUTE_ID [--pattern K] | --trip TRIP_ID) -o N.hy3
//               [--announcements NTp.csv [--opening]] [--readings yomi.txt]
//
// A fare file, and optionally an announcement file and reading-dictionary
// entries, from one trip of a GTFS-JP feed (a folder or a .zip). With --route
// the trip is the first one of the route's longest stop pattern (see gtfs.h),
// or of pattern K as --list numbers them. Nothing is written unless every
// output could be made: the files are written beside their final names and
// renamed only once all are whole.

#include "commands.h"
#include "gtfs/gtfs.h"
#include "io.h"

#include "fare/farefile.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace faretool {

namespace gtfs = k73::gtfs;

namespace {

const QString kCommand = QStringLiteral("gtfs");

// An empty string means the option was not given, and both the parser and runGtfs test for it that
// way.
struct Options {
    QString feed;
    bool list = false;
    QString route;
    QString pattern;
    QString trip;
    bool opening = false;
    QString output;
    QString announcements;
    QString readings;
};

// Works in two stages: the loop collects the options in whatever order they come, then the checks
// below judge the combination. Each failure is already reported here, so the caller only has to
// return its exit code.
std::optional<Options> parseOptions(const QStringList &args) {
    Options o;
    // Takes the argument after position i and moves i onto it, so the loop's own increment then
    // steps past the value. A target that is already filled is refused, which stops a repeated
    // option from replacing the first value. The value itself is not examined: a following word
    // that starts with a dash is taken as it stands.
    auto valueOf = [&](qsizetype &i, QString &into) {
        if (i + 1 >= args.size() || !into.isEmpty()) {
            fail(kCommand, QStringLiteral("%1 needs one value").arg(args[i]));
            return false;
        }
        into = args[++i];
        return true;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A reference into args, not a copy; it still names the option after valueOf has moved i
        // on.
        const QString &a = args[i];
        bool ok = true;
        if (a == QLatin1String("--list"))
            o.list = true;
        else if (a == QLatin1String("--route"))
            ok = valueOf(i, o.route);
        else if (a == QLatin1String("--pattern"))
            ok = valueOf(i, o.pattern);
        else if (a == QLatin1String("--opening"))
            o.opening = true;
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
    // Exactly one of the three ways to choose must be present: --list with --route counts 2 and is
    // refused, as is 0. The chain below keeps only the first rule that is broken, so one message
    // is printed per run.
    const int choices = (o.list ? 1 : 0) + (o.route.isEmpty() ? 0 : 1) + (o.trip.isEmpty() ? 0 : 1);
    if (o.feed.isEmpty())
        problem = QStringLiteral("no feed (a folder or a .zip) given");
    else if (choices != 1)
        problem = QStringLiteral("give one of --list, --route ROUTE_ID, --trip TRIP_ID");
    else if (!o.list && o.output.isEmpty())
        problem = QStringLiteral("-o N.hy3 is needed");
    else if (o.list && (!o.output.isEmpty() || !o.announcements.isEmpty() || !o.readings.isEmpty()))
        problem = QStringLiteral("--list writes no files");
    else if (!o.pattern.isEmpty() && o.route.isEmpty())
        problem = QStringLiteral("--pattern K needs --route ROUTE_ID");
    else if (o.opening && o.announcements.isEmpty())
        problem = QStringLiteral("--opening needs --announcements NTp.csv");
    if (problem.isEmpty() && !o.list) {
        // One file for two outputs would leave only the last one written.
        const QStringList paths{o.output, o.announcements, o.readings};
        for (int a = 0; a < paths.size() && problem.isEmpty(); ++a) {
            for (int b = a + 1; b < paths.size(); ++b) {
                // Outputs that were not asked for are empty and must be skipped, or two of them
                // would count as the same file. Comparing absolute paths also catches one file
                // named once relatively and once in full.
                if (!paths[a].isEmpty() && !paths[b].isEmpty() &&
                    QFileInfo(paths[a]).absoluteFilePath() == QFileInfo(paths[b]).absoluteFilePath()) {
                    problem = QStringLiteral("%1 is named for two outputs").arg(paths[a]);
                    break;
                }
            }
        }
    }
    if (!problem.isEmpty()) {
        fail(kCommand, problem);
        return std::nullopt;
    }
    return o;
}

// Writes every output beside its final name, flushed and checked, then
// renames them into place; on any failure nothing new is left.
bool writeAll(const std::vector<std::pair<QString, QByteArray>> &outputs, QString *error) {
    // Kept in the same order as outputs, since the second loop pairs them by index. The vector
    // owns the files, and a QTemporaryFile deletes itself when destroyed, so an early return in
    // this first loop clears away what was written so far.
    std::vector<std::unique_ptr<QTemporaryFile>> temps;
    for (const auto &[path, bytes] : outputs) {
        const QFileInfo info(path);
        // Created in the target's own folder, so that the later rename stays within one file
        // system and need not copy the data.
        auto temp = std::make_unique<QTemporaryFile>(
            info.absoluteDir().filePath(info.fileName() + QStringLiteral(".XXXXXX")));
        QString why;
        // When open fails, writeAllTo is not reached and why stays empty; the message then falls
        // back to the file's own error string.
        if (!temp->open() || !k73::writeAllTo(*temp, bytes, &why)) {
            *error = QStringLiteral("%1: %2").arg(path, why.isEmpty() ? temp->errorString() : why);
            return false;
        }
        // Closing can still flush buffered data, so the error state is looked at once more
        // afterwards, before any existing output is touched.
        temp->close();
        if (temp->error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: %2").arg(path, temp->errorString());
            return false;
        }
        temps.push_back(std::move(temp));
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const QString &path = outputs[i].first;
        // QFile's rename does not replace an existing file, so the old one has to go first. This
        // loop starts only after every temporary file has been written and closed.
        QFile::remove(path);
        if (!temps[i]->rename(path)) {
            *error = QStringLiteral("%1: %2").arg(path, temps[i]->errorString());
            return false;
        }
        // After the rename the object refers to the final name. Left on, automatic removal would
        // delete the finished output when temps is destroyed.
        temps[i]->setAutoRemove(false);
    }
    return true;
}

int refuse(const gtfs::Problem &why) {
    return fail(kCommand, why.text());
}

} // namespace

// Goes from options to feed, trip, fares and conversion, then builds every output in memory before
// writeAll touches the disk. Bad arguments return 2, a list of conversion problems returns 1, and
// warnings printed after the write leave the result at 0.
int runGtfs(const QStringList &args) {
    const auto options = parseOptions(args);
    if (!options)
        return 2;
    const Options &o = *options;

    gtfs::Problem why;
    // Stays open beyond readFeed, because the route's fares and the stop readings are read from it
    // further down.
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

    // Both branches below must leave tripId and routeId set: --route starts from the route and
    // picks a trip, --trip starts from the trip and takes its route.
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
        // The default choice, replaced below when --pattern is given. The empty check above is
        // needed before front() may be called.
        tripId = patterns.front().trips.front()->id;
        if (!o.pattern.isEmpty()) {
            // Text that is not a number and a number without a pattern both end with a null trip,
            // and so share one message that tells how many patterns there are.
            bool ok = false;
            const int k = o.pattern.toInt(&ok);
            const gtfs::Trip *trip = ok ? gtfs::patternTrip(*feed, routeId, k) : nullptr;
            if (!trip)
                return fail(kCommand, QStringLiteral("route %1 has no pattern %2 (it has %3; see --list)")
                                          .arg(routeId, o.pattern)
                                          .arg(patterns.size()));
            tripId = trip->id;
        }
    } else {
        const gtfs::Trip *trip = feed->trip(tripId);
        if (!trip)
            return refuse({QStringLiteral("trips.txt"), 0, QStringLiteral("no trip %1").arg(tripId)});
        routeId = trip->routeId;
    }

    const auto fares = gtfs::readRouteFares(*files, routeId, &why);
    if (!fares)
        return refuse(why);
    // Failures come back in two ways: why carries a single reason, problems the collected list.
    // With at most one entry the short form through why is enough; with two or more the whole list
    // is printed, and its heading says so when the list has reached kMaxProblems.
    std::vector<gtfs::Problem> problems;
    const auto conversion = gtfs::convertTrip(*feed, *fares, tripId, &why, &problems);
    if (!conversion) {
        if (problems.size() <= 1)
            return refuse(why);
        // Every problem of the route at once, so that it is mended in one go.
        QString text = QStringLiteral("faretool gtfs: route %1, trip %2: %3 problems%4\n")
                           .arg(routeId, tripId)
                           .arg(problems.size())
                           .arg(static_cast<int>(problems.size()) >= gtfs::kMaxProblems
                                    ? QStringLiteral(" (the first %1)").arg(gtfs::kMaxProblems)
                                    : QString());
        for (const gtfs::Problem &p : problems)
            text += QStringLiteral("  ") + p.text() + QLatin1Char('\n');
        err(text);
        return 1;
    }

    // Built before anything is written, so a failure here leaves the disk untouched. Rejected
    // readings do not stop the run; they are kept for a warning at the end.
    QByteArray readings;
    qsizetype readingCount = 0;
    QStringList rejectedReadings;
    if (!o.readings.isEmpty()) {
        const auto entries = gtfs::stopReadings(*files, *conversion, &why, &rejectedReadings);
        if (!entries)
            return refuse(why);
        readingCount = entries->size();
        QString head = QStringLiteral("# 停留所名の読み: route %1, trip %2").arg(routeId, tripId);
        if (!feed->publisher.isEmpty())
            head += QStringLiteral(", feed by ") + feed->publisher;
        readings = head.toUtf8() + '\n' + k73::ReadingDictionary(*entries).serialize();
    }

    QString error;
    // Encoding in memory first means that rows which cannot be encoded are reported before an
    // existing fare file is replaced.
    const auto fareBytes = k73::encodeFareFile(conversion->rows, &error);
    if (!fareBytes)
        return fail(kCommand, error);
    std::vector<std::pair<QString, QByteArray>> outputs{{o.output, *fareBytes}};
    // Kept in its own variable because the report below counts its lines after the write.
    const QByteArray tape =
        o.announcements.isEmpty() ? QByteArray() : gtfs::announcementFile(*feed, *conversion, o.opening);
    if (!o.announcements.isEmpty())
        outputs.emplace_back(o.announcements, tape);
    if (!o.readings.isEmpty())
        outputs.emplace_back(o.readings, readings);
    if (!writeAll(outputs, &error))
        return fail(kCommand, error);

    QString report = QStringLiteral("route %1, trip %2: %3 stops, ticket numbers 1 to %4 -> %5\n")
                         .arg(routeId, tripId)
                         .arg(conversion->rows.size())
                         .arg(conversion->lastTicket)
                         .arg(o.output);
    // The count is the number of CRLF line ends in the bytes, so it holds only while each
    // announcement takes exactly one line.
    if (!o.announcements.isEmpty())
        report += QStringLiteral("%1 announcements -> %2\n").arg(tape.count("\r\n")).arg(o.announcements);
    if (!o.readings.isEmpty())
        report += QStringLiteral("readings of %1 stop names -> %2\n").arg(readingCount).arg(o.readings);
    out(report);

    if (!rejectedReadings.isEmpty())
        err(QStringLiteral("faretool gtfs: warning: %1 readings are not kana and were left out (the speech "
                           "would drop or misread them):\n  %2\n")
                .arg(rejectedReadings.size())
                .arg(rejectedReadings.join(QStringLiteral("\n  "))));
    // The board's fare displays go four digits wide for such fares.
    const int highest = gtfs::highestFare(*conversion);
    // The higher limit is tested first so that only one warning appears: 999 gives none, 1000 to
    // 9999 the second, 10000 and above the first. The files are already written by then, with the
    // fares as converted.
    if (highest > 9999)
        err(QStringLiteral(
                "faretool gtfs: warning: fares up to %1 yen; not even the four-digit fare displays "
                "hold fares over 9999 yen, the board shows \"----\" for them\n")
                .arg(highest));
    else if (highest > 999)
        err(QStringLiteral("faretool gtfs: warning: fares up to %1 yen; the board's fare displays go four "
                           "digits wide for them (held at three digits they show \"---\")\n")
                .arg(highest));

    // The program finds a route's files by its number: N.hy3 and NTp.csv.
    bool numbered = false;
    // Only the success flag matters; the number is thrown away. completeBaseName cuts just the
    // last suffix, so "12.hy3" passes as 12 while "12.old.hy3" leaves "12.old" and brings the
    // note.
    QFileInfo(o.output).completeBaseName().toUInt(&numbered);
    if (!numbered)
        err(QStringLiteral("faretool gtfs: note: the program loads route N from N.hy3; name the file after "
                           "the route number you will type\n"));
    return 0;
}

} // namespace faretool
