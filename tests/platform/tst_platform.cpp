// Code page 932 conversion and byte cuts, the resource-library call layer and
// the value semantics of the VB-like controls.

#include "platform/controls.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/filecase.h"
#include "platform/resourcelib.h"
#include "platform/screenplace.h"
#include "support/scriptedseam.h"

#include <QButtonGroup>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace k73;

// Feeds small fixed inputs to the platform layer and compares exact results; QTest runs a slot
// once for each row of the matching _data slot. The text tests treat code page 932 bytes as the
// unit of length and position, while the geometry tests pass screen rectangles in as plain values
// and so do not depend on the real display. Dialog calls are answered by a ScriptedSeam created in
// the test: answers are queued on it before the call and the recorded arguments are read from it
// afterwards. The control tests count signals to show when a value set by code counts as a click.
class TstPlatform : public QObject {
    Q_OBJECT
  private slots:
    void roundTrip_data();
    void roundTrip();
    void asciiStandsForItself();
    void linuxTwinsEncodeAsWindows();
    void unencodable();
    void byteCuts_data();
    void byteCuts();
    void firstCode_data();
    void firstCode();
    void filterPairs();
    void digitDialogCancelKeepsValues();
    void checkBoxClicksOncePerChange();
    void optionButtonCanLeaveGroupEmpty();
    void listIndexOutOfRangeFails();
    void fileCase_data();
    void fileCase();
    void reachablePositions_data();
    void reachablePositions();
    void fittingPlaces_data();
    void fittingPlaces();
};

void TstPlatform::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("AB1") << QByteArray("AB1");
    // Plain Shift_JIS tables decode 81 60 to the wave dash U+301C, the Windows table to the
    // full-width tilde U+FF5E; this row and the next fail with the wrong table.
    QTest::newRow("fullwidth tilde") << QStringLiteral("～") << QByteArray("\x81\x60");
    QTest::newRow("fullwidth minus") << QStringLiteral("－") << QByteArray("\x81\x7C");
    // This character belongs to the vendor extensions of the code page and is missing from plain
    // Shift_JIS.
    QTest::newRow("circled one") << QStringLiteral("①") << QByteArray("\x87\x40");
    QTest::newRow("kanji") << QStringLiteral("駅前") << QByteArray("\x89\x77\x91\x4F");
    QTest::newRow("halfwidth kana") << QStringLiteral("ｽｸﾛｰﾙ") << QByteArray("\xBD\xB8\xDB\xB0\xD9");
    // Some Shift_JIS converters turn byte 5C into a yen sign, which would break paths.
    QTest::newRow("yen sign stays backslash") << QStringLiteral("\\") << QByteArray("\\");
}

void TstPlatform::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toCp932(text), bytes);
    QCOMPARE(fromCp932(bytes), text);
    // The length is in bytes, not characters: 4 for the two kanji, 5 for the five half-width kana.
    QCOMPARE(LenB_ASCII(text), bytes.size());
}

// Every ASCII byte, the backslash and the tilde included, is its own
// character both ways, also between double-byte characters.
void TstPlatform::asciiStandsForItself() {
    for (int b = 0; b < 0x80; ++b) {
        // The neighbours show that the converter keeps in step: bytes 40 to 7E may also be the
        // second half of a double-byte character, so a converter off by one would pair 5C with a
        // byte beside it. The byte is added as a char, which lets zero through as well.
        const QByteArray bytes = QByteArray("\x82\xA0") + char(b) + QByteArray("\x88\x9F");
        const QString text = QStringLiteral("あ") + QChar(b) + QStringLiteral("亜");
        QCOMPARE(fromCp932(bytes), text);
        QCOMPARE(toCp932(text), bytes);
    }
}

void TstPlatform::linuxTwinsEncodeAsWindows() {
    // A wave dash typed on Linux is stored as the code page's tilde.
    QCOMPARE(toCp932(QStringLiteral("〜")), QByteArray("\x81\x60"));
    // The minus sign U+2212 shares its bytes with the full-width minus, so this works one way
    // only: decoding gives the full-width minus back.
    QCOMPARE(toCp932(QStringLiteral("−")), QByteArray("\x81\x7C"));
    // Counts as encodable although the bytes decode to the other twin.
    QVERIFY(canEncodeCp932(QStringLiteral("〜")));
}

