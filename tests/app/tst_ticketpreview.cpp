// The numbered-ticket preview with its windows: choosing, refusing and
// clearing a plug-in on the options page, the plug-in named by the settings,
// the capability lines, the ticket drawn at every refresh with the date the
// options choose (across midnight), folding the pane and copying it.

#include "panelfixture.h"

#include "app/settingstransfer.h"
#include "settings/settingsrecord.h"
#include "ticket/ticketplugin.h"

#include <QPainter>
#include <QScreen>
#include <QTest>

Q_DECLARE_METATYPE(k73::PlgInfo)

using namespace k73;
using namespace k73::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSamples = QStringLiteral(K73_SOURCE_DIR "/data/sample/tickets/");

// A ticket that prints every value it is handed, so that a picture shows
// whether each argument arrived.
const QByteArray kEverything = R"({
  "format": "K73 ticket description", "version": 1,
  "preview": {"width": 3300, "height": 1395},
  "prints": {"date": 1, "time": 1, "routeNumber": 1, "stopName": 1, "barcode": 0},
  "companies": ["東社", "西社"],
  "draw": [
    {"type": "text", "x": 2, "y": 2, "w": 216, "h": 20, "text": "{stop}", "size": 14},
    {"type": "text", "x": 2, "y": 24, "w": 216, "h": 20, "text": "{date} {time}", "size": 14},
    {"type": "text", "x": 2, "y": 46, "w": 216, "h": 20, "text": "{route}/{ticket}/{row}", "size": 14},
    {"type": "text", "x": 2, "y": 68, "w": 216, "h": 20, "text": "[{company}]", "size": 14}
  ]})";

// The ticket that the plug-in draws for these values, on a white pane.
QImage expectedTicket(const QString &plugin, const QString &stop, const QString &date, const QString &time,
                      int route, int seiriNo, int row, int company) {
    QImage img(frmCtl().picSeirikenPrev->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Kvx4_DrawSeiriken(plugin, p, stop, date, time, route, static_cast<int16_t>(seiriNo),
                      static_cast<int16_t>(row), company);
    return img;
}

QImage pane() {
    return frmCtl().picSeirikenPrev->image().convertToFormat(QImage::Format_RGB32);
}

bool allWhite(const QImage &img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != QColor(Qt::white).rgb())
                return false;
    return true;
}

// The ticket that prints everything, with one part of it changed, written
// into the fixture's folder.
QString everythingWith(PanelFixture &f, const QString &name, const QByteArray &from, const QByteArray &to) {
    return writeTestFile(f.dir.filePath(name), QByteArray(kEverything).replace(from, to));
}

// Chooses the plug-in on the options page, switches the preview on and
// presses "OK".
void usePlugin(PanelFixture &f, const QString &plugin) {
    f.seam.nextFiles << plugin;
    frmOption().Command1_Click();
    frmOption().chkUseSeiriPrev->setValue(1);
    frmOption().Command4_Click();
}

PlgInfo info(int barcode, int mode, int corp) {
    PlgInfo i;
    i.CanDate = 1;
    i.CanTime = 0;
    i.CanRouteNo = 1;
    i.CanStopName = 0;
    i.CanBarcode = barcode;
    i.BarcodeCount = 3;
    i.MaxRouteNo = 250;
    i.BarcodeMode = mode;
    i.StopRangeFrom = 2;
    i.StopRangeTo = 90;
    i.CorpCount = corp;
    return i;
}

} // namespace

class TstTicketPreview : public QObject {
    Q_OBJECT
  private slots:
    void capabilityLines_data();
    void capabilityLines();
    void chooseThenRefuse();
    void cancelChangesNothing();
    void clearKeepsCompaniesAndSize();
    void settingsLoadShowsThePlugin();
    void keyGivenTwiceRefusedWhenChosenKeptFromSettings();
    void drawsEveryArgument();
    void companyStartsUnchosenUnlessChosenBefore();
    void datesAcrossMidnight_data();
    void datesAcrossMidnight();
    void datePartsWhateverTheChoice();
    void previewOffLeavesThePaneWhite();
    void foldAndUnfoldStayOnScreen();
    void copyPutsThePaneOnTheClipboard();
};

