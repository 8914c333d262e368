// The settings file's decoder on any bytes.
//
// Properties:
//  - bytes either decode or are refused with the failure of data that end
//    too early (62), never anything else;
//  - a decoded record encodes, and decoding that gives the same record (with
//    the count field 12, as a save writes it); encoding is then stable byte for
//    byte;
//  - the encoding is 310 bytes plus the byte counts of the texts.

#include "fuzzcheck.h"

#include "platform/cp932.h"
#include "platform/failure.h"
#include "settings/settingsrecord.h"

#include <iterator>

using namespace k73;

namespace {

qsizetype textBytes(const SettingsRecord &r) {
    const QString texts[] = {r.DirInfo.FareDataDir,      r.DirInfo.TapeDataDir,    r.PanelInfo.PanelFile[0],
                             r.PanelInfo.PanelFile[1],   r.PanelInfo.PanelFile[2], r.SoundInfo.SndRoute,
                             r.SoundInfo.SndReset,       r.SoundInfo.SndStep,      r.SoundInfo.SndStep1,
                             r.SoundInfo.SndStep2,       r.SoundInfo.SndStep3,     r.SoundInfo.SndTape,
                             r.SoundInfo.SndTape1,       r.SoundInfo.SndTape2,     r.SoundInfo.SndTape3,
                             r.SeirikenInfo.SeiriPlgDir, r.SeirikenInfo.FixedDate};
    static_assert(std::size(texts) == kSettingsTextCount);
    qsizetype n = 0;
    for (const QString &t : texts)
        n += LenB_ASCII(t);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);
    SettingsRecord record;
    try {
        record = decodeSettings(bytes);
    } catch (const Failure &f) {
        K73_FUZZ_CHECK(f.number() == err::InputPastEnd, "a refused file ends too early");
        return 0;
    }
    K73_FUZZ_CHECK(bytes.size() >= kSettingsFixedSize, "a decoded file holds the whole layout");

    QByteArray encoded;
    try {
        encoded = encodeSettings(record);
    } catch (const Failure &) {
        K73_FUZZ_CHECK(false, "a decoded record encodes");
    }
    K73_FUZZ_CHECK(encoded.size() == kSettingsFixedSize + textBytes(record),
                   "310 bytes and the texts' byte counts");
    const SettingsRecord again = decodeSettings(encoded);
    SettingsRecord expected = record;
    expected.DegitCount = SettingsRecord::kDegitCount;
    K73_FUZZ_CHECK(again == expected, "decode, encode, decode gives the same record");
    K73_FUZZ_CHECK(encodeSettings(again) == encoded, "encoding a decoded encoding is stable");
    return 0;
}