void TstPlatform::unencodable() {
    QVERIFY(!canEncodeCp932(QStringLiteral("😀")));
    QVERIFY(!canEncodeCp932(QStringLiteral("한")));
    // The emoji is two UTF-16 units but one character, so it leaves a single question mark.
    QCOMPARE(toCp932(QStringLiteral("a😀b")), QByteArray("a?b"));
    // Half of a surrogate pair is no character at all.
    for (const QString &lone :
         {QString(QChar(0xD83D)), QString(QChar(0xDE00)), QStringLiteral("a") + QChar(0xD800),
          QString(QChar(0xDC00)) + QChar(0xD800) + QStringLiteral("b")}) {
        // The cases are a high half alone, a low half alone, a high half at the end of a text, and
        // the two halves in the wrong order.
        QVERIFY(!canEncodeCp932(lone));
        QVERIFY(toCp932(lone).contains('?'));
    }
    // The character after a lone high half must survive; a converter that takes two units for
    // every high half would lose the b.
    QCOMPARE(toCp932(QString(QChar(0xD800)) + QStringLiteral("b")), QByteArray("?b"));
    // A lone lead byte at the end decodes to nothing rather than garbage.
    QCOMPARE(fromCp932(QByteArray("A\x82")), QStringLiteral("A"));
}

// Start and count are in code page bytes, and the start counts from 1. In 市役所前 the characters
// begin at bytes 1, 3, 5 and 7, so start 5 with count 2 cuts out 所.
void TstPlatform::byteCuts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first cell") << QStringLiteral("市役所前") << 1 << 2 << QStringLiteral("市");
    QTest::newRow("third cell") << QStringLiteral("市役所前") << 5 << 2 << QStringLiteral("所");
    QTest::newRow("two half-width share") << QStringLiteral("12番") << 1 << 2 << QStringLiteral("12");
    // 駅 takes bytes 1 and 2, so one byte is left at 3 and the cut is shorter than asked.
    QTest::newRow("odd tail single byte") << QStringLiteral("駅A") << 3 << 2 << QStringLiteral("A");
    QTest::newRow("past the end") << QStringLiteral("駅") << 3 << 2 << QString();
    QTest::newRow("count runs past end") << QStringLiteral("駅前") << 3 << 10 << QStringLiteral("前");
    // A start of 0 is moved to 1 without using up the count; otherwise the count of 1 would be
    // spent before the A.
    QTest::newRow("start before 1") << QStringLiteral("AB") << 0 << 1 << QStringLiteral("A");
    QTest::newRow("zero count") << QStringLiteral("AB") << 1 << 0 << QString();
}

void TstPlatform::byteCuts() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(MidB_ASCII(text, start, count), expected);
}

void TstPlatform::firstCode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("digit") << QStringLiteral("1") << 0x31;
    // A double-byte code is the lead byte times 256 plus the second byte: 82 and A0 give 0x82A0.
    // That is 33440, above the range of a signed 16-bit number, so the code is held in an int.
    QTest::newRow("hiragana a") << QStringLiteral("あ") << 0x82A0;
    QTest::newRow("first kanji") << QStringLiteral("亜") << 0x889F;
    QTest::newRow("fullwidth A") << QStringLiteral("Ａ") << 0x8260;
}

void TstPlatform::firstCode() {
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(firstCharCode(text), code);
}

