// What the board shows for one stop, computed without a window: the fares
// from the start section, late night, each information number and the order
// in which overlapping ones replace each other.

#include "fare/boardview.h"
#include "fare/faretable.h"

#include <QtTest>

using namespace k73;

// QTest::addColumn() and QFETCH carry the options inside a QVariant, so the type must be declared
// as a metatype. The macro belongs at global scope, hence the qualified name, and ahead of its
// first use.
Q_DECLARE_METATYPE(k73::BoardOptions)

namespace {

constexpr int16_t kStop = 5;
constexpr int16_t kSeiriNo = 4;
// No multiple of ten, so it can't be mistaken for a fare of the 100 + 10 t series. If it were
// wrongly doubled at late night it would come out as 1554.
constexpr int16_t kColumn150 = 777;

// Row 5 holds the fares 100 + 10 t, except ticket number 3, which has the
// "no fare" value -1, and column 150, which holds 777.
void fillTable(FareTable &table) {
    FareRow &row = table.row(kStop);
    row.StopName = QStringLiteral("県庁北口");
    row.SeiriNo = kSeiriNo;
    // The loop fills every column first; the two exceptions after it overwrite their cells and
    // must stay below it.
    for (int t = 1; t <= kFareColumnCount; ++t)
        row.Fare(t) = static_cast<int16_t>(100 + 10 * t);
    row.Fare(3) = -1;
    row.Fare(150) = kColumn150;
}

// The expected amount on display t, worked out apart from the code under test. Display 5 gives 150
// by day and 300 at late night. The -1 returns before the doubling, so it can't turn into -2.
// Column 150 is not covered; its row in the table uses kColumn150 directly.
int fare(int t, bool lateNight = false) {
    if (t == 3)
        return -1;
    return (100 + 10 * t) * (lateNight ? 2 : 1);
}

// The option stores the display as an index from 0, while the tests count from 1: on(12) is {true,
// 11}.
InfoNumberChoice on(int display) {
    return {true, display - 1};
}

// Both members run in step, one entry per display, and displays() compares them side by side.
struct Expect {
    QVariantList values; // per display 1 to the last; an invalid QVariant: unchanged
    QString contents;    // per display: - unchanged, F fare, S stop, T ticket, R route, C column
};

// Fares on displays from..displays, nothing before.
Expect faresFrom(int from, bool lateNight = false, int displays = 12) {
    Expect e;
    for (int d = 1; d <= displays; ++d) {
        // Display d shows fare column d itself, not the d-th one after the start section. From
        // section 5, display 5 therefore shows 150, and displays 1 to 4 get an invalid QVariant. A
        // start past the last display leaves all of them unchanged.
        e.values << (d >= from ? QVariant(fare(d, lateNight)) : QVariant());
        e.contents += d >= from ? QLatin1Char('F') : QLatin1Char('-');
    }
    return e;
}

// Works on its own copy, so calls can be nested. Where two calls name the same display the outer
// one decides.
Expect with(Expect e, int display, const QVariant &value, char content) {
    e.values[display - 1] = value;
    e.contents[display - 1] = QLatin1Char(content);
    return e;
}

DisplayContent contentOf(QChar c) {
    switch (c.toLatin1()) {
    case 'F': return DisplayContent::Fare;
    case 'S': return DisplayContent::StopPosition;
    case 'T': return DisplayContent::TicketNumber;
    case 'R': return DisplayContent::RouteNumber;
    case 'C': return DisplayContent::ColumnValue;
    // The '-' ends here, and so does any letter not listed above; a new kind of content needs its
    // own case or it would be expected as unchanged.
    default: return DisplayContent::Unchanged;
    }
}

} // namespace

class TstBoardView : public QObject {
    Q_OBJECT
  private slots:
    void displays_data();
    void displays();
    void stopNameWhateverTheSection();
    void everyDisplayAlike();
    void digitsFollowTheShownFares_data();
    void digitsFollowTheShownFares();
    void fareTextNeverCuts();
};

