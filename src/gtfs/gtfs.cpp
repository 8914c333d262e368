/*
 * Reads a GTFS feed from a folder, a zip archive or memory and turns one trip into fare-table
 * rows, stop announcements and kana readings. FeedFiles gives whole files as bytes; these are
 * decoded, split into CSV records and linked by readFeed into a Feed. readRouteFares gathers a
 * route's prices, and convertTrip joins them with the trip's stops into a Conversion, which
 * announcementFile and stopReadings then use. A Conversion points at stops inside the Feed, so the
 * Feed must outlive it unchanged. Failures come back as a Problem whose English reason is also the
 * key to its Japanese text.
 */
#include "gtfs/gtfs.h"

#include "media/reading.h"
#include "platform/cp932.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <zip.h>

#include <algorithm>
#include <limits>

namespace k73::gtfs {

namespace {

// A feed's text files are read whole; anything bigger than this is not a
// timetable.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// The same constants serve to look a file up and to name it in a Problem. Lookup by these names in
// an archive or in memory is exact, upper and lower case included.
const QString kStops = QStringLiteral("stops.txt");
const QString kStopTimes = QStringLiteral("stop_times.txt");
const QString kTrips = QStringLiteral("trips.txt");
const QString kRoutes = QStringLiteral("routes.txt");
const QString kFareRules = QStringLiteral("fare_rules.txt");
const QString kFareAttributes = QStringLiteral("fare_attributes.txt");
const QString kTranslations = QStringLiteral("translations.txt");
const QString kFeedInfo = QStringLiteral("feed_info.txt");
const QString kCalendar = QStringLiteral("calendar.txt");

bool fail(Problem *why, const QString &file, int line, const QString &reason) {
    if (why)
        *why = Problem{file, line, reason};
    return false;
}

QString missingFile(const QString &name) {
    return QStringLiteral("the feed has no %1").arg(name);
}

// Serves a feed lying in a folder. The root must be canonical, with links resolved, because read()
// compares it as text with the canonical path of each file; FeedFiles::open passes it in that
// form.
class FolderFiles : public FeedFiles {
  public:
    explicit FolderFiles(QString root) : root_(std::move(root)) {}

    // Tells only that something of that name exists; read() may still refuse it, for example when
    // it is a folder or a link that leads out of the feed.
    bool contains(const QString &name) const override {
        return QFileInfo::exists(QDir(root_).filePath(name));
    }

    std::optional<QByteArray> read(const QString &name, Problem *why) const override {
        const QFileInfo info(QDir(root_).filePath(name));
        if (!info.exists()) {
            fail(why, name, 0, missingFile(name));
            return std::nullopt;
        }
        // A link may point anywhere; only what lies inside the feed is read.
        const QString real = info.canonicalFilePath();
        // The slash matters: without it a root of /feeds/a would also accept /feeds/ab/stops.txt.
        // canonicalFilePath is empty when the path cannot be resolved, and that is refused as
        // well.
        if (real.isEmpty() || !real.startsWith(root_ + QLatin1Char('/'))) {
            fail(why, name, 0, QStringLiteral("leads out of the feed folder; not read"));
            return std::nullopt;
        }
        if (!QFileInfo(real).isFile()) {
            fail(why, name, 0, QStringLiteral("not a file"));
            return std::nullopt;
        }
        // Checked before the file is opened, so that an oversized file is refused without being
        // loaded into memory.
        if (info.size() > kMaxFileBytes) {
            fail(why, name, 0, QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
            return std::nullopt;
        }
        QFile file(real);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(why, name, 0, file.errorString());
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        // readAll has no way to report an error in its result: a read that breaks off just gives
        // fewer bytes. Without this check a cut-off file would pass for a shorter timetable.
        if (file.error() != QFileDevice::NoError) {
            fail(why, name, 0, file.errorString());
            return std::nullopt;
        }
        return bytes;
    }

  private:
    QString root_; // canonical
};

// Serves a feed inside a zip archive. It owns the open archive and a map from feed file name to
// entry index, which openZip has already freed of any enclosing folder, so both methods work with
// plain names such as stops.txt.
class ZipFiles : public FeedFiles {
  public:
    ZipFiles(zip_t *archive, QHash<QString, zip_uint64_t> entries)
        : archive_(archive), entries_(std::move(entries)) {}
    // Closes the archive without writing anything back, as it is only read here.
    ~ZipFiles() override { zip_discard(archive_); }
    // A copy would hold the same archive pointer, and the two destructors would release it twice.
    ZipFiles(const ZipFiles &) = delete;
    ZipFiles &operator=(const ZipFiles &) = delete;

    bool contains(const QString &name) const override { return entries_.contains(name); }

    std::optional<QByteArray> read(const QString &name, Problem *why) const override {
        const auto it = entries_.constFind(name);
        if (it == entries_.constEnd()) {
            fail(why, name, 0, missingFile(name));
            return std::nullopt;
        }
        // Opened by index rather than by name, since the entry's name in the archive may carry a
        // folder in front that the key in entries_ does not have.
        zip_file_t *member = zip_fopen_index(archive_, *it, 0);
        if (!member) {
            fail(why, name, 0, QString::fromLocal8Bit(zip_strerror(archive_)));
            return std::nullopt;
        }
        // The sizes in the archive's directory are not trusted: read in
        // chunks up to the limit.
        QByteArray bytes;
        char chunk[65536];
        // Runs until zip_fread returns 0 for the end of the entry or a negative number for an
        // error. Each way out of the loop closes the member: the two refusals do it themselves,
        // the normal end does it after the loop.
        for (;;) {
            const zip_int64_t n = zip_fread(member, chunk, sizeof chunk);
            if (n < 0) {
                fail(why, name, 0, QString::fromLocal8Bit(zip_file_strerror(member)));
                zip_fclose(member);
                return std::nullopt;
            }
            if (n == 0)
                break;
            // Tested before the chunk is added, so bytes never grows past the limit, whatever the
            // entry unpacks to.
            if (bytes.size() + n > kMaxFileBytes) {
                fail(why, name, 0, QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
                zip_fclose(member);
                return std::nullopt;
            }
            bytes.append(chunk, static_cast<qsizetype>(n));
        }
        zip_fclose(member);
        return bytes;
    }

  private:
    zip_t *archive_;
    QHash<QString, zip_uint64_t> entries_; // feed file name -> entry
};

// Serves files that are already in memory, keyed by feed file name. There is no size limit here,
// because nothing has to be loaded.
class MemoryFiles : public FeedFiles {
  public:
    explicit MemoryFiles(QHash<QString, QByteArray> files) : files_(std::move(files)) {}
    bool contains(const QString &name) const override { return files_.contains(name); }
    std::optional<QByteArray> read(const QString &name, Problem *why) const override {
        const auto it = files_.constFind(name);
        if (it == files_.constEnd()) {
            fail(why, name, 0, missingFile(name));
            return std::nullopt;
        }
        return *it;
    }

  private:
    QHash<QString, QByteArray> files_;
};

// Opens the archive and works out where in it the feed stands. On success the returned object
// takes over the archive; on failure why carries the path and libzip's own message, and the result
// is null.
std::unique_ptr<FeedFiles> openZip(const QString &path, Problem *why) {
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        // The archive pointer is null here, so the message cannot be asked of it; it is made from
        // the bare error code, through an error object that needs its own release.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        fail(why, QString(), 0,
             QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(zip_error_strerror(&error))));
        zip_error_fini(&error);
        return nullptr;
    }
    // The feed's files stand at the top of the archive, or all inside one
    // folder (an archive made from the feed's folder).
    QHash<QString, zip_uint64_t> top;
    QHash<QString, QHash<QString, zip_uint64_t>> inFolder;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Sorts entries by depth. "stops.txt" has one part and goes to top, "feed/stops.txt" has two
    // and goes to inFolder["feed"], the folder entry "feed/" has an empty second part and is
    // passed over, and "a/b/stops.txt" has three and is ignored.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        const QStringList parts = name.split(QLatin1Char('/'));
        if (parts.size() == 1)
            top.insert(name, static_cast<zip_uint64_t>(i));
        else if (parts.size() == 2 && !parts[1].isEmpty())
            inFolder[parts[0]].insert(parts[1], static_cast<zip_uint64_t>(i));
    }
    // stops.txt marks where the feed is, as readFeed cannot do without it. A feed at the top of
    // the archive wins over one in a folder.
    if (!top.contains(kStops)) {
        QStringList folders;
        for (auto it = inFolder.cbegin(); it != inFolder.cend(); ++it) {
            if (it->contains(kStops))
                folders << it.key();
        }
        // With stops.txt in two or more folders no choice is made: top stays as it is, and the
        // feed is refused later, when a required file is asked for and not found.
        if (folders.size() == 1)
            top = inFolder.value(folders.front());
    }
    return std::make_unique<ZipFiles>(archive, std::move(top));
}

