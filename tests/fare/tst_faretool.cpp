// faretool as a program: build and dump round trip, refusals with their line
// and column, code page 932 input, refused fare files, the check report, the
// announcement encoder, and the sample routes built with the project.

#include "fare/farefile.h"
#include "fare/farewidth.h"
#include "platform/cp932.h"
#include "support/fixturefiles.h"
#include "support/scriptedseam.h"
#include "support/toolrun.h"
#include "support/writelimits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <set>

using namespace k73;
using k73::test::i16;
using k73::test::readTestFile;

namespace {

const QString &kTool = test::kFareTool;
using Run = test::ToolRun;

Run runTool(const QStringList &args) {
    return test::runFareTool(args);
}

QString header() {
    QString h = QStringLiteral("停留所名,整理券番号");
    for (int t = 1; t <= 150; ++t)
        h += QLatin1Char(',') + QString::number(t);
    return h + QLatin1Char('\n');
}

// One dump line: name field, ticket number and fares (the rest 0).
QString dumpLine(const QString &nameField, int seiri, const QList<int> &fares) {
    QString line = nameField + QLatin1Char(',') + QString::number(seiri);
    for (int t = 0; t < 150; ++t)
        line += QLatin1Char(',') + QString::number(t < fares.size() ? fares[t] : 0);
    return line + QLatin1Char('\n');
}

} // namespace

