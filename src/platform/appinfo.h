#pragma once
// What the program knows about itself: the model code (the executable's base
// name), its version, and the client sizes of its three windows, which the
// settings defaults and the companion tools need without making a window.

#include "platform/version.h"

#include <QString>

namespace k73 {

// The executable's base name: the model code ("K73" for the delivered build).
QString modelCode();

// The per-user configuration folder: the folder "K73" in the user's
// configuration folder (~/.config/K73), or the application's own
// configuration folder when it has an organisation name. Not created here.
QString userConfigFolder();

// The data folder of an installed program: <prefix>/share/k73 when the
// program runs from <prefix>/bin and that folder exists; empty for a copy that
// runs from anywhere else.
QString installedDataFolder(const QString &programFolder);
// The same for this executable.
QString installedDataFolder();

// Client sizes in pixels: the board and the control panel (folded).
constexpr int kBoardClientWidth = 518;
constexpr int kBoardClientHeight = 240;
constexpr int kPanelClientWidth = 353;
constexpr int kPanelClientHeight = 173;

} // namespace k73
