#pragma once
// What the remote panel reads and presses: the names of the panel controls it
// can press, and the state of the board and the panel as one JSON object.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace k73 {

class RemoteHost;

// The press names in the order the page lays them out: the keypad's digits,
// then the named controls (the host maps each to its panel control).
QStringList remoteButtonNames();

// The state of the board and the panel: route, section, stop (1-based),
// stopName, displays (how many fare displays the board has), fares and
// labels (every display as it reads now, and its ticket number), lateNight,
// backlight (0 OFF, 1 ON1, 2 ON2), cleared, the keypad read-out, the tape
// position and which press names are enabled now.
QJsonObject remoteState(RemoteHost &host);

} // namespace k73
