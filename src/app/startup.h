#pragma once

namespace k73 {

// The start-up sequence: prepares the board, applies the model's defaults,
// shows the control panel and places both windows.
void StartUp();

} // namespace k73
