// faretool render --ticket: the stop's ticket beside the board, and a
// description the program would refuse ending the tool with its reason.

#include "barcodereader.h"
#include "support/fixturefiles.h"
#include "support/toolrun.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The route is read from the build tree and the tickets from the source tree, so the sample route
// must exist in the build directory before this test runs.
const QString kRoute = QStringLiteral(K73_BINARY_DIR "/sample/12.hy3");
const QString kTickets = QStringLiteral(K73_SOURCE_DIR "/data/sample/tickets/");

// Returns the tool's exit code; err, when given, is overwritten by each run, so one buffer can
// serve two runs in a row.
int run(const QStringList &args, QByteArray *err = nullptr) {
    const k73::test::ToolRun r = k73::test::runFareTool(args);
    if (err)
        *err = r.err.toUtf8();
    return r.exitCode;
}

// Section 1 and stop 3 are fixed here; the list is returned by value, so a caller can append
// options such as --company.
QStringList renderArgs(const QString &ticket, const QString &out) {
    return {u"render"_s, kRoute,        u"--section"_s, u"1"_s,  u"--stop"_s,
            u"3"_s,      u"--ticket"_s, ticket,         u"-o"_s, out};
}
} // namespace

class TstFareToolTicket : public QObject {
    Q_OBJECT
  private slots:
    void drawsTheTicketBesideTheBoard();
    void refusedDescriptions_data();
    void refusedDescriptions();
    void checkTellsWithoutARoute_data();
    void checkTellsWithoutARoute();
};

void TstFareToolTicket::drawsTheTicketBesideTheBoard() {
    QTemporaryDir dir;
    const QString first = dir.filePath(u"first.png"_s), second = dir.filePath(u"second.png"_s);
    QCOMPARE(run(renderArgs(kTickets + u"barcode.4SP"_s, first) << u"--company"_s << u"0"_s), 0);
    QCOMPARE(run(renderArgs(kTickets + u"barcode.4SP"_s, second) << u"--company"_s << u"1"_s), 0);
    const QImage a(first), b(second);
    // Board 518 × 240, a gap of 8, the ticket 233 × 116 (3495 × 1740 twips).
    QCOMPARE(a.size(), QSize(518 + 8 + 233, 240));
    const QRect ticket(526, 0, 233, 116);
    QCOMPARE(a.copy(0, 0, 518, 240), b.copy(0, 0, 518, 240)); // the company changes only the ticket
    // Without this the comparison above would also hold for a tool that ignored --company.
    QVERIFY(a.copy(ticket) != b.copy(ticket));
    // The ticket is the one of the third stop of route 12: its barcodes carry
    // the route (12, direction 0) and the stop's ticket number.
    QStringList codes;
    // The crop takes 4 more pixels to the left and below as margin for the reader; it starts at x
    // = 522, inside the gap, while the board ends at 517.
    for (const k73::test::Decoded &d : k73::test::decodeBarcodes(a.copy(ticket.adjusted(-4, 0, 0, 4))))
        codes << d.type + u' ' + d.data;
    codes.sort();
    // The route code is 12 * 10 + 0 = 120, printed as 0120; stop 3 follows as 003 in one code and
    // leads as 0003 in the other.
    QCOMPARE(codes, (QStringList{u"Codabar A0120003A"_s, u"I2/5 00030120"_s}));
}

void TstFareToolTicket::refusedDescriptions_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The length is passed because the constructor would otherwise stop at the first zero byte and
    // keep only two bytes.
    QTest::newRow("binary") << QByteArray("MZ\0\0\x90\0", 6) << u"binary"_s;
    // Nearly all fields are absent here, yet the version has to be the reason given.
    QTest::newRow("unknown version") << QByteArray(R"({"format": "K73 ticket description", "version": 7})")
                                     << u"unknown version"_s;
}

void TstFareToolTicket::refusedDescriptions() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString plugin = k73::test::writeTestFile(dir.filePath(u"bad.4SP"_s), bytes);
    const QString out = dir.filePath(u"x.png"_s);
    QByteArray err;
    QCOMPARE(run(renderArgs(plugin, out), &err), 1);
    QVERIFY2(QString::fromUtf8(err).contains(reason), err.constData());
    // A refused ticket must leave no picture behind, not even the board alone.
    QVERIFY(!QFile::exists(out));
    QCOMPARE(run(renderArgs(dir.filePath(u"missing.4SP"_s), out), &err), 1);
    QVERIFY(err.contains("no such file"));
}

// faretool ticket check FILE.4SP: the reason the options page would refuse a
// description for, or what it prints; no route file needed.
void TstFareToolTicket::checkTellsWithoutARoute_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: the barcode sample
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on stdout for 0, on stderr otherwise
    // If the sample cannot be opened, QVERIFY returns before any row is built from empty bytes.
    QFile sample(kTickets + u"barcode.4SP"_s);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray good = sample.readAll();
    QTest::newRow("valid") << good << 0 << u"バーコード本数 ---> 2"_s;
    // The edits match the sample's exact spelling and line layout. The inserted key starts 14
    // characters after the first one, which stands at column 3, hence column 17.
    QTest::newRow("key given twice") << QByteArray(good).replace("\"version\": 1,",
                                                                 "\"version\": 1, \"version\": 1,")
                                     << 1
                                     << u"refused: line 3, column 17: the key \"version\" is given twice"_s;
    QTest::newRow("JSON error") << QByteArray(good).replace("\"time\": 0,", "\"time\": 0 ") << 1
                                << u"refused: not valid JSON at line 5"_s;
    // The misspelling also leaves the version missing; the message still has to name the unknown
    // field.
    QTest::newRow("unknown field") << QByteArray(good).replace("\"version\"", "\"verison\"") << 1
                                   << u"unknown field \"verison\""_s;
}

void TstFareToolTicket::checkTellsWithoutARoute() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString plugin = k73::test::writeTestFile(dir.filePath(u"t.4SP"_s), bytes);
    const k73::test::ToolRun r = k73::test::runFareTool({u"ticket"_s, u"check"_s, plugin});
    QCOMPARE(r.exitCode, exitCode);
    const QString text = exitCode == 0 ? QString::fromUtf8(r.out) : r.err;
    QVERIFY2(text.contains(said), qPrintable(QString::fromUtf8(r.out) + r.err));
    // Accepted or refused, the answer has to name the file it is about.
    QVERIFY(text.contains(plugin));
}

QTEST_GUILESS_MAIN(TstFareToolTicket)
#include "tst_faretoolticket.moc"
