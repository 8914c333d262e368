#pragma once
// The board's built-in panel picture: the printed face of the K73 fare board
// that lies under the fare displays, the ticket-number labels and the stop-name
// display. The program stores the picture tools/panelgen paints at build
// time; panelgen -o writes the same picture to a file for users who want to
// edit it into a panel of their own.

#include <QImage>

namespace k73 {

// Size of the picture in pixels (the board's client area is one pixel wider).
inline constexpr int kBuiltinPanelWidth = 517;
inline constexpr int kBuiltinPanelHeight = 240;

// The built-in panel picture, 517 × 240 pixels, RGB32: the one the executable
// stores (drawn at build time), else drawn on the first call. Needs a
// QGuiApplication (the captions are drawn in a Japanese gothic typeface).
QImage drawBuiltinPanel();
// Paints the picture anew (what panelgen stores).
QImage paintBuiltinPanel();
// The picture's pixels as the executable stores them (RGB32 rows); empty
// where none is stored.
QByteArray storedBuiltinPanelPixels();

} // namespace k73
