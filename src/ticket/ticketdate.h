#pragma once
// The date printed on a numbered ticket, as the options choose it.

#include <QDate>
#include <QString>

namespace k73 {

enum class TicketDateChoice {
    Print, // the system date, taken anew for every drawing
    Route, // the system date taken when the route was set
    Fixed, // the date fixed in the options
};

// The date text handed to a ticket plug-in: today as "MM-dd-yyyy" for Print,
// routeDate for Route, fixedDate for Fixed.
QString ticketDateText(TicketDateChoice choice, const QDate &today, const QString &routeDate,
                       const QString &fixedDate);

} // namespace k73
