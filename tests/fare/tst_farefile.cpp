// The fare table and the fare file: reading, every refusal with its message,
// and that a refused file leaves the loaded route alone.

#include "fare/farefile.h"
#include "fare/faretable.h"
#include "platform/failure.h"
#include "support/scriptedseam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace k73;
using k73::test::i16;
using k73::test::readTestFile;

namespace {

// The missing-file message names the file looked for on a line of its own,
// and the folder in full on the next.
QString missingMessage(const QString &path, const QString &folder) {
    // The path appears exactly as it was passed in, which may be relative, so the folder has to
    // come as a separate argument.
    return QStringLiteral("指定した系統のデータがありません...\r\nファイル：") + path +
           QStringLiteral("\r\nフォルダー：") + folder;
}
QString missingMessage(const QString &path) {
    // absolutePath() resolves a relative path against the current folder. That suits callers whose
    // current folder is still the one in force when the file was looked for.
    return missingMessage(path, QFileInfo(path).absolutePath());
}
const QString kZero = QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります...");
const QString kSection =
    QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい.");
const QString kTruncated = QStringLiteral("運賃データが壊れています（ファイルが途中で終わっています）");
// Just the start of the message, since the rest names row counts. Cases that use it set
// prefixOnly.
const QString kIndexOutOfRange = QStringLiteral("エラー Code:9\r\n内容:インデックスが有効範囲にありません。");

// Rows named "<prefix><r>" with ticket number r and fares r * 10 + t.
std::vector<FareRow> makeRows(int n, const QString &prefix = QStringLiteral("停")) {
    // The vector counts from 0 and the rows from 1, hence the r - 1. Row 3 gets ticket number 3,
    // and its fare 5 is 35. Even row 302 ends at 3170, which fits int16_t. The prefix lets two
    // routes in one test be told apart.
    std::vector<FareRow> rows(static_cast<size_t>(n));
    for (int r = 1; r <= n; ++r) {
        FareRow &row = rows[static_cast<size_t>(r - 1)];
        row.StopName = prefix + QString::number(r);
        row.SeiriNo = static_cast<int16_t>(r);
        for (int t = 1; t <= kFareColumnCount; ++t)
            row.Fare(t) = static_cast<int16_t>(r * 10 + t);
    }
    return rows;
}

QByteArray record(const QByteArray &name, int seiri, int fare = 100) {
    // One record as it stands in the file: name length in bytes, name, ticket number, then 150
    // equal fares. For the name "abcd" that is 2 + 4 + 2 + 300 = 308 bytes. Built without the
    // writer, so an error made alike in reader and writer would still show.
    QByteArray r = i16(static_cast<int>(static_cast<uint16_t>(name.size()))) + name + i16(seiri);
    for (int t = 0; t < kFareColumnCount; ++t)
        r += i16(fare);
    return r;
}

QByteArray wholeFile(const std::vector<FareRow> &rows) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.hy3"));
    // The writer has to accept more rows than the table holds, because the 302-row refusal is made
    // with it. A failed write gives an empty array, which a test would see as count 0.
    if (!writeFareFile(path, rows))
        return {};
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // The contents are read into memory before the return, as the temporary folder is deleted with
    // its object.
    return f.readAll();
}

} // namespace

