// The route session on its own: no window, a session with its own fare table,
// route state and tape, driven by scripts of operations from one table.

#include "platform/cp932.h"
#include "route/routesession.h"
#include "support/scriptedseam.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace k73;
using namespace k73::test;

namespace {

// simpleRoute(n), with the value k % 4 (0 to 3) in column 150 of stop k, for
// the stepping sound chosen by a column.
std::vector<StopSpec> route(int n) {
    // Stop k sits at index k - 1, and column 150 at index 149, so stop 2 gets 2, stop 3 gets 3 and
    // stop 4 wraps round to 0.
    std::vector<StopSpec> stops = simpleRoute(n);
    for (size_t k = 0; k < stops.size(); ++k)
        stops[k].fares[149] = static_cast<int16_t>((k + 1) % 4);
    return stops;
}

// The board line of a refresh of stop k from start section s: displays below
// s unchanged, then the fares 100 k + t (doubled at late night).
QString fares(int k, int s, int factor = 1) {
    // Row 5 from section 5 gives "- - - - 505 506" and so on up to 512; row 2 from section 1 with
    // factor 2 gives 402, 404 up to 424.
    QStringList cells;
    for (int t = 1; t <= 12; ++t)
        cells << (t < s ? QStringLiteral("-") : QString::number(factor * (100 * k + t)));
    return QStringLiteral("board ") + cells.join(QLatin1Char(' '));
}

// The order of these four steps is part of what is tested. Other expectations count on it too: a
// reset ends with them, so its board step is the fourth from the end.
QStringList refresh(int k, int s, int factor = 1) {
    return {fares(k, s, factor), QStringLiteral("preview %1").arg(k), QStringLiteral("events"),
            QStringLiteral("name 停留所%1").arg(k)};
}

// Always twelve cells, one for each display, returned as a list of one step so that it can be
// joined to other steps with +.
QStringList all(const QString &cell) {
    return {QStringLiteral("board ") + QStringList(12, cell).join(QLatin1Char(' '))};
}

// What a reset of route 12 from section s gives after its sound and the
// announcement load.
QStringList lampAndStart(int s) {
    // Ten steps in all. The first six, up to "stepping on", do not depend on s, so a row that
    // expects another first board can keep them with mid(0, 6) and add its own ending.
    return QStringList{QStringLiteral("name 系統選別中")} + all(QStringLiteral("8")) +
           QStringList{QStringLiteral("events"), QStringLiteral("wait 3000")} + all(QStringLiteral("0")) +
           QStringList{QStringLiteral("stepping on")} + refresh(s, s);
}

// Entries 1 and 3 carry the step flag and entry 2 does not. Entry 1 also has a sound of its own,
// tape1.wav. The rows about the tape count on this pattern, so a changed entry moves their
// expected rows as well.
const QString kTape = QStringLiteral("次は停留所2です。,1,1\r\n"
                                     "お降りの方はお知らせください。,0,0\r\n"
                                     "次は停留所3です。,1,2\r\n");

} // namespace

// The test functions share nothing: each builds its own seam, temporary folder, options and
// session, so they can run alone or in any order.
class TstRouteSession : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test finds the table by the _data ending and runs operations() once for each row, so the
    // two names must stay paired.
    void operations_data();
    void operations();
    void lampTestTimes();
    void synchronousSoundsHoldTheSteps();
    void routeNumberParsedOnce();
};

