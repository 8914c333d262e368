// The control panel as a window: where a double click switches the entry
// panels, the exit question shown whole and in front, the ticket preview's
// unfolding and folding, the option page buttons' captions.

#include "panelfixture.h"

#include <QTest>

using namespace k73;
using namespace k73::test;

class TstPanelWindow : public QObject {
    Q_OBJECT
  private slots:
    void doubleClickSwitches_data();
    void doubleClickSwitches();
};

// A double click anywhere on the entry panel in front switches to the other
// one, except on a digit list (where it picks a digit) or a button.
void TstPanelWindow::doubleClickSwitches_data() {
    QTest::addColumn<int>("front"); // 1 keypad, 0 digit lists
    QTest::addColumn<QPoint>("at"); // on the panel in front
    QTest::addColumn<bool>("switches");
    QTest::newRow("lists: the title 系統設定") << 0 << QPoint(20, 12) << true;
    QTest::newRow("lists: the caption 系統") << 0 << QPoint(40, 28) << true;
    QTest::newRow("lists: the caption 区間") << 0 << QPoint(110, 28) << true;
    QTest::newRow("lists: the frame's edge") << 0 << QPoint(1, 100) << true;
    QTest::newRow("lists: between two lists") << 0 << QPoint(19, 100) << true;
    QTest::newRow("lists: below the lists") << 0 << QPoint(5, 165) << true;
    QTest::newRow("lists: a route digit") << 0 << QPoint(10, 60) << false;
    QTest::newRow("lists: a section digit") << 0 << QPoint(95, 140) << false;
    QTest::newRow("keypad: the read-out") << 1 << QPoint(40, 22) << true;
    QTest::newRow("keypad: between the keys") << 1 << QPoint(50, 145) << true;
    QTest::newRow("keypad: a key") << 1 << QPoint(30, 50) << false;
}

void TstPanelWindow::doubleClickSwitches() {
    QFETCH(int, front);
    QFETCH(QPoint, at);
    QFETCH(bool, switches);
    PanelFixture f;
    FrmCtl &c = frmCtl();
    if (front == 0)
        c.Frame1_DblClick(1);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCOMPARE(c.FrontPanel, front);
    QWidget *panel = c.Frame1[static_cast<size_t>(front)];
    QWidget *target = panel->childAt(at);
    if (!target)
        target = panel;
    QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(panel, at));
    QCOMPARE(c.FrontPanel, switches ? 1 - front : front);
}

QTEST_MAIN(TstPanelWindow)
#include "tst_panelwindow.moc"
