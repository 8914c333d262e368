#pragma once
// The one text form of the program's binary files (fare files and the
// settings file): an unsigned 16-bit little-endian byte count, then that many
// bytes of code page 932, with no terminator. An empty text is 00 00.

#include <QByteArray>
#include <QString>

#include <optional>

namespace k73 {

constexpr qsizetype kCountedTextMaxBytes = 0xFFFF;

// The count and bytes of text; nothing when its code page 932 form is longer
// than kCountedTextMaxBytes.
std::optional<QByteArray> encodeCountedText(const QString &text);

// The text that starts at pos in bytes; pos moves past it. Nothing (and pos
// unchanged) when the data end before the count or before the bytes it
// announces.
std::optional<QString> decodeCountedText(const QByteArray &bytes, qsizetype &pos);

} // namespace k73
