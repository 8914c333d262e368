#pragma once
// Whether the speech engine could be created: -1 once it exists, 0 otherwise
// (also on "Windows Vista", where speech is switched off). Set by the speech
// start-up, read by the announcement loader to decide whether the tape
// buttons are switched on.

#include <cstdint>

namespace k73 {

inline int16_t SpeechAvailable = 0;

} // namespace k73
