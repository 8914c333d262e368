#include "app/routeoptions.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/launch.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/mdegit.h"
#include "settings/optionsmodel.h"
#include "settings/routeoptionsof.h"

namespace k73 {

RouteOptions routeOptions() {
    RouteOptions o = routeOptionsOf(appOptions().record());
    o.digits = currentFareDigits();
    o.company = frmCtl().Combo1->listIndex();
    o.board = form1().boardModel();
    // The displays' own formats: the settings file's, or the digit settings
    // dialog's since.
    for (int i = 1; i <= form1().displays(); ++i)
        o.shifts.push_back(form1().Degit[static_cast<size_t>(i)]->Shift());
    return o;
}

} // namespace k73
