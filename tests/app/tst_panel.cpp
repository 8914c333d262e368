// The control panel driving the board: start-up placement, the exit question,
// route entry and reset, the board refresh, stepping, backlight and display
// clear.

#include "panelfixture.h"

#include "app/exitsignals.h"
#include "board/panelpicture.h"
#include "fare/farefile.h"
#include "media/mtape.h"
#include "settings/settingsrecord.h"
#include "support/recordingmedia.h"

#include <QFile>
#include <QGuiApplication>

#include <QScreen>
#include <QTest>
#include <csignal>

using namespace k73;
using namespace k73::test;

// Drives the real windows without an operator: each test builds its own PanelFixture, calls the
// handlers of frmCtl() and form1() or sets their controls, then reads what came of it. The usual
// path is writeRoute() for a fare file, resetWithKeypad() for route and start section, then
// StepStop() or DispData(). Results are read from routeState(), from f.fare(n) and from f.seam,
// which records messages and waits and hands out answers queued beforehand. Windows, options and
// route state are reached through global accessors, so the fixture has to exist before a test
// touches them. StopIndex counts from 0, while simpleRoute() gives stop s the fare 100 * s + n on
// display n.
class TstPanel : public QObject {
    Q_OBJECT
  private slots:
    void startUpPlacesWindows();
    void versionBoxNamesModel();
    void versionBoxYears_data();
    void versionBoxYears();
    void lockedKeypadLooksDisabled();
    void exitNoChangesNothing();
    void exitYesShutsDown();
    void endedFromOutside_data();
    void endedFromOutside();
    void keypadEntry();
    void resetLoadsRouteWithLampTest();
    void resetClampsSection_data();
    void resetClampsSection();
    void failedResetKeepsPreviousRoute();
    void windowsFileNames();
    void dispData_data();
    void dispData();
    void informationNumbers();
    void steppingBoundsAreSilentNoOps();
    void backlightPictures();
    void displayClearAndBack();
    void panelSwitchByDoubleClick();
    void digitFormatSharedByAllDisplays();
    void clockTickAndBoardClose();
    void resetFromDigitLists();
};

void TstPanel::startUpPlacesWindows() {
    PanelFixture f;
    QCOMPARE(form1().pos(), QPoint(0, 0));
    QCOMPARE(form1().size(), QSize(518, 240));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame is measured with its title bar and border, so the whole window, not just its
    // contents, ends at the screen's bottom right corner.
    const QRect panel = frmCtl().frameGeometry();
    QCOMPARE(panel.right(), screen.right());
    QCOMPARE(panel.bottom(), screen.bottom());
    QCOMPARE(frmCtl().windowTitle(), QStringLiteral("集中操作盤"));
    QCOMPARE(form1().windowTitle(), QStringLiteral("ケルノア - 型番:") + modelCode());
    // The board's corners are cut by the 2 x 2 ellipse; the rest is inside.
    const QRegion mask = form1().mask();
    // (0, 0) and (517, 239) are the first and last pixel of a 518 x 240 board; (1, 0) being inside
    // shows how little of the corner is cut.
    QVERIFY(!mask.contains(QPoint(0, 0)));
    QVERIFY(!mask.contains(QPoint(517, 239)));
    QVERIFY(mask.contains(QPoint(1, 0)));
    QVERIFY(mask.contains(QPoint(259, 120)));
    // Keypad keys are clipped to their rounded 26 x 23 area.
    const QRegion key = frmCtl().CommandButton1[5]->mask();
    // The three points lie in the rounded corner, on the face just inside it, and to the right of
    // the clipped area.
    QVERIFY(!key.contains(QPoint(1, 1)));
    QVERIFY(key.contains(QPoint(3, 3)));
    QVERIFY(!key.contains(QPoint(28, 10)));
    QVERIFY(!frmOption().isVisible());
    QCOMPARE(frmOption().windowTitle(), QStringLiteral("オプション"));
}

