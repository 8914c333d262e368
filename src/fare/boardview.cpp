/*
 * Computes what the fare displays show for one stop, and how many digits they need for the whole
 * route. One shared walk over the loaded rows finds the largest and the widest fare; the widest
 * settles the automatic digit count. That count must be known before the stop's fares are written,
 * because it decides which of them turn into dashes. Information numbers are written last, over
 * the fares.
 */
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

// Late night doubles every fare but -1; in int, so 16-bit fares never
// overflow.
int shownFare(int16_t fare, bool lateNight) {
    return lateNight && fare != -1 ? 2 * fare : fare;
}

// Calls each(display, fare) for every fare shown on a fare display over all
// loaded rows of the route.
template <typename Each>
void forEachShownFare(const FareTable &table, const RouteState &route, const BoardOptions &options,
                      Each each) {
    // Indexed by display number, so slot 0 stays unused. A display holding an information number
    // shows no fare, and its column must not widen the board.
    std::vector<bool> taken(static_cast<size_t>(options.board.displays) + 1);
    for (const InfoNumberChoice *c :
         {&options.stopPosition, &options.ticketNumber, &options.routeNumber, &options.columnValue}) {
        // A chosen display can be as high as 12; the size test keeps it inside the vector on a
        // board with fewer displays.
        if (const int d = chosenDisplay(*c); d > 0 && d < static_cast<int>(taken.size()))
            taken[static_cast<size_t>(d)] = true;
    }
    // A negative row count visits nothing, and one beyond the table stops at its last row.
    const int rows = std::clamp<int>(route.RowCount, 0, FareTable::rowCount());
    for (int r = 1; r <= rows; ++r) {
        const FareRow &row = table.row(r);
        for (int i = std::max<int>(route.StartSection, 1); i <= options.board.displays; ++i) {
            if (!taken[static_cast<size_t>(i)])
                each(i, shownFare(row.Fare(i), options.lateNight));
        }
    }
}

// The minus sign counts as a position: -1 takes two, and 1240 with a shift of 1 takes five.
int positions(int fare, int shift) {
    return static_cast<int>(QString::number(fare).size()) + std::max(shift, 0);
}

} // namespace

QString fareDigitsName(FareDigits digits) {
    switch (digits) {
    case FareDigits::Three: return QStringLiteral("3");
    case FareDigits::Four: return QStringLiteral("4");
    case FareDigits::Automatic: break;
    }
    return QStringLiteral("auto");
}

bool parseFareDigits(const QString &name, FareDigits &digits) {
    // Compares against fareDigitsName, so reading and writing share one set of names.
    for (const FareDigits d : {FareDigits::Three, FareDigits::Four, FareDigits::Automatic}) {
        if (name == fareDigitsName(d)) {
            digits = d;
            return true;
        }
    }
    return false;
}

// Displays count from 1, the vectors from 0; the caller must pass 1 to displays(), as nothing is
// checked here.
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

int largestShownFare(const FareTable &table, const RouteState &route, const BoardOptions &options) {
    int largest = 0;
    forEachShownFare(table, route, options, [&](int, int fare) { largest = std::max(largest, fare); });
    return largest;
}

int widestShownFare(const FareTable &table, const RouteState &route, const BoardOptions &options) {
    int widest = 0;
    forEachShownFare(table, route, options, [&](int display, int fare) {
        widest = std::max(widest, positions(fare, options.shift(display)));
    });
    return widest;
}

int fareDigits(const FareTable &table, const RouteState &route, const BoardOptions &options) {
    switch (options.digits) {
    case FareDigits::Three: return 3;
    case FareDigits::Four: return 4;
    case FareDigits::Automatic: break;
    }
    // Measures every loaded row, not just the current stop, so the width holds steady along the
    // route. A fare of 620 doubled to 1240 takes four positions and gives 4; so does 620 with a
    // shift of 1.
    return widestShownFare(table, route, options) > 3 ? 4 : 3;
}

QVariant fareText(int fare, int digits, int shift) {
    // With 4 digits, 1240 fits unshifted, but a shift of 1 needs five positions and gives "----".
    if (positions(fare, shift) > digits)
        return QString(digits, QLatin1Char('-'));
    return fare;
}

BoardView computeBoardView(const FareTable &table, const RouteState &route, int16_t stop,
                           const BoardOptions &options) {
    // Every display starts as Unchanged, so those before the start section keep what they showed
    // unless an information number is written there.
    BoardView view(options.board);
    const FareRow &row = table.row(stop);

    view.digits = fareDigits(table, route, options);
    for (int i = std::max<int>(route.StartSection, 1); i <= view.displays(); ++i)
        view.set(i, fareText(shownFare(row.Fare(i), options.lateNight), view.digits, options.shift(i)),
                 DisplayContent::Fare);

    if (const int d = chosenDisplay(options.stopPosition); d > 0)
        view.set(d, options.stopPositionFromZero ? stop - 1 : stop, DisplayContent::StopPosition);
    if (const int d = chosenDisplay(options.ticketNumber); d > 0)
        view.set(d, static_cast<int>(row.SeiriNo), DisplayContent::TicketNumber);
    if (const int d = chosenDisplay(options.routeNumber); d > 0)
        view.set(d, route.RouteText, DisplayContent::RouteNumber);
    // The column is a list position from 0 while Fare counts from 1. With no valid column, nothing
    // is written and the display keeps what the steps above gave it. The value skips fareText, so
    // its length is not checked here.
    if (const int d = chosenDisplay(options.columnValue);
        d > 0 && options.column >= 0 && options.column < kFareColumnCount)
        view.set(d, static_cast<int>(row.Fare(options.column + 1)), DisplayContent::ColumnValue);

    view.stopName = row.StopName;
    return view;
}

} // namespace k73
