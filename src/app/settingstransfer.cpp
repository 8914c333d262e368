#include "app/settingstransfer.h"

#include "app/frmctl.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/mdegit.h"
#include "platform/failure.h"
#include "platform/twips.h"
#include "settings/frmoption.h"
#include "settings/settingsrecord.h"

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
    dir.FareDataDir = o.Text2[0]->text();
    dir.TapeDataDir = o.Text2[1]->text();

    PanelInfoSection &p = record.PanelInfo;
    p.UseSeiriNum = o.Check1->value();
    for (size_t i = 0; i < 3; ++i)
        p.SeiriNumColor[i] = o.Command5[i]->backColor();
    p.SeiriNumStyle = listIndex16(o.Combo2);
    p.SeiriNumZero = o.Check2->value();
    p.PanelAuto = o.Option3[0]->value();
    p.PanelEach = o.Option3[1]->value();
    p.PanelOffBuiltin = o.Option3[7]->value();
    p.PanelOffUser = o.Option3[6]->value();
    p.PanelOn1Builtin = o.Option3[3]->value();
    p.PanelOn1User = o.Option3[2]->value();
    p.PanelOn2Builtin = o.Option3[4]->value();
    p.PanelOn2User = o.Option3[5]->value();
    for (size_t i = 0; i < 3; ++i)
        p.PanelFile[i] = o.txtSelectPanel[i]->text();

    DegitInfoSection &d = record.DegitInfo;
    d.BackColor = o.Command8[0]->backColor();
    d.BaseForeColor = o.Command8[1]->backColor();
    d.DegitForeColor = o.Command8[2]->backColor();
    d.InfoStopOn = o.Check3[0]->value();
    d.InfoStopPos = listIndex16(o.Combo4[0]);
    d.InfoStopFrom0 = o.Check3[4]->value();
    d.InfoSeiriOn = o.Check3[1]->value();
    d.InfoSeiriPos = listIndex16(o.Combo4[1]);
    d.InfoRouteOn = o.Check3[2]->value();
    d.InfoRoutePos = listIndex16(o.Combo4[2]);
    d.InfoColOn = o.Check3[3]->value();
    d.InfoColNo = listIndex16(o.Combo4[4]);
    d.InfoColPos = listIndex16(o.Combo4[3]);

    ChimeiInfoSection &c = record.ChimeiInfo;
    c.BackColor = o.Command9[0]->backColor();
    c.ForeColor = o.Command9[1]->backColor();
    c.FontMode = listIndex16(o.Combo3);
    c.FontBold = o.Check4->value();

    SoundInfoSection &s = record.SoundInfo;
    s.SndRoute = o.txtSelectSound[0]->text();
    s.SndReset = o.txtSelectSound[1]->text();
    s.StepAlways = o.Option2[0]->value();
    s.StepByColumn = o.Option2[1]->value();
    s.StepSync = o.Option6[0]->value();
    s.StepAsync = o.Option6[1]->value();
    s.SndStep = o.txtSelectSound[7]->text();
    s.StepColumn = listIndex16(o.Combo1);
    s.SndStep1 = o.txtSelectSound[8]->text();
    s.SndStep2 = o.txtSelectSound[9]->text();
    s.SndStep3 = o.txtSelectSound[10]->text();
    s.TapeAlways = o.Option2[2]->value();
    s.TapeByFlag = o.Option2[3]->value();
    s.TapeSync = o.Option7[0]->value();
    s.TapeAsync = o.Option7[1]->value();
    s.SndTape = o.txtSelectSound[3]->text();
    s.SndTape1 = o.txtSelectSound[4]->text();
    s.SndTape2 = o.txtSelectSound[5]->text();
    s.SndTape3 = o.txtSelectSound[6]->text();

    SeirikenInfoSection &k = record.SeirikenInfo;
    k.UseSeiriPrev = o.chkUseSeiriPrev->value();
    k.SeiriPlgDir = o.txtSeiriPlgDir->text();
    k.DatePrint = o.Option4[0]->value();
    k.DateRoute = o.Option4[1]->value();
    k.DateFixed = o.Option4[2]->value();
    k.FixedDate = o.Label10->text();
}

