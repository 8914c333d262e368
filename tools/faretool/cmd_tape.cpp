// faretool tape-encode IN.txt [-o OUT.csv]: an announcement file from UTF-8
// text. The lines are kept as they are; the result is code page 932 with CR LF
// line ends, as the program reads it.

#include "commands.h"
#include "io.h"

#include "platform/cp932.h"
#include "platform/wholefile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace faretool {

int runTapeEncode(const QStringList &args) {
    const QString command = QStringLiteral("tape-encode");
    const auto io = parseInOut(command, args, true);
    if (!io)
        return 1;
    QString output = io->output;
    // Without -o the result lands beside the input. completeBaseName drops the last suffix alone,
    // so "tapes/a.b.txt" gives "tapes/a.b.csv".
    if (output.isEmpty()) {
        const QFileInfo in(io->input);
        output = in.path() + QLatin1Char('/') + in.completeBaseName() + QStringLiteral(".csv");
    }

    QString error;
    auto bytes = readWholeFile(io->input, &error);
    if (!bytes)
        return fail(command, error);
    // A byte order mark is no part of the text; left in, it could end up as a character at the
    // start of the first line.
    if (bytes->startsWith("\xEF\xBB\xBF"))
        bytes->remove(0, 3);
    // Stateless, so a multi-byte character cut off at the end of the file counts as an error
    // instead of being held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*bytes);
    if (utf8.hasError())
        return fail(command, QStringLiteral("%1: not UTF-8 text").arg(io->input));

    QString normalised = text;
    // CR LF must go first: replacing lone CRs before it would turn each CR LF into two line ends.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    // The last line end leaves one empty piece after it, which is no line. Just that one goes:
    // "a\n\n" keeps "a" and one blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QByteArray encoded;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The whole text is encoded before the output is touched, so a refused line writes
        // nothing.
        if (!k73::canEncodeCp932(lines[i]))
            return fail(command, QStringLiteral("%1: line %2: characters that code page 932 cannot store")
                                     .arg(io->input)
                                     .arg(i + 1));
        encoded += k73::toCp932(lines[i]) + "\r\n";
    }

    const k73::WholeFileResult written = k73::writeWholeFile(output, encoded);
    if (!written)
        return fail(command, written.describe(output));
    return 0;
}

} // namespace faretool