// The filter is one string of descriptions and patterns in turn, each ended by a zero character,
// with one more zero to end the list.
void TstPlatform::filterPairs() {
    test::ScriptedSeam seam;
    // The queued path is what the dialog call returns; without an answer in the queue there would
    // be nothing to choose.
    seam.nextFiles << QStringLiteral("/x/a.wav");
    const QString filter = QStringLiteral("Waveサウンド(*.wav)") + QChar(0) + QStringLiteral("*.wav") +
                           QChar(0) + QStringLiteral("MIDIシーケンス(*.mid)") + QChar(0) +
                           QStringLiteral("*.mid") + QChar(0) + QChar(0);
    QCOMPARE(Kvx3FileDlg(nullptr, 0, filter, QString(), QStringLiteral("サウンドの選択")),
             QStringLiteral("/x/a.wav"));
    QCOMPARE(seam.fileTitles.last(), QStringLiteral("サウンドの選択"));
    const QList<FileFilter> &f = seam.fileFilters.last();
    // Four strings make two filters; the closing zero must not add an empty third one.
    QCOMPARE(f.size(), 2);
    QCOMPARE(f[1].description, QStringLiteral("MIDIシーケンス(*.mid)"));
    QCOMPARE(f[1].pattern, QStringLiteral("*.mid"));
}

// Call_dlg100 takes its three values by reference and returns 1 when the dialog was accepted and 0
// when it was cancelled.
void TstPlatform::digitDialogCancelKeepsValues() {
    test::ScriptedSeam seam;
    int16_t zero = 2, shift = 1, fill = 3;
    // No answer is queued yet, which the seam treats as a cancel. The values start away from zero,
    // so a result cleared by mistake would show.
    QCOMPARE(Call_dlg100(nullptr, 3, zero, shift, fill), 0);
    QCOMPARE(zero, int16_t(2));
    QCOMPARE(shift, int16_t(1));
    QCOMPARE(fill, int16_t(3));
    // With an answer in the queue the same call writes the format back: zero goes from 2 to 1 and
    // fill from 3 to 2.
    seam.nextDigitFormats << DigitFormat{1, 0, 2};
    QCOMPARE(Call_dlg100(nullptr, 3, zero, shift, fill), 1);
    QCOMPARE(zero, int16_t(1));
    QCOMPARE(fill, int16_t(2));
    QCOMPARE(seam.lastDigitKeta, int16_t(3));
}

void TstPlatform::checkBoxClicksOncePerChange() {
    CheckBox c(QStringLiteral("x"));
    QSignalSpy spy(&c, &CheckBox::vbClick);
    // Setting the value from code emits vbClick like a click by the user, but setting the value it
    // already has does not: two calls, one signal.
    c.setValue(1);
    c.setValue(1);
    QCOMPARE(spy.count(), 1);
    c.setValue(2);
    QCOMPARE(c.value(), int16_t(2));
    c.setValue(0);
    // One signal for 1, one for 2 and one for 0; the repeated 1 added none.
    QCOMPARE(spy.count(), 3);
    // The accepted values are 0, 1 and 2; anything else is refused with an exception instead of
    // being rounded to a valid state.
    QVERIFY_THROWS_EXCEPTION(Failure, c.setValue(3));
}

void TstPlatform::optionButtonCanLeaveGroupEmpty() {
    // The parent is declared before its buttons so that they are destroyed first; otherwise it
    // would delete children that live on the stack.
    QWidget w;
    OptionButton a(QStringLiteral("a"), &w), b(QStringLiteral("b"), &w);
    QButtonGroup g;
    g.addButton(&a);
    g.addButton(&b);
    QSignalSpy spy(&b, &OptionButton::vbClick);
    // On is -1 and off is 0. Turning b on makes the exclusive group turn a off.
    a.setValue(-1);
    b.setValue(-1);
    QCOMPARE(a.value(), int16_t(0));
    QCOMPARE(spy.count(), 1);
    // A plain button in an exclusive group ignores being unchecked while it is the checked one;
    // this control must obey and leave both off.
    b.setValue(0);
    QCOMPARE(a.value(), int16_t(0));
    QCOMPARE(b.value(), int16_t(0));
}

void TstPlatform::listIndexOutOfRangeFails() {
    ComboList c;
    c.addItems({QStringLiteral("1"), QStringLiteral("2")});
    c.setListIndex(1);
    // -1 means no selection and is valid; with two entries the valid positions are 0 and 1.
    c.setListIndex(-1);
    QCOMPARE(c.listIndex(), -1);
    try {
        c.setListIndex(2);
        QFAIL("accepted a position beyond the list");
    } catch (const Failure &f) {
        // 380 is Visual Basic's number for an invalid property value, so the number matters as
        // well as the throw.
        QCOMPARE(f.number(), 380);
    }
}