void TstPanel::versionBoxNamesModel() {
    PanelFixture f;
    frmCtl().Command8_Click();
    QCOMPARE(f.seam.versionTexts.size(), 1);
    const QStringList lines = f.seam.versionTexts[0].split(QStringLiteral("\r\n"));
    QCOMPARE(lines[0], QStringLiteral("型番：") + modelCode());
    QCOMPARE(lines[1], QStringLiteral("バージョン：4.0.0"));
    QCOMPARE(lines[2], QString());
    // The year is compared with the seam's clock, not the system date. endsWith() accepts both
    // forms of the credit, a single year and a range.
    QVERIFY(lines[4].endsWith(QString::number(f.seam.now().date().year())));
    // The board must not stay disabled once the version box is gone.
    QVERIFY(form1().isEnabled());
}

// The credit becomes a range only when the clock's year is past 2026. A clock at 2020 must not
// give a backward range such as 2026-2020.
void TstPanel::versionBoxYears_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("credit");
    QTest::newRow("first year") << 2026 << QStringLiteral("開発：K73 開発チーム 2026");
    QTest::newRow("a later year") << 2029 << QStringLiteral("開発：K73 開発チーム 2026-2029");
    QTest::newRow("a clock set back") << 2020 << QStringLiteral("開発：K73 開発チーム 2026");
}

void TstPanel::versionBoxYears() {
    QFETCH(int, year);
    QFETCH(QString, credit);
    PanelFixture f;
    // The clock has to be set before the click, because the credit is made from the year at that
    // moment.
    f.seam.clock = QDateTime(QDate(year, 6, 1), QTime(12, 0));
    frmCtl().Command8_Click();
    // value(4) gives an empty string if the text has too few lines, so a short text fails the
    // comparison instead of reading past the list.
    QCOMPARE(f.seam.versionTexts.last().split(QStringLiteral("\r\n")).value(4), credit);
}

// Looks at rendered pixels as well as the enabled flag, since a key with its own background colour
// could be disabled and still be drawn as if lit.
void TstPanel::lockedKeypadLooksDisabled() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(3));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    FrmCtl &c = frmCtl();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    // Inside the rounded key, clear of its caption.
    auto face = [](QPushButton *b) { return b->grab().toImage().pixelColor(5, 5); };
    // Keys 10 and 11 choose whether digits go to the route or to the section; they are yellow
    // while the keypad can be used.
    for (int k : {10, 11})
        QCOMPARE(face(c.CommandButton1[static_cast<size_t>(k)]), QColor(Qt::yellow));
    c.Check1->setValue(1); // 表示消去 locks the keypad
    for (int k : {10, 11}) {
        QPushButton *b = c.CommandButton1[static_cast<size_t>(k)];
        QVERIFY(!b->isEnabled() || !b->isEnabledTo(&c));
        // The message carries the key's caption, because both keys are checked by the same line
        // and the line number alone would not tell which one failed.
        QVERIFY2(face(b) != QColor(Qt::yellow), qPrintable(b->text() + QStringLiteral(" still lit")));
    }
}

void TstPanel::exitNoChangesNothing() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(5));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("2"));
    frmCtl().StepStop(1);
    // The answer is queued first: ConfirmExit() asks its question and gets the reply within the
    // same call.
    f.seam.nextAnswers << MsgAnswer::No;
    QVERIFY(!frmCtl().ConfirmExit());
    QCOMPARE(f.seam.messages.last().text, QStringLiteral("ケルノアを終了しますか？"));
    QCOMPARE(f.seam.messages.last().title, QStringLiteral("ケルノアの終了確認"));
    QCOMPARE(f.seam.messages.last().buttons, MsgButtons::YesNo);
    QCOMPARE(f.seam.messages.last().icon, MsgIcon::Question);
    QVERIFY(!f.ended);
    // Section 2 starts at index 1 and one step leads to index 2, the third stop, so display 3
    // shows 300 + 3 = 303. Both values must survive the refused exit.
    QCOMPARE(routeState().StopIndex, int16_t(2));
    QCOMPARE(f.fare(3), QVariant(303));
}

void TstPanel::exitYesShutsDown() {
    PanelFixture f;
    f.seam.nextAnswers << MsgAnswer::Yes;
    QVERIFY(frmCtl().ConfirmExit());
    // The fixture notes the end of the program in f.ended and the process keeps running, which is
    // what lets the test check anything afterwards.
    QVERIFY(f.ended);
}

// A kill, Ctrl+C, a closed terminal or the end of the session ends the
// program as a confirmed exit does, without asking: settings saved, sounds
// closed.
void TstPanel::endedFromOutside_data() {
    QTest::addColumn<int>("signal"); // 0: the session manager's quit
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("session end") << 0;
}

