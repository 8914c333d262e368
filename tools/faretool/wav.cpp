/*
 * Builds the 44-byte header of a PCM WAV file, with each number written as little-endian bytes
 * whatever the machine's own order.
 */
#include "wav.h"

namespace faretool {
namespace {
void putLe(QByteArray &b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
} // namespace

QByteArray wavHeader(int sampleRate, int channels, uint32_t dataBytes) {
    QByteArray b;
    b += "RIFF";
    // RIFF counts what follows its own first 8 bytes: 44 - 8 = 36 of the header, plus the samples.
    putLe(b, 36 + dataBytes, 4);
    b += "WAVEfmt ";
    putLe(b, 16, 4);
    putLe(b, 1, 2); // PCM
    putLe(b, static_cast<uint32_t>(channels), 2);
    putLe(b, static_cast<uint32_t>(sampleRate), 4);
    putLe(b, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    putLe(b, static_cast<uint32_t>(channels * 2), 2);
    putLe(b, 16, 2);
    b += "data";
    putLe(b, dataBytes, 4);
    return b;
}

} // namespace faretool
