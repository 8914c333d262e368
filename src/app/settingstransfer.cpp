#include "app/settingstransfer.h"

#include "app/frmctl.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/mdegit.h"
#include "platform/failure.h"
#include "platform/screenplace.h"
#include "platform/twips.h"
#include "settings/frmoption.h"
#include "settings/settingsrecord.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace k73 {
namespace {

// A stored 32-bit scroll value back in the scroll bar's 16 bits.
int16_t narrow16(int32_t v) {
    if (v < INT16_MIN || v > INT16_MAX)
        throw Failure(6, QStringLiteral("オーバーフローしました。"));
    return static_cast<int16_t>(v);
}

int32_t roundTwips(double twips) {
    return static_cast<int32_t>(std::lround(twips));
}

int16_t listIndex16(const ComboList *list) {
    return static_cast<int16_t>(list->listIndex());
}

} // namespace

// ---- options dialog ------------------------------------------------------------

void GetOptionInfo(SettingsRecord &record) {
    const FrmOption &o = frmOption();
    DirInfoSection &dir = record.DirInfo;
    dir.FareDataDir = o.Text2[FrmOption::kFareFolder]->text();
    dir.TapeDataDir = o.Text2[FrmOption::kTapeFolder]->text();

    PanelInfoSection &p = record.PanelInfo;
    p.UseSeiriNum = o.Check1->value();
    for (size_t i = 0; i < 3; ++i)
        p.SeiriNumColor[i] = o.Command5[i]->backColor();
    p.SeiriNumStyle = listIndex16(o.Combo2);
    p.SeiriNumZero = o.Check2->value();
    p.PanelAuto = o.Option3[FrmOption::kPanelAuto]->value();
    p.PanelEach = o.Option3[FrmOption::kPanelEach]->value();
    p.PanelOffBuiltin = o.Option3[FrmOption::kPanelOffBuiltin]->value();
    p.PanelOffUser = o.Option3[FrmOption::kPanelOffUser]->value();
    p.PanelOn1Builtin = o.Option3[FrmOption::kPanelOn1Builtin]->value();
    p.PanelOn1User = o.Option3[FrmOption::kPanelOn1User]->value();
    p.PanelOn2Builtin = o.Option3[FrmOption::kPanelOn2Builtin]->value();
    p.PanelOn2User = o.Option3[FrmOption::kPanelOn2User]->value();
    for (size_t i = 0; i < 3; ++i)
        p.PanelFile[i] = o.txtSelectPanel[i]->text();

    DegitInfoSection &d = record.DegitInfo;
    d.BackColor = o.Command8[FrmOption::kDigitBack]->backColor();
    d.BaseForeColor = o.Command8[FrmOption::kDigitUnlit]->backColor();
    d.DegitForeColor = o.Command8[FrmOption::kDigitLit]->backColor();
    d.InfoStopOn = o.Check3[FrmOption::kInfoStop]->value();
    d.InfoStopPos = listIndex16(o.Combo4[FrmOption::kInfoStop]);
    d.InfoStopFrom0 = o.Check3[FrmOption::kInfoStopFrom0]->value();
    d.InfoSeiriOn = o.Check3[FrmOption::kInfoSeiri]->value();
    d.InfoSeiriPos = listIndex16(o.Combo4[FrmOption::kInfoSeiri]);
    d.InfoRouteOn = o.Check3[FrmOption::kInfoRoute]->value();
    d.InfoRoutePos = listIndex16(o.Combo4[FrmOption::kInfoRoute]);
    d.InfoColOn = o.Check3[FrmOption::kInfoColumn]->value();
    d.InfoColNo = listIndex16(o.Combo4[FrmOption::kInfoColumnNo]);
    d.InfoColPos = listIndex16(o.Combo4[FrmOption::kInfoColumn]);

    ChimeiInfoSection &c = record.ChimeiInfo;
    c.BackColor = o.Command9[FrmOption::kChimeiBack]->backColor();
    c.ForeColor = o.Command9[FrmOption::kChimeiFore]->backColor();
    c.FontMode = listIndex16(o.Combo3);
    c.FontBold = o.Check4->value();

    SoundInfoSection &s = record.SoundInfo;
    s.SndRoute = o.txtSelectSound[FrmOption::kSndRoute]->text();
    s.SndReset = o.txtSelectSound[FrmOption::kSndReset]->text();
    s.StepAlways = o.Option2[FrmOption::kStepAlways]->value();
    s.StepByColumn = o.Option2[FrmOption::kStepByColumn]->value();
    s.StepSync = o.Option6[FrmOption::kSoundSync]->value();
    s.StepAsync = o.Option6[FrmOption::kSoundAsync]->value();
    s.SndStep = o.txtSelectSound[FrmOption::kSndStep]->text();
    s.StepColumn = listIndex16(o.Combo1);
    s.SndStep1 = o.txtSelectSound[FrmOption::kSndStep1]->text();
    s.SndStep2 = o.txtSelectSound[FrmOption::kSndStep2]->text();
    s.SndStep3 = o.txtSelectSound[FrmOption::kSndStep3]->text();
    s.TapeAlways = o.Option2[FrmOption::kTapeAlways]->value();
    s.TapeByFlag = o.Option2[FrmOption::kTapeByFlag]->value();
    s.TapeSync = o.Option7[FrmOption::kSoundSync]->value();
    s.TapeAsync = o.Option7[FrmOption::kSoundAsync]->value();
    s.SndTape = o.txtSelectSound[FrmOption::kSndTape]->text();
    s.SndTape1 = o.txtSelectSound[FrmOption::kSndTape1]->text();
    s.SndTape2 = o.txtSelectSound[FrmOption::kSndTape2]->text();
    s.SndTape3 = o.txtSelectSound[FrmOption::kSndTape3]->text();

    SeirikenInfoSection &k = record.SeirikenInfo;
    k.UseSeiriPrev = o.chkUseSeiriPrev->value();
    k.SeiriPlgDir = o.txtSeiriPlgDir->text();
    k.DatePrint = o.Option4[FrmOption::kDatePrint]->value();
    k.DateRoute = o.Option4[FrmOption::kDateRoute]->value();
    k.DateFixed = o.Option4[FrmOption::kDateFixed]->value();
    k.FixedDate = o.Label10->text();
}