// Each row gives a start section and options together with the expected board. The largest fare
// expected on a display is 680 (display 24 at late night), so it fits three digits and no dashes
// get in the way of these cases.
void TstBoardView::displays_data() {
    QTest::addColumn<int>("startSection");
    QTest::addColumn<BoardOptions>("options");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("contents");

    auto row = [](const char *name, int section, const BoardOptions &o, const Expect &e) {
        QTest::newRow(name) << section << o << e.values << e.contents;
    };
    const BoardOptions none;

    row("section 1: all twelve fares", 1, none, faresFrom(1));
    row("section 5: displays 1 to 4 untouched", 5, none, faresFrom(5));
    row("section 13: no fare display changes", 13, none, faresFrom(13));
    row("section 300: no fare display changes", 300, none, faresFrom(13));

    BoardOptions night;
    night.lateNight = true;
    row("late night doubles, -1 stays -1", 1, night, faresFrom(1, true));

    BoardOptions stop;
    stop.stopPosition = on(12);
    row("stop position counted from 1", 5, stop, with(faresFrom(5), 12, 5, 'S'));
    // The earlier row already holds copies of its values, so changing and reusing the object does
    // not alter it. Stop 5 now becomes 4.
    stop.stopPositionFromZero = true;
    row("stop position counted from 0", 5, stop, with(faresFrom(5), 12, 4, 'S'));

    BoardOptions ticket;
    ticket.ticketNumber = on(2);
    // From section 13 no fare reaches the twelve displays, which shows that the ticket number is
    // written even where there is no fare to replace.
    row("ticket number over no fare", 13, ticket, with(faresFrom(13), 2, int(kSeiriNo), 'T'));

    BoardOptions route;
    route.routeNumber = on(1);
    row("route number keeps its leading zeros", 1, route,
        with(faresFrom(1), 1, QStringLiteral("00012"), 'R'));

    BoardOptions column;
    column.lateNight = true;
    column.columnValue = on(6);
    // The column is an index from 0 too: 149 picks fare column 150, which holds 777. The fares
    // around it are doubled in the same view.
    column.column = 149;
    row("column value is never doubled", 1, column, with(faresFrom(1, true), 6, int(kColumn150), 'C'));

    BoardOptions all;
    all.stopPosition = on(7);
    all.ticketNumber = on(7);
    all.routeNumber = on(7);
    all.columnValue = on(7);
    // Index 0 is fare column 1, so display 7 must show 110. Its own fare would be 170, the stop
    // position 5 and the ticket number 4, so each possible winner can be told apart.
    all.column = 0;
    row("four on one display: the column value wins", 1, all, with(faresFrom(1), 7, fare(1), 'C'));

    BoardOptions two;
    two.stopPosition = on(8);
    two.ticketNumber = on(8);
    two.routeNumber = on(9);
    row("stop position and ticket number: the ticket number wins", 1, two,
        with(with(faresFrom(1), 8, int(kSeiriNo), 'T'), 9, QStringLiteral("00012"), 'R'));

    BoardOptions unchosen;
    // An index of -1 means that no display is chosen. The three settings fail for different
    // reasons: no display, the box not checked, and a display chosen but no column. Each must
    // leave the plain fare in place.
    unchosen.stopPosition = {true, -1};
    unchosen.ticketNumber = {false, 3};
    unchosen.columnValue = on(4);
    unchosen.column = -1;
    row("checked without a display, unchecked, no column: nothing", 1, unchosen, faresFrom(1));

    // Larger boards: the fares reach the last display; an information number
    // names displays 1 to 12 only, on every model.
    auto board = [](int displays) {
        BoardOptions o;
        o.board = BoardModel{displays};
        return o;
    };
    row("18 displays from section 1", 1, board(18), faresFrom(1, false, 18));
    row(
        "24 displays at late night from section 5", 5,
        [&] {
            BoardOptions o = board(24);
            o.lateNight = true;
            return o;
        }(),
        faresFrom(5, true, 24));
    row("30 displays from section 13", 13, board(30), faresFrom(13, false, 30));
    row("30 displays from section 30: the last alone", 30, board(30), faresFrom(30, false, 30));
    row("30 displays from section 31: none", 31, board(30), faresFrom(31, false, 30));
    // Display 12 is the last one an information number may take and 13 the first it may not.
    // Indexes 12 and 29 exist on this board, so the limit can't come from the board's size;
    // displays 13 and 30 must keep their fares 230 and 400.
    BoardOptions named = board(30);
    named.stopPosition = on(12);
    named.ticketNumber = on(13);
    named.routeNumber = on(30);
    named.columnValue = {true, 29};
    named.column = 149;
    row("30 displays: information on display 12, none beyond", 1, named,
        with(faresFrom(1, false, 30), 12, int(kStop), 'S'));
}