void TstPanel::endedFromOutside() {
    QFETCH(int, signal);
    PanelFixture f;
    // Must come before raise(): without a handler the default action of these signals would end
    // the test process itself.
    installExitSignals();
    RecordingMedia media;
    const QString sound = f.dir.filePath(QStringLiteral("key.wav"));
    writeFile(sound, QByteArray("RIFF"));
    setOptions([&](SettingsRecord &r) { r.SoundInfo.SndReset = sound; });
    frmCtl().CommandButton1_Click(1); // a sound open on "S1"
    // Makes sure a sound really is open, otherwise the later check that none is left would prove
    // nothing.
    QVERIFY(!media.opened.isEmpty());
    // Changes the options in memory only. The next check shows that no settings file exists yet,
    // so the one found at the end was written by the shutdown.
    setOptions([](SettingsRecord &r) { r.DirInfo.TapeDataDir = QStringLiteral("saved at the end"); });
    QVERIFY(!QFile::exists(f.settingsFile()));

    if (signal != 0) {
        ::raise(signal);
    } else {
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack; postEvent() would need one from the heap.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }
    // The shutdown may need the event loop to run after the signal or event, so this keeps
    // processing events until the flag is set or the time limit passes.
    QTRY_VERIFY(f.ended);
    QVERIFY(f.seam.messages.isEmpty()); // no question
    QVERIFY(media.opened.isEmpty());
    QVERIFY(QFile::exists(f.settingsFile()));
    QFile saved(f.settingsFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Decoding the saved bytes shows that the last change got into the file, not merely that a
    // file was made.
    QCOMPARE(decodeSettings(saved.readAll()).DirInfo.TapeDataDir, QStringLiteral("saved at the end"));
}

// Label2[0] shows the route and Label2[2] the section. Key 10 sends the following digits to the
// route, key 11 to the section, and pressing key 11 also empties the section.
void TstPanel::keypadEntry() {
    PanelFixture f;
    FrmCtl &c = frmCtl();
    // Without "系統" first, digits go to the section.
    c.CommandButton1_Click(4);
    QCOMPARE(c.Label2[2]->text(), QStringLiteral("4"));
    c.CommandButton1_Click(11);
    QCOMPARE(c.Label2[2]->text(), QString());
    c.CommandButton1_Click(10);
    for (int d : {0, 0, 0, 1, 2, 9})
        c.CommandButton1_Click(d);
    // Six digits were typed and five fit: 0 0 0 1 2 stay with their leading zeros and the 9 is
    // dropped.
    QCOMPARE(c.Label2[0]->text(), QStringLiteral("00012"));
    c.CommandButton1_Click(11);
    for (int d : {1, 2, 3, 4})
        c.CommandButton1_Click(d);
    // The section holds three digits, so the 4 is ignored and does not push out the 1.
    QCOMPARE(c.Label2[2]->text(), QStringLiteral("123"));
}

void TstPanel::resetLoadsRouteWithLampTest() {
    PanelFixture f;
    f.writeRoute(12, simpleRoute(8));
    // Stepping is locked until a route has been loaded.
    QVERIFY(!frmCtl().Command2[1]->isEnabled());
    // The file was written for route 12. The typed 00012 finds it all the same, while the label
    // and RouteText keep the zeros as typed.
    f.resetWithKeypad(QStringLiteral("00012"), QStringLiteral("5"));
    QCOMPARE(frmCtl().Label2[0]->text(), QStringLiteral("00012"));
    QCOMPARE(routeState().RouteText, QStringLiteral("00012"));
    QCOMPARE(routeState().StartSection, int16_t(5));
    QCOMPARE(routeState().RowCount, int16_t(8));
    // Section 5 starts at the fifth of the eight rows, which is index 4.
    QCOMPARE(routeState().StopIndex, int16_t(4));
    // The lamp test's three seconds are asked of the seam, which records the length of the wait in
    // milliseconds.
    QVERIFY(f.seam.waits.contains(3000));
    // Displays below the start section keep the 0 the lamp test left.
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(f.fare(i).toInt(), 0);
    // The start row is stop 5, so display 5 shows 505 and display 12 shows 512.
    for (int i = 5; i <= 12; ++i)
        QCOMPARE(f.fare(i).toInt(), 500 + i);
    QVERIFY(frmCtl().Command2[0]->isEnabled());
    QVERIFY(frmCtl().Command2[1]->isEnabled());
    QVERIFY(frmCtl().Check1->isEnabled());
    // The date is taken from the seam's clock and written month first.
    QCOMPARE(routeState().RouteDate, f.seam.now().date().toString(QStringLiteral("MM-dd-yyyy")));
}

// A section is brought into the range 1 to 300 and must then be less than the number of rows: 300
// is refused by 300 rows and accepted by 301. The section column is only read for accepted rows.
void TstPanel::resetClampsSection_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0 becomes 1") << QStringLiteral("0") << 5 << 1 << true;
    QTest::newRow("empty becomes 1") << QString() << 5 << 1 << true;
    QTest::newRow("999 becomes 300, refused by 300 rows") << QStringLiteral("999") << 300 << 300 << false;
    QTest::newRow("999 becomes 300, accepted by 301 rows") << QStringLiteral("999") << 301 << 300 << true;
}

