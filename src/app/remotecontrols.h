#pragma once
// The program's side of the remote panel: which panel control each press name
// stands for, and what the panel shows, registered as the server's host.

#include <QString>

class QAbstractButton;

namespace k73 {

class FrmCtl;

// The panel control a press name stands for, nullptr for an unknown name.
QAbstractButton *remoteControl(FrmCtl &ctl, const QString &name);

// Registers the control panel as the remote panel's host (once).
void registerRemoteHost();

} // namespace k73
