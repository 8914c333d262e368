/*
 * Splits CSV text into records in a single pass that is either inside or outside quotes.
 * forEachCsvRecord does the parsing and hands each finished record to a callback; parseCsv
 * collects those records and discards them all if a quote stays open. csvField works the other
 * way, writing one field so that the parser reads it back unchanged.
 */
#include "platform/csv.h"

namespace k73 {

std::optional<std::vector<CsvRecord>> parseCsv(const QString &text, QString *error, int *errorLine) {
    std::vector<CsvRecord> records;
    const bool ok = forEachCsvRecord(
        text,
        [&](CsvRecord &record) {
            records.push_back(std::move(record));
            return true;
        },
        error, errorLine);
    if (!ok)
        return std::nullopt;
    return records;
}

bool forEachCsvRecord(QStringView text, const std::function<bool(CsvRecord &)> &take, QString *error,
                      int *errorLine) {
    CsvRecord record;
    QString field;
    bool quoted = false;        // inside a quoted field
    bool recordStarted = false; // anything seen on this record yet
    int line = 1;
    int quoteLine = 0;

    auto endField = [&] {
        record.fields.append(field);
        field.clear();
    };
    bool stopped = false;
    auto endRecord = [&] {
        // Only a line with at least one character makes a record. The last field has no comma
        // after it, so it is added here: "a," gives "a" and an empty field.
        if (recordStarted) {
            endField();
            stopped = !take(record);
        }
        // The callback may have moved the record's contents away, so the next one starts from a
        // fresh object.
        record = CsvRecord{};
        recordStarted = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes stand for one: "a""b" in the file reads as a"b. Skipping the second
                // keeps it from closing the field.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A CR LF pair inside quotes counts as one line, at its LF.
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRecord();
            if (stopped)
                return true;
            ++line;
            continue;
        }
        if (!recordStarted) {
            recordStarted = true;
            record.line = line;
        }
        if (c == QLatin1Char(',')) {
            // A quote opens a quoted field only while the field is empty; in ab"c it is an
            // ordinary character.
            endField();
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            quoteLine = line;
        } else {
            field += c;
        }
    }
    if (quoted) {
        *error = QStringLiteral("line %1: a quoted field is never closed").arg(quoteLine);
        if (errorLine)
            *errorLine = quoteLine;
        return false;
    }
    // Delivers a last record that has no line break after it.
    endRecord();
    return true;
}

QString csvField(const QString &value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString q = value;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace k73
