// The real program under X with its board zoomed from the command line, the
// zoom keys on the board, and the zoom kept as the user's setting.

#include "x11driver.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace k73::e2e;

class TstZoomE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void zoomFromCommandLineAndKeys();
};

void TstZoomE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(QFile::exists(kBinary));
}

void TstZoomE2e::zoomFromCommandLineAndKeys() {
    // The program's copy and the user's settings in folders of their own.
    QTemporaryDir folder, home;
    QProcess program;
    startProgramCopy(program, folder.path(), home.path(), {QStringLiteral("--zoom"), QStringLiteral("2")},
                     QProcess::ForwardedChannels);
    QVERIFY(program.waitForStarted());
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!board.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(1036, 480), 10000);
    screenshot(QStringLiteral("remote-04-zoom2"));
    // Ctrl+minus on the board, then Ctrl+plus twice: three times the board
    // (1554 pixels) is wider than the 1280 x 1024 screen, so twice is the
    // largest zoom offered.
    keys(board, {QStringLiteral("ctrl+minus")});
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(518, 240), 5000);
    keys(board, {QStringLiteral("ctrl+plus"), QStringLiteral("ctrl+plus")});
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(1036, 480), 5000);

    // Under a window manager the zoomed board is dragged by its own surface
    // (the plain lower part), not by a fare display.
    if (!run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
             .contains(QLatin1String("window id"))) {
        qInfo("no window manager: dragging is the window manager's, not checked");
    } else {
        const QRect before = geometry(board);
        auto drag = [&](QPoint from) {
            const QPoint at = before.topLeft() + from;
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
            QTest::qWait(200);
            for (int step = 1; step <= 5; ++step) {
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(at.x() + 20 * step),
                     QString::number(at.y() + 10 * step)});
                QTest::qWait(60);
            }
            run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
            QTest::qWait(300);
        };
        // On a fare display (display 8 at its zoomed place): no move.
        drag(QPoint((187 + 28) * 2, (91 + 14) * 2));
        QCOMPARE(geometry(board).topLeft(), before.topLeft());
        drag(QPoint(300 * 2, 200 * 2));
        QTRY_COMPARE_WITH_TIMEOUT(geometry(board).topLeft(), before.topLeft() + QPoint(100, 50), 3000);
    }
    QVERIFY(quit(program));
    // The keys' zoom is the user's: the next start without options keeps it.
    QDirIterator found(home.path(), {QStringLiteral("display.ini")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QVERIFY(found.hasNext());
    QFile settings(found.next());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains("Zoom=2"));
}

QTEST_MAIN(TstZoomE2e)
#include "tst_zoom_e2e.moc"
