#pragma once
// Qt's image reader loads and starts every image-format plug-in the first
// time it reads a picture whose format it has to find out, so that a plug-in
// may claim a format before the built-in readers do: a millisecond or more,
// paid at the control panel's first paint (the style reads its group-box
// frame picture that way). preloadImageFormats() does it on a helper thread
// while the windows are being built; a picture read meanwhile waits for it.

namespace k73 {

// Call once the application object exists; returns at once.
void preloadImageFormats();

} // namespace k73
