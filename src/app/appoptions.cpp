#include "app/appoptions.h"

#include "app/applyoptions.h"
#include "app/windows.h"
#include "platform/failure.h"
#include "settings/frmoption.h"
#include "settings/optionsmodel.h"

namespace k73 {
namespace {

// Set while the options are being taken from the dialog, which then already
// shows them.
bool g_fromDialog = false;

} // namespace

OptionsModel &appOptions() {
    static OptionsModel model;
    return model;
}

void takeDialogOptions() {
    OptionsModel &model = appOptions();
    const bool outer = g_fromDialog;
    g_fromDialog = true;
    model.setRecord(frmOption().storeOptions(model.record()));
    g_fromDialog = outer;
}

void connectOptionsDialog() {
    FrmOption &dialog = frmOption();
    QObject::connect(&appOptions(), &OptionsModel::changed, &dialog, [&dialog] {
        if (g_fromDialog || dialog.isVisible())
            return; // the operator's edits stay until the dialog closes
        const QString plugin = dialog.txtSeiriPlgDir->text();
        try {
            dialog.loadOptions(appOptions().record());
        } catch (const Failure &) {
            // A value a control refuses: the dialog keeps what it took so far.
        }
        // The options become what the controls took, with their
        // normalisations, as after a settings load.
        takeDialogOptions();
        const QString &loadedPlugin = appOptions().record().SeirikenInfo.SeiriPlgDir;
        if (loadedPlugin != plugin)
            dialog.SetPlgin(loadedPlugin);
    });
    QObject::connect(&dialog, &FrmOption::applied, &dialog, [](const SettingsRecord &options) {
        const bool outer = g_fromDialog;
        g_fromDialog = true;
        appOptions().setRecord(options);
        g_fromDialog = outer;
        SetProp();
        preloadOptionSounds(options.SoundInfo);
    });
}

} // namespace k73
