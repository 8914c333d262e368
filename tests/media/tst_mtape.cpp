// Announcement data: the field rules of the announcement file, the loader's
// switching of the speech group, and that a failed load leaves an empty table
// for the tape buttons to walk through.

#include "media/mtape.h"
#include "media/speechstate.h"
#include "platform/cp932.h"
#include "support/scriptedseam.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace k73;

using Entries = QList<TapeLine>;
// Test columns need a metatype. Declaring the element is enough for the Entries column, since Qt
// derives that of a QList from it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TapeLine)

namespace {

// Takes the fields in the order of the file: text, step, sound. The casts let rows use plain ints,
// which must fit 16 bits, as a larger one would change silently.
TapeLine entry(const QString &text, int step, int sound) {
    return TapeLine{text, static_cast<int16_t>(step), static_cast<int16_t>(sound)};
}

// Several tests rely on these values: five entries, sound 2 on the third, step 0 on the second and
// sound 0 on the last. A change here has to be carried into them.
const QString kFive = QStringLiteral("\"次は、駅前です。\",1,1\r\n"
                                     "\"お降りの方はお知らせください。\",0,0\r\n"
                                     "\"次は、市役所前です。\",1,2\r\n"
                                     "\"次は、中央病院です。\",1,3\r\n"
                                     "\"終点です。\",0,0\r\n");

} // namespace

