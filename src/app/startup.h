#pragma once

namespace k73 {

// The start-up sequence: prepares the board, applies the model's defaults,
// shows the control panel and places both windows.
void StartUp();

// Work that can wait until the windows are on the screen: a moment after the
// event loop starts, opens the audio device on a thread of its own, so that
// neither the windows nor the first key click wait for it. Call it right
// after StartUp().
void AfterStartUp();

} // namespace k73
