// The settings file: its byte layout, the reader's refusal of short files,
// start-up without a file, the exit that writes it, loading it into the three
// windows with the refusals that end a load, and the preset tool that writes
// one for the bundled samples.

#include "../app/panelfixture.h"

#include "app/exitsignals.h"
#include "platform/failure.h"
#include "settings/settingsfile.h"
#include "settings/settingsrecord.h"
#include "support/writelimits.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace k73;
using namespace k73::test;

namespace {

// The two bytes differ, so a swapped byte order or a field that is one byte off shows up in a
// comparison. In the file the value stands as 34 12, low byte first.
constexpr int16_t kI16 = 0x1234;
// Four different bytes, for the same reason. Stored low byte first they read 78 56 34 12, so a
// colour written in only two bytes is caught as well.
constexpr int32_t kI32 = 0x12345678;

// One field of the layout: where it stands in a file whose texts are empty,
// how wide it is (0 for a text) and how to give it a recognisable value.
struct FieldAt {
    // The member's path as source text, made by the macros below. It doubles as the name of the
    // data row, so a failed row tells which field is misplaced.
    const char *name;
    // Counted from the start of the file. It holds only while the texts are empty, when each text
    // takes just its two count bytes; a text of n bytes moves all fields after it by n.
    int offset;
    int width;
    std::function<void(SettingsRecord &)> set;
};

// Builds one two-byte entry. The # operator turns the member's path into the row name, so name and
// setter cannot drift apart. The lambda captures nothing and works on whichever record it is
// given.
#define I16(off, member)                                                                                     \
    {                                                                                                        \
#member, off, 2, [](SettingsRecord & r) { r.member = kI16; }                                         \
    }
#define I32(off, member)                                                                                     \
    {                                                                                                        \
#member, off, 4, [](SettingsRecord & r) { r.member = kI32; }                                         \
    }
// A text entry has width 0, which emptyTextsLayout() uses to choose the comparison with a longer
// file. The one-letter ASCII text is stored in a single byte, so later fields move by exactly one.
#define STR(off, member)                                                                                     \
    {                                                                                                        \
#member, off, 0, [](SettingsRecord & r) { r.member = QStringLiteral("A"); }                          \
    }

// The expected layout, written out by hand and not derived from the encoder, so a change of the
// byte order of fields fails here. Arrays are checked mainly at their ends: CustomColors[16] at
// 168 + 16 * 4 = 232, and DegitSet[11] at 238 + 11 * 6 = 304. The two bytes at 236 are the count
// of digit sets, which emptyTextsLayout() checks by itself.
const std::vector<FieldAt> &layout() {
    static const std::vector<FieldAt> fields = {
        STR(0, DirInfo.FareDataDir),
        STR(2, DirInfo.TapeDataDir),
        I16(4, PanelInfo.UseSeiriNum),
        I32(6, PanelInfo.SeiriNumColor[0]),
        I32(10, PanelInfo.SeiriNumColor[1]),
        I32(14, PanelInfo.SeiriNumColor[2]),
        I16(18, PanelInfo.SeiriNumStyle),
        I16(20, PanelInfo.SeiriNumZero),
        I16(22, PanelInfo.PanelAuto),
        I16(24, PanelInfo.PanelEach),
        I16(26, PanelInfo.PanelOffBuiltin),
        I16(28, PanelInfo.PanelOffUser),
        I16(30, PanelInfo.PanelOn1Builtin),
        I16(32, PanelInfo.PanelOn1User),
        I16(34, PanelInfo.PanelOn2Builtin),
        I16(36, PanelInfo.PanelOn2User),
        STR(38, PanelInfo.PanelFile[0]),
        STR(40, PanelInfo.PanelFile[1]),
        STR(42, PanelInfo.PanelFile[2]),
        I32(44, DegitInfo.BackColor),
        I32(48, DegitInfo.BaseForeColor),
        I32(52, DegitInfo.DegitForeColor),
        I16(56, DegitInfo.InfoStopOn),
        I16(58, DegitInfo.InfoStopPos),
        I16(60, DegitInfo.InfoStopFrom0),
        I16(62, DegitInfo.InfoSeiriOn),
        I16(64, DegitInfo.InfoSeiriPos),
        I16(66, DegitInfo.InfoRouteOn),
        I16(68, DegitInfo.InfoRoutePos),
        I16(70, DegitInfo.InfoColOn),
        I16(72, DegitInfo.InfoColNo),
        I16(74, DegitInfo.InfoColPos),
        I32(76, ChimeiInfo.BackColor),
        I32(80, ChimeiInfo.ForeColor),
        I16(84, ChimeiInfo.FontMode),
        I16(86, ChimeiInfo.FontBold),
        STR(88, SoundInfo.SndRoute),
        STR(90, SoundInfo.SndReset),
        I16(92, SoundInfo.StepAlways),
        I16(94, SoundInfo.StepByColumn),
        I16(96, SoundInfo.StepSync),
        I16(98, SoundInfo.StepAsync),
        STR(100, SoundInfo.SndStep),
        I16(102, SoundInfo.StepColumn),
        STR(104, SoundInfo.SndStep1),
        STR(106, SoundInfo.SndStep2),
        STR(108, SoundInfo.SndStep3),
        I16(110, SoundInfo.TapeAlways),
        I16(112, SoundInfo.TapeByFlag),
        I16(114, SoundInfo.TapeSync),
        I16(116, SoundInfo.TapeAsync),
        STR(118, SoundInfo.SndTape),
        STR(120, SoundInfo.SndTape1),
        STR(122, SoundInfo.SndTape2),
        STR(124, SoundInfo.SndTape3),
        I16(126, SeirikenInfo.UseSeiriPrev),
        STR(128, SeirikenInfo.SeiriPlgDir),
        I16(130, SeirikenInfo.DatePrint),
        I16(132, SeirikenInfo.DateRoute),
        I16(134, SeirikenInfo.DateFixed),
        STR(136, SeirikenInfo.FixedDate),
        I16(138, CtrlDataInfo.EntryPanel),
        I32(140, CtrlDataInfo.Speed),
        I32(144, CtrlDataInfo.ScrollStartWait),
        I16(148, CtrlDataInfo.LateNight),
        I16(150, CtrlDataInfo.PreviewOpen),
        I32(152, CtrlDataInfo.Left),
        I32(156, CtrlDataInfo.Top),
        I32(160, FormInfo.Left),
        I32(164, FormInfo.Top),
        I32(168, CustomColors[0]),
        I32(232, CustomColors[16]),
        I16(238, DegitSet[0].Shift),
        I16(240, DegitSet[0].ZeroMode),
        I16(242, DegitSet[0].FillZero),
        I16(304, DegitSet[11].Shift),
        I16(308, DegitSet[11].FillZero),
    };
    return fields;
}

#undef I16
#undef I32
#undef STR

// Reads low byte first on any machine and from any address, odd ones included. The caller must
// make sure that at + 2 does not go past the end of b.
int16_t i16At(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<int16_t>(b.constData() + at);
}

// The load-failure message for the settings file at path, which the next
// save will keep as path.bak first.
QString loadMessage(int number, const QString &description, const QString &path) {
    // The number is filled in first, which leaves %2 and %3 as the lowest markers. The two texts
    // then go in by one call, so a percent sign in the path is not taken for a marker.
    return QStringLiteral("エラー Code:%1\r\n内容:%2\r\nモジュール:mdlIniIo.LoadIni()\r\n"
                          "この設定ファイルは、終了時に上書きする前に「%3.bak」として残します。")
        .arg(number)
        .arg(description, path);
}

// The start-up values, placed where the program puts the windows on the
// offscreen screen, with the fixture's data folders and the scripted date.
SettingsRecord baseRecord(const PanelFixture &f) {
    // Starting from the values of a run without a file keeps a record valid in all fields a test
    // does not touch. A test then changes one value and knows that this value caused what follows.
    SettingsRecord r = settingsWithoutFile();
    r.DirInfo.FareDataDir = f.dir.path();
    r.DirInfo.TapeDataDir = f.dir.path();
    r.SeirikenInfo.FixedDate = QStringLiteral("2026/12/18");
    // Positions are stored in twips, 15 to the pixel. The panel therefore stands at pixel (300,
    // 200) and the board at (20, 10), the points that the tests on refused values look for.
    r.CtrlDataInfo.Left = 300 * 15;
    r.CtrlDataInfo.Top = 200 * 15;
    r.FormInfo.Left = 20 * 15;
    r.FormInfo.Top = 10 * 15;
    return r;
}

// What the windows hold now, as a save would gather it.
SettingsRecord gathered() {
    // Goes through the real save and so overwrites the settings file on disk. A test that still
    // needs the earlier bytes has to read them before this call.
    SaveIni();
    return decodeSettings(readTestFile(settingsFilePath()));
}

// Writes the record directly and not through the controls, so it can hold values that the controls
// would refuse, such as a list index past the end. It takes effect at the next restart() or
// LoadIni().
void writeRecord(const PanelFixture &f, const SettingsRecord &r) {
    writeTestFile(f.settingsFile(), encodeSettings(r));
}

// Ends the run (windows gone) and starts again on the fixture's settings file.
void restart(PanelFixture &f) {
    // The old windows have to go first, so that the values seen afterwards come from the file and
    // not from controls that were already set. Messages collected in f.seam stay, so a test that
    // counts them must clear them or include the earlier ones.
    destroyWindows();
    StartUp();
    // Set after StartUp(), on the control window of the new run. It refers to f, which must
    // outlive that window. f.ended itself is not set back to false here.
    frmCtl().endProgram = [&f] { f.ended = true; };
}

// Qt draws the children of a widget in list order, so the later one covers the earlier. Both
// widgets must have the same parent: for a stranger indexOf() gives -1 and the answer means
// nothing.
bool inFront(const QWidget *a, const QWidget *b) {
    const QObjectList &order = a->parentWidget()->children();
    return order.indexOf(a) > order.indexOf(b);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. The first group works on bytes and records alone. The second builds a
// PanelFixture in each test, writes a file where needed, starts or loads, and then looks at the
// controls or at the file saved again.
class TstSettingsFile : public QObject {
    Q_OBJECT
  private slots:
    void emptyTextsLayout_data();
    void emptyTextsLayout();
    void textsMoveLaterFields_data();
    void textsMoveLaterFields();
    void codecRoundTrip();
    void shortDataRefused_data();
    void shortDataRefused();

    void firstStartWritesStartValues();
    void saveReplacesLongerFile();
    void countFieldIgnored_data();
    void countFieldIgnored();
    void fareDisplaysBlankAfterLoad();
    void roundTripRestoresControls();
    void writtenFilesStayByteExact_data();
    void writtenFilesStayByteExact();
    void refusedValueEndsLoad_data();
    void refusedValueEndsLoad();
    void scrollValuesRefused_data();
    void scrollValuesRefused();
    void entryPanel_data();
    void entryPanel();
    void previewAndLateNight();
    void groupWithNoChoice();
    void truncatedFilePushesNothing_data();
    void truncatedFilePushesNothing();
    void saveFailures_data();
    void saveFailures();
    void failedSaveFromOutside();
    void savedExitSucceeds();
    void windowsBroughtWithinReach();
    void coloursKeepAllBits();
    void longTextsKept();
    void failedLoadIsKeptAsBak_data();
    void failedLoadIsKeptAsBak();
    void presetTool();
};

// The rows carry an index into layout() and not the entry itself, since an entry holds a function.
// The index stays valid because the table is static and constant.
void TstSettingsFile::emptyTextsLayout_data() {
    QTest::addColumn<int>("field");
    for (size_t i = 0; i < layout().size(); ++i)
        QTest::newRow(layout()[i].name) << static_cast<int>(i);
}

void TstSettingsFile::emptyTextsLayout() {
    QFETCH(int, field);
    const FieldAt &at = layout()[static_cast<size_t>(field)];
    // The encoding of an untouched record is the yardstick: each row sets one field and may differ
    // from it only at that field's place.
    const QByteArray plain = encodeSettings(SettingsRecord{});
    QCOMPARE(plain.size(), kSettingsFixedSize);
    // The count sits between the custom colours and the digit sets and is no entry of layout(), so
    // it is checked here for each row.
    QCOMPARE(i16At(plain, 236), int16_t(12));

    SettingsRecord r;
    at.set(r);
    const QByteArray marked = encodeSettings(r);
    if (at.width == 0) {
        // A one-byte text: its count, its byte, and everything after it one later.
        QCOMPARE(marked.size(), kSettingsFixedSize + 1);
        // The length 3 is given because the zero byte would otherwise end the text early. The
        // literal is split before the A because A is a hexadecimal digit and would be taken into
        // the \x00 escape.
        QCOMPARE(marked.mid(at.offset, 3), QByteArray("\x01\x00"
                                                      "A",
                                                      3));
        QCOMPARE(marked.left(at.offset), plain.left(at.offset));
        // The tail starts after three bytes in the marked file, two of count and one of text, but
        // after two in the plain one. Equal tails prove that nothing except the shift has changed.
        QCOMPARE(marked.mid(at.offset + 3), plain.mid(at.offset + 2));
        return;
    }
    QCOMPARE(marked.size(), kSettingsFixedSize);
    // For SeiriNumStyle at 18 this expects 34 12 in bytes 18 and 19, with bytes 0 to 17 and
    // everything from 20 on as in the plain file.
    const QByteArray expected = at.width == 2 ? QByteArray("\x34\x12", 2) : QByteArray("\x78\x56\x34\x12", 4);
    QCOMPARE(marked.mid(at.offset, at.width), expected);
    QCOMPARE(marked.left(at.offset), plain.left(at.offset));
    // Comparing both sides of the field catches a member that is written twice or too wide, which
    // a look at its own bytes would miss.
    QCOMPARE(marked.mid(at.offset + at.width), plain.mid(at.offset + at.width));
    QCOMPARE(decodeSettings(marked), r);
}

void TstSettingsFile::textsMoveLaterFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("5 ASCII bytes") << QStringLiteral("C:\\Bu") << QByteArray("C:\\Bu");
    // The count is in stored bytes, not in characters: these two characters give a count of 4. The
    // second byte of a character may lie in the ASCII range, as 0x5e does here.
    QTest::newRow("full-width: 2 bytes each") << QStringLiteral("運賃") << QByteArray("\x89\x5e\x92\xc0");
    QTest::newRow("half-width kana: 1 byte each")
        << QStringLiteral("ｽｸﾛｰﾙ") << QByteArray("\xbd\xb8\xdb\xb0\xd9");
}

void TstSettingsFile::textsMoveLaterFields() {
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);
    // The shift for everything after the first text. With the four bytes of the full-width row
    // BackColor moves from 44 to 48 and the count from 236 to 240.
    const qsizetype n = stored.size();
    SettingsRecord r;
    r.DirInfo.FareDataDir = text;
    // A marked colour that stands behind the first text and behind four empty ones. It is found
    // only if the first text moved it by its byte length and the empty ones still take two bytes
    // each.
    r.DegitInfo.BackColor = kI32;
    const QByteArray b = encodeSettings(r);
    QCOMPARE(b.size(), kSettingsFixedSize + n);
    // Read as unsigned: a text may be up to 65535 bytes long, and a signed count would turn
    // negative from 32768 on.
    QCOMPARE(qFromLittleEndian<uint16_t>(b.constData()), uint16_t(n));
    QCOMPARE(b.mid(2, n), stored);
    QCOMPARE(qFromLittleEndian<int32_t>(b.constData() + 44 + n), kI32);
    QCOMPARE(i16At(b, 236 + n), int16_t(12));
    QCOMPARE(decodeSettings(b).DirInfo.FareDataDir, text);
}

