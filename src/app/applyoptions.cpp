#include "app/applyoptions.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/windows.h"
#include "board/form1.h"
#include "settings/frmoption.h"
#include "settings/optionsmodel.h"

namespace k73 {

void SetProp() {
    FrmCtl &ctl = frmCtl();
    const SettingsRecord &options = appOptions().record();
    // With no backlight button chosen the ticket numbers are black, and the
    // backlight handler is called for ON2.
    int chosen = -1;
    for (int i = 0; i < 3; ++i)
        if (ctl.Option4[static_cast<size_t>(i)]->value() != 0)
            chosen = i;
    form1().applyLook(boardLook(options, chosen));
    ctl.Option4_Click(ctl.chosenBacklight());
}

void InitModelDefaults() {
    // The same values a first exit writes to a new settings file.
    const PanelInfoSection defaults = settingsWithoutFile().PanelInfo;
    // The options dialog is made here (its load handler gives the options
    // their first values) and shows the defaults.
    frmOption();
    appOptions().edit([&defaults](SettingsRecord &r) {
        r.PanelInfo.UseSeiriNum = defaults.UseSeiriNum;
        r.PanelInfo.SeiriNumColor = defaults.SeiriNumColor;
    });
    form1().InitBuiltinPanels();
    SetProp();
}

} // namespace k73