void SetOptionInfo(const SettingsRecord &record) {
    FrmOption &o = frmOption();
    const PanelInfoSection &p = record.PanelInfo;
    o.Text2[FrmOption::kFareFolder]->setText(record.DirInfo.FareDataDir);
    o.Text2[FrmOption::kTapeFolder]->setText(record.DirInfo.TapeDataDir);
    o.Check1->setValue(p.UseSeiriNum);
    for (size_t i = 0; i < 3; ++i)
        o.Command5[i]->setBackColor(p.SeiriNumColor[i]);
    o.Combo2->setListIndex(p.SeiriNumStyle);
    o.Check2->setValue(p.SeiriNumZero);

    // One group after the other; in each, the last button stored as chosen wins.
    o.Option3[FrmOption::kPanelAuto]->setValue(p.PanelAuto);
    o.Option3[FrmOption::kPanelEach]->setValue(p.PanelEach);
    o.Option3[FrmOption::kPanelOffBuiltin]->setValue(p.PanelOffBuiltin);
    o.Option3[FrmOption::kPanelOffUser]->setValue(p.PanelOffUser);
    o.Option3[FrmOption::kPanelOn1Builtin]->setValue(p.PanelOn1Builtin);
    o.Option3[FrmOption::kPanelOn1User]->setValue(p.PanelOn1User);
    o.Option3[FrmOption::kPanelOn2Builtin]->setValue(p.PanelOn2Builtin);
    o.Option3[FrmOption::kPanelOn2User]->setValue(p.PanelOn2User);

    for (size_t i = 0; i < 3; ++i)
        o.txtSelectPanel[i]->setText(p.PanelFile[i]);

    // The panel picture of the current backlight state, with the new choices.
    FrmCtl &ctl = frmCtl();
    ctl.Option4_Click(ctl.chosenBacklight());

    const DegitInfoSection &d = record.DegitInfo;
    o.Command8[FrmOption::kDigitBack]->setBackColor(d.BackColor);
    o.Command8[FrmOption::kDigitUnlit]->setBackColor(d.BaseForeColor);
    o.Command8[FrmOption::kDigitLit]->setBackColor(d.DegitForeColor);
    o.Check3[FrmOption::kInfoStop]->setValue(d.InfoStopOn);
    o.Combo4[FrmOption::kInfoStop]->setListIndex(d.InfoStopPos);
    o.Check3[FrmOption::kInfoStopFrom0]->setValue(d.InfoStopFrom0);
    o.Check3[FrmOption::kInfoSeiri]->setValue(d.InfoSeiriOn);
    o.Combo4[FrmOption::kInfoSeiri]->setListIndex(d.InfoSeiriPos);
    o.Check3[FrmOption::kInfoRoute]->setValue(d.InfoRouteOn);
    o.Combo4[FrmOption::kInfoRoute]->setListIndex(d.InfoRoutePos);
    o.Check3[FrmOption::kInfoColumn]->setValue(d.InfoColOn);
    o.Combo4[FrmOption::kInfoColumnNo]->setListIndex(d.InfoColNo);
    o.Combo4[FrmOption::kInfoColumn]->setListIndex(d.InfoColPos);

    o.M_Degit1->setBackColor(o.Command8[FrmOption::kDigitBack]->backColor());
    o.M_Degit1->setBaseForeColor(o.Command8[FrmOption::kDigitUnlit]->backColor());
    o.M_Degit1->setDegitForeColor(o.Command8[FrmOption::kDigitLit]->backColor());

    const ChimeiInfoSection &c = record.ChimeiInfo;
    o.Command9[FrmOption::kChimeiBack]->setBackColor(c.BackColor);
    o.Command9[FrmOption::kChimeiFore]->setBackColor(c.ForeColor);
    o.Combo3->setListIndex(c.FontMode);
    o.Check4->setValue(c.FontBold);

    const SoundInfoSection &s = record.SoundInfo;
    o.txtSelectSound[FrmOption::kSndRoute]->setText(s.SndRoute);
    o.txtSelectSound[FrmOption::kSndReset]->setText(s.SndReset);
    o.Option6[FrmOption::kSoundSync]->setValue(s.StepSync);
    o.Option6[FrmOption::kSoundAsync]->setValue(s.StepAsync);
    o.Option2[FrmOption::kStepAlways]->setValue(s.StepAlways);
    o.Option2[FrmOption::kStepByColumn]->setValue(s.StepByColumn);
    o.txtSelectSound[FrmOption::kSndStep]->setText(s.SndStep);
    o.Combo1->setListIndex(s.StepColumn);
    o.txtSelectSound[FrmOption::kSndStep1]->setText(s.SndStep1);
    o.txtSelectSound[FrmOption::kSndStep2]->setText(s.SndStep2);
    o.txtSelectSound[FrmOption::kSndStep3]->setText(s.SndStep3);

    o.Option7[FrmOption::kSoundSync]->setValue(s.TapeSync);
    o.Option7[FrmOption::kSoundAsync]->setValue(s.TapeAsync);
    o.Option2[FrmOption::kTapeAlways]->setValue(s.TapeAlways);
    o.Option2[FrmOption::kTapeByFlag]->setValue(s.TapeByFlag);
    o.txtSelectSound[FrmOption::kSndTape]->setText(s.SndTape);
    o.txtSelectSound[FrmOption::kSndTape1]->setText(s.SndTape1);
    o.txtSelectSound[FrmOption::kSndTape2]->setText(s.SndTape2);
    o.txtSelectSound[FrmOption::kSndTape3]->setText(s.SndTape3);

    const SeirikenInfoSection &k = record.SeirikenInfo;
    o.chkUseSeiriPrev->setValue(k.UseSeiriPrev);
    o.txtSeiriPlgDir->setText(k.SeiriPlgDir);
    o.Option4[FrmOption::kDatePrint]->setValue(k.DatePrint);
    o.Option4[FrmOption::kDateRoute]->setValue(k.DateRoute);
    o.Option4[FrmOption::kDateFixed]->setValue(k.DateFixed);
    o.Label10->setText(k.FixedDate);

    // The plug-in of the loaded path shows its capabilities and sizes the
    // preview; a path that is no longer a valid plug-in leaves the page empty,
    // without a message.
    o.SetPlgin(o.txtSeiriPlgDir->text());
}