void TstSettingsFile::codecRoundTrip() {
    SettingsRecord r = settingsWithoutFile();
    r.DirInfo.FareDataDir = QStringLiteral("C:\\バス\\運賃");
    r.PanelInfo.PanelFile[2] = QStringLiteral("夜.bmp");
    r.SoundInfo.SndTape3 = QStringLiteral("ﾁｬｲﾑ.mid");
    r.SeirikenInfo.FixedDate = QStringLiteral("2010/03/05");
    // Negative numbers and the largest 32-bit value must survive with their sign, since windows
    // can stand left of or above the screen.
    r.CtrlDataInfo.Speed = -5;
    r.CtrlDataInfo.Left = -1500;
    r.FormInfo.Top = 2147483647;
    // Each entry gets its own value, from 0 up to 0x101010 for the last of the seventeen, so
    // entries that were swapped or skipped make the comparison fail.
    for (size_t i = 0; i < r.CustomColors.size(); ++i)
        r.CustomColors[i] = static_cast<int32_t>(0x010101 * i);
    for (size_t i = 0; i < 12; ++i)
        r.DegitSet[i] = {static_cast<int16_t>(i), static_cast<int16_t>(-1), static_cast<int16_t>(i % 2)};
    const QByteArray b = encodeSettings(r);
    QCOMPARE(decodeSettings(b), r);

    // The count is read as it stands and written as 12.
    QByteArray other = b;
    // Found from the end, because the texts in front have different lengths: two bytes of count
    // and twelve digit sets of six bytes make 74. With empty texts that is 310 - 74 = 236.
    qToLittleEndian<int16_t>(7, other.data() + other.size() - 74);
    SettingsRecord read = decodeSettings(other);
    QCOMPARE(read.DegitCount, int16_t(7));
    // The record still says 7, yet the bytes equal those with 12. The encoder thus ignores
    // DegitCount, and a file with another count is put right by the next save.
    QCOMPARE(encodeSettings(read), b);
}