// The 1-based line of the first byte sequence that is not UTF-8.
int firstBadUtf8Line(const QByteArray &bytes) {
    // Splitting the raw bytes is sound because the byte of a line feed never occurs inside a
    // longer UTF-8 sequence. The line count therefore agrees with the one a text editor shows for
    // files with such line ends.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A fresh stateless decoder for each line keeps an error from carrying over, and a
        // sequence cut short by the end of the line counts as an error too. The result is 0 when
        // each line decodes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)utf8(lines[i]);
        if (utf8.hasError())
            return static_cast<int>(i + 1);
    }
    return 0;
}

// The table of a required file with its required columns.
std::optional<Table> requiredTable(const FeedFiles &files, const QString &name, const QStringList &columns,
                                   Problem *why) {
    // Three things can refuse a file here, and each has already filled why: reading it, parsing
    // it, and a missing column. Optional columns are not checked; callers ask for them with
    // column() and get -1 if they are absent.
    const auto bytes = files.read(name, why);
    if (!bytes)
        return std::nullopt;
    auto table = parseTable(name, *bytes, why);
    if (!table)
        return std::nullopt;
    for (const QString &c : columns) {
        if (table->column(c) < 0) {
            fail(why, name, 1, QStringLiteral("no column %1").arg(c));
            return std::nullopt;
        }
    }
    return table;
}

// Accepts ASCII digits only, with spaces around them: " 12 " gives 12, while "-1", "+5", "1.0" and
// the empty string give nothing.
std::optional<int> parseNonNegative(const QString &text) {
    const QString t = text.trimmed();
    // Nine digits at most, so the largest value is 999999999, which fits an int, and toInt below
    // cannot overflow.
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return t.toInt();
}

// A price in yen: a whole number, written with or without a zero fraction
// ("160", "160.0").
std::optional<qint64> parsePrice(const QString &text) {
    QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // What follows the first point may hold zeros only: "160.00" and "160." give 160, "160.5"
        // is refused, and so is "1.0.0", whose fraction "0.0" contains a point.
        const QString fraction = t.mid(dot + 1);
        for (const QChar c : fraction) {
            if (c != QLatin1Char('0'))
                return std::nullopt;
        }
        t.truncate(dot);
    }
    // ".0" is left empty by the cut above and refused here. Twelve digits always fit a qint64; the
    // much lower limit of the fare file is checked in readRouteFares, so that it can be reported
    // with its own reason.
    if (t.isEmpty() || t.size() > 12)
        return std::nullopt;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return t.toLongLong();
}

// Records an id at its line; refuses one that was given before.
bool firstTime(QHash<QString, int> &seen, const QString &file, const QString &column, const QString &id,
               int line, Problem *why) {
    // The caller keeps one map for each file. It holds the line of the first occurrence, so that
    // the refusal can point at both lines.
    const auto it = seen.constFind(id);
    if (it != seen.constEnd())
        return fail(why, file, line,
                    QStringLiteral("%1 %2 given twice (also on line %3)").arg(column, id).arg(*it));
    seen.insert(id, line);
    return true;
}

// The unit separator between the ids keeps pairs apart that would run together without it: zones
// "1" and "12" against "11" and "2" would otherwise both give "112". An empty zone is a valid half
// of the key, which is how a rule without zones is stored.
QString zoneKey(const QString &origin, const QString &destination) {
    return origin + QChar(0x1F) + destination;
}

// The "(none)" written here is looked for by japaneseZones, so the two must stay the same.
QString zoneName(const QString &zone) {
    return zone.isEmpty() ? QStringLiteral("(none)") : zone;
}

} // namespace

namespace {

// The reasons of the refusals above in Japanese, %1 … standing for the same
// parts in both.
struct Wording {
    // Both strings hold numbered parts with the same meaning, though the Japanese may use them in
    // another order, as in the stop_sequence wording, where the trip comes first.
    const char *english;
    const char *japanese;
};
// The English side must match, word for word, the reasons given to fail() and note() in this file,
// after their parts are filled in. A reason reworded there but not here is shown in English even
// in the Japanese text. Where the code fills in "stop has" or "stops have" there is a row for
// each.
constexpr Wording kJapanese[] = {
    {"the feed has no %1", "フィードに %1 がありません"},
    {"%1: no such folder or file", "%1: そのようなフォルダーもファイルもありません"},
    {"%1: the folder cannot be read", "%1: フォルダーを読めません"},
    {"leads out of the feed folder; not read", "フィードのフォルダーの外を指すリンクなので読みません"},
    {"not a file", "ファイルではありません"},
    {"larger than %1 bytes", "%1 バイトを超えています"},
    {"not UTF-8 text", "UTF-8 のテキストではありません"},
    {"a quoted field is never closed", "引用符で始まる値が閉じられていません"},
    {"empty: no header line", "空です（見出し行がありません）"},
    {"no column %1", "列 %1 がありません"},
    {"%1 %2 given twice (also on line %3)", "%1 %2 が二度あります（%3 行目にも）"},
    {"fare_id %1 given twice (also on line %2)", "fare_id %1 が二度あります（%2 行目にも）"},
    {"stop_sequence \"%1\" is not a whole number", "stop_sequence「%1」は整数ではありません"},
    {"stop_sequence %1 of trip %2 given twice (also on line %3)",
     "便 %2 の stop_sequence %1 が二度あります（%3 行目にも）"},
    {"fare_id %1 has no price in %2", "fare_id %1 の運賃が %2 にありません"},
    {"the price \"%1\" of fare_id %2 is not a whole number of yen",
     "fare_id %2 の運賃「%1」は円の整数ではありません"},
    {"the price %1 of fare_id %2 is above 32767 yen, more than a fare file holds",
     "fare_id %2 の運賃 %1 円は 32767 円を超え、運賃ファイルに入りません"},
    {"a second rule from zone %1 to zone %2 with another price (%3 yen here, %4 yen on line %5)",
     "ゾーン %1 からゾーン %2 への規則が別の運賃でもう一つあります（ここは %3 円、%5 行目は %4 円）"},
    {"no trip %1", "便 %1 がありません"},
    {"no route %1", "系統 %1 がありません"},
    {"route %1 has no trips", "系統 %1 には便がありません"},
    {"trip %1 has more than %2 stops, more than a fare file holds",
     "便 %1 は停留所が %2 を超え、運賃ファイルに入りません"},
    {"trip %1 has fewer than two stops", "便 %1 は停留所が二つより少なくなっています"},
    {"no fare rule for route %1", "系統 %1 の運賃の規則がありません"},
    {"stop_id %1 is not in %2", "stop_id %1 が %2 にありません"},
    {"the stop name \"%1\" holds characters that code page 932 cannot store",
     "停留所名「%1」にはシフトJIS（コードページ932）で書けない文字があります"},
    {"the fares of route %1 are by zone, but %2 stop has no zone_id: %3",
     "系統 %1 の運賃はゾーン制ですが、zone_id のない停留所が %2 つあります: %3"},
    {"the fares of route %1 are by zone, but %2 stops have no zone_id: %3",
     "系統 %1 の運賃はゾーン制ですが、zone_id のない停留所が %2 つあります: %3"},
    {"trip %1 needs more than %2 ticket numbers (its zone changes too often)",
     "便 %1 には整理券番号が %2 より多く要ります（ゾーンが変わりすぎます）"},
    {"no fare rule for route %1 from %2 to %3", "系統 %1 の %2 から %3 への運賃の規則がありません"},
};

// "zone A (中央駅)" in a reason: "ゾーン A（中央駅）".
QString japaneseZones(QString text) {
    // The pattern expects the form that zoneWithStop in convertTrip writes. A stop without a zone,
    // "zone (none) (港)", first becomes "ゾーン (none)（港）" and then, by the replacement below, "ゾーン
    // （なし）（港）". Text without zones passes unchanged.
    static const QRegularExpression zone(QStringLiteral("zone (\\S+) \\(([^)]*)\\)"));
    text.replace(zone, QStringLiteral("ゾーン \\1（\\2）"));
    return text.replace(QStringLiteral("(none)"), QStringLiteral("（なし）"));
}

// Turns a finished English reason back into its wording and parts, then puts the parts into the
// Japanese wording. Problems thus need to carry the English text alone.
QString japaneseReason(const QString &reason) {
    // The longest wording first, so that "no fare rule for route %1" does not
    // take the reason that names the zones too.
    static const std::vector<Wording> byLength = [] {
        // Sorted once and kept. The sort is stable, so wordings of equal length are tried in the
        // order of the table.
        std::vector<Wording> v(std::begin(kJapanese), std::end(kJapanese));
        std::stable_sort(v.begin(), v.end(), [](const Wording &a, const Wording &b) {
            return qstrlen(a.english) > qstrlen(b.english);
        });
        return v;
    }();
    for (const Wording &w : byLength) {
        // The English wording as a pattern: its %N parts match anything.
        const QString english = QString::fromUtf8(w.english);
        QString pattern = QStringLiteral("^");
        // Holds the number of the English part behind each capture: the first capture belongs to
        // order[0], and so on. This lets a wording use its numbers in any order.
        QList<int> order;
        static const QRegularExpression part(QStringLiteral("%(\\d)"));
        qsizetype at = 0;
        for (auto it = part.globalMatch(english); it.hasNext();) {
            // Takes the fixed text before each part literally, so brackets and points in it lose
            // their meaning as pattern signs, and adds a capture for the part. With "no column %1"
            // the reason "no column stop_id" gives the capture "stop_id".
            const auto m = it.next();
            pattern +=
                QRegularExpression::escape(english.mid(at, m.capturedStart() - at)) + QStringLiteral("(.*?)");
            order << m.captured(1).toInt();
            at = m.capturedEnd();
        }
        // The end mark makes the whole reason match. Without it the last capture, which takes as
        // little as it can, would stay empty.
        pattern += QRegularExpression::escape(english.mid(at)) + QStringLiteral("$");
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(reason);
        if (!m.hasMatch())
            continue;
        QString out = QString::fromUtf8(w.japanese);
        // Ten places, so that the digit of a part can be used directly as an index; place 0 is not
        // used.
        QStringList values(10);
        for (qsizetype i = 0; i < order.size(); ++i)
            values[order[i]] = japaneseZones(m.captured(static_cast<int>(i) + 1));
        // The inner text becomes "%9" down to "%1". Numbers that the Japanese wording does not
        // contain replace nothing.
        for (int n = 9; n >= 1; --n)
            out.replace(QStringLiteral("%%1").arg(n), values[n]);
        return out + QStringLiteral("。");
    }
    // No wording matched, as with messages that come from the system or from libzip; these are
    // shown as they are.
    return reason;
}

} // namespace

