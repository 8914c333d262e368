// The options dialog opened by "設定...": both windows are disabled while it
// is open, "OK" applies the options, and the stop name starts again after it
// closes. The dialog is run through the seam, which answers it here.

#include "panelfixture.h"

#include <QTest>

using namespace k73;
using namespace k73::test;

class TstModalDialogs : public QObject {
    Q_OBJECT
  private slots:
    void optionsDialog_data();
    void optionsDialog();
};

void TstModalDialogs::optionsDialog_data() {
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<bool>("routeLoaded");
    QTest::newRow("OK after a reset") << true << true;
    QTest::newRow("closed unchanged after a reset") << false << true;
    QTest::newRow("OK before any route") << true << false;
}

void TstModalDialogs::optionsDialog() {
    QFETCH(bool, pressOk);
    QFETCH(bool, routeLoaded);
    PanelFixture f;
    if (routeLoaded) {
        f.writeRoute(3, simpleRoute(4));
        f.resetWithKeypad(QStringLiteral("3"), QStringLiteral("2"));
        QCOMPARE(form1().ChimeiCtl->chimeiText(), QStringLiteral("停留所2"));
    }
    // Something else on the stop-name display, to see it set again.
    form1().ChimeiCtl->SetChimei(QStringLiteral("他"));

    bool boardEnabled = true, panelEnabled = true;
    f.seam.nextModalDialogs.enqueue([&](QDialog *dialog) {
        boardEnabled = form1().isEnabled();
        panelEnabled = frmCtl().isEnabled();
        FrmOption &opt = frmOption();
        if (dialog != &opt)
            return int(QDialog::Rejected);
        opt.Check1->setValue(0); // hide the ticket-number labels
        if (!pressOk)
            return int(QDialog::Rejected);
        opt.Command4_Click();
        return int(QDialog::Accepted);
    });
    frmCtl().Command4_Click();

    QCOMPARE(f.seam.modalDialogs, QStringList{QStringLiteral("オプション")});
    QVERIFY(!boardEnabled);
    QVERIFY(!panelEnabled);
    QVERIFY(form1().isEnabled());
    QVERIFY(frmCtl().isEnabled());
    // "OK" applies the options at once; closing otherwise applies nothing.
    QCOMPARE(form1().lblSeiriNum[1]->isVisibleTo(&form1()), !pressOk);
    QCOMPARE(form1().ChimeiCtl->chimeiText(), routeLoaded ? QStringLiteral("停留所2") : QString());
}

QTEST_MAIN(TstModalDialogs)
#include "tst_modaldialogs.moc"
