/*
 * Chooses the date text for a ticket, reads date and time texts back into values, and reckons the
 * Japanese era year. The functions share no state, and a text that cannot be read gives an invalid
 * value instead of an error.
 */
#include "ticket/ticketdate.h"

#include <QRegularExpression>

namespace k73 {

QString ticketDateText(TicketDateChoice choice, const QDate &today, const QString &routeDate,
                       const QString &fixedDate) {
    switch (choice) {
    case TicketDateChoice::Print: return today.toString(QStringLiteral("MM-dd-yyyy"));
    case TicketDateChoice::Route: return routeDate;
    case TicketDateChoice::Fixed: break;
    }
    return fixedDate;
}

QDate dateOfTicketText(const QString &text) {
    static const QRegularExpression monthFirst(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{4})$"));
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    const QString t = text.trimmed();
    // The pattern checks only the shape; for "13-40-2024" QDate itself gives an invalid date.
    if (const QRegularExpressionMatch m = monthFirst.match(t); m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    if (const QRegularExpressionMatch m = yearFirst.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return {};
}

QTime timeOfTicketText(const QString &text) {
    static const QRegularExpression hms(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = hms.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // Without seconds the third capture is empty and toInt() gives 0, so "9:05" becomes 09:05:00.
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

JapaneseEraYear japaneseEraYear(const QDate &date) {
    // The first day of each era in the Gregorian calendar, newest first.
    static const struct {
        const char16_t *name;
        int year, month, day;
    } kEras[] = {
        {u"令和", 2019, 5, 1},  {u"平成", 1989, 1, 8},   {u"昭和", 1926, 12, 25},
        {u"大正", 1912, 7, 30}, {u"明治", 1868, 10, 23},
    };
    if (!date.isValid())
        return {};
    // Newest first, so the first era begun by the date wins. 1989-01-07 misses 平成 by a day and
    // gives 昭和 1989 - 1926 + 1 = 64.
    for (const auto &era : kEras)
        if (date >= QDate(era.year, era.month, era.day))
            return {QString::fromUtf16(era.name), date.year() - era.year + 1};
    return {};
}

} // namespace k73
