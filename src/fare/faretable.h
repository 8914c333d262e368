#pragma once
// The loaded route in memory: the fare table of 301 stops and the state of
// the route being operated. Both exist once for the whole run; the fare file
// reader (farefile.h) fills the table, the route reset, the board refresh and
// the stepping read it.

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace k73 {

// Hard limits of the data model.
constexpr int kFareRowCount = 301;    // stops per route
constexpr int kFareColumnCount = 150; // ticket numbers per stop
constexpr int kFareCellColumns = 152; // name, ticket number and the 150 fares

// One stop of a route.
struct FareRow {
    QString StopName;
    int16_t SeiriNo = 0; // ticket number issued at this stop
    // The values for ticket numbers 1 to 150, stored 0-based; use Fare(t).
    std::array<int16_t, kFareColumnCount> Fares{};

    // Value for ticket number t, 1-based (1 to 150). Any other t is a
    // programming error and throws Failure(9).
    int16_t Fare(int t) const;
    int16_t &Fare(int t);

    bool operator==(const FareRow &) const = default;
};

// Exactly 301 rows, numbered 1 to 301. The table is never resized.
class FareTable {
  public:
    FareTable();
    FareTable(const FareTable &) = delete;
    FareTable &operator=(const FareTable &) = delete;

    static constexpr int rowCount() { return kFareRowCount; }

    // Row r, 1-based. Any other r throws Failure(9).
    const FareRow &row(int r) const;
    FareRow &row(int r);
    const FareRow &operator()(int r) const { return row(r); }
    FareRow &operator()(int r) { return row(r); }

  private:
    std::vector<FareRow> rows_;
};

// The route being operated.
struct RouteState {
    QString RouteText;        // the route number as entered (digits, leading zeros kept)
    int16_t StartSection = 0; // 1 to 300 after a reset
    int16_t StopIndex = 0;    // current stop, 0-based; the current row is StopIndex + 1
    int16_t RowCount = 0;     // rows declared by the last fare file loaded
    QString RouteDate;        // ticket date captured at the last successful reset
};

// The program's one fare table and route state, created on first use.
FareTable &fareTable();
RouteState &routeState();

// The module that owns the fare table's contents.
namespace DataIo {

// Every row: empty name, ticket number 0, all fares 0.
void ClearFareTable();

// Stores one cell of the fare table. row 1 to 301; column 1 is the stop name
// (the text overload), column 2 the ticket number and columns 3 to 152 the
// fares 1 to 150 (the number overload). A row or column outside these ranges,
// or a value of the wrong kind for its column, is a programming error and
// throws Failure(9).
void SetFareCell(int row, int column, const QString &value);
void SetFareCell(int row, int column, int16_t value);

} // namespace DataIo

} // namespace k73
