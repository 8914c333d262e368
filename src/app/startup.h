#pragma once

namespace k73 {

// The start-up sequence: prepares the board, applies the model's defaults,
// shows the control panel and places both windows.
void StartUp();

// The board's window region: its client rectangle with rounded 2 x 2 corners.
class QRegion;

} // namespace k73
