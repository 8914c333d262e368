#pragma once
// The options of this run, held by the application. The options dialog is a
// view of them: it mirrors them while it is hidden and hands back what it
// applied when it closes. The control panel, the ticket preview and the
// settings transfer read the named fields of appOptions().record().

namespace k73 {

class OptionsModel;

OptionsModel &appOptions();

// The options become what the options dialog's controls hold now (after its
// load handler, the model's defaults or a settings load).
void takeDialogOptions();

// Connects the options dialog to the options: a change made elsewhere while
// the dialog is hidden is loaded into it (with its plug-in's information when
// the plug-in changed), and the options then hold what its controls took, as
// after a settings load; what it hands back on closing is applied.
void connectOptionsDialog();

} // namespace k73
