// Starts the real program with a settings file that chooses the sample ticket
// with barcodes and leaves the preview pane open, resets route 12 with the
// keyboard and reads the ticket on the screen: the unfolded panel stays on
// the screen and the pane's barcodes carry the route and the stop.
// Screenshots go to <build>/screenshots.

#include "../ticket/barcodereader.h"
#include "x11driver.h"

#include "platform/appinfo.h"
#include "platform/twips.h"
#include "settings/settingsrecord.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace k73::e2e;

class TstTicketE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void showsTheChosenTicket();
    void cleanupTestCase();

  private:
    bool paneShows(const QString &panel, const QString &name, QStringList expected);
    QStringList lastCodes_;
    QProcess program_;
    QTemporaryDir home_;
};

void TstTicketE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(QFile::exists(kSamples + QStringLiteral("/12.hy3")));
    const QString ticket = kSamples + QStringLiteral("/tickets/barcode.4SP");
    QVERIFY(QFile::exists(ticket));

    // The settings a user leaves after choosing the sample on the options
    // page and opening the pane; the panel where start-up puts it, folded,
    // at the screen's bottom-right corner.
    const QSize screen = screenSize();
    k73::SettingsRecord r = k73::settingsWithoutFile();
    r.SeirikenInfo.UseSeiriPrev = 1;
    r.SeirikenInfo.SeiriPlgDir = ticket;
    r.CtrlDataInfo.PreviewOpen = 1;
    r.CtrlDataInfo.Left = (screen.width() - k73::kPanelClientWidth) * k73::kTwipsPerPixel;
    r.CtrlDataInfo.Top = (screen.height() - k73::kPanelClientHeight) * k73::kTwipsPerPixel;
    QFile settings(home_.filePath(QStringLiteral("K73.in4")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(k73::encodeSettings(r));
    settings.close();

    program_.setProcessEnvironment(programEnvironment(home_.path(), QStringLiteral("dummy")));
    program_.setWorkingDirectory(kSamples);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(programCopy(home_.path()), {});
    QVERIFY(program_.waitForStarted());
}

void TstTicketE2e::showsTheChosenTicket() {
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QRect screen(QPoint(0, 0), screenSize());
    // Under a window manager the panel is moved into place once its frame is
    // known, which a busy machine may take a while to report.
    QRect p;
    QTRY_VERIFY2_WITH_TIMEOUT((p = geometry(panel), screen.contains(p)),
                              "the unfolded panel leaves the screen", 10000);
    QCOMPARE(p.width(), 9000 / 15 - 6); // opened as it was left

    // 系統 12, 区間 1, リセット. The codes show once the lamp test is over.
    keys(panel, {QStringLiteral("r"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("s"),
                 QStringLiteral("1"), QStringLiteral("Return")});
    // Route 12 with direction flag 0, ticket number 1 of the first stop.
    QVERIFY2(paneShows(panel, QStringLiteral("ticket-01-route12-stop1"),
                       {QStringLiteral("Codabar A0120001A"), QStringLiteral("I2/5 00010120")}),
             qPrintable(lastCodes_.join(QStringLiteral(", "))));

    keys(panel, {QStringLiteral("Right")});
    QVERIFY2(paneShows(panel, QStringLiteral("ticket-02-route12-stop2"),
                       {QStringLiteral("Codabar A0120002A"), QStringLiteral("I2/5 00020120")}),
             qPrintable(lastCodes_.join(QStringLiteral(", "))));
}

// Waits until the preview pane (233 x 116 for this ticket, at 361,26 of the
// panel) carries exactly these codes; keeps the last screenshot under name.
bool TstTicketE2e::paneShows(const QString &panel, const QString &name, QStringList expected) {
    expected.sort();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        const QRect p = geometry(panel);
        const QImage shot = screenshot(name);
        if (!shot.isNull()) {
            const QImage pane = shot.copy(QRect(p.topLeft() + QPoint(361, 26), QSize(233, 116)));
            pane.save(shotsFolder() + QStringLiteral("/") + name + QStringLiteral("-pane.png"));
            lastCodes_.clear();
            for (const k73::test::Decoded &d : k73::test::decodeBarcodes(pane))
                lastCodes_ << d.type + QLatin1Char(' ') + d.data;
            lastCodes_.sort();
            if (lastCodes_ == expected)
                return true;
        }
        QTest::qWait(100);
    }
    return false;
}

void TstTicketE2e::cleanupTestCase() {
    if (program_.state() == QProcess::NotRunning)
        return;
    QVERIFY2(quit(program_), "the program did not end after the exit question was answered Yes");
    QCOMPARE(program_.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TstTicketE2e)
#include "tst_ticket_e2e.moc"