// The table, the position, SpeechAvailable and the group switch are shared by the whole process.
// init() resets only the last two, so the table of an earlier test is still there until a test
// loads its own.
class TstMTape : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The calls of the group switch since init(), in order. Tests compare the whole list, so a
    // call too many fails as well as one missing.
    QList<bool> switches_;

    // Writes <route>tp.csv in code page 932.
    void putTape(const QString &route, const QString &text) {
        QFile f(dir_.filePath(route + QStringLiteral("tp.csv")));
        // A failure here is recorded but leaves only putTape; the calling test runs on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(toCp932(text));
    }
    QString folder() const { return dir_.path() + QLatin1Char('/'); }

  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Runs before every test function and every data row. Speech starts as available, which is -1;
    // a test that wants it otherwise sets it before loading.
    void init() {
        SpeechAvailable = -1;
        switches_.clear();
        setTapeGroupSwitch([this](bool on) { switches_.append(on); });
    }
    // Runs after a failed test too. The handler holds a pointer to this object, so it is taken out
    // before the object can go away.
    void cleanup() {
        setTapeGroupSwitch({});
        SpeechAvailable = 0;
    }

    // The rows agree on one rule: the number of lines gives the number of records, and three
    // fields are read for each wherever the line ends fall. Where loads is false the entries are
    // not compared.
    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<Entries>("entries");

        QTest::newRow("CR LF") << "\"a\",1,2\r\n\"b\",0,3\r\n"
                               << true << Entries{entry("a", 1, 2), entry("b", 0, 3)};
        QTest::newRow("LF") << "\"a\",1,2\n\"b\",0,3\n"
                            << true << Entries{entry("a", 1, 2), entry("b", 0, 3)};
        // A lone CR ends a line, and the last record may end with the text itself.
        QTest::newRow("CR") << "a,1,2\rb,0,3" << true << Entries{entry("a", 1, 2), entry("b", 0, 3)};
        QTest::newRow("no final line end")
            << "a,1,2\r\nb,0,3" << true << Entries{entry("a", 1, 2), entry("b", 0, 3)};
        QTest::newRow("quoted comma") << "\"次は、駅前, 東口です。\",1,1\r\n"
                                      << true << Entries{entry("次は、駅前, 東口です。", 1, 1)};
        // The comma splits the text, so the step field would be "東口です。", which is no number, and a
        // fourth field is left over.
        QTest::newRow("unquoted comma shifts the fields") << "次は駅前, 東口です。,1,1\r\n"
                                                          << false << Entries{};
        QTest::newRow("blanks before fields") << "  \t abc def  ,  1 ,\t2\r\n"
                                              << true << Entries{entry("abc def", 1, 2)};
        QTest::newRow("blanks kept inside quotes") << "  \" a \" ,1,1\r\n"
                                                   << true << Entries{entry(" a ", 1, 1)};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",0,0\r\n"
                                       << true << Entries{entry("say \"hi\"", 0, 0)};
        QTest::newRow("empty numbers are 0") << "abc,,\r\n" << true << Entries{entry("abc", 0, 0)};
        QTest::newRow("blank numbers are 0") << "abc, , \r\n" << true << Entries{entry("abc", 0, 0)};
        QTest::newRow("quoted number") << "abc,\"1\",\"-2\"\r\n" << true << Entries{entry("abc", 1, -2)};
        // Both ends of the range load. In the next rows 40000 must fail and not wrap to -25536,
        // nor -32769 to 32767.
        QTest::newRow("16-bit limits") << "a,-32768,32767\r\n" << true << Entries{entry("a", -32768, 32767)};
        QTest::newRow("40000") << "a,1,40000\r\n" << false << Entries{};
        QTest::newRow("-32769") << "a,-32769,0\r\n" << false << Entries{};
        QTest::newRow("letters in a number") << "a,abc,0\r\n" << false << Entries{};
        QTest::newRow("fraction") << "a,1.5,0\r\n" << false << Entries{};
        // The second line has only two fields. A field that is not there fails the load, while one
        // left empty after a comma reads as 0.
        QTest::newRow("missing field at the end") << "a,1,1\r\nb,0\r\n" << false << Entries{};
        // Two lines, so two records: a, 1 and the 2 from the next line make the first, and b, 0, 3
        // the second.
        QTest::newRow("fields across line ends") << "a,1\r\n2,b,0,3\r\n"
                                                 << true << Entries{entry("a", 1, 2), entry("b", 0, 3)};
        // One line allows one record, so the second set of three fields is too much.
        QTest::newRow("more records than lines") << "a,0,0,b,0,0\r\n" << false << Entries{};
        // The two blank lines keep their places in the numbering, which makes b the fourth entry.
        QTest::newRow("blank line between records is an empty entry")
            << "a,1,1\r\n\r\n  \r\nb,0,2\r\n"
            << true << Entries{entry("a", 1, 1), {}, {}, entry("b", 0, 2)};
        QTest::newRow("blank line at the end") << "a,1,1\r\n\r\n" << true << Entries{entry("a", 1, 1), {}};
        // The three lines call for three entries. The first record uses up all the fields across
        // them, so the other two come out empty.
        QTest::newRow("blank line inside a record") << "a,1\r\n\r\n2\r\n"
                                                    << true << Entries{entry("a", 1, 2), {}, {}};
        QTest::newRow("empty file") << "" << false << Entries{};
        // Blank lines count as entries only beside a real record; alone they load nothing.
        QTest::newRow("only blank lines") << "\r\n \r\n" << false << Entries{};
        QTest::newRow("trailing comma is an empty field") << "a,1,\r\n" << true << Entries{entry("a", 1, 0)};
        QTest::newRow("text after the closing quote is ignored") << "\"a\" x,1,1\r\n"
                                                                 << true << Entries{entry("a", 1, 1)};
    }
    void parsing() {
        QFETCH(QString, text);
        QFETCH(bool, loads);
        QFETCH(Entries, entries);
        const auto table = parseTapeText(text);
        // QCOMPARE leaves the test on a difference, so the table is dereferenced below only when
        // there is one.
        QCOMPARE(table.has_value(), loads);
        if (loads)
            QCOMPARE(Entries(table->begin(), table->end()), entries);
    }

    void loadsAFileTwice() {
        test::ScriptedSeam seam;
        putTape(QStringLiteral("12"), kFive);
        LoadTapeData(folder(), QStringLiteral("12"));
        QCOMPARE(GetTapeCount(), 5);
        QCOMPARE(GetTapePos(), 0);
        // Entries are numbered from 1, so 3 is the third line of kFive.
        QCOMPARE(GetTapeLine(3), QStringLiteral("次は、市役所前です。"));
        QCOMPARE(GetTapeSoundFlag(3), int16_t(2));
        QCOMPARE(GetTapeStepFlag(2), int16_t(0));
        // Moved away from the start, so that the second load is seen to put it back to 0.
        SetTapePos(4);
        LoadTapeData(folder(), QStringLiteral("12"));
        QCOMPARE(GetTapeCount(), 5);
        QCOMPARE(GetTapePos(), 0);
        // Each successful load switches the group on, even when it is on already.
        QCOMPARE(switches_, (QList<bool>{true, true}));
        QCOMPARE(seam.messages.size(), 0);
    }

    void entriesOutsideTheTable() {
        test::ScriptedSeam seam;
        putTape(QStringLiteral("3"), kFive);
        LoadTapeData(folder(), QStringLiteral("3"));
        const int count = GetTapeCount();
        // The valid numbers run from 1 to count, here 5. Just outside, that is 0 and 6, and far
        // outside, the answers are 0 and an empty text.
        for (int n : {0, -1, count + 1, 1 << 30}) {
            QCOMPARE(GetTapeSoundFlag(n), int16_t(0));
            QCOMPARE(GetTapeStepFlag(n), int16_t(0));
            QCOMPARE(GetTapeLine(n), QString());
        }
        QCOMPARE(GetTapeSoundFlag(count), int16_t(0));
        // A step of 1 shows that the range begins at entry 1; a 0 could not be told from the
        // answer for an entry outside it.
        QCOMPARE(GetTapeStepFlag(1), int16_t(1));
    }

    // The speech group after a load, with and without a speech engine.
    void groupSwitch_data() {
        // Speech is -1 when there is an engine and 0 when not. Without one a good load makes no
        // call at all, but a failed load switches the group off in both cases.
        QTest::addColumn<int>("speech");
        QTest::addColumn<QString>("content"); // empty: no file
        QTest::addColumn<QList<bool>>("switches");
        QTest::newRow("good file, speech") << -1 << kFive << QList<bool>{true};
        QTest::newRow("good file, no speech") << 0 << kFive << QList<bool>{};
        QTest::newRow("missing file, speech") << -1 << QString() << QList<bool>{false};
        QTest::newRow("missing file, no speech") << 0 << QString() << QList<bool>{false};
        QTest::newRow("bad file, speech") << -1 << QStringLiteral("a,x,1\r\n") << QList<bool>{false};
    }
    void groupSwitch() {
        QFETCH(int, speech);
        QFETCH(QString, content);
        QFETCH(QList<bool>, switches);
        test::ScriptedSeam seam;
        SpeechAvailable = static_cast<int16_t>(speech);
        // The folder is shared by all rows, so the file of an earlier row would be found by one
        // that needs it missing.
        QFile::remove(dir_.filePath(QStringLiteral("7tp.csv")));
        if (!content.isEmpty())
            putTape(QStringLiteral("7"), content);
        LoadTapeData(folder(), QStringLiteral("7"));
        QCOMPARE(switches_, switches);
        QCOMPARE(seam.messages.size(), 0);
        // The row without speech expects an empty list, which is not {false}, so its table is
        // checked here too.
        if (!content.isEmpty() && switches != QList<bool>{false})
            QCOMPARE(GetTapeCount(), 5); // loaded even without speech
    }

    void missingThenPresentSwitchesBackOn() {
        test::ScriptedSeam seam;
        putTape(QStringLiteral("20"), kFive);
        // No test writes a file for route 404, so this load fails; the next one must not be held
        // back by it.
        LoadTapeData(folder(), QStringLiteral("404"));
        LoadTapeData(folder(), QStringLiteral("20"));
        QCOMPARE(switches_, (QList<bool>{false, true}));
    }

    // A failed load empties the table: the count and the position are 0 and
    // none of the previous route's entries is left.
    void failedLoadLeavesAnEmptyTable_data() {
        QTest::addColumn<QString>("content");
        QTest::newRow("missing") << QString();
        // Five good records come first, so a loader that filled the table as it read would leave
        // them behind.
        QTest::newRow("bad number on the last line") << QString(kFive + "\"x\",1,40000\r\n");
        QTest::newRow("incomplete last record") << QString(kFive + "\"x\",1\r\n");
        QTest::newRow("empty") << QStringLiteral("");
    }
    void failedLoadLeavesAnEmptyTable() {
        QFETCH(QString, content);
        test::ScriptedSeam seam;
        putTape(QStringLiteral("30"), kFive);
        LoadTapeData(folder(), QStringLiteral("30"));
        // On the last entry, so that a position left over from route 30 would show.
        SetTapePos(5);

        QFile::remove(dir_.filePath(QStringLiteral("31tp.csv")));
        // Null means no file, while the row "empty" holds an empty string that is not null and
        // must still write a file of no bytes.
        if (!content.isNull())
            putTape(QStringLiteral("31"), content);
        LoadTapeData(folder(), QStringLiteral("31"));
        QCOMPARE(switches_, (QList<bool>{true, false}));
        QCOMPARE(GetTapeCount(), 0);
        QCOMPARE(GetTapePos(), 0);
        QVERIFY(announcementTable().empty());
        QCOMPARE(GetTapeLine(1), QString());
        QCOMPARE(GetTapeStepFlag(1), int16_t(0));
    }

    void folderIsNotAFile() {
        test::ScriptedSeam seam;
        // The name exists but is a folder; the load has to end as for a missing file.
        QDir(dir_.path()).mkdir(QStringLiteral("40tp.csv"));
        LoadTapeData(folder(), QStringLiteral("40"));
        QCOMPARE(switches_, (QList<bool>{false}));
    }

    void vistaReadsNothing() {
        test::ScriptedSeam seam;
        putTape(QStringLiteral("50"), kFive);
        LoadTapeData(folder(), QStringLiteral("50"));
        SetTapePos(2);
        // A good file with a single entry: had it been read, the count below would be 1 and not 5.
        putTape(QStringLiteral("51"), QStringLiteral("a,0,0\r\n"));
        // Set only after the first load, which therefore runs as usual. From here on a load
        // returns without touching the table, the position or the group, whether its file exists
        // or not.
        seam.os = QStringLiteral("Windows Vista");
        LoadTapeData(folder(), QStringLiteral("51"));
        LoadTapeData(folder(), QStringLiteral("missing"));
        QCOMPARE(GetTapeCount(), 5);
        QCOMPARE(GetTapePos(), 2);
        QCOMPARE(switches_, (QList<bool>{true}));
    }

    void fileNameRule() {
        QCOMPARE(TapeFilePath(QStringLiteral("tape/"), QStringLiteral("12")),
                 QStringLiteral("tape/12tp.csv"));
        // An empty folder gives the bare name; a separator in front would make it a path from the
        // root.
        QCOMPARE(TapeFilePath(QString(), QStringLiteral("0")), QStringLiteral("0tp.csv"));
        // Folders as settings written on Windows hold them, and without a separator.
        QCOMPARE(TapeFilePath(QStringLiteral("data\\"), QStringLiteral("12")),
                 QStringLiteral("data/12tp.csv"));
        QCOMPARE(TapeFilePath(QStringLiteral("data"), QStringLiteral("12")), QStringLiteral("data/12tp.csv"));
    }

    void fileExists() {
        const QString file = dir_.filePath(QStringLiteral("exists.bmp"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The answers are -1 for yes and 0 for no. A file without content counts as existing, a
        // folder does not. The casts are there because QCOMPARE wants both sides of one type.
        QCOMPARE(FileExists(file), int16_t(-1));
        QCOMPARE(FileExists(dir_.path()), int16_t(0));
        QCOMPARE(FileExists(dir_.filePath(QStringLiteral("nothing.bmp"))), int16_t(0));
        QCOMPARE(FileExists(QString()), int16_t(0));
    }

    // The announcement files built with the project load and step the board.
    void sampleAnnouncements_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("1") << "1";
        QTest::newRow("2") << "2";
        QTest::newRow("12") << "12";
    }
    void sampleAnnouncements() {
        QFETCH(QString, route);
        const QString sample = QStringLiteral(K73_BINARY_DIR "/sample/");
        // These files come from the build, so a build without them skips the row and does not fail
        // it.
        if (!QFile::exists(TapeFilePath(sample, route)))
            QSKIP("sample announcements not built");
        test::ScriptedSeam seam;
        LoadTapeData(sample, route);
        QCOMPARE(switches_, (QList<bool>{true}));
        QVERIFY(GetTapeCount() >= 5);
        QVERIFY(GetTapeLine(1).startsWith(QStringLiteral("ご乗車ありがとうございます。")));
        // Entry 1 is the greeting; entry 2 announces the next stop, and its step of 1 moves the
        // board.
        QCOMPARE(GetTapeStepFlag(2), int16_t(1));
        QVERIFY(GetTapeLine(2).startsWith(QStringLiteral("次は、")));
    }
};

// A core application is enough: no test here opens a window.
QTEST_GUILESS_MAIN(TstMTape)
#include "tst_mtape.moc"
