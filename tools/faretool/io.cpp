/*
 * Gives the subcommands their shared plumbing: text output, strict command-line parsing and
 * whole-file reading. Failures come back as an empty optional or false. parseInOut has already
 * printed the reason through fail by then, while readWholeFile puts it into *error and takeInt
 * reports nothing, so their callers must do the reporting.
 */
#include "io.h"

#include "fare/farecsv.h"

#include <QFile>

#include <cstdio>

namespace faretool {

void out(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void err(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

int fail(const QString &command, const QString &message) {
    err(QStringLiteral("faretool %1: %2\n").arg(command, message));
    return 1;
}

std::optional<InOut> parseInOut(const QString &command, const QStringList &args, bool allowOutput) {
    InOut io;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (allowOutput && a == QLatin1String("-o")) {
            if (i + 1 >= args.size() || !io.output.isEmpty()) {
                fail(command, QStringLiteral("-o needs one output file"));
                return std::nullopt;
            }
            io.output = args[++i];
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // A lone "-" is one character long, so it passes this test and counts as a file name.
            // When output is not allowed, -o ends up here as unknown.
            fail(command, QStringLiteral("unknown option %1").arg(a));
            return std::nullopt;
        } else if (io.input.isEmpty()) {
            io.input = a;
        } else {
            fail(command, QStringLiteral("more than one input file"));
            return std::nullopt;
        }
    }
    if (io.input.isEmpty()) {
        fail(command, QStringLiteral("no input file"));
        return std::nullopt;
    }
    return io;
}

std::optional<QByteArray> readWholeFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only the file's error state tells a
    // short read from a complete one.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

std::optional<int16_t> parseInt16(const QString &text) {
    return k73::parseInt16Cell(text);
}

// With no argument left, i and value stay as they were. After a failed conversion i has already
// moved and value is 0.
bool takeInt(const QStringList &args, qsizetype &i, int &value) {
    if (i + 1 >= args.size())
        return false;
    bool ok = false;
    value = args[++i].toInt(&ok);
    return ok;
}

} // namespace faretool