void TstSettingsFile::shortDataRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Each row but the last is this file cut short. The cuts split a text's count, end exactly
    // behind one, split a number and drop the last byte, since each is a different place for the
    // reader to run out of data.
    const QByteArray full = encodeSettings(settingsWithoutFile());
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << full.left(1);
    QTest::newRow("only the first text") << full.left(2);
    // The texts before the digit section are empty at start, so BackColor takes bytes 44 to 47 and
    // a cut at 46 leaves only half of it.
    QTest::newRow("inside a colour") << full.left(46);
    QTest::newRow("one byte short") << full.left(full.size() - 1);
    QByteArray longText = full;
    qToLittleEndian<uint16_t>(0xFFFF, longText.data()); // a text longer than the file
    QTest::newRow("text count beyond the end") << longText;
}

void TstSettingsFile::shortDataRefused() {
    QFETCH(QByteArray, bytes);
    // The read has to end in a Failure. A normal return reaches QFAIL, and an exception of another
    // type is not caught here and fails the test too.
    try {
        decodeSettings(bytes);
        QFAIL("short data were read");
    } catch (const Failure &f) {
        QCOMPARE(f.number(), err::InputPastEnd);
        QCOMPARE(f.description(), QStringLiteral("ファイルにこれ以上データがありません。"));
    }
}

void TstSettingsFile::firstStartWritesStartValues() {
    PanelFixture f;
    QVERIFY(f.seam.messages.isEmpty());
    // Without a file the start neither complains nor creates one; the first file appears at the
    // exit below.
    QVERIFY(!QFile::exists(f.settingsFile()));
    // Undo what the fixture set after start-up.
    setOptions([](SettingsRecord &r) { r.DirInfo = {}; });
    QVERIFY(frmCtl().ConfirmExit());
    QCOMPARE(f.seam.messages.size(), 1); // the exit question only
    QVERIFY(f.ended);

    const QByteArray bytes = readTestFile(f.settingsFile());
    // The date has ten ASCII characters, so the file is 310 + 10 = 320 bytes long.
    QCOMPARE(bytes.size(), kSettingsFixedSize + 10); // the date is the only text
    SettingsRecord expected = settingsWithoutFile();
    expected.SeirikenInfo.FixedDate = QStringLiteral("2026/12/18");
    // Positions are taken from the live windows, because they depend on the screen the test runs
    // on. This must happen before the windows go away.
    expected.FormInfo.Left = static_cast<int32_t>(form1().leftTwips());
    expected.FormInfo.Top = static_cast<int32_t>(form1().topTwips());
    expected.CtrlDataInfo.Left = static_cast<int32_t>(frmCtl().leftTwips());
    expected.CtrlDataInfo.Top = static_cast<int32_t>(frmCtl().topTwips());
    const SettingsRecord saved = decodeSettings(bytes);
    QCOMPARE(saved.FormInfo, FormInfoSection{});
    QVERIFY(saved.CtrlDataInfo.Left > 0);
    // The sections are compared one by one before the whole record, so that a failure already says
    // which part of the file is wrong.
    QCOMPARE(saved.DirInfo, expected.DirInfo);
    QCOMPARE(saved.PanelInfo, expected.PanelInfo);
    QCOMPARE(saved.DegitInfo, expected.DegitInfo);
    QCOMPARE(saved.ChimeiInfo, expected.ChimeiInfo);
    QCOMPARE(saved.SoundInfo, expected.SoundInfo);
    QCOMPARE(saved.SeirikenInfo, expected.SeirikenInfo);
    QCOMPARE(saved.CtrlDataInfo, expected.CtrlDataInfo);
    QCOMPARE(saved, expected);
}

void TstSettingsFile::saveReplacesLongerFile() {
    PanelFixture f;
    // Longer than any file this save can produce here, so bytes of the old file left at the end
    // would show in the size.
    writeTestFile(f.settingsFile(), QByteArray(5000, 'x'));
    SaveIni();
    const QByteArray bytes = readTestFile(f.settingsFile());
    // Both folder texts hold the fixture's path, and the date adds ten bytes. Counting the path in
    // characters is right only while it is plain ASCII, one byte each.
    QCOMPARE(bytes.size(), kSettingsFixedSize + 2 * f.dir.path().size() + 10);
    // Decoding and encoding again gives the same bytes only if the file holds one complete record
    // and nothing behind it.
    QCOMPARE(encodeSettings(decodeSettings(bytes)), bytes);
    QCOMPARE(f.seam.messages.size(), 0);
}

void TstSettingsFile::countFieldIgnored_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("12") << 12;
    QTest::newRow("0") << 0;
    QTest::newRow("7") << 7;
    QTest::newRow("-1") << -1;
}

void TstSettingsFile::countFieldIgnored() {
    QFETCH(int, count);
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    // A text, a later switch and a digit set are changed, so the comparison at the end sees
    // whether loading went on past each part.
    r.DirInfo.TapeDataDir = QStringLiteral("放送");
    r.CtrlDataInfo.LateNight = 1;
    // If the loader went by the count, a count of 0 or -1 would leave this fifth set at its start
    // value, and the record gathered afterwards would differ from r.
    r.DegitSet[4] = {1, 2, 1};
    QByteArray bytes = encodeSettings(r);
    // The count is patched in the bytes because the encoder writes 12 whatever the record says.
    // The 74 bytes are the count and the twelve sets behind it.
    qToLittleEndian<int16_t>(static_cast<int16_t>(count), bytes.data() + bytes.size() - 74);
    writeTestFile(f.settingsFile(), bytes);
    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(gathered(), r);
}

void TstSettingsFile::fareDisplaysBlankAfterLoad() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("3"));
    // The fares of the test route come out as 100 times the stop plus the number of the display:
    // stop 3, display 12 gives 312.
    QCOMPARE(f.fare(12).toInt(), 312);
    writeRecord(f, baseRecord(f));
    // Loads into the running windows without a restart, so fares are on display when the load
    // begins. A load that works blanks each of them to a single space.
    LoadIni();
    QVERIFY(f.seam.messages.isEmpty());
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(f.fare(i), QVariant(QStringLiteral(" ")));
    // The next refresh shows fares again.
    frmCtl().StepStop(1);
    QCOMPARE(f.fare(12).toInt(), 412);
}

