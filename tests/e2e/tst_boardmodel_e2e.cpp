// The real program under X with a board of 30 fare displays chosen on the
// command line: the taller board, its lamp test reaching the last row, the
// choice kept for the next start, and a number that names no board refused.

#include "x11driver.h"

#include <QTemporaryDir>

using namespace k73::e2e;

namespace {

// Lit pixels of the fare displays of the board's fifth row.
int litLastRow(const QImage &shot, const QRect &board) {
    return litFarePixels(shot, board, 244, 273);
}

} // namespace

class TstBoardModelE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void thirtyDisplaysKeptForTheNextStart();
    void unknownBoardRefused();
};

void TstBoardModelE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(QFile::exists(kBinary));
}

void TstBoardModelE2e::thirtyDisplaysKeptForTheNextStart() {
    QTemporaryDir folder, home;
    {
        QProcess program;
        startProgramCopy(program, folder.path(), home.path(),
                         {QStringLiteral("--board"), QStringLiteral("30")}, QProcess::ForwardedChannels);
        QVERIFY(program.waitForStarted());
        const QString panel = findWindow(QStringLiteral("集中操作盤"));
        const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
        QVERIFY(!panel.isEmpty() && !board.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(518, 393), 10000);
        const QRect b = geometry(board);
        QCOMPARE(litLastRow(screenshot(QStringLiteral("boardmodel-01-start")), b), 0);
        // Route 1 from section 1: the lamp test lights the fifth row too.
        keys(panel, {QStringLiteral("r"), QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("1"),
                     QStringLiteral("Return")});
        int lit = 0;
        QImage lamp;
        QTRY_VERIFY2_WITH_TIMEOUT((lit = litLastRow(lamp = grabScreen(), b)) > 1000,
                                  qPrintable(QStringLiteral("the last row lit %1 pixels").arg(lit)), 15000);
        keepShot(lamp, QStringLiteral("boardmodel-02-lamp-test"));
        QVERIFY(quit(program));
    }
    // The next start without options keeps the choice; --board 12 goes back.
    for (const auto &[args, height] :
         {std::pair{QStringList(), 393},
          std::pair{QStringList{QStringLiteral("--board"), QStringLiteral("12")}, 240},
          std::pair{QStringList(), 240}}) {
        QProcess program;
        startProgramCopy(program, folder.path(), home.path(), args, QProcess::ForwardedChannels);
        QVERIFY(program.waitForStarted());
        const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
        QVERIFY(!board.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(518, height), 10000);
        QVERIFY(quit(program));
    }
}

void TstBoardModelE2e::unknownBoardRefused() {
    QTemporaryDir folder, home;
    QProcess program;
    startProgramCopy(program, folder.path(), home.path(), {QStringLiteral("--board"), QStringLiteral("20")},
                     QProcess::SeparateChannels);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(program.readAllStandardError().contains(
                 "--board takes the number of fare displays: 12, 18, 24 or 30"),
             "no message");
}

QTEST_MAIN(TstBoardModelE2e)
#include "tst_boardmodel_e2e.moc"
