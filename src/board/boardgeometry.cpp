/*
 * Turns a display number into pixel rectangles: left from a per-column table, top from the row
 * pitch.
 */
#include "board/boardgeometry.h"

#include <array>

namespace k73 {
namespace {

// Columns step by 63 pixels but once by 62, so one pitch cannot replace the table.
constexpr std::array<int, BoardModel::kColumns> kDegitLefts{124, 187, 250, 312, 375, 438};
constexpr std::array<int, BoardModel::kColumns> kLabelLefts{125, 188, 251, 313, 376, 439};
constexpr int kDegitTop = 40;
constexpr int kLabelTop = 18;

} // namespace

// Display 8 is row 1, column 1: left 187, top 40 + 51 = 91; 0 would index before the table.
QRect fareDisplayRect(int display) {
    return QRect(QPoint(kDegitLefts[static_cast<size_t>(displayColumn(display))],
                        kDegitTop + displayRow(display) * kBoardRowPitch),
                 kFareDisplaySize);
}

QRect seiriLabelRect(int display) {
    return QRect(QPoint(kLabelLefts[static_cast<size_t>(displayColumn(display))],
                        kLabelTop + displayRow(display) * kBoardRowPitch),
                 kSeiriLabelSize);
}

} // namespace k73
