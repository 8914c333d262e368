// Fares over 999 on the board: the fare displays go four digits wide in
// their own cells, read back segment by segment as the whole fare, or as
// "----" where not even four digits hold it; a route without such fares
// looks exactly as a board that never went four digits wide.

#include "board/form1.h"
#include "elements/mdegit.h"
#include "fare/boardview.h"
#include "support/degitreadback.h"
#include "support/scriptedseam.h"

#include <QtTest>

#include <memory>

using namespace k73;

namespace {

// A two-stop route: at the first stop display 1 shows fare, display 2 a
// small fare, the others nothing (0).
struct Route {
    FareTable table;
    RouteState state;
    explicit Route(int fare) {
        state.RowCount = 2;
        state.StartSection = 1;
        FareRow &row = table.row(1);
        row.StopName = QStringLiteral("市役所前");
        row.SeiriNo = 1;
        row.Fare(1) = static_cast<int16_t>(fare);
        row.Fare(2) = 210;
    }
    BoardView view(bool lateNight, FareDigits digits = FareDigits::Automatic, int shift = 0) const {
        BoardOptions o;
        o.lateNight = lateNight;
        o.digits = digits;
        o.shifts.assign(12, shift);
        return computeBoardView(table, state, 1, o);
    }
};

// How display i reads, drawn as a fare display of that many digits: its own
// colours, the board's cell (57 x 29, DegitSize 2, M_DegitB).
QString readBack(const Form1 &board, const QImage &picture, int i, int digits) {
    const M_Degit *d = board.Degit[static_cast<size_t>(i)];
    DegitProps p;
    p.keta = static_cast<int16_t>(digits);
    p.degitSize = 2;
    p.degitStyle = 1;
    p.fitWidth = digits == 4 ? 57 : 0;
    p.backColor = d->BackColor();
    p.baseForeColor = d->BaseForeColor();
    p.degitForeColor = d->DegitForeColor();
    const test::Reading r = test::readDisplay(picture.copy(d->geometry()), p, d->pen());
    return r.unlitOk ? r.text : QStringLiteral("?") + r.text;
}

QImage grab(Form1 &board) {
    return board.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TstFourDigits : public QObject {
    Q_OBJECT
  private slots:
    void faresReadBack_data();
    void faresReadBack();
    void routeWithoutLargeFaresLooksAsBefore();
    void threeDigitsChosen();
    void crispWhenZoomed();
    void shiftedFaresNeverCut_data();
    void shiftedFaresNeverCut();
};

void TstFourDigits::faresReadBack_data() {
    QTest::addColumn<int>("fare");
    QTest::addColumn<bool>("lateNight");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("first"); // display 1 as read back
    QTest::addColumn<QString>("second");
    QTest::newRow("999") << 999 << false << 3 << "999"
                         << "210";
    QTest::newRow("999 late night") << 999 << true << 4 << "1998"
                                    << " 420";
    QTest::newRow("1000") << 1000 << false << 4 << "1000"
                          << " 210";
    QTest::newRow("1000 late night") << 1000 << true << 4 << "2000"
                                     << " 420";
    QTest::newRow("1470") << 1470 << false << 4 << "1470"
                          << " 210";
    QTest::newRow("1470 late night") << 1470 << true << 4 << "2940"
                                     << " 420";
    QTest::newRow("4999") << 4999 << false << 4 << "4999"
                          << " 210";
    QTest::newRow("4999 late night") << 4999 << true << 4 << "9998"
                                     << " 420";
    QTest::newRow("9999") << 9999 << false << 4 << "9999"
                          << " 210";
    QTest::newRow("9999 late night") << 9999 << true << 4 << "----"
                                     << " 420";
}

void TstFourDigits::faresReadBack() {
    QFETCH(int, fare);
    QFETCH(bool, lateNight);
    QFETCH(int, digits);
    QFETCH(QString, first);
    QFETCH(QString, second);
    test::ScriptedSeam seam;
    Form1 board;
    QList<QRect> cells;
    for (int i = 1; i <= board.displays(); ++i)
        cells << board.Degit[static_cast<size_t>(i)]->geometry();

    const Route route(fare);
    board.showView(route.view(lateNight));
    QCOMPARE(board.fareDigits(), digits);
    const QImage picture = grab(board);
    QCOMPARE(readBack(board, picture, 1, digits), first);
    QCOMPARE(readBack(board, picture, 2, digits), second);
    // The others show nothing lit, every position's unlit "8" there.
    for (int i = 3; i <= board.displays(); ++i)
        QCOMPARE(readBack(board, picture, i, digits), QString(digits, QLatin1Char(' ')));
    // Every display stays in its cell.
    for (int i = 1; i <= board.displays(); ++i)
        QCOMPARE(board.Degit[static_cast<size_t>(i)]->geometry(), cells[i - 1]);

    // The lamp test lights every segment of every position.
    BoardView lamp = BoardView::all(BoardModel{}, DisplayContent::LampTest);
    lamp.digits = digits;
    board.showView(lamp);
    QCOMPARE(readBack(board, grab(board), 7, digits), QString(digits, QLatin1Char('8')));
}

void TstFourDigits::routeWithoutLargeFaresLooksAsBefore() {
    test::ScriptedSeam seam;
    const Route small(999);
    Form1 fresh;
    fresh.showView(small.view(false));
    const QImage today = grab(fresh);

    // A board that showed four digits and comes back to such a route.
    Form1 board;
    board.showView(Route(1470).view(false));
    QCOMPARE(board.fareDigits(), 4);
    board.showView(small.view(false));
    QCOMPARE(board.fareDigits(), 3);
    QCOMPARE(grab(board), today);

    // Each fare display is the three-digit element's own drawing.
    const M_Degit *d = fresh.Degit[1];
    DegitProps p;
    p.keta = 3;
    p.degitSize = 2;
    p.degitStyle = 1;
    p.value = 999;
    p.backColor = d->BackColor();
    p.baseForeColor = d->BaseForeColor();
    p.degitForeColor = d->DegitForeColor();
    QImage cell(57, 29, QImage::Format_RGB32);
    drawDegit(cell, p, d->pen());
    QCOMPARE(today.copy(d->geometry()), cell);
}

void TstFourDigits::threeDigitsChosen() {
    // Three digits chosen: a fare they cannot hold shows dashes, never its
    // last three digits.
    test::ScriptedSeam seam;
    Form1 board;
    board.showView(Route(1470).view(false, FareDigits::Three));
    QCOMPARE(board.fareDigits(), 3);
    const QImage picture = grab(board);
    QCOMPARE(readBack(board, picture, 1, 3), QStringLiteral("---"));
    QCOMPARE(readBack(board, picture, 2, 3), QStringLiteral("210"));
    // Four chosen: four digits even for small fares.
    board.showView(Route(120).view(false, FareDigits::Four));
    QCOMPARE(board.fareDigits(), 4);
    QCOMPARE(readBack(board, grab(board), 1, 4), QStringLiteral(" 120"));
}

void TstFourDigits::crispWhenZoomed() {
    // The four digits are a picture like the three: every pixel a block of
    // its colour at each zoom.
    test::ScriptedSeam seam;
    Form1 board;
    board.showView(Route(1470).view(true));
    const QImage one = grab(board);
    const QRect cell = board.Degit[1]->geometry();
    for (int zoom = 2; zoom <= 4; ++zoom) {
        board.setZoom(zoom);
        const QImage big = grab(board);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                for (int d = 0; d < zoom * zoom; ++d)
                    if (big.pixel(x * zoom + d % zoom, y * zoom + d / zoom) != one.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("zoom %1: pixel %2,%3").arg(zoom).arg(x).arg(y)));
    }
}

void TstFourDigits::shiftedFaresNeverCut_data() {
    // A format with a shift moves the fare left by that many positions, which
    // stay blank: those positions count as the fare's own. Display 2 shows
    // 210 (420 at late night) in the same format.
    QTest::addColumn<int>("fare");
    QTest::addColumn<bool>("lateNight");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("chosen"); // 3, 4, or 0 for automatic
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("99 and 210, shift 0") << 99 << false << 0 << 0 << 3 << " 99"
                                         << "210";
    QTest::newRow("99, shift 1") << 99 << false << 1 << 0 << 4 << " 99 "
                                 << "210 ";
    QTest::newRow("999, shift 1") << 999 << false << 1 << 0 << 4 << "999 "
                                  << "210 ";
    QTest::newRow("999, shift 2") << 999 << false << 2 << 0 << 4 << "--  "
                                  << "--  ";
    QTest::newRow("499 late night, shift 1") << 499 << true << 1 << 0 << 4 << "998 "
                                             << "420 ";
    QTest::newRow("500 late night, shift 1") << 500 << true << 1 << 0 << 4 << "--- "
                                             << "420 ";
    QTest::newRow("1000, shift 1") << 1000 << false << 1 << 0 << 4 << "--- "
                                   << "210 ";
    QTest::newRow("1470, shift 1, four chosen") << 1470 << false << 1 << 4 << 4 << "--- "
                                                << "210 ";
    QTest::newRow("999, shift 1, three chosen") << 999 << false << 1 << 3 << 3 << "-- "
                                                << "-- ";
    QTest::newRow("9999, shift 0") << 9999 << false << 0 << 0 << 4 << "9999"
                                   << " 210";
}

void TstFourDigits::shiftedFaresNeverCut() {
    QFETCH(int, fare);
    QFETCH(bool, lateNight);
    QFETCH(int, shift);
    QFETCH(int, chosen);
    QFETCH(int, digits);
    QFETCH(QString, first);
    QFETCH(QString, second);
    test::ScriptedSeam seam;
    Form1 board;
    for (int i = 1; i <= board.displays(); ++i)
        board.Degit[static_cast<size_t>(i)]->setShift(static_cast<int16_t>(shift));
    const FareDigits choice = chosen == 3   ? FareDigits::Three
                              : chosen == 4 ? FareDigits::Four
                                            : FareDigits::Automatic;
    board.showView(Route(fare).view(lateNight, choice, shift));
    QCOMPARE(board.fareDigits(), digits);
    const QImage picture = grab(board);
    QCOMPARE(readBack(board, picture, 1, digits), first);
    QCOMPARE(readBack(board, picture, 2, digits), second);
}

QTEST_MAIN(TstFourDigits)
#include "tst_fourdigits.moc"