class TstFareTool : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString put(const QString &name, const QByteArray &bytes) {
        return k73::test::writeTestFile(dir_.filePath(name), bytes);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFile::exists(kTool), qPrintable(kTool));
    }

    void buildThenDumpRoundTrip() {
        const QString csv = header() + QStringLiteral("駅前,1,0,0\n") +
                            QStringLiteral("\"市役所前, 東口\",2,170,-1,,5\n") +
                            QStringLiteral("\"ホテル\"\"みなと\"\"前\",3,32767,-32768\n") +
                            QStringLiteral("\"二行の\n名前\",4\n") + QStringLiteral(",0\n");
        const QString src = put(QStringLiteral("rt.csv"), csv.toUtf8());
        const QString hy3 = dir_.filePath(QStringLiteral("rt.hy3"));
        Run b = runTool({QStringLiteral("build"), src, QStringLiteral("-o"), hy3});
        QVERIFY2(b.exitCode == 0, qPrintable(b.err));

        const FareFileResult file = readFareFile(hy3);
        QVERIFY(file.ok());
        QCOMPARE(file.rows.size(), size_t(5));
        QCOMPARE(file.rows[1].StopName, QStringLiteral("市役所前, 東口"));
        QCOMPARE(file.rows[1].Fare(2), int16_t(-1));
        QCOMPARE(file.rows[1].Fare(3), int16_t(0)); // empty cell
        QCOMPARE(file.rows[1].Fare(4), int16_t(5));
        QCOMPARE(file.rows[2].StopName, QStringLiteral("ホテル\"みなと\"前"));
        QCOMPARE(file.rows[3].StopName, QStringLiteral("二行の\n名前"));
        QCOMPARE(file.rows[4].StopName, QString());

        Run d = runTool({QStringLiteral("dump"), hy3});
        QCOMPARE(d.exitCode, 0);
        const QString expected = header() + dumpLine(QStringLiteral("駅前"), 1, {}) +
                                 dumpLine(QStringLiteral("\"市役所前, 東口\""), 2, {170, -1, 0, 5}) +
                                 dumpLine(QStringLiteral("\"ホテル\"\"みなと\"\"前\""), 3, {32767, -32768}) +
                                 dumpLine(QStringLiteral("\"二行の\n名前\""), 4, {}) +
                                 dumpLine(QString(), 0, {});
        QCOMPARE(QString::fromUtf8(d.out), expected);

        // And the dump builds the same file again.
        const QString again = dir_.filePath(QStringLiteral("again.hy3"));
        QCOMPARE(runTool({QStringLiteral("build"), put(QStringLiteral("again.csv"), d.out),
                          QStringLiteral("-o"), again})
                     .exitCode,
                 0);
        QCOMPARE(readTestFile(again), readTestFile(hy3));
    }

    // The same stops written with and without header, with a byte order
    // mark, with CR LF, or in code page 932, give the same file.
    void inputForms_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QString body = QStringLiteral("中央病院,1,170,200\n県庁北口,2,0,170\n");
        QTest::newRow("UTF-8 with header") << (header() + body).toUtf8();
        QTest::newRow("no header") << body.toUtf8();
        QTest::newRow("short header") << (QStringLiteral("停留所名,整理券\n") + body).toUtf8();
        QTest::newRow("other header") << (QStringLiteral("name,ticket,1,2\n") + body).toUtf8();
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + (header() + body).toUtf8();
        QTest::newRow("CR LF")
            << QString(header() + body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8();
        QTest::newRow("code page 932") << toCp932(header() + body);
        QTest::newRow("code page 932, no header") << toCp932(body);
    }
    void inputForms() {
        QFETCH(QByteArray, bytes);
        const QString out = dir_.filePath(QStringLiteral("form.hy3"));
        QFile::remove(out);
        Run b = runTool(
            {QStringLiteral("build"), put(QStringLiteral("form.csv"), bytes), QStringLiteral("-o"), out});
        QVERIFY2(b.exitCode == 0, qPrintable(b.err));
        const FareFileResult file = readFareFile(out);
        QVERIFY(file.ok());
        QCOMPARE(file.rows.size(), size_t(2));
        QCOMPARE(file.rows[0].StopName, QStringLiteral("中央病院"));
        QCOMPARE(file.rows[1].StopName, QStringLiteral("県庁北口"));
        QCOMPARE(file.rows[0].Fare(2), int16_t(200));
        QCOMPARE(file.rows[1].SeiriNo, int16_t(2));
        QCOMPARE(file.rows[1].Fare(3), int16_t(0));
    }

    void buildRefusals_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("expected"); // part of the message
        const QString h = header();
        QTest::newRow("letters") << h + "a,1,2\nb,2,3,abc\n"
                                 << "line 3, column 4: \"abc\" is not a 16-bit integer";
        QTest::newRow("too large") << h + "a,1,40000\n"
                                   << "line 2, column 3: \"40000\"";
        QTest::newRow("too small") << h + "a,1,-32769\n"
                                   << "line 2, column 3";
        QTest::newRow("fraction") << h + "a,1,1.5\n"
                                  << "line 2, column 3";
        QTest::newRow("ticket number") << h + "a,1\nb,x\n"
                                       << "line 3, column 2";
        QTest::newRow("line of a record after a quoted line break") << h + "\"a\nb\",1\nc,2,z\n"
                                                                    << "line 4, column 3";
        QTest::newRow("name outside code page 932") << h + "a,1\n한국,2\n"
                                                    << "line 3, column 1";
        QString wide = h + "a,1";
        for (int t = 0; t < 151; ++t)
            wide += ",0";
        QTest::newRow("151 fare columns") << wide + "\n"
                                          << "line 2, column 153: more than 150 fare columns";
        QString many = h;
        for (int r = 1; r <= 302; ++r)
            many += QStringLiteral("s%1,1\n").arg(r);
        QTest::newRow("302 stops") << many << "line 303: more than 301 stops";
        QTest::newRow("open quote") << h + "a,1\n\"b,2\n"
                                    << "line 3: a quoted field is never closed";
        QTest::newRow("no stops") << h << "no stops";
    }
    void buildRefusals() {
        QFETCH(QString, csv);
        QFETCH(QString, expected);
        const QString out = dir_.filePath(QStringLiteral("refused.hy3"));
        QFile::remove(out);
        Run b = runTool({QStringLiteral("build"), put(QStringLiteral("refused.csv"), csv.toUtf8()),
                         QStringLiteral("-o"), out});
        QCOMPARE(b.exitCode, 1);
        QVERIFY2(b.err.contains(expected), qPrintable(b.err));
        QVERIFY(!QFile::exists(out));
    }

    void refusedBuildKeepsAnExistingOutput() {
        const QString out = put(QStringLiteral("kept.hy3"), "old");
        Run b = runTool(
            {QStringLiteral("build"), put(QStringLiteral("bad.csv"), "a,1,x\n"), QStringLiteral("-o"), out});
        QCOMPARE(b.exitCode, 1);
        QCOMPARE(readTestFile(out), QByteArray("old"));
    }

    // Every tool's write onto a disk that takes no more bytes (a file-size
    // limit of 0: the bytes fail only when they reach the file) ends the tool
    // with a failure that names the file, and the file written before stays.
    void failedWritesKeepTheOldFile_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args"); // the output file is added with -o
        const QString tool = kTool;
        const QString sample = QStringLiteral(K73_BINARY_DIR "/sample/1.hy3");
        const QString csv = QStringLiteral("fare.csv"), tape = QStringLiteral("tape.txt");
        QTest::newRow("faretool build") << tool << QStringList{QStringLiteral("build"), csv};
        QTest::newRow("faretool tape-encode") << tool << QStringList{QStringLiteral("tape-encode"), tape};
        QTest::newRow("faretool gtfs")
            << tool
            << QStringList{QStringLiteral("gtfs"), test::fixturePath(QStringLiteral("gtfs/mini")),
                           QStringLiteral("--route"), QStringLiteral("R1")};
        QTest::newRow("faretool render") << tool << QStringList{QStringLiteral("render"), sample};
        QTest::newRow("inipreset") << QStringLiteral(K73_BINARY_DIR "/tools/inipreset/inipreset")
                                   << QStringList{QStringLiteral("--screen"), QStringLiteral("1280x1024")};
        QTest::newRow("panelgen") << QStringLiteral(K73_BINARY_DIR "/tools/panelgen/panelgen")
                                  << QStringList{};
    }
    void failedWritesKeepTheOldFile() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        k73::test::writeTestFile(dir.filePath(QStringLiteral("fare.csv")),
                                 (header() + "駅前,1\n市役所前,2,170\n").toUtf8());
        k73::test::writeTestFile(dir.filePath(QStringLiteral("tape.txt")),
                                 QByteArray("\"次は、駅前です。\",1,1\n"));
        for (QString &a : args)
            if (!a.contains(QLatin1Char('/')) && a.contains(QLatin1Char('.')))
                a = dir.filePath(a);
        const QString out = dir.filePath(QStringLiteral("out.png"));
        const QByteArray old("written before");
        k73::test::writeTestFile(out, old);

        QProcess p;
        k73::test::limitChildFileSize(p, 0);
        p.start(program, args << QStringLiteral("-o") << out);
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() != 0, qPrintable(said));
        QVERIFY2(said.contains(out), qPrintable(said));
        QCOMPARE(readTestFile(out), old);
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral("fare.csv"), QStringLiteral("out.png"), QStringLiteral("tape.txt")}));
    }

    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QByteArray rec = i16(2) + QByteArray("ab") + i16(1) + QByteArray(300, '\0');
        QTest::newRow("count 0") << i16(0) << QStringLiteral("データの数が0");
        QTest::newRow("negative") << i16(-3) << QStringLiteral("負");
        QTest::newRow("above 301") << i16(302) << QStringLiteral("301");
        QTest::newRow("truncated") << i16(2) + rec + rec.left(50) << QStringLiteral("途中で終わっています");
        QTest::newRow("name past the end")
            << i16(1) + i16(500) + QByteArray(20, 'x') << QStringLiteral("途中で終わっています");
    }
    void refusedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = put(QStringLiteral("refused.hy3"), bytes);
        Run r = runTool({QStringLiteral("dump"), path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    }

    // check reports a refused file in the words of the program's message box.
    void checkRefusesInTheProgramsWords_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<QString>("words");
        QByteArray rec = i16(2) + QByteArray("ab") + i16(1) + QByteArray(300, '\0');
        QTest::newRow("missing") << QByteArray()
                                 << QStringLiteral("指定した系統のデータがありません...\nファイル：");
        QTest::newRow("count 0") << i16(0) << fareMessages::zeroCount();
        QTest::newRow("negative") << i16(-3)
                                  << QStringLiteral("指定した区間はデータの数よりも多いです...\n"
                                                    "  解決法：正しい区間を入力して下さい.");
        QTest::newRow("above 301") << i16(302)
                                   << QString(fareMessages::tooManyRows(302)).replace("\r\n", "\n");
        QTest::newRow("truncated") << i16(2) + rec + rec.left(50) << fareMessages::truncated();
    }
    void checkRefusesInTheProgramsWords() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, words);
        const QString path = bytes.isEmpty() ? dir_.filePath(QStringLiteral("absent.hy3"))
                                             : put(QStringLiteral("refused.hy3"), bytes);
        Run r = runTool({QStringLiteral("check"), path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(words), qPrintable(r.err));
    }

    void checkReport() {
        std::vector<FareRow> rows(14);
        for (int r = 1; r <= 14; ++r) {
            rows[r - 1].StopName = QStringLiteral("停%1").arg(r);
            rows[r - 1].SeiriNo = static_cast<int16_t>(r);
            rows[r - 1].Fare(1) = static_cast<int16_t>(100 + r * 10);
        }
        rows[2].StopName = QStringLiteral("総合運動公園北口前"); // nine cells
        rows[3].StopName = QStringLiteral("文化センター");       // six cells, stands still
        rows[5].Fare(3) = 1200;
        const QString path = dir_.filePath(QStringLiteral("check.hy3"));
        QVERIFY(writeFareFile(path, rows));
        Run r = runTool({QStringLiteral("check"), path});
        QCOMPARE(r.exitCode, 0);
        const QString report = QString::fromUtf8(r.out);
        QVERIFY2(report.contains(QStringLiteral("stops: 14\n")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("ticket numbers used: 1-14\n")));
        QVERIFY(report.contains(QStringLiteral("largest fare: 1200 (row 6, ticket 3)\n")));
        QVERIFY(report.contains(QStringLiteral("sections: 1-13\n")));
        QVERIFY(report.contains(QStringLiteral("row 3: 総合運動公園北口前 (9 cells)")));
        QVERIFY(!report.contains(QStringLiteral("文化センター")));
        QVERIFY(report.contains(QStringLiteral("not shown on the board: 13-14 (rows 13-14)")));
        // A fare over 999 is warned about in the words the route workshop
        // uses: the displays go four digits wide.
        const QList<k73::FareWidthCheck> widths = k73::checkFareWidths(rows);
        QCOMPARE(widths.size(), 1);
        QCOMPARE(widths[0].kind, k73::FareWidthCheck::Kind::FourDigits);
        QCOMPARE(widths[0].rows, QList<int>{6});
        QVERIFY2(report.contains(widths[0].text), qPrintable(report));
    }

    // The board model checked against: the ticket numbers it shows, and the
    // fares of only those columns.
    void checkAgainstBoardModel_data() {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QString>("displays");
        QTest::addColumn<QString>("notShown"); // empty: every ticket number is shown
        QTest::addColumn<bool>("wideFare");    // the fare 1200 of column 15 reported
        QTest::addColumn<bool>("first");       // --board given before the file
        QTest::newRow("standard") << QStringList() << QStringLiteral("12")
                                  << QStringLiteral("13-20 (rows 13-20)") << false << false;
        QTest::newRow("12") << QStringList{QStringLiteral("--board"), QStringLiteral("12")}
                            << QStringLiteral("12") << QStringLiteral("13-20 (rows 13-20)") << false << false;
        QTest::newRow("18") << QStringList{QStringLiteral("--board"), QStringLiteral("18")}
                            << QStringLiteral("18") << QStringLiteral("19-20 (rows 19-20)") << true << false;
        QTest::newRow("24, before the file") << QStringList{QStringLiteral("--board"), QStringLiteral("24")}
                                             << QStringLiteral("24") << QString() << true << true;
    }
    void checkAgainstBoardModel() {
        QFETCH(QStringList, board);
        QFETCH(QString, displays);
        QFETCH(QString, notShown);
        QFETCH(bool, wideFare);
        QFETCH(bool, first);
        std::vector<FareRow> rows(20);
        for (int r = 1; r <= 20; ++r) {
            rows[r - 1].StopName = QStringLiteral("停%1").arg(r);
            rows[r - 1].SeiriNo = static_cast<int16_t>(r);
        }
        rows[16].Fare(15) = 1200;
        const QString path = dir_.filePath(QStringLiteral("wide.hy3"));
        QVERIFY(writeFareFile(path, rows));
        const QStringList args = first ? QStringList{QStringLiteral("check")} + board + QStringList{path}
                                       : QStringList{QStringLiteral("check"), path} + board;
        Run r = runTool(args);
        QCOMPARE(r.exitCode, 0);
        const QString report = QString::fromUtf8(r.out);
        QVERIFY2(report.contains(QStringLiteral("board: %1 fare displays\n").arg(displays)),
                 qPrintable(report));
        if (notShown.isEmpty())
            QVERIFY2(!report.contains(QStringLiteral("not shown on the board")), qPrintable(report));
        else
            QVERIFY2(report.contains(QStringLiteral("ticket numbers above %1 are not shown on the board: %2")
                                         .arg(displays, notShown)),
                     qPrintable(report));
        // The fare of a column the model shows makes its displays four digits
        // wide, in the route workshop's words.
        QCOMPARE(report.contains(QStringLiteral("17行目: 999 円を超える運賃（最大 1200 円）")), wideFare);
    }

    void checkRefusesAnUnknownBoard() {
        const QString path = dir_.filePath(QStringLiteral("two.hy3"));
        QVERIFY(writeFareFile(path, std::vector<FareRow>(2)));
        for (const char *n : {"13", "0", "6x", ""}) {
            Run r =
                runTool({QStringLiteral("check"), path, QStringLiteral("--board"), QString::fromLatin1(n)});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(QStringLiteral("12, 18, 24 or 30")), qPrintable(r.err));
        }
        Run r = runTool({QStringLiteral("check"), path, QStringLiteral("--board")});
        QCOMPARE(r.exitCode, 1);
    }

    void checkRefusesASingleStop() {
        std::vector<FareRow> rows(1);
        rows[0].StopName = QStringLiteral("駅前");
        rows[0].SeiriNo = 1;
        const QString path = dir_.filePath(QStringLiteral("one.hy3"));
        QVERIFY(writeFareFile(path, rows));
        Run r = runTool({QStringLiteral("check"), path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(QString::fromUtf8(r.out).contains(QStringLiteral("sections: none")));
        QVERIFY(
            QString::fromUtf8(r.out).contains(QStringLiteral("指定した区間はデータの数よりも多いです...")));
        QCOMPARE(runTool({QStringLiteral("dump"), path}).exitCode, 0);
    }

    void tapeEncode_data() {
        QTest::addColumn<QByteArray>("input");
        const QString text =
            QStringLiteral("\"次は、市役所前です。\",1,1\n\"お降りの方はお知らせください。\",0,0\n");
        QTest::newRow("LF") << text.toUtf8();
        QTest::newRow("CR LF")
            << QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8();
        QTest::newRow("no final line end") << text.chopped(1).toUtf8();
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    void tapeEncode() {
        QFETCH(QByteArray, input);
        const QString out = dir_.filePath(QStringLiteral("1tp.csv"));
        Run r = runTool({QStringLiteral("tape-encode"), put(QStringLiteral("1tp.txt"), input),
                         QStringLiteral("-o"), out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readTestFile(out), toCp932(QStringLiteral("\"次は、市役所前です。\",1,1")) + "\r\n" +
                                        toCp932(QStringLiteral("\"お降りの方はお知らせください。\",0,0")) +
                                        "\r\n");
    }

    void tapeEncodeRefusesWhatCp932CannotHold() {
        const QString out = dir_.filePath(QStringLiteral("bad-tp.csv"));
        Run r = runTool({QStringLiteral("tape-encode"),
                         put(QStringLiteral("bad.txt"), QStringLiteral("\"a\",0,0\n\"한국\",0,0\n").toUtf8()),
                         QStringLiteral("-o"), out});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("line 2")), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }

    // faretool speak reads the program's per-user folder (~/.config/K73/K73):
    // its voice settings and reading dictionary decide what speaks and how.
    void speakUsesTheProgramsSettings() {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        const QString folder = home.filePath(QStringLiteral("K73/K73"));
        QVERIFY(QDir().mkpath(folder));
        k73::test::writeTestFile(folder + QStringLiteral("/yomi.txt"), "米田\tヨネダ\n");
        const QString wav = dir_.filePath(QStringLiteral("line.wav"));
        auto speak = [&](const QStringList &args) {
            return runTool(QStringList{QStringLiteral("speak")} + args);
        };

        Run r = speak({QStringLiteral("次は、米田です。"), QStringLiteral("-o"), wav});
        if (r.exitCode == 1 && r.err.contains(QStringLiteral("no speech engine")))
            QSKIP("no speech engine here");
        QCOMPARE(r.exitCode, 0);
        // Open JTalk where it is installed (the engine's own tests tell which).
        QVERIFY2(r.out.startsWith("engine: Open JTalk") || r.out.startsWith("engine: espeak-ng"),
                 r.out.constData());
        QVERIFY2(QString::fromUtf8(r.out).contains(QStringLiteral("ヨネダ")), r.out.constData());
        QVERIFY(readTestFile(wav).startsWith("RIFF"));
        QVERIFY(readTestFile(wav).size() > 10000);

        // espeak-ng chosen in the program's settings, a text starting with "-".
        k73::test::writeTestFile(folder + QStringLiteral("/speech.ini"), "[Voice]\nEngine=espeak-ng\n");
        r = speak({QStringLiteral("--"), QStringLiteral("-x 次は"), QStringLiteral("-o"), wav});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(QString::fromUtf8(r.out).contains(QStringLiteral("engine: espeak-ng")), r.out.constData());
        r = speak({QStringLiteral("-x"), QStringLiteral("-o"), wav});
        QCOMPARE(r.exitCode, 1); // an option faretool does not know, not a text
        qputenv("XDG_CONFIG_HOME", oldHome);
    }

    void unknownCommand() {
        Run r = runTool({QStringLiteral("render-all")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains(QStringLiteral("dump")));
        QCOMPARE(runTool({QStringLiteral("--help")}).exitCode, 0);
    }

    // The sample routes that the build makes from data/sample.
    void sampleRoutes() {
        const QString folder = QStringLiteral(K73_BINARY_DIR "/sample/");
        if (!QFile::exists(folder + QStringLiteral("1.hy3")))
            QSKIP("sample routes not built");
        const FareFileResult r1 = readFareFile(folder + QStringLiteral("1.hy3"));
        const FareFileResult r2 = readFareFile(folder + QStringLiteral("2.hy3"));
        const FareFileResult r12 = readFareFile(folder + QStringLiteral("12.hy3"));
        QVERIFY(r1.ok() && r2.ok() && r12.ok());

        QVERIFY(r1.rows.size() >= 15);
        std::set<int> codes;
        for (size_t i = 0; i < r1.rows.size(); ++i) {
            const FareRow &row = r1.rows[i];
            QCOMPARE(row.SeiriNo, int16_t(i + 1));
            const int cells = LenB_ASCII(row.StopName) / 2;
            QVERIFY2(cells >= 2 && cells <= 6, qPrintable(row.StopName));
            // Tickets from earlier stops pay more the farther they came;
            // tickets not yet issued show nothing.
            const int stop = int(i) + 1;
            for (int t = 1; t < stop; ++t)
                QVERIFY(row.Fare(t) > 0 && (t + 1 == stop || row.Fare(t) > row.Fare(t + 1)));
            for (int t = stop; t <= int(r1.rows.size()); ++t)
                QCOMPARE(row.Fare(t), int16_t(0));
            codes.insert(row.Fare(150));
        }
        QCOMPARE(codes, (std::set<int>{0, 1, 2, 3}));

        bool scrolls = false;
        for (const FareRow &row : r2.rows)
            scrolls = scrolls || LenB_ASCII(row.StopName) / 2 > 6;
        QVERIFY(scrolls);

        int highest = 0;
        for (const FareRow &row : r12.rows)
            highest = std::max<int>(highest, row.SeiriNo);
        QVERIFY(highest > 12);
    }
};

QTEST_GUILESS_MAIN(TstFareTool)
#include "tst_faretool.moc"
