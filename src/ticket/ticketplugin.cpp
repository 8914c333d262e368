/*
 * Each plug-in call parses the description afresh and shares no state with the others, so they
 * work in any order; a failed load leaves the caller's objects untouched.
 */
#include "ticket/ticketplugin.h"

#include "ticket/ticketdescription.h"
#include "ticket/ticketrender.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include <cmath>
#include <limits>

namespace k73 {

int32_t routeNumberValue(const QString &routeText) {
    bool ok = false;
    const double v = routeText.trimmed().toDouble(&ok);
    // "nan" and "inf" can parse as numbers; NaN would slip past both limit checks below.
    if (!ok || !std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v);
    // Clamping comes before the cast, which is undefined outside the range: 3000000000 gives
    // 2147483647.
    if (r >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (r <= std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

int32_t Kvx4_GetPlgInfo(const QString &path, PlgInfo &info) {
    const std::optional<TicketDescription> d = loadTicketDescription(path);
    if (!d)
        return 0;
    info = d->info;
    return 1;
}

void Kvx4_SetPlgComment(const QString &path, QPlainTextEdit *box) {
    const std::optional<TicketDescription> d = loadTicketDescription(path);
    if (d && box)
        box->setPlainText(d->notes);
}

void Kvx4_SetCorpAddList(const QString &path, QComboBox *list) {
    const std::optional<TicketDescription> d = loadTicketDescription(path);
    // Entries are appended, so a second call lists the companies twice.
    if (d && list)
        list->addItems(d->companies);
}

int32_t Kvx4_DrawSeiriken(const QString &path, QPainter &dc, const QString &stopName, const QString &date,
                          const QString &time, int32_t route, int16_t seiriNo, int16_t row, int32_t company) {
    const std::optional<TicketDescription> d = loadTicketDescription(path);
    if (!d)
        return 0;
    // Values are matched by position; swapping seiriNo and row would still compile.
    renderTicket(*d, dc, TicketValues{stopName, date, time, route, seiriNo, row, company});
    return 1;
}

} // namespace k73