void TstSettingsFile::roundTripRestoresControls() {
    PanelFixture f;
    // A value that must survive an exit and a new start. An empty change marks a value that is
    // only watched: another row or the "OK" moves it, as choosing one option button clears its
    // neighbour.
    struct Control {
        const char *name;
        std::function<void()> change;
        std::function<QVariant()> read;
    };
    // Functions and not stored pointers: the read lambdas run again after restart(), when the
    // windows of the first run are gone, and must then reach the new ones.
    auto o = [] { return &frmOption(); };
    auto c = [] { return &frmCtl(); };
    const std::vector<Control> controls = {
        {"Text2(0)", [&] { o()->Text2[0]->setText(f.dir.filePath(QStringLiteral("運賃"))); },
         [&] { return QVariant(o()->Text2[0]->text()); }},
        {"Text2(1)", [&] { o()->Text2[1]->setText(QStringLiteral("放送")); },
         [&] { return QVariant(o()->Text2[1]->text()); }},
        {"Check1", [&] { o()->Check1->setValue(0); }, [&] { return QVariant(o()->Check1->value()); }},
        {"Command5(0)", [&] { o()->Command5[0]->setBackColor(0x010203); },
         [&] { return QVariant(o()->Command5[0]->backColor()); }},
        {"Command5(1)", [&] { o()->Command5[1]->setBackColor(0x040506); },
         [&] { return QVariant(o()->Command5[1]->backColor()); }},
        {"Command5(2)", [&] { o()->Command5[2]->setBackColor(0x070809); },
         [&] { return QVariant(o()->Command5[2]->backColor()); }},
        {"Combo2", [&] { o()->Combo2->setListIndex(5); }, [&] { return QVariant(o()->Combo2->listIndex()); }},
        {"Check2", [&] { o()->Check2->setValue(1); }, [&] { return QVariant(o()->Check2->value()); }},
        {"Option3(1)", [&] { o()->Option3[1]->setValue(-1); },
         [&] { return QVariant(o()->Option3[1]->value()); }},
        {"Option3(0)", [] {}, [&] { return QVariant(o()->Option3[0]->value()); }},
        {"Option3(6)", [&] { o()->Option3[6]->setValue(-1); },
         [&] { return QVariant(o()->Option3[6]->value()); }},
        {"Option3(7)", [] {}, [&] { return QVariant(o()->Option3[7]->value()); }},
        {"Option3(2)", [&] { o()->Option3[2]->setValue(-1); },
         [&] { return QVariant(o()->Option3[2]->value()); }},
        {"Option3(5)", [&] { o()->Option3[5]->setValue(-1); },
         [&] { return QVariant(o()->Option3[5]->value()); }},
        {"Option3(4)", [] {}, [&] { return QVariant(o()->Option3[4]->value()); }},
        {"Frame6 shown", [] {}, [&] { return QVariant(o()->Frame6[0]->isVisibleTo(o())); }},
        {"txtSelectPanel(0)", [&] { o()->txtSelectPanel[0]->setText(QStringLiteral("off.bmp")); },
         [&] { return QVariant(o()->txtSelectPanel[0]->text()); }},
        {"txtSelectPanel(2)", [&] { o()->txtSelectPanel[2]->setText(QStringLiteral("夜.jpg")); },
         [&] { return QVariant(o()->txtSelectPanel[2]->text()); }},
        {"Command8(0)", [&] { o()->Command8[0]->setBackColor(0x111111); },
         [&] { return QVariant(o()->Command8[0]->backColor()); }},
        {"Command8(1)", [&] { o()->Command8[1]->setBackColor(0x222222); },
         [&] { return QVariant(o()->Command8[1]->backColor()); }},
        {"Command8(2)", [&] { o()->Command8[2]->setBackColor(0x333333); },
         [&] { return QVariant(o()->Command8[2]->backColor()); }},
        {"Degit(7) background", [] {}, [] { return QVariant(form1().Degit[7]->BackColor()); }},
        {"Check3(0)", [&] { o()->Check3[0]->setValue(1); },
         [&] { return QVariant(o()->Check3[0]->value()); }},
        {"Combo4(0) enabled", [] {}, [&] { return QVariant(o()->Combo4[0]->isEnabled()); }},
        {"Combo4(0)", [&] { o()->Combo4[0]->setListIndex(3); },
         [&] { return QVariant(o()->Combo4[0]->listIndex()); }},
        {"Check3(4)", [&] { o()->Check3[4]->setValue(1); },
         [&] { return QVariant(o()->Check3[4]->value()); }},
        {"Check3(1)", [&] { o()->Check3[1]->setValue(1); },
         [&] { return QVariant(o()->Check3[1]->value()); }},
        {"Combo4(1)", [&] { o()->Combo4[1]->setListIndex(4); },
         [&] { return QVariant(o()->Combo4[1]->listIndex()); }},
        {"Check3(2)", [&] { o()->Check3[2]->setValue(1); },
         [&] { return QVariant(o()->Check3[2]->value()); }},
        {"Combo4(2)", [&] { o()->Combo4[2]->setListIndex(5); },
         [&] { return QVariant(o()->Combo4[2]->listIndex()); }},
        {"Check3(3)", [&] { o()->Check3[3]->setValue(1); },
         [&] { return QVariant(o()->Check3[3]->value()); }},
        {"Combo4(4)", [&] { o()->Combo4[4]->setListIndex(149); },
         [&] { return QVariant(o()->Combo4[4]->listIndex()); }},
        {"Combo4(3)", [&] { o()->Combo4[3]->setListIndex(11); },
         [&] { return QVariant(o()->Combo4[3]->listIndex()); }},
        {"Command9(0)", [&] { o()->Command9[0]->setBackColor(0x444444); },
         [&] { return QVariant(o()->Command9[0]->backColor()); }},
        {"Command9(1)", [&] { o()->Command9[1]->setBackColor(0x555555); },
         [&] { return QVariant(o()->Command9[1]->backColor()); }},
        {"ChimeiCtl colour", [] {}, [] { return QVariant(form1().ChimeiCtl->ForeColor()); }},
        {"Combo3", [&] { o()->Combo3->setListIndex(2); }, [&] { return QVariant(o()->Combo3->listIndex()); }},
        {"Check4", [&] { o()->Check4->setValue(1); }, [&] { return QVariant(o()->Check4->value()); }},
        {"txtSelectSound(0)", [&] { o()->txtSelectSound[0]->setText(QStringLiteral("route.wav")); },
         [&] { return QVariant(o()->txtSelectSound[0]->text()); }},
        {"txtSelectSound(1)", [&] { o()->txtSelectSound[1]->setText(QStringLiteral("key.wav")); },
         [&] { return QVariant(o()->txtSelectSound[1]->text()); }},
        {"Option6(0)", [&] { o()->Option6[0]->setValue(-1); },
         [&] { return QVariant(o()->Option6[0]->value()); }},
        {"Option6(1)", [] {}, [&] { return QVariant(o()->Option6[1]->value()); }},
        {"Option2(1)", [&] { o()->Option2[1]->setValue(-1); },
         [&] { return QVariant(o()->Option2[1]->value()); }},
        {"Option2(0)", [] {}, [&] { return QVariant(o()->Option2[0]->value()); }},
        {"txtSelectSound(7)", [&] { o()->txtSelectSound[7]->setText(QStringLiteral("step.wav")); },
         [&] { return QVariant(o()->txtSelectSound[7]->text()); }},
        {"Combo1", [&] { o()->Combo1->setListIndex(77); },
         [&] { return QVariant(o()->Combo1->listIndex()); }},
        {"txtSelectSound(8)", [&] { o()->txtSelectSound[8]->setText(QStringLiteral("1.wav")); },
         [&] { return QVariant(o()->txtSelectSound[8]->text()); }},
        {"txtSelectSound(10)", [&] { o()->txtSelectSound[10]->setText(QStringLiteral("3.mid")); },
         [&] { return QVariant(o()->txtSelectSound[10]->text()); }},
        {"Option7(1)", [&] { o()->Option7[1]->setValue(-1); },
         [&] { return QVariant(o()->Option7[1]->value()); }},
        {"Option7(0)", [] {}, [&] { return QVariant(o()->Option7[0]->value()); }},
        {"Option2(3)", [&] { o()->Option2[3]->setValue(-1); },
         [&] { return QVariant(o()->Option2[3]->value()); }},
        {"Option2(2)", [] {}, [&] { return QVariant(o()->Option2[2]->value()); }},
        {"txtSelectSound(3)", [&] { o()->txtSelectSound[3]->setText(QStringLiteral("tape.mp3")); },
         [&] { return QVariant(o()->txtSelectSound[3]->text()); }},
        {"txtSelectSound(6)", [&] { o()->txtSelectSound[6]->setText(QStringLiteral("放送3.wav")); },
         [&] { return QVariant(o()->txtSelectSound[6]->text()); }},
        {"chkUseSeiriPrev", [&] { o()->chkUseSeiriPrev->setValue(1); },
         [&] { return QVariant(o()->chkUseSeiriPrev->value()); }},
        {"Frame10 shown", [] {}, [&] { return QVariant(o()->Frame10->isVisibleTo(o())); }},
        {"txtSeiriPlgDir", [&] { o()->txtSeiriPlgDir->setText(QStringLiteral("券.4SP")); },
         [&] { return QVariant(o()->txtSeiriPlgDir->text()); }},
        {"Option4(2)", [&] { o()->Option4[2]->setValue(-1); },
         [&] { return QVariant(o()->Option4[2]->value()); }},
        {"Option4(0)", [] {}, [&] { return QVariant(o()->Option4[0]->value()); }},
        {"Label10", [&] { o()->Label10->setText(QStringLiteral("2010/03/05")); },
         [&] { return QVariant(o()->Label10->text()); }},
        {"customColors", [&] { o()->customColors[3] = 0x123456; },
         [&] { return QVariant(o()->customColors[3]); }},
        {"HScroll1(0)", [&] { c()->HScroll1[0]->setVbValue(250); },
         [&] { return QVariant(c()->HScroll1[0]->value()); }},
        {"HScroll1(1)", [&] { c()->HScroll1[1]->setVbValue(1200); },
         [&] { return QVariant(c()->HScroll1[1]->value()); }},
        {"stop-name speed", [] {}, [] { return QVariant(form1().ChimeiCtl->Speed()); }},
        {"EntryPanel", [&] { c()->Frame1_DblClick(1); }, [&] { return QVariant(c()->EntryPanel); }},
        {"Check4 (preview)", [&] { c()->Check4->setValue(1); },
         [&] { return QVariant(c()->Check4->value()); }},
        {"panel width", [] {}, [&] { return QVariant(c()->width()); }},
        {"Check2 (late night)", [&] { c()->Check2->setValue(1); },
         [&] { return QVariant(c()->Check2->value()); }},
        {"panel position", [&] { c()->move(123, 234); },
         [&] { return QVariant(QStringLiteral("%1,%2").arg(c()->x()).arg(c()->y())); }},
        {"board position", [] { form1().move(31, 42); },
         [] { return QVariant(QStringLiteral("%1,%2").arg(form1().x()).arg(form1().y())); }},
        {"Degit(3) format",
         [] {
             // The digit formats are set on the board's displays directly and not through the
             // dialog. They are set before the "OK" like the rest, so this row also shows that
             // applying the options leaves them alone.
             M_Degit *d = form1().Degit[3];
             d->setZeroMode(2);
             d->setShift(1);
             d->setFillZero(1);
         },
         [] {
             const M_Degit *d = form1().Degit[3];
             return QVariant(
                 QStringLiteral("%1 %2 %3").arg(d->ZeroMode()).arg(d->Shift()).arg(d->FillZero()));
         }},
        {"Degit(12) format", [] { form1().Degit[12]->setShift(-3); },
         [] { return QVariant(form1().Degit[12]->Shift()); }},
    };
    QStringList before;
    // All changes are made before any value is read, because a later row can still move an earlier
    // one. Reading each value right after its change would record states that no longer hold at
    // the exit.
    for (const Control &k : controls)
        k.change();
    o()->Command4_Click(); // "OK" hands the options back and applies them
    // Read only now, since the "OK" passes values on to the board, such as the background of a
    // digit. Before it the watched rows would still show the old state.
    for (const Control &k : controls)
        before << k.read().toString();
    QVERIFY(frmCtl().ConfirmExit());

    restart(f);
    // The one message is the exit question from before the restart, which the fixture still holds.
    // A load that failed would have added a second.
    QVERIFY(f.seam.messages.size() == 1);
    // Values are compared as text, which lets one list hold numbers, switches and names. Row i
    // belongs to before[i], so both loops must run over the same unchanged list.
    for (size_t i = 0; i < controls.size(); ++i)
        QVERIFY2(controls[i].read().toString() == before[static_cast<qsizetype>(i)],
                 qPrintable(QStringLiteral("%1: %2 after the load, %3 before the exit")
                                .arg(QString::fromLatin1(controls[i].name), controls[i].read().toString(),
                                     before[static_cast<qsizetype>(i)])));
    // The dialog's preview digit shows the loaded colours.
    QCOMPARE(o()->M_Degit1->BackColor(), 0x111111);
    QCOMPARE(o()->M_Degit1->BaseForeColor(), 0x222222);
    QCOMPARE(o()->M_Degit1->DegitForeColor(), 0x333333);
}

