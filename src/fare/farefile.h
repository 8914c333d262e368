#pragma once
// The fare file (".hy3"): one binary file per route.
//
//   offset 0   int16   N, the number of stop records that follow
//   then N records:
//              uint16  L, byte count of the name
//              L bytes the stop name in code page 932, no terminator
//              int16   the ticket number
//              150 × int16  the fares for ticket numbers 1 to 150
//
// All integers little-endian, no header, no padding; bytes after record N
// are ignored.

#include "fare/faretable.h"

#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace k73 {

// What readFareFile found.
enum class FareFileError {
    None,          // rows holds the N records
    NotFound,      // no file at the path
    OpenFailed,    // the file exists but cannot be opened (failureNumber says why)
    ZeroCount,     // N = 0 (or the file is empty)
    NegativeCount, // N < 0
    TooManyRows,   // N > 301
    Truncated,     // the file ends before its N records are complete
    ReadFailed,    // the platform reported a read error (failureNumber says which)
};

struct FareFileResult {
    FareFileError error = FareFileError::None;
    QString message;           // what went wrong, ready to show; empty on success
    int failureNumber = 0;     // the platform's failure number for OpenFailed / ReadFailed
    bool countRead = false;    // N could be read from the file
    int declaredCount = 0;     // N as read; 0 when it could not be read
    std::vector<FareRow> rows; // the records; filled only on success

    bool ok() const { return error == FareFileError::None; }
};

// The message texts of the fare file checks.
namespace fareMessages {
// "指定した系統のデータがありません...", CR LF, "ファイル：" and the path looked for,
// CR LF, "フォルダー：" and the folder it was looked for in, in full.
QString notFound(const QString &path);
QString zeroCount(); // "指定した系統はデータの数が0(未登録)の可能性があります..."
QString sectionTooLarge();  // the start-section message, two lines
QString tooManyRows(int n); // the index-out-of-range message for N > 301
QString truncated(); // "運賃データが壊れています（ファイルが途中で終わっています）"
// "エラー Code:" + number + CR LF + "内容:" + the platform's description.
QString platformFailure(int number);
} // namespace fareMessages

// Reads a fare file without touching the fare table. Never reads past the end
// of the file and allocates rows only after N has been checked against 301;
// every name length is checked against the bytes left. When no file has the
// exact name, the one whose name differs only in letter case is read.
FareFileResult readFareFile(const QString &path);

// The same on the bytes of a file held in memory.
FareFileResult parseFareFile(const QByteArray &bytes);

// The bytes of a fare file for rows (see writeFareFile for the limits);
// nothing, with *error set, when the rows cannot be stored.
std::optional<QByteArray> encodeFareFile(const std::vector<FareRow> &rows, QString *error = nullptr);

// The message the route reset shows for file at this start section, in the
// order it checks: a missing or unreadable file, no stops, a start section
// that leaves no stop after it (also every negative count), more than 301
// stops, a damaged record. Empty when the reset accepts the file.
QString fareRefusal(const FareFileResult &file, int startSection);

// Writes rows as a fare file (N = the number of rows, which may be anything up
// to 32767, so that tests can write oversized files). Names are encoded to
// code page 932. Returns false and sets *error when the file cannot be
// written, when there are more than 32767 rows or a name is longer than
// 65535 bytes; a failed write leaves no partial file behind.
bool writeFareFile(const QString &path, const std::vector<FareRow> &rows, QString *error = nullptr);

// The route number as the file names use it: the decimal text of the number
// the route text begins with, leading zeros dropped; "0" for an empty text.
// "00012" gives "12".
QString NormalisedRoute(const QString &routeText);

// folder (see FolderWithSeparator) + normalised route + ".hy3".
QString FareFilePath(const QString &folder, const QString &routeText);

// Loads the fare file at path into the fare table for the route reset. It
// reads routeState().StartSection, which the caller has set. On success the
// table holds the file's rows (all others cleared), RowCount is N and
// StopIndex is StartSection - 1. On failure a message box (OK only, the
// application title) says why, and the table, RowCount and StopIndex are left
// as they were.
bool LoadFareFile(const QString &path, QWidget *owner = nullptr);

// LoadFareFile on the bytes of a fare file held in memory.
bool LoadFareBytes(const QByteArray &bytes, QWidget *owner = nullptr);

} // namespace k73
