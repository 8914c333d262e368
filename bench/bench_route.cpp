// Cost of one board refresh (DispData without the stop-name yield) and of a
// step from the button press to the board painted, on a 20-stop route.
// Prints the median of many runs.

#include "../tests/app/panelfixture.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace k73;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A seam whose event yields do nothing: the refresh is timed without them.
class QuietSeam : public test::ScriptedSeam {
  public:
    QuietSeam() { runEvents = false; }
};

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::vector<double> refresh, step;
    {
        test::PanelFixture f;
        f.writeRoute(1, test::simpleRoute(20));
        f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
        form1().show();
        QApplication::processEvents();
        f.seam.runEvents = false;
        for (int i = 0; i < 400; ++i) {
            QElapsedTimer t;
            t.start();
            frmCtl().DispData(static_cast<int16_t>(1 + i % 19));
            refresh.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
        }
        f.seam.runEvents = true;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            frmCtl().Command2[i % 38 < 19 ? 1 : 0]->click();
            form1().repaint();
            step.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
        }
    }
    std::printf("DispData (no event yield): median %.1f us over %zu runs\n", median(refresh), refresh.size());
    std::printf("step, press to board painted: median %.1f us over %zu runs\n", median(step), step.size());
    return 0;
}
