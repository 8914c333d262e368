#pragma once
// Reading a GTFS-JP feed (標準的なバス情報フォーマット) and turning one trip of
// it into a fare table: the stops in travel order, a ticket number that goes
// up by one wherever the zone changes, and the fare from every ticket's
// boarding zone to every stop, taken from fare_rules.txt and
// fare_attributes.txt.
//
// A feed is a folder or a .zip archive. Only the feed's own files are read,
// by their fixed names: in a folder a file that is a link leading out of the
// folder is refused, in an archive nothing is ever extracted.
//
// The text files are UTF-8 with or without a byte order mark, with CR LF or LF
// line ends and quoted fields. Every refusal names the file, the line and the
// reason.

#include "platform/csv.h"

#include "fare/faretable.h"
#include "media/readingdictionary.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace k73::gtfs {

// Why a feed cannot be read or converted. line 0: the file as a whole; an
// empty file: the feed as a whole.
struct Problem {
    QString file;
    int line = 0;
    QString reason;

    // "stops.txt, line 12: reason", "stops.txt: reason" or "reason".
    QString text() const;
    // The same in Japanese ("stops.txt の 12 行目: …"), for the route
    // workshop; a reason given by the system (a damaged archive) stays as
    // the system words it.
    QString japaneseText() const;
};

// The files of a feed, read whole by name.
class FeedFiles {
  public:
    virtual ~FeedFiles() = default;
    // A folder, or a .zip archive (the files at its top or inside one folder).
    static std::unique_ptr<FeedFiles> open(const QString &path, Problem *why);
    // Files held in memory (tests, fuzzing).
    static std::unique_ptr<FeedFiles> inMemory(QHash<QString, QByteArray> files);

    virtual bool contains(const QString &name) const = 0;
    // The file's bytes; nothing (and *why set) when it is missing or cannot
    // be read.
    virtual std::optional<QByteArray> read(const QString &name, Problem *why) const = 0;
};

// One text file of the feed: its header and its records.
struct Table {
    QString file;
    QStringList header; // trimmed column names
    std::vector<CsvRecord> records;

    // Position of the column in every record; -1 when the file has none.
    int column(const QString &name) const;
    // The field of a record, empty when the record is shorter.
    static QString field(const CsvRecord &record, int column);
};

// Decodes and splits one file. Refuses text that is not UTF-8, a quote that
// is never closed and a file without a header line.
std::optional<Table> parseTable(const QString &file, const QByteArray &bytes, Problem *why);

struct Stop {
    QString id;
    QString name;
    QString zone;
    QString parentStation; // stop_id of the station a pole belongs to, or empty
    int line = 0;          // in stops.txt
};

struct StopTime {
    QString stopId;
    int sequence = 0;
    int line = 0; // in stop_times.txt
};

struct Trip {
    QString id;
    QString routeId;
    QString headsign;    // trip_headsign, may be empty
    QString directionId; // direction_id as written, may be empty
    QString serviceId;
    int line = 0; // in trips.txt
};

struct Route {
    QString id;
    QString shortName;
    QString longName;
};

// What the conversion and the route list need from a feed.
struct Feed {
    std::vector<Route> routes; // routes.txt order
    std::vector<Trip> trips;   // trips.txt order
    QHash<QString, Stop> stops;
    // Each trip's stops in stop_sequence order.
    QHash<QString, std::vector<StopTime>> stopTimes;
    QString publisher; // feed_info.txt: name and address, for the credits
    // calendar.txt: the days a service runs ("月火水木金", "土日"), when given.
    QHash<QString, QString> serviceDays;

    const Route *route(const QString &id) const;
    const Trip *trip(const QString &id) const;
    // The trips of a route, in trips.txt order.
    std::vector<const Trip *> tripsOf(const QString &routeId) const;
    // The name an announcement speaks for a stop: a pole named after its
    // station ("市役所前１番のりば" of the station "市役所前") is spoken as the
    // station.
    QString spokenName(const Stop &stop) const;

    // Filled by readFeed: trip and route positions by id.
    QHash<QString, qsizetype> tripIndex;
    QHash<QString, qsizetype> routeIndex;
    QHash<QString, std::vector<qsizetype>> tripsByRoute;
};

