/*
 * Keeps the program's one fare table and one route state as function-local statics, built at the
 * first call. Callers count rows and ticket numbers from 1 while storage counts from 0, so the
 * accessors check the range first and then subtract 1. The DataIo functions write through these
 * accessors and raise the same failure.
 */
#include "fare/faretable.h"

#include "platform/failure.h"

namespace k73 {
namespace {

[[noreturn]] void outOfRange() {
    raiseFailure(err::SubscriptOutOfRange);
}

} // namespace

int16_t FareRow::Fare(int t) const {
    if (t < 1 || t > kFareColumnCount)
        outOfRange();
    return Fares[static_cast<size_t>(t - 1)];
}

int16_t &FareRow::Fare(int t) {
    if (t < 1 || t > kFareColumnCount)
        outOfRange();
    return Fares[static_cast<size_t>(t - 1)];
}

FareTable::FareTable() : rows_(kFareRowCount) {}

const FareRow &FareTable::row(int r) const {
    if (r < 1 || r > kFareRowCount)
        outOfRange();
    return rows_[static_cast<size_t>(r - 1)];
}

FareRow &FareTable::row(int r) {
    if (r < 1 || r > kFareRowCount)
        outOfRange();
    return rows_[static_cast<size_t>(r - 1)];
}

FareTable &fareTable() {
    static FareTable table;
    return table;
}

RouteState &routeState() {
    static RouteState state;
    return state;
}

namespace DataIo {

void ClearFareTable() {
    FareTable &table = fareTable();
    for (int r = 1; r <= kFareRowCount; ++r)
        table.row(r) = FareRow{};
}

void SetFareCell(int row, int column, const QString &value) {
    // Text belongs in column 1 alone; the number overload refuses that column in turn.
    if (column != 1)
        outOfRange();
    fareTable().row(row).StopName = value;
}

void SetFareCell(int row, int column, int16_t value) {
    if (column < 2 || column > kFareCellColumns)
        outOfRange();
    FareRow &r = fareTable().row(row);
    // Column 2 is the ticket number, so column 3 becomes Fare(1).
    if (column == 2)
        r.SeiriNo = value;
    else
        r.Fare(column - 2) = value;
}

} // namespace DataIo

} // namespace k73