void TstTicketPreview::capabilityLines_data() {
    QTest::addColumn<PlgInfo>("plg");
    QTest::addColumn<QStringList>("lines");
    const QStringList head{u"日付の印字 ---> 可能"_s, u"時刻の印字 ---> 不可"_s,
                           u"系統番号の印字 ---> 可能"_s, u"停名の印字 ---> 不可"_s};
    QTest::newRow("no barcodes, no companies")
        << info(0, 1, 0) << head + QStringList{u"バーコード印字 ---> 不可"_s, u"社名切り替え:---> 不可"_s};
    QTest::newRow("barcodes numbered through, companies")
        << info(1, 1, 2)
        << head + QStringList{u"バーコード印字 ---> 可能"_s,       u"バーコード本数 ---> 3"_s,
                              u"バーコード系統方式 ---> 連番式"_s, u"設定可能な系統範囲 ---> 1 ～ 250"_s,
                              u"停留所認識範囲 ---> 2 ～ 90"_s,    u"社名切り替え:---> 可能"_s};
    QTest::newRow("route and direction flag, no companies")
        << info(1, 0, 0)
        << head + QStringList{u"バーコード印字 ---> 可能"_s,
                              u"バーコード本数 ---> 3"_s,
                              u"バーコード系統方式 ---> 系統番号＋往復フラグ"_s,
                              u"設定可能な系統範囲 ---> 1 ～ 250"_s,
                              u"停留所認識範囲 ---> 2 ～ 90"_s,
                              u"社名切り替え:---> 不可"_s};
}

void TstTicketPreview::capabilityLines() {
    QFETCH(PlgInfo, plg);
    QFETCH(QStringList, lines);
    QCOMPARE(plgInfoLines(plg), lines);
}

