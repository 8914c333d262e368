// Copying the settings between the settings record and the controls that hold
// them: one Get/Set pair for the options dialog, the control panel and the
// board. The Set operations assign in a fixed order, and every assignment
// raises the control's change handler as the operator's action would; a value
// a control refuses ends the operation with that failure, leaving the controls
// after it as they were.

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

// The ticket plug-in named by the loaded path would be read here to show its
// capabilities on the options dialog and size the panel's preview pane. The
// plug-in host comes with the ticket plug-ins; until then a loaded path is
// only kept in its text box.
void showLoadedPlugin(FrmOption &, const QString &) {}

} // namespace

// ---- options dialog ------------------------------------------------------------

void FrmOption::GetOptionInfo(SettingsRecord &record) {
    DirInfoSection &dir = record.DirInfo;
    dir.FareDataDir = Text2[0]->text();
    dir.TapeDataDir = Text2[1]->text();

    PanelInfoSection &p = record.PanelInfo;
    p.UseSeiriNum = Check1->value();
    for (size_t i = 0; i < 3; ++i)
        p.SeiriNumColor[i] = Command5[i]->backColor();
    p.SeiriNumStyle = listIndex16(Combo2);
    p.SeiriNumZero = Check2->value();
    p.PanelAuto = Option3[0]->value();
    p.PanelEach = Option3[1]->value();
    p.PanelOffBuiltin = Option3[7]->value();
    p.PanelOffUser = Option3[6]->value();
    p.PanelOn1Builtin = Option3[3]->value();
    p.PanelOn1User = Option3[2]->value();
    p.PanelOn2Builtin = Option3[4]->value();
    p.PanelOn2User = Option3[5]->value();
    for (size_t i = 0; i < 3; ++i)
        p.PanelFile[i] = txtSelectPanel[i]->text();

    DegitInfoSection &d = record.DegitInfo;
    d.BackColor = Command8[0]->backColor();
    d.BaseForeColor = Command8[1]->backColor();
    d.DegitForeColor = Command8[2]->backColor();
    d.InfoStopOn = Check3[0]->value();
    d.InfoStopPos = listIndex16(Combo4[0]);
    d.InfoStopFrom0 = Check3[4]->value();
    d.InfoSeiriOn = Check3[1]->value();
    d.InfoSeiriPos = listIndex16(Combo4[1]);
    d.InfoRouteOn = Check3[2]->value();
    d.InfoRoutePos = listIndex16(Combo4[2]);
    d.InfoColOn = Check3[3]->value();
    d.InfoColNo = listIndex16(Combo4[4]);
    d.InfoColPos = listIndex16(Combo4[3]);

    ChimeiInfoSection &c = record.ChimeiInfo;
    c.BackColor = Command9[0]->backColor();
    c.ForeColor = Command9[1]->backColor();
    c.FontMode = listIndex16(Combo3);
    c.FontBold = Check4->value();

    SoundInfoSection &s = record.SoundInfo;
    s.SndRoute = txtSelectSound[0]->text();
    s.SndReset = txtSelectSound[1]->text();
    s.StepAlways = Option2[0]->value();
    s.StepByColumn = Option2[1]->value();
    s.StepSync = Option6[0]->value();
    s.StepAsync = Option6[1]->value();
    s.SndStep = txtSelectSound[7]->text();
    s.StepColumn = listIndex16(Combo1);
    s.SndStep1 = txtSelectSound[8]->text();
    s.SndStep2 = txtSelectSound[9]->text();
    s.SndStep3 = txtSelectSound[10]->text();
    s.TapeAlways = Option2[2]->value();
    s.TapeByFlag = Option2[3]->value();
    s.TapeSync = Option7[0]->value();
    s.TapeAsync = Option7[1]->value();
    s.SndTape = txtSelectSound[3]->text();
    s.SndTape1 = txtSelectSound[4]->text();
    s.SndTape2 = txtSelectSound[5]->text();
    s.SndTape3 = txtSelectSound[6]->text();

    SeirikenInfoSection &k = record.SeirikenInfo;
    k.UseSeiriPrev = chkUseSeiriPrev->value();
    k.SeiriPlgDir = txtSeiriPlgDir->text();
    k.DatePrint = Option4[0]->value();
    k.DateRoute = Option4[1]->value();
    k.DateFixed = Option4[2]->value();
    k.FixedDate = Label10->text();
}