void TstPanel::resetClampsSection() {
    QFETCH(QString, typed);
    QFETCH(int, rows);
    QFETCH(int, section);
    QFETCH(bool, accepted);
    PanelFixture f;
    f.writeRoute(3, simpleRoute(rows));
    // Taken before the reset, so the refused case compares with the real earlier value and assumes
    // no particular default.
    const int16_t before = routeState().StartSection;
    f.resetWithKeypad(QStringLiteral("3"), typed);
    // With a new fixture no route is loaded, so the step button being enabled shows that this
    // reset was accepted.
    QCOMPARE(frmCtl().Command2[1]->isEnabled(), accepted);
    if (accepted) {
        QCOMPARE(int(routeState().StartSection), section);
    } else {
        // Only the start of the message is compared, as more text follows it.
        QVERIFY(f.seam.messages.last().text.startsWith(
            QStringLiteral("指定した区間はデータの数よりも多いです...")));
        QCOMPARE(routeState().StartSection, before); // the refused section is not kept
    }
}

void TstPanel::failedResetKeepsPreviousRoute() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(6));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    f.resetWithKeypad(QStringLiteral("77"), QStringLiteral("1"));
    QCOMPARE(f.seam.messages.last().text,
             QStringLiteral("指定した系統のデータがありません...\r\nファイル：") +
                 f.dir.filePath(QStringLiteral("77.hy3")) + QStringLiteral("\r\nフォルダー：") +
                 f.dir.path());
    QCOMPARE(f.seam.messages.last().title, QStringLiteral("ケルノアVer4"));
    // The keypad keeps the new entry; the route, its start section, the table
    // and stepping are the old route's.
    QCOMPARE(frmCtl().Label2[0]->text(), QStringLiteral("77"));
    QCOMPARE(routeState().RouteText, QStringLiteral("1"));
    // The step goes from index 0 to 1 in the old route of six stops, whose second stop shows 200 +
    // 1 = 201 on display 1.
    frmCtl().StepStop(1);
    QCOMPARE(routeState().StopIndex, int16_t(1));
    QCOMPARE(f.fare(1).toInt(), 201);

    // A start section the running route cannot take is refused without
    // touching it: the next step still writes every fare display.
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("50"));
    QVERIFY(
        f.seam.messages.last().text.startsWith(QStringLiteral("指定した区間はデータの数よりも多いです...")));
    QCOMPARE(routeState().StartSection, int16_t(1));
    frmCtl().StepStop(1);
    QCOMPARE(routeState().StopIndex, int16_t(2));
    // Displays below the start section are not written. Had the refused 50 been kept, display 1
    // would still show 201 instead of 301.
    QCOMPARE(f.fare(1).toInt(), 301);
}