void TstTicketPreview::chooseThenRefuse() {
    PanelFixture f;
    FrmOption &o = frmOption();
    FrmCtl &c = frmCtl();
    const QString good = kSamples + u"barcode.4SP"_s;
    f.seam.nextFiles << good;
    o.Command1_Click();
    QCOMPARE(f.seam.fileTitles.last(), u"プラグインの選択"_s);
    QCOMPARE(f.seam.fileFilters.last().size(), 1);
    QCOMPARE(f.seam.fileFilters.last()[0].description, u"整理券プラグイン(*.4SP)"_s);
    QCOMPARE(f.seam.fileFilters.last()[0].pattern, u"*.4SP"_s);
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(o.txtSeiriPlgDir->text(), good);
    QCOMPARE(o.List1->count(), 10);
    QVERIFY(o.txtPlginComment->toPlainText().startsWith(u"運賃精算機用"_s));
    QCOMPARE(c.Combo1->count(), 2);
    QCOMPARE(c.Combo1->itemText(1), u"やまなみバス"_s);
    QCOMPARE(c.picSeirikenPrev->size(), QSize(233, 116));
    QVERIFY(c.Combo1->y() >= c.picSeirikenPrev->geometry().bottom()); // the list stays beneath the pane

    // A file that is no plug-in: the message, the good plug-in's page kept,
    // the company list emptied.
    const QString bad = writeTestFile(f.dir.filePath(u"native.4SP"_s), QByteArray("MZ\x90\0\3\0\0\0", 8));
    f.seam.nextFiles << bad;
    o.Command1_Click();
    QCOMPARE(f.seam.messages.size(), 1);
    QCOMPARE(f.seam.messages[0].text, u"指定したファイルはプラグインでないか、内容が不正です"_s);
    QCOMPARE(f.seam.messages[0].title, u"プラグインロードエラー"_s);
    QCOMPARE(f.seam.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(f.seam.messages[0].buttons, MsgButtons::Ok);
    QCOMPARE(o.txtSeiriPlgDir->text(), good);
    QCOMPARE(o.List1->count(), 10);
    QVERIFY(o.txtPlginComment->toPlainText().startsWith(u"運賃精算機用"_s));
    QCOMPARE(c.Combo1->count(), 0);

    // Another good one replaces the page, and its size the pane's.
    f.seam.nextFiles << kSamples + u"plain.4SP"_s;
    o.Command1_Click();
    QCOMPARE(o.List1->count(), 6);
    QCOMPARE(o.List1->item(5)->text(), u"社名切り替え:---> 不可"_s);
    QCOMPARE(c.Combo1->count(), 0);
    QCOMPARE(c.picSeirikenPrev->size(), QSize(220, 93));
}

void TstTicketPreview::cancelChangesNothing() {
    PanelFixture f;
    FrmOption &o = frmOption();
    f.seam.nextFiles << kSamples + u"barcode.4SP"_s;
    o.Command1_Click();
    o.Command1_Click(); // cancelled
    QVERIFY(f.seam.messages.isEmpty());
    QCOMPARE(o.txtSeiriPlgDir->text(), kSamples + u"barcode.4SP"_s);
    QCOMPARE(o.List1->count(), 10);
    QCOMPARE(frmCtl().Combo1->count(), 2);
}

void TstTicketPreview::clearKeepsCompaniesAndSize() {
    PanelFixture f;
    FrmOption &o = frmOption();
    f.seam.nextFiles << kSamples + u"barcode.4SP"_s;
    o.Command1_Click();
    o.Command11_Click();
    QCOMPARE(o.txtSeiriPlgDir->text(), QString());
    QCOMPARE(o.List1->count(), 0);
    QCOMPARE(o.txtPlginComment->toPlainText(), QString());
    QCOMPARE(frmCtl().Combo1->count(), 2);
    QCOMPARE(frmCtl().picSeirikenPrev->size(), QSize(233, 116));
}

void TstTicketPreview::settingsLoadShowsThePlugin() {
    PanelFixture f;
    FrmOption &o = frmOption();
    SettingsRecord r;
    GetOptionInfo(r);
    r.SeirikenInfo.UseSeiriPrev = 1;
    r.SeirikenInfo.SeiriPlgDir = kSamples + u"timeroute.4SP"_s;
    SetOptionInfo(r);
    QCOMPARE(o.txtSeiriPlgDir->text(), kSamples + u"timeroute.4SP"_s);
    QCOMPARE(o.List1->count(), 6);
    QCOMPARE(o.List1->item(1)->text(), u"時刻の印字 ---> 可能"_s);
    QVERIFY(o.txtPlginComment->toPlainText().startsWith(u"系統番号と乗車時刻"_s));

    // A stored path that is no longer a plug-in: the path stays, the page is
    // empty and no message is shown.
    o.Command11_Click();
    r.SeirikenInfo.SeiriPlgDir = f.dir.filePath(u"gone.4SP"_s);
    SetOptionInfo(r);
    QCOMPARE(o.txtSeiriPlgDir->text(), f.dir.filePath(u"gone.4SP"_s));
    QCOMPARE(o.List1->count(), 0);
    QVERIFY(f.seam.messages.isEmpty());
}

// A description with a key given twice is refused when chosen on the page;
// named by the settings file (chosen before the check existed) it still
// loads, the last key winning.
void TstTicketPreview::keyGivenTwiceRefusedWhenChosenKeptFromSettings() {
    PanelFixture f;
    FrmOption &o = frmOption();
    const QString plugin = everythingWith(f, u"twice.4SP"_s, "\"width\": 3300, \"height\": 1395",
                                          "\"width\": 3300, \"height\": 1395, \"width\": 3000");
    f.seam.nextFiles << plugin;
    o.Command1_Click();
    QCOMPARE(f.seam.messages.size(), 1);
    QCOMPARE(f.seam.messages[0].text, u"指定したファイルはプラグインでないか、内容が不正です"_s);
    QCOMPARE(o.txtSeiriPlgDir->text(), QString());
    QCOMPARE(o.List1->count(), 0);

    SettingsRecord r;
    GetOptionInfo(r);
    r.SeirikenInfo.UseSeiriPrev = 1;
    r.SeirikenInfo.SeiriPlgDir = plugin;
    SetOptionInfo(r);
    QCOMPARE(f.seam.messages.size(), 1);
    QCOMPARE(o.txtSeiriPlgDir->text(), plugin);
    QCOMPARE(o.List1->count(), 6);
    QCOMPARE(frmCtl().picSeirikenPrev->width(), 3000 / 15);
}

void TstTicketPreview::drawsEveryArgument() {
    PanelFixture f;
    FrmCtl &c = frmCtl();
    const QString plugin = writeTestFile(f.dir.filePath(u"all.4SP"_s), kEverything);
    usePlugin(f, plugin);
    f.writeRoute(12, simpleRoute(6));
    f.seam.clock = QDateTime(QDate(2026, 12, 18), QTime(7, 5, 9));
    c.Combo1->setListIndex(0);
    f.resetWithKeypad(u"012"_s, u"3"_s); // the lamp test waits 3 s
    // Row 3: stop "停留所3", ticket number 3; the first company chosen.
    QCOMPARE(pane(), expectedTicket(plugin, u"停留所3"_s, u"12-18-2026"_s, u"07:05:12"_s, 12, 3, 3, 0));
    c.Combo1->setListIndex(-1);
    f.seam.advance(2000);
    c.StepStop(1);
    QCOMPARE(pane(), expectedTicket(plugin, u"停留所4"_s, u"12-18-2026"_s, u"07:05:14"_s, 12, 4, 4, -1));
    QVERIFY(pane() != expectedTicket(plugin, u"停留所4"_s, u"12-18-2026"_s, u"07:05:14"_s, 12, 4, 4, 0));
}

void TstTicketPreview::datesAcrossMidnight_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("today at every refresh") << 0 << u"12-31-2026"_s << u"01-01-2027"_s;
    QTest::newRow("the date of the route setting") << 1 << u"12-31-2026"_s << u"12-31-2026"_s;
    QTest::newRow("the fixed date") << 2 << u"2009/04/01"_s << u"2009/04/01"_s;
}

