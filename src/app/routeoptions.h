#pragma once
// The options the route session reads, taken from the options (appoptions.h)
// and the control panel at the moment of use. Every route operation of the program
// reads them through this one function.

#include "route/routesession.h"

namespace k73 {

RouteOptions routeOptions();

} // namespace k73