// The rows need a file system that tells upper and lower case apart, since some create two names
// differing only in case.
void TstPlatform::fileCase_data() {
    QTest::addColumn<QStringList>("files"); // a name ending in "/" is a folder
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found"); // "" : the asked path comes back
    // An exact match wins even when another spelling lies beside it.
    QTest::newRow("exact name") << QStringList{"7.hy3", "7.HY3"} << "7.hy3"
                                << "7.hy3";
    QTest::newRow("upper-case extension") << QStringList{"7.HY3"} << "7.hy3"
                                          << "7.HY3";
    QTest::newRow("Tp of the options page") << QStringList{"8Tp.csv"} << "8tp.csv"
                                            << "8Tp.csv";
    QTest::newRow("panel picture") << QStringList{"Panel_ON1.BMP"} << "panel_on1.bmp"
                                   << "Panel_ON1.BMP";
    // Full-width letters are folded like the ASCII ones.
    QTest::newRow("full-width letters") << QStringList{"ａＢ.wav"} << "ＡＢ.WAV"
                                        << "ａＢ.wav";
    // Neither candidate is spelled as asked, and choosing one would be arbitrary, so the path
    // comes back unchanged.
    QTest::newRow("two candidates") << QStringList{"7.Hy3", "7.HY3"} << "7.hy3"
                                    << "";
    QTest::newRow("nothing alike") << QStringList{"17.hy3"} << "7.hy3"
                                   << "";
    QTest::newRow("a folder is not taken") << QStringList{"7.HY3/"} << "7.hy3"
                                           << "";
    // Only the last part of the path is matched loosely; the folder has to be spelled as it is on
    // disk.
    QTest::newRow("folder spelled otherwise") << QStringList{"Sub/7.hy3"} << "sub/7.hy3"
                                              << "";
    QTest::newRow("inside a folder") << QStringList{"sub/7.HY3"} << "sub/7.hy3"
                                     << "sub/7.HY3";
}

void TstPlatform::fileCase() {
    QFETCH(QStringList, files);
    QFETCH(QString, asked);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &f : files) {
        if (f.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir.path()).mkpath(f));
            continue;
        }
        // For a bare name the path is ".", which already exists, so mkpath succeeds there too.
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(f).path()));
        QFile out(dir.filePath(f));
        // Opening for writing creates the empty file; the name is all the test needs.
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    const QString path = dir.filePath(asked);
    QCOMPARE(resolveFileCase(path), found.isEmpty() ? path : dir.filePath(found));
    QCOMPARE(resolveFileCase(QString()), QString());
}

// One 1280 x 1024 screen whose bottom 40 pixels hold a desktop panel, and
// optionally a second 1920 x 1080 screen to its right.
void TstPlatform::reachablePositions_data() {
    QTest::addColumn<bool>("twoScreens");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("placed");
    const QSize panel(359, 199);
    QTest::newRow("on the screen") << false << QRect(QPoint(100, 200), panel) << QPoint(100, 200);
    // Column 1279 is the last of the screen, so a single visible column is enough to leave the
    // window alone. Its y of 1000 lies in the desktop panel's strip, which still counts as on the
    // screen.
    QTest::newRow("title just on the screen, body off")
        << false << QRect(QPoint(1279, 1000), panel) << QPoint(1279, 1000);
    // The frame spans columns -358 to 0, again one visible column.
    QTest::newRow("left of the screen, title reaching in")
        << false << QRect(QPoint(-358, 10), panel) << QPoint(-358, 10);
    // Once a window must move, it goes wholly into the area above the desktop panel: x becomes
    // 1280 - 359 = 921 and y becomes 984 - 199 = 785.
    QTest::newRow("saved on a bigger screen")
        << false << QRect(QPoint(1561, 1001), panel) << QPoint(1280 - 359, 1024 - 40 - 199);
    QTest::newRow("below the screen")
        << false << QRect(QPoint(200, 1500), panel) << QPoint(200, 1024 - 40 - 199);
    // Only y is corrected; the x that was already good is kept.
    QTest::newRow("title above the screen, body on it")
        << false << QRect(QPoint(300, -30), panel) << QPoint(300, 0);
    QTest::newRow("far to the left") << false << QRect(QPoint(-5000, 300), panel) << QPoint(0, 300);
    QTest::newRow("on the second screen") << true << QRect(QPoint(2500, 800), panel) << QPoint(2500, 800);
    QTest::newRow("beyond the second screen")
        << true << QRect(QPoint(3400, 100), panel) << QPoint(1280 + 1920 - 359, 100);
    // The second screen begins at x 1280, far to the right, so the frame is fitted into the first
    // one at y 785.
    QTest::newRow("below the first, nearer to it")
        << true << QRect(QPoint(100, 1100), panel) << QPoint(100, 1024 - 40 - 199);
    // A window of 2000 x 1200 fits nowhere, so its top-left corner is put at that of the screen.
    QTest::newRow("window larger than the screen")
        << false << QRect(QPoint(5000, 5000), QSize(2000, 1200)) << QPoint(0, 0);
}

