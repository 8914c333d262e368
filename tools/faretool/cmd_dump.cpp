// faretool dump FILE.hy3: the fare file as CSV in UTF-8 on stdout.

#include "commands.h"
#include "fare/farecsv.h"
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
    out(k73::fareRowsToCsv(file.rows));
    return 0;
}

} // namespace faretool