void TstBoardView::displays() {
    QFETCH(int, startSection);
    QFETCH(BoardOptions, options);
    QFETCH(QVariantList, values);
    QFETCH(QString, contents);

    FareTable table;
    fillTable(table);
    RouteState route;
    route.RouteText = QStringLiteral("00012");
    route.StartSection = static_cast<int16_t>(startSection);
    route.RowCount = 10;

    const BoardView view = computeBoardView(table, route, kStop, options);
    QCOMPARE(view.displays(), options.board.displays);
    // A failed comparison leaves the test, so the loop below can't index past the end of the
    // expected lists.
    QCOMPARE(view.displays(), int(values.size()));
    for (int d = 1; d <= view.displays(); ++d) {
        const QByteArray where = "display " + QByteArray::number(d);
        QVERIFY2(view.content(d) == contentOf(contents[d - 1]), where.constData());
        // Validity is compared first, so an unchanged display must carry no value at all, and the
        // values themselves are compared just where one is expected.
        QCOMPARE(view.value(d).isValid(), values[d - 1].isValid());
        if (values[d - 1].isValid())
            QCOMPARE(view.value(d), values[d - 1]);
    }
}

void TstBoardView::stopNameWhateverTheSection() {
    FareTable table;
    fillTable(table);
    RouteState route;
    route.StartSection = 13;
    // Section 13 leaves every fare display of the default board unchanged, yet the name must still
    // be filled in: it depends on the stop alone.
    QCOMPARE(computeBoardView(table, route, kStop, {}).stopName, QStringLiteral("県庁北口"));
    // Another row: its own (empty) name.
    QCOMPARE(computeBoardView(table, route, 1, {}).stopName, QString());
}

void TstBoardView::everyDisplayAlike() {
    // The lamp test, the zeros after it and the blanking reach every display
    // of the model.
    for (int n : kBoardModels) {
        const BoardView lit = BoardView::all(BoardModel{n}, DisplayContent::LampTest);
        const BoardView zero = BoardView::all(BoardModel{n}, DisplayContent::Zero);
        QCOMPARE(lit.displays(), n);
        QCOMPARE(zero.displays(), n);
        for (int d = 1; d <= n; ++d) {
            // The lamp test is told by its content alone and carries no value, whereas the zeros
            // carry a real 0.
            QVERIFY(lit.content(d) == DisplayContent::LampTest && !lit.value(d).isValid());
            QVERIFY(zero.content(d) == DisplayContent::Zero && zero.value(d) == QVariant(0));
        }
    }
    // A view starts with every display unchanged.
    const BoardView fresh(BoardModel{18});
    QCOMPARE(fresh.displays(), 18);
    for (int d = 1; d <= 18; ++d)
        QVERIFY(fresh.content(d) == DisplayContent::Unchanged);
}

// A route of 3 stops whose fares are all 210 except one cell.
struct Cell {
    int row = 1;
    int column = 1;
    int fare = 210;
};
// Needed for the Cell column in the data function below, so it has to come after the struct and
// before that function.
Q_DECLARE_METATYPE(Cell)

