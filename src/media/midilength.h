#pragma once
// The length of a Standard MIDI File: when its last event (the latest End of
// Track of all its tracks) falls, from the tempo map and the time division.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace k73 {

// Microseconds from the start to the last event of a Standard MIDI File held
// in smf (not wrapped in RIFF). Nothing when the file cannot be read to the
// end of every track.
std::optional<int64_t> midiLengthMicros(const QByteArray &smf);

} // namespace k73
