#pragma once
// What the fare displays make of a route's fares wider than three digits:
// the warnings the tools give (`faretool check`, the route workshop), in the
// same words everywhere. The program itself refuses no such file.

#include "fare/faretable.h"

#include <QList>
#include <QString>

#include <vector>

namespace k73 {

struct FareWidthCheck {
    enum class Kind {
        TooLong,             // over 9999: "----" whatever the digits
        LateNightTooLong,    // 5000 to 9999: "----" at late night
        FourDigits,          // 1000 to 9999: four digits ("---" where three are chosen)
        LateNightFourDigits, // 500 to 999 (and no fare over 999): four digits at late night
    };
    Kind kind;
    QList<int> rows; // the rows (1-based) holding such fares, in order
    int largest = 0; // the largest such fare
    QString text;    // the warning
};

// The checks of rows for fare displays 1 to displays, most serious first;
// -1 and the other negative values are no fares here.
QList<FareWidthCheck> checkFareWidths(const std::vector<FareRow> &rows, int displays = 12);

// "12〜25行目, 30行目"
QString fareRowRanges(const QList<int> &rows);

} // namespace k73
