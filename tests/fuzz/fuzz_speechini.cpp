// The voice settings file (speech.ini) of any bytes.
//
// Properties:
//  - what it loads is within the limits: speed, pitch, timbre and volume
//    within their ranges, nothing that clamping would change;
//  - what it loads saves and loads again unchanged.

#include "fuzzcheck.h"
#include "fuzzfiles.h"

#include "media/voicesettings.h"

#include <QCoreApplication>

using namespace k73;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = k73::fuzz::inputFile(k73::fuzz::bytesOf(data, size), QStringLiteral("speech.ini"));
    const VoiceSettings v = VoiceSettings::load(path);
    K73_FUZZ_CHECK(v == v.clamped(), "what loads is within the ranges");
    K73_FUZZ_CHECK(v.speed >= VoiceSettings::kSpeedMin && v.speed <= VoiceSettings::kSpeedMax,
                   "the speed's range");
    K73_FUZZ_CHECK(v.halfTones >= VoiceSettings::kHalfTonesMin && v.halfTones <= VoiceSettings::kHalfTonesMax,
                   "the pitch's range");
    K73_FUZZ_CHECK(v.timbre >= VoiceSettings::kTimbreMin && v.timbre <= VoiceSettings::kTimbreMax,
                   "the timbre's range");
    K73_FUZZ_CHECK(v.volume >= VoiceSettings::kVolumeMin && v.volume <= VoiceSettings::kVolumeMax,
                   "the volume's range");
    K73_FUZZ_CHECK(v.save(path), "loaded settings save");
    K73_FUZZ_CHECK(VoiceSettings::load(path) == v, "saved settings load unchanged");
    return 0;
}
