#include "fare/boardview.h"

#include <algorithm>

namespace k73 {
namespace {

// The chosen display, 1 to 12, or 0: an information number names one of the
// displays the settings file knows, whatever the model (all models have them).
int chosenDisplay(const InfoNumberChoice &choice) {
    if (!choice.on || choice.display < 0 || choice.display >= BoardModel::kNamedDisplays)
        return 0;
    return choice.display + 1;
}

} // namespace

void BoardView::set(int display, QVariant value, DisplayContent content) {
    values[static_cast<size_t>(display - 1)] = std::move(value);
    contents[static_cast<size_t>(display - 1)] = content;
}

BoardView BoardView::all(const BoardModel &board, DisplayContent content) {
    BoardView view(board);
    for (int d = 1; d <= view.displays(); ++d)
        view.set(d, content == DisplayContent::Zero ? QVariant(0) : QVariant(), content);
    return view;
}

BoardView computeBoardView(const FareTable &table, const RouteState &route, int16_t stop,
                           const BoardOptions &options) {
    BoardView view(options.board);
    const FareRow &row = table.row(stop);

    for (int i = std::max<int>(route.StartSection, 1); i <= view.displays(); ++i) {
        int v = row.Fare(i);
        // Doubled in int, so 16-bit fares never overflow.
        if (options.lateNight && v != -1)
            v *= 2;
        view.set(i, v, DisplayContent::Fare);
    }

    if (const int d = chosenDisplay(options.stopPosition); d > 0)
        view.set(d, options.stopPositionFromZero ? stop - 1 : stop, DisplayContent::StopPosition);
    if (const int d = chosenDisplay(options.ticketNumber); d > 0)
        view.set(d, static_cast<int>(row.SeiriNo), DisplayContent::TicketNumber);
    if (const int d = chosenDisplay(options.routeNumber); d > 0)
        view.set(d, route.RouteText, DisplayContent::RouteNumber);
    if (const int d = chosenDisplay(options.columnValue);
        d > 0 && options.column >= 0 && options.column < kFareColumnCount)
        view.set(d, static_cast<int>(row.Fare(options.column + 1)), DisplayContent::ColumnValue);

    view.stopName = row.StopName;
    return view;
}

} // namespace k73
