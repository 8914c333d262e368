// What the X display shows of the stop-name display while a name scrolls: a
// step is drawn straight on the display where it can be, and must look exactly
// like the viewport's own paint, also after the window is exposed again; where
// something covers the display or it is scaled, the step is a repaint.
// Runs with the end-to-end tests, on an X display.

#include "elements/chimeictl.h"
#include "support/scriptedseam.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace k73;
using k73::test::ScriptedSeam;

namespace {

// The inside of the viewport (its frame excluded) as the X server has it, and
// as the widget paints it.
QImage onScreen(QWidget *board, const QRect &area) {
    QCoreApplication::processEvents(); // what Qt repaints reaches the server first
    return board->screen()
        ->grabWindow(board->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage painted(QWidget *board, const QRect &area) {
    return board->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TstChimeiScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedSeam> seam;
    std::unique_ptr<QWidget> board;
    ChimeiCtl_B *chimei = nullptr;

    // The viewport's inside in the board's coordinates (a one-pixel frame).
    QRect inside() const {
        return QRect(chimei->pos() + QPoint(1, 1), QSize(33, chimei->viewportHeight() - 2));
    }

    // A name of more than six cells: it scrolls.
    void startLongName() {
        chimei->setAppearance(0);
        chimei->setScrollStartWait(0);
        chimei->SetChimei(QStringLiteral("県立中央総合病院北口広場"));
    }
    // Moves the scripted clock and lets the scroll take its steps.
    void step(int ms) {
        seam->advance(ms);
        chimei->advanceScroll();
    }

  private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (runs with the end-to-end tests)");
    }

    void init() {
        seam = std::make_unique<ScriptedSeam>();
        board = std::make_unique<QWidget>();
        board->setFixedSize(200, 240);
        board->setStyleSheet(QStringLiteral("background: #204060"));
        chimei = new ChimeiCtl_B(board.get());
        chimei->move(34, 23);
        chimei->setBackColor(0x303030);
        board->show();
        QVERIFY(QTest::qWaitForWindowExposed(board.get()));
    }

    void cleanup() {
        board.reset();
        seam.reset();
    }

    // Every phase of a pass: rising in from below, filling the viewport,
    // leaving at the top, gone; the display shows what the paint shows.
    void stepsLookLikeThePaint_data() {
        QTest::addColumn<int>("ms");
        QTest::newRow("first rows in view") << 20;
        QTest::newRow("half in view") << 100;
        QTest::newRow("filling the viewport") << 400;
        QTest::newRow("leaving at the top") << 800;
        QTest::newRow("out of view above") << 1200;
    }
    void stepsLookLikeThePaint() {
        QFETCH(int, ms);
        startLongName();
        chimei->setSpeed(200); // 1 pixel per step of 1 ms
        step(1);
        QCoreApplication::processEvents();
        step(ms);
        QVERIFY(chimei->lastStepDrawnDirectly());
        QCOMPARE(onScreen(board.get(), inside()), painted(board.get(), inside()));
        // And the frame and the board around it are left alone.
        const QRect around = inside().adjusted(-6, -6, 6, 6) & board->rect();
        QCOMPARE(onScreen(board.get(), around), painted(board.get(), around));
    }

    // A window over the board and away again: Qt serves the exposure from
    // its backing store, which must not bring back an older step.
    void exposureShowsTheCurrentStep() {
        startLongName();
        chimei->setSpeed(200);
        step(1);
        QCoreApplication::processEvents();
        for (int i = 0; i < 10; ++i)
            step(17);
        QVERIFY(chimei->lastStepDrawnDirectly());
        QWidget cover;
        cover.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        cover.setGeometry(QRect(board->mapToGlobal(QPoint(0, 0)), board->size()));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        cover.hide();
        QTest::qWait(100);
        QCOMPARE(onScreen(board.get(), inside()), painted(board.get(), inside()));
    }

    // A widget stacked over the display: the step is a repaint, which keeps
    // the widget on top.
    void coveredDisplayIsRepainted() {
        auto *label = new QLabel(QStringLiteral("案内"), board.get());
        label->setGeometry(inside().x() + 5, inside().y() + 60, 40, 20);
        label->show();
        startLongName();
        chimei->setSpeed(200);
        step(1);
        QCoreApplication::processEvents();
        step(150);
        QVERIFY(!chimei->lastStepDrawnDirectly());
        QCOMPARE(onScreen(board.get(), inside()), painted(board.get(), inside()));
        label->hide();
        step(10);
        QVERIFY(chimei->lastStepDrawnDirectly());
    }

    // Inside a scaled view (the zoomed board) the display is a repaint.
    void scaledDisplayIsRepainted() {
        QGraphicsScene scene;
        QGraphicsView view(&scene);
        auto *surface = new QWidget;
        surface->setFixedSize(80, 240);
        auto *scaled = new ChimeiCtl_B(surface);
        scene.addWidget(surface);
        view.setTransform(QTransform::fromScale(2, 2));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        scaled->setScrollStartWait(0);
        scaled->SetChimei(QStringLiteral("県立中央総合病院北口広場"));
        scaled->setSpeed(200);
        seam->advance(1);
        scaled->advanceScroll();
        seam->advance(100);
        scaled->advanceScroll();
        QVERIFY(!scaled->lastStepDrawnDirectly());
    }
};

QTEST_MAIN(TstChimeiScreen)
#include "tst_chimeiscreen.moc"
