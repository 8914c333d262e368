#include "app/windows.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/remotecontrols.h"
#include "board/form1.h"
#include "settings/frmoption.h"
#include "ticket/companychoice.h"

#include <memory>

namespace k73 {
namespace {
// Destroyed in reverse order of creation by destroyWindows(); a window under
// construction is already registered so that its load handler can reach it.
Form1 *g_form1 = nullptr;
FrmCtl *g_ctl = nullptr;
FrmOption *g_option = nullptr;
} // namespace

Form1 &form1() {
    if (!g_form1) {
        g_form1 = new Form1();
        // The control panel stays disabled while a fare display's settings
        // dialog is open, so no route operation changes the displays meanwhile.
        QObject::connect(g_form1, &Form1::digitDialogShown, g_form1,
                         [](bool shown) { frmCtl().setEnabled(!shown); });
    }
    return *g_form1;
}

FrmCtl &frmCtl() {
    if (!g_ctl) {
        g_ctl = new FrmCtl();
        // The remote panel reads and presses this panel.
        registerRemoteHost();
        g_ctl->Form_Load();
    }
    return *g_ctl;
}

FrmOption &frmOption() {
    if (!g_option) {
        g_option = new FrmOption();
        // A plug-in choice on the options page sizes the panel's preview pane
        // and fills its company list.
        QObject::connect(g_option, &FrmOption::ticketCompaniesCleared, g_option,
                         [] { frmCtl().Combo1->clear(); });
        QObject::connect(g_option, &FrmOption::ticketPreviewSized, g_option,
                         [](int w, int h) { frmCtl().setPreviewSizeTwips(w, h); });
        QObject::connect(g_option, &FrmOption::ticketCompaniesOffered, g_option,
                         [](const QString &plugin) { fillCompanyList(frmCtl().Combo1, plugin); });
        g_option->Form_Load();
        // The options start as the dialog's first values; from now on the
        // dialog shows them and hands back what it applies.
        takeDialogOptions();
        connectOptionsDialog();
    }
    return *g_option;
}

bool form1Exists() {
    return g_form1 != nullptr;
}
bool frmCtlExists() {
    return g_ctl != nullptr;
}
bool frmOptionExists() {
    return g_option != nullptr;
}

void destroyWindows() {
    delete g_ctl;
    g_ctl = nullptr;
    delete g_option;
    g_option = nullptr;
    delete g_form1;
    g_form1 = nullptr;
}

} // namespace k73