// A folder brought from Windows spells its names in another letter case than
// the program and the settings do: each file is still found.
void TstPanel::windowsFileNames() {
    // Needs a file system that tells letter case apart: elsewhere 7.HY3 and 7.Hy3 would be one
    // file, and the last part of the test could not find two candidates.
    PanelFixture f;
    RecordingMedia media;
    const auto routeStops = simpleRoute(4);
    // The program asks for 7.hy3; the file on disk has its extension in capitals.
    writeTestFile(f.dir.filePath(QStringLiteral("7.HY3")), fareFileBytes(4, routeStops));
    writeTestFile(f.dir.filePath(QStringLiteral("7Tp.csv")),
                  toCp932(QStringLiteral("次は停留所2です。,1,0\r\n")));
    writeTestFile(f.dir.filePath(QStringLiteral("Route.WAV")), QByteArray("RIFF"));
    QImage user(518, 240, QImage::Format_RGB32);
    user.fill(Qt::blue);
    QVERIFY(user.save(f.dir.filePath(QStringLiteral("ON1.Bmp")), "BMP"));
    // The settings spell both names in lower case, unlike the files just written. The flags use -1
    // for true.
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.SndRoute = f.dir.filePath(QStringLiteral("route.wav"));
        r.PanelInfo.PanelFile[1] = f.dir.filePath(QStringLiteral("on1.bmp"));
        r.PanelInfo.PanelEach = -1;
        r.PanelInfo.PanelOn1User = -1;
    });

    f.resetWithKeypad(QStringLiteral("7"), QStringLiteral("1"));
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(routeState().RowCount, int16_t(4));
    // The announcement file 7Tp.csv holds a single line, so a count of 1 shows that it was found
    // and read.
    QCOMPARE(GetTapeCount(), 1);
    QCOMPARE(media.plays.size(), 1);
    // The player is given the name as it is spelled on disk, not as the settings spell it.
    QCOMPARE(QFileInfo(media.plays[0].path).fileName(), QStringLiteral("Route.WAV"));
    frmCtl().Option4_Click(1);
    QCOMPARE(form1().picture().pixelColor(10, 10), QColor(Qt::blue));

    // Two names that differ only in case: neither is taken for the other.
    writeTestFile(f.dir.filePath(QStringLiteral("7.Hy3")), fareFileBytes(4, routeStops));
    // The folder now holds 7.HY3 and 7.Hy3 and neither matches 7.hy3 exactly, so loading fails,
    // and the message names the file that was asked for.
    QVERIFY(!LoadFareFile(f.dir.filePath(QStringLiteral("7.hy3"))));
    QVERIFY(f.seam.messages.last().text.contains(
        QStringLiteral("ファイル：") + f.dir.filePath(QStringLiteral("7.hy3")) + QStringLiteral("\r\n")));
}

void TstPanel::dispData_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("lateNight");
    QTest::addColumn<QList<int>>("expected"); // displays 1..12; -2 = untouched (0 from the lamp test)
    // What displays 1 to 12 show after a reset to sections 1, 5 and 13. For section 5 displays 1
    // to 4 stay at 0 and display 5 shows 505; section 13 lies beyond the twelfth display, so none
    // is written.
    QList<int> s1, s5, s13, late;
    for (int i = 1; i <= 12; ++i) {
        s1 << 100 + i;
        s5 << (i < 5 ? 0 : 500 + i);
        s13 << 0;
    }
    // Follows the four fares that dispData() gives the first stop: 210 becomes 420, 150 becomes
    // 300, 0 stays 0, and -1 is a mark rather than an amount, so it must not become -2.
    late = {210 * 2, -1, 0, 150 * 2, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("section 1") << 1 << false << s1;
    QTest::newRow("section 5") << 5 << false << s5;
    QTest::newRow("section 13") << 13 << false << s13;
    QTest::newRow("late night doubles, -1 stays") << 1 << true << late;
}

void TstPanel::dispData() {
    QFETCH(int, section);
    QFETCH(bool, lateNight);
    QFETCH(QList<int>, expected);
    PanelFixture f;
    // The stops are changed before the file is written, since the reset reads the fares from the
    // file.
    std::vector<StopSpec> stops = simpleRoute(20);
    if (lateNight)
        stops[0].fares = {210, -1, 0, 150};
    f.writeRoute(2, stops);
    // Set before the reset, because the refresh at the end of the reset is the one that doubles
    // the fares.
    frmCtl().Check2->setValue(lateNight ? 1 : 0);
    f.resetWithKeypad(QStringLiteral("2"), QString::number(section));
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(f.fare(i).toInt(), expected[i - 1]);
    QCOMPARE(form1().ChimeiCtl->isScrolling(), false);
}

