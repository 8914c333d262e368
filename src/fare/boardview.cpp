#include "fare/boardview.h"

#include <algorithm>

namespace k73 {
namespace {

// The chosen display's index into BoardView's arrays, or -1.
int chosenDisplay(const InfoNumberChoice &choice) {
    if (!choice.on || choice.display < 0 || choice.display >= BoardView::kDisplays)
        return -1;
    return choice.display;
}

} // namespace

BoardView computeBoardView(const FareTable &table, const RouteState &route, int16_t stop,
                           const BoardOptions &options) {
    BoardView view;
    const FareRow &row = table.row(stop);
    auto put = [&view](int index, QVariant value, DisplayContent content) {
        view.values[static_cast<size_t>(index)] = std::move(value);
        view.contents[static_cast<size_t>(index)] = content;
    };

    for (int i = std::max<int>(route.StartSection, 1); i <= BoardView::kDisplays; ++i) {
        int v = row.Fare(i);
        // Doubled in int, so 16-bit fares never overflow.
        if (options.lateNight && v != -1)
            v *= 2;
        put(i - 1, v, DisplayContent::Fare);
    }

    if (const int d = chosenDisplay(options.stopPosition); d >= 0)
        put(d, options.stopPositionFromZero ? stop - 1 : stop, DisplayContent::StopPosition);
    if (const int d = chosenDisplay(options.ticketNumber); d >= 0)
        put(d, static_cast<int>(row.SeiriNo), DisplayContent::TicketNumber);
    if (const int d = chosenDisplay(options.routeNumber); d >= 0)
        put(d, route.RouteText, DisplayContent::RouteNumber);
    if (const int d = chosenDisplay(options.columnValue);
        d >= 0 && options.column >= 0 && options.column < kFareColumnCount)
        put(d, static_cast<int>(row.Fare(options.column + 1)), DisplayContent::ColumnValue);

    view.stopName = row.StopName;
    return view;
}

} // namespace k73