// A script is a list of operations separated by semicolons, with single spaces between the words.
// The earlier operations only bring the session into position; their steps are dropped, and only
// the state shows what they did.
void TstRouteSession::operations_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("script");
    // The steps of the script's last operation.
    QTest::addColumn<QStringList>("steps");
    // The session afterwards: current row, start section, route as entered,
    // tape position, late night.
    QTest::addColumn<QString>("state");

    // Rows with an accepted reset of route 12 start with these two steps. "tape on" is expected
    // because 12tp.csv is in the folder; route 99 has no such file and reports "tape off".
    const QStringList resetSound{QStringLiteral("sound S1 route.wav"), QStringLiteral("tape on")};

    // The zeros typed in front are kept in the route text, while the files are still found under
    // 12.
    QTest::newRow("reset accepted: lamp test, zeros, start row")
        << ""
        << "reset 00012 5" << resetSound + lampAndStart(5) << "row 5 section 5 route 00012 tape 0 late 0";
    QTest::newRow("reset of section 0 starts at row 1")
        << ""
        << "reset 12 0" << resetSound + lampAndStart(1) << "row 1 section 1 route 12 tape 0 late 0";
    // The sound and the tape step come before the refusal, so they are expected here too. The
    // state must still be that of route 12 after its step from row 3 to row 4, with nothing taken
    // over from 99.
    QTest::newRow("reset refused: a missing route keeps the running one")
        << ""
        << "reset 12 3; forward; reset 99 1"
        << QStringList{QStringLiteral("sound S1 route.wav"), QStringLiteral("tape off"),
                       QStringLiteral("message "
                                      "指定した系統のデータがありません...\r\nファイル：$DIR/"
                                      "99.hy3\r\nフォルダー：$DIR")}
        << "row 4 section 3 route 12 tape 0 late 0";
    // The route has 10 stops, so section 10 is refused, while section 9, used further down, is the
    // highest one that still has a stop after it.
    QTest::newRow("reset refused: a section that leaves no stop after it")
        << ""
        << "reset 12 2; reset 12 10"
        << QStringList{QStringLiteral("sound S1 route.wav"), QStringLiteral("tape on"),
                       QStringLiteral("message 指定した区間はデータの数よりも多いです...\r\n  "
                                      "解決法：正しい区間を入力して下さい.")}
        << "row 2 section 2 route 12 tape 0 late 0";
    // The step after the refusal must use the fares and the start section of route 12: row 3 goes
    // to row 4, still counted from section 3.
    QTest::newRow("stepping after a refused reset goes on in the running route")
        << ""
        << "reset 12 3; reset 99 1; forward"
        << QStringList{QStringLiteral("sound S2 step.wav")} + refresh(4, 3)
        << "row 4 section 3 route 12 tape 0 late 0";
    // An empty list means that not even the stepping sound is given, so the limit has to be
    // checked before the sound.
    QTest::newRow("back at the first row does nothing at all")
        << ""
        << "reset 12 1; back" << QStringList{} << "row 1 section 1 route 12 tape 0 late 0";
    // The row moves to 2 but the start section stays 3, so displays 1 and 2 are left unchanged and
    // display 3 shows 203.
    QTest::newRow("back may go below the start section")
        << ""
        << "reset 12 3; back" << QStringList{QStringLiteral("sound S2 step.wav")} + refresh(2, 3)
        << "row 2 section 3 route 12 tape 0 late 0";
    QTest::newRow("forward onto the last row")
        << ""
        << "reset 12 9; forward" << QStringList{QStringLiteral("sound S2 step.wav")} + refresh(10, 9)
        << "row 10 section 9 route 12 tape 0 late 0";
    QTest::newRow("forward at the last row does nothing at all")
        << ""
        << "reset 12 9; forward; forward" << QStringList{} << "row 10 section 9 route 12 tape 0 late 0";
    QTest::newRow("synchronous stepping sound")
        << "sync"
        << "reset 12 1; forward" << QStringList{QStringLiteral("sound S2 sync step.wav")} + refresh(2, 1)
        << "row 2 section 1 route 12 tape 0 late 0";
    // Row 2 holds 2 in the column and gives step2.wav. Row 1, the one being left, would have given
    // step1.wav, so the row tells the two apart.
    QTest::newRow("sound by the column of the row moved to")
        << "bycolumn"
        << "reset 12 1; forward" << QStringList{QStringLiteral("sound S2 step2.wav")} + refresh(2, 1)
        << "row 2 section 1 route 12 tape 0 late 0";
    // Row 4 holds 4 % 4 = 0. Row 3, which is left, holds 3, so a sound here would mean that the
    // wrong row was read.
    QTest::newRow("no sound for a column value 0, the board still changes")
        << "bycolumn"
        << "reset 12 3; forward" << refresh(4, 3) << "row 4 section 3 route 12 tape 0 late 0";
    QTest::newRow("late night shows nothing by itself")
        << ""
        << "reset 12 1; late on" << QStringList{} << "row 1 section 1 route 12 tape 0 late 1";
    QTest::newRow("late night applied at the next refresh")
        << ""
        << "reset 12 1; late on; forward"
        << QStringList{QStringLiteral("sound S2 step.wav")} + refresh(2, 1, 2)
        << "row 2 section 1 route 12 tape 0 late 1";
    QTest::newRow("late night off again") << ""
                                          << "reset 12 1; late on; late off; forward"
                                          << QStringList{QStringLiteral("sound S2 step.wav")} + refresh(2, 1)
                                          << "row 2 section 1 route 12 tape 0 late 0";
    // Display 12 shows 5 - 1 = 4 in place of the fare 512. The lamp test and the zeros before it
    // are the same as without the information number.
    QTest::newRow("information number: stop position from 0 on display 12")
        << "info"
        << "reset 00012 5"
        << resetSound + lampAndStart(5).mid(0, 6) +
               QStringList{QStringLiteral("board - - - - 505 506 507 508 509 510 511 4"),
                           QStringLiteral("preview 5"), QStringLiteral("events"),
                           QStringLiteral("name 停留所5")}
        << "row 5 section 5 route 00012 tape 0 late 0";
    // The order matters: the sound of the entry on S3, then the speech, then the coupled step with
    // its own sound on S2.
    QTest::newRow("tape forward speaks and steps on a step flag")
        << ""
        << "reset 12 1; tape forward"
        << QStringList{QStringLiteral("sound S3 tape1.wav"), QStringLiteral("speak 次は停留所2です。"),
                       QStringLiteral("sound S2 step.wav")} +
               refresh(2, 1)
        << "row 2 section 1 route 12 tape 1 late 0";
    QTest::newRow("tape forward without a step flag only speaks")
        << ""
        << "reset 12 1; tape forward; tape forward"
        << QStringList{QStringLiteral("speak お降りの方はお知らせください。")}
        << "row 2 section 1 route 12 tape 2 late 0";
    // Entry 2 has no sound of its own, as the row before shows, yet the always sound is played for
    // it, and synchronously.
    QTest::newRow("tape forward with the always sound")
        << "tapealways"
        << "reset 12 1; tape forward; tape forward"
        << QStringList{QStringLiteral("sound S3 sync tape.wav"),
                       QStringLiteral("speak お降りの方はお知らせください。")}
        << "row 2 section 1 route 12 tape 2 late 0";
    // The rows go 1, 2, 2, 3, 4: entry 1 steps, entry 2 does not, entry 3 does, and the fourth
    // call uses the flag of entry 3 again. The tape position stays at 3.
    QTest::newRow("tape forward past the end speaks nothing, still steps on the last flag")
        << ""
        << "reset 12 1; tape forward; tape forward; tape forward; tape forward"
        << QStringList{QStringLiteral("sound S2 step.wav")} + refresh(4, 1)
        << "row 4 section 1 route 12 tape 3 late 0";
    // The position goes from 0 to 1 although the call was for going back, and the row goes from 2
    // to 1.
    QTest::newRow("tape back at the start speaks nothing, steps back on entry 1's flag")
        << ""
        << "reset 12 2; tape back" << QStringList{QStringLiteral("sound S2 step.wav")} + refresh(1, 2)
        << "row 1 section 2 route 12 tape 1 late 0";
    // Two calls forward leave the tape at entry 2 and the board at row 2. Going back lands on
    // entry 1, speaks it again and steps back to row 1.
    QTest::newRow("tape back plays the flag's sound on S2, not the always sound")
        << "tapealways"
        << "reset 12 1; tape forward; tape forward; tape back"
        << QStringList{QStringLiteral("sound S2 sync tape1.wav"), QStringLiteral("speak 次は停留所2です。"),
                       QStringLiteral("sound S2 step.wav")} +
               refresh(1, 1)
        << "row 1 section 1 route 12 tape 1 late 0";
    QTest::newRow("a reset puts the tape back before its first entry")
        << ""
        << "reset 12 1; tape forward; reset 12 1" << resetSound + lampAndStart(1)
        << "row 1 section 1 route 12 tape 0 late 0";
    // Clearing touches only what is shown. Row, section and route stay as they were, which is what
    // lets the next row bring the same stop back.
    QTest::newRow("display clear on") << ""
                                      << "reset 12 3; clear on"
                                      << QStringList{QStringLiteral("name ")} + all(QStringLiteral("_")) +
                                             QStringList{QStringLiteral("cleared on")}
                                      << "row 3 section 3 route 12 tape 0 late 0";
    QTest::newRow("display clear off shows the same stop")
        << ""
        << "reset 12 3; clear on; clear off" << QStringList{QStringLiteral("cleared off")} + refresh(3, 3)
        << "row 3 section 3 route 12 tape 0 late 0";
    // No route has been set, so the route text is empty and the expected state has two spaces
    // after "route". Both must stay.
    QTest::newRow("backlight") << ""
                               << "backlight 2" << QStringList{QStringLiteral("backlight 2")}
                               << "row 1 section 0 route  tape 0 late 0";
    QTest::newRow("backlight out of range does nothing")
        << ""
        << "backlight 3" << QStringList{} << "row 1 section 0 route  tape 0 late 0";
    QTest::newRow("stepping before any route does nothing")
        << ""
        << "forward" << QStringList{} << "row 1 section 0 route  tape 0 late 0";
}

