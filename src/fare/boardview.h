#pragma once
// What the board shows for one stop of the loaded route, computed from the
// fare table, the route state and the few options it depends on, without any
// window. The control panel's board refresh applies it to the board; the
// render tool and the tests use it directly.

#include "fare/faretable.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>

namespace k73 {

// One information number of the options: shown when on and a display is
// chosen. display is the list position 0 to 11 (fare display 1 to 12), -1
// when the list has no choice.
struct InfoNumberChoice {
    bool on = false;
    int display = -1;
};

// The options the board refresh reads at the moment of use.
struct BoardOptions {
    bool lateNight = false;            // late-night fare: fares doubled
    InfoNumberChoice stopPosition;     // the stop's position in the route
    bool stopPositionFromZero = false; // count that position from 0
    InfoNumberChoice ticketNumber;     // the stop's ticket number
    InfoNumberChoice routeNumber;      // the route number as entered
    InfoNumberChoice columnValue;      // the value of one fare-table column
    int column = -1;                   // that column: list position 0 to 149 (column 1 to 150)
};

// What stands on a fare display after the refresh.
enum class DisplayContent {
    Unchanged,    // not written: keeps what it showed
    Fare,         // the fare of its ticket number
    StopPosition, // the information numbers, in the order they are written
    TicketNumber,
    RouteNumber,
    ColumnValue,
    // What the route reset and the display clear write besides a stop's
    // values: every segment lit (the lamp test), the number 0 after it, and
    // the display blanked.
    LampTest,
    Zero,
    Blank,
};

struct BoardView {
    static constexpr int kDisplays = 12;
    // Per fare display, index 0 for display 1: the value it is set to (a
    // number, or the route text) and what that value is. An Unchanged,
    // LampTest or Blank display holds an invalid QVariant, a Zero one 0.
    std::array<QVariant, kDisplays> values;
    std::array<DisplayContent, kDisplays> contents{};
    QString stopName;

    // Display d, 1 to 12.
    const QVariant &value(int display) const { return values[static_cast<size_t>(display - 1)]; }
    DisplayContent content(int display) const { return contents[static_cast<size_t>(display - 1)]; }
};

// The board for row stop (1 to 301) of table: fares from the route's start
// section to display 12 (doubled at late night, except -1), then the chosen
// information numbers in the order stop position, ticket number, route
// number, column value, a later one replacing an earlier one on the same
// display; none of them is doubled.
BoardView computeBoardView(const FareTable &table, const RouteState &route, int16_t stop,
                           const BoardOptions &options);

} // namespace k73