void SetOptionInfo(const SettingsRecord &record) {
    FrmOption &o = frmOption();
    const PanelInfoSection &p = record.PanelInfo;
    o.Text2[0]->setText(record.DirInfo.FareDataDir);
    o.Text2[1]->setText(record.DirInfo.TapeDataDir);
    o.Check1->setValue(p.UseSeiriNum);
    for (size_t i = 0; i < 3; ++i)
        o.Command5[i]->setBackColor(p.SeiriNumColor[i]);
    o.Combo2->setListIndex(p.SeiriNumStyle);
    o.Check2->setValue(p.SeiriNumZero);

    // One group after the other; in each, the last button stored as chosen wins.
    o.Option3[0]->setValue(p.PanelAuto);
    o.Option3[1]->setValue(p.PanelEach);
    o.Option3[7]->setValue(p.PanelOffBuiltin);
    o.Option3[6]->setValue(p.PanelOffUser);
    o.Option3[3]->setValue(p.PanelOn1Builtin);
    o.Option3[2]->setValue(p.PanelOn1User);
    o.Option3[4]->setValue(p.PanelOn2Builtin);
    o.Option3[5]->setValue(p.PanelOn2User);

    for (size_t i = 0; i < 3; ++i)
        o.txtSelectPanel[i]->setText(p.PanelFile[i]);

    // The panel picture of the current backlight state, with the new choices.
    FrmCtl &ctl = frmCtl();
    ctl.Option4_Click(ctl.chosenBacklight());

    const DegitInfoSection &d = record.DegitInfo;
    o.Command8[0]->setBackColor(d.BackColor);
    o.Command8[1]->setBackColor(d.BaseForeColor);
    o.Command8[2]->setBackColor(d.DegitForeColor);
    o.Check3[0]->setValue(d.InfoStopOn);
    o.Combo4[0]->setListIndex(d.InfoStopPos);
    o.Check3[4]->setValue(d.InfoStopFrom0);
    o.Check3[1]->setValue(d.InfoSeiriOn);
    o.Combo4[1]->setListIndex(d.InfoSeiriPos);
    o.Check3[2]->setValue(d.InfoRouteOn);
    o.Combo4[2]->setListIndex(d.InfoRoutePos);
    o.Check3[3]->setValue(d.InfoColOn);
    o.Combo4[4]->setListIndex(d.InfoColNo);
    o.Combo4[3]->setListIndex(d.InfoColPos);

    o.M_Degit1->setBackColor(o.Command8[0]->backColor());
    o.M_Degit1->setBaseForeColor(o.Command8[1]->backColor());
    o.M_Degit1->setDegitForeColor(o.Command8[2]->backColor());

    const ChimeiInfoSection &c = record.ChimeiInfo;
    o.Command9[0]->setBackColor(c.BackColor);
    o.Command9[1]->setBackColor(c.ForeColor);
    o.Combo3->setListIndex(c.FontMode);
    o.Check4->setValue(c.FontBold);

    const SoundInfoSection &s = record.SoundInfo;
    o.txtSelectSound[0]->setText(s.SndRoute);
    o.txtSelectSound[1]->setText(s.SndReset);
    o.Option6[0]->setValue(s.StepSync);
    o.Option6[1]->setValue(s.StepAsync);
    o.Option2[0]->setValue(s.StepAlways);
    o.Option2[1]->setValue(s.StepByColumn);
    o.txtSelectSound[7]->setText(s.SndStep);
    o.Combo1->setListIndex(s.StepColumn);
    o.txtSelectSound[8]->setText(s.SndStep1);
    o.txtSelectSound[9]->setText(s.SndStep2);
    o.txtSelectSound[10]->setText(s.SndStep3);

    o.Option7[0]->setValue(s.TapeSync);
    o.Option7[1]->setValue(s.TapeAsync);
    o.Option2[2]->setValue(s.TapeAlways);
    o.Option2[3]->setValue(s.TapeByFlag);
    o.txtSelectSound[3]->setText(s.SndTape);
    o.txtSelectSound[4]->setText(s.SndTape1);
    o.txtSelectSound[5]->setText(s.SndTape2);
    o.txtSelectSound[6]->setText(s.SndTape3);

    const SeirikenInfoSection &k = record.SeirikenInfo;
    o.chkUseSeiriPrev->setValue(k.UseSeiriPrev);
    o.txtSeiriPlgDir->setText(k.SeiriPlgDir);
    o.Option4[0]->setValue(k.DatePrint);
    o.Option4[1]->setValue(k.DateRoute);
    o.Option4[2]->setValue(k.DateFixed);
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
    c.Speed = static_cast<int16_t>(ctl.HScroll1[0]->value());
    c.ScrollStartWait = static_cast<int16_t>(ctl.HScroll1[1]->value());
    c.EntryPanel = ctl.EntryPanel;
    c.PreviewOpen = ctl.Check4->value();
    c.LateNight = ctl.Check2->value();
}

void SetCtrlDataInfo(const SettingsRecord &record) {
    FrmCtl &ctl = frmCtl();
    const CtrlDataInfoSection &c = record.CtrlDataInfo;
    ctl.setLeftTwips(c.Left);
    ctl.setTopTwips(c.Top);
    // The scroll bars' change handler passes the values on to the stop name.
    ctl.HScroll1[0]->setVbValue(narrow16(c.Speed));
    ctl.HScroll1[1]->setVbValue(narrow16(c.ScrollStartWait));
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
}

} // namespace k73
