#pragma once
// Settings for a first start on the bundled samples.

#include "settings/settingsrecord.h"

#include <QRect>
#include <QString>

namespace k73 {

// The start-up values, with the sample sounds chosen (sounds/route.wav for
// route setting, sounds/key.wav for the keys, sounds/step.wav at every step,
// sounds/announce.mp3 before every announcement), the fixed ticket date set
// to today, the board at the screen's top-left corner and the control panel
// at its bottom-right corner, as the program places them without a settings
// file.
//
// With an empty sampleFolder the sounds are named relative to the current
// folder and the data folders stay empty: the program is started inside the
// sample folder. Otherwise both data folders are the sample folder and the
// sounds are named in full.
SettingsRecord samplePreset(const QString &sampleFolder, const QRect &screen);

} // namespace k73
