// The program's look on a real X display, bare or under a window manager
// (test.sh runs it both ways): the panel's whole frame at the bottom-right
// corner, every page of the options dialog opened by mouse clicks, and the
// exit question with Japanese buttons. Screenshots of each go to
// <build>/screenshots (names starting with "look-").

#include "x11driver.h"

#include <QElapsedTimer>

#include <QTemporaryDir>

using namespace k73::e2e;

namespace {

// Page buttons down the options dialog's left edge: 83 x 55 pixels, 57 apart.
QPoint pageButton(int page) {
    return {5 + 41, 5 + page * 57 + 27};
}

// Share of the pixels in r that differ between two pictures.
double changed(const QImage &a, const QImage &b, const QRect &r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return double(n) / double(r.width() * r.height());
}

} // namespace

class TstLookE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void windowsInTheCorners();
    void everyOptionsPage();
    void boardFollowsADrag();
    void placesKeptForTheNextStart();
    void cleanupTestCase();

  private:
    QProcess program_;
    QTemporaryDir home_;
    QString prefix_;
    QString copy_;
};

void TstLookE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(QFile::exists(kBinary));
    const QString wm = windowManagerName();
    prefix_ = QStringLiteral("look-%1-").arg(wm.isEmpty() ? QStringLiteral("bare") : wm.toLower());
    qInfo("window manager: %s", wm.isEmpty() ? "none" : qPrintable(wm));
    program_.setProcessEnvironment(programEnvironment(home_.path(), QStringLiteral("dummy")));
    program_.setWorkingDirectory(kSamples);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    copy_ = programCopy(home_.path());
    program_.start(copy_, {});
    QVERIFY(program_.waitForStarted());
}

void TstLookE2e::windowsInTheCorners() {
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY2(!board.isEmpty(), "board window not found");
    const QSize screen = screenSize();
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel).bottomRight() + QPoint(1, 1),
                              QPoint(screen.width(), screen.height()), 5000);
    const QRect frame = frameGeometry(panel);
    QVERIFY2(QRect(QPoint(0, 0), screen).contains(frame), "the panel's frame leaves the screen");
    QCOMPARE(frameGeometry(board).topLeft(), QPoint(0, 0));
    QVERIFY(!screenshot(prefix_ + QStringLiteral("start")).isNull());
}

void TstLookE2e::everyOptionsPage() {
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY(!panel.isEmpty());
    // "設定..." at 230,150 (56 x 20) of the panel's client area.
    click(panel, QPoint(230 + 28, 150 + 10));
    const QString options = findWindow(QStringLiteral("オプション"), 5000);
    QVERIFY2(!options.isEmpty(), "the options dialog did not open");
    // A window manager may still move the dialog after showing it.
    QRect dialog = geometry(options);
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(250);
        const QRect now = geometry(options);
        if (now == dialog)
            break;
        dialog = now;
    }
    QCOMPARE(dialog.size(), QSize(638, 374));
    const QRect pageArea(dialog.left() + 97, dialog.top() + 5, 533, 333);
    QImage previous = screenshot(prefix_ + QStringLiteral("options-page0"));
    for (int page : {1, 2, 3, 4, 5}) {
        // A click that a busy window manager lost is given again.
        QImage shot;
        for (int attempt = 0; attempt < 3; ++attempt) {
            click(options, pageButton(page));
            shot = screenshot(prefix_ + QStringLiteral("options-page%1").arg(page));
            QVERIFY(!shot.isNull());
            if (changed(previous, shot, pageArea) > 0.02)
                break;
        }
        QVERIFY2(changed(previous, shot, pageArea) > 0.02,
                 qPrintable(QStringLiteral("page %1 did not come to the front").arg(page)));
        previous = shot;
    }
    // "OK" at the bottom right closes the dialog.
    for (int attempt = 0; attempt < 3 && !findWindow(QStringLiteral("オプション"), 200).isEmpty();
         ++attempt) {
        click(options, QPoint(dialog.width() - 60, dialog.height() - 18));
        QElapsedTimer closing;
        closing.start();
        while (closing.elapsed() < 3000 && !findWindow(QStringLiteral("オプション"), 100).isEmpty())
            QTest::qWait(50);
    }
    QVERIFY2(findWindow(QStringLiteral("オプション"), 200).isEmpty(), "OK did not close the options dialog");
}

void TstLookE2e::boardFollowsADrag() {
    // Bare, the board moves itself with the mouse; under a window manager the
    // manager moves it. Either way it ends where the mouse took it.
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!board.isEmpty());
    const QRect before = geometry(board);
    const QPoint from = before.topLeft() + QPoint(300, 200);
    QVERIFY(dragPointer(from, from + QPoint(120, 60)));
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).topLeft(), before.topLeft() + QPoint(120, 60), 3000);
}

void TstLookE2e::placesKeptForTheNextStart() {
    // The exit stores both places; the next start (with the settings file
    // beside the program) puts the windows back exactly, frames included.
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!panel.isEmpty() && !board.isEmpty());
    const QRect panelBefore = frameGeometry(panel);
    const QPoint boardBefore = geometry(board).topLeft();
    QVERIFY(quit(program_));
    program_.start(copy_, {});
    QVERIFY(program_.waitForStarted());
    const QString panel2 = findWindow(QStringLiteral("集中操作盤"));
    const QString board2 = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!panel2.isEmpty() && !board2.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel2), panelBefore, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board2).topLeft(), boardBefore, 5000);
}

void TstLookE2e::cleanupTestCase() {
    if (program_.state() == QProcess::NotRunning)
        return;
    QVERIFY2(quit(program_, prefix_ + QStringLiteral("exit-question")),
             "the program did not end after the exit question was answered Yes");
    QCOMPARE(program_.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TstLookE2e)
#include "tst_look_e2e.moc"
