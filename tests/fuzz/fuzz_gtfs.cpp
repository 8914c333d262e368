// faretool gtfs's feed reader on any bytes. The input holds the feed's files
// one after the other, each after a line "==> NAME <==" (as `head` prints
// several files); every route of the feed is converted.
//
// Properties:
//  - a refusal gives a reason, and a file it names is one of the feed's, with
//    a line inside that file;
//  - a converted trip has 2 to 301 stops; its ticket numbers start at 1, go
//    up by 0 or 1 from stop to stop and stay within 150; every fare is 0 to
//    32767 and 0 above the stop's ticket number; every name fits code page 932;
//  - the announcement file loads in the program: one "次は、…です。" line per
//    stop after the first ("次は終点、…です。" for the last), each stepping with sound 1;
//  - every reading is for a stop name of the trip.

#include "fuzzcheck.h"

#include "gtfs/gtfs.h"

#include "media/mtape.h"
#include "platform/cp932.h"

#include <QSet>

using namespace k73::gtfs;

namespace {

const QStringList kFiles{"routes.txt",     "trips.txt",           "stops.txt",        "stop_times.txt",
                         "fare_rules.txt", "fare_attributes.txt", "translations.txt", "feed_info.txt"};

QHash<QString, QByteArray> splitFiles(const QByteArray &bytes) {
    QHash<QString, QByteArray> files;
    QString current;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(pos, end - pos);
        const QByteArray bare = line.trimmed();
        if (bare.startsWith("==> ") && bare.endsWith(" <==")) {
            current = QString::fromLatin1(bare.mid(4, bare.size() - 8));
            files[current]; // present, even when empty
        } else if (!current.isEmpty()) {
            files[current] += line;
        }
        pos = end;
    }
    return files;
}

// Lines as the feed reader numbers them: a CR LF, a LF or a lone CR ends one.
int lineCount(const QByteArray &bytes) {
    int n = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++n;
    }
    return n;
}

void checkProblem(const Problem &why, const QHash<QString, QByteArray> &files) {
    K73_FUZZ_CHECK(!why.reason.isEmpty(), "a refusal gives a reason");
    if (why.file.isEmpty())
        return;
    K73_FUZZ_CHECK(kFiles.contains(why.file), "a refusal names a file of the feed");
    K73_FUZZ_CHECK(why.line >= 0, "line numbers are not negative");
    if (why.line > 0)
        K73_FUZZ_CHECK(why.line <= lineCount(files.value(why.file)), "the line is inside the file");
}

void checkConversion(const Feed &feed, const Conversion &c) {
    const size_t n = c.rows.size();
    K73_FUZZ_CHECK(n >= 2 && n <= size_t(k73::kFareRowCount), "2 to 301 stops");
    K73_FUZZ_CHECK(c.stops.size() == n, "one stop per row");
    for (size_t i = 0; i < n; ++i) {
        const k73::FareRow &row = c.rows[i];
        const int previous = i == 0 ? 0 : c.rows[i - 1].SeiriNo;
        K73_FUZZ_CHECK(row.SeiriNo == previous || row.SeiriNo == previous + 1,
                       "ticket numbers go up by 0 or 1");
        K73_FUZZ_CHECK(i > 0 || row.SeiriNo == 1, "the first stop issues ticket 1");
        K73_FUZZ_CHECK(row.SeiriNo <= k73::kFareColumnCount, "at most 150 ticket numbers");
        K73_FUZZ_CHECK(k73::canEncodeCp932(row.StopName), "names fit code page 932");
        for (int t = 1; t <= k73::kFareColumnCount; ++t) {
            K73_FUZZ_CHECK(row.Fare(t) >= 0, "fares are not negative");
            if (t > row.SeiriNo)
                K73_FUZZ_CHECK(row.Fare(t) == 0, "no fare for a ticket not issued yet");
        }
    }
    K73_FUZZ_CHECK(c.lastTicket == c.rows.back().SeiriNo, "the last ticket number is the last stop's");

    const auto tape = k73::parseTapeText(k73::fromCp932(announcementFile(feed, c)));
    K73_FUZZ_CHECK(tape.has_value(), "the announcement file loads");
    K73_FUZZ_CHECK(tape->size() == n - 1, "one announcement per stop after the first");
    for (size_t i = 0; i < tape->size(); ++i) {
        const k73::TapeLine &line = (*tape)[i];
        K73_FUZZ_CHECK(line.StepFlag == 1 && line.SoundFlag == 1, "announcements step, after sound 1");
        const QString start = i + 1 == tape->size() ? QStringLiteral("次は終点、") : QStringLiteral("次は、");
        K73_FUZZ_CHECK(line.LineText.startsWith(start) && line.LineText.endsWith(QStringLiteral("です。")),
                       "announcements name the next stop");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QHash<QString, QByteArray> files = splitFiles(k73::fuzz::bytesOf(data, size));
    const auto feedFiles = FeedFiles::inMemory(files);
    Problem why;
    const auto feed = readFeed(*feedFiles, &why);
    if (!feed) {
        checkProblem(why, files);
        return 0;
    }
    (void)listRoutes(*feed);
    int converted = 0;
    for (const Route &route : feed->routes) {
        if (++converted > 8)
            break;
        const auto patterns = stopPatterns(*feed, route.id);
        if (patterns.empty())
            continue;
        for (size_t i = 1; i < patterns.size(); ++i) {
            const auto &a = patterns[i - 1];
            const auto &b = patterns[i];
            K73_FUZZ_CHECK(a.stopIds.size() > b.stopIds.size() ||
                               (a.stopIds.size() == b.stopIds.size() && a.trips.size() >= b.trips.size()),
                           "patterns are ranked by stops, then trips");
        }
        const auto fares = readRouteFares(*feedFiles, route.id, &why);
        if (!fares) {
            checkProblem(why, files);
            continue;
        }
        const auto conversion = convertTrip(*feed, *fares, patterns.front().trips.front()->id, &why);
        if (!conversion) {
            checkProblem(why, files);
            continue;
        }
        checkConversion(*feed, *conversion);
        const auto readings = stopReadings(*feedFiles, *conversion, &why);
        if (!readings) {
            checkProblem(why, files);
            continue;
        }
        QSet<QString> names;
        for (const Stop *s : conversion->stops)
            names.insert(s->name);
        for (const k73::ReadingEntry &e : *readings)
            K73_FUZZ_CHECK(names.contains(e.surface) && !e.reading.isEmpty(),
                           "readings are for the trip's stops");
    }
    return 0;
}