QString Problem::japaneseText() const {
    const QString why = japaneseReason(reason);
    if (file.isEmpty())
        return why;
    if (line > 0)
        return QStringLiteral("%1 の %2 行目: %3").arg(file).arg(line).arg(why);
    return QStringLiteral("%1: %2").arg(file, why);
}

QString Problem::text() const {
    if (file.isEmpty())
        return reason;
    // Line numbers count from 1, so 0 means that no line is named.
    if (line > 0)
        return QStringLiteral("%1, line %2: %3").arg(file).arg(line).arg(reason);
    return QStringLiteral("%1: %2").arg(file, reason);
}

std::unique_ptr<FeedFiles> FeedFiles::open(const QString &path, Problem *why) {
    const QFileInfo info(path);
    if (info.isDir()) {
        // The canonical form is what FolderFiles needs for its comparison. It is resolved once
        // here, so a link as the feed folder itself is allowed.
        const QString root = info.canonicalFilePath();
        if (root.isEmpty()) {
            fail(why, QString(), 0, QStringLiteral("%1: the folder cannot be read").arg(path));
            return nullptr;
        }
        return std::make_unique<FolderFiles>(root);
    }
    if (!info.exists()) {
        fail(why, QString(), 0, QStringLiteral("%1: no such folder or file").arg(path));
        return nullptr;
    }
    // Whatever exists and is not a folder is tried as a zip archive; another kind of file is
    // refused there with libzip's message.
    return openZip(path, why);
}

std::unique_ptr<FeedFiles> FeedFiles::inMemory(QHash<QString, QByteArray> files) {
    return std::make_unique<MemoryFiles>(std::move(files));
}

// Gives -1 for a column that is not in the header. The comparison is exact, but parseTable has
// already trimmed the header names.
int Table::column(const QString &name) const {
    return static_cast<int>(header.indexOf(name));
}

// Makes optional columns painless: a column of -1 and a record too short to reach the column both
// give an empty string, so readers need no checks of their own.
QString Table::field(const CsvRecord &record, int column) {
    return column >= 0 ? record.fields.value(column) : QString();
}

namespace {

// A text file's characters: UTF-8 with or without a byte order mark.
std::optional<QString> decodeText(const QString &file, const QByteArray &bytes, Problem *why) {
    QByteArrayView body(bytes);
    // The mark has to go before decoding, or it could end up in front of the first column name,
    // which would then not be found. It contains no line feed, so line numbers are unaffected by
    // its removal.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    if (utf8.hasError()) {
        // The second, line-by-line decoding is done only after a failure, so a good file is
        // decoded once.
        fail(why, file, firstBadUtf8Line(body.toByteArray()), QStringLiteral("not UTF-8 text"));
        return std::nullopt;
    }
    return text;
}

bool isBlankRecord(const CsvRecord &record) {
    // A record with no fields counts as blank, and so does one such as " , ,", where each field is
    // empty or spaces.
    return std::all_of(record.fields.cbegin(), record.fields.cend(),
                       [](const QString &f) { return f.trimmed().isEmpty(); });
}

} // namespace

// Turns a file's bytes into a header and its records. The first record that is not blank is the
// header, later blank ones are dropped, and values keep their spaces, so a reader that wants them
// trimmed must do it. A file with a header and no records is accepted as an empty table.
std::optional<Table> parseTable(const QString &file, const QByteArray &bytes, Problem *why) {
    const auto decoded = decodeText(file, bytes, why);
    if (!decoded)
        return std::nullopt;
    const QString &text = *decoded;
    QString error;
    int errorLine = 0;
    auto records = parseCsv(text, &error, &errorLine);
    if (!records) {
        fail(why, file, errorLine, QStringLiteral("a quoted field is never closed"));
        return std::nullopt;
    }
    Table table;
    table.file = file;
    bool first = true;
    for (CsvRecord &record : *records) {
        if (isBlankRecord(record))
            continue;
        if (first) {
            for (const QString &name : record.fields)
                table.header << name.trimmed();
            first = false;
            continue;
        }
        table.records.push_back(std::move(record));
    }
    // Still set only when no record other than blank ones was met, so there is no header to work
    // with.
    if (first) {
        fail(why, file, 0, QStringLiteral("empty: no header line"));
        return std::nullopt;
    }
    return table;
}

const Route *Feed::route(const QString &id) const {
    const auto it = routeIndex.constFind(id);
    // The index stores positions, not pointers, because readFeed fills it while the vector still
    // grows and may move its elements. The pointer returned here points into the Feed and holds
    // only as long as routes is not changed.
    return it == routeIndex.constEnd() ? nullptr : &routes[static_cast<size_t>(*it)];
}

