#pragma once
// The ticket preview step of the board refresh: chooses the ticket's date,
// clears the control panel's preview pane and lets the ticket plug-in draw the
// ticket of the refreshed row when the preview is in use. It draws on the
// control panel, so it lives with the windows.

#include "route/routesession.h"

#include <QString>

#include <cstdint>

namespace k73 {

void SeirikenPreviewStep(const TicketPreview &preview);

} // namespace k73
