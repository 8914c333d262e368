#pragma once
// Fusion, the style the program's windows get on a desktop without a style
// of its own, draws a group box's frame from a picture that it reads by file
// name, and Qt's image reader first asks every image-format plug-in whether
// it wants such a picture: the control panel's first paint would load the
// JPEG, GIF and icon readers with their libraries, which nothing else needs
// unless the operator chose a panel picture of their own.
//
// useOwnGroupBoxFrame() puts a style in front of Fusion that draws the same
// frame from the same picture read by the built-in PNG reader alone, exactly
// as Fusion draws it; everything else is Fusion's. Where the style is another
// one, or the picture is not where this Qt keeps it, nothing changes.

namespace k73 {

// Call once the application object exists, before the windows are built.
void useOwnGroupBoxFrame();

} // namespace k73