const Trip *Feed::trip(const QString &id) const {
    const auto it = tripIndex.constFind(id);
    return it == tripIndex.constEnd() ? nullptr : &trips[static_cast<size_t>(*it)];
}

// Gives the trips in the order of trips.txt, as pointers into the Feed; a route that is unknown or
// has no trips gives an empty list. stopPatterns relies on this order when it breaks ties.
std::vector<const Trip *> Feed::tripsOf(const QString &routeId) const {
    std::vector<const Trip *> out;
    const auto it = tripsByRoute.constFind(routeId);
    if (it == tripsByRoute.constEnd())
        return out;
    out.reserve(it->size());
    for (const qsizetype i : *it)
        out.push_back(&trips[static_cast<size_t>(i)]);
    return out;
}

// The name to say for a stop: that of its parent station if the stop's own name begins with it and
// goes on. "中央駅1番のりば" with the parent "中央駅" is spoken as "中央駅". In other cases, including a parent
// that is not in the feed, it is the stop's own name. The result is thus always the stop's name or
// its beginning.
QString Feed::spokenName(const Stop &stop) const {
    if (stop.parentStation.isEmpty())
        return stop.name;
    const auto parent = stops.constFind(stop.parentStation);
    if (parent == stops.constEnd())
        return stop.name;
    const QString station = parent->name.trimmed();
    if (station.isEmpty() || station.size() >= stop.name.size() || !stop.name.startsWith(station))
        return stop.name;
    return station;
}

// Reads routes, trips, stops and stop times, all required, then feed_info and calendar, which may
// be absent or broken. The first problem in a required file ends the reading. Stops must come
// before stop times, whose ids are shared with them. References between the files are not checked
// here: convertTrip looks at the stops of the one trip it converts.
std::optional<Feed> readFeed(const FeedFiles &files, Problem *why) {
    Feed feed;

    const auto routes = requiredTable(files, kRoutes, {QStringLiteral("route_id")}, why);
    if (!routes)
        return std::nullopt;
    {
        const int id = routes->column(QStringLiteral("route_id"));
        const int shortName = routes->column(QStringLiteral("route_short_name"));
        const int longName = routes->column(QStringLiteral("route_long_name"));
        QHash<QString, int> seen;
        for (const CsvRecord &r : routes->records) {
            Route route{Table::field(r, id), Table::field(r, shortName), Table::field(r, longName)};
            if (!firstTime(seen, kRoutes, QStringLiteral("route_id"), route.id, r.line, why))
                return std::nullopt;
            // The position is taken before push_back, so it is the index that the route is about
            // to get.
            feed.routeIndex.insert(route.id, static_cast<qsizetype>(feed.routes.size()));
            feed.routes.push_back(std::move(route));
        }
    }

    const auto trips =
        requiredTable(files, kTrips, {QStringLiteral("route_id"), QStringLiteral("trip_id")}, why);
    if (!trips)
        return std::nullopt;
    {
        const int route = trips->column(QStringLiteral("route_id"));
        const int id = trips->column(QStringLiteral("trip_id"));
        const int headsign = trips->column(QStringLiteral("trip_headsign"));
        const int direction = trips->column(QStringLiteral("direction_id"));
        const int service = trips->column(QStringLiteral("service_id"));
        QHash<QString, int> seen;
        for (const CsvRecord &r : trips->records) {
            Trip trip{Table::field(r, id),
                      Table::field(r, route),
                      Table::field(r, headsign).trimmed(),
                      Table::field(r, direction).trimmed(),
                      Table::field(r, service).trimmed(),
                      r.line};
            if (!firstTime(seen, kTrips, QStringLiteral("trip_id"), trip.id, r.line, why))
                return std::nullopt;
            const auto index = static_cast<qsizetype>(feed.trips.size());
            feed.tripIndex.insert(trip.id, index);
            // Filed under the route id as written, whether or not routes.txt has that route.
            feed.tripsByRoute[trip.routeId].push_back(index);
            feed.trips.push_back(std::move(trip));
        }
    }

    const auto stops =
        requiredTable(files, kStops, {QStringLiteral("stop_id"), QStringLiteral("stop_name")}, why);
    if (!stops)
        return std::nullopt;
    {
        const int id = stops->column(QStringLiteral("stop_id"));
        const int name = stops->column(QStringLiteral("stop_name"));
        const int zone = stops->column(QStringLiteral("zone_id"));
        const int parent = stops->column(QStringLiteral("parent_station"));
        QHash<QString, int> seen;
        for (const CsvRecord &r : stops->records) {
            Stop stop{Table::field(r, id), Table::field(r, name), Table::field(r, zone).trimmed(),
                      Table::field(r, parent).trimmed(), r.line};
            if (!firstTime(seen, kStops, QStringLiteral("stop_id"), stop.id, r.line, why))
                return std::nullopt;
            feed.stops.insert(stop.id, std::move(stop));
        }
    }

    // stop_times.txt is by far the largest file (a million lines in a large
    // feed): it is split one record at a time and only the three columns
    // used are kept, with the stop ids shared with stops.txt's, so that the
    // feed in memory stays a small multiple of its files.
    {
        // The raw bytes live only inside this lambda and are gone by the time the records are
        // split, so bytes and decoded text do not both stay in memory through the long loop.
        auto text = [&]() -> std::optional<QString> {
            const auto bytes = files.read(kStopTimes, why);
            if (!bytes)
                return std::nullopt;
            return decodeText(kStopTimes, *bytes, why);
        }();
        if (!text)
            return std::nullopt;
        // Column positions, set by the header record and used by the later calls of the same
        // lambda.
        int trip = -1, stop = -1, sequence = -1;
        bool header = true;
        // The lambda returns false to stop the splitting. This flag records that it did so itself
        // and has already filled why, so that the stop is not taken for a quote left open.
        bool refused = false;
        QString csvError;
        int csvErrorLine = 0;
        const bool parsed = forEachCsvRecord(
            *text,
            [&](CsvRecord &r) {
                if (isBlankRecord(r))
                    return true;
                if (header) {
                    QStringList names;
                    for (const QString &name : r.fields)
                        names << name.trimmed();
                    trip = static_cast<int>(names.indexOf(QStringLiteral("trip_id")));
                    stop = static_cast<int>(names.indexOf(QStringLiteral("stop_id")));
                    sequence = static_cast<int>(names.indexOf(QStringLiteral("stop_sequence")));
                    const char *missing = trip < 0       ? "trip_id"
                                          : stop < 0     ? "stop_id"
                                          : sequence < 0 ? "stop_sequence"
                                                         : nullptr;
                    if (missing) {
                        fail(why, kStopTimes, 1, QStringLiteral("no column %1").arg(QLatin1String(missing)));
                        refused = true;
                        return false;
                    }
                    header = false;
                    return true;
                }
                // The order of stops rests on this number, so one that cannot be read ends the
                // reading instead of being guessed.
                const auto n = parseNonNegative(Table::field(r, sequence));
                if (!n) {
                    fail(why, kStopTimes, r.line,
                         QStringLiteral("stop_sequence \"%1\" is not a whole number")
                             .arg(Table::field(r, sequence)));
                    refused = true;
                    return false;
                }
                QString stopId = Table::field(r, stop);
                const auto known = feed.stops.constFind(stopId);
                // Takes the string that is the key in feed.stops. QString shares its text between
                // copies, so a million stop times hold references to a few thousand ids instead of
                // separate copies. An id unknown to stops.txt is kept as it is and reported by
                // convertTrip if its trip is converted.
                if (known != feed.stops.constEnd())
                    stopId = known.key();
                feed.stopTimes[Table::field(r, trip)].push_back(StopTime{std::move(stopId), *n, r.line});
                return true;
            },
            &csvError, &csvErrorLine);
        if (refused)
            return std::nullopt;
        if (!parsed) {
            fail(why, kStopTimes, csvErrorLine, QStringLiteral("a quoted field is never closed"));
            return std::nullopt;
        }
        if (header) {
            fail(why, kStopTimes, 0, QStringLiteral("empty: no header line"));
            return std::nullopt;
        }
        for (auto it = feed.stopTimes.begin(); it != feed.stopTimes.end(); ++it) {
            std::vector<StopTime> &list = *it;
            // GTFS does not demand that the lines stand in order, nor that the numbers follow on
            // without gaps: 1, 5, 10 is fine. After sorting, equal numbers are neighbours, so one
            // pass over pairs finds them.
            std::stable_sort(list.begin(), list.end(),
                             [](const StopTime &a, const StopTime &b) { return a.sequence < b.sequence; });
            for (size_t i = 1; i < list.size(); ++i) {
                if (list[i].sequence == list[i - 1].sequence) {
                    // Reports the line further down and names the upper one in the text, so that
                    // the message reads the same as for other ids given twice.
                    const StopTime &later = list[i].line > list[i - 1].line ? list[i] : list[i - 1];
                    const StopTime &earlier = list[i].line > list[i - 1].line ? list[i - 1] : list[i];
                    fail(why, kStopTimes, later.line,
                         QStringLiteral("stop_sequence %1 of trip %2 given twice (also on line %3)")
                             .arg(later.sequence)
                             .arg(it.key())
                             .arg(earlier.line));
                    return std::nullopt;
                }
            }
        }
    }

    if (files.contains(kFeedInfo)) {
        // Problems with this file go nowhere: the publisher is only information, and without it
        // the field stays empty.
        Problem ignored;
        const auto bytes = files.read(kFeedInfo, &ignored);
        const auto info = bytes ? parseTable(kFeedInfo, *bytes, &ignored) : std::nullopt;
        if (info && !info->records.empty()) {
            const CsvRecord &r = info->records.front();
            const QString name = Table::field(r, info->column(QStringLiteral("feed_publisher_name")));
            const QString url = Table::field(r, info->column(QStringLiteral("feed_publisher_url")));
            // With a name and a URL the result is "name (url)"; without a URL, or without that
            // column, it is the name alone.
            feed.publisher = url.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, url);
        }
    }
    if (files.contains(kCalendar)) {
        // Only for the route list: a calendar that cannot be read leaves the
        // days out.
        Problem ignored;
        const auto bytes = files.read(kCalendar, &ignored);
        const auto calendar = bytes ? parseTable(kCalendar, *bytes, &ignored) : std::nullopt;
        if (calendar) {
            static const char *const kDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                                "friday", "saturday", "sunday"};
            // One character for each entry of kDays, in the same order, so that the index d serves
            // both. A service with 1 from monday to friday and 0 after that gives "月火水木金".
            static const char16_t kDayNames[] = u"月火水木金土日";
            const int id = calendar->column(QStringLiteral("service_id"));
            for (const CsvRecord &r : calendar->records) {
                QString days;
                for (int d = 0; d < 7; ++d) {
                    if (Table::field(r, calendar->column(QLatin1String(kDays[d]))).trimmed() ==
                        QLatin1String("1"))
                        days += QChar(kDayNames[d]);
                }
                // The stored text is never empty, as a service with no weekday gets 運休. listRoutes
                // can therefore take an empty value to mean that the calendar does not know the
                // service. If a service_id comes twice, the later record counts.
                feed.serviceDays.insert(Table::field(r, id).trimmed(),
                                        days.isEmpty() ? QStringLiteral("運休") : days);
            }
        }
    }
    return feed;
}

