#pragma once
// What the editor warns about while a fare table is typed: the problems
// `faretool check` reports, in Japanese, each with the row it is on.

#include "fare/boardmodel.h"
#include "fare/faretable.h"

#include <QList>
#include <QString>

#include <vector>

namespace k73editor {

struct FareCheck {
    enum class Kind {
        Refused,             // the program would refuse the file
        NotCp932,            // a name code page 932 cannot hold
        Scrolls,             // a name longer than the stop-name display (information)
        FareTooLarge,        // a fare not even four digits hold ("----")
        LateNightFare,       // a fare that passes 9999 once doubled at late night
        FourDigits,          // fares over 999: the displays go four digits wide (information)
        LateNightFourDigits, // the same at late night only (information)
        HiddenTicket,        // a ticket number the board does not show
        BadTicket,           // a ticket number below 1
        EmptyName,
    };
    Kind kind;
    int row = 0; // 1-based; 0 for the table as a whole
    QString text;
};

// Every problem of the table on a board of that model (its displays are the
// ticket numbers shown), in row order (the table as a whole first).
QList<FareCheck> checkFareRows(const std::vector<k73::FareRow> &rows, const k73::BoardModel &board = {});

} // namespace k73editor
