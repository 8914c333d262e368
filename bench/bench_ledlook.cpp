// Cost of the LED look against the plain look at the same zoom: one frame of
// the stop-name display and of a fare display as the zoomed board paints them
// (what every scroll step repaints), and the one-time drawing of a name's and
// a fare's LED picture when they change.
//
//   bench_ledlook [zoom]

#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/ledlook.h"
#include "elements/mdegit.h"
#include "support/scriptedseam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>

using namespace k73;

namespace {

template <typename F> double perCallUs(int n, F &&f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f(i);
    return static_cast<double>(t.nsecsElapsed()) / 1000.0 / n;
}

// One frame of an element of the zoomed board, painted as the board's view
// paints it.
double frameUs(Form1 &board, QWidget *element, int zoom) {
    // At a zoom the elements stand on the board's surface at their unzoomed places.
    const QRect area(element->geometry().topLeft() * zoom, element->size() * zoom);
    QImage frame(area.size(), QImage::Format_RGB32);
    return perCallUs(200, [&](int) {
        QPainter p(&frame);
        board.render(&p, QPoint(), QRegion(area));
    });
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int zoom = argc > 1 ? std::atoi(argv[1]) : 3;

    test::ScriptedSeam seam;
    seam.runEvents = false;
    Form1 board;
    board.InitFareDegits();
    board.ChimeiCtl->SetChimei(QStringLiteral("市民病院前"));
    board.Degit[1]->setValue(450);
    board.setZoom(zoom);

    for (bool led : {false, true}) {
        setLedLook(led);
        const double name = frameUs(board, board.ChimeiCtl, zoom);
        const double fare = frameUs(board, board.Degit[1], zoom);
        std::printf("%s look, zoom %d: stop-name frame %.1f us, fare display frame %.1f us\n",
                    led ? "LED  " : "plain", zoom, name, fare);
    }
    // What a new name or a new fare costs once in the LED look.
    const double dots = perCallUs(20, [&](int i) {
        QImage canvas = board.ChimeiCtl->canvas();
        canvas.setPixel(0, 0, static_cast<QRgb>(i)); // a new picture each time
        ledDots(canvas, zoom, qRgb(128, 128, 128));
    });
    DegitProps props;
    props.keta = 3;
    props.degitSize = 2;
    props.degitStyle = 1;
    props.value = 450;
    const DegitPen pen = degitPenForOs(QStringLiteral("Linux"));
    const double segments = perCallUs(50, [&](int) { ledSegments(props, pen, QSize(57, 29), zoom); });
    std::printf("LED pictures drawn once per change: stop name %.0f us, fare display %.0f us\n", dots,
                segments);
    return 0;
}
