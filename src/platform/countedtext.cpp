/*
 * Stores and reads length-prefixed text, with the decoder advancing the caller's position so that
 * consecutive texts can be read in turn.
 */
#include "platform/countedtext.h"

#include "platform/cp932.h"

#include <QtEndian>

namespace k73 {

std::optional<QByteArray> encodeCountedText(const QString &text) {
    const QByteArray bytes = toCp932(text);
    if (bytes.size() > kCountedTextMaxBytes)
        return std::nullopt;
    char count[2];
    qToLittleEndian<quint16>(static_cast<quint16>(bytes.size()), count);
    return QByteArray(count, 2) + bytes;
}

std::optional<QString> decodeCountedText(const QByteArray &bytes, qsizetype &pos) {
    if (pos < 0 || bytes.size() - pos < 2)
        return std::nullopt;
    const qsizetype n = qFromLittleEndian<quint16>(bytes.constData() + pos);
    // Comparing with what is left keeps pos valid: a count of 5 with 4 bytes left fails here,
    // before pos moves.
    if (bytes.size() - pos - 2 < n)
        return std::nullopt;
    const QString text = fromCp932(bytes.mid(pos + 2, n));
    pos += 2 + n;
    return text;
}

} // namespace k73