void TstBoardView::digitsFollowTheShownFares_data() {
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<int>("startSection");
    QTest::addColumn<BoardOptions>("options");
    QTest::addColumn<int>("digits");

    const BoardOptions automatic;
    BoardOptions night;
    night.lateNight = true;
    QTest::newRow("no fare over 999") << Cell{2, 5, 999} << 1 << automatic << 3;
    QTest::newRow("1000 on a display") << Cell{2, 5, 1000} << 1 << automatic << 4;
    // The width goes by all loaded rows, not just the stop on show. Otherwise the digits would
    // change width in the middle of a route.
    QTest::newRow("1000 at another stop than the shown one") << Cell{3, 12, 1000} << 1 << automatic << 4;
    QTest::newRow("500 by day") << Cell{1, 3, 500} << 1 << automatic << 3;
    // The doubled amount counts: 500 becomes 1000 and needs four digits, while 499 becomes 998 and
    // stays at three.
    QTest::newRow("500 at late night") << Cell{1, 3, 500} << 1 << night << 4;
    QTest::newRow("499 at late night") << Cell{1, 3, 499} << 1 << night << 3;
    QTest::newRow("-1 at late night") << Cell{1, 3, -1} << 1 << night << 3;
    QTest::newRow("a code in a column no display shows") << Cell{1, 13, 30000} << 1 << night << 3;
    QTest::newRow("a column below the start section") << Cell{1, 2, 1000} << 3 << automatic << 3;
    // Row 4 is filled in the table but lies after RowCount, which is 3, so its 1000 must not widen
    // the digits.
    QTest::newRow("a row after the loaded ones") << Cell{4, 5, 1000} << 1 << automatic << 3;
    BoardOptions info;
    info.ticketNumber = on(5);
    // The ticket number replaces the fare on display 5, so the 1000 beneath it is not shown and
    // does not count.
    QTest::newRow("a display an information number takes") << Cell{2, 5, 1000} << 1 << info << 3;
    BoardOptions three;
    three.digits = FareDigits::Three;
    QTest::newRow("three chosen") << Cell{2, 5, 1000} << 1 << three << 3;
    BoardOptions four;
    four.digits = FareDigits::Four;
    QTest::newRow("four chosen") << Cell{2, 5, 120} << 1 << four << 4;
}

void TstBoardView::digitsFollowTheShownFares() {
    QFETCH(Cell, cell);
    QFETCH(int, startSection);
    QFETCH(BoardOptions, options);
    QFETCH(int, digits);
    FareTable table;
    for (int r = 1; r <= 4; ++r)
        for (int t = 1; t <= kFareColumnCount; ++t)
            table.row(r).Fare(t) = 210;
    // Written after the fill, so this is the one cell that differs from 210.
    table.row(cell.row).Fare(cell.column) = static_cast<int16_t>(cell.fare);
    RouteState route;
    route.StartSection = static_cast<int16_t>(startSection);
    route.RowCount = 3;
    QCOMPARE(fareDigits(table, route, options), digits);
    // Every refresh of the route has that width, whichever stop it shows.
    for (int16_t stop = 1; stop <= 3; ++stop)
        QCOMPARE(computeBoardView(table, route, stop, options).digits, digits);
}

void TstBoardView::fareTextNeverCuts() {
    // The largest number that fits is returned as a number; one more gives as many dashes as there
    // are digits, rather than a cut amount such as 000 for 1000.
    QCOMPARE(fareText(999, 3), QVariant(999));
    QCOMPARE(fareText(1000, 3), QVariant(QStringLiteral("---")));
    QCOMPARE(fareText(9999, 4), QVariant(9999));
    QCOMPARE(fareText(10000, 4), QVariant(QStringLiteral("----")));
    QCOMPARE(fareText(-1, 3), QVariant(-1));
    QCOMPARE(fareText(0, 4), QVariant(0));

    // A fare over 999 on a board held at three digits, and one over 9999.
    FareTable table;
    table.row(1).Fare(1) = 1470;
    table.row(1).Fare(2) = 12000;
    RouteState route;
    route.StartSection = 1;
    route.RowCount = 2;
    BoardOptions three;
    three.digits = FareDigits::Three;
    QCOMPARE(computeBoardView(table, route, 1, three).value(1), QVariant(QStringLiteral("---")));
    const BoardView automatic = computeBoardView(table, route, 1, {});
    // The automatic width stops at four even though 12000 needs five, so 1470 is shown in full and
    // 12000 as dashes.
    QCOMPARE(automatic.digits, 4);
    QCOMPARE(automatic.value(1), QVariant(1470));
    QCOMPARE(automatic.value(2), QVariant(QStringLiteral("----")));
    // Dashes are still a fare as far as the content goes; just the text differs.
    QCOMPARE(automatic.content(2), DisplayContent::Fare);
}

QTEST_GUILESS_MAIN(TstBoardView)
#include "tst_boardview.moc"
