/*
 * Holds the options in one record and raises changed() only when a value really differs. Both ways
 * of changing them, setRecord and edit, end in the same comparison and copy.
 */
#include "settings/optionsmodel.h"

#include "media/sndapi.h"

namespace k73 {

// The sections listed here and in sameOptions must match: one that is copied but not compared
// could change without changed() being raised.
void copyOptionSections(const SettingsRecord &from, SettingsRecord &to) {
    to.DirInfo = from.DirInfo;
    to.PanelInfo = from.PanelInfo;
    to.DegitInfo = from.DegitInfo;
    to.ChimeiInfo = from.ChimeiInfo;
    to.SoundInfo = from.SoundInfo;
    to.SeirikenInfo = from.SeirikenInfo;
    to.CustomColors = from.CustomColors;
}

bool sameOptions(const SettingsRecord &a, const SettingsRecord &b) {
    return a.DirInfo == b.DirInfo && a.PanelInfo == b.PanelInfo && a.DegitInfo == b.DegitInfo &&
           a.ChimeiInfo == b.ChimeiInfo && a.SoundInfo == b.SoundInfo && a.SeirikenInfo == b.SeirikenInfo &&
           a.CustomColors == b.CustomColors;
}

OptionsModel::OptionsModel(QObject *parent) : QObject(parent) {}

void OptionsModel::setRecord(const SettingsRecord &record) {
    if (sameOptions(record, record_))
        return;
    copyOptionSections(record, record_);
    // Raised after the copy, so a connected slot that reads record() sees the new values.
    emit changed();
}

void OptionsModel::edit(const std::function<void(SettingsRecord &)> &change) {
    // The change works on a copy. If it throws, the held options stay as they were, and whatever
    // it alters outside the option sections is dropped.
    SettingsRecord r = record_;
    change(r);
    setRecord(r);
}

void preloadOptionSounds(const SoundInfoSection &s) {
    for (const QString *name : {&s.SndRoute, &s.SndReset, &s.SndTape, &s.SndTape1, &s.SndTape2, &s.SndTape3,
                                &s.SndStep, &s.SndStep1, &s.SndStep2, &s.SndStep3})
        SndPreload(*name);
}

} // namespace k73
