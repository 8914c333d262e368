#pragma once
// The ticket part of faretool render: the ticket that the preview pane would
// show for the drawn stop, placed to the right of the board.

#include <QImage>
#include <QString>

#include <cstdint>

namespace k73 {
class FareTable;
}

namespace faretool {

// Checks the description before anything is drawn; false with the reason
// when the program would refuse it.
bool checkTicket(const QString &file, QString *reason);

// The board picture with the ticket of row `row` of table beside it (today's
// date, the time now, the route number, the chosen company, -1 for none).
QImage withTicket(const QImage &board, const QString &file, const k73::FareTable &table, int32_t route, int row,
                  int company);

} // namespace faretool