// Runs the whole script on one session, then compares the steps of the last operation and the
// state that all of them together left behind.
void TstRouteSession::operations() {
    QFETCH(QString, options);
    QFETCH(QString, script);
    QFETCH(QStringList, steps);
    QFETCH(QString, state);

    ScriptedSeam seam;
    QTemporaryDir dir;
    writeTestFile(dir.filePath(QStringLiteral("12.hy3")), fareFileBytes(10, route(10)));
    writeTestFile(dir.filePath(QStringLiteral("12tp.csv")), toCp932(kTape));

    // None of the wave files named below is written to the folder. The expected steps give only
    // their file names, without the folder.
    RouteOptions o;
    o.fareFolder = dir.path();
    o.tapeFolder = dir.path();
    o.sndRoute = dir.filePath(QStringLiteral("route.wav"));
    o.sndStep = dir.filePath(QStringLiteral("step.wav"));
    // The lists by column and by flag start at index 0 for the value 1, so the value 2 picks
    // step2.wav.
    o.sndStepByColumn = {dir.filePath(QStringLiteral("step1.wav")), dir.filePath(QStringLiteral("step2.wav")),
                         dir.filePath(QStringLiteral("step3.wav"))};
    o.sndTape = dir.filePath(QStringLiteral("tape.wav"));
    o.sndTapeByFlag = {dir.filePath(QStringLiteral("tape1.wav")), dir.filePath(QStringLiteral("tape2.wav")),
                       dir.filePath(QStringLiteral("tape3.wav"))};
    // Options are found by substring, so no option word may contain another one.
    o.stepSync = options.contains(QLatin1String("sync"));
    if (options.contains(QLatin1String("bycolumn"))) {
        o.stepAlways = false;
        o.stepColumn = 149;
    }
    // This makes the tape sounds synchronous as well, which is why the row for going back expects
    // "sync" on tape1.wav, too.
    if (options.contains(QLatin1String("tapealways"))) {
        o.tapeAlways = true;
        o.tapeSync = true;
    }
    // Index 11 is display 12, counted from 0.
    if (options.contains(QLatin1String("info"))) {
        o.stopPosition = {true, 11};
        o.stopPositionFromZero = true;
    }

    RouteSession session;
    RouteSteps last;
    // The words are taken by position without a check of their number: a reset needs both route
    // and section, and "late", "clear" and "backlight" need their one argument.
    for (const QString &op : script.split(QLatin1Char(';'))) {
        const QStringList w = op.trimmed().split(QLatin1Char(' '));
        if (w[0] == QLatin1String("reset"))
            last = session.reset({w[1], w[2]}, o);
        else if (w[0] == QLatin1String("forward"))
            last = session.stepForward(o);
        else if (w[0] == QLatin1String("back"))
            last = session.stepBack(o);
        else if (op.trimmed() == QLatin1String("tape forward"))
            last = session.tapeForward(o);
        else if (op.trimmed() == QLatin1String("tape back"))
            last = session.tapeBack(o);
        else if (w[0] == QLatin1String("late"))
            last = session.setLateNight(w[1] == QLatin1String("on"));
        else if (w[0] == QLatin1String("clear"))
            last = session.displayClear(w[1] == QLatin1String("on"), o);
        else if (w[0] == QLatin1String("backlight"))
            last = session.backlight(w[1].toInt(), o);
        else
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
    }

    // The folder is not known while the table is filled, so the rows write $DIR and it is put in
    // here. The replacement is made on a copy because replace() changes the string itself.
    QStringList expected;
    for (const QString &s : steps)
        expected << QString(s).replace(QStringLiteral("$DIR"), dir.path());
    QCOMPARE(describeSteps(last), expected);

    // Putting the state into one line shows all five values at once when a row fails.
    const RouteState &rs = session.state();
    QCOMPARE(QStringLiteral("row %1 section %2 route %3 tape %4 late %5")
                 .arg(session.currentRow())
                 .arg(rs.StartSection)
                 .arg(rs.RouteText)
                 .arg(session.tape().pos)
                 .arg(session.lateNight() ? 1 : 0),
             state);
}

