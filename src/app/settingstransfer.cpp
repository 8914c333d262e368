#include "app/settingstransfer.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/placement.h"
#include "app/windows.h"
#include "board/form1.h"
#include "platform/failure.h"
#include "platform/screenplace.h"
#include "platform/twips.h"
#include "settings/frmoption.h"
#include "settings/optionsmodel.h"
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

} // namespace

// ---- options dialog ------------------------------------------------------------

void GetOptionInfo(SettingsRecord &record) {
    // The options the dialog handed back when it last closed, or that the
    // last load gave it.
    copyOptionSections(appOptions().record(), record);
}

void SetOptionInfo(const SettingsRecord &record) {
    FrmOption &o = frmOption();
    try {
        o.loadOptions(record, [] {
            // The panel picture of the current backlight state, with the new
            // choices (and the others as they were).
            takeDialogOptions();
            FrmCtl &ctl = frmCtl();
            ctl.Option4_Click(ctl.chosenBacklight());
        });
    } catch (...) {
        // The controls assigned before the refused one keep their new values:
        // so do the options.
        takeDialogOptions();
        throw;
    }
    takeDialogOptions();

    // The plug-in of the loaded path shows its capabilities and sizes the
    // preview; a path that is no longer a valid plug-in leaves the page empty,
    // without a message.
    o.SetPlgin(appOptions().record().SeirikenInfo.SeiriPlgDir);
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
    // The stored place is the frame's: once the window manager frames the
    // panel it goes there, even when a later failure of this load asks its
    // question first.
    keepAtUntilFramed(ctl, ctl.pos());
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
