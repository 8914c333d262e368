#include "app/preview.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/windows.h"
#include "fare/faretable.h"
#include "platform/seam.h"
#include "ticket/ticketdate.h"
#include "ticket/ticketplugin.h"

#include <QPainter>

namespace k73 {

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
