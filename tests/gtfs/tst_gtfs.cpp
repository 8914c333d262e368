// faretool gtfs: the ticket numbers and fares a GTFS-JP feed gives (over a
// small hand-made feed whose every fare is worked out by hand), the choice of
// the trip, folder and .zip feeds, the announcement and reading files, the
// refusals with file, line and reason, and one conversion of the real feed
// next to the source folder compared with the fare rules it comes from and
// with the bundled sample made from it.

#include "fare/farefile.h"
#include "gtfs/gtfs.h"
#include "media/mtape.h"
#include "media/readingdictionary.h"
#include "platform/cp932.h"
#include "support/scriptedseam.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace k73;
using k73::test::i16;
using k73::test::readTestFile;
using test::runFareTool;
using test::ToolRun;

namespace {

// The shared feed is read in place by the tests that leave it alone. A test that edits its feed
// works on a copy from freshFeed(), so no edit reaches the next test.
const QString kMini = test::fixturePath(QStringLiteral("gtfs/mini"));
// This folder lies outside the source tree and may be absent; realFeed() looks for its
// fare_rules.txt and skips when it is not there.
const QString kRealFeed = QStringLiteral(K73_SOURCE_DIR "/../shared/gtfs-jp/donanbus");

// Copies one level: files directly in the folder, not subfolders or hidden files. The bytes are
// passed on as read, so the line ends and byte order marks that editFile() deals with are those of
// the fixture.
void copyFolder(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QStringList names = QDir(from).entryList(QDir::Files);
    for (const QString &name : names)
        test::writeTestFile(QDir(to).filePath(name), readTestFile(QDir(from).filePath(name)));
}

// Replaces the line that reads `from` (its line end kept) by `to`; an empty
// `to` removes it, a `from` of "+" appends `to` as a new last line, and "*"
// replaces the whole file.
bool editFile(const QString &path, const QString &from, const QString &to) {
    // Handled before the file is read, so the old content plays no part and the line ends are
    // exactly those written in `to`.
    if (from == QLatin1String("*")) {
        test::writeTestFile(path, to.toUtf8());
        return true;
    }
    QByteArray bytes = readTestFile(path);
    if (from == QLatin1String("+")) {
        // The new line takes CR LF if the file has one anywhere, otherwise LF. The file must
        // already end with a line end, because `to` is attached directly to the last byte and
        // would otherwise lengthen the last line.
        const QByteArray end = bytes.contains("\r\n") ? "\r\n" : "\n";
        test::writeTestFile(path, bytes + to.toUtf8() + end);
        return true;
    }
    // Splitting at LF leaves any CR on its line and gives an empty last element for a final line
    // end: "a\r\nb\r\n" becomes "a\r", "b\r" and "". Joining with LF therefore restores the
    // untouched lines exactly.
    QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Only the working copy loses its CR and byte order mark for the comparison; lines[i]
        // keeps them unless it is the line being replaced, which gets its CR back below.
        const bool cr = line.endsWith('\r');
        if (cr)
            line.chop(1);
        if (line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        // The whole line has to match, not a part of it, and the search ends at the first match,
        // so an identical later line stays as it is.
        if (QString::fromUtf8(line) != from)
            continue;
        // Removing the element drops its line end too. Setting it to an empty string would leave a
        // blank line in the feed instead.
        if (to.isEmpty())
            lines.removeAt(i);
        else
            lines[i] = to.toUtf8() + (cr ? "\r" : "");
        test::writeTestFile(path, lines.join('\n'));
        return true;
    }
    // Nothing matched and the file was not written. Callers check this result, so a changed
    // fixture line fails the test instead of letting it run on an unedited feed.
    return false;
}

// 1-based line of the first line holding marker.
int lineOf(const QString &path, const QString &marker) {
    // The marker may stand anywhere in a line, and the first hit counts, so a marker must not
    // occur in an earlier line. No hit gives 0, which cannot be a real line because counting
    // starts at 1.
    const QList<QByteArray> lines = readTestFile(path).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (QString::fromUtf8(lines[i]).contains(marker))
            return static_cast<int>(i + 1);
    }
    return 0;
}

// Writes the files of a folder into a .zip, under prefix.
bool zipFolder(const QString &folder, const QString &zipPath, const QString &prefix) {
    int code = 0;
    // The two flags together start an empty archive whether or not the file exists, so entries of
    // an earlier archive cannot remain in it.
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    std::vector<QByteArray> keep; // the sources read from these buffers when the archive closes
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString &name : names) {
        keep.push_back(readTestFile(QDir(folder).filePath(name)));
        // The final 0 tells libzip not to free the buffer, which stays with `keep`. When the
        // vector grows, it moves the QByteArray objects but not the bytes they point to, so the
        // addresses given to earlier sources stay good.
        zip_source_t *source = zip_source_buffer(archive, keep.back().constData(),
                                                 static_cast<zip_uint64_t>(keep.back().size()), 0);
        // zip_file_add() takes over the source only when it succeeds. After a failure the source
        // is still ours and is freed here, and discarding the archive drops it without writing a
        // file.
        if (!source ||
            zip_file_add(archive, (prefix + name).toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // Closing is the step that reads the buffers and writes the archive, so `keep` must still be
    // alive here and a write error shows up only in this result.
    return zip_close(archive) == 0;
}

// "1:200; 2:200 110" -> ticket numbers and the fares of every row.
struct ExpectedRow {
    int ticket;
    // fares[0] belongs to ticket 1, fares[1] to ticket 2 and so on. Columns past the end of the
    // list are expected to be 0 in the fare file.
    QList<int> fares;
};
QList<ExpectedRow> parseRows(const QString &table) {
    QList<ExpectedRow> rows;
    const QStringList parts = table.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        // Each part needs a colon, since tf[1] is taken unchecked; a semicolon at the end of the
        // table would give an empty part without one. The part "2:200 110" gives ticket 2 with the
        // fares 200 and 110, and doubled blanks between fares do no harm.
        const QStringList tf = part.trimmed().split(QLatin1Char(':'));
        ExpectedRow row{tf[0].toInt(), {}};
        const QStringList fares = tf[1].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &f : fares)
            row.fares << f.toInt();
        rows << row;
    }
    return rows;
}

