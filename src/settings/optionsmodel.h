#pragma once
// The options while the program runs. They are the option sections of the
// settings record: DirInfo, PanelInfo, DegitInfo, ChimeiInfo, SoundInfo,
// SeirikenInfo and the colour dialogs' CustomColors. The other sections belong
// to the control panel, the board and its fare displays, which keep them in
// their own controls; a record held here leaves them as they were given.
//
// The options dialog shows these values, and when it closes (by "OK", by its
// window frame or by Esc) it hands back the record it applied. Every other
// part reads the named fields here at the moment it needs an option.

#include "settings/settingsrecord.h"

#include <QObject>

#include <functional>

namespace k73 {

// Copies the option sections of from into to; to's other sections stay.
void copyOptionSections(const SettingsRecord &from, SettingsRecord &to);
// true when the option sections of a and b hold the same values.
bool sameOptions(const SettingsRecord &a, const SettingsRecord &b);

class OptionsModel : public QObject {
    Q_OBJECT
  public:
    explicit OptionsModel(QObject *parent = nullptr);

    const SettingsRecord &record() const { return record_; }

    // Takes the option sections of record. Raises changed() when any of them
    // differs from what was held.
    void setRecord(const SettingsRecord &record);
    // Changes the options in place, then raises changed() as setRecord does.
    // The fields keep the file's meaning: of a group of choices (PanelAuto
    // and PanelEach, StepSync and StepAsync ...) the last one holding -1 is
    // chosen, so choosing one sets the others of its group to 0.
    void edit(const std::function<void(SettingsRecord &)> &change);

  signals:
    void changed();

  private:
    SettingsRecord record_;
};

// Starts decoding every sound the options name, so that none of them costs
// decoding time on its first play.
void preloadOptionSounds(const SoundInfoSection &sounds);

} // namespace k73