void TstTicketPreview::datesAcrossMidnight() {
    QFETCH(int, choice);
    QFETCH(QString, before);
    QFETCH(QString, after);
    PanelFixture f;
    FrmOption &o = frmOption();
    const QString plugin = writeTestFile(f.dir.filePath(u"all.4SP"_s), kEverything);
    usePlugin(f, plugin);
    o.Option4[static_cast<size_t>(choice)]->setValue(-1);
    o.Label10->setText(u"2009/04/01"_s);
    o.Command4_Click();
    f.writeRoute(7, simpleRoute(4));
    f.seam.clock = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 54));
    f.resetWithKeypad(u"7"_s, u"1"_s); // the lamp test waits 3 s
    QCOMPARE(pane(), expectedTicket(plugin, u"停留所1"_s, before, u"23:59:57"_s, 7, 1, 1, -1));
    f.seam.advance(5000);
    frmCtl().StepStop(1);
    QCOMPARE(pane(), expectedTicket(plugin, u"停留所2"_s, after, u"00:00:02"_s, 7, 2, 2, -1));
}

// A ticket that prints its date from the date's parts looks the same whether
// the date is today's (month-day-year), the route setting's or the fixed one
// (year/month/day).
// The company list starts with nothing chosen, so the ticket gets -1, unless
// this user chose a company for this description before: that choice is kept
// per user outside the settings file and comes back at the next start (and
// when the description is chosen again). Delete goes back to no company.
void TstTicketPreview::companyStartsUnchosenUnlessChosenBefore() {
    QTemporaryDir user;
    const QString choices = user.filePath(u"tickets.ini"_s);
    QTemporaryDir place;
    const QString plugin = writeTestFile(place.filePath(u"all.4SP"_s), kEverything);
    const QString other = writeTestFile(place.filePath(u"other.4SP"_s), kEverything);
    {
        PanelFixture f;
        setCompanyChoicesPath(choices);
        FrmCtl &c = frmCtl();
        usePlugin(f, plugin);
        QCOMPARE(c.Combo1->count(), 2);
        QCOMPARE(c.Combo1->listIndex(), -1);
        QCOMPARE(c.Combo1->placeholderText(), u"（社名なし）"_s);
        f.writeRoute(5, simpleRoute(3));
        f.resetWithKeypad(u"5"_s, u"1"_s);
        QCOMPARE(pane(), expectedTicket(plugin, u"停留所1"_s, u"12-18-2026"_s, u"09:00:03"_s, 5, 1, 1, -1));
        // The user chooses 西社: kept for this description only.
        c.Combo1->setListIndex(1);
        emit c.Combo1->activated(1);
        QVERIFY(QFile::exists(choices));
        QCOMPARE(rememberedCompany(plugin), u"西社"_s);
        QCOMPARE(rememberedCompany(other), QString());
        // Chosen again on the options page: the user's company again.
        f.seam.nextFiles << plugin;
        frmOption().Command1_Click();
        QCOMPARE(c.Combo1->listIndex(), 1);
        // Another description starts unchosen.
        f.seam.nextFiles << other;
        frmOption().Command1_Click();
        QCOMPARE(c.Combo1->listIndex(), -1);
        f.seam.nextFiles << plugin;
        frmOption().Command1_Click();
        // The exit writes the settings file: the company is not in it.
        QVERIFY(SaveIni());
        QFile in4(f.settingsFile());
        QVERIFY(in4.open(QIODevice::ReadOnly));
        QVERIFY(!in4.readAll().contains(toCp932(u"西社"_s)));
    }
    {
        // The next start, with the settings naming the description.
        PanelFixture f;
        setCompanyChoicesPath(choices);
        SettingsRecord r;
        GetOptionInfo(r);
        r.SeirikenInfo.UseSeiriPrev = 1;
        r.SeirikenInfo.SeiriPlgDir = plugin;
        SetOptionInfo(r);
        FrmCtl &c = frmCtl();
        QCOMPARE(c.Combo1->listIndex(), 1);
        // Delete on the list: no company, remembered as such.
        c.Combo1->setFocus();
        QTest::keyClick(c.Combo1, Qt::Key_Delete);
        QCOMPARE(c.Combo1->listIndex(), -1);
        QCOMPARE(rememberedCompany(plugin), QString());
    }
    {
        // Another user (another choices file) starts unchosen.
        PanelFixture f;
        setCompanyChoicesPath(choices);
        rememberCompany(plugin, u"西社"_s);
        setCompanyChoicesPath(user.filePath(u"someone-else.ini"_s));
        usePlugin(f, plugin);
        QCOMPARE(frmCtl().Combo1->listIndex(), -1);
        // A remembered company the description no longer offers: none.
        setCompanyChoicesPath(choices);
        rememberCompany(plugin, u"北社"_s);
        usePlugin(f, plugin);
        QCOMPARE(frmCtl().Combo1->listIndex(), -1);
    }
}

