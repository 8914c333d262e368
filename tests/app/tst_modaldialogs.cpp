// The options dialog opened by "設定...": both windows are disabled while it
// is open, "OK", Esc and the window frame all apply the options, and the stop
// name starts again after it closes. The dialog is run through the seam, which
// answers it here.

#include "panelfixture.h"

#include <QTest>

using namespace k73;
using namespace k73::test;

class TstModalDialogs : public QObject {
    Q_OBJECT
  private slots:
    void optionsDialog_data();
    void optionsDialog();
    void everyCloseLeavesTheSameBoard();
};

namespace {

// How the operator closes the options dialog.
enum class Close { Ok, Escape, Frame };

void closeDialog(QDialog *dialog, Close how) {
    switch (how) {
    case Close::Ok: frmOption().Command4_Click(); break;
    case Close::Escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
    case Close::Frame: dialog->close(); break;
    }
}

// What the board shows and what the options are after a close.
struct After {
    QImage board;
    QList<bool> labelsShown;
    SettingsRecord options; // without the folders, which are each test's own
    bool dialogAgrees = false;
};

} // namespace

void TstModalDialogs::optionsDialog_data() {
    QTest::addColumn<int>("close");
    QTest::addColumn<bool>("routeLoaded");
    QTest::newRow("OK after a reset") << int(Close::Ok) << true;
    QTest::newRow("Esc after a reset") << int(Close::Escape) << true;
    QTest::newRow("window frame after a reset") << int(Close::Frame) << true;
    QTest::newRow("OK before any route") << int(Close::Ok) << false;
}

void TstModalDialogs::optionsDialog() {
    QFETCH(int, close);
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
        dialog->show();
        opt.Check1->setValue(0); // hide the ticket-number labels
        closeDialog(dialog, static_cast<Close>(close));
        return dialog->result();
    });
    frmCtl().Command4_Click();

    QCOMPARE(f.seam.modalDialogs, QStringList{QStringLiteral("オプション")});
    QVERIFY(!boardEnabled);
    QVERIFY(!panelEnabled);
    QVERIFY(!frmOption().isVisible());
    QVERIFY(form1().isEnabled());
    QVERIFY(frmCtl().isEnabled());
    // Every way of closing applies the options at once.
    QVERIFY(!form1().lblSeiriNum[1]->isVisibleTo(&form1()));
    QCOMPARE(appOptions().record().PanelInfo.UseSeiriNum, int16_t(0));
    QCOMPARE(form1().ChimeiCtl->chimeiText(), routeLoaded ? QStringLiteral("停留所2") : QString());
}

// Esc and the window frame close the dialog as "OK" does: the same edits leave
// the same board and the same options, and the dialog shows what the board does.
void TstModalDialogs::everyCloseLeavesTheSameBoard() {
    auto run = [](Close how) {
        PanelFixture f;
        f.writeRoute(3, simpleRoute(4));
        f.resetWithKeypad(QStringLiteral("3"), QStringLiteral("2"));
        f.seam.nextModalDialogs.enqueue([how](QDialog *dialog) {
            FrmOption &opt = frmOption();
            dialog->show();
            opt.Combo2->setListIndex(4);             // "無 券", 1, 2 ...
            opt.Check2->setValue(1);                 // leading zeros
            opt.Command5[0]->setBackColor(0x0000FF); // red numbers, backlight OFF
            opt.Command8[2]->setBackColor(0x00FF00); // green segments
            opt.Check3[2]->setValue(1);              // the route number on display 1
            opt.Combo4[2]->setListIndex(0);
            opt.txtSelectSound[FrmOption::kSndStep]->setText(QStringLiteral("step.wav"));
            closeDialog(dialog, how);
            return dialog->result();
        });
        frmCtl().Command4_Click();
        // A step reads the options too.
        frmCtl().StepStop(1);
        After a;
        a.board = form1().grab().toImage();
        for (int i = 1; i <= 12; ++i)
            a.labelsShown << form1().lblSeiriNum[static_cast<size_t>(i)]->isVisibleTo(&form1());
        a.options = appOptions().record();
        a.dialogAgrees = sameOptions(frmOption().storeOptions(), a.options);
        a.options.DirInfo = {};
        return a;
    };
    const After ok = run(Close::Ok);
    QCOMPARE(ok.options.SoundInfo.SndStep, QStringLiteral("step.wav"));
    QCOMPARE(ok.options.PanelInfo.SeiriNumStyle, int16_t(4));
    QCOMPARE(ok.options.DegitInfo.InfoRouteOn, int16_t(1));
    QVERIFY(ok.dialogAgrees);
    for (Close how : {Close::Escape, Close::Frame}) {
        const After other = run(how);
        QVERIFY(sameOptions(other.options, ok.options));
        QVERIFY(other.dialogAgrees);
        QCOMPARE(other.labelsShown, ok.labelsShown);
        QCOMPARE(other.board, ok.board);
    }
}

QTEST_MAIN(TstModalDialogs)
#include "tst_modaldialogs.moc"