void TstPlatform::reachablePositions() {
    QFETCH(bool, twoScreens);
    QFETCH(QRect, frame);
    QFETCH(QPoint, placed);
    // Each entry holds the full screen first and then the part left free by desktop panels.
    QList<ScreenArea> screens{{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984)}};
    if (twoScreens)
        screens.append({QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080)});
    QCOMPARE(reachablePosition(frame, 24, screens), placed);
}

// A 1280 x 1024 screen with a 355 x 200 window in its bottom-right corner.
void TstPlatform::fittingPlaces_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("keepClear");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QPoint>("place");
    const QRect panel(925, 824, 355, 200);
    QTest::newRow("stays where it fits") << QRect(0, 0, 1036, 480) << panel << true << QPoint(0, 0);
    QTest::newRow("too wide for the screen") << QRect(0, 0, 1554, 720) << panel << false << QPoint();
    // The screen alone could hold 1036 x 900, but only 925 columns are free beside the panel and
    // 824 rows above it.
    QTest::newRow("too tall beside the panel and too wide above it")
        << QRect(0, 0, 1036, 900) << panel << false << QPoint();
    // Pulled left until the right edges meet: 1280 - 1036 = 244.
    QTest::newRow("off the right edge: pulled in")
        << QRect(500, 0, 1036, 480) << panel << true << QPoint(244, 0);
    // Beside the panel x would be 925 - 1036, off the screen, so the window goes up to 824 - 480 =
    // 344.
    QTest::newRow("over the panel: moved above it")
        << QRect(100, 500, 1036, 480) << panel << true << QPoint(100, 344);
    // Both ways fit: left to 925 - 518 = 407 is a move of 93 pixels, up to 824 - 240 = 584 one of
    // 116.
    QTest::newRow("beside the panel rather than above it")
        << QRect(500, 700, 518, 240) << panel << true << QPoint(407, 700);
    // The rectangles touch at x 1280 without sharing a pixel, so this is no overlap.
    QTest::newRow("the panel on another screen")
        << QRect(0, 0, 1280, 1024) << QRect(1280, 0, 355, 200) << true << QPoint(0, 0);
    QTest::newRow("nothing to keep clear") << QRect(-20, 10, 518, 240) << QRect() << true << QPoint(0, 10);
}

void TstPlatform::fittingPlaces() {
    QFETCH(QRect, window);
    QFETCH(QRect, keepClear);
    QFETCH(bool, fits);
    QFETCH(QPoint, place);
    const QRect screen(0, 0, 1280, 1024);
    const std::optional<QPoint> p = fittingPlace(window, screen, keepClear);
    QCOMPARE(p.has_value(), fits);
    // Without a place there is nothing to dereference below.
    if (!fits)
        return;
    QCOMPARE(*p, place);
    // Checked apart from the expected point, so a wrong number in the table cannot hide a window
    // off the screen or over the panel.
    const QRect there(*p, window.size());
    QVERIFY(screen.contains(there));
    QVERIFY(!there.intersects(keepClear));
}

QTEST_MAIN(TstPlatform)
#include "tst_platform.moc"
