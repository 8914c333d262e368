#pragma once
// What the fuzz targets share: a property check that stops the run (libFuzzer
// then keeps the input as a crash file), and small readers of the input bytes.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace k73::fuzz {

[[noreturn]] inline void propertyFailed(const char *condition, const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n  (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}

// The input as bytes (not copied; valid for the call).
inline QByteArray bytesOf(const uint8_t *data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Takes the first byte of the input as a small parameter (0 when empty).
inline uint8_t takeByte(const uint8_t *&data, size_t &size) {
    if (size == 0)
        return 0;
    const uint8_t b = *data;
    ++data;
    --size;
    return b;
}

} // namespace k73::fuzz

#define K73_FUZZ_CHECK(condition, what)                                                                      \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::k73::fuzz::propertyFailed(#condition, what, __FILE__, __LINE__);                               \
    } while (0)
