// Dragging the board where the platform refuses to move the window itself
// (here the headless platform, as without a window manager): the board
// follows the mouse, but only for a left press on its own surface.

#include "app/panelfixture.h"

#include <QTest>

using namespace k73;
using namespace k73::test;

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

QTEST_MAIN(TstDrag)
#include "tst_drag.moc"