// Files the program wrote at its exit: loaded and saved again with no change,
// also after the options dialog was opened and closed, each stays byte for
// byte what it was.
void TstSettingsFile::writtenFilesStayByteExact_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("dialog"); // 0 not opened, 1 closed by "OK", 2 by Esc
    // Five files with three ways of treating the dialog give fifteen rows. "OK" and Esc are
    // separate because "OK" takes the options back from the controls, while Esc must leave them as
    // they were.
    for (const char *name : {"first-exit", "panels-and-colours", "numbers-sounds-ticket",
                             "panel-state-and-digits", "groups-without-choice"})
        for (int dialog : {0, 1, 2})
            QTest::addRow("%s, %s", name,
                          dialog == 0   ? "no dialog"
                          : dialog == 1 ? "OK"
                                        : "Esc")
                << fixturePath(QStringLiteral("settings/%1.in4").arg(QLatin1String(name))) << dialog;
}

void TstSettingsFile::writtenFilesStayByteExact() {
    QFETCH(QString, file);
    QFETCH(int, dialog);
    const QByteArray written = readTestFile(file);
    // Guards the fixture file itself: with an empty one the comparisons below would test nothing
    // useful.
    QVERIFY(!written.isEmpty());
    PanelFixture f;
    writeTestFile(f.settingsFile(), written);
    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    // What the options hold is what the dialog shows, and what the file says.
    const SettingsRecord stored = decodeSettings(written);
    // The options are compared in two places, as the program holds them and as the dialog's
    // controls would give them back. A difference between the two would only come out when the
    // user presses "OK".
    QVERIFY(sameOptions(appOptions().record(), stored));
    QVERIFY(sameOptions(frmOption().storeOptions(), stored));
    if (dialog != 0) {
        // The handler plays the user while the modal dialog is open, so it has to be queued before
        // the button that opens it is pressed. The two Command4_Click() calls differ: the one of
        // frmOption() is "OK", the one of frmCtl() opens the dialog.
        f.seam.nextModalDialogs.enqueue([dialog](QDialog *d) {
            d->show();
            if (dialog == 1)
                frmOption().Command4_Click();
            else
                QTest::keyClick(d, Qt::Key_Escape);
            return d->result();
        });
        frmCtl().Command4_Click();
        QVERIFY(!frmOption().isVisible());
    }
    QVERIFY(frmCtl().ConfirmExit());
    QCOMPARE(f.seam.messages.size(), 1); // the exit question only
    const QByteArray saved = readTestFile(f.settingsFile());
    if (saved != written)
        QCOMPARE(decodeSettings(saved), stored); // names the field that differs
    QCOMPARE(saved, written);
}

void TstSettingsFile::refusedValueEndsLoad_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("SeiriNumStyle 12") << 0;
    QTest::newRow("SeiriNumStyle -2") << 1;
    QTest::newRow("StepColumn 150") << 2;
    QTest::newRow("FontBold 3") << 3;
}

void TstSettingsFile::refusedValueEndsLoad() {
    QFETCH(int, which);
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    // Controls set before the refused one take their values; later ones keep theirs.
    r.DirInfo.TapeDataDir = QStringLiteral("放送");
    // Differs from the start value so that Check2 can show on which side of the refusal it was
    // set.
    r.PanelInfo.SeiriNumZero = 1;
    r.SoundInfo.SndStep = QStringLiteral("step.wav");
    r.SoundInfo.SndStep1 = QStringLiteral("1.wav");
    r.SoundInfo.SndRoute = QStringLiteral("route.wav");
    r.ChimeiInfo.BackColor = 0x123456;
    r.CtrlDataInfo.LateNight = 1;
    // The custom colours stand near the end of the file but are set in all four cases, even when
    // an early field is refused. The order of loading is therefore not the order of the file.
    r.CustomColors[0] = 0x654321;
    // Loading sets the number ticket options first, then the stop-name colours and font, then the
    // sounds. A refused style or font thus leaves the sounds untouched, while StepColumn is
    // refused in the middle of them.
    bool soundsReached = true;
    switch (which) {
    case 0:
        r.PanelInfo.SeiriNumStyle = 12;
        soundsReached = false;
        break;
    case 1:
        r.PanelInfo.SeiriNumStyle = -2;
        soundsReached = false;
        break;
    case 2: r.SoundInfo.StepColumn = 150; break;
    case 3:
        r.ChimeiInfo.FontBold = 3;
        soundsReached = false;
        break;
    }
    writeRecord(f, r);
    restart(f);

    QCOMPARE(f.seam.messages.size(), 1);
    const ScriptedSeam::Message &m = f.seam.messages.first();
    QCOMPARE(m.text, loadMessage(380, QStringLiteral("プロパティの値が不正です。"), f.settingsFile()));
    QCOMPARE(m.title, applicationTitle());
    QCOMPARE(m.buttons, MsgButtons::Ok);
    QCOMPARE(m.icon, MsgIcon::None);

    FrmOption &o = frmOption();
    QCOMPARE(o.Text2[1]->text(), QStringLiteral("放送"));
    QCOMPARE(o.customColors[0], 0x654321);
    // Set after the style of the number tickets: a refused style leaves it at 0, while the two
    // later refusals find it already at 1.
    QCOMPARE(o.Check2->value(), int16_t(which == 0 || which == 1 ? 0 : 1));
    // Shows the same for the stop-name section. Its background is set before FontBold, so FontBold
    // 3 still leaves the new colour, and only a refused style keeps the start colour 0x808080.
    QCOMPARE(o.Command9[0]->backColor(), which == 2 || which == 3 ? 0x123456 : 0x808080);
    QCOMPARE(o.txtSelectSound[0]->text(), soundsReached ? QStringLiteral("route.wav") : QString());
    QCOMPARE(o.txtSelectSound[7]->text(), soundsReached ? QStringLiteral("step.wav") : QString());
    // Empty in all four rows. In the StepColumn row SndStep was set just before the refusal, and
    // SndStep1 comes after it.
    QCOMPARE(o.txtSelectSound[8]->text(), QString());
    // The later transfers did not run.
    QCOMPARE(frmCtl().Check2->value(), int16_t(0));
    QVERIFY(form1().pos() != QPoint(20, 10));
}

