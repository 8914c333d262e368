#pragma once
// Fixture files for tests: where the checked-in fixtures are, writing and
// reading a test's own files, and the byte building blocks of hand-made fare
// and settings files.

#include "platform/countedtext.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace k73::test {

// Folder of the test fixtures (tests/data).
QString fixturePath(const QString &name = {});

// Writes bytes to path (replacing what was there) and returns the path; a
// file that cannot be written ends the test program.
QString writeTestFile(const QString &path, const QByteArray &bytes);

// The whole file at path; empty when it cannot be read.
inline QByteArray readTestFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 16-bit little-endian value, as the binary files store their integers.
inline QByteArray i16(int v) {
    char b[2];
    qToLittleEndian<qint16>(static_cast<qint16>(v), b);
    return QByteArray(b, 2);
}

struct StopSpec {
    QString name;
    int16_t seiriNo = 0;
    std::vector<int16_t> fares; // fares 1.. given; the rest 0
};

// A fare file declaring `declared` stops and holding the records of stops.
inline QByteArray fareFileBytes(int16_t declared, const std::vector<StopSpec> &stops) {
    QByteArray out = i16(declared);
    for (const StopSpec &s : stops) {
        out += encodeCountedText(s.name).value();
        out += i16(s.seiriNo);
        for (int t = 0; t < 150; ++t)
            out += i16(t < static_cast<int>(s.fares.size()) ? s.fares[static_cast<size_t>(t)] : 0);
    }
    return out;
}

// A route of n stops: stop k is named "停留所k", ticket number k, and the fare
// for ticket t at stop k is 100 * k + t (so every display differs).
inline std::vector<StopSpec> simpleRoute(int n) {
    std::vector<StopSpec> stops;
    for (int k = 1; k <= n; ++k) {
        StopSpec s{QStringLiteral("停留所%1").arg(k), static_cast<int16_t>(k), {}};
        for (int t = 1; t <= 150; ++t)
            s.fares.push_back(static_cast<int16_t>(100 * k + t));
        stops.push_back(s);
    }
    return stops;
}

} // namespace k73::test
