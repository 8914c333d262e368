#pragma once
// Comma-separated values as spreadsheets write them: a field in double quotes
// may hold commas, line breaks and doubled quotes; records end at CR LF, LF or
// CR outside quotes; empty lines are skipped.

#include <QString>
#include <QStringList>

#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace k73 {

struct CsvRecord {
    int line = 0; // 1-based line where the record begins
    QStringList fields;
};

// nullopt with *error (naming the line) for a quote that is never closed;
// *errorLine, when given, gets that line.
std::optional<std::vector<CsvRecord>> parseCsv(const QString &text, QString *error, int *errorLine = nullptr);

// The same one record at a time, for files too large to hold split: `take`
// gets each record (its to keep or to leave) and returns false to stop early.
// False with *error for a quote that is never closed (the records before it
// have been taken).
bool forEachCsvRecord(QStringView text, const std::function<bool(CsvRecord &)> &take, QString *error,
                      int *errorLine = nullptr);

// One field, quoted only when it holds a comma, a quote or a line break.
QString csvField(const QString &value);

} // namespace k73
