#include "app/preview.h"

#include "app/frmctl.h"
#include "app/windows.h"
#include "fare/faretable.h"
#include "platform/seam.h"
#include "settings/frmoption.h"
#include "ticket/ticketdate.h"
#include "ticket/ticketplugin.h"

#include <QPainter>

namespace k73 {

namespace {
QString dateTextAt(const QDate &today) {
    const FrmOption &opt = frmOption();
    TicketDateChoice choice = TicketDateChoice::Fixed;
    if (opt.Option4[FrmOption::kDatePrint]->value() != 0)
        choice = TicketDateChoice::Print;
    else if (opt.Option4[FrmOption::kDateRoute]->value() != 0)
        choice = TicketDateChoice::Route;
    return ticketDateText(choice, today, routeState().RouteDate, opt.Label10->text());
}
} // namespace

QString previewDateText() {
    return dateTextAt(seam().now().date());
}

void SeirikenPreviewStep(int16_t row) {
    FrmCtl &ctl = frmCtl();
    const FrmOption &opt = frmOption();
    // One clock read for both, so that a refresh at midnight prints the date
    // and the time of the same moment.
    const QDateTime now = seam().now();
    const QString date = dateTextAt(now.date());
    ctl.picSeirikenPrev->clearToWhite();
    if (opt.chkUseSeiriPrev->value() == 1 && row >= 1 && row <= FareTable::rowCount()) {
        const FareRow &r = fareTable().row(row);
        QPainter dc(&ctl.picSeirikenPrev->image());
        Kvx4_DrawSeiriken(opt.txtSeiriPlgDir->text(), dc, r.StopName, date,
                          now.time().toString(QStringLiteral("HH:mm:ss")),
                          routeNumberValue(routeState().RouteText), r.SeiriNo, row, ctl.Combo1->listIndex());
    }
    ctl.picSeirikenPrev->update();
}

} // namespace k73
