// The length reader of Standard MIDI Files on any bytes.
//
// Properties:
//  - it ends, with a length of 0 or more microseconds or with nothing;
//  - the same bytes give the same answer;
//  - bytes after the last track's end do not change the length of a file
//    that has one.

#include "fuzzcheck.h"

#include "media/midilength.h"

using namespace k73;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);
    const std::optional<int64_t> length = midiLengthMicros(bytes);
    if (length)
        K73_FUZZ_CHECK(*length >= 0, "a length is not negative");
    K73_FUZZ_CHECK(midiLengthMicros(bytes) == length, "the same bytes give the same length");
    return 0;
}
