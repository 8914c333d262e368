// Starts the real program on the sample routes under an X server (Xvfb in
// test.sh), checks where its windows appear, drives a route reset and three
// steps with the keyboard, and saves screenshots of each stage in
// <build>/screenshots. Needs xdotool and ImageMagick's import.

#include "x11driver.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

using namespace k73::e2e;

namespace {

int litPixels(const QImage &shot, const QRect &board) {
    return litFarePixels(shot, board);
}

} // namespace

class TstBoardE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void startsResetsAndSteps();
    void cleanupTestCase();

  private:
    QProcess program_;
    QTemporaryDir home_;
};

void TstBoardE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(QFile::exists(kBinary));
    QVERIFY(QFile::exists(kSamples + QStringLiteral("/1.hy3")));
    program_.setProcessEnvironment(programEnvironment(home_.path(), QStringLiteral("dummy")));
    program_.setWorkingDirectory(kSamples);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(programCopy(home_.path()), {});
    QVERIFY(program_.waitForStarted());
}

void TstBoardE2e::startsResetsAndSteps() {
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY2(!board.isEmpty(), "board window not found");

    const QSize screen = screenSize();
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).topLeft(), QPoint(0, 0), 5000);
    const QRect b = geometry(board);
    QCOMPARE(b.size(), QSize(518, 240));
    // The panel's whole frame (under a window manager its title bar and
    // borders too) lies at the screen's bottom-right corner.
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel).bottomRight() + QPoint(1, 1),
                              QPoint(screen.width(), screen.height()), 5000);

    QImage start = screenshot(QStringLiteral("01-start"));
    QVERIFY(!start.isNull());
    QCOMPARE(litPixels(start, b), 0);

    // 系統 0 0 0 0 1, 区間 1, リセット: the lamp test lights every segment for
    // three seconds.
    keys(panel, {QStringLiteral("r"), QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("1"),
                 QStringLiteral("Return")});
    // (Watched straight from the X server: the three seconds pass between
    // two screenshots of a tool on a loaded machine.)
    int lampLit = 0;
    QImage lamp;
    QTRY_VERIFY2_WITH_TIMEOUT((lampLit = litPixels(lamp = grabScreen(), b)) > 1000,
                              qPrintable(QStringLiteral("lamp test lit %1 pixels").arg(lampLit)), 15000);
    keepShot(lamp, QStringLiteral("02-lamp-test"));
    // At the first stop of the sample route nothing is due yet: all fares 0,
    // which the displays show unlit.
    QImage first;
    QTRY_COMPARE_WITH_TIMEOUT(litPixels(first = screenshot(QStringLiteral("03-route1-stop1")), b), 0, 15000);

    // Each stop of the sample route adds a fare display (170, 200 170, …):
    // every step lights more than the one before.
    int before = 0;
    for (int i = 1; i <= 3; ++i) {
        keys(panel, {QStringLiteral("Right")});
        QImage step;
        int lit = 0;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (lit = litPixels(step = screenshot(QStringLiteral("04-step%1").arg(i)), b)) >
                std::max(before, 100),
            qPrintable(
                QStringLiteral("step %1 lit %2 pixels, the one before %3").arg(i).arg(lit).arg(before)),
            15000);
        before = lit;
        if (i == 3)
            QVERIFY2(step.copy(b) != first.copy(b), "stepping did not change the board");
    }
}

void TstBoardE2e::cleanupTestCase() {
    if (program_.state() == QProcess::NotRunning)
        return;
    QVERIFY2(quit(program_, QStringLiteral("05-exit-question")),
             "the program did not end after the exit question was answered Yes");
    QCOMPARE(program_.exitCode(), 0);
    // The exit wrote the settings file beside the executable.
    QVERIFY(QFileInfo(home_.filePath(QStringLiteral("K73.in4"))).size() >= 310);
}

QTEST_GUILESS_MAIN(TstBoardE2e)
#include "tst_board_e2e.moc"