void TstTicketPreview::datePartsWhateverTheChoice() {
    PanelFixture f;
    FrmOption &o = frmOption();
    const QString plugin = everythingWith(f, u"parts.4SP"_s, "{date} {time}",
                                          "{era}{eraYear}年{month}月{day}日 {hour}時{minute:2}分");
    usePlugin(f, plugin);
    o.Label10->setText(u"2026/12/18"_s);
    o.Command4_Click();
    f.writeRoute(7, simpleRoute(4));
    f.seam.clock = QDateTime(QDate(2026, 12, 18), QTime(9, 4, 57));
    const int company = frmCtl().Combo1->listIndex();
    const QImage expected =
        expectedTicket(plugin, u"停留所1"_s, u"2026/12/18"_s, u"09:05:00"_s, 7, 1, 1, company);
    QCOMPARE(expected,
             expectedTicket(plugin, u"停留所1"_s, u"12-18-2026"_s, u"09:05:00"_s, 7, 1, 1, company));
    for (size_t choice : {FrmOption::kDatePrint, FrmOption::kDateRoute, FrmOption::kDateFixed}) {
        o.Option4[choice]->setValue(-1);
        o.Command4_Click();
        f.seam.clock = QDateTime(QDate(2026, 12, 18), QTime(9, 4, 57));
        f.resetWithKeypad(u"7"_s, u"1"_s); // the lamp test waits 3 s
        QCOMPARE(pane(), expected);
    }
}