// No sounds and no tape file are set up here, so the list starts with the tape step at index 0 and
// not with a sound.
void TstRouteSession::lampTestTimes() {
    // The steps carry their times: everything after the lamp test's wait is
    // 3000 ms into the reset; a video replays them so.
    ScriptedSeam seam;
    QTemporaryDir dir;
    writeTestFile(dir.filePath(QStringLiteral("7.hy3")), fareFileBytes(4, route(4)));
    RouteOptions o;
    o.fareFolder = dir.path();
    o.dateChoice = TicketDateChoice::Route;
    RouteSession session;
    const RouteSteps steps = session.reset({QStringLiteral("7"), QStringLiteral("2")}, o);
    QStringList timed;
    for (const RouteStep &s : steps)
        timed << QStringLiteral("%1 %2").arg(s.atMs).arg(describeStep(s).section(QLatin1Char(' '), 0, 0));
    // The wait itself is stamped 0, the time at which it begins. The indexes used below come from
    // this list: 5 is the board of zeros and 8 the preview.
    QCOMPARE(timed, (QStringList{"0 tape", "0 name", "0 board", "0 events", "0 wait", "3000 board",
                                 "3000 stepping", "3000 board", "3000 preview", "3000 events", "3000 name"}));
    // The lamp test lights all twelve displays, also those below the start
    // section, and leaves them at 0.
    QCOMPARE(steps[5].board.value(1), QVariant(0));
    // Display 1 lies below start section 2, so its 0 shows that the section does not limit the
    // lamp test; display 12 covers the other end.
    QCOMPARE(steps[5].board.content(12), DisplayContent::Zero);
    // The reset takes the ticket date; the preview step carries it.
    QCOMPARE(session.state().RouteDate, QStringLiteral("12-18-2026"));
    QCOMPARE(steps[8].preview.routeDate, QStringLiteral("12-18-2026"));
    QCOMPARE(steps[8].preview.seiriNo, int16_t(2));
    QCOMPARE(steps[8].preview.row, int16_t(2));
}