void FrmOption::SetOptionInfo(const SettingsRecord &record) {
    const PanelInfoSection &p = record.PanelInfo;
    Text2[0]->setText(record.DirInfo.FareDataDir);
    Text2[1]->setText(record.DirInfo.TapeDataDir);
    Check1->setValue(p.UseSeiriNum);
    for (size_t i = 0; i < 3; ++i)
        Command5[i]->setBackColor(p.SeiriNumColor[i]);
    Combo2->setListIndex(p.SeiriNumStyle);
    Check2->setValue(p.SeiriNumZero);

    // One group after the other; in each, the last button stored as chosen wins.
    Option3[0]->setValue(p.PanelAuto);
    Option3[1]->setValue(p.PanelEach);
    Option3[7]->setValue(p.PanelOffBuiltin);
    Option3[6]->setValue(p.PanelOffUser);
    Option3[3]->setValue(p.PanelOn1Builtin);
    Option3[2]->setValue(p.PanelOn1User);
    Option3[4]->setValue(p.PanelOn2Builtin);
    Option3[5]->setValue(p.PanelOn2User);

    for (size_t i = 0; i < 3; ++i)
        txtSelectPanel[i]->setText(p.PanelFile[i]);

    // The panel picture of the current backlight state, with the new choices.
    FrmCtl &ctl = frmCtl();
    ctl.Option4_Click(ctl.chosenBacklight());

    const DegitInfoSection &d = record.DegitInfo;
    Command8[0]->setBackColor(d.BackColor);
    Command8[1]->setBackColor(d.BaseForeColor);
    Command8[2]->setBackColor(d.DegitForeColor);
    Check3[0]->setValue(d.InfoStopOn);
    Combo4[0]->setListIndex(d.InfoStopPos);
    Check3[4]->setValue(d.InfoStopFrom0);
    Check3[1]->setValue(d.InfoSeiriOn);
    Combo4[1]->setListIndex(d.InfoSeiriPos);
    Check3[2]->setValue(d.InfoRouteOn);
    Combo4[2]->setListIndex(d.InfoRoutePos);
    Check3[3]->setValue(d.InfoColOn);
    Combo4[4]->setListIndex(d.InfoColNo);
    Combo4[3]->setListIndex(d.InfoColPos);

    M_Degit1->setBackColor(Command8[0]->backColor());
    M_Degit1->setBaseForeColor(Command8[1]->backColor());
    M_Degit1->setDegitForeColor(Command8[2]->backColor());

    const ChimeiInfoSection &c = record.ChimeiInfo;
    Command9[0]->setBackColor(c.BackColor);
    Command9[1]->setBackColor(c.ForeColor);
    Combo3->setListIndex(c.FontMode);
    Check4->setValue(c.FontBold);

    const SoundInfoSection &s = record.SoundInfo;
    txtSelectSound[0]->setText(s.SndRoute);
    txtSelectSound[1]->setText(s.SndReset);
    Option6[0]->setValue(s.StepSync);
    Option6[1]->setValue(s.StepAsync);
    Option2[0]->setValue(s.StepAlways);
    Option2[1]->setValue(s.StepByColumn);
    txtSelectSound[7]->setText(s.SndStep);
    Combo1->setListIndex(s.StepColumn);
    txtSelectSound[8]->setText(s.SndStep1);
    txtSelectSound[9]->setText(s.SndStep2);
    txtSelectSound[10]->setText(s.SndStep3);

    Option7[0]->setValue(s.TapeSync);
    Option7[1]->setValue(s.TapeAsync);
    Option2[2]->setValue(s.TapeAlways);
    Option2[3]->setValue(s.TapeByFlag);
    txtSelectSound[3]->setText(s.SndTape);
    txtSelectSound[4]->setText(s.SndTape1);
    txtSelectSound[5]->setText(s.SndTape2);
    txtSelectSound[6]->setText(s.SndTape3);

    const SeirikenInfoSection &k = record.SeirikenInfo;
    chkUseSeiriPrev->setValue(k.UseSeiriPrev);
    txtSeiriPlgDir->setText(k.SeiriPlgDir);
    Option4[0]->setValue(k.DatePrint);
    Option4[1]->setValue(k.DateRoute);
    Option4[2]->setValue(k.DateFixed);
    Label10->setText(k.FixedDate);

    showLoadedPlugin(*this, txtSeiriPlgDir->text());
}

// ---- control panel -------------------------------------------------------------

void FrmCtl::setLeftTwips(double twips) {
    move(twipsToPixels(twips), y());
}

void FrmCtl::setTopTwips(double twips) {
    move(x(), twipsToPixels(twips));
}

void FrmCtl::GetCtrlDataInfo(SettingsRecord &record) {
    CtrlDataInfoSection &c = record.CtrlDataInfo;
    c.Left = roundTwips(leftTwips());
    c.Top = roundTwips(topTwips());
    c.Speed = static_cast<int16_t>(HScroll1[0]->value());
    c.ScrollStartWait = static_cast<int16_t>(HScroll1[1]->value());
    c.EntryPanel = EntryPanel;
    c.PreviewOpen = Check4->value();
    c.LateNight = Check2->value();
}

void FrmCtl::SetCtrlDataInfo(const SettingsRecord &record) {
    const CtrlDataInfoSection &c = record.CtrlDataInfo;
    setLeftTwips(c.Left);
    setTopTwips(c.Top);
    // The scroll bars' change handler passes the values on to the stop name.
    HScroll1[0]->setVbValue(narrow16(c.Speed));
    HScroll1[1]->setVbValue(narrow16(c.ScrollStartWait));
    EntryPanel = c.EntryPanel;
    Check4->setValue(c.PreviewOpen);
    Check2->setValue(c.LateNight);
    // Sends the panel stored as last sent back behind the other one again.
    Frame1_DblClick(c.EntryPanel);
}

// ---- board ---------------------------------------------------------------------------

void Form1::GetFormInfo(SettingsRecord &record) {
    record.FormInfo.Left = roundTwips(leftTwips());
    record.FormInfo.Top = roundTwips(topTwips());
}

void Form1::SetFormInfo(const SettingsRecord &record) {
    setLeftTwips(record.FormInfo.Left);
    setTopTwips(record.FormInfo.Top);
}

} // namespace k73
