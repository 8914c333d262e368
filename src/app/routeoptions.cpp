#include "app/routeoptions.h"

#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/launch.h"
#include "app/windows.h"
#include "board/form1.h"
#include "settings/optionsmodel.h"
#include "settings/routeoptionsof.h"

namespace k73 {

RouteOptions routeOptions() {
    RouteOptions o = routeOptionsOf(appOptions().record());
    o.digits = currentFareDigits();
    o.company = frmCtl().Combo1->listIndex();
    o.board = form1().boardModel();
    return o;
}

} // namespace k73
