// GTFS feeds packed as .zip, on any bytes: the archive reader of faretool gtfs.
//
// Properties:
//  - an archive that cannot be opened is refused with a reason;
//  - each feed file is either in the archive and read (or refused with a
//    reason that names it), or missing and refused with a reason; reading it
//    again gives the same answer;
//  - what is read splits into a table or is refused with a reason.

#include "fuzzcheck.h"
#include "fuzzfiles.h"

#include "gtfs/gtfs.h"

#include <QCoreApplication>

using namespace k73::gtfs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = k73::fuzz::inputFile(k73::fuzz::bytesOf(data, size), QStringLiteral("feed.zip"));
    Problem why;
    const std::unique_ptr<FeedFiles> feed = FeedFiles::open(path, &why);
    if (!feed) {
        K73_FUZZ_CHECK(!why.reason.isEmpty(), "a refused archive gives a reason");
        return 0;
    }
    for (const char *name : {"routes.txt", "trips.txt", "stops.txt", "stop_times.txt", "fare_rules.txt",
                             "fare_attributes.txt", "translations.txt", "feed_info.txt", "agency.txt"}) {
        const QString file = QString::fromLatin1(name);
        Problem readWhy;
        const std::optional<QByteArray> bytes = feed->read(file, &readWhy);
        if (!feed->contains(file))
            K73_FUZZ_CHECK(!bytes, "a missing file is not read");
        if (!bytes) {
            K73_FUZZ_CHECK(!readWhy.reason.isEmpty(), "a file not read gives a reason");
            continue;
        }
        Problem againWhy;
        K73_FUZZ_CHECK(feed->read(file, &againWhy) == bytes, "reading again gives the same bytes");
        Problem tableWhy;
        if (!parseTable(file, *bytes, &tableWhy))
            K73_FUZZ_CHECK(!tableWhy.reason.isEmpty(), "a refused file gives a reason");
    }
    return 0;
}
