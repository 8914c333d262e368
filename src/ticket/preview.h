#pragma once
// The ticket preview step of the board refresh: chooses the ticket's date,
// clears the preview pane and lets the ticket plug-in draw the ticket of the
// refreshed row when the preview is in use.

#include <QString>

#include <cstdint>

namespace k73 {

void SeirikenPreviewStep(int16_t row);

// The date text handed to the plug-in for the current options.
QString previewDateText();

} // namespace k73
