#pragma once
// Small helpers shared by the subcommands: output, argument parsing, files.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace faretool {

// UTF-8 on stdout / stderr.
void out(const QString &text);
void err(const QString &text);

// Prints "faretool <command>: <message>" on stderr and returns 1.
int fail(const QString &command, const QString &message);

// Arguments of the form  INPUT [-o OUTPUT]  (in any order).
struct InOut {
    QString input;
    QString output; // empty when -o was not given
};
std::optional<InOut> parseInOut(const QString &command, const QStringList &args, bool allowOutput);

// The integer after the option at args[i] (i moves onto it); false when
// there is none or it is not a number.
bool takeInt(const QStringList &args, qsizetype &i, int &value);

// Whole file, or nothing (with *error set).
std::optional<QByteArray> readWholeFile(const QString &path, QString *error);

// A 16-bit decimal integer: optional blanks around, optional sign, digits
// only. An empty text is not accepted here; callers decide what it means.
std::optional<int16_t> parseInt16(const QString &text);

} // namespace faretool
