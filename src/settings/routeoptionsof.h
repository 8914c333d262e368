#pragma once
// The route options a settings record gives: the folders, the sounds and
// their rules, the ticket date and preview, the information numbers and the
// panel pictures. What the record does not hold (the company chosen on the
// panel, the board's model, the fare digits) keeps RouteOptions' defaults.

#include "route/routesession.h"
#include "settings/settingsrecord.h"

namespace k73 {

RouteOptions routeOptionsOf(const SettingsRecord &record);

} // namespace k73
