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
    program.setProcessEnvironment(programEnvironment(home.path(), QStringLiteral("dummy")));
    program.setWorkingDirectory(kSamples);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(programCopy(folder.path()), {QStringLiteral("--zoom"), QStringLiteral("2")});
    QVERIFY(program.waitForStarted());
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!board.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(1036, 480), 10000);
    screenshot(QStringLiteral("remote-04-zoom2"));
    // Ctrl+minus on the board, then Ctrl+plus twice.
    keys(board, {QStringLiteral("ctrl+minus")});
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(518, 240), 5000);
    keys(board, {QStringLiteral("ctrl+plus"), QStringLiteral("ctrl+plus")});
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).size(), QSize(1554, 720), 5000);
    QVERIFY(quit(program));
    // The zoom is the user's: the next start without options keeps it.
    QDirIterator found(home.path(), {QStringLiteral("display.ini")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(found.hasNext());
    QFile settings(found.next());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains("Zoom=3"));
}

QTEST_MAIN(TstZoomE2e)
#include "tst_zoom_e2e.moc"
