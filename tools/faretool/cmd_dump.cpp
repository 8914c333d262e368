// faretool dump FILE.hy3: the fare file as CSV in UTF-8 on stdout.

#include "commands.h"
#include "csv.h"
#include "io.h"

#include "fare/farefile.h"

namespace faretool {

int runDump(const QStringList &args) {
    const auto io = parseInOut(QStringLiteral("dump"), args, false);
    if (!io)
        return 1;
    const k73::FareFileResult file = k73::readFareFile(io->input);
    if (!file.ok())
        return fail(QStringLiteral("dump"), QStringLiteral("%1: %2").arg(io->input, file.message));

    QString text = QStringLiteral("停留所名,整理券番号");
    for (int t = 1; t <= k73::kFareColumnCount; ++t)
        text += QLatin1Char(',') + QString::number(t);
    text += QLatin1Char('\n');
    for (const k73::FareRow &row : file.rows) {
        text += csvField(row.StopName) + QLatin1Char(',') + QString::number(row.SeiriNo);
        for (int16_t v : row.Fares)
            text += QLatin1Char(',') + QString::number(v);
        text += QLatin1Char('\n');
    }
    out(text);
    return 0;
}

} // namespace faretool