// The loader works on one shared table and one shared route state, which init() resets, so no test
// depends on another. Tests set StartSection first, then load, then look at the table, the state
// and the messages caught by the seam. Files stay in dir_ for the life of the object, and data
// rows of one test overwrite the same name.
class TstFareFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Gives back the path of the written file, ready to hand to the reader or the loader.
    QString put(const QString &name, const QByteArray &bytes) {
        return k73::test::writeTestFile(dir_.filePath(name), bytes);
    }

    // Loads a 40-row route running at row 7, the state a refusal must keep.
    void loadPreviousRoute(test::ScriptedSeam &seam) {
        const QString path = dir_.filePath(QStringLiteral("previous.hy3"));
        QVERIFY(writeFareFile(path, makeRows(40, QStringLiteral("前"))));
        routeState().StartSection = 7;
        QVERIFY(LoadFareFile(path));
        // No message so far, so a single message later on must come from the refusal itself.
        QCOMPARE(seam.messages.size(), 0);
        QCOMPARE(routeState().RowCount, int16_t(40));
        QCOMPARE(routeState().StopIndex, int16_t(6));
    }

    void verifyPreviousRoute() {
        const std::vector<FareRow> expected = makeRows(40, QStringLiteral("前"));
        for (int r = 1; r <= 40; ++r)
            QCOMPARE(fareTable().row(r), expected[static_cast<size_t>(r - 1)]);
        // The first row after the route: a refused file must not have left anything there either.
        // StartSection is not compared, since the tests change it themselves before the refused
        // load.
        QCOMPARE(fareTable().row(41), FareRow{});
        QCOMPARE(routeState().RowCount, int16_t(40));
        QCOMPARE(routeState().StopIndex, int16_t(6));
    }

  private slots:
    // Qt Test calls this before every test function and again before every data row, so each row
    // of a table starts with an empty fare table and a default route state.
    void init() {
        QVERIFY(dir_.isValid());
        DataIo::ClearFareTable();
        routeState() = RouteState{};
    }

    void tableStartsEmptyAndHasFixedRows() {
        QCOMPARE(FareTable::rowCount(), 301);
        for (int r : {1, 150, 301})
            QCOMPARE(fareTable().row(r), FareRow{});
        for (int r : {0, 302, -1}) {
            try {
                fareTable().row(r);
                // QFAIL returns from the test instead of throwing a Failure, so the handler below
                // can't swallow it. The same pattern is used for the columns and for
                // SetFareCell().
                QFAIL("row out of range accepted");
            } catch (const Failure &f) {
                QCOMPARE(f.number(), 9);
            }
        }
        FareRow row;
        for (int t : {0, 151}) {
            try {
                row.Fare(t);
                QFAIL("fare column out of range accepted");
            } catch (const Failure &f) {
                QCOMPARE(f.number(), 9);
            }
        }
    }

    void setFareCellAddressesColumns() {
        // Cell columns are counted across the whole row: 1 is the name, 2 the ticket number, and
        // fare t sits in column t + 2. Column 3 is therefore Fare(1), and 152 is Fare(150), the
        // last one.
        DataIo::SetFareCell(301, 1, QStringLiteral("終点"));
        DataIo::SetFareCell(301, 2, int16_t(12));
        DataIo::SetFareCell(301, 3, int16_t(170));
        DataIo::SetFareCell(301, 152, int16_t(-1));
        const FareRow &row = fareTable().row(301);
        QCOMPARE(row.StopName, QStringLiteral("終点"));
        QCOMPARE(row.SeiriNo, int16_t(12));
        QCOMPARE(row.Fare(1), int16_t(170));
        QCOMPARE(row.Fare(150), int16_t(-1));
        // A neighbour that was not written stays 0, so a write shifted by one column would be
        // noticed.
        QCOMPARE(row.Fare(2), int16_t(0));

        DataIo::ClearFareTable();
        QCOMPARE(fareTable().row(301), FareRow{});
    }

    void setFareCellRefusesBadAddresses_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("text");
        QTest::newRow("row 0") << 0 << 3 << false;
        QTest::newRow("row 302") << 302 << 3 << false;
        QTest::newRow("column 0") << 1 << 0 << false;
        QTest::newRow("column 153") << 1 << 153 << false;
        // The address exists but the type does not fit: column 1 takes text alone, and the columns
        // after it numbers alone. Both mismatches give the same failure number as an address
        // outside the table.
        QTest::newRow("number into the name") << 1 << 1 << false;
        QTest::newRow("text into a fare") << 1 << 3 << true;
        QTest::newRow("text into row 302") << 302 << 1 << true;
    }
    void setFareCellRefusesBadAddresses() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, text);
        try {
            // Text and number go to different overloads, chosen when compiling, so the flag has to
            // pick between two calls.
            if (text)
                DataIo::SetFareCell(row, column, QStringLiteral("x"));
            else
                DataIo::SetFareCell(row, column, int16_t(5));
            QFAIL("bad cell address accepted");
        } catch (const Failure &f) {
            QCOMPARE(f.number(), 9);
        }
        // The whole table is checked, because a refused write must not end up in some other cell.
        for (int r = 1; r <= 301; ++r)
            QCOMPARE(fareTable().row(r), FareRow{});
    }

    // The layout byte by byte, built by hand rather than by the writer.
    void readsHandMadeFile() {
        // The length is given in bytes: three characters of two bytes each make 6.
        const QByteArray name = QByteArray("\x93\x8C\x8B\x9E\x89\x77", 6); // 東京駅 in code page 932
        // The second row has an empty name and negative and largest values, which shows that
        // numbers are read as signed 16-bit. Bytes after the last counted record must be ignored,
        // not refused.
        QByteArray bytes = i16(2) + record(name, 3, -1) + record({}, -7, 32767) + QByteArray("trailing junk");
        const FareFileResult file = readFareFile(put(QStringLiteral("hand.hy3"), bytes));
        QVERIFY2(file.ok(), qPrintable(file.message));
        QCOMPARE(file.rows.size(), size_t(2));
        QCOMPARE(file.rows[0].StopName, QStringLiteral("東京駅"));
        QCOMPARE(file.rows[0].SeiriNo, int16_t(3));
        QCOMPARE(file.rows[0].Fare(1), int16_t(-1));
        // The last column as well as the first: an offset wrong by a byte or a column would show
        // up here.
        QCOMPARE(file.rows[0].Fare(150), int16_t(-1));
        QCOMPARE(file.rows[1].StopName, QString());
        QCOMPARE(file.rows[1].SeiriNo, int16_t(-7));
        QCOMPARE(file.rows[1].Fare(150), int16_t(32767));
    }

    void writerLayout() {
        std::vector<FareRow> rows(2);
        rows[0].StopName = QStringLiteral("市役所"); // three double-byte characters
        rows[0].SeiriNo = 1;
        rows[0].Fare(1) = -1;
        // Two different bytes, so the order in the file can be checked: the low byte comes first,
        // as 02 01.
        rows[1].SeiriNo = 0x0102;
        const QByteArray bytes = wholeFile(rows);
        // The count takes 2 bytes. Each record is a length of 2, the name, and 302 bytes for the
        // ticket number and 150 fares: 2 + 310 + 304 = 616.
        QCOMPARE(bytes.size(), 2 + (2 + 6 + 302) + (2 + 0 + 302));
        QCOMPARE(bytes.left(2), i16(2));
        QCOMPARE(bytes.mid(2, 2), i16(6));                              // L = 6
        // The ticket number starts at 10: 2 for the count, 2 for the length and 6 for the name.
        // The second record starts at 2 + 310 = 312.
        QCOMPARE(bytes.mid(10, 2), i16(1));                             // ticket number after the name
        QCOMPARE(bytes.mid(12, 2), QByteArray("\xFF\xFF", 2));          // Fare(1) = -1
        QCOMPARE(bytes.mid(2 + 310, 2), i16(0));                        // empty name: L = 0
        QCOMPARE(bytes.mid(2 + 310 + 2, 2), QByteArray("\x02\x01", 2)); // then the ticket number
    }

    void loadKeepsValues() {
        test::ScriptedSeam seam;
        std::vector<FareRow> rows = makeRows(3);
        rows[1].StopName = QStringLiteral("中央病院");
        rows[1].Fare(5) = -1;
        rows[2].Fare(150) = -32768;
        const QString path = dir_.filePath(QStringLiteral("3.hy3"));
        QVERIFY(writeFareFile(path, rows));
        // Must be set before loading, because the loader checks the section against the row count
        // and derives StopIndex from it, one less than the section: 2 gives 1.
        routeState().StartSection = 2;
        QVERIFY(LoadFareFile(path));
        QCOMPARE(seam.messages.size(), 0);
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(fareTable().row(r), rows[static_cast<size_t>(r - 1)]);
        QCOMPARE(fareTable().row(2).Fare(5), int16_t(-1));
        QCOMPARE(routeState().RowCount, int16_t(3));
        QCOMPARE(routeState().StopIndex, int16_t(1));
    }

    void startSectionsOfFiveRows_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("accepted");
        // A section needs a stop after it, so five rows allow sections 1 to 4, and 5 is refused
        // although row 5 exists.
        for (int s = 1; s <= 5; ++s)
            QTest::addRow("section %d", s) << s << (s <= 4);
    }
    void startSectionsOfFiveRows() {
        QFETCH(int, section);
        QFETCH(bool, accepted);
        test::ScriptedSeam seam;
        const QString path = dir_.filePath(QStringLiteral("5.hy3"));
        QVERIFY(writeFareFile(path, makeRows(5)));
        routeState().StartSection = static_cast<int16_t>(section);
        QCOMPARE(LoadFareFile(path), accepted);
        if (accepted) {
            QCOMPARE(seam.messages.size(), 0);
            QCOMPARE(routeState().RowCount, int16_t(5));
            QCOMPARE(routeState().StopIndex, int16_t(section - 1));
            QCOMPARE(fareTable().row(5).StopName, QStringLiteral("停5"));
        } else {
            QCOMPARE(seam.messages.size(), 1);
            QCOMPARE(seam.messages[0].text, kSection);
            QCOMPARE(routeState().RowCount, int16_t(0));
            QCOMPARE(fareTable().row(1), FareRow{});
        }
    }

    // Every refusal: its message, one OK box with the application title, and
    // the previous route still loaded.
    void refusals_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty with missing: no file
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("prefixOnly");

        const QByteArray good = record("abcd", 1);
        // The text is just a placeholder; refusals() replaces it with the full message once it has
        // the path.
        QTest::newRow("missing file") << QByteArray() << true << 1 << QStringLiteral("missing") << false;
        QTest::newRow("count 0") << i16(0) + good << false << 1 << kZero << false;
        // A file without any bytes counts as zero rows and gets that message. A single byte,
        // further down, is half a count and gets the truncation message instead.
        QTest::newRow("empty file") << QByteArray() << false << 1 << kZero << false;
        // The section must be less than the count. With one row not even section 1 passes, and
        // negative counts fail the same comparison, so they share this message.
        QTest::newRow("count 1 leaves no section") << i16(1) + good << false << 1 << kSection << false;
        QTest::newRow("count -1") << i16(-1) + good << false << 1 << kSection << false;
        QTest::newRow("count -32768") << i16(-32768) << false << 1 << kSection << false;
        // Two things are wrong: the section is not below 3, and just one of the three records is
        // there. The section message has to win.
        QTest::newRow("section before a short file") << i16(3) + good << false << 3 << kSection << false;
        // The count alone decides; the missing records must not turn this into the truncation
        // message. The next row has all its records and section 300, so neither of those can be
        // the reason for its refusal.
        QTest::newRow("count 302, no records") << i16(302) << false << 1 << kIndexOutOfRange << true;
        QTest::newRow("count 302, all records")
            << wholeFile(makeRows(302)) << false << 300 << kIndexOutOfRange << true;
        QTest::newRow("count 32767") << i16(32767) << false << 1 << kIndexOutOfRange << true;
        QTest::newRow("one byte") << QByteArray("\x05", 1) << false << 1 << kTruncated << false;
        QTest::newRow("no records") << i16(3) << false << 1 << kTruncated << false;
        // Four bytes of the second record: the length, and two of the four name bytes it promises.
        QTest::newRow("inside a name") << i16(3) + good + good.left(4) << false << 1 << kTruncated << false;
        // The first 8 bytes hold length, name and ticket number, so the cut comes after 46 of the
        // 150 fares.
        QTest::newRow("inside the fares")
            << i16(3) + good + good.left(100) << false << 1 << kTruncated << false;
        // All but one byte is there, so the last fare has half its value. Section 2 is valid for
        // three rows, which leaves the short record as the sole reason.
        QTest::newRow("last fare short by one byte")
            << i16(3) + good + good + good.left(good.size() - 1) << false << 2 << kTruncated << false;
        // 60000 does not fit a signed 16-bit number and would read as -5536. The 400 bytes that
        // follow are enough for a short record but not for such a name.
        QTest::newRow("name length past the end")
            << i16(2) + good + i16(60000) + QByteArray(400, 'x') << false << 1 << kTruncated << false;
        QTest::newRow("name length 65535, nothing after")
            << i16(2) + good + QByteArray("\xFF\xFF", 2) << false << 1 << kTruncated << false;
    }
    void refusals() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, missing);
        QFETCH(int, section);
        QFETCH(QString, message);
        QFETCH(bool, prefixOnly);

        test::ScriptedSeam seam;
        // Comes before StartSection is set below, because this helper sets it to 7 for its own
        // load.
        loadPreviousRoute(seam);
        const QString path =
            missing ? dir_.filePath(QStringLiteral("none.hy3")) : put(QStringLiteral("bad.hy3"), bytes);
        routeState().StartSection = static_cast<int16_t>(section);
        if (missing)
            message = missingMessage(path);
        QVERIFY(!LoadFareFile(path));
        QCOMPARE(seam.messages.size(), 1);
        const auto &box = seam.messages[0];
        if (prefixOnly)
            QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
        else
            QCOMPARE(box.text, message);
        QCOMPARE(box.title, applicationTitle());
        QCOMPARE(box.buttons, MsgButtons::Ok);
        verifyPreviousRoute();
    }

    void oversizedMessageNamesTheCount() {
        test::ScriptedSeam seam;
        routeState().StartSection = 1;
        // Section 1 is valid for 302 rows, so the refusal is about the size of the table, and the
        // message must name both the count in the file and the 301 rows there is room for.
        QVERIFY(!LoadFareFile(put(QStringLiteral("302.hy3"), i16(302))));
        QCOMPARE(seam.messages.size(), 1);
        QVERIFY(seam.messages[0].text.contains(QStringLiteral("302")));
        QVERIFY(seam.messages[0].text.contains(QStringLiteral("301")));
    }

    void readerReportsKinds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("declared");
        // The count from the file is reported even when reading fails, here 4 although one record
        // is present.
        QTest::newRow("truncated") << i16(4) + record("ab", 1) << int(FareFileError::Truncated) << 4;
        QTest::newRow("negative") << i16(-2) << int(FareFileError::NegativeCount) << -2;
        QTest::newRow("too many") << i16(400) << int(FareFileError::TooManyRows) << 400;
        QTest::newRow("zero") << i16(0) << int(FareFileError::ZeroCount) << 0;
        // The largest count that is accepted; it fills the table exactly.
        QTest::newRow("exactly 301") << wholeFile(makeRows(301)) << int(FareFileError::None) << 301;
    }
    void readerReportsKinds() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(int, declared);
        const FareFileResult file = readFareFile(put(QStringLiteral("k.hy3"), bytes));
        QCOMPARE(int(file.error), error);
        QCOMPARE(file.declaredCount, declared);
        // All or nothing: rows read before an error are not handed out, so a caller can't take
        // half a route for a whole one.
        QCOMPARE(file.rows.size(), file.ok() ? size_t(declared) : size_t(0));
        QCOMPARE(file.message.isEmpty(), file.ok());
    }

    void fullTableLoadsAtSection300() {
        test::ScriptedSeam seam;
        const QString path = dir_.filePath(QStringLiteral("301.hy3"));
        QVERIFY(writeFareFile(path, makeRows(301)));
        // The highest section possible: 301 rows allow up to 300, which gives StopIndex 299.
        routeState().StartSection = 300;
        QVERIFY(LoadFareFile(path));
        QCOMPARE(routeState().RowCount, int16_t(301));
        QCOMPARE(routeState().StopIndex, int16_t(299));
        QCOMPARE(fareTable().row(301).StopName, QStringLiteral("停301"));
    }

    void folderAsPath() {
        test::ScriptedSeam seam;
        loadPreviousRoute(seam);
        // A folder that carries the name of a fare file. It exists, so the answer is failure 75
        // and not the missing-file message.
        QDir(dir_.path()).mkdir(QStringLiteral("12.hy3"));
        routeState().StartSection = 1;
        QVERIFY(!LoadFareFile(dir_.filePath(QStringLiteral("12.hy3"))));
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, QStringLiteral("エラー Code:75\r\n内容:") + describeFailure(75));
        verifyPreviousRoute();
    }

    void unreadableFile() {
        test::ScriptedSeam seam;
        const QString path = dir_.filePath(QStringLiteral("locked.hy3"));
        QVERIFY(writeFareFile(path, makeRows(5)));
        // Leaves the owner the right to write but not to read, so the file is found but can't be
        // opened for reading.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QFile probe(path);
        // Some accounts, such as root, can read the file regardless. There the refusal can't be
        // brought about, so the test is skipped.
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("running with rights that ignore file permissions");
        routeState().StartSection = 1;
        QVERIFY(!LoadFareFile(path));
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text, QStringLiteral("エラー Code:70\r\n内容:") + describeFailure(70));
    }

    void smallerRouteOverLargerClearsTheRest() {
        test::ScriptedSeam seam;
        loadPreviousRoute(seam);
        const QString path = dir_.filePath(QStringLiteral("10.hy3"));
        QVERIFY(writeFareFile(path, makeRows(10, QStringLiteral("新"))));
        routeState().StartSection = 3;
        QVERIFY(LoadFareFile(path));
        QCOMPARE(fareTable().row(10).StopName, QStringLiteral("新10"));
        // The new route fills rows 1 to 10. The rest of the 40 earlier rows must be emptied, or
        // stops of the old route would remain after the end of the new one.
        for (int r = 11; r <= 40; ++r)
            QCOMPARE(fareTable().row(r), FareRow{});
        QCOMPARE(routeState().RowCount, int16_t(10));
        QCOMPARE(routeState().StopIndex, int16_t(2));
    }

    void fareFilePaths_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("path");
        // With no separator, a slash or a backslash at its end, the folder gives the same path
        // with a single slash. The route number loses its leading zeros, so 00012 becomes 12, and
        // an empty entry counts as route 0.
        for (const QString &folder :
             {QStringLiteral("dir"), QStringLiteral("dir/"), QStringLiteral("dir\\")}) {
            QTest::addRow("%s 00012", qPrintable(folder)) << folder << "00012"
                                                          << "dir/12.hy3";
            QTest::addRow("%s empty", qPrintable(folder)) << folder << ""
                                                          << "dir/0.hy3";
        }
        // Without a folder the result is the bare file name and no leading slash, which would have
        // meant the root folder.
        QTest::newRow("no folder") << ""
                                   << "012"
                                   << "12.hy3";
        QTest::newRow("no folder, 0") << ""
                                      << "00000"
                                      << "0.hy3";
        QTest::newRow("five digits") << "f"
                                     << "99999"
                                     << "f/99999.hy3";
        QTest::newRow("nested folder") << "/a/b"
                                       << "7"
                                       << "/a/b/7.hy3";
    }
    void fareFilePaths() {
        QFETCH(QString, folder);
        QFETCH(QString, route);
        QFETCH(QString, path);
        QCOMPARE(FareFilePath(folder, route), path);
    }

    void routeEntryFindsItsFile() {
        test::ScriptedSeam seam;
        QTemporaryDir fares;
        QVERIFY(writeFareFile(fares.filePath(QStringLiteral("12.hy3")), makeRows(6)));
        // Two rows, so that the load can be told from that of 12.hy3 by RowCount. Section 1 is the
        // only one such a short route allows, which is why it is set again before the second load.
        QVERIFY(writeFareFile(fares.filePath(QStringLiteral("0.hy3")), makeRows(2)));
        routeState().StartSection = 5;
        QVERIFY(LoadFareFile(FareFilePath(fares.path() + QLatin1Char('\\'), QStringLiteral("00012"))));
        QCOMPARE(routeState().RowCount, int16_t(6));
        routeState().StartSection = 1;
        QVERIFY(LoadFareFile(FareFilePath(fares.path(), QString())));
        QCOMPARE(routeState().RowCount, int16_t(2));
        QVERIFY(!LoadFareFile(FareFilePath(fares.path(), QStringLiteral("13"))));
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].text,
                 missingMessage(fares.filePath(QStringLiteral("13.hy3")), fares.path()));
        // With the folder option empty the route is looked for in the folder
        // the program was started in, and the message names it.
        const QString started = QDir::currentPath();
        // An empty folder option gives a relative path, so the current folder decides where the
        // file is looked for. It applies to the whole process, and is therefore set back right
        // after the load.
        QVERIFY(QDir::setCurrent(fares.path()));
        QVERIFY(!LoadFareFile(FareFilePath(QString(), QStringLiteral("14"))));
        QVERIFY(QDir::setCurrent(started));
        QCOMPARE(seam.messages.size(), 2);
        // The file line keeps the relative name as it was asked for, while the folder line shows
        // the full path it was resolved against.
        QCOMPARE(seam.messages[1].text, missingMessage(QStringLiteral("14.hy3"), fares.path()));
        // A fare file made on Windows with an upper-case extension.
        QVERIFY(writeFareFile(fares.filePath(QStringLiteral("7.HY3")), makeRows(3)));
        // The path asks for 7.hy3. On a file system that tells upper from lower case this works
        // only if the loader also looks for other spellings of the name.
        QVERIFY(LoadFareFile(FareFilePath(fares.path(), QStringLiteral("7"))));
        QCOMPARE(routeState().RowCount, int16_t(3));
    }
};

QTEST_GUILESS_MAIN(TstFareFile)
#include "tst_farefile.moc"
