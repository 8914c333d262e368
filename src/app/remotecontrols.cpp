/*
 * Connects press names and panel queries from the remote side to the program's own windows.
 * registerRemoteHost hands over one PanelHost, whose control() resolves a name through
 * remoteControl: a single digit goes straight to the keypad array, any other name through
 * kControls. readout() and resetRefusal() read the widgets and routeOptions() afresh at each call
 * and keep no copy, so calls belong on the GUI thread.
 */
#include "app/remotecontrols.h"

#include "app/frmctl.h"
#include "app/routeoptions.h"
#include "app/windows.h"
#include "board/form1.h"
#include "remote/remotehooks.h"
#include "route/routesession.h"

#include <QAbstractButton>
#include <QLabel>

namespace k73 {
namespace {

using ControlOf = QAbstractButton *(*)(FrmCtl &);

// The press names beside the digits with the panel control each stands for.
struct NamedControl {
    const char *name;
    ControlOf control;
};
// The explicit return type lets lambdas over different button classes convert to the one ControlOf
// pointer type.
constexpr NamedControl kControls[] = {
    {"route", [](FrmCtl &c) -> QAbstractButton * { return c.CommandButton1[FrmCtl::kKeyRoute]; }},
    {"section", [](FrmCtl &c) -> QAbstractButton * { return c.CommandButton1[FrmCtl::kKeySection]; }},
    {"reset", [](FrmCtl &c) -> QAbstractButton * { return c.Command1[FrmCtl::kEntryKeypad]; }},
    {"forward", [](FrmCtl &c) -> QAbstractButton * { return c.Command2[FrmCtl::kStepNext]; }},
    {"back", [](FrmCtl &c) -> QAbstractButton * { return c.Command2[FrmCtl::kStepBack]; }},
    {"tape-forward", [](FrmCtl &c) -> QAbstractButton * { return c.cmdTapeNext; }},
    {"tape-back", [](FrmCtl &c) -> QAbstractButton * { return c.cmdTapeBack; }},
    {"tape-stop", [](FrmCtl &c) -> QAbstractButton * { return c.cmdTapeStop; }},
    {"late-night", [](FrmCtl &c) -> QAbstractButton * { return c.Check2; }},
    {"clear", [](FrmCtl &c) -> QAbstractButton * { return c.Check1; }},
    {"backlight-off", [](FrmCtl &c) -> QAbstractButton * { return c.Option4[kBacklightOff]; }},
    {"backlight-on1", [](FrmCtl &c) -> QAbstractButton * { return c.Option4[kBacklightOn1]; }},
    {"backlight-on2", [](FrmCtl &c) -> QAbstractButton * { return c.Option4[kBacklightOn2]; }},
};

class PanelHost final : public RemoteHost {
  public:
    Form1 &board() override { return form1(); }
    QWidget *panel() override { return &frmCtl(); }
    QAbstractButton *control(const QString &name) override { return remoteControl(frmCtl(), name); }
    RemotePanelReadout readout() override {
        const FrmCtl &ctl = frmCtl();
        RemotePanelReadout r;
        r.options = routeOptions();
        r.entryRoute = ctl.Label2[FrmCtl::kRouteText]->text();
        r.entrySection = ctl.Label2[FrmCtl::kSectionText]->text();
        r.keypadOnRoute = ctl.KeypadTarget;
        r.tapeCaption = ctl.grpM_Tape->title();
        return r;
    }
    // Text and options are gathered in the same call, so the session judges what the panel shows
    // now.
    QString resetRefusal() override {
        // The keypad's リセット: the route and section on its read-out.
        const FrmCtl &ctl = frmCtl();
        RouteEntry entry;
        entry.route = ctl.Label2[FrmCtl::kRouteText]->text();
        entry.section = ctl.Label2[FrmCtl::kSectionText]->text();
        return routeSession().resetRefusal(entry, routeOptions());
    }
};

} // namespace

QAbstractButton *remoteControl(FrmCtl &ctl, const QString &name) {
    // The size test comes first because name[0] needs a non-empty name. "7" gives
    // CommandButton1[7], while "12" falls through to the table and ends as nullptr. The range
    // admits ASCII digits alone; digitValue() would accept other scripts' digits too.
    if (name.size() == 1 && name[0] >= QLatin1Char('0') && name[0] <= QLatin1Char('9'))
        return ctl.CommandButton1[static_cast<size_t>(name[0].digitValue())];
    for (const NamedControl &n : kControls)
        if (name == QLatin1String(n.name))
            return n.control(ctl);
    return nullptr;
}

void registerRemoteHost() {
    // Static, so the address passed on stays valid after this function returns; a repeated call
    // passes the same object.
    static PanelHost host;
    setRemoteHost(&host);
}

} // namespace k73
