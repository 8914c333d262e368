#include "app/routeoptions.h"

#include "app/frmctl.h"
#include "app/windows.h"
#include "settings/frmoption.h"

namespace k73 {

RouteOptions routeOptions() {
    const FrmOption &opt = frmOption();
    const FrmCtl &ctl = frmCtl();
    RouteOptions o;

    o.fareFolder = opt.Text2[FrmOption::kFareFolder]->text();
    o.tapeFolder = opt.Text2[FrmOption::kTapeFolder]->text();

    o.sndRoute = opt.txtSelectSound[FrmOption::kSndRoute]->text();
    if (opt.Option4[FrmOption::kDatePrint]->value() != 0)
        o.dateChoice = TicketDateChoice::Print;
    else if (opt.Option4[FrmOption::kDateRoute]->value() != 0)
        o.dateChoice = TicketDateChoice::Route;
    else
        o.dateChoice = TicketDateChoice::Fixed;
    o.fixedDate = opt.Label10->text();

    o.stepAlways = opt.Option2[FrmOption::kStepAlways]->value() != 0;
    o.sndStep = opt.txtSelectSound[FrmOption::kSndStep]->text();
    o.stepColumn = opt.Combo1->listIndex();
    o.sndStepByColumn = {opt.txtSelectSound[FrmOption::kSndStep1]->text(),
                         opt.txtSelectSound[FrmOption::kSndStep2]->text(),
                         opt.txtSelectSound[FrmOption::kSndStep3]->text()};
    o.stepSync = opt.Option6[FrmOption::kSoundSync]->value() != 0;

    o.tapeAlways = opt.Option2[FrmOption::kTapeAlways]->value() != 0;
    o.sndTape = opt.txtSelectSound[FrmOption::kSndTape]->text();
    o.sndTapeByFlag = {opt.txtSelectSound[FrmOption::kSndTape1]->text(),
                       opt.txtSelectSound[FrmOption::kSndTape2]->text(),
                       opt.txtSelectSound[FrmOption::kSndTape3]->text()};
    o.tapeSync = opt.Option7[FrmOption::kSoundSync]->value() != 0;

    // Each information number's check box and display list share an index.
    auto choice = [&opt](size_t info) {
        return InfoNumberChoice{opt.Check3[info]->value() == 1, opt.Combo4[info]->listIndex()};
    };
    o.stopPosition = choice(FrmOption::kInfoStop);
    o.stopPositionFromZero = opt.Check3[FrmOption::kInfoStopFrom0]->value() == 1;
    o.ticketNumber = choice(FrmOption::kInfoSeiri);
    o.routeNumber = choice(FrmOption::kInfoRoute);
    o.columnValue = choice(FrmOption::kInfoColumn);
    o.column = opt.Combo4[FrmOption::kInfoColumnNo]->listIndex();

    o.ticketPreview = opt.chkUseSeiriPrev->value() == 1;
    o.ticketPlugin = opt.txtSeiriPlgDir->text();
    o.company = ctl.Combo1->listIndex();

    // The individual-picture choice of each backlight state: OFF, ON1, ON2.
    static constexpr size_t userOption[3] = {FrmOption::kPanelOffUser, FrmOption::kPanelOn1User,
                                             FrmOption::kPanelOn2User};
    o.panelEach = opt.Option3[FrmOption::kPanelEach]->value() != 0;
    for (size_t i = 0; i < 3; ++i) {
        o.seiriNumColor[i] = opt.Command5[i]->backColor();
        o.panelUser[i] = opt.Option3[userOption[i]]->value() != 0;
        o.panelFile[i] = opt.txtSelectPanel[i]->text();
    }
    return o;
}

} // namespace k73
