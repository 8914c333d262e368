#pragma once
// Copying the settings between the settings record and where they live: one
// Get/Set pair for the options (held by the application and shown by the
// options dialog), the control panel and the board. The Set operations assign
// in a fixed order, and every assignment raises the control's change handler
// as the operator's action would; a value a control refuses ends the
// operation with that failure (a Failure thrown), leaving the controls after
// it as they were. The options take what the dialog's controls took, with
// the controls' own normalisations (the last chosen button of a group wins).
// The options' transfer re-applies the control panel's backlight, so all six
// live here, where the windows may reach each other.

namespace k73 {

struct SettingsRecord;

// Options: sections DirInfo to SeirikenInfo and CustomColors.
void GetOptionInfo(SettingsRecord &record);
void SetOptionInfo(const SettingsRecord &record);
// Control panel: CtrlDataInfo.
void GetCtrlDataInfo(SettingsRecord &record);
void SetCtrlDataInfo(const SettingsRecord &record);
// Board: FormInfo.
void GetFormInfo(SettingsRecord &record);
void SetFormInfo(const SettingsRecord &record);

} // namespace k73
