#pragma once
// Qt's image reader loads and starts every image-format plug-in the first
// time it reads a picture whose format it has to find out, so that a plug-in
// may claim a format before the built-in readers do: a millisecond or more
// and the JPEG, GIF and icon readers' libraries. The program reads such
// pictures only for the operator's own panel pictures (the style's group-box
// frame is read without the plug-ins, platform/groupboxframe.h).
// preloadImageFormats() loads them on a helper thread where they will be
// needed, while the windows are being built; a picture read meanwhile waits
// for it.

#include <functional>

namespace k73 {

// Call once the application object exists; returns at once. wanted, run on
// the helper thread first, tells whether the plug-ins will be needed (none:
// they are loaded).
void preloadImageFormats(std::function<bool()> wanted = {});

} // namespace k73
