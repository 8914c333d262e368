#pragma once
// What the board shows for one stop of the loaded route, computed from the
// fare table, the route state and the few options it depends on, without any
// window. The control panel's board refresh applies it to the board; the
// render tool and the tests use it directly.

#include "fare/boardmodel.h"
#include "fare/faretable.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace k73 {

// One information number of the options: shown when on and a display is
// chosen. display is the list position 0 to 11 (fare display 1 to 12), -1
// when the list has no choice; displays above 12 cannot be named.
struct InfoNumberChoice {
    bool on = false;
    int display = -1;
};

// How many digits the fare displays have: three (the board as built), four
// (in the same cells), or four only while the loaded route has a fare over
// 999 on a fare display (late night's doubling counted).
enum class FareDigits { Three, Four, Automatic };

// The names of the choices, as the command lines and the user's settings
// give them: "3", "4", "auto". false (digits unchanged) for any other name.
QString fareDigitsName(FareDigits digits);
bool parseFareDigits(const QString &name, FareDigits &digits);

// The options the board refresh reads at the moment of use.
struct BoardOptions {
    bool lateNight = false; // late-night fare: fares doubled
    FareDigits digits = FareDigits::Automatic;
    InfoNumberChoice stopPosition;     // the stop's position in the route
    bool stopPositionFromZero = false; // count that position from 0
    InfoNumberChoice ticketNumber;     // the stop's ticket number
    InfoNumberChoice routeNumber;      // the route number as entered
    InfoNumberChoice columnValue;      // the value of one fare-table column
    int column = -1;                   // that column: list position 0 to 149 (column 1 to 150)
    BoardModel board;                  // the board's fare displays
    // The Shift of each fare display's digit format (index 0 for display 1;
    // a display past the end has none): a fare moved left by that many
    // positions needs that many positions more.
    std::vector<int> shifts;
    int shift(int display) const {
        return display >= 1 && display <= static_cast<int>(shifts.size())
                   ? std::max(shifts[static_cast<size_t>(display - 1)], 0)
                   : 0;
    }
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

// What the fare displays of a board model show, every one Unchanged until
// written.
struct BoardView {
    explicit BoardView(const BoardModel &board = {})
        : values(static_cast<size_t>(board.displays)),
          contents(static_cast<size_t>(board.displays), DisplayContent::Unchanged) {}

    // The digits of every fare display: 3 or 4, or 0 where the view leaves
    // the width as it is (the display clear).
    int digits = 0;
    // Per fare display, index 0 for display 1: the value it is set to (a
    // number, or the route text) and what that value is. An Unchanged,
    // LampTest or Blank display holds an invalid QVariant, a Zero one 0.
    std::vector<QVariant> values;
    std::vector<DisplayContent> contents;
    QString stopName;

    int displays() const { return static_cast<int>(contents.size()); }
    // Display d, 1 to displays().
    const QVariant &value(int display) const { return values[static_cast<size_t>(display - 1)]; }
    DisplayContent content(int display) const { return contents[static_cast<size_t>(display - 1)]; }
    // Writes display d.
    void set(int display, QVariant value, DisplayContent content);
    // Every display the same way: the lamp test, the zeros, the blanking.
    static BoardView all(const BoardModel &board, DisplayContent content);
};

// The board for row stop (1 to 301) of table on the options' board model:
// fares from the route's start section to the last display (doubled at late
// night, except -1), then the chosen
// information numbers in the order stop position, ticket number, route
// number, column value, a later one replacing an earlier one on the same
// display; none of them is doubled. A fare too long for the displays' digits
// is never cut: it shows as dashes ("----"), see fareText.
BoardView computeBoardView(const FareTable &table, const RouteState &route, int16_t stop,
                           const BoardOptions &options);

// The largest fare on a fare display over all loaded rows of the route
// (doubled when lateNight): displays from the start section to 12 that no
// information number takes. -1 and 0 when nothing is shown.
int largestShownFare(const FareTable &table, const RouteState &route, const BoardOptions &options);
// The positions the widest of those fares takes on its display: its decimal
// text and its display's shift.
int widestShownFare(const FareTable &table, const RouteState &route, const BoardOptions &options);
// The digits of the fare displays for the loaded route: 3 or 4.
int fareDigits(const FareTable &table, const RouteState &route, const BoardOptions &options);
// What a fare display with that many digits and that shift is set to for a
// fare: the fare itself while its decimal text and the shift fit, otherwise
// as many dashes as digits (of which the shift's positions stay blank).
QVariant fareText(int fare, int digits, int shift = 0);

} // namespace k73