void TstRouteSession::synchronousSoundsHoldTheSteps() {
    // Told how long the sounds play, the session times the steps after a
    // synchronous one by it; an asynchronous sound holds nothing.
    ScriptedSeam seam;
    QTemporaryDir dir;
    writeTestFile(dir.filePath(QStringLiteral("12.hy3")), fareFileBytes(10, route(10)));
    writeTestFile(dir.filePath(QStringLiteral("12tp.csv")), toCp932(kTape));
    RouteOptions o;
    o.fareFolder = dir.path();
    o.tapeFolder = dir.path();
    // Bare names, with no folder, because the length function below compares the whole path with
    // "step.wav".
    o.sndRoute = QStringLiteral("route.wav");
    o.sndStep = QStringLiteral("step.wav");
    o.sndTapeByFlag = {QStringLiteral("tape1.wav"), QString(), QString()};
    o.stepSync = true;
    o.tapeSync = true;
    RouteSession session;
    // The stepping sound lasts 1600 ms and all others 500 ms, so the sums below show which sound
    // was waited for.
    session.setSoundLength(
        [](const QString &path) { return path == QLatin1String("step.wav") ? 1600 : 500; });
    auto times = [](const RouteSteps &steps) {
        QStringList out;
        for (const RouteStep &s : steps)
            out << QStringLiteral("%1 %2").arg(s.atMs).arg(describeStep(s).section(QLatin1Char(' '), 0, 0));
        return out;
    };
    // The route sound is not set to be synchronous, so its 500 ms are not added: the last step of
    // a reset stays at 3000 and does not move to 3500. The second reset leaves the session at row
    // 1 with the tape before entry 1.
    QCOMPARE(times(session.reset({QStringLiteral("12"), QStringLiteral("1")}, o)).first(),
             QStringLiteral("0 sound"));
    QCOMPARE(times(session.reset({QStringLiteral("12"), QStringLiteral("1")}, o)).last(),
             QStringLiteral("3000 name"));
    // The pre-announcement sound, the speech after it, then the coupled step.
    QCOMPARE(times(session.tapeForward(o)), (QStringList{"0 sound", "500 speak", "500 sound", "2100 board",
                                                         "2100 preview", "2100 events", "2100 name"}));
    // Times start from 0 again with each operation. Here only the stepping sound is waited for, so
    // the board changes at 1600 and not at 500 + 1600 = 2100 as above.
    QCOMPARE(times(session.stepForward(o)),
             (QStringList{"0 sound", "1600 board", "1600 preview", "1600 events", "1600 name"}));
}