void TstPanel::informationNumbers() {
    PanelFixture f;
    std::vector<StopSpec> stops = simpleRoute(10);
    // stops and fares both count from 0, so [4] and [149] are stop 5 and column 150.
    stops[4].fares[149] = 3; // column 150 of stop 5
    f.writeRoute(12, stops);
    // Stop position on display 12 counted from 0, ticket number on 11, route
    // number on 10, column 150 on 10 too: the later one wins there.
    setOptions([](SettingsRecord &r) {
        // Positions count from 0: 11 means display 12. The column number first goes to position 8,
        // display 9, clear of the route number; it is moved onto the route number's display
        // further down.
        DegitInfoSection &d = r.DegitInfo;
        d.InfoStopOn = 1;
        d.InfoStopPos = 11;
        d.InfoStopFrom0 = 1;
        d.InfoSeiriOn = 1;
        d.InfoSeiriPos = 10;
        d.InfoRouteOn = 1;
        d.InfoRoutePos = 9;
        d.InfoColOn = 1;
        d.InfoColPos = 8;
        d.InfoColNo = 149;
    });
    frmCtl().Check2->setValue(1); // information numbers are never doubled
    f.resetWithKeypad(QStringLiteral("00012"), QStringLiteral("5"));
    // Stop 5 counted from 0 is 4, while the ticket number on display 11 stays 5.
    QCOMPARE(f.fare(12), QVariant(4));
    QCOMPARE(f.fare(11), QVariant(5));
    // The route number is kept as text, so its leading zeros reach the display.
    QCOMPARE(f.fare(10), QVariant(QStringLiteral("00012")));
    QCOMPARE(f.fare(9), QVariant(3));
    // Display 8 carries no information number and shows a normal fare, doubled from 508 to 1016.
    // Display 9 keeps its plain 3 in the same refresh.
    QCOMPARE(f.fare(8).toInt(), 2 * 508);
    setOptions([](SettingsRecord &r) { r.DegitInfo.InfoColPos = 9; });
    // Changed options reach the board at the next refresh. The argument counts stops from 1, so 5
    // is the stop already shown.
    frmCtl().DispData(5);
    QCOMPARE(f.fare(10), QVariant(3));
}

void TstPanel::steppingBoundsAreSilentNoOps() {
    PanelFixture f;
    f.writeRoute(4, simpleRoute(10));
    f.resetWithKeypad(QStringLiteral("4"), QStringLiteral("3"));
    for (int i = 0; i < 7; ++i)
        frmCtl().StepStop(1);
    // Section 3 starts at index 2 and seven steps lead to index 9, the last of ten rows, where
    // display 3 shows 1000 + 3.
    QCOMPARE(routeState().StopIndex, int16_t(9));
    QCOMPARE(f.fare(3).toInt(), 1003);
    frmCtl().StepStop(1);
    QCOMPARE(routeState().StopIndex, int16_t(9));
    for (int i = 0; i < 12; ++i)
        frmCtl().StepStop(0);
    // Nine steps back reach index 0 and the other three do nothing. Going back is not stopped at
    // the start section's row, index 2.
    QCOMPARE(routeState().StopIndex, int16_t(0));
    QCOMPARE(f.fare(3).toInt(), 103);
}

