// faretool build FILE.csv [-o FILE.hy3]: a fare file from CSV.
//
// The CSV holds one stop per line: name, ticket number, then up to 150 fares
// (missing ones are 0, empty cells too). A first line whose first field is
// "停留所名" or whose second field is not a number is a header and skipped.
// The text may be UTF-8 (with or without a byte order mark) or code page 932.

#include "commands.h"
#include "csv.h"
#include "io.h"

#include "fare/farefile.h"
#include "platform/cp932.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace faretool {
namespace {

const QString kCommand = QStringLiteral("build");

QString decodeCsv(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    return !second.isEmpty() && !parseInt16(second);
}

} // namespace

int runBuild(const QStringList &args) {
    const auto io = parseInOut(kCommand, args, true);
    if (!io)
        return 1;
    QString output = io->output;
    if (output.isEmpty()) {
        const QFileInfo in(io->input);
        output = in.path() + QLatin1Char('/') + in.completeBaseName() + QStringLiteral(".hy3");
    }

    QString error;
    const auto bytes = readWholeFile(io->input, &error);
    if (!bytes)
        return fail(kCommand, error);
    auto records = parseCsv(decodeCsv(*bytes), &error);
    if (!records)
        return fail(kCommand, QStringLiteral("%1: %2").arg(io->input, error));

    size_t first = 0;
    if (!records->empty() && isHeader(records->front()))
        first = 1;

    std::vector<k73::FareRow> rows;
    for (size_t i = first; i < records->size(); ++i) {
        const CsvRecord &rec = (*records)[i];
        auto where = [&](qsizetype column) {
            return QStringLiteral("%1: line %2, column %3: ").arg(io->input).arg(rec.line).arg(column);
        };
        if (rows.size() == static_cast<size_t>(k73::kFareRowCount))
            return fail(kCommand, QStringLiteral("%1: line %2: more than %3 stops")
                                      .arg(io->input)
                                      .arg(rec.line)
                                      .arg(k73::kFareRowCount));
        if (rec.fields.size() > k73::kFareCellColumns)
            return fail(kCommand, where(k73::kFareCellColumns + 1) +
                                      QStringLiteral("more than %1 fare columns (%2 fields)")
                                          .arg(k73::kFareColumnCount)
                                          .arg(rec.fields.size()));
        k73::FareRow row;
        row.StopName = rec.fields[0];
        if (!k73::canEncodeCp932(row.StopName))
            return fail(kCommand, where(1) + QStringLiteral("the stop name \"%1\" holds characters that "
                                                            "code page 932 cannot store")
                                                 .arg(row.StopName));
        if (k73::LenB_ASCII(row.StopName) > 65535)
            return fail(kCommand, where(1) + QStringLiteral("the stop name is longer than 65535 bytes"));
        for (qsizetype c = 1; c < rec.fields.size(); ++c) {
            const QString &cell = rec.fields[c];
            int16_t value = 0;
            if (!cell.trimmed().isEmpty()) {
                const auto v = parseInt16(cell);
                if (!v)
                    return fail(kCommand, where(c + 1) + QStringLiteral("\"%1\" is not a 16-bit integer "
                                                                        "(-32768 to 32767)")
                                                             .arg(cell));
                value = *v;
            }
            if (c == 1)
                row.SeiriNo = value;
            else
                row.Fare(static_cast<int>(c - 1)) = value;
        }
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return fail(kCommand, QStringLiteral("%1: no stops").arg(io->input));

    if (!k73::writeFareFile(output, rows, &error))
        return fail(kCommand, error);
    return 0;
}

} // namespace faretool
