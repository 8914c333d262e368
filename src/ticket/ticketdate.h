#pragma once
// The date printed on a numbered ticket, as the options choose it.

#include <QDate>
#include <QString>
#include <QTime>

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

// The date of a ticket date text in either of its forms, "MM-dd-yyyy" (today)
// or "yyyy/MM/dd" (the fixed date); an invalid date for any other text.
QDate dateOfTicketText(const QString &text);

// The time of a "HH:mm:ss" (or "HH:mm") text; an invalid time otherwise.
QTime timeOfTicketText(const QString &text);

// A Japanese era and the year within it: 令和 8 for 2026-12-18, 平成 31 for
// 2019-04-30. An empty name (and year 0) before 明治 or for an invalid date.
struct JapaneseEraYear {
    QString name;
    int year = 0;
};
JapaneseEraYear japaneseEraYear(const QDate &date);

} // namespace k73