void TstPanel::backlightPictures() {
    PanelFixture f;
    const PanelInfoSection &o = appOptions().record().PanelInfo;
    FrmCtl &c = frmCtl();
    // Label colours are turned into the number form the options store, so the two can be compared
    // directly.
    auto labelColor = [](int k) {
        return qColorToVb(form1().lblSeiriNum[static_cast<size_t>(k)]->palette().color(QPalette::WindowText));
    };
    // Automatic panels: the built-in picture and the state's colour.
    c.Option4[1]->setValue(-1);
    // The handler is called directly after the button is set, so the picture is surely chosen anew
    // for state 1.
    c.Option4_Click(1);
    QCOMPARE(form1().picture(), form1().imgRes[1]);
    QCOMPARE(labelColor(7), o.SeiriNumColor[1]);

    // Individual pictures: a user file that exists.
    QImage user(517, 240, QImage::Format_RGB32);
    user.fill(Qt::red);
    const QString good = f.dir.filePath(QStringLiteral("on2.bmp"));
    QVERIFY(user.save(good, "BMP"));
    // A user picture needs the switch for individual pictures, the switch of its own state and a
    // file name; index 2 belongs to the second ON state.
    setOptions([&](SettingsRecord &r) {
        r.PanelInfo.PanelEach = -1;
        r.PanelInfo.PanelOn2User = -1;
        r.PanelInfo.PanelFile[2] = good;
    });
    c.Option4_Click(2);
    QCOMPARE(form1().picture().pixelColor(10, 10), QColor(Qt::red));

    // A missing file keeps the picture silently.
    setOptions(
        [&](SettingsRecord &r) { r.PanelInfo.PanelFile[2] = f.dir.filePath(QStringLiteral("missing.gif")); });
    c.Option4_Click(2);
    QCOMPARE(form1().picture().pixelColor(10, 10), QColor(Qt::red));
    QVERIFY(f.seam.messages.isEmpty());

    // A file that is not a picture: message 481, labels recoloured anyway.
    const QString bad = f.dir.filePath(QStringLiteral("bad.jpg"));
    writeTestFile(bad, "this is not a picture");
    setOptions([&](SettingsRecord &r) {
        r.PanelInfo.PanelFile[0] = bad;
        r.PanelInfo.PanelOffUser = -1;
    });
    c.Option4_Click(0);
    // One message in all: the missing file before it added none.
    QCOMPARE(f.seam.messages.size(), 1);
    QCOMPARE(f.seam.messages[0].title, QStringLiteral("エラー"));
    QCOMPARE(
        f.seam.messages[0].text,
        QStringLiteral(
            "エラーです。\r\n\r\nエラーコード：481　指定した画像の内容が不正です。この部分では扱えません。"));
    QCOMPARE(f.seam.messages[0].icon, MsgIcon::Critical);
    // The labels follow the new state even though its picture could not be loaded, while the board
    // keeps the red picture of the state before.
    QCOMPARE(labelColor(1), o.SeiriNumColor[0]);
    QCOMPARE(form1().picture().pixelColor(10, 10), QColor(Qt::red));
}

void TstPanel::displayClearAndBack() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(5));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    frmCtl().StepStop(1);
    FrmCtl &c = frmCtl();
    // Clearing writes empty strings, not 0, so a cleared display differs from one that shows a
    // fare of 0.
    c.Check1->setValue(1);
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(f.fare(i), QVariant(QString()));
    QVERIFY(!c.Frame1[0]->isEnabled());
    QVERIFY(!c.Frame1[1]->isEnabled());
    QVERIFY(!c.Command2[0]->isEnabled());
    QVERIFY(!c.Command2[1]->isEnabled());
    QVERIFY(!c.grpM_Tape->isEnabled());
    QVERIFY(!c.Frame6->isEnabled());
    // The options button and Frame2 stay usable while the rest is locked, and the ticket-number
    // labels stay on the board.
    QVERIFY(c.Frame2->isEnabled());
    QVERIFY(c.Command4->isEnabled());
    QVERIFY(form1().lblSeiriNum[3]->isVisibleTo(&form1()));
    c.Check1->setValue(0);
    QVERIFY(c.Command2[1]->isEnabled());
    QVERIFY(c.Frame6->isEnabled());
    QVERIFY(!c.grpM_Tape->isEnabled()); // no speech engine in this test
    // The fares come back from the route still in memory: index 1 is stop 2, hence 201, with no
    // new reset.
    QCOMPARE(f.fare(1).toInt(), 201);
    QCOMPARE(routeState().StopIndex, int16_t(1));
}

