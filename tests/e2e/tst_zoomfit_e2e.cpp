// The zoomed board on small screens: on X servers of their own (1024 x 768
// and 1280 x 1024) under openbox, a zoom asked on the command line or with
// Ctrl+plus is limited to what fits beside the control panel: the board and
// the panel stay inside the screen and apart, and the panel is not moved.
// The command line's zoom is for that start only.

#include "x11driver.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace k73::e2e;

namespace {

// An X server and its window manager for one test, on a display of their
// own; the test's tools (xdotool, xwininfo, the program) reach it through
// DISPLAY, which is set back when it goes.
class OwnDisplay {
  public:
    explicit OwnDisplay(const QSize &size) : outer_(qgetenv("DISPLAY")) {
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        // -displayfd 1: the server takes a free display and names it on
        // standard output once it accepts clients.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        // What it printed is looked at below, whether the wait ran out or not.
        (void)QTest::qWaitFor(
            [&] {
                number += server_.readAllStandardOutput();
                return number.contains('\n') || server_.state() == QProcess::NotRunning;
            },
            30000);
        if (!number.contains('\n'))
            return;
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        qputenv("DISPLAY", display_.toLatin1());
        // A busy machine may take a while to bring openbox up, and one that
        // ended early (it could not take the screen yet) is started again,
        // as scripts/with-openbox.sh does. ready() tells whether it came up.
        for (int attempt = 0; attempt < 3 && windowManagerName().isEmpty(); ++attempt) {
            if (wm_.state() != QProcess::NotRunning) {
                wm_.kill();
                wm_.waitForFinished();
            }
            wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            (void)QTest::qWaitFor(
                [this] { return !windowManagerName().isEmpty() || wm_.state() == QProcess::NotRunning; },
                30000);
        }
    }
    ~OwnDisplay() {
        for (QProcess *p : {&wm_, &server_}) {
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
        qputenv("DISPLAY", outer_);
    }
    bool ready() const { return !display_.isEmpty() && !windowManagerName().isEmpty(); }

  private:
    QByteArray outer_;
    QString display_;
    QProcess server_;
    QProcess wm_;
};

// Ctrl+plus or Ctrl+minus on the board, through XTEST (xdotool's key
// without a window), once the board has the focus.
void zoomKey(const QString &board, const QString &key) {
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), board});
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), board});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

// The exit through the panel's close request and "はい" (Return), each
// asked again while nothing came of it. Keys go through xdotool, which opens
// the display of the moment (this test's own), as requestClose does.
bool quitHere(QProcess &program) {
    const QString panel = findWindow(QStringLiteral("集中操作盤"), 5000);
    QElapsedTimer t;
    t.start();
    while (program.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        const QString question = findWindow(QStringLiteral("ケルノアの終了確認"), 1000);
        if (question.isEmpty()) {
            requestClose(panel);
        } else {
            run(QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), question});
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        }
        program.waitForFinished(1000);
    }
    if (program.state() == QProcess::NotRunning)
        return true;
    program.kill();
    program.waitForFinished();
    return false;
}

struct Places {
    QRect screen, board, panel;
    // Both inside the screen, neither over the other, the panel framed.
    bool sound() const {
        return screen.contains(board) && screen.contains(panel) && !board.intersects(panel) &&
               panel.size() != QSize(0, 0);
    }
    QString describe() const {
        auto r = [](const QRect &q) {
            return QStringLiteral("%1x%2+%3+%4").arg(q.width()).arg(q.height()).arg(q.x()).arg(q.y());
        };
        return QStringLiteral("screen %1, board %2, panel %3").arg(r(screen), r(board), r(panel));
    }
};

Places places(const QString &board, const QString &panel) {
    return {QRect(QPoint(0, 0), screenSize()), geometry(board), frameGeometry(panel)};
}

QByteArray displaySettings(const QString &home) {
    QDirIterator found(home, {QStringLiteral("display.ini")}, QDir::Files, QDirIterator::Subdirectories);
    if (!found.hasNext())
        return {};
    QFile f(found.next());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstZoomFitE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void zoomFitsTheScreen_data();
    void zoomFitsTheScreen();
};

void TstZoomFitE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QString::fromLatin1(tool))));
    QVERIFY(QFile::exists(kBinary));
}

void TstZoomFitE2e::zoomFitsTheScreen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("largest"); // the largest zoom beside the panel
    // 1024 x 768: twice the board (1036 pixels) is wider than the screen.
    QTest::newRow("1024x768") << QSize(1024, 768) << 1;
    // 1280 x 1024: twice fits above the panel, three times (1554) not.
    QTest::newRow("1280x1024") << QSize(1280, 1024) << 2;
}

void TstZoomFitE2e::zoomFitsTheScreen() {
    QFETCH(QSize, screen);
    QFETCH(int, largest);
    OwnDisplay display(screen);
    QVERIFY2(display.ready(), "no X server or no openbox of the test's own");
    QCOMPARE(screenSize(), screen);

    QTemporaryDir folder, home;
    QProcess program;
    startProgramCopy(program, folder.path(), home.path(), {QStringLiteral("--zoom"), QStringLiteral("4")},
                     QProcess::ForwardedChannels);
    QVERIFY(program.waitForStarted());
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY(!board.isEmpty() && !panel.isEmpty());

    // Asked for four times its size, the board takes the largest zoom that
    // fits, once the panel stands framed in its corner.
    const QSize big(518 * largest, 240 * largest);
    QTRY_VERIFY2_WITH_TIMEOUT(places(board, panel).sound() && geometry(board).size() == big &&
                                  frameGeometry(panel).bottomRight() ==
                                      QPoint(screen.width() - 1, screen.height() - 1),
                              qPrintable(places(board, panel).describe()), 20000);
    const QRect panelPlace = frameGeometry(panel);
    screenshot(QStringLiteral("zoomfit-%1x%2").arg(screen.width()).arg(screen.height()));

    // Ctrl+plus offers nothing larger; Ctrl+minus and Ctrl+plus step within
    // what fits. The panel never moves.
    zoomKey(board, QStringLiteral("ctrl+plus"));
    if (largest > 1) {
        zoomKey(board, QStringLiteral("ctrl+minus"));
        QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(518, 240), 5000);
        zoomKey(board, QStringLiteral("ctrl+plus"));
        zoomKey(board, QStringLiteral("ctrl+plus"));
        QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), big, 5000);
    }
    // Each key has been handled once the board answers a later one: a last
    // Ctrl+plus that changes nothing either.
    zoomKey(board, QStringLiteral("ctrl+plus"));
    QTRY_VERIFY2_WITH_TIMEOUT(places(board, panel).sound() && geometry(board).size() == big,
                              qPrintable(places(board, panel).describe()), 5000);
    QCOMPARE(frameGeometry(panel), panelPlace);
    QVERIFY(quitHere(program));

    // The command line's zoom was for that start only; the keys' zoom is kept.
    const QByteArray kept = displaySettings(home.path());
    QVERIFY2(!kept.contains("Zoom=4"), kept.constData());
    if (largest > 1)
        QVERIFY2(kept.contains("Zoom=" + QByteArray::number(largest)), kept.constData());
}

QTEST_MAIN(TstZoomFitE2e)
#include "tst_zoomfit_e2e.moc"