// ---- control panel -------------------------------------------------------------

void GetCtrlDataInfo(SettingsRecord &record) {
    const FrmCtl &ctl = frmCtl();
    CtrlDataInfoSection &c = record.CtrlDataInfo;
    c.Left = roundTwips(ctl.leftTwips());
    c.Top = roundTwips(ctl.topTwips());
    c.Speed = static_cast<int16_t>(ctl.HScroll1[FrmCtl::kScrollSpeed]->value());
    c.ScrollStartWait = static_cast<int16_t>(ctl.HScroll1[FrmCtl::kScrollWait]->value());
    c.EntryPanel = ctl.EntryPanel;
    c.PreviewOpen = ctl.Check4->value();
    c.LateNight = ctl.Check2->value();
}

namespace {

// A position saved on a bigger or another screen layout can leave a window
// where it cannot be grabbed: when its title area is on no screen, it comes
// back inside the nearest one. Any other saved position is kept exactly.
void keepWithinReach(QWidget &window) {
    // Without a window frame (the borderless board, or before the window
    // manager framed the window) the top strip is grabbed instead.
    constexpr int kTitleFallback = 24;
    const QRect frame = window.frameGeometry();
    const int frameTitle = window.geometry().top() - frame.top();
    QList<ScreenArea> screens;
    for (const QScreen *s : QGuiApplication::screens())
        screens.append({s->geometry(), s->availableGeometry()});
    const QPoint to = reachablePosition(frame, frameTitle > 0 ? frameTitle : kTitleFallback, screens);
    if (to != frame.topLeft())
        window.move(to);
}

} // namespace

