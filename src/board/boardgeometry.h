#pragma once
// Where the board's elements lie, for every board model, in pixels from the
// client area's top-left at zoom 1. The standard board (two rows) is 518 ×
// 240; each further row of six fare displays adds one row pitch to the
// height: the rows lie one pitch apart, and what lies below the grid (the
// plain black lower panel) moves down with it. The stop-name display and the
// clock stay where they are on every model.

#include "fare/boardmodel.h"
#include "platform/appinfo.h"

#include <QRect>
#include <QSize>

namespace k73 {

// From one row of fare displays to the next.
inline constexpr int kBoardRowPitch = 51;
// The size of a fare display and of a ticket-number label.
inline constexpr QSize kFareDisplaySize(57, 29);
inline constexpr QSize kSeiriLabelSize(54, 21);

// How much taller than the standard board a model is.
inline constexpr int boardExtraHeight(const BoardModel &model) {
    return (model.rows() - 2) * kBoardRowPitch;
}
// The client area of the board.
inline constexpr QSize boardClientSize(const BoardModel &model) {
    return QSize(kBoardClientWidth, kBoardClientHeight + boardExtraHeight(model));
}
// Fare display d (1 to the model's displays): its row (0 for the first) and
// its place in the row (0 to 5).
inline constexpr int displayRow(int display) {
    return (display - 1) / BoardModel::kColumns;
}
inline constexpr int displayColumn(int display) {
    return (display - 1) % BoardModel::kColumns;
}
// The rectangle of fare display d and of its ticket-number label (label 1
// as the numbering styles place it; a word there sits 2 pixels lower).
QRect fareDisplayRect(int display);
QRect seiriLabelRect(int display);
// The stop-name display.
inline constexpr QRect kChimeiRect(34, 23, 35, 192);

} // namespace k73
