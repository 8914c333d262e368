// faretool build FILE.csv [-o FILE.hy3]: a fare file from CSV (farecsv.h
// says what the CSV holds).

#include "commands.h"
#include "fare/farecsv.h"
#include "io.h"

#include "fare/farefile.h"

#include <QFileInfo>

namespace faretool {
namespace {

const QString kCommand = QStringLiteral("build");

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
    const auto rows = k73::fareRowsFromCsv(*bytes, io->input, &error);
    if (!rows)
        return fail(kCommand, error);
    if (!k73::writeFareFile(output, *rows, &error))
        return fail(kCommand, error);
    return 0;
}

} // namespace faretool
