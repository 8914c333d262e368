#pragma once
// The header of a 16-bit PCM WAV file.

#include <QByteArray>

#include <cstdint>

namespace faretool {

// The 44 bytes before dataBytes bytes of interleaved little-endian samples.
QByteArray wavHeader(int sampleRate, int channels, uint32_t dataBytes);

} // namespace faretool