void TstSettingsFile::scrollValuesRefused_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("wait");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("speedAfter");
    // Two different refusals. 40000 does not fit a signed 16-bit number, whose limit is 32767, and
    // gives overflow 6. 5000 fits but lies beyond the scroll bar's range and gives 380.
    QTest::newRow("Speed 40000") << 40000 << 500 << 6 << 1;
    QTest::newRow("Speed -40000") << -40000 << 500 << 6 << 1;
    QTest::newRow("Speed 5000: beyond the bar") << 5000 << 500 << 380 << 1;
    // The speed comes first and is fine, so it stays at 300 although the wait that follows ends
    // the load.
    QTest::newRow("ScrollStartWait 70000") << 300 << 70000 << 6 << 300;
}

void TstSettingsFile::scrollValuesRefused() {
    QFETCH(int, speed);
    QFETCH(int, wait);
    QFETCH(int, failure);
    QFETCH(int, speedAfter);
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    r.CtrlDataInfo.Speed = speed;
    r.CtrlDataInfo.ScrollStartWait = wait;
    r.CtrlDataInfo.LateNight = 1;
    writeRecord(f, r);
    restart(f);

    QCOMPARE(f.seam.messages.size(), 1);
    QCOMPARE(f.seam.messages.first().text,
             loadMessage(failure,
                         failure == 6 ? QStringLiteral("オーバーフローしました。")
                                      : QStringLiteral("プロパティの値が不正です。"),
                         f.settingsFile()));
    FrmCtl &c = frmCtl();
    QCOMPARE(c.pos(), QPoint(300, 200)); // set before the scroll values
    QCOMPARE(c.HScroll1[0]->value(), speedAfter);
    // The wait is never set in any row: either the speed already ended the load or the wait itself
    // was refused.
    QCOMPARE(c.HScroll1[1]->value(), 0);
    QCOMPARE(c.Check2->value(), int16_t(0));
    QVERIFY(form1().pos() != QPoint(20, 10));
}

void TstSettingsFile::entryPanel_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("front");
    // The stored number and the frame index run opposite ways: 0 puts Frame1[1] in front and 1
    // puts Frame1[0] there.
    QTest::newRow("0: the keypad in front") << 0 << 1;
    QTest::newRow("1: the lists in front") << 1 << 0;
    QTest::newRow("5: kept, panels as at start") << 5 << 1;
}

void TstSettingsFile::entryPanel() {
    QFETCH(int, stored);
    QFETCH(int, front);
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    r.CtrlDataInfo.EntryPanel = static_cast<int16_t>(stored);
    writeRecord(f, r);
    restart(f);
    FrmCtl &c = frmCtl();
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(c.EntryPanel, int16_t(stored));
    // 1 - front is the index of the other of the two frames, so the test states both which one
    // covers and which one is covered.
    QVERIFY(inFront(c.Frame1[static_cast<size_t>(front)], c.Frame1[static_cast<size_t>(1 - front)]));
    // An unknown number such as 5 is not corrected: it is held as read and goes back into the file
    // unchanged.
    QCOMPARE(gathered().CtrlDataInfo.EntryPanel, int16_t(stored));
}

void TstSettingsFile::previewAndLateNight() {
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    r.CtrlDataInfo.PreviewOpen = 1;
    r.CtrlDataInfo.LateNight = 1;
    writeRecord(f, r);
    // Written before the restart, into the folder that baseRecord() names for the fares, so the
    // new run finds it there.
    f.writeRoute(1, simpleRoute(6));
    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    FrmCtl &c = frmCtl();
    QCOMPARE(c.Check4->value(), int16_t(1));
    QCOMPARE(c.Check4->text(), QStringLiteral("<<"));
    QVERIFY(c.width() > FrmCtl::kClientWidth);
    // The constant is in twips, and dividing by 15 gives pixels before the subtraction.
    QCOMPARE(c.width(), FrmCtl::kOpenWidthTwips / 15 - 6);
    QCOMPARE(c.Check2->text(), QStringLiteral("深夜料金"));
    QCOMPARE(c.Check2->value(), int16_t(1));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("5"));
    // Stop 5 and display 8 give 508, and the late-night charge loaded from the file doubles it to
    // 1016.
    QCOMPARE(f.fare(8).toInt(), 2 * 508);
}

void TstSettingsFile::groupWithNoChoice() {
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    r.SoundInfo.StepSync = 0;
    r.SoundInfo.StepAsync = 0;
    r.PanelInfo.PanelAuto = 0;
    r.PanelInfo.PanelEach = 0;
    // The other date choices are already 0 at start, so clearing this one leaves the whole group
    // without a choice.
    r.SeirikenInfo.DatePrint = 0;
    writeRecord(f, r);
    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    FrmOption &o = frmOption();
    QCOMPARE(o.Option6[0]->value(), int16_t(0));
    QCOMPARE(o.Option6[1]->value(), int16_t(0));
    QCOMPARE(o.Option3[0]->value(), int16_t(0));
    QCOMPARE(o.Option3[1]->value(), int16_t(0));
    // The load must not pick a button by itself. If it did, the next save would write a choice
    // that the file never held.
    for (const OptionButton *b : o.Option4)
        QCOMPARE(b->value(), int16_t(0));
    const SettingsRecord saved = gathered();
    QCOMPARE(saved.SoundInfo.StepSync, int16_t(0));
    QCOMPARE(saved.SoundInfo.StepAsync, int16_t(0));
    QCOMPARE(saved, r);
}

void TstSettingsFile::truncatedFilePushesNothing_data() {
    QTest::addColumn<int>("length");
    // A length of -1 stands for the full size less one, since the size depends on the path of the
    // fixture's folder.
    QTest::newRow("empty file") << 0;
    // The first text takes bytes 2 to 10 and the count of the second bytes 11 and 12, so a cut at
    // 20 falls inside the path of the fixture's folder.
    QTest::newRow("inside the texts") << 20;
    QTest::newRow("before the count") << 200;
    QTest::newRow("one byte short") << -1;
}

void TstSettingsFile::truncatedFilePushesNothing() {
    QFETCH(int, length);
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    // Puts fares on display first. A load that works would blank them, so 212 still standing at
    // the end proves that the failed load never got that far.
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("2"));
    SettingsRecord r = baseRecord(f);
    // These four values differ from what the windows hold, from the first field of the file to the
    // digit sets near its end. Any of them turning up later would mean that controls were set
    // before the file was read in full.
    r.DirInfo.FareDataDir = QStringLiteral("elsewhere");
    r.DegitInfo.BackColor = 0x010101;
    r.ChimeiInfo.BackColor = 0x020202;
    r.DegitSet[0].Shift = 2;
    const QByteArray full = encodeSettings(r);
    writeTestFile(f.settingsFile(), full.left(length < 0 ? full.size() + length : length));
    // Remembered before the load, because the position depends on the screen and the file asks for
    // a fixed one.
    const QPoint panelAt = frmCtl().pos();

    LoadIni();
    QCOMPARE(f.seam.messages.size(), 1);
    QCOMPARE(f.seam.messages.first().text,
             loadMessage(62, QStringLiteral("ファイルにこれ以上データがありません。"), f.settingsFile()));
    QCOMPARE(f.seam.messages.first().title, applicationTitle());
    QCOMPARE(frmOption().Text2[0]->text(), f.dir.path());
    QCOMPARE(f.fare(12).toInt(), 212);
    QCOMPARE(form1().Degit[1]->Shift(), int16_t(0));
    QCOMPARE(form1().Degit[1]->BackColor(), 0x808080);
    QCOMPARE(form1().ChimeiCtl->BackColor(), 0x808080);
    QCOMPARE(frmCtl().pos(), panelAt);
}

namespace {
// The first two are brought about through the path and the options, the last two through limits of
// the system. saveFailures() takes FullDisk as its final else, so a new value needs a branch of
// its own before that.
enum class SaveTrouble { MissingFolder, TextTooLong, FileSizeLimit, FullDisk };

// Sends what this process writes to standard error into a pipe while it
// lives (a pipe: no file-size limit applies to it).
class StderrCapture {
  public:
    StderrCapture() {
        // Text still buffered from before belongs to the real standard error and has to leave
        // before the descriptor is switched.
        std::fflush(stderr);
        // Without a pipe saved_ stays -1. Nothing is redirected, restore() does nothing and text()
        // gives an empty string.
        if (::pipe(fds_) != 0)
            return;
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        // Keeps the real standard error alive under another number, as the dup2() that follows
        // closes descriptor 2.
        saved_ = ::dup(2);
        ::dup2(fds_[1], 2);
    }
    // A failed check returns from the test early. The destructor then gives standard error back,
    // so that later output is not lost in the pipe.
    ~StderrCapture() { restore(); }
    QString text() {
        // Asking for the text also ends the capture. A second call finds nothing to restore and
        // returns the same text again.
        restore();
        return QString::fromUtf8(taken_);
    }

