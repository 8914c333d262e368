// Dragging the board: a left press on its own surface, once the pointer has
// moved past the drag distance, hands the board to the window manager's
// move, or, where the platform refuses (here the headless platform, as
// without a window manager), the board follows the mouse itself. A click
// without movement starts no move at all.

#include "app/panelfixture.h"

#include <QApplication>
#include <QTest>

using namespace k73;
using namespace k73::test;

Q_DECLARE_METATYPE(k73::WindowMoveStart)

namespace {

// A mouse event at a point of the screen (which stays where it is while the
// board moves under it).
void send(QWidget *to, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
          Qt::MouseButtons held) {
    const QPoint local = to->mapFromGlobal(global);
    QMouseEvent e(type, QPointF(local), QPointF(local), QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &e);
}

} // namespace

class TstDrag : public QObject {
    Q_OBJECT
  private slots:
    void followsTheMouse_data();
    void followsTheMouse();
    void systemMoveWaitsForTheDragDistance_data();
    void systemMoveWaitsForTheDragDistance();
};

void TstDrag::followsTheMouse_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    // The lower part of the panel is the board's own surface; (130, 50) lies
    // on the first fare display.
    QTest::newRow("left on the surface") << QPoint(300, 200) << int(Qt::LeftButton) << true;
    QTest::newRow("right on the surface") << QPoint(300, 200) << int(Qt::RightButton) << false;
    QTest::newRow("middle on the surface") << QPoint(300, 200) << int(Qt::MiddleButton) << false;
    QTest::newRow("left on a fare display") << QPoint(130, 50) << int(Qt::LeftButton) << false;
}

void TstDrag::followsTheMouse() {
    QFETCH(QPoint, press);
    QFETCH(int, button);
    QFETCH(bool, moves);
    PanelFixture f;
    Form1 &board = form1();
    board.move(100, 100);
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    const QPoint start = board.pos();
    const auto b = static_cast<Qt::MouseButton>(button);
    // The press goes to whichever widget lies under the point, as the
    // platform would deliver it.
    QWidget *target = board.childAt(press) ? board.childAt(press) : &board;
    const QPoint at = board.mapToGlobal(press);
    send(target, QEvent::MouseButtonPress, at, b, b);
    // Moves and the release go to the board while it drags (the press
    // grabbed the mouse).
    send(&board, QEvent::MouseMove, at + QPoint(40, 15), Qt::NoButton, b);
    send(&board, QEvent::MouseMove, at + QPoint(70, 25), Qt::NoButton, b);
    send(&board, QEvent::MouseButtonRelease, at + QPoint(70, 25), b, Qt::NoButton);
    QCOMPARE(board.pos(), moves ? start + QPoint(70, 25) : start);
    // After the release further movement leaves the board where it is.
    send(&board, QEvent::MouseMove, at + QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    QCOMPARE(board.pos(), moves ? start + QPoint(70, 25) : start);
}

void TstDrag::systemMoveWaitsForTheDragDistance_data() {
    const int d = QApplication::startDragDistance();
    QTest::addColumn<QList<QPoint>>("moves");   // pointer offsets from the press while held
    QTest::addColumn<WindowMoveStart>("start"); // what asking for the move gives
    QTest::addColumn<bool>("releaseHere");      // the release reaches the board
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("cancels");
    QTest::addColumn<QPoint>("boardMoved");
    const QList<QPoint> drag{{1, 0}, {d, 0}, {d + 30, 5}};
    QTest::newRow("instant click") << QList<QPoint>{} << WindowMoveStart::Handed << true << 0 << 0
                                   << QPoint();
    QTest::newRow("jitter within the distance")
        << QList<QPoint>{{1, 0}, {0, 1}, {d - 1, 0}} << WindowMoveStart::Handed << true << 0 << 0 << QPoint();
    // The window manager holds the pointer and takes the release itself.
    QTest::newRow("past the distance, managed")
        << drag << WindowMoveStart::Handed << false << 1 << 0 << QPoint();
    // A release that still reaches the board went by before the window
    // manager's move began: the move is called off.
    QTest::newRow("past the distance, managed, released before the move")
        << drag << WindowMoveStart::Handed << true << 1 << 1 << QPoint();
    QTest::newRow("past the distance, refused")
        << drag << WindowMoveStart::Refused << true << 1 << 0 << QPoint(d + 30, 5);
    // The display has the button up: the drag is read only once it ended,
    // or its release never came (a window manager took it, the toolkit still
    // believes the button held); the board stays however the pointer moves.
    QTest::newRow("read late") << drag << WindowMoveStart::Released << true << 1 << 0 << QPoint();
    QTest::newRow("release never came") << QList<QPoint>{{d + 30, 5}, {150, 100}, {200, 120}}
                                        << WindowMoveStart::Released << false << 1 << 0 << QPoint();
}

void TstDrag::systemMoveWaitsForTheDragDistance() {
    QFETCH(QList<QPoint>, moves);
    QFETCH(WindowMoveStart, start);
    QFETCH(bool, releaseHere);
    QFETCH(int, requests);
    QFETCH(int, cancels);
    QFETCH(QPoint, boardMoved);
    PanelFixture f;
    Form1 &board = form1();
    int asked = 0, calledOff = 0;
    board.systemMove = [&] {
        ++asked;
        return start;
    };
    board.systemMoveCancel = [&] { ++calledOff; };
    board.move(100, 100);
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    const QPoint origin = board.pos();
    const QPoint at = board.mapToGlobal(QPoint(300, 200));
    send(&board, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(asked, 0);
    for (const QPoint &m : moves)
        send(&board, QEvent::MouseMove, at + m, Qt::NoButton, Qt::LeftButton);
    if (releaseHere)
        send(&board, QEvent::MouseButtonRelease, at + (moves.isEmpty() ? QPoint() : moves.last()),
             Qt::LeftButton, Qt::NoButton);
    QCOMPARE(asked, requests);
    QCOMPARE(calledOff, cancels);
    QCOMPARE(board.pos(), origin + boardMoved);
    // Nothing is left pending: a later move without the button does nothing,
    // and the next click neither moves the board nor calls anything off.
    send(&board, QEvent::MouseMove, at + QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    const QPoint next = board.mapToGlobal(QPoint(300, 200));
    send(&board, QEvent::MouseButtonPress, next, Qt::LeftButton, Qt::LeftButton);
    send(&board, QEvent::MouseButtonRelease, next, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(asked, requests);
    QCOMPARE(calledOff, cancels);
    QCOMPARE(board.pos(), origin + boardMoved);
    board.systemMove = nullptr;
    board.systemMoveCancel = nullptr;
}

QTEST_MAIN(TstDrag)
#include "tst_drag.moc"
