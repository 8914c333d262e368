#pragma once
// Fare rows as CSV: what `faretool build` reads and `faretool dump` writes.
//
// One stop per line: name, ticket number, then up to 150 fares (missing ones
// are 0, empty cells too). A first line whose first field is "停留所名" or
// whose second field is not a number is a header and skipped. The text may be
// UTF-8 (with or without a byte order mark) or code page 932.

#include "fare/faretable.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace k73 {

// The rows of a CSV file's bytes; nothing, with *error naming source, the
// line and the column, when a cell cannot be stored in a fare file or there
// are no stops or more than 301; *japanese, when given, gets the same in
// Japanese (for the route workshop).
std::optional<std::vector<FareRow>> fareRowsFromCsv(const QByteArray &bytes, const QString &source,
                                                    QString *error, QString *japanese = nullptr);

// A 16-bit decimal integer: optional blanks around, optional sign, digits
// only. An empty text is not accepted here; callers decide what it means.
std::optional<int16_t> parseInt16Cell(const QString &text);

// rows as CSV with a header line, every fare written out.
QString fareRowsToCsv(const std::vector<FareRow> &rows);

} // namespace k73
