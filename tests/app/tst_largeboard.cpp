// The program's windows with a board of 30 fare displays: the route
// operations, the backlight, the display clear, the ticket-number auto display
// and the settings file reach every display, while the file stays the one the
// standard board writes (its twelve digit formats; displays 13 and up take
// display 1's).

#include "app/panelfixture.h"

#include <QTest>

using namespace k73;
using namespace k73::test;

namespace {

// The windows of the fixture are built with a board of n displays.
struct LargeBoard {
    explicit LargeBoard(int n) { setFirstUseBoardModel(BoardModel{n}); }
    ~LargeBoard() { setFirstUseBoardModel(BoardModel{}); }
};

QString shown(int display) {
    return form1().Degit[static_cast<size_t>(display)]->Value().toString();
}

QColor labelColour(int display) {
    return form1().lblSeiriNum[static_cast<size_t>(display)]->palette().color(QPalette::WindowText);
}

} // namespace

class TstLargeBoard : public QObject {
    Q_OBJECT
  private slots:
    void routeReachesEveryDisplay();
    void backlightClearAndLabelsReachEveryDisplay();
    void settingsFileKeepsTwelveFormats();
};

void TstLargeBoard::routeReachesEveryDisplay() {
    LargeBoard large(30);
    PanelFixture f;
    QCOMPARE(form1().displays(), 30);
    QCOMPARE(form1().size(), QSize(518, 393));
    f.writeRoute(1, simpleRoute(6));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("3"));
    QVERIFY(f.seam.messages.isEmpty());
    // Displays 1 and 2 keep the lamp test's 0, 3 to 30 show stop 3's fares.
    for (int d = 1; d <= 30; ++d)
        QCOMPARE(shown(d), d < 3 ? QStringLiteral("0") : QString::number(300 + d));
    frmCtl().Check2->setValue(1); // late night, from the next refresh
    frmCtl().StepStop(1);
    QCOMPARE(shown(30), QString::number(2 * 430));
    QCOMPARE(shown(13), QString::number(2 * 413));
    // An information number on display 12 still works; the options cannot
    // name a display beyond it.
    setOptions([](SettingsRecord &r) {
        r.DegitInfo.InfoSeiriOn = 1;
        r.DegitInfo.InfoSeiriPos = 11;
    });
    frmCtl().StepStop(1);
    QCOMPARE(shown(12), QStringLiteral("5"));
    QCOMPARE(shown(13), QString::number(2 * 513));
}

void TstLargeBoard::backlightClearAndLabelsReachEveryDisplay() {
    LargeBoard large(24);
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    FrmCtl &c = frmCtl();
    c.Option4[kBacklightOn1]->setValue(-1);
    c.Option4_Click(kBacklightOn1);
    // ON1's ticket-number colour, light green, on every label.
    for (int d = 1; d <= 24; ++d)
        QCOMPARE(labelColour(d), QColor(192, 255, 192));
    c.Option4[kBacklightOn2]->setValue(-1);
    c.Option4_Click(kBacklightOn2);
    QCOMPARE(labelColour(24), QColor(255, 192, 128));

    c.Check1->setValue(1); // 表示消去
    for (int d = 1; d <= 24; ++d)
        QVERIFY2(shown(d).isEmpty(), qPrintable(QString::number(d)));
    c.Check1->setValue(0);
    QCOMPARE(shown(24), QStringLiteral("124"));

    // The labels are numbered across all columns and hidden all together.
    QCOMPARE(form1().lblSeiriNum[24]->text(), QStringLiteral("２４"));
    for (int d = 1; d <= 24; ++d)
        QVERIFY(form1().lblSeiriNum[static_cast<size_t>(d)]->isVisibleTo(&form1()));
    setOptions([](SettingsRecord &r) { r.PanelInfo.UseSeiriNum = 0; });
    SetProp();
    for (int d = 1; d <= 24; ++d)
        QVERIFY(!form1().lblSeiriNum[static_cast<size_t>(d)]->isVisibleTo(&form1()));
}

void TstLargeBoard::settingsFileKeepsTwelveFormats() {
    LargeBoard large(18);
    PanelFixture f;
    SettingsRecord r = settingsWithoutFile();
    r.DirInfo.FareDataDir = f.dir.path();
    r.DirInfo.TapeDataDir = f.dir.path();
    r.DegitSet[0] = {1, 1, 1}; // display 1: shift, zero mode, fill zero
    r.DegitSet[11] = {0, 2, 0};
    writeTestFile(f.settingsFile(), encodeSettings(r));
    LoadIni();
    QVERIFY(f.seam.messages.isEmpty());
    const Form1 &board = form1();
    QCOMPARE(board.Degit[12]->ZeroMode(), int16_t(2));
    QCOMPARE(board.Degit[5]->ZeroMode(), int16_t(0));
    for (int d = 13; d <= 18; ++d) {
        const M_Degit *e = board.Degit[static_cast<size_t>(d)];
        QCOMPARE(e->Shift(), int16_t(1));
        QCOMPARE(e->ZeroMode(), int16_t(1));
        QCOMPARE(e->FillZero(), int16_t(1));
    }
    // The save writes the same file the standard board writes: twelve
    // entries, nothing for the further displays.
    const QByteArray before = encodeSettings(r);
    QVERIFY(SaveIni());
    const QByteArray saved = readTestFile(f.settingsFile());
    QCOMPARE(saved.size(), before.size());
    QCOMPARE(decodeSettings(saved).DegitSet, r.DegitSet);
}

QTEST_MAIN(TstLargeBoard)
#include "tst_largeboard.moc"
