#include "app/windows.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/remotecontrols.h"
#include "app/routeoptions.h"
#include "board/form1.h"
#include "route/routesession.h"
#include "settings/frmoption.h"
#include "ticket/companychoice.h"

#include <QtGlobal>

namespace k73 {
namespace {
// The windows alive now; set while they are being built, so that a window
// under construction (or its load handler) reaches the ones built before it.
ProgramWindows *g_windows = nullptr;
// The windows built on first use, where nobody built them.
ProgramWindows *g_onFirstUse = nullptr;
BoardModel g_firstUseModel;

ProgramWindows &windows() {
    if (!g_windows)
        g_onFirstUse = new ProgramWindows(g_firstUseModel);
    return *g_windows;
}

template <typename W> W &built(const std::unique_ptr<W> &w) {
    if (!w)
        qFatal("a window was used before it was built");
    return *w;
}
} // namespace

ProgramWindows::ProgramWindows(const BoardModel &board) {
    if (g_windows)
        qFatal("the program's windows are built once");
    g_windows = this;
    form1_ = std::make_unique<Form1>(nullptr, board);
    option_ = std::make_unique<FrmOption>();
    ctl_ = std::make_unique<FrmCtl>();

    // The control panel stays disabled while a fare display's settings
    // dialog is open, so no route operation changes the displays meanwhile.
    QObject::connect(form1_.get(), &Form1::digitDialogShown, form1_.get(),
                     [](bool shown) { frmCtl().setEnabled(!shown); });
    // A shift in the new format takes positions of its own: the fares of the
    // stop shown are written again, as wide as they now need (or as dashes),
    // never cut. The stop name and everything else stay as they are.
    QObject::connect(form1_.get(), &Form1::digitFormatsChanged, form1_.get(), [] {
        if (!routeSession().cleared())
            form1().showView(routeSession().currentView(routeOptions()));
    });
    // A plug-in choice on the options page sizes the panel's preview pane
    // and fills its company list.
    QObject::connect(option_.get(), &FrmOption::ticketCompaniesCleared, option_.get(),
                     [] { frmCtl().Combo1->clear(); });
    QObject::connect(option_.get(), &FrmOption::ticketPreviewSized, option_.get(),
                     [](int w, int h) { frmCtl().setPreviewSizeTwips(w, h); });
    QObject::connect(option_.get(), &FrmOption::ticketCompaniesOffered, option_.get(),
                     [](const QString &plugin) { fillCompanyList(frmCtl().Combo1, plugin); });
    // The remote panel reads and presses the control panel.
    registerRemoteHost();

    // The load handlers, in the order the start-up first uses the windows:
    // the model's defaults go into the options dialog before SetProp reaches
    // the control panel.
    option_->Form_Load();
    // The options start as the dialog's first values; from now on the
    // dialog shows them and hands back what it applies.
    takeDialogOptions();
    connectOptionsDialog();
    ctl_->Form_Load();
}

ProgramWindows::~ProgramWindows() {
    // The panel reaches the board and the options while it goes; the board
    // reaches neither.
    ctl_.reset();
    option_.reset();
    form1_.reset();
    g_windows = nullptr;
}

Form1 &form1() {
    return built(windows().form1_);
}

FrmCtl &frmCtl() {
    return built(windows().ctl_);
}

FrmOption &frmOption() {
    return built(windows().option_);
}

bool form1Exists() {
    return g_windows && g_windows->form1_;
}
bool frmCtlExists() {
    return g_windows && g_windows->ctl_;
}

void destroyWindows() {
    delete g_onFirstUse;
    g_onFirstUse = nullptr;
}

void setFirstUseBoardModel(const BoardModel &board) {
    g_firstUseModel = board;
}

} // namespace k73
