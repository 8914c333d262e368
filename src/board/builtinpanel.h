#pragma once
// The board's built-in panel picture: the printed face of the K73 fare board
// that lies under the fare displays, the ticket-number labels and the stop-name
// display. The program stores the picture tools/panelgen paints at build
// time; panelgen -o writes the same picture to a file for users who want to
// edit it into a panel of their own.

#include "fare/boardmodel.h"

#include <QImage>
#include <QSize>

namespace k73 {

// Size of the standard board's picture in pixels (the board's client area is
// one pixel wider).
inline constexpr int kBuiltinPanelWidth = 517;
inline constexpr int kBuiltinPanelHeight = 240;
// The picture of a board model: as wide, and as much taller as the board.
QSize builtinPanelSize(const BoardModel &model);

// The built-in panel picture of a board model, RGB32 (517 × 240 pixels for
// the standard board): for the standard board the one the executable stores
// (drawn at build time), else drawn on the first call for that model. Needs a
// QGuiApplication (the captions are drawn in a Japanese gothic typeface).
QImage drawBuiltinPanel(const BoardModel &model = {});
// Paints the picture anew (what panelgen stores for the standard board).
QImage paintBuiltinPanel(const BoardModel &model = {});
// The picture's pixels as the executable stores them (RGB32 rows); empty
// where none is stored.
QByteArray storedBuiltinPanelPixels();

} // namespace k73
