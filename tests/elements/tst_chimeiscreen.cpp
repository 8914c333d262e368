// What the X display shows of the stop-name display while a name scrolls: a
// step is drawn straight on the display where it can be, and must look exactly
// like the viewport's own paint, also after the window is exposed again; where
// something covers the display or it is scaled, the step is a repaint.
// Runs with the end-to-end tests, on an X display.

#include "elements/chimeictl.h"
#include "support/chimeiboard.h"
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

    // The display with a margin of the board around it, and its inside, in
    // the board's coordinates.
    QRect display() const { return chimei->geometry().adjusted(-6, -6, 6, 6); }
    QRect inside() const { return chimei->geometry().adjusted(2, 2, -2, -2); }

    // A name of more than six cells: it scrolls.
    void startLongName(int appearance = 0) {
        chimei->setAppearance(appearance);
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
        chimei = k73::test::showChimeiBoard(board);
        QVERIFY(chimei);
    }

    void cleanup() {
        board.reset();
        seam.reset();
    }

    // Every phase of a pass: rising in from below, filling the viewport,
    // leaving at the top, gone; the display shows what the paint shows.
    // With the flat frame and with the 3D one, whose viewport is larger than
    // the element and cut off by it.
    void stepsLookLikeThePaint_data() {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("ms");
        for (int appearance : {0, 1}) {
            const char *frame = appearance == 0 ? "flat" : "3D";
            QTest::addRow("%s, first rows in view", frame) << appearance << 20;
            QTest::addRow("%s, half in view", frame) << appearance << 100;
            QTest::addRow("%s, filling the viewport", frame) << appearance << 400;
            QTest::addRow("%s, leaving at the top", frame) << appearance << 800;
            QTest::addRow("%s, out of view above", frame) << appearance << 1200;
        }
    }
    void stepsLookLikeThePaint() {
        QFETCH(int, appearance);
        QFETCH(int, ms);
        startLongName(appearance);
        chimei->setSpeed(200); // 1 pixel per step of 1 ms
        step(1);
        QCoreApplication::processEvents();
        step(ms);
        QVERIFY(chimei->lastStepDrawnDirectly());
        // The inside, the frame and the board around it, as the paint has them.
        QCOMPARE(onScreen(board.get(), display()), painted(board.get(), display()));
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
        const QImage before = onScreen(board.get(), display());
        QVERIFY(k73::test::coverAndUncover(board.get()));
        QTest::qWait(100);
        QCOMPARE(onScreen(board.get(), display()), before);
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
        QCOMPARE(onScreen(board.get(), display()), painted(board.get(), display()));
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