  private:
    void restore() {
        if (saved_ < 0)
            return;
        // Flushed while descriptor 2 still leads to the pipe; after the dup2() below the buffered
        // rest would go to the real standard error.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        // Marks the capture as ended, so that the destructor does not close the same descriptors
        // once more.
        saved_ = -1;
        ::close(fds_[1]);
        // Both write ends held here are closed by now, descriptor 2 by the dup2() and fds_[1] just
        // above. read() therefore returns 0 after the last byte, and with a copy open elsewhere it
        // returns -1; either ends the loop.
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
            taken_.append(buffer, n);
        ::close(fds_[0]);
    }
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    QByteArray taken_;
};
} // namespace

void TstSettingsFile::saveFailures_data() {
    // The texts stop before the line that names the file, because the test appends it from the
    // path it used.
    QTest::addColumn<SaveTrouble>("trouble");
    QTest::addColumn<QString>("text");
    QTest::newRow("folder missing") << SaveTrouble::MissingFolder
                                    << QStringLiteral("エラー Code:76\r\n内容:パスが見つかりません。");
    QTest::newRow("text too long for its count")
        << SaveTrouble::TextTooLong << QStringLiteral("エラー Code:59\r\n内容:レコード長が不正です。");
    // The bytes fail only once they reach the file.
    QTest::newRow("file-size limit") << SaveTrouble::FileSizeLimit
                                     << QStringLiteral("エラー Code:57\r\n内容:デバイス I/O エラーです。");
    QTest::newRow("full disk") << SaveTrouble::FullDisk
                               << QStringLiteral(
                                      "エラー Code:61\r\n内容:ディスクの空き容量が不足しています。");
}

void TstSettingsFile::saveFailures() {
    QFETCH(SaveTrouble, trouble);
    QFETCH(QString, text);
    PanelFixture f;
    // Created for every row, but only the full-disk row depends on it. The others run even where
    // mounting is not allowed.
    SmallTmpfs disk(64);
    QString file = f.settingsFile();
    if (trouble == SaveTrouble::FullDisk) {
        if (!disk.mounted())
            QSKIP("cannot mount a memory file system here");
        // The path is moved to the small disk before the old file is written, so that both the old
        // file and the failing save are there.
        file = disk.filePath(QStringLiteral("K73.in4"));
        setSettingsFilePath(file);
    }
    const QByteArray old = encodeSettings(baseRecord(f));
    // The earlier file must exist before any trouble begins, since the same trouble would stop
    // this write too.
    writeTestFile(file, old);
    // Held in an optional so that the limit exists only in its own row and can be lifted before
    // the checks, which may write files themselves.
    std::optional<FileSizeLimit> limit;
    if (trouble == SaveTrouble::MissingFolder)
        setSettingsFilePath(f.dir.filePath(QStringLiteral("gone/K73.in4")));
    else if (trouble == SaveTrouble::TextTooLong)
        setOptions([](SettingsRecord &r) {
            // Each character takes two bytes, and 80000 is more than the 65535 that a 16-bit count
            // can hold. The save fails before a file is written.
            r.SeirikenInfo.FixedDate = QString(40000, QChar(0x3042));
        }); // 80000 bytes
    else if (trouble == SaveTrouble::FileSizeLimit)
        limit.emplace(100);
    else
        disk.fill();

    // The exit goes on although the save fails: ConfirmExit() still returns true and the program
    // ends, with the failure told by the message and the status.
    QVERIFY(frmCtl().ConfirmExit());
    limit.reset();
    QVERIFY(f.ended);
    QCOMPARE(frmCtl().exitStatus(), 1);
    // The exit question comes first and the failure second, which is why the checks look at the
    // last message.
    QCOMPARE(f.seam.messages.size(), 2);
    // The message names the file the save was writing.
    QCOMPARE(f.seam.messages.last().text,
             text + QStringLiteral("\r\nファイル：") +
                 (trouble == SaveTrouble::MissingFolder ? settingsFilePath() : file));
    QCOMPARE(f.seam.messages.last().title, applicationTitle());
    QCOMPARE(f.seam.messages.last().buttons, MsgButtons::Ok);
    // The previous file is untouched and nothing else was left behind.
    QCOMPARE(readTestFile(file), old);
    // Hidden files are listed too, so a temporary file left by the save would appear. On the full
    // disk the file that fills it is there as well, and comes first because the order ignores
    // case.
    QStringList left{QStringLiteral("K73.in4")};
    if (trouble == SaveTrouble::FullDisk)
        left.prepend(QStringLiteral("filler"));
    QCOMPARE(
        QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
        left);
}

// A kill or the session's end with a save that fails: no box (nobody may be
// there to answer it), the reason on standard error, a failed exit status,
// the previous file whole.
void TstSettingsFile::failedSaveFromOutside() {
    PanelFixture f;
    // Must come before the raise: without a handler SIGTERM would end the test program itself.
    installExitSignals();
    const QByteArray old = encodeSettings(baseRecord(f));
    writeTestFile(f.settingsFile(), old);
    StderrCapture err;
    {
        // The limit has to last until the exit has run, and so encloses the wait. QTRY_VERIFY
        // keeps the event loop going until the program has ended or the time is up. The block ends
        // the limit before the output is read.
        FileSizeLimit limit(100);
        ::raise(SIGTERM);
        QTRY_VERIFY(f.ended);
    }
    // Taken before the checks, so that their own messages reach the real standard error again.
    const QString said = err.text();
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(frmCtl().exitStatus(), 1);
    // The number and description are the ones the message box would show, but joined by a space
    // and not by a line break, so the report stays on one line. The text before the colon is left
    // open.
    QVERIFY2(said.contains(QStringLiteral(": the settings were not saved to %1: エラー Code:57 内容:")
                               .arg(f.settingsFile())),
             qPrintable(said));
    QCOMPARE(readTestFile(f.settingsFile()), old);
}

// A save that works ends the program with status 0.
void TstSettingsFile::savedExitSucceeds() {
    PanelFixture f;
    QVERIFY(frmCtl().ConfirmExit());
    QVERIFY(f.ended);
    QCOMPARE(frmCtl().exitStatus(), 0);
    QVERIFY(QFile::exists(f.settingsFile()));
}

// Windows saved on a bigger screen come back where they can be grabbed;
// positions that leave the title area on the screen are kept exactly.
void TstSettingsFile::windowsBroughtWithinReach() {
    PanelFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    SettingsRecord r = baseRecord(f);
    // Built from the real screen, so that the point lies outside whatever its size. The sum is in
    // pixels and times 15 in twips, as the file has it.
    r.CtrlDataInfo.Left = (screen.right() + 300) * 15; // completely off to the right
    r.CtrlDataInfo.Top = (screen.bottom() + 200) * 15;
    r.FormInfo.Left = -400 * 15; // partly off to the left: its top strip still shows
    r.FormInfo.Top = 30 * 15;
    writeRecord(f, r);
    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    const QRect panel = frmCtl().frameGeometry();
    // The whole frame with its title bar has to lie on the screen, not just the window's corner.
    QVERIFY2(screen.contains(panel), qPrintable(QStringLiteral("%1,%2").arg(panel.x()).arg(panel.y())));
    QCOMPARE(form1().pos(), QPoint(-400, 30));

    // Only Top changes, yet the board goes to (0, 0) and does not keep its -400. Once a position
    // is given up, both coordinates are replaced.
    r.FormInfo.Top = -200 * 15; // above the screen: nothing to grab
    writeRecord(f, r);
    restart(f);
    QCOMPARE(form1().pos(), QPoint(0, 0));
}

// Colours with a high byte (system colours of the original platform, or any
// 32-bit value) come back unchanged after a load, the options dialog and a save.
void TstSettingsFile::coloursKeepAllBits() {
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    // Three kinds of high byte: with the sign bit, small, and large without the sign bit. The cast
    // is needed where the number is above the range of a signed 32-bit value, which braces would
    // not accept.
    r.PanelInfo.SeiriNumColor = {static_cast<int32_t>(0x8000000F), 0x01808080, 0x7F00FF00};
    r.DegitInfo.BackColor = static_cast<int32_t>(0x80000005);
    r.DegitInfo.BaseForeColor = 0x01969696;
    r.DegitInfo.DegitForeColor = static_cast<int32_t>(0xFF72D2F8);
    r.ChimeiInfo.BackColor = 0x02808080;
    r.ChimeiInfo.ForeColor = static_cast<int32_t>(0x8000000F);
    writeRecord(f, r);
    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(frmOption().Command5[0]->backColor(), static_cast<int32_t>(0x8000000F));
    // Sends the colours from the buttons back to the options. This is where bits would be lost if
    // a button kept only what it can show.
    frmOption().Command4_Click(); // "OK" applies the options
    const SettingsRecord saved = gathered();
    QCOMPARE(saved.PanelInfo.SeiriNumColor, r.PanelInfo.SeiriNumColor);
    QCOMPARE(saved.DegitInfo.BackColor, r.DegitInfo.BackColor);
    QCOMPARE(saved.DegitInfo.BaseForeColor, r.DegitInfo.BaseForeColor);
    QCOMPARE(saved.DegitInfo.DegitForeColor, r.DegitInfo.DegitForeColor);
    QCOMPARE(saved.ChimeiInfo, r.ChimeiInfo);
    // The swatch shows what it can: the red, green and blue bytes.
    QCOMPARE(vbToQColor(frmOption().Command5[1]->backColor()), QColor(0x80, 0x80, 0x80));
}

