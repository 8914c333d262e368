// The program's windows as a window manager sees them (run bare and under
// openbox): the options dialog opens in one place, and folding the ticket
// preview puts the panel back where it stood.

#include "x11driver.h"

#include <QTemporaryDir>

using namespace k73::e2e;

namespace {

const QString kPanel = QStringLiteral("集中操作盤");

bool visible(const QString &window) {
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .contains(QLatin1String("IsViewable"));
}

// Asks a window to close (again while it stays: a window only just shown may
// not handle the request yet); true once it is gone.
bool closeWindow(const QString &window) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        requestClose(window);
        if (QTest::qWaitFor([&window] { return !visible(window); }, 500))
            return true;
    }
    return false;
}

// The panel's point local, clicked.
void clickAt(const QString &window, const QPoint &local) {
    click(window, local);
}

} // namespace

class TstWindowsE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void optionsDialogOpensInOnePlace();
    void foldingThePreviewPutsThePanelBack();
    void cleanup();

  private:
    // Starts a copy of the program in a fresh folder, with settings bytes
    // beside it when given; returns the control panel's window.
    QString start(const QByteArray &settings = {});
    bool managed() const { return !wm_.isEmpty(); }
    QString wm_;
    QProcess program_;
    std::unique_ptr<QTemporaryDir> home_;
};

void TstWindowsE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(inputAvailable());
    wm_ = windowManagerName();
}

QString TstWindowsE2e::start(const QByteArray &settings) {
    home_ = std::make_unique<QTemporaryDir>();
    if (!settings.isEmpty()) {
        QFile f(home_->filePath(QStringLiteral("K73.in4")));
        if (f.open(QIODevice::WriteOnly))
            f.write(settings);
    }
    startProgramCopy(program_, home_->path(), home_->path(), {}, QProcess::ForwardedChannels);
    if (!program_.waitForStarted())
        return {};
    return findWindow(kPanel);
}

void TstWindowsE2e::cleanup() {
    if (program_.state() != QProcess::NotRunning)
        quit(program_);
}

void TstWindowsE2e::optionsDialogOpensInOnePlace() {
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    QVERIFY2(answersPing(panel, 10000), "the panel does not answer");
    QList<QRect> places;
    for (int i = 0; i < 3; ++i) {
        clickAt(panel, QPoint(258, 160)); // 設定...
        const QString options = findWindow(QStringLiteral("オプション"));
        QVERIFY2(!options.isEmpty(), "options dialog not found");
        QVERIFY(answersPing(options, 10000));
        // Under a window manager the frame is reported once it is drawn.
        if (managed())
            QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(options) != geometry(options), 10000);
        places << frameGeometry(options);
        QVERIFY(closeWindow(options));
    }
    QCOMPARE(places[1], places[0]);
    QCOMPARE(places[2], places[0]);
}

void TstWindowsE2e::foldingThePreviewPutsThePanelBack() {
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QSize screen = screenSize();
    // Start-up puts the panel's frame at the screen's bottom-right corner.
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel).bottomRight(),
                              QPoint(screen.width() - 1, screen.height() - 1), 15000);
    const QRect folded = frameGeometry(panel);
    const QPoint toggle(340, 13); // ">>" / "<<"

    clickAt(panel, toggle);
    QTRY_VERIFY_WITH_TIMEOUT(geometry(panel).width() > 500, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(panel).right() <= screen.width() - 1, 10000);
    QVERIFY(frameGeometry(panel).left() < folded.left());
    clickAt(panel, toggle);
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel), folded, 10000);

    // Moved while unfolded, it stays where the operator put it.
    clickAt(panel, toggle);
    QTRY_VERIFY_WITH_TIMEOUT(geometry(panel).width() > 500, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(panel).right() <= screen.width() - 1, 10000);
    const QPoint moved = frameGeometry(panel).topLeft() - QPoint(100, 200);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), panel, QString::number(moved.x()), QString::number(moved.y())});
    QTRY_VERIFY_WITH_TIMEOUT((frameGeometry(panel).topLeft() - moved).manhattanLength() < 60, 10000);
    QVERIFY(answersPing(panel, 10000));
    const QPoint placed = frameGeometry(panel).topLeft();
    clickAt(panel, toggle);
    QTRY_VERIFY_WITH_TIMEOUT(geometry(panel).width() < 400, 10000);
    QVERIFY(answersPing(panel, 10000));
    QCOMPARE(frameGeometry(panel).topLeft(), placed);
}

QTEST_MAIN(TstWindowsE2e)
#include "tst_windows_e2e.moc"
