/*
 * Turns CSV bytes into fare rows and fare rows back into CSV text. Reading decodes the bytes,
 * splits them into records, drops at most one header and converts the rest cell by cell, giving up
 * at the first cell that cannot be stored. The limits it applies are those of the binary fare
 * file, so faults are reported by line and column here instead of at encoding. Writing starts with
 * a header that the reading side recognises.
 */
#include "fare/farecsv.h"

#include "platform/cp932.h"
#include "platform/csv.h"

#include <QStringDecoder>

namespace k73 {

std::optional<int16_t> parseInt16Cell(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Looks at each character before the conversion, so that only ASCII digits pass; a full-width
    // digit or a decimal point is refused.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // A sign counts only in first place with something after it: "-5" passes, while "-" alone
        // and "--5" fail the digit test.
        const bool sign = i == 0 && t.size() > 1 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    // ok is false when the digits overflow an int; the range test then refuses values such as
    // 32768, which fit an int but not 16 bits.
    if (!ok || v < -32768 || v > 32767)
        return std::nullopt;
    return static_cast<int16_t>(v);
}

namespace {

// Tries the strictest reading first: a byte order mark settles on UTF-8, then the whole text must
// be valid UTF-8, and only bytes that break its rules are taken as code page 932. Plain ASCII
// therefore ends at the second step.
QString decodeCsv(const QByteArray &bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result becomes a QString. With auto here, hasError()
    // would be asked before any byte was decoded.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return k73::fromCp932(bytes);
}

bool isHeader(const CsvRecord &record) {
    if (record.fields.value(0).trimmed() == QStringLiteral("停留所名"))
        return true;
    if (record.fields.size() < 2)
        return false;
    const QString second = record.fields[1].trimmed();
    // An empty second field marks a data line, because an empty ticket number is allowed and means
    // 0.
    return !second.isEmpty() && !parseInt16Cell(second);
}

} // namespace

std::optional<std::vector<k73::FareRow>> fareRowsFromCsv(const QByteArray &bytes, const QString &source,
                                                         QString *error, QString *japanese) {
    // Fills both messages and gives the empty result in one step. error must not be null; japanese
    // may be.
    auto fail = [&](const QString &message,
                    const QString &inJapanese) -> std::optional<std::vector<k73::FareRow>> {
        *error = message;
        if (japanese)
            *japanese = inJapanese;
        return std::nullopt;
    };
    QString parseError;
    int parseLine = 0;
    auto records = parseCsv(decodeCsv(bytes), &parseError, &parseLine);
    if (!records)
        return fail(
            QStringLiteral("%1: %2").arg(source, parseError),
            QStringLiteral("%1 の %2 行目: 引用符 \" が閉じられていません。").arg(source).arg(parseLine));

    size_t first = 0;
    if (!records->empty() && isHeader(records->front()))
        first = 1;

    std::vector<k73::FareRow> rows;
    for (size_t i = first; i < records->size(); ++i) {
        const CsvRecord &rec = (*records)[i];
        // column is 1-based for the reader of the message, so a field index c is passed as c + 1.
        auto where = [&](qsizetype column) {
            return QStringLiteral("%1: line %2, column %3: ").arg(source).arg(rec.line).arg(column);
        };
        auto whereJa = [&](qsizetype column) {
            return QStringLiteral("%1 の %2 行目 %3 列目: ").arg(source).arg(rec.line).arg(column);
        };
        // Tested before the record is converted: 301 stops pass and the 302nd data record fails.
        if (rows.size() == static_cast<size_t>(k73::kFareRowCount))
            return fail(QStringLiteral("%1: line %2: more than %3 stops")
                            .arg(source)
                            .arg(rec.line)
                            .arg(k73::kFareRowCount),
                        QStringLiteral("%1 の %2 行目: 停留所が %3 を超えます。")
                            .arg(source)
                            .arg(rec.line)
                            .arg(k73::kFareRowCount));
        // This also keeps Fare() below in range: with 152 fields the last index is 151, which
        // becomes Fare(150). The message points at column 153, the first one too many.
        if (rec.fields.size() > k73::kFareCellColumns)
            return fail(
                where(k73::kFareCellColumns + 1) + QStringLiteral("more than %1 fare columns (%2 fields)")
                                                       .arg(k73::kFareColumnCount)
                                                       .arg(rec.fields.size()),
                whereJa(k73::kFareCellColumns + 1) + QStringLiteral("運賃の列が %1 を超えます（%2 列）。")
                                                         .arg(k73::kFareColumnCount)
                                                         .arg(rec.fields.size()));
        k73::FareRow row;
        row.StopName = rec.fields[0];
        if (!k73::canEncodeCp932(row.StopName))
            return fail(
                where(1) + QStringLiteral("the stop name \"%1\" holds characters that "
                                          "code page 932 cannot store")
                               .arg(row.StopName),
                whereJa(1) +
                    QStringLiteral("停留所名「%1」にはシフトJIS（コードページ932）で書けない文字があります。")
                        .arg(row.StopName));
        // A fare file stores the name's byte count in 16 unsigned bits, so the limit is on encoded
        // bytes, not on characters.
        if (k73::LenB_ASCII(row.StopName) > 65535)
            return fail(where(1) + QStringLiteral("the stop name is longer than 65535 bytes"),
                        whereJa(1) + QStringLiteral("停留所名が 65535 バイトを超えます。"));
        for (qsizetype c = 1; c < rec.fields.size(); ++c) {
            const QString &cell = rec.fields[c];
            // Stays 0 for a blank cell, which parseInt16Cell would refuse.
            int16_t value = 0;
            if (!cell.trimmed().isEmpty()) {
                const auto v = parseInt16Cell(cell);
                if (!v)
                    return fail(where(c + 1) + QStringLiteral("\"%1\" is not a 16-bit integer "
                                                              "(-32768 to 32767)")
                                                   .arg(cell),
                                whereJa(c + 1) +
                                    QStringLiteral("「%1」は -32768 から 32767 までの整数ではありません。")
                                        .arg(cell));
                value = *v;
            }
            // Field 0 was the name and field 1 is the ticket number, so field 2 is Fare(1). Fares
            // with no field keep the 0 they were created with.
            if (c == 1)
                row.SeiriNo = value;
            else
                row.Fare(static_cast<int>(c - 1)) = value;
        }
        rows.push_back(std::move(row));
    }
    // Reached for an empty file and for one that holds just a header.
    if (rows.empty())
        return fail(QStringLiteral("%1: no stops").arg(source),
                    QStringLiteral("%1 に停留所がありません。").arg(source));
    return rows;
}

QString fareRowsToCsv(const std::vector<k73::FareRow> &rows) {
    QString text = QStringLiteral("停留所名,整理券番号");
    for (int t = 1; t <= k73::kFareColumnCount; ++t)
        text += QLatin1Char(',') + QString::number(t);
    text += QLatin1Char('\n');
    for (const k73::FareRow &row : rows) {
        // Only the name goes through csvField; the other cells are plain decimal numbers.
        text += csvField(row.StopName) + QLatin1Char(',') + QString::number(row.SeiriNo);
        for (int16_t v : row.Fares)
            text += QLatin1Char(',') + QString::number(v);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace k73