// Reads routes.txt, trips.txt, stops.txt, stop_times.txt (and feed_info.txt
// when present).
std::optional<Feed> readFeed(const FeedFiles &files, Problem *why);

// The trips of one route that run the same stops in the same order.
struct StopPattern {
    QStringList stopIds;
    std::vector<const Trip *> trips; // trips.txt order
};

// The patterns of a route: most stops first, then most trips, then the one
// whose first trip comes first in trips.txt. The first is the one a route
// conversion uses.
std::vector<StopPattern> stopPatterns(const Feed &feed, const QString &routeId);

// The route list: every route with its stop patterns, each numbered from 1
// (the number --pattern takes) with its headsign, direction and service.
QString listRoutes(const Feed &feed);

// The first trip of pattern `number` (1-based) of a route, or nothing.
const Trip *patternTrip(const Feed &feed, const QString &routeId, int number);

// One fare rule of a route: origin and destination zone (both empty for the
// route-wide rule) and its price. A rule without route_id holds for every
// route that has no rule of its own for the same zones.
struct FareRule {
    QString origin;
    QString destination;
    int price = 0;
    int line = 0; // in fare_rules.txt
};

// The fare rules of one route, keyed by origin and destination zone.
class RouteFares {
  public:
    const FareRule *find(const QString &origin, const QString &destination) const;
    const FareRule *routeWide() const { return find(QString(), QString()); }
    bool isEmpty() const { return rules_.isEmpty(); }
    int lowestPrice() const;
    // True when any rule names an origin or a destination zone.
    bool byZone() const;

    // Adds a rule; refuses a second rule for the same zones with another price.
    bool add(const FareRule &rule, Problem *why);

  private:
    QHash<QString, FareRule> rules_;
};

// Reads the rules of one route from fare_rules.txt with their prices from
// fare_attributes.txt, with the rules that name no route. Rules that name a
// contained zone (contains_id) are left out. Refuses a fare_id given twice in
// fare_attributes.txt, a price that is not a whole number of yen from 0 to
// 32767 and a rule whose fare_id has no price.
std::optional<RouteFares> readRouteFares(const FeedFiles &files, const QString &routeId, Problem *why);

// One trip turned into fare-table rows.
struct Conversion {
    QString routeId;
    QString tripId;
    std::vector<const Stop *> stops; // travel order
    std::vector<k73::FareRow> rows;
    int lastTicket = 0;
};

// At most this many problems of one conversion are reported.
constexpr int kMaxProblems = 50;

// Converts a trip (see the top of this file). Refuses more than 301 stops or
// 150 ticket numbers, fewer than two stops, a stop unknown to stops.txt, a
// name that code page 932 cannot hold, stops without a zone where the fares
// are by zone, and a fare no rule gives. *why gets the first problem; *all,
// when given, every problem found (up to kMaxProblems), so that a feed can be
// mended in one go.
std::optional<Conversion> convertTrip(const Feed &feed, const RouteFares &fares, const QString &tripId,
                                      Problem *why, std::vector<Problem> *all = nullptr);

// The highest fare of a conversion, in yen.
int highestFare(const Conversion &conversion);

// The announcement file for a converted trip: "次は、<stop>です。",1,1 for every
// stop after the first and "次は終点、<stop>です。",1,1 for the last, code page
// 932, CR LF. With `opening`, a first line "この バスは <headsign>行きです。",0,0
// (no step, no sound) where the trip has a headsign.
QByteArray announcementFile(const Feed &feed, const Conversion &conversion, bool opening = false);

// The ja-Hrkt readings of the trip's stop names from translations.txt (in
// the older trans_id,lang,translation layout or the newer table_name,
// field_name,language,… one), in travel order, each name once. Stops without
// a reading are left out, and so are readings that are not kana (katakana or
// hiragana with ー and ・ only): those go to *rejected as "name: reading".
std::optional<QList<k73::ReadingEntry>> stopReadings(const FeedFiles &files, const Conversion &conversion,
                                                     Problem *why, QStringList *rejected = nullptr);

// True for a reading the speech can use as it is: kana, ー and ・ only.
bool isKanaReading(const QString &reading);

} // namespace k73::gtfs