void TstRouteSession::routeNumberParsedOnce() {
    // The number as entered for the route-number information, the plain
    // number for both file names, its value for the ticket plug-in.
    ScriptedSeam seam;
    QTemporaryDir dir;
    writeTestFile(dir.filePath(QStringLiteral("12.hy3")), fareFileBytes(3, route(3)));
    writeTestFile(dir.filePath(QStringLiteral("12tp.csv")), toCp932(kTape));
    RouteOptions o;
    o.fareFolder = dir.path();
    o.tapeFolder = dir.path();
    o.routeNumber = {true, 0};
    RouteSession session;
    const RouteSteps steps = session.reset({QStringLiteral("00012"), QString()}, o);
    QCOMPARE(session.route(), (RouteNumber{QStringLiteral("00012"), QStringLiteral("12"), 12}));
    // Three entries prove that 12tp.csv was found although 00012 was entered.
    QCOMPARE(session.tape().table.size(), size_t(3));
    QCOMPARE(steps.back().kind, RouteStep::Kind::StopName);
    // The last four steps are board, preview, events and name, so the board is at size - 4 and the
    // preview at size - 3.
    const RouteStep &board = steps[steps.size() - 4];
    // The value is text and keeps its zeros; as a number it would be 12.
    QCOMPARE(board.board.value(1), QVariant(QStringLiteral("00012")));
    QCOMPARE(board.board.content(1), DisplayContent::RouteNumber);
    QCOMPARE(steps[steps.size() - 3].preview.route, 12);
}

// The guiless main makes only a QCoreApplication, so these tests need no display, and code that
// creates a widget cannot be used here.
QTEST_GUILESS_MAIN(TstRouteSession)
#include "tst_routesession.moc"
