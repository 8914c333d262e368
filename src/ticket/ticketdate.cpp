#include "ticket/ticketdate.h"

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

} // namespace k73