void TstTicketPreview::previewOffLeavesThePaneWhite() {
    PanelFixture f;
    FrmOption &o = frmOption();
    usePlugin(f, kSamples + u"plain.4SP"_s);
    f.writeRoute(3, simpleRoute(4));
    f.resetWithKeypad(u"3"_s, u"1"_s);
    QVERIFY(!allWhite(pane()));
    o.chkUseSeiriPrev->setValue(0);
    o.Command4_Click();
    frmCtl().StepStop(1);
    QVERIFY(allWhite(pane()));
    // With the preview on but the plug-in cleared, nothing is drawn either.
    o.chkUseSeiriPrev->setValue(1);
    o.Command11_Click();
    o.Command4_Click();
    frmCtl().StepStop(1);
    QVERIFY(allWhite(pane()));
}

void TstTicketPreview::foldAndUnfoldStayOnScreen() {
    PanelFixture f;
    FrmCtl &c = frmCtl();
    const QRect screen = c.screen()->geometry();
    const int folded = c.width();
    c.Check4->setValue(1);
    QCOMPARE(c.Check4->text(), u"<<"_s);
    QCOMPARE(c.Check4->toolTip(), u"整理券プレビューを隠します"_s);
    QCOMPARE(c.width(), 9000 / 15 - 6);
    QVERIFY(c.picSeirikenPrev->isVisible());
    // Start-up put the panel at the screen's bottom-right corner: unfolded,
    // it moved left to stay inside.
    QVERIFY2(screen.contains(c.frameGeometry()),
             qPrintable(u"%1,%2 %3x%4"_s.arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height())));
    QCOMPARE(c.frameGeometry().right(), screen.right());
    c.Check4->setValue(0);
    QCOMPARE(c.Check4->text(), u">>"_s);
    QCOMPARE(c.Check4->toolTip(), u"整理券プレビューを開きます"_s);
    QCOMPARE(c.width(), folded);
    QVERIFY(screen.contains(c.frameGeometry()));
}

void TstTicketPreview::copyPutsThePaneOnTheClipboard() {
    PanelFixture f;
    FrmCtl &c = frmCtl();
    usePlugin(f, kSamples + u"plain.4SP"_s);
    f.writeRoute(3, simpleRoute(4));
    f.resetWithKeypad(u"3"_s, u"2"_s);
    QCOMPARE(c.MnuHide->actions().size(), 1);
    QCOMPARE(c.MnuHide->actions()[0]->text(), u"コピー(&C)"_s);
    c.MnuHideCopy->trigger();
    QCOMPARE(f.seam.clipboard.size(), 1);
    QCOMPARE(f.seam.clipboard[0].convertToFormat(QImage::Format_RGB32), pane());
    QVERIFY(!allWhite(f.seam.clipboard[0]));
    // A left click on the pane opens nothing; a right click opens the menu.
    c.Check4->setValue(1);
    QTest::mouseClick(c.picSeirikenPrev, Qt::LeftButton);
    QVERIFY(!c.MnuHide->isVisible());
    QTest::mouseClick(c.picSeirikenPrev, Qt::RightButton);
    QTRY_VERIFY(c.MnuHide->isVisible());
    c.MnuHide->hide();
}

QTEST_MAIN(TstTicketPreview)
#include "tst_ticketpreview.moc"
