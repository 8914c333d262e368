// Time of one drawing of the digit element: the pure drawing onto an image
// for each face at the board's fare-display size and at the largest width,
// and one Value setting on an element (which draws and schedules a repaint).

#include "elements/degitrender.h"
#include "elements/mdegit.h"
#include "support/scriptedseam.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace k73;

namespace {

template <typename F> double microsPerCall(int n, F &&f) {
    for (int i = 0; i < n / 10 + 1; ++i)
        f(i); // warm up
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f(i);
    return double(t.nsecsElapsed()) / 1000.0 / n;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    k73::test::ScriptedSeam seam;
    const int n = 20000;
    const int fares[] = {120, 5, 1234, 0, 880, 47};

    for (int16_t style = 0; style < 3; ++style) {
        DegitProps p;
        p.keta = 3;
        p.degitSize = 2;
        p.degitStyle = style;
        const QSize cell = degitCellSize(p.degitSize);
        QImage img(cell.width() * p.keta, cell.height(), QImage::Format_RGB32);
        const double us = microsPerCall(n, [&](int i) {
            p.value = fares[i % 6];
            drawDegit(img, p, DegitPen{});
        });
        std::printf("drawDegit %s Keta 3 DegitSize 2 (57x29): %.2f us\n", qPrintable(degitFaceName(style)),
                    us);
    }
    {
        DegitProps p;
        p.keta = 15;
        p.degitSize = 1;
        p.degitStyle = 0;
        p.fillZero = 15;
        const QSize cell = degitCellSize(p.degitSize);
        QImage img(cell.width() * p.keta, cell.height(), QImage::Format_RGB32);
        const double us = microsPerCall(n / 4, [&](int i) {
            p.value = qlonglong(i) * 7919;
            drawDegit(img, p, DegitPen{});
        });
        std::printf("drawDegit M_DegitA Keta 15 DegitSize 1 (255x26), zero fill: %.2f us\n", us);
    }
    {
        M_Degit d;
        d.setDegitStyle(1);
        d.setKeta(3);
        d.setDegitSize(2);
        const double us = microsPerCall(n, [&](int i) { d.setValue(fares[i % 6]); });
        std::printf("M_Degit::setValue, board fare display: %.2f us\n", us);
        // A board refresh sets twelve of them.
        std::printf("twelve fare displays: %.1f us\n", 12 * us);
    }
    return 0;
}
