#include "app/preview.h"

#include "app/frmctl.h"
#include "app/windows.h"
#include "fare/faretable.h"
#include "platform/seam.h"
#include "settings/frmoption.h"
#include "ticket/ticketdate.h"

namespace k73 {

QString previewDateText() {
    const FrmOption &opt = frmOption();
    TicketDateChoice choice = TicketDateChoice::Fixed;
    if (opt.Option4[0]->value() != 0)
        choice = TicketDateChoice::Print;
    else if (opt.Option4[1]->value() != 0)
        choice = TicketDateChoice::Route;
    return ticketDateText(choice, seam().now().date(), routeState().RouteDate, opt.Label10->text());
}

void SeirikenPreviewStep(int16_t row) {
    Q_UNUSED(row);
    FrmCtl &ctl = frmCtl();
    ctl.picSeirikenPrev->clearToWhite();
    // The ticket plug-ins draw here once they are supported; until then the
    // pane stays white, as it does with no plug-in chosen.
    ctl.picSeirikenPrev->update();
}

} // namespace k73