// Groups a route's trips by their exact sequence of stops and puts the longest sequence first. The
// order decides the pattern numbers, so listRoutes and patternTrip must both take it from here.
// Trips without stop times are left out, so each pattern has at least one stop and one trip. The
// trips are pointers into the Feed.
std::vector<StopPattern> stopPatterns(const Feed &feed, const QString &routeId) {
    std::vector<StopPattern> patterns;
    // From the joined stop ids to the position in patterns. The positions are those before the
    // sort, so the map must not be used after it.
    QHash<QString, size_t> byStops;
    for (const Trip *tripPtr : feed.tripsOf(routeId)) {
        const Trip &trip = *tripPtr;
        const auto times = feed.stopTimes.constFind(trip.id);
        if (times == feed.stopTimes.constEnd() || times->empty())
            continue;
        QStringList ids;
        ids.reserve(static_cast<qsizetype>(times->size()));
        for (const StopTime &st : *times)
            ids << st.stopId;
        // The separator keeps the sequences "a", "bc" and "ab", "c" apart.
        const QString key = ids.join(QChar(0x1F));
        const auto it = byStops.constFind(key);
        if (it == byStops.constEnd()) {
            byStops.insert(key, patterns.size());
            patterns.push_back(StopPattern{ids, {&trip}});
        } else {
            patterns[*it].trips.push_back(&trip);
        }
    }
    // Patterns were made in the order of their first trips, so a stable sort
    // keeps that order among equals.
    std::stable_sort(patterns.begin(), patterns.end(), [](const StopPattern &a, const StopPattern &b) {
        // Patterns of 20 stops with 3 trips, 25 stops with 1 trip and 20 stops with 8 trips come
        // out as 25/1, 20/8, 20/3.
        if (a.stopIds.size() != b.stopIds.size())
            return a.stopIds.size() > b.stopIds.size();
        return a.trips.size() > b.trips.size();
    });
    return patterns;
}