// A whole fare file as the dump prints it, for comparing two conversions.
QString rowsText(const std::vector<FareRow> &rows) {
    // All fare columns are written, zeros included, so a fare in a column beyond the row's ticket
    // number also makes two texts differ.
    QString text;
    for (const FareRow &r : rows) {
        text += r.StopName + QLatin1Char(',') + QString::number(r.SeiriNo);
        for (int t = 1; t <= kFareColumnCount; ++t)
            text += QLatin1Char(',') + QString::number(r.Fare(t));
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

// Runs the faretool program on a feed and judges it from outside, by its exit code, its messages
// and the files it leaves, which are read back with the program's own readers. The feed is the
// shared fixture, an edited copy of it or the real feed. Tests with a _data() function run once
// for each row of that table. All output goes to one temporary folder, where the counter run_
// keeps the files of different feed copies apart.
class TstGtfs : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Number of the latest feed copy, also the prefix of output names. A test that makes no copy
    // goes on with the current number; in a full run the rows of zoneFares() all write 0-zone.hy3,
    // one after the other.
    int run_ = 0;

    // A fresh copy of the hand-made feed.
    QString freshFeed() {
        // Counting up first gives a folder name not used before, feed1 for the first call. It also
        // changes the prefix that out() uses from here on.
        const QString feed = dir_.filePath(QStringLiteral("feed%1").arg(++run_));
        copyFolder(kMini, feed);
        return feed;
    }
    // The path depends on when this is called: after the third copy, out("1.hy3") is 3-1.hy3, and
    // after the fourth 4-1.hy3. A test that needs the same file on both sides of a freshFeed()
    // call has to keep the path, as feedForms() does with its reference.
    QString out(const QString &name) { return dir_.filePath(QStringLiteral("%1-%2").arg(run_).arg(name)); }

  private slots:
    // Qt Test runs this before the other tests and runs none of them if it fails, so a missing
    // tool is reported once, with its path, instead of as a failure of each test.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFile::exists(test::kFareTool), qPrintable(test::kFareTool));
    }

    // Zones A A B C B D on route R1 give tickets 1 1 2 3 4 5; ticket 4 starts
    // in zone B again. R1 has no rule inside A, C or D and no route-wide rule,
    // so those fares come from the next stop in another zone, or at the end
    // from the nearest earlier one. R2 has a route-wide rule, R3 runs inside
    // one zone, R4 has several stop patterns.
    void zoneFares_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("trip");
        QTest::addColumn<QString>("firstStop");
        QTest::addColumn<QString>("rows");
        QTest::newRow("zones, rules and the fallbacks")
            << QStringList{"--route", "R1"} << "T1"
            << "中央駅"
            // S1, S2 (A): A-A has no rule, next other zone is B: A-B 200.
            // S3 (B): A-B 200, B-B 110. S4 (C): A-C, B-C, then C-C from the
            // next stop: C-B 160. S5 (B again): A-B, B-B, C-B, B-B.
            // S6 (D, last): A-D, B-D, C-D, B-D, D-D from the stop before: B-D.
            << "1:200; 1:200; 2:200 110; 3:300 150 160; 4:200 110 160 110; 5:400 250 220 250 250";
        // One rule of R2 names zones, A to C at 250; the rest of its fares are the route-wide 180.
        // Ticket 1 therefore pays 180 even inside zone A, where R1 has to look to the next stop,
        // and 250 once the bus is in zone C.
        QTest::newRow("route-wide rule before the next stop") << QStringList{"--route", "R2"} << "T2"
                                                              << "中央駅"
                                                              << "1:180; 2:180 180; 3:250 180 180";
        // The rules of R3 are A to B at 230 and C to D at 190. Neither fits a trip that stays in
        // one zone, so the lower of the two, 190, is used. Both stops share ticket 1, as the zone
        // does not change.
        QTest::newRow("one zone: the route's lowest price") << QStringList{"--route", "R3"} << "T3"
                                                            << "中央駅"
                                                            << "1:190; 1:190";
        // 4 stops / 2 trips twice (T4c first in trips.txt, T4d first in
        // stop_times.txt), 4 stops / 1 trip, 3 stops / 2 trips.
        QTest::newRow("route: longest pattern, most trips, first in trips.txt")
            << QStringList{"--route", "R4"} << "T4c"
            << "本町"
            << "1:180; 2:180 180; 3:180 180 180; 4:180 180 180 180";
        // Naming the trip bypasses the ranking of patterns. The fares equal those of T4c, so the
        // first stop and the reported trip are what tell the two rows apart.
        QTest::newRow("trip chosen by its id") << QStringList{"--trip", "T4d"} << "T4d"
                                               << "中央駅"
                                               << "1:180; 2:180 180; 3:180 180 180; 4:180 180 180 180";
    }
    void zoneFares() {
        QFETCH(QStringList, args);
        QFETCH(QString, trip);
        QFETCH(QString, firstStop);
        QFETCH(QString, rows);
        const QString hy3 = out(QStringLiteral("zone.hy3"));
        // args holds either --route or --trip with its value, placed between the feed and the
        // output just as a user would type them.
        const ToolRun r = runFareTool(QStringList{"gtfs", kMini} + args + QStringList{"-o", hy3});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The comma before and the colon after pin the whole trip id, so a longer id that merely
        // begins the same way would not pass.
        QVERIFY2(QString::fromUtf8(r.out).contains(QStringLiteral(", trip %1:").arg(trip)),
                 r.out.constData());

        // Reading the result back with the program's own reader checks the stored file, not just
        // what the tool reports about it.
        const FareFileResult file = readFareFile(hy3);
        QVERIFY(file.ok());
        const QList<ExpectedRow> expected = parseRows(rows);
        QCOMPARE(file.rows.size(), size_t(expected.size()));
        QCOMPARE(file.rows.front().StopName, firstStop);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const FareRow &row = file.rows[size_t(i)];
            QCOMPARE(row.SeiriNo, int16_t(expected[i].ticket));
            // Columns beyond the row's last expected fare must hold 0. In the row "2:200 110" the
            // columns 1 and 2 are compared with 200 and 110, and those from 3 on with 0.
            for (int t = 1; t <= kFareColumnCount; ++t) {
                const int want = t <= expected[i].fares.size() ? expected[i].fares[t - 1] : 0;
                // A plain comparison would print two numbers without their place in the table;
                // this message names the row and the ticket.
                if (row.Fare(t) != want)
                    QFAIL(qPrintable(QStringLiteral("row %1 ticket %2: %3, expected %4")
                                         .arg(i + 1)
                                         .arg(t)
                                         .arg(row.Fare(t))
                                         .arg(want)));
            }
        }
    }

    void listShowsRoutesAndPatterns() {
        const ToolRun r = runFareTool({"gtfs", kMini, "--list"});
        QCOMPARE(r.exitCode, 0);
        const QString text = QString::fromUtf8(r.out);
        // The expected text runs across the line end to "service all" and its own line end, so
        // something added to either line of R1 fails the test.
        QVERIFY2(
            text.contains(QStringLiteral(
                "route R1: 1  ゾーン線\n  pattern 1: 6 stops, 1 trip: 中央駅 → 車庫\"北口\", e.g. trip T1; "
                "service all\n")),
            qPrintable(text));
        // The patterns of R4 in the order the route conversion ranks them.
        QVERIFY2(text.contains(QStringLiteral(
                     "route R4: 選択線\n"
                     "  pattern 1: 4 stops, 2 trips: 本町 → 車庫\"北口\", e.g. trip T4c; service all\n"
                     "  pattern 2: 4 stops, 2 trips: 中央駅 → 車庫\"北口\", e.g. trip T4d; service all\n"
                     "  pattern 3: 4 stops, 1 trip: 中央駅 → 病院前, e.g. trip T4b; service all\n"
                     "  pattern 4: 3 stops, 2 trips: 中央駅 → 病院前, e.g. trip T4a; service all\n")),
                 qPrintable(text));
    }

    // What tells patterns apart: headsign, direction and the days of the
    // service from calendar.txt; --pattern K converts pattern K's first trip.
    void patternsToldApart() {
        const QString feed = freshFeed();
        // Only three trips of R4 remain and T4a is gone, which leaves three patterns of four stops
        // and one trip each. With both counts equal, the order in trips.txt decides: T4c, T4d,
        // T4b. That is why pattern 2 below must be T4d.
        QVERIFY(editFile(QDir(feed).filePath("trips.txt"), "*",
                         "route_id,service_id,trip_id,trip_headsign,direction_id\n"
                         "R4,wd,T4c,車庫行,0\nR4,we,T4d,車庫,1\nR4,wd,T4b,病院前,0\n"));
        // The day columns run from Monday to Sunday: wd has 1,1,1,1,1,0,0 and is listed as 月火水木金,
        // we has 0,0,0,0,0,1,1 and is listed as 土日.
        QVERIFY(
            editFile(QDir(feed).filePath("calendar.txt"), "*",
                     "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
                     "end_date\nwd,1,1,1,1,1,0,0,20260101,20271231\nwe,0,0,0,0,0,1,1,20260101,20271231\n"));
        const ToolRun list = runFareTool({"gtfs", feed, "--list"});
        QCOMPARE(list.exitCode, 0);
        const QString text = QString::fromUtf8(list.out);
        QVERIFY2(text.contains(
                     QStringLiteral("  pattern 2: 4 stops, 1 trip: 中央駅 → 車庫\"北口\", e.g. trip T4d; "
                                    "headsign 車庫, direction 1, service we (土日)\n")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("headsign 車庫行, direction 0, service wd (月火水木金)")),
                 qPrintable(text));

        // The number given to --pattern is the one --list prints, so both commands have to rank
        // the patterns alike.
        const ToolRun two =
            runFareTool({"gtfs", feed, "--route", "R4", "--pattern", "2", "-o", out("4.hy3")});
        QVERIFY2(two.exitCode == 0, qPrintable(two.err));
        QVERIFY2(QString::fromUtf8(two.out).startsWith(QStringLiteral("route R4, trip T4d:")),
                 two.out.constData());
        // One past the last pattern. The count of 3 in the message comes from the edited
        // trips.txt; the untouched feed has four patterns for this route.
        const ToolRun none =
            runFareTool({"gtfs", feed, "--route", "R4", "--pattern", "4", "-o", out("4.hy3")});
        QCOMPARE(none.exitCode, 1);
        QVERIFY2(none.err.contains(QStringLiteral("route R4 has no pattern 4 (it has 3; see --list)")),
                 qPrintable(none.err));
    }

    // The same feed in a folder, in a .zip (at the top or inside one folder),
    // and with every file in CR LF with a byte order mark, gives the same file.
    void feedForms_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("zip") << "zip";
        QTest::newRow("zip with one folder") << "zip/";
        QTest::newRow("CR LF and byte order mark everywhere") << "crlf";
    }
    void feedForms() {
        QFETCH(QString, form);
        // The path is kept before freshFeed() raises the number. The reference is converted anew
        // for each row from the plain folder.
        const QString reference = out(QStringLiteral("folder.hy3"));
        QCOMPARE(runFareTool({"gtfs", kMini, "--route", "R1", "-o", reference}).exitCode, 0);

        QString feed = freshFeed();
        if (form.startsWith(QLatin1String("zip"))) {
            const QString zipPath = feed + QStringLiteral(".zip");
            QVERIFY(zipFolder(feed, zipPath,
                              form == QLatin1String("zip/") ? QStringLiteral("feed/") : QString()));
            // With the folder gone, the tool can get the feed from the .zip alone.
            QDir(feed).removeRecursively();
            feed = zipPath;
        } else {
            const QStringList names = QDir(feed).entryList(QDir::Files);
            for (const QString &name : names) {
                QByteArray bytes = readTestFile(QDir(feed).filePath(name));
                // A file that already starts with the mark would otherwise end up with two, as one
                // is put in front of each file below.
                if (bytes.startsWith("\xEF\xBB\xBF"))
                    bytes.remove(0, 3);
                // Going to LF first keeps lines that already end in CR LF from turning into CR CR
                // LF.
                bytes.replace("\r\n", "\n").replace("\n", "\r\n");
                test::writeTestFile(QDir(feed).filePath(name), "\xEF\xBB\xBF" + bytes);
            }
        }
        const QString hy3 = out(QStringLiteral("form.hy3"));
        const ToolRun r = runFareTool({"gtfs", feed, "--route", "R1", "-o", hy3});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The comparison is byte for byte, so names, ticket numbers, fares and their layout must
        // all be independent of the form of the feed.
        QCOMPARE(readTestFile(hy3), readTestFile(reference));
    }

    // One line per stop after the first, loadable by the program: names with
    // a comma and with quotes survive, a line break inside a name is spoken
    // as a pause and does not end the line.
    void announcementsLoad() {
        const QString feed = freshFeed();
        // The new name is a quoted field with a CR LF inside, so this one record now covers two
        // lines of stops.txt.
        QVERIFY(editFile(QDir(feed).filePath("stops.txt"), "S4,病院前,C", "S4,\"病院\r\n前\",C"));
        const QString tape = out(QStringLiteral("1tp.csv"));
        const ToolRun r =
            runFareTool({"gtfs", feed, "--route", "R1", "-o", out("1.hy3"), "--announcements", tape});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QByteArray bytes = readTestFile(tape);
        QVERIFY(bytes.endsWith("\r\n"));
        // Route R1 has six stops and the first is not announced, which leaves five lines. If the
        // break inside the name of S4 got through, a sixth line end would be counted.
        QCOMPARE(bytes.count("\r\n"), 5);
        const auto table = parseTapeText(fromCp932(bytes));
        QVERIFY(table);
        // Travel order from the second stop on. The CR LF inside the third name has become one
        // blank, while the comma and the quotes are part of the names and stay.
        const QStringList names{"本町", "市役所前,北口", "病院 前", "図書館", "車庫\"北口\""};
        QCOMPARE(table->size(), size_t(names.size()));
        for (qsizetype i = 0; i < names.size(); ++i) {
            const TapeLine &line = (*table)[size_t(i)];
            // The last stop has a wording of its own, with 終点; the others share the plain form.
            const QString form = i + 1 == names.size() ? QStringLiteral("次は終点、%1です。")
                                                       : QStringLiteral("次は、%1です。");
            QCOMPARE(line.LineText, form.arg(names[i]));
            QCOMPARE(line.StepFlag, int16_t(1));
            QCOMPARE(line.SoundFlag, int16_t(1));
        }
    }

    // The refusals in Japanese for the route workshop, with their parts.
    void japaneseWording_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("japanese");
        QTest::newRow("missing file") << "" << 0 << "the feed has no stops.txt"
                                      << "フィードに stops.txt がありません。";
        // The Japanese is made from the English reason, so the texts in this table have to keep
        // the wording the tool really uses, which refusals() and feedFaults() check. A message
        // reworded there needs its row here changed too.
        QTest::newRow("zones with stops")
            << "stop_times.txt" << 7 << "no fare rule for route R1 from zone A (中央駅) to zone C (病院前)"
            << "stop_times.txt の 7 行目: 系統 R1 の ゾーン A（中央駅） から ゾーン C（病院前） "
               "への運賃の規則がありません。";
        QTest::newRow("given twice") << "stops.txt" << 8 << "stop_id S5 given twice (also on line 6)"
                                     << "stops.txt の 8 行目: stop_id S5 が二度あります（6 行目にも）。";
        QTest::newRow("unzoned stops")
            << "stops.txt" << 2
            << "the fares of route R1 are by zone, but 2 stops have no zone_id: 本町 (S2), 図書館 (S5)"
            << "stops.txt の 2 行目: 系統 R1 の運賃はゾーン制ですが、zone_id のない停留所が 2 つあります: "
               "本町 (S2), 図書館 (S5)。";
        // A reason that is none of the known sentences comes back unchanged.
        QTest::newRow("the system's words stay") << "" << 0 << "feed.zip: Not a zip archive"
                                                 << "feed.zip: Not a zip archive";
    }
    void japaneseWording() {
        QFETCH(QString, file);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QFETCH(QString, japanese);
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's argument at the commas inside them.
        QCOMPARE((k73::gtfs::Problem{file, line, reason}.japaneseText()), japanese);
    }

    // The opening line names where the bus goes (trip_headsign), a pole
    // named after its station is announced by the station's name while the
    // board keeps the pole's, and the last line says it is the terminus.
    void announcementOpeningAndPoles() {
        const QString feed = freshFeed();
        // Doubled quotes inside a quoted field stand for one quote, so the headsign reads 車庫"北口".
        // The whole file is replaced because the headsign needs a column of its own.
        QVERIFY(editFile(QDir(feed).filePath("trips.txt"), "*",
                         "route_id,service_id,trip_id,trip_headsign\nR1,all,T1,\"車庫\"\"北口\"\"\"\n"));
        // P3 is the station (location_type 1), and S3 is a pole that names it as parent_station.
        // The pole's name is the station's with 1番のりば, written with a full-width digit, added to
        // it.
        QVERIFY(editFile(QDir(feed).filePath("stops.txt"), "*",
                         "stop_id,stop_name,zone_id,location_type,parent_station\n"
                         "S1,中央駅,A,0,\nS2,本町,A,0,\nP3,市役所前,,1,\nS3,市役所前１番のりば,B,0,P3\n"
                         "S4,病院前,C,0,\nS5,図書館,B,0,\nS6,\"車庫\"\"北口\"\"\",D,0,\n"));
        const QString hy3 = out(QStringLiteral("1.hy3"));
        const QString tape = out(QStringLiteral("1tp.csv"));
        const ToolRun r =
            runFareTool({"gtfs", feed, "--route", "R1", "-o", hy3, "--announcements", tape, "--opening"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Five stops after the first, plus the opening line that --opening adds.
        QVERIFY2(r.out.contains("6 announcements"), r.out.constData());
        const auto table = parseTapeText(fromCp932(readTestFile(tape)));
        QVERIFY(table);
        QCOMPARE(table->size(), size_t(6));
        QCOMPARE((*table)[0].LineText, QStringLiteral("この バスは 車庫\"北口\"行きです。"));
        // The opening line has both flags at 0, whereas announcementsLoad() expects 1 in both for
        // the lines that announce a stop.
        QCOMPARE((*table)[0].StepFlag, int16_t(0));
        QCOMPARE((*table)[0].SoundFlag, int16_t(0));
        QCOMPARE((*table)[2].LineText, QStringLiteral("次は、市役所前です。"));
        QCOMPARE((*table)[5].LineText, QStringLiteral("次は終点、車庫\"北口\"です。"));
        const FareFileResult file = readFareFile(hy3);
        QVERIFY(file.rows.size() > 2);
        // The fare file has no row for the opening line and begins with S1, so S3 is at index 2
        // here as well, now with the pole's full name.
        QCOMPARE(file.rows[2].StopName, QStringLiteral("市役所前１番のりば"));
    }

    // Faults of a feed that used to be taken without a word.
    void feedFaults_data() {
        QTest::addColumn<QStringList>("edits"); // file, line, new line (see editFile)
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("stderrHas");
        const QStringList r1{"--route", "R1"};
        // Every problem of the route at once, with the stops beside the zones.
        QTest::newRow("every missing fare rule reported")
            << QStringList{"fare_rules.txt", "f300,R1,A,C,", "", "fare_rules.txt", "f220,R1,C,D,", ""} << r1
            << 1
            << QStringList{"route R1, trip T1: 2 problems",
                           "no fare rule for route R1 from zone A (中央駅) to zone C (病院前)",
                           "no fare rule for route R1 from zone C (病院前) to zone D (車庫\"北口\")"};
        // Both stops lose their zone, and one message has to name them together, S2 before S5. A
        // report that stopped at the first fault would name only one.
        QTest::newRow("every stop without a zone named")
            << QStringList{"stops.txt", "S5,図書館,B", "S5,図書館,", "stops.txt", "S2,本町,A", "S2,本町,"}
            << r1 << 1 << QStringList{"2 stops have no zone_id: 本町 (S2), 図書館 (S5)"};
        // A flat fare: one price, rules without zones, stops without zones.
        QTest::newRow("flat fare without zones accepted")
            << QStringList{"stops.txt",  "S1,中央駅,A",    "S1,中央駅,",   "stops.txt", "S4,病院前,C",
                           "S4,病院前,", "fare_rules.txt", "f250,R2,A,C,", ""}
            << QStringList{"--route", "R2"} << 0 << QStringList{};
        // Rules without route_id hold for every route (and the column may be
        // missing altogether).
        QTest::newRow("rules without route_id")
            << QStringList{"fare_rules.txt", "*", "fare_id,route_id,origin_id,destination_id\nf180,,,\n"}
            << QStringList{"--route", "R3"} << 0 << QStringList{};
        // Without a route_id column the single rule of 180 holds for R4 too, so the conversion
        // must succeed.
        QTest::newRow("fare_rules.txt without route_id column")
            << QStringList{"fare_rules.txt", "*", "fare_id\nf180\n"} << QStringList{"--route", "R4"} << 0
            << QStringList{};
        // f400 is the fare from zone A to zone D, charged to ticket 1 at the last stop. Raising it
        // to 1470 brings a warning but not a refusal: the exit code stays 0 and the file is
        // written.
        QTest::newRow("fares of 1000 yen or more warned")
            << QStringList{"fare_attributes.txt", "f400,400,JPY,0,0", "f400,1470,JPY,0,0"} << r1 << 0
            << QStringList{"warning: fares up to 1470 yen", "go four digits wide"};
    }
    void feedFaults() {
        QFETCH(QStringList, edits);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, stderrHas);
        const QString feed = freshFeed();
        // Edits come in groups of three and are applied in order, each to the result of the one
        // before. An empty list leaves the feed as copied.
        for (qsizetype i = 0; i + 2 < edits.size(); i += 3)
            QVERIFY2(editFile(QDir(feed).filePath(edits[i]), edits[i + 1], edits[i + 2]),
                     qPrintable(edits[i + 1]));
        const QString hy3 = out(QStringLiteral("faults.hy3"));
        const ToolRun r = runFareTool(QStringList{"gtfs", feed} + args + QStringList{"-o", hy3});
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        // The rows that expect a plain success list no text, so their standard error output is not
        // looked at.
        for (const QString &text : stderrHas)
            QVERIFY2(r.err.contains(text), qPrintable(r.err + QStringLiteral("\nexpected: ") + text));
        // Holds in both directions: a refusal leaves no fare file, and a success must have written
        // one.
        QCOMPARE(QFile::exists(hy3), exitCode == 0);
        if (exitCode == 0)
            QVERIFY(readFareFile(hy3).rows.size() >= 2);
    }

    // A rule without route_id never overrides the route's own rule for the
    // same zones.
    void routeOwnRuleWins() {
        const QString feed = freshFeed();
        // The rule is appended last and carries another price, so taking the later of two rules
        // for A to B would show as 400.
        QVERIFY(editFile(QDir(feed).filePath("fare_rules.txt"), "+", "f400,,A,B,"));
        const QString hy3 = out(QStringLiteral("1.hy3"));
        const ToolRun r = runFareTool({"gtfs", feed, "--route", "R1", "-o", hy3});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const FareFileResult file = readFareFile(hy3);
        // Row 3 (市役所前, zone B) for ticket 1 (zone A): f200 of R1, not f400.
        QCOMPARE(file.rows[2].Fare(1), int16_t(200));
    }

    // Readings that are not kana are left out of the dictionary and named.
    void nonKanaReadingsRejected() {
        const QString feed = freshFeed();
        QVERIFY(editFile(QDir(feed).filePath("translations.txt"), "*",
                         "trans_id,lang,translation\n中央駅,ja-Hrkt,ちゅうおうえき\n本町,ja-Hrkt,本町\n"
                         "病院前,ja-Hrkt,Bびょういん\n図書館,ja-Hrkt,としょ・かん\n"
                         "市役所前,北口,ja-Hrkt,しやくしょまえ。\n"));
        const QString yomi = out(QStringLiteral("yomi.txt"));
        const ToolRun r =
            runFareTool({"gtfs", feed, "--route", "R1", "-o", out("1.hy3"), "--readings", yomi});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QList<int> bad;
        const ReadingDictionary d = ReadingDictionary::parse(readTestFile(yomi), &bad);
        QVERIFY(bad.isEmpty());
        // 中央駅 and 図書館 remain. The reading としょ・かん shows that a middle dot does not make a reading
        // count as not kana.
        QCOMPARE(d.entries().size(), 2);
        QCOMPARE(d.entries()[0].surface, QStringLiteral("中央駅"));
        QCOMPARE(d.entries()[1].surface, QStringLiteral("図書館"));
        // The two are 本町, whose reading is still in kanji, and 病院前, whose reading starts with a
        // Latin letter. They are reported while the conversion itself succeeds.
        QVERIFY2(r.err.contains(QStringLiteral("2 readings are not kana")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("本町: 本町")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("病院前: Bびょういん")), qPrintable(r.err));
    }

    // Nothing is written unless every output can be: a readings file that
    // cannot be made leaves no fare file, and one name for two outputs is
    // refused before anything is read.
    void outputsAllOrNothing() {
        const QString feed = freshFeed();
        const QString hy3 = out(QStringLiteral("1.hy3"));
        const QString tape = out(QStringLiteral("1tp.csv"));
        // Only the third output cannot be made. If the files were finished one after the other,
        // the fare file and the announcements would already be there when the readings failed.
        const ToolRun missingFolder =
            runFareTool({"gtfs", feed, "--route", "R1", "-o", hy3, "--announcements", tape, "--readings",
                         dir_.filePath("no/such/folder/yomi.txt")});
        QCOMPARE(missingFolder.exitCode, 1);
        QVERIFY(!QFile::exists(hy3));
        QVERIFY(!QFile::exists(tape));
        // Looks for leftovers such as a half-written file beside its target. The patterns ask for
        // a dot after the usual ending, so finished files of other tests in this folder do not
        // match.
        QVERIFY(
            QDir(dir_.path()).entryList({QStringLiteral("*.hy3.*"), QStringLiteral("*tp.csv.*")}).isEmpty());

        const ToolRun same = runFareTool({"gtfs", feed, "--route", "R1", "-o", hy3, "--announcements", hy3});
        // A wrong command line ends with 2, whereas the output that could not be made above ended
        // with 1.
        QCOMPARE(same.exitCode, 2);
        QVERIFY2(same.err.contains(QStringLiteral("is named for two outputs")), qPrintable(same.err));
        // The first run left no file under this name, so one found here could only come from the
        // second.
        QVERIFY(!QFile::exists(hy3));
    }

    // Readings from either layout of translations.txt, by stop name or by
    // stop_id, as reading-dictionary entries in katakana, in travel order.
    void readings_data() {
        QTest::addColumn<QString>("translations"); // empty: the fixture's own
        QTest::newRow("trans_id,lang,translation") << QString();
        // The English name and the route's reading must be passed over: only ja-Hrkt rows for the
        // stop names count. Readings come in hiragana and, for S2, already in katakana; both have
        // to end up in katakana.
        QTest::newRow("table_name,field_name,… by record_id")
            << "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
               "stops,stop_name,ja-Hrkt,ちゅうおうえき,S1,,\n"
               "stops,stop_name,en,Chuo,S1,,\n"
               "stops,stop_name,ja-Hrkt,ホンマチ,S2,,\n"
               "routes,route_long_name,ja-Hrkt,ぞーんせん,R1,,\n"
               "stops,stop_name,ja-Hrkt,としょかん,S5,,\n";
        // Here the row is tied to its stop by the name in the last column, with record_id left
        // empty.
        QTest::newRow("table_name,field_name,… by field_value")
            << "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
               "stops,stop_name,ja-Hrkt,ちゅうおうえき,,,中央駅\n"
               "stops,stop_name,ja-Hrkt,ほんまち,,,本町\n"
               "stops,stop_name,ja-Hrkt,としょかん,,,図書館\n";
    }
    void readings() {
        QFETCH(QString, translations);
        const QString feed = freshFeed();
        if (!translations.isEmpty())
            QVERIFY(editFile(QDir(feed).filePath("translations.txt"), "*", translations));
        const QString yomi = out(QStringLiteral("yomi.txt"));
        const ToolRun r =
            runFareTool({"gtfs", feed, "--route", "R1", "-o", out("1.hy3"), "--readings", yomi});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QList<int> bad;
        const ReadingDictionary d = ReadingDictionary::parse(readTestFile(yomi), &bad);
        QVERIFY(bad.isEmpty());
        // Only three of the route's six stops have a reading, and the others get no entry. The
        // list is compared in order, so S1, S2 and S5 must appear as the bus passes them.
        const QList<ReadingEntry> expected{
            {"中央駅", "チュウオウエキ"}, {"本町", "ホンマチ"}, {"図書館", "トショカン"}};
        QCOMPARE(d.entries(), expected);
        // Index 2 is where 図書館 begins, after the two characters of 次は.
        QCOMPARE(d.matchAt(QStringLiteral("次は図書館"), 2).reading, QStringLiteral("トショカン"));
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("edits"); // file, line, new line (see editFile)
        // The marker is looked up in the feed after the edits, so no line number has to be kept up
        // to date here. It must be found first on the line the tool should name.
        QTest::addColumn<QString>("file");      // named in the message
        QTest::addColumn<QString>("marker");    // text of the line named; empty: no line
        QTest::addColumn<QString>("reason");
        const QStringList r1{"--route", "R1"};
        // The line named is the stop time at which the fare is needed, that of S4 in zone C, since
        // the missing rule has no line of its own.
        QTest::newRow("no rule for a pair of zones")
            << r1 << QStringList{"fare_rules.txt", "f300,R1,A,C,", ""} << "stop_times.txt"
            << "T1,08:15:00"
            << "no fare rule for route R1 from zone A (中央駅) to zone C (病院前)";
        // Of the two, the later line is the one named; the reason points back to the first.
        QTest::newRow("fare_id twice in fare_attributes.txt")
            << r1 << QStringList{"fare_attributes.txt", "+", "f400,410,JPY,0,0"} << "fare_attributes.txt"
            << "f400,410"
            << "fare_id f400 given twice (also on line 12)";
        QTest::newRow("stop without a zone where the fares are by zone")
            << r1 << QStringList{"stops.txt", "S5,図書館,B", "S5,図書館,"} << "stops.txt"
            << "S5,図書館"
            << "the fares of route R1 are by zone, but 1 stop has no zone_id: 図書館 (S5)";
        // R3 has just these two rules. With both gone there is no price to fall back on, and no
        // single line to name.
        QTest::newRow("no rule at all")
            << QStringList{"--route", "R3"}
            << QStringList{"fare_rules.txt", "f230,R3,A,B,", "", "fare_rules.txt", "f190,R3,C,D,", ""}
            << "fare_rules.txt"
            << ""
            << "no fare rule for route R3";
        // The price differs from the rule already there, 250 against 200, so neither can be
        // preferred; the reason gives both and the place of the first.
        QTest::newRow("two prices for one key")
            << r1 << QStringList{"fare_rules.txt", "+", "f250,R1,A,B,"} << "fare_rules.txt"
            << "f250,R1,A,B"
            << "a second rule from zone A to zone B with another price (250 yen here, 200 yen on line 2)";
        // One more than a 16-bit signed number can hold, the type in which the fare rows give
        // their fares.
        QTest::newRow("fare above 32767")
            << r1 << QStringList{"fare_attributes.txt", "f400,400,JPY,0,0", "f400,32768,JPY,0,0"}
            << "fare_attributes.txt"
            << "f400"
            << "the price 32768 of fare_id f400 is above 32767 yen";
        QTest::newRow("price not a whole number")
            << r1 << QStringList{"fare_attributes.txt", "f400,400,JPY,0,0", "f400,400.5,JPY,0,0"}
            << "fare_attributes.txt"
            << "f400"
            << "the price \"400.5\" of fare_id f400 is not a whole number";
        // The price is what was removed, but the message names the rule that refers to it, because
        // that line still exists.
        QTest::newRow("fare_id without a price")
            << r1 << QStringList{"fare_attributes.txt", "f300,300,JPY,0,0", ""} << "fare_rules.txt"
            << "f300,R1"
            << "fare_id f300 has no price in fare_attributes.txt";
        // The bus symbol has no place in code page 932. The marker stops after the stop_id, so it
        // does not depend on the name.
        QTest::newRow("name outside code page 932")
            << r1 << QStringList{"stops.txt", "S5,図書館,B", "S5,図書館🚌,B"} << "stops.txt"
            << "S5,"
            << "the stop name \"図書館🚌\" holds characters that code page 932 cannot store";
        QTest::newRow("stop_id twice") << r1 << QStringList{"stops.txt", "+", "S5,別館,B"} << "stops.txt"
                                       << "S5,別館"
                                       << "stop_id S5 given twice (also on line 6)";
        QTest::newRow("stop unknown to stops.txt")
            << r1 << QStringList{"stop_times.txt", "T1,08:15:00,08:15:00,S4,30", "T1,08:15:00,08:15:00,S9,30"}
            << "stop_times.txt"
            << "S9,30"
            << "stop_id S9 is not in stops.txt";
        QTest::newRow("stop_sequence twice")
            << r1 << QStringList{"stop_times.txt", "T1,08:15:00,08:15:00,S4,30", "T1,08:15:00,08:15:00,S4,20"}
            << "stop_times.txt"
            << "S4,20"
            << "stop_sequence 20 of trip T1 given twice";
        QTest::newRow("stop_sequence not a number")
            << r1 << QStringList{"stop_times.txt", "T1,08:15:00,08:15:00,S4,30", "T1,08:15:00,08:15:00,S4,x"}
            << "stop_times.txt"
            << "S4,x"
            << "stop_sequence \"x\" is not a whole number";
        // The open quote swallows all that follows up to the end of the file, yet the line named
        // is the one where it was opened.
        QTest::newRow("quote never closed")
            << r1 << QStringList{"trips.txt", "R2,all,T2", "R2,\"all,T2"} << "trips.txt"
            << "\"all"
            << "a quoted field is never closed";
        QTest::newRow("column missing")
            << r1 << QStringList{"stops.txt", "stop_id,stop_name,zone_id", "stop_id,name,zone_id"}
            << "stops.txt"
            << "stop_id"
            << "no column stop_name";
        // A "-" as the new line stands for deleting the file; it is handled by refusals(), not by
        // editFile(), and the "*" in front of it has no effect.
        QTest::newRow("file missing") << r1 << QStringList{"stop_times.txt", "*", "-"} << "stop_times.txt"
                                      << ""
                                      << "the feed has no stop_times.txt";
        QTest::newRow("unknown route") << QStringList{"--route", "R9"} << QStringList{} << "routes.txt"
                                       << ""
                                       << "no route R9";
        QTest::newRow("unknown trip") << QStringList{"--trip", "T9"} << QStringList{} << "trips.txt"
                                      << ""
                                      << "no trip T9";

        // 302 stops in one zone; 151 zones.
        QString stops = "stop_id,stop_name,zone_id\n", times = "trip_id,stop_id,stop_sequence\n";
        QString zoned = stops;
        // One stop more than the 301 allowed. The same stop times serve both feeds: in `stops` all
        // stops share zone A, so only the number of stops is at fault, and in `zoned` each stop
        // has its own zone and needs its own ticket number.
        for (int i = 1; i <= 302; ++i) {
            stops += QStringLiteral("S%1,停留所%1,A\n").arg(i);
            zoned += QStringLiteral("S%1,停留所%1,Z%1\n").arg(i);
            times += QStringLiteral("T1,S%1,%1\n").arg(i);
        }
        // The line named is that of the first stop over the limit, not the end of the trip or its
        // first line.
        QTest::newRow("more than 301 stops")
            << r1 << QStringList{"stops.txt", "*", stops, "stop_times.txt", "*", times} << "stop_times.txt"
            << "T1,S302,"
            << "trip T1 has more than 301 stops";
        // section() keeps the header and the first 151 stops, elements 0 to 151, and drops the
        // line end after them, which is put back. With 151 zones, stop 151 needs ticket 151, one
        // too many, while the number of stops stays far below 301.
        QTest::newRow("more than 150 ticket numbers")
            << r1
            << QStringList{"stops.txt", "*", zoned, "stop_times.txt", "*", times.section('\n', 0, 151) + '\n'}
            << "stop_times.txt"
            << "T1,S151,"
            << "trip T1 needs more than 150 ticket numbers";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, edits);
        QFETCH(QString, file);
        QFETCH(QString, marker);
        QFETCH(QString, reason);
        const QString feed = freshFeed();
        for (qsizetype i = 0; i + 2 < edits.size(); i += 3) {
            const QString path = QDir(feed).filePath(edits[i]);
            // The file must have been there to be removed, so a name misspelt in the table fails
            // at this point.
            if (edits[i + 2] == QLatin1String("-"))
                QVERIFY(QFile::remove(path));
            else
                QVERIFY2(editFile(path, edits[i + 1], edits[i + 2]), qPrintable(edits[i + 1]));
        }
        const QString hy3 = out(QStringLiteral("refused.hy3"));
        const QString tape = out(QStringLiteral("refusedtp.csv"));
        const QString yomi = out(QStringLiteral("refused.txt"));
        // All three outputs are asked for, so that the checks at the end show a refusal leaving
        // none of them behind.
        const ToolRun r = runFareTool(QStringList{"gtfs", feed} + args +
                                      QStringList{"-o", hy3, "--announcements", tape, "--readings", yomi});
        QCOMPARE(r.exitCode, 1);
        QString where = file;
        if (!marker.isEmpty()) {
            // Searched in the edited copy, where added or removed lines have already shifted the
            // numbers.
            const int line = lineOf(QDir(feed).filePath(file), marker);
            QVERIFY(line > 0);
            where += QStringLiteral(", line %1").arg(line);
        }
        // Without a marker the text is, for example, "faretool gtfs: routes.txt: no route R9";
        // with one, ", line N" follows the file name. The output has to start with it, so a
        // different problem reported first fails the test, while text after it is allowed.
        const QString expected = QStringLiteral("faretool gtfs: %1: %2").arg(where, reason);
        QVERIFY2(r.err.startsWith(expected), qPrintable(r.err + QStringLiteral("\nexpected: ") + expected));
        QVERIFY(!QFile::exists(hy3));
        QVERIFY(!QFile::exists(tape));
        QVERIFY(!QFile::exists(yomi));
    }

    // A file of the feed that is a link is read only when it stays inside
    // the feed's folder.
    void linksOutOfTheFeed_data() {
        QTest::addColumn<bool>("outside");
        QTest::newRow("link out of the folder") << true;
        QTest::newRow("link inside the folder") << false;
    }
    void linksOutOfTheFeed() {
        QFETCH(bool, outside);
        const QString feed = freshFeed();
        const QString stops = QDir(feed).filePath("stops.txt");
        // The outer target lies beside the feed folder, the inner one in a subfolder of the feed.
        const QString target = outside ? out(QStringLiteral("stops-outside.txt"))
                                       : QDir(feed).filePath(QStringLiteral("sub/stops-inside.txt"));
        // Needed for the inner target, whose folder sub does not exist yet; for the outer one the
        // folder is already there.
        QDir().mkpath(QFileInfo(target).path());
        // The file is moved and a link takes its old name, so both rows offer the same content and
        // differ only in where the link leads.
        QVERIFY(QFile::rename(stops, target));
        QVERIFY(QFile::link(target, stops));
        const QString hy3 = out(QStringLiteral("link.hy3"));
        const ToolRun r = runFareTool({"gtfs", feed, "--route", "R1", "-o", hy3});
        if (outside) {
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(QStringLiteral("stops.txt: leads out of the feed folder; not read")),
                     qPrintable(r.err));
            QVERIFY(!QFile::exists(hy3));
        } else {
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no output") << QStringList{kMini, "--route", "R1"} << "-o N.hy3 is needed";
        QTest::newRow("route and trip")
            << QStringList{kMini, "--route", "R1", "--trip", "T1", "-o", "x.hy3"} << "give one of --list";
        // With neither --list nor a route or trip there is no task, which gets the same message as
        // asking for two at once.
        QTest::newRow("nothing to do") << QStringList{kMini} << "give one of --list";
        // The option differs from --list by one letter, so a long option is not accepted merely
        // because it begins like a known one.
        QTest::newRow("unknown option") << QStringList{kMini, "--lists"} << "unknown option --lists";
        QTest::newRow("no feed") << QStringList{"--list"} << "no feed";
        QTest::newRow("feed missing")
            << QStringList{kMini + "-missing", "--list"} << "no such folder or file";
        // A feed that is a file and not a folder is opened as a .zip, so the complaint about a
        // plain text file is the one an archive would get.
        QTest::newRow("not a zip") << QStringList{kMini + "/stops.txt", "--list"}
                                   << "stops.txt: Not a zip archive";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const ToolRun r = runFareTool(QStringList{"gtfs"} + args);
        // The table mixes wrong command lines with feeds that cannot be opened, so both failing
        // codes are accepted here; the reason is what tells the cases apart.
        QVERIFY(r.exitCode == 1 || r.exitCode == 2);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    }

    // The real feed: every fare between two zones is the price of the rule
    // for those zones, and the bundled sample route 3 is what the tool makes
    // of its route 106900.
    void realFeed() {
        if (!QFileInfo::exists(kRealFeed + QStringLiteral("/fare_rules.txt")))
            QSKIP("the GTFS-JP sample feed is not beside the source folder");
        const QString route = QStringLiteral("106900");
        const QString hy3 = out(QStringLiteral("3.hy3"));
        const QString tape = out(QStringLiteral("3tp.csv"));
        const QString yomi = out(QStringLiteral("yomi.txt"));
        // Only the route is given, so the tool chooses the trip itself; the comparison below
        // depends on that choice and checks it first.
        const ToolRun r = runFareTool(
            {"gtfs", kRealFeed, "--route", route, "-o", hy3, "--announcements", tape, "--readings", yomi});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const FareFileResult file = readFareFile(hy3);
        QVERIFY(file.ok());
        QCOMPARE(file.rows.size(), size_t(25));

        // The rules and zones, read here the plain way (the feed has no quotes).
        auto records = [&](const QString &name) {
            // Returns the records without the header line, split at each comma. This holds only
            // while the feed has no quoted fields, and the column numbers used below are those of
            // this feed's files.
            QList<QStringList> list;
            QStringList lines =
                QString::fromUtf8(readTestFile(kRealFeed + QLatin1Char('/') + name)).split('\n');
            lines.removeFirst();
            for (QString &l : lines) {
                if (!l.trimmed().isEmpty())
                    list << l.remove(QLatin1Char('\r')).split(QLatin1Char(','));
            }
            return list;
        };
        QHash<QString, int> price;
        for (const QStringList &f : records(QStringLiteral("fare_attributes.txt")))
            price.insert(f[0], f[1].toInt());
        QHash<QString, int> rule; // origin|destination -> yen
        for (const QStringList &f : records(QStringLiteral("fare_rules.txt"))) {
            if (f[1] == route)
                rule.insert(f[2] + QLatin1Char('|') + f[3], price.value(f[0]));
        }
        QHash<QString, QString> zoneOf; // stop_id -> zone_id
        for (const QStringList &f : records(QStringLiteral("stops.txt")))
            zoneOf.insert(f[0], f[6]);
        const QString trip = QStringLiteral("106900_weekday_1");
        QVERIFY(QString::fromUtf8(r.out).contains(QStringLiteral("trip %1:").arg(trip)));
        // A map sorted by stop_sequence gives the zones in travel order, whatever the order of the
        // lines in the file. Two lines with one sequence number would fall together and show in
        // the size checked below.
        QMap<int, QString> tripZones; // stop_sequence -> zone
        for (const QStringList &f : records(QStringLiteral("stop_times.txt"))) {
            if (f[0] == trip)
                tripZones.insert(f[4].toInt(), zoneOf.value(f[3]));
        }
        QCOMPARE(tripZones.size(), 25);
        // firstZone[t] is the zone where ticket t was first given out. The empty first element
        // makes the index equal to the ticket number, and the size of the list is then the number
        // the next new ticket must have.
        QStringList firstZone{QString()};
        int checked = 0;
        for (size_t i = 0; i < file.rows.size(); ++i) {
            const FareRow &row = file.rows[i];
            const QString zone = tripZones.values().at(qsizetype(i));
            // A row either opens the next ticket or repeats the latest one. With one element at
            // the start, the first row needs ticket 1; that adds its zone, and the second row may
            // then have ticket 2 or stay at 1.
            QVERIFY(row.SeiriNo == firstZone.size() || row.SeiriNo == firstZone.size() - 1);
            if (row.SeiriNo == firstZone.size())
                firstZone << zone;
            for (int t = 1; t <= kFareColumnCount; ++t) {
                // Tickets above the row's own number have not been given out yet, so their columns
                // must be empty.
                if (t > row.SeiriNo) {
                    QCOMPARE(row.Fare(t), int16_t(0));
                } else if (firstZone[t] != zone) {
                    // Fares inside one zone are left out, as those may come from a fallback and
                    // not from a rule. A pair without a rule gives -1, which no fare can equal by
                    // accident the way 0 could.
                    QCOMPARE(int(row.Fare(t)), rule.value(firstZone[t] + QLatin1Char('|') + zone, -1));
                    ++checked;
                }
            }
        }
        // Keeps the loop from passing without comparing much. If each of the 25 rows had its own
        // ticket and zone, the pairs would number 0 + 1 + ... + 24 = 300, so more than 250 means
        // that nearly all were checked.
        QVERIFY(checked > 250);

        // The bundled sample: the fare table, the announcements, the readings.
        const ToolRun sample = runFareTool({"build", QStringLiteral(K73_SOURCE_DIR "/data/sample/3.csv"),
                                            "-o", out(QStringLiteral("sample.hy3"))});
        QCOMPARE(sample.exitCode, 0);
        QCOMPARE(rowsText(readFareFile(out(QStringLiteral("sample.hy3"))).rows), rowsText(file.rows));
        QString sampleTape =
            QString::fromUtf8(readTestFile(QStringLiteral(K73_SOURCE_DIR "/data/sample/src/3tp.txt")));
        // The sample's text is UTF-8 with LF, while the tool writes code page 932 with CR LF, so
        // each side is converted before the comparison.
        QCOMPARE(fromCp932(readTestFile(tape)),
                 sampleTape.replace(QLatin1String("\n"), QLatin1String("\r\n")));
        const ReadingDictionary bundled = ReadingDictionary::bundled();
        const ReadingDictionary made = ReadingDictionary::parse(readTestFile(yomi));
        QCOMPARE(made.entries().size(), 25);
        // Each reading made from the feed must also be in the bundled dictionary, which may hold
        // more. The name is looked up in its compatibility form, in which a full-width １ becomes a
        // plain 1.
        for (const ReadingEntry &e : made.entries())
            QCOMPARE(bundled.matchAt(e.surface.normalized(QString::NormalizationForm_KC), 0).reading,
                     e.reading);
    }
};

// Runs the tests on a core application without a window system, which is enough for starting a
// program and reading files. The generated file is included below because the class with Q_OBJECT
// is defined in this source file.
QTEST_GUILESS_MAIN(TstGtfs)
#include "tst_gtfs.moc"