void TstPanel::panelSwitchByDoubleClick() {
    PanelFixture f;
    FrmCtl &c = frmCtl();
    // Qt keeps sibling widgets in stacking order with the topmost last, so the first entry panel
    // met when searching from the end is the one in front.
    auto front = [&c]() {
        const QObjectList &kids = c.children();
        for (qsizetype i = kids.size() - 1; i >= 0; --i) {
            if (kids[i] == c.Frame1[0])
                return 0;
            if (kids[i] == c.Frame1[1])
                return 1;
        }
        return -1;
    };
    QCOMPARE(front(), 1);
    c.Frame1_DblClick(1);
    // A double click on one entry panel brings up the other: panel 1, the keypad, gives way to
    // panel 0 with the digit lists, and EntryPanel becomes 1.
    QCOMPARE(front(), 0);
    QCOMPARE(c.EntryPanel, int16_t(1));
    // The lists in front, with Tab going from the window through the five
    // route digits, the three section digits and their reset, then on to the
    // keypad's reset and the rest of the panel.
    for (QListWidget *l : c.List2)
        QVERIFY(l && l->isVisibleTo(&c) && l->count() == 10);
    QList<QWidget *> tabs;
    // The focus chain is a ring, so the walk ends on coming back to the window. Widgets that take
    // no focus are left out.
    for (QWidget *w = c.nextInFocusChain(); w != &c; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus)
            tabs << w;
    const QList<QWidget *> first{c.List2[0], c.List2[1], c.List2[2],    c.List2[3],    c.List2[4], c.List3[0],
                                 c.List3[1], c.List3[2], c.Command1[0], c.Command1[1], c.Check1};
    QCOMPARE(tabs.mid(0, first.size()), first);
    // A set drops duplicates, so equal sizes mean that no widget comes up twice on the way round.
    QCOMPARE(QSet<QWidget *>(tabs.begin(), tabs.end()).size(), tabs.size());
    c.Frame1_DblClick(0);
    QCOMPARE(front(), 1);
    QCOMPARE(c.EntryPanel, int16_t(0));
}

void TstPanel::digitFormatSharedByAllDisplays() {
    PanelFixture f;
    f.writeRoute(1, simpleRoute(5));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    // The seam answers the format dialog with these values, in the order ZeroMode, Shift,
    // FillZero.
    f.seam.nextDigitFormats << DigitFormat{1, 1, 3};
    form1().Degit_DblClick(5);
    for (int i = 1; i <= 12; ++i) {
        const M_Degit *d = form1().Degit[static_cast<size_t>(i)];
        QCOMPARE(d->ZeroMode(), int16_t(1));
        QCOMPARE(d->Shift(), int16_t(1));
        QCOMPARE(d->FillZero(), int16_t(3));
        // Display 5 was clicked, yet all twelve take the format, and each keeps the fare it was
        // showing.
        QCOMPARE(d->Value().toInt(), 100 + i);
    }
    QVERIFY(frmCtl().isEnabled());
    // Cancelling changes nothing.
    form1().Degit_DblClick(2);
    // No format is queued for the second double click, which stands for a cancelled dialog;
    // display 7 still has the format set before.
    QCOMPARE(form1().Degit[7]->ZeroMode(), int16_t(1));
}

void TstPanel::clockTickAndBoardClose() {
    PanelFixture f;
    f.seam.clock = QDateTime(QDate(2026, 12, 18), QTime(7, 5, 9));
    // The tick is called by hand, as the timer is not running. It puts hour and minute on separate
    // displays as plain numbers, 7 and 5.
    form1().Timer1_Timer();
    QCOMPARE(form1().TimeDegit[0]->Value().toInt(), 7);
    QCOMPARE(form1().TimeDegit[1]->Value().toInt(), 5);
    // The clock is hidden in this model and its timer never starts.
    QVERIFY(!form1().Timer1->isActive());
    QVERIFY(!form1().TimeDegit[0]->isVisibleTo(&form1()));
    form1().show();
    // close() returns false when the window refuses the close event, so the board cannot be closed
    // on its own and stays visible.
    QVERIFY(!form1().close());
    QVERIFY(form1().isVisible());
}

void TstPanel::resetFromDigitLists() {
    PanelFixture f;
    f.writeRoute(12, simpleRoute(8));
    FrmCtl &c = frmCtl();
    // The lists are built explicitly, since this test does not bring their panel to the front;
    // they must exist before a row is chosen.
    c.buildDigitLists();
    const int route[5] = {0, 0, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
        c.List2[static_cast<size_t>(i)]->setCurrentRow(route[i]);
    // A list with nothing chosen gives an empty digit: "" "0" "5" is 05.
    c.List3[1]->setCurrentRow(0);
    c.List3[2]->setCurrentRow(5);
    // Argument 0 takes the entry from the digit lists instead of the keypad. Five route digits are
    // joined to 00012, and the section 05 is read as 5.
    c.RouteReset(0);
    QCOMPARE(routeState().RouteText, QStringLiteral("00012"));
    QCOMPARE(routeState().StartSection, int16_t(5));
    QCOMPARE(f.fare(5).toInt(), 505);
}

// Creates the application object and runs the private slots in the order they are declared. The
// .moc include after it is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TstPanel)
#include "tst_panel.moc"