void SetCtrlDataInfo(const SettingsRecord &record) {
    FrmCtl &ctl = frmCtl();
    const CtrlDataInfoSection &c = record.CtrlDataInfo;
    ctl.setLeftTwips(c.Left);
    ctl.setTopTwips(c.Top);
    keepWithinReach(ctl);
    // The scroll bars' change handler passes the values on to the stop name.
    ctl.HScroll1[FrmCtl::kScrollSpeed]->setVbValue(narrow16(c.Speed));
    ctl.HScroll1[FrmCtl::kScrollWait]->setVbValue(narrow16(c.ScrollStartWait));
    ctl.EntryPanel = c.EntryPanel;
    ctl.Check4->setValue(c.PreviewOpen);
    ctl.Check2->setValue(c.LateNight);
    // Sends the panel stored as last sent back behind the other one again.
    ctl.Frame1_DblClick(c.EntryPanel);
}

// ---- board ---------------------------------------------------------------------------

void GetFormInfo(SettingsRecord &record) {
    const Form1 &board = form1();
    record.FormInfo.Left = roundTwips(board.leftTwips());
    record.FormInfo.Top = roundTwips(board.topTwips());
}

void SetFormInfo(const SettingsRecord &record) {
    Form1 &board = form1();
    board.setLeftTwips(record.FormInfo.Left);
    board.setTopTwips(record.FormInfo.Top);
    keepWithinReach(board);
}

} // namespace k73