// Writes one line for each route and, under it, one for each pattern. The pattern number printed
// here is the one patternTrip accepts, counted from 1 within the route.
QString listRoutes(const Feed &feed) {
    // Falls back to the id when stops.txt lacks the stop or gives it no name, so a flawed feed can
    // still be listed.
    auto stopName = [&](const QString &id) {
        const auto it = feed.stops.constFind(id);
        return it == feed.stops.constEnd() || it->name.isEmpty() ? id : it->name;
    };
    QString out;
    for (const Route &route : feed.routes) {
        QStringList names;
        if (!route.shortName.isEmpty())
            names << route.shortName;
        if (!route.longName.isEmpty())
            names << route.longName;
        out += QStringLiteral("route %1").arg(route.id);
        if (!names.isEmpty())
            out += QStringLiteral(": ") + names.join(QStringLiteral("  "));
        out += QLatin1Char('\n');
        const auto patterns = stopPatterns(feed, route.id);
        if (patterns.empty())
            out += QStringLiteral("  no trips\n");
        int number = 0;
        for (const StopPattern &p : patterns) {
            const Trip &first = *p.trips.front();
            out += QStringLiteral("  pattern %1: %2 stops, %3 %4: %5 → %6, e.g. trip %7")
                       .arg(++number)
                       .arg(p.stopIds.size())
                       .arg(p.trips.size())
                       .arg(p.trips.size() == 1 ? QStringLiteral("trip") : QStringLiteral("trips"))
                       .arg(stopName(p.stopIds.front()), stopName(p.stopIds.back()), first.id);
            // What tells patterns apart in a timetable: where the bus says it
            // goes, the direction and the days it runs (of the first trip;
            // others of the pattern may differ).
            QStringList details;
            if (!first.headsign.isEmpty())
                details << QStringLiteral("headsign %1").arg(first.headsign);
            if (!first.directionId.isEmpty())
                details << QStringLiteral("direction %1").arg(first.directionId);
            if (!first.serviceId.isEmpty()) {
                const QString days = feed.serviceDays.value(first.serviceId);
                details << (days.isEmpty() ? QStringLiteral("service %1").arg(first.serviceId)
                                           : QStringLiteral("service %1 (%2)").arg(first.serviceId, days));
            }
            if (!details.isEmpty())
                out += QStringLiteral("; ") + details.join(QStringLiteral(", "));
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// Finds the trip behind a number from listRoutes by building the patterns again; the same feed
// gives the same order. The result is the trip named after "e.g. trip" there, or null for an
// unknown route or a number below 1 or above the number of patterns.
const Trip *patternTrip(const Feed &feed, const QString &routeId, int number) {
    const auto patterns = stopPatterns(feed, routeId);
    if (number < 1 || static_cast<size_t>(number) > patterns.size())
        return nullptr;
    return patterns[static_cast<size_t>(number - 1)].trips.front();
}

// Looks for the exact pair only, in this direction: a rule from A to B does not answer for B to A.
// Falling back to other rules is the caller's work, as in convertTrip. The pointer is good until a
// rule is added.
const FareRule *RouteFares::find(const QString &origin, const QString &destination) const {
    const auto it = rules_.constFind(zoneKey(origin, destination));
    return it == rules_.constEnd() ? nullptr : &*it;
}

int RouteFares::lowestPrice() const {
    // Without rules this maximum would be returned as the price; convertTrip refuses empty fares
    // before it can get here.
    int lowest = std::numeric_limits<int>::max();
    for (const FareRule &r : rules_)
        lowest = std::min(lowest, r.price);
    return lowest;
}

bool RouteFares::byZone() const {
    // One rule with a zone at either end is enough, even beside rules without zones. convertTrip
    // then demands a zone_id for each stop of the trip.
    for (const FareRule &r : rules_) {
        if (!r.origin.isEmpty() || !r.destination.isEmpty())
            return true;
    }
    return false;
}

// Stores a rule under its pair of zones. The same pair with the same price is accepted and the
// first rule stays, with its line; with another price it is refused, for instance A to B at 160
// yen and again at 180, since nothing tells which one holds.
bool RouteFares::add(const FareRule &rule, Problem *why) {
    const QString key = zoneKey(rule.origin, rule.destination);
    const auto it = rules_.constFind(key);
    if (it == rules_.constEnd()) {
        rules_.insert(key, rule);
        return true;
    }
    if (it->price == rule.price)
        return true;
    return fail(
        why, kFareRules, rule.line,
        QStringLiteral("a second rule from zone %1 to zone %2 with another price (%3 yen here, %4 yen "
                       "on line %5)")
            .arg(zoneName(rule.origin), zoneName(rule.destination))
            .arg(rule.price)
            .arg(it->price)
            .arg(it->line));
}

// Collects the rules that apply to one route and joins them with their prices. A route without
// rules is no error here: it gives empty fares, which convertTrip refuses.
std::optional<RouteFares> readRouteFares(const FeedFiles &files, const QString &routeId, Problem *why) {
    const auto attributes =
        requiredTable(files, kFareAttributes, {QStringLiteral("fare_id"), QStringLiteral("price")}, why);
    if (!attributes)
        return std::nullopt;
    struct Price {
        // Kept as text and parsed only when a rule for this route uses it, so an odd price
        // elsewhere in the file does not stop the conversion of this route.
        QString text;
        int line = 0;
    };
    QHash<QString, Price> prices;
    {
        const int id = attributes->column(QStringLiteral("fare_id"));
        const int price = attributes->column(QStringLiteral("price"));
        for (const CsvRecord &r : attributes->records) {
            const QString fare = Table::field(r, id);
            const auto known = prices.constFind(fare);
            if (known != prices.constEnd()) {
                // Which price is meant cannot be told: neither is taken.
                fail(why, kFareAttributes, r.line,
                     QStringLiteral("fare_id %1 given twice (also on line %2)").arg(fare).arg(known->line));
                return std::nullopt;
            }
            prices.insert(fare, Price{Table::field(r, price), r.line});
        }
    }

    // route_id may be left out (GTFS-JP allows it for flat and zone fares):
    // such a rule holds for every route.
    const auto rules = requiredTable(files, kFareRules, {QStringLiteral("fare_id")}, why);
    if (!rules)
        return std::nullopt;
    const int fareId = rules->column(QStringLiteral("fare_id"));
    const int route = rules->column(QStringLiteral("route_id"));
    const int origin = rules->column(QStringLiteral("origin_id"));
    const int destination = rules->column(QStringLiteral("destination_id"));
    const int contains = rules->column(QStringLiteral("contains_id"));
    RouteFares fares;
    QHash<QString, int> checked; // fare_id -> price in yen
    // The route's own rules first; a rule without a route fills only the
    // zones the route's own rules leave open.
    std::vector<const CsvRecord *> ordered;
    std::vector<const CsvRecord *> general;
    for (const CsvRecord &r : rules->records) {
        // A contains_id ties the fare to the zones passed through, which a plain pair of zones
        // cannot express, so such rules are left out.
        if (!Table::field(r, contains).isEmpty())
            continue;
        const QString rowRoute = Table::field(r, route).trimmed();
        // If the route_id column is missing, field() gives an empty string, so each rule goes to
        // the general ones. Rules for other routes fall through both tests and are dropped.
        if (rowRoute == routeId)
            ordered.push_back(&r);
        else if (rowRoute.isEmpty())
            general.push_back(&r);
    }
    // Must build the key from trimmed ids just as the rule added below is built, or the comparison
    // between own and general rules would miss.
    auto zonesOf = [&](const CsvRecord &r) {
        return zoneKey(Table::field(r, origin).trimmed(), Table::field(r, destination).trimmed());
    };
    QSet<QString> ownZones;
    for (const CsvRecord *own : ordered)
        ownZones.insert(zonesOf(*own));
    // Marks where the general rules begin in the joined list; from this index on a rule may be
    // overridden.
    const auto routeOwn = static_cast<qsizetype>(ordered.size());
    ordered.insert(ordered.end(), general.begin(), general.end());
    for (qsizetype i = 0; i < static_cast<qsizetype>(ordered.size()); ++i) {
        const CsvRecord &r = *ordered[static_cast<size_t>(i)];
        // Skipped rather than added, because add() would refuse the second price as a
        // contradiction. With own A to B at 180 yen and general A to B at 160 and A to C at 220,
        // the result is 180 and 220. Two general rules that contradict each other are still
        // refused.
        if (i >= routeOwn && ownZones.contains(zonesOf(r)))
            continue;
        const QString id = Table::field(r, fareId);
        // Many rules usually share a few fares, so each fare_id has its price looked up and
        // checked once and is then taken from this map.
        auto known = checked.constFind(id);
        if (known == checked.constEnd()) {
            const auto p = prices.constFind(id);
            if (p == prices.constEnd()) {
                fail(why, kFareRules, r.line,
                     QStringLiteral("fare_id %1 has no price in %2").arg(id, kFareAttributes));
                return std::nullopt;
            }
            const auto yen = parsePrice(p->text);
            if (!yen) {
                fail(why, kFareAttributes, p->line,
                     QStringLiteral("the price \"%1\" of fare_id %2 is not a whole number of yen")
                         .arg(p->text, id));
                return std::nullopt;
            }
            // convertTrip stores fares as 16-bit signed numbers, whose highest value is 32767; a
            // larger price would turn into another number without notice.
            if (*yen > 32767) {
                fail(why, kFareAttributes, p->line,
                     QStringLiteral(
                         "the price %1 of fare_id %2 is above 32767 yen, more than a fare file holds")
                         .arg(*yen)
                         .arg(id));
                return std::nullopt;
            }
            known = checked.insert(id, static_cast<int>(*yen));
        }
        if (!fares.add(FareRule{Table::field(r, origin).trimmed(), Table::field(r, destination).trimmed(),
                                *known, r.line},
                       why))
            return std::nullopt;
    }
    return fares;
}

// Builds the fare rows of one trip. Faults that make further checks pointless refuse at once;
// others are noted and looked at in two places, after the checks of the stops and after the rows.
// On refusal all receives the whole list; on success neither why nor all is touched.
std::optional<Conversion> convertTrip(const Feed &feed, const RouteFares &fares, const QString &tripId,
                                      Problem *why, std::vector<Problem> *all) {
    // Problems that do not stop the conversion at once are gathered, so that
    // a feed can be mended in one pass; the first is *why.
    std::vector<Problem> found;
    QSet<QString> reported;
    auto note = [&](const QString &file, int line, const QString &reason) {
        // The same reason is kept once, even if it comes from several lines, and the list stops
        // growing at kMaxProblems. The line shown is that of the first occurrence.
        if (static_cast<int>(found.size()) >= kMaxProblems || reported.contains(reason))
            return;
        reported.insert(reason);
        found.push_back(Problem{file, line, reason});
    };
    auto refuse = [&]() -> std::optional<Conversion> {
        if (why && !found.empty())
            *why = found.front();
        if (all)
            *all = found;
        return std::nullopt;
    };
    auto refuseWith = [&](const QString &file, int line, const QString &reason) {
        note(file, line, reason);
        return refuse();
    };

    const Trip *trip = feed.trip(tripId);
    if (!trip)
        return refuseWith(kTrips, 0, QStringLiteral("no trip %1").arg(tripId));
    const std::vector<StopTime> times = feed.stopTimes.value(tripId);
    // The index is valid because there are more stops than that, and it is the first stop that no
    // longer fits, so the message points at its line.
    if (times.size() > static_cast<size_t>(k73::kFareRowCount))
        return refuseWith(kStopTimes, times[k73::kFareRowCount].line,
                          QStringLiteral("trip %1 has more than %2 stops, more than a fare file holds")
                              .arg(tripId)
                              .arg(k73::kFareRowCount));
    if (times.size() < 2)
        return refuseWith(kStopTimes, times.empty() ? 0 : times.front().line,
                          QStringLiteral("trip %1 has fewer than two stops").arg(tripId));
    if (fares.isEmpty())
        return refuseWith(kFareRules, 0, QStringLiteral("no fare rule for route %1").arg(trip->routeId));

    Conversion c;
    c.routeId = trip->routeId;
    c.tripId = tripId;
    const int n = static_cast<int>(times.size());
    for (int i = 0; i < n; ++i) {
        // The stops are kept as pointers to the values in feed.stops. They stay good only as long
        // as that hash is neither changed nor destroyed, which also binds whoever uses the
        // returned Conversion.
        const auto it = feed.stops.constFind(times[i].stopId);
        if (it == feed.stops.constEnd())
            return refuseWith(kStopTimes, times[i].line,
                              QStringLiteral("stop_id %1 is not in %2").arg(times[i].stopId, kStops));
        c.stops.push_back(&*it);
    }
    for (const Stop *stop : c.stops) {
        if (!k73::canEncodeCp932(stop->name) || k73::LenB_ASCII(stop->name) > 65535)
            note(kStops, stop->line,
                 QStringLiteral("the stop name \"%1\" holds characters that code page 932 cannot store")
                     .arg(stop->name));
    }
    // Where the fares are by zone, a stop without a zone would silently be
    // given the fares of its neighbours' zone (or the lowest fare): refused,
    // naming every such stop. A flat fare (rules without zones) needs none.
    if (fares.byZone()) {
        QStringList unzoned;
        // The line in stops.txt of the first stop without a zone. The one message names the stops
        // together, so it can point at a single line only.
        int firstLine = 0;
        for (const Stop *stop : c.stops) {
            if (stop->zone.isEmpty() && !unzoned.contains(stop->name)) {
                unzoned << QStringLiteral("%1 (%2)").arg(stop->name, stop->id);
                if (!firstLine)
                    firstLine = stop->line;
            }
        }
        if (!unzoned.isEmpty())
            note(kStops, firstLine,
                 QStringLiteral("the fares of route %1 are by zone, but %2 %3 no zone_id: %4")
                     .arg(c.routeId)
                     .arg(unzoned.size())
                     .arg(unzoned.size() == 1 ? QStringLiteral("stop has") : QStringLiteral("stops have"))
                     .arg(unzoned.join(QStringLiteral(", "))));
    }
    // Stops here if a name or a zone is at fault, before any fare is worked out: stops without
    // zones would otherwise bring a trail of missing rules as well.
    if (!found.empty())
        return refuse();

    std::vector<int> ticket(static_cast<size_t>(n));
    // Place 0 is a filler, so that the ticket number itself is the index in both lists.
    std::vector<QString> firstZone{QString()}; // zone of the first stop of ticket t, 1-based
    std::vector<int> firstStop{-1};            // the first stop of ticket t
    for (int i = 0; i < n; ++i) {
        const Stop &stop = *c.stops[static_cast<size_t>(i)];
        // The number goes up by one wherever the zone differs from that of the stop before. Zones
        // A A B B A give tickets 1 1 2 2 3: coming back to A starts a new number, since tickets
        // stand for where passengers got on along the way, not for zones.
        ticket[i] = i == 0 ? 1 : ticket[i - 1] + (stop.zone != c.stops[i - 1]->zone ? 1 : 0);
        if (ticket[i] > k73::kFareColumnCount)
            return refuseWith(
                kStopTimes, times[i].line,
                QStringLiteral("trip %1 needs more than %2 ticket numbers (its zone changes too often)")
                    .arg(tripId)
                    .arg(k73::kFareColumnCount));
        // True just when the ticket number is new. At the first stop the lists hold only the
        // filler, size 1, and the ticket is 1; then the size is 2 until ticket 2 comes up.
        if (ticket[i] == static_cast<int>(firstZone.size())) {
            firstZone.push_back(stop.zone);
            firstStop.push_back(i);
        }
    }
    c.lastTicket = ticket[n - 1];

    // For every stop, the next and the nearest earlier stop in another zone
    // (-1: none).
    std::vector<int> nextOther(static_cast<size_t>(n), -1), prevOther(static_cast<size_t>(n), -1);
    // Runs backwards because each stop may take over the answer of the stop after it. For zones A
    // A B B A, counted from 0, the result is 2 2 4 4 -1.
    for (int i = n - 2; i >= 0; --i)
        nextOther[i] = c.stops[i + 1]->zone != c.stops[i]->zone ? i + 1 : nextOther[i + 1];
    // The mirror image, run forwards. The same zones give -1 -1 1 1 3.
    for (int i = 1; i < n; ++i)
        prevOther[i] = c.stops[i - 1]->zone != c.stops[i]->zone ? i - 1 : prevOther[i - 1];

    auto zoneWithStop = [&](const QString &zone, int stop) {
        // Gives, for example, "zone A (中央駅)". japaneseZones looks for this very form, so a change
        // here needs one there.
        return QStringLiteral("zone %1 (%2)").arg(zoneName(zone), c.stops[static_cast<size_t>(stop)]->name);
    };
    // The price between two zones; a missing rule is noted with the stops
    // that need it.
    auto between = [&](const QString &from, int fromStop, const QString &to, int at) -> std::optional<int> {
        // The rule for the two zones comes first, and the route-wide one only fills a gap.
        const FareRule *rule = fares.find(from, to);
        if (!rule)
            rule = fares.routeWide();
        if (!rule) {
            // No return value stands for "free" here: the empty result leaves the fare unset, and
            // the noted problem makes the conversion fail at the end, so a table with a hole is
            // not handed out.
            note(kStopTimes, times[at].line,
                 QStringLiteral("no fare rule for route %1 from %2 to %3")
                     .arg(c.routeId, zoneWithStop(from, fromStop), zoneWithStop(to, at)));
            return std::nullopt;
        }
        return rule->price;
    };
    // The fare at stop at for someone who got on in zone from, at fromStop. Different zones go
    // straight to between(). The same zone tries, in order, a rule from the zone to itself, the
    // route-wide rule, the fare on to the next other zone, the fare from the nearest earlier one,
    // and the lowest fare.
    auto fare = [&](const QString &from, int fromStop, int at) -> std::optional<int> {
        const QString &zone = c.stops[at]->zone;
        if (from != zone)
            return between(from, fromStop, zone, at);
        if (const FareRule *rule = fares.find(zone, zone))
            return rule->price;
        if (const FareRule *rule = fares.routeWide())
            return rule->price;
        // With zones A A B and a single rule A to B at 200, the first stop has no A to A rule and
        // takes the fare to B, 200.
        if (nextOther[at] >= 0)
            return between(zone, at, c.stops[nextOther[at]]->zone, nextOther[at]);
        // Reached towards the end of the trip. In the same example the last stop, in B, has no
        // other zone ahead and takes the fare from A to B, 200.
        if (prevOther[at] >= 0)
            return between(c.stops[prevOther[at]]->zone, prevOther[at], zone, at);
        // Neither neighbour exists, so the whole trip lies in one zone, and no rule covers travel
        // inside it.
        return fares.lowestPrice();
    };

    for (int i = 0; i < n; ++i) {
        k73::FareRow row;
        row.StopName = c.stops[i]->name;
        row.SeiriNo = static_cast<int16_t>(ticket[i]);
        // A row has fares only for tickets handed out up to and including this stop. With zones A
        // A B, 160 yen inside a zone and 200 from A to B, the rows are 160; 160; 200, 160. The
        // cast is exact because readRouteFares lets nothing above 32767 through.
        for (int t = 1; t <= ticket[i]; ++t) {
            const auto yen = fare(firstZone[t], firstStop[t], i);
            if (yen)
                row.Fare(t) = static_cast<int16_t>(*yen);
        }
        c.rows.push_back(std::move(row));
    }
    // Missing rules were gathered over all rows, so that they can be reported together rather than
    // one at a time.
    if (!found.empty())
        return refuse();
    return c;
}

int highestFare(const Conversion &conversion) {
    int highest = 0;
    for (const k73::FareRow &row : conversion.rows) {
        // Looks only at the fares that convertTrip filled, those up to the row's own ticket
        // number. A conversion without rows gives 0.
        for (int t = 1; t <= row.SeiriNo; ++t)
            highest = std::max(highest, static_cast<int>(row.Fare(t)));
    }
    return highest;
}

// Writes one line for each announcement: the text in quotes, then two numbers, ended by CR and LF,
// in code page 932. The conversion must come from convertTrip on this same feed.
QByteArray announcementFile(const Feed &feed, const Conversion &conversion, bool opening) {
    // A line break inside a quoted name (CSV allows it) would end the
    // announcement's line: it is spoken as a pause.
    auto clean = [](QString text) {
        // The pair goes first, so that it becomes one space; replacing the single characters first
        // would leave two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    };
    auto line = [](QString text, int step, int sound) {
        // A quote inside the text is doubled, as CSV wants it, so that it does not end the field.
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        // The two arg calls act on the last piece alone, not on the joined text, so a stop name
        // that happens to contain "%1" is written as it is.
        return k73::toCp932(QLatin1Char('"') + text + QStringLiteral("\",%1,%2").arg(step).arg(sound)) +
               "\r\n";
    };
    QByteArray out;
    if (opening) {
        const Trip *trip = feed.trip(conversion.tripId);
        const QString headsign = trip ? clean(trip->headsign) : QString();
        // convertTrip does not check the headsign, so one that is empty or does not fit the code
        // page simply means no opening line.
        if (!headsign.isEmpty() && k73::canEncodeCp932(headsign))
            out += line(QStringLiteral("この バスは %1行きです。").arg(headsign), 0, 0);
    }
    const size_t last = conversion.stops.size() - 1;
    // Starts at the second stop, as nobody needs the first one announced as the next. Stops 中央駅,
    // 市役所前, 港 give two lines: "次は、市役所前です。" and "次は終点、港です。".
    for (size_t i = 1; i < conversion.stops.size(); ++i) {
        // spokenName gives the stop's name or its beginning, and convertTrip has checked that the
        // whole name fits the code page, so the encoding needs no check here.
        const QString name = clean(feed.spokenName(*conversion.stops[i]));
        const QString text = i == last ? QStringLiteral("次は終点、%1です。").arg(name)
                                       : QStringLiteral("次は、%1です。").arg(name);
        out += line(text, 1, 1);
    }
    return out;
}

// True for a text of hiragana, full-width katakana and spaces, with at least one character that is
// not a space. Kanji, Latin letters, digits, punctuation and half-width katakana make it false.
bool isKanaReading(const QString &reading) {
    if (reading.trimmed().isEmpty())
        return false;
    for (const QChar ch : reading) {
        const char16_t u = ch.unicode();
        const bool hiragana = u >= 0x3041 && u <= 0x309F; // with ゛゜ゝゞ
        const bool katakana = u >= 0x30A1 && u <= 0x30FF; // with ・ ー ヽヾ
        const bool space = u == 0x20 || u == 0x3000;
        if (!hiragana && !katakana && !space)
            return false;
    }
    return true;
}

std::optional<QList<k73::ReadingEntry>> stopReadings(const FeedFiles &files, const Conversion &conversion,
                                                     Problem *why, QStringList *rejected) {
    const auto bytes = files.read(kTranslations, why);
    if (!bytes)
        return std::nullopt;
    const auto table = parseTable(kTranslations, *bytes, why);
    if (!table)
        return std::nullopt;

    QHash<QString, QString> byName;   // stop name -> reading
    QHash<QString, QString> byStopId; // stop_id -> reading
    const QString kana = QStringLiteral("ja-Hrkt");
    // The file comes in two layouts, told apart by this column. Both end up in the same two maps,
    // though the one with trans_id can fill only byName. In both, the first reading for a name or
    // an id is the one kept.
    if (table->column(QStringLiteral("trans_id")) >= 0) {
        // trans_id,lang,translation: the written form is the trans_id.
        const int id = table->column(QStringLiteral("trans_id"));
        const int lang = table->column(QStringLiteral("lang"));
        const int text = table->column(QStringLiteral("translation"));
        if (lang < 0 || text < 0) {
            fail(why, kTranslations, 1,
                 QStringLiteral("no column %1").arg(lang < 0 ? "lang" : "translation"));
            return std::nullopt;
        }
        for (const CsvRecord &r : table->records) {
            if (Table::field(r, lang).trimmed() == kana && !byName.contains(Table::field(r, id)))
                byName.insert(Table::field(r, id), Table::field(r, text).trimmed());
        }
    } else {
        // table_name,field_name,language,translation,record_id,…,field_value
        const QStringList needed{QStringLiteral("table_name"), QStringLiteral("field_name"),
                                 QStringLiteral("language"), QStringLiteral("translation")};
        for (const QString &col : needed) {
            if (table->column(col) < 0) {
                fail(why, kTranslations, 1, QStringLiteral("no column %1").arg(col));
                return std::nullopt;
            }
        }
        const int tableName = table->column(needed[0]);
        const int fieldName = table->column(needed[1]);
        const int language = table->column(needed[2]);
        const int text = table->column(needed[3]);
        const int recordId = table->column(QStringLiteral("record_id"));
        const int fieldValue = table->column(QStringLiteral("field_value"));
        for (const CsvRecord &r : table->records) {
            if (Table::field(r, tableName) != QLatin1String("stops") ||
                Table::field(r, fieldName) != QLatin1String("stop_name") ||
                Table::field(r, language).trimmed() != kana)
                continue;
            const QString reading = Table::field(r, text).trimmed();
            // A row that names a stop by record_id applies to that stop alone. Only without one
            // does field_value, the written name, count, and then for each stop so named.
            if (!Table::field(r, recordId).isEmpty()) {
                if (!byStopId.contains(Table::field(r, recordId)))
                    byStopId.insert(Table::field(r, recordId), reading);
            } else if (!Table::field(r, fieldValue).isEmpty() &&
                       !byName.contains(Table::field(r, fieldValue))) {
                byName.insert(Table::field(r, fieldValue), reading);
            }
        }
    }

    QList<k73::ReadingEntry> entries;
    QSet<QString> done;
    for (const Stop *stop : conversion.stops) {
        if (done.contains(stop->name))
            continue;
        // The reading given for this very stop beats the one given for its name, as two stops may
        // be written alike and read differently.
        QString reading = byStopId.value(stop->id);
        if (reading.isEmpty())
            reading = byName.value(stop->name);
        // The name is not marked as done, so that a later stop of the same name, such as the pole
        // across the road, may still supply a reading through its own id.
        if (reading.isEmpty())
            continue;
        // Marked before the check for kana, so that a name is reported as rejected once and not
        // again for each stop that bears it.
        done.insert(stop->name);
        // A reading in kanji, Latin letters or with punctuation is not a
        // reading: spoken, it would drop letters or pause mid-name.
        if (!isKanaReading(reading)) {
            if (rejected)
                rejected->append(QStringLiteral("%1: %2").arg(stop->name, reading));
            continue;
        }
        // Readings leave here in katakana, whichever of the two scripts the feed used.
        entries.append(k73::ReadingEntry{stop->name, k73::hiraganaToKatakana(reading)});
    }
    return entries;
}

} // namespace k73::gtfs
