#include "app/preview.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/windows.h"
#include "fare/faretable.h"
#include "platform/seam.h"
#include "settings/optionsmodel.h"
#include "ticket/ticketdate.h"
#include "ticket/ticketplugin.h"

#include <QPainter>

namespace k73 {

namespace {
QString dateTextAt(const QDate &today) {
    const SeirikenInfoSection &opt = appOptions().record().SeirikenInfo;
    TicketDateChoice choice = TicketDateChoice::Fixed;
    if (opt.DatePrint != 0)
        choice = TicketDateChoice::Print;
    else if (opt.DateRoute != 0)
        choice = TicketDateChoice::Route;
    return ticketDateText(choice, today, routeState().RouteDate, opt.FixedDate);
}
} // namespace

QString previewDateText() {
    return dateTextAt(seam().now().date());
}

void SeirikenPreviewStep(const TicketPreview &p) {
    FrmCtl &ctl = frmCtl();
    // One clock read for both, so that a refresh at midnight prints the date
    // and the time of the same moment.
    const QDateTime now = seam().now();
    const QString date = ticketDateText(p.dateChoice, now.date(), p.routeDate, p.fixedDate);
    ctl.picSeirikenPrev->clearToWhite();
    if (p.on && p.row >= 1 && p.row <= FareTable::rowCount()) {
        QPainter dc(&ctl.picSeirikenPrev->image());
        Kvx4_DrawSeiriken(p.plugin, dc, p.stopName, date, now.time().toString(QStringLiteral("HH:mm:ss")),
                          p.route, p.seiriNo, p.row, p.company);
    }
    ctl.picSeirikenPrev->update();
}

} // namespace k73