// Texts longer than a line edit takes by default come back whole.
void TstSettingsFile::longTextsKept() {
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    // 40000 characters with the slash. A line edit takes 32767 unless told otherwise, so each of
    // the four lengths is above that.
    r.DirInfo.FareDataDir = QStringLiteral("/") + QString(39999, QLatin1Char('a'));
    r.PanelInfo.PanelFile[1] = QString(40000, QLatin1Char('p'));
    // The longest text the file can hold, as its count has 16 bits. One more byte would make the
    // save fail.
    r.SoundInfo.SndTape3 = QString(65535, QLatin1Char('s'));
    r.SeirikenInfo.SeiriPlgDir = QString(33000, QLatin1Char('t'));
    writeRecord(f, r);
    restart(f);
    QCOMPARE(frmOption().Text2[0]->text().size(), 40000);
    // Passes the texts from the controls back to the options, so a text that was cut in a control
    // would be saved short.
    frmOption().Command4_Click();
    const SettingsRecord saved = gathered();
    QCOMPARE(saved.DirInfo.FareDataDir, r.DirInfo.FareDataDir);
    QCOMPARE(saved.PanelInfo.PanelFile[1], r.PanelInfo.PanelFile[1]);
    QCOMPARE(saved.SoundInfo.SndTape3, r.SoundInfo.SndTape3);
    QCOMPARE(saved.SeirikenInfo.SeiriPlgDir, r.SeirikenInfo.SeiriPlgDir);
}

// One out-of-range value stops the load; the exit that follows would write the
// half-loaded state over the file, so the file is kept as K73.in4.bak first.
// A later failure never replaces that copy.
void TstSettingsFile::failedLoadIsKeptAsBak_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("InfoRoutePos 301") << 0;
    QTest::newRow("InfoColNo -2") << 1;
    QTest::newRow("SeiriNumStyle 13") << 2;
}

void TstSettingsFile::failedLoadIsKeptAsBak() {
    QFETCH(int, which);
    PanelFixture f;
    SettingsRecord r = baseRecord(f);
    r.SoundInfo.SndRoute = QStringLiteral("route.wav");
    r.SoundInfo.SndReset = QStringLiteral("key.wav");
    r.SoundInfo.SndStep = QStringLiteral("step.wav");
    r.SoundInfo.SndTape = QStringLiteral("tape.mp3");
    switch (which) {
    case 0: r.DegitInfo.InfoRoutePos = 301; break;
    case 1: r.DegitInfo.InfoColNo = -2; break;
    case 2: r.PanelInfo.SeiriNumStyle = 13; break;
    }
    // The exact bytes of the refused file. The copy must equal them, since a file decoded and
    // written again could differ from what the user had.
    const QByteArray bad = encodeSettings(r);
    writeRecord(f, r);
    const QString bak = f.settingsFile() + QStringLiteral(".bak");
    restart(f);
    QCOMPARE(f.seam.messages.size(), 1);
    QVERIFY2(
        f.seam.messages[0].text.endsWith(
            QStringLiteral("\r\nこの設定ファイルは、終了時に上書きする前に「%1」として残します。").arg(bak)),
        qPrintable(f.seam.messages[0].text));
    // The message only announces the copy. If the program were killed now, the original file would
    // still be in its place.
    QVERIFY(!QFileInfo::exists(bak)); // nothing is written before the exit

    f.seam.messages.clear();
    QVERIFY(frmCtl().ConfirmExit());
    QCOMPARE(f.seam.messages.size(), 1); // the exit question, no failure
    QCOMPARE(readTestFile(bak), bad);
    // The half-loaded state has replaced the file, which shows why the copy had to be made first.
    QVERIFY(readTestFile(f.settingsFile()) != bad);

    // The file written at that exit loads; a save after a good load makes no copy.
    f.seam.messages.clear();
    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    QVERIFY(frmCtl().ConfirmExit());
    QCOMPARE(readTestFile(bak), bad);

    // Another failure later keeps the first copy.
    SettingsRecord later = baseRecord(f);
    // Another refused value than in any row, so this file differs from the first one and the copy
    // can be told apart from it.
    later.PanelInfo.SeiriNumStyle = 40;
    writeRecord(f, later);
    f.seam.messages.clear();
    restart(f);
    QCOMPARE(f.seam.messages.size(), 1);
    // With a copy already there the message ends differently: it says that the earlier copy stays,
    // and promises none of this file.
    QVERIFY(f.seam.messages[0].text.endsWith(
        QStringLiteral("\r\n前に読み込めなかった設定ファイルの控え「%1」はそのまま残します。").arg(bak)));
    QVERIFY(frmCtl().ConfirmExit());
    // Still the bytes of the first failure. The second refused file has been overwritten by the
    // exit without a copy.
    QCOMPARE(readTestFile(bak), bad);
}

void TstSettingsFile::presetTool() {
    // The build passes its folder in as a string literal, which the compiler joins with the rest
    // of the path. The tool has to be built before this test runs.
    const QString tool = QStringLiteral(K73_BINARY_DIR "/tools/inipreset/inipreset");
    PanelFixture f;
    QProcess p;
    p.start(tool, {QStringLiteral("-o"), f.settingsFile(), QStringLiteral("--screen"),
                   QStringLiteral("1280x1024")});
    // The wait is in milliseconds. It also fails if the tool could not be started, so the exit
    // code is read only after a real run.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);

    // Everything the preset does not name has to equal the start values, so the comparison of
    // whole records also catches a field that the tool sets by mistake.
    SettingsRecord expected = settingsWithoutFile();
    expected.SoundInfo.SndRoute = QStringLiteral("sounds/route.wav");
    expected.SoundInfo.SndReset = QStringLiteral("sounds/key.wav");
    expected.SoundInfo.SndStep = QStringLiteral("sounds/step.wav");
    expected.SoundInfo.SndTape = QStringLiteral("sounds/announce.mp3");
    // The tool is a process of its own and takes today's date; the fixture's scripted date does
    // not reach it.
    expected.SeirikenInfo.FixedDate = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    // The panel goes into the lower right corner of the screen named on the command line: its size
    // is taken off 1280 by 1024, and the rest is turned into twips.
    expected.CtrlDataInfo.Left = (1280 - FrmCtl::kClientWidth) * 15;
    expected.CtrlDataInfo.Top = (1024 - FrmCtl::kClientHeight) * 15;
    QCOMPARE(decodeSettings(readTestFile(f.settingsFile())), expected);
    // The sounds it names are the ones built into the sample folder.
    for (const QString &s : {expected.SoundInfo.SndRoute, expected.SoundInfo.SndReset,
                             expected.SoundInfo.SndStep, expected.SoundInfo.SndTape})
        QVERIFY2(QFile::exists(QStringLiteral(K73_BINARY_DIR "/sample/") + s), qPrintable(s));

    restart(f);
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(frmOption().txtSelectSound[0]->text(), QStringLiteral("sounds/route.wav"));
    // -1 is the value of a chosen option button, 0 that of one not chosen.
    QCOMPARE(frmOption().Option2[2]->value(), int16_t(-1));
    // Where the preset puts the panel, unless that is off a smaller test screen.
    const QPoint saved(1280 - FrmCtl::kClientWidth, 1024 - FrmCtl::kClientHeight);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a smaller screen the saved corner lies outside and the start moves the panel, so only its
    // being fully visible can be asked for.
    if (screen.contains(saved))
        QCOMPARE(frmCtl().pos(), saved);
    else
        QVERIFY(screen.contains(frmCtl().frameGeometry()));

    // A screen size that is not two numbers is refused with status 2, which a script can tell from
    // the 0 of a written file.
    QProcess bad;
    bad.start(tool,
              {QStringLiteral("-o"), f.settingsFile(), QStringLiteral("--screen"), QStringLiteral("big")});
    QVERIFY(bad.waitForFinished(30000));
    QCOMPARE(bad.exitCode(), 2);
}

QTEST_MAIN(TstSettingsFile)
#include "tst_settingsfile.moc"
