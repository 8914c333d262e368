/*
 * Reads and writes binary fare files and loads them into the shared fare table. A path is resolved
 * and read into memory, the bytes are parsed into a FareFileResult, and fareRefusal decides
 * whether that result may replace the current route. Only then are the table and the route state
 * changed, so a refused file leaves both alone. StartSection must be set before loading, since the
 * decision and the new stop index depend on it. Encoding and writing go the other way and do not
 * touch the shared state.
 */
#include "fare/farefile.h"

#include "platform/countedtext.h"
#include "platform/failure.h"
#include "platform/filecase.h"
#include "platform/folders.h"
#include "platform/seam.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace k73 {

namespace fareMessages {

QString notFound(const QString &path) {
    // The folder is named in full: with the folder options left empty it is
    // the folder the program was started in, which the path alone does not
    // show.
    return QStringLiteral("指定した系統のデータがありません...") + QStringLiteral("\r\n") +
           QStringLiteral("ファイル：") + QDir::toNativeSeparators(path) + QStringLiteral("\r\n") +
           QStringLiteral("フォルダー：") + QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString zeroCount() {
    return QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります...");
}

QString sectionTooLarge() {
    return QStringLiteral("指定した区間はデータの数よりも多いです...") + QStringLiteral("\r\n") +
           QStringLiteral("  解決法：正しい区間を入力して下さい.");
}

QString tooManyRows(int n) {
    return platformFailure(err::SubscriptOutOfRange) + QStringLiteral("\r\n") +
           QStringLiteral("（データの数 %1 が上限の %2 を超えています）").arg(n).arg(kFareRowCount);
}

QString truncated() {
    return QStringLiteral("運賃データが壊れています（ファイルが途中で終わっています）");
}

QString platformFailure(int number) {
    return QStringLiteral("エラー Code:") + QString::number(number) + QStringLiteral("\r\n") +
           QStringLiteral("内容:") + describeFailure(number);
}

} // namespace fareMessages

namespace {

// Comes to 302 bytes: 2 for the ticket number and 300 for the fares.
constexpr qint64 kFixedRecordBytes = 2 + 2 * kFareColumnCount; // ticket number + fares
// The most a fare file can hold before its ignored tail: the count and 301
// records with names of the longest length.
constexpr qint64 kMaxFareFileBytes = 2 + kFareRowCount * (2 + 0xFFFF + kFixedRecordBytes);

// Keeps declaredCount and countRead as they stand, because fareRefusal needs them even for a
// failed file; the rows are dropped.
FareFileResult failed(FareFileResult result, FareFileError error, const QString &message,
                      int failureNumber = 0) {
    result.error = error;
    result.message = message;
    result.failureNumber = failureNumber;
    result.rows.clear();
    return result;
}

// Reads from any address, aligned or not. That matters because a name with an odd byte count puts
// the numbers after it at odd offsets.
int16_t readInt16(const char *p) {
    return qFromLittleEndian<qint16>(p);
}

} // namespace

FareFileResult parseFareFile(const QByteArray &bytes) {
    FareFileResult result;
    if (bytes.isEmpty()) // an empty file holds no stops
        return failed(std::move(result), FareFileError::ZeroCount, fareMessages::zeroCount());
    // A single byte cannot hold the count, so countRead stays false.
    if (bytes.size() < 2)
        return failed(std::move(result), FareFileError::Truncated, fareMessages::truncated());
    const char *p = bytes.constData();
    const int n = readInt16(p);
    result.declaredCount = n;
    // Set before the count is judged, so that fareRefusal can compare a negative or too large N
    // with the start section.
    result.countRead = true;
    if (n == 0)
        return failed(std::move(result), FareFileError::ZeroCount, fareMessages::zeroCount());
    if (n < 0)
        return failed(std::move(result), FareFileError::NegativeCount,
                      QStringLiteral("運賃データの数が負の値です（%1）").arg(n));
    if (n > kFareRowCount)
        return failed(std::move(result), FareFileError::TooManyRows, fareMessages::tooManyRows(n));

    qsizetype pos = 2;
    const qsizetype size = bytes.size();
    std::vector<FareRow> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        // The whole record must be there before anything is taken from it.
        qsizetype next = pos;
        // decodeCountedText moves next past the name. pos follows only once the name and the 302
        // bytes after it are known to be there.
        std::optional<QString> name = decodeCountedText(bytes, next);
        if (!name || size - next < kFixedRecordBytes)
            return failed(std::move(result), FareFileError::Truncated, fareMessages::truncated());
        pos = next;
        FareRow row;
        row.StopName = std::move(*name);
        row.SeiriNo = readInt16(p + pos);
        // Fare t lies 2 + 2t bytes after pos: the first at 2, the last (t = 149) at 300, which
        // ends the record at 302.
        for (int t = 0; t < kFareColumnCount; ++t)
            row.Fares[static_cast<size_t>(t)] = readInt16(p + pos + 2 + 2 * t);
        pos += kFixedRecordBytes;
        rows.push_back(std::move(row));
    }
    // Handed over only after the last record, so a result never holds part of a route. Bytes left
    // after pos are ignored.
    result.rows = std::move(rows);
    return result;
}

FareFileResult readFareFile(const QString &named) {
    FareFileResult result;
    const QString path = resolveFileCase(named);
    QFileInfo info(path);
    // The message shows the name that was asked for, as the resolved path may be empty.
    if (path.isEmpty() || !info.exists())
        return failed(std::move(result), FareFileError::NotFound, fareMessages::notFound(named));
    if (!info.isFile()) // a folder or a device
        return failed(std::move(result), FareFileError::OpenFailed,
                      fareMessages::platformFailure(err::PathFileAccess), err::PathFileAccess);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Tells a file the user may not read from one that fails to open for another reason.
        int number = info.isReadable() ? err::PathFileAccess : err::PermissionDenied;
        return failed(std::move(result), FareFileError::OpenFailed, fareMessages::platformFailure(number),
                      number);
    }
    // Whatever lies beyond the longest possible file is never looked at.
    const QByteArray bytes = file.read(std::min(file.size(), kMaxFareFileBytes));
    // A file that merely ends early is no read error; the parser reports it as truncated.
    if (file.error() != QFileDevice::NoError)
        return failed(std::move(result), FareFileError::ReadFailed,
                      fareMessages::platformFailure(err::DeviceIo), err::DeviceIo);
    return parseFareFile(bytes);
}

std::optional<QByteArray> encodeFareFile(const std::vector<FareRow> &rows, QString *error) {
    auto fail = [&](const QString &message) -> std::optional<QByteArray> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // The count is stored as a signed 16-bit number, hence 32767. parseFareFile accepts only 301,
    // so larger files can be written but not read back.
    if (rows.size() > 32767)
        return fail(QStringLiteral("too many rows for a fare file: %1").arg(rows.size()));

    QByteArray out;
    // Negative values go through uint16_t with their bits unchanged: -1 is written as FF FF and
    // readInt16 gives -1 again.
    auto put16 = [&out](uint16_t v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        out.append(b, 2);
    };
    put16(static_cast<uint16_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const FareRow &row = rows[i];
        // The encoded text brings its own length prefix, so none is written here.
        const std::optional<QByteArray> name = encodeCountedText(row.StopName);
        if (!name)
            return fail(QStringLiteral("row %1: the stop name is longer than 65535 bytes").arg(i + 1));
        out.append(*name);
        put16(static_cast<uint16_t>(row.SeiriNo));
        for (int16_t v : row.Fares)
            put16(static_cast<uint16_t>(v));
    }
    return out;
}

bool writeFareFile(const QString &path, const std::vector<FareRow> &rows, QString *error) {
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const std::optional<QByteArray> out = encodeFareFile(rows, error);
    // encodeFareFile has already set the error.
    if (!out)
        return false;
    // The old file stays until the new one is complete.
    const WholeFileResult written = writeWholeFile(path, *out);
    if (!written)
        return fail(written.describe(path));
    return true;
}

// Works on the text alone, so a long number cannot overflow. Blanks are skipped first, then zeros,
// then digits are taken up to the first other character: " 0012A3" gives "12", while "000" and
// "A1" give "0".
QString NormalisedRoute(const QString &routeText) {
    qsizetype i = 0;
    while (i < routeText.size() && routeText[i].isSpace())
        ++i;
    while (i < routeText.size() && routeText[i] == QLatin1Char('0'))
        ++i;
    QString digits;
    for (; i < routeText.size(); ++i) {
        const QChar c = routeText[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        digits += c;
    }
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

QString FareFilePath(const QString &folder, const QString &routeText) {
    return FolderWithSeparator(folder) + NormalisedRoute(routeText) + QStringLiteral(".hy3");
}

QString fareRefusal(const FareFileResult &file, int startSection) {
    // The checks in the order the route reset shows them: existence, an empty
    // route, a start section beyond the data, too many rows, then whatever
    // went wrong while reading the records.
    if (!file.countRead)
        return file.error == FareFileError::ZeroCount ? fareMessages::zeroCount() : file.message;
    const int n = file.declaredCount;
    if (n == 0)
        return fareMessages::zeroCount();
    // With N = 10 the start sections up to 9 pass and 10 is refused, because a stop must follow
    // the start. A file with N = 400 and start section 1 gets past this test and is refused below
    // with its own message.
    if (n - 1 < startSection)
        return fareMessages::sectionTooLarge();
    return file.ok() ? QString() : file.message;
}

namespace {

// The checks and the table update of the route reset, on what the reader found.
bool loadFareResult(const FareFileResult &file, QWidget *owner) {
    RouteState &state = routeState();

    // An empty refusal also means that file.ok() holds, so file.rows has exactly N entries for the
    // loop below.
    if (const QString refusal = fareRefusal(file, state.StartSection); !refusal.isEmpty()) {
        seam().messageBox(owner, MessageRequest{refusal, QString(), MsgButtons::Ok, MsgIcon::None});
        return false;
    }
    const int n = file.declaredCount;

    // Everything was read: replace the previous route.
    DataIo::ClearFareTable();
    // Table rows count from 1 and file.rows from 0. Rows after N keep the empty state the clearing
    // gave them.
    for (int r = 1; r <= n; ++r) {
        const FareRow &row = file.rows[static_cast<size_t>(r - 1)];
        DataIo::SetFareCell(r, 1, row.StopName);
        DataIo::SetFareCell(r, 2, row.SeiriNo);
        // Column 3 takes Fare(1) and column 152 takes Fare(150).
        for (int c = 3; c <= kFareCellColumns; ++c)
            DataIo::SetFareCell(r, c, row.Fare(c - 2));
    }
    state.RowCount = static_cast<int16_t>(n);
    // Start section 1 gives stop index 0, which stands for table row 1.
    state.StopIndex = static_cast<int16_t>(state.StartSection - 1);
    return true;
}

} // namespace

bool LoadFareFile(const QString &path, QWidget *owner) {
    return loadFareResult(readFareFile(path), owner);
}

// With no path involved, the errors for finding, opening and reading a file cannot occur here.
bool LoadFareBytes(const QByteArray &bytes, QWidget *owner) {
    return loadFareResult(parseFareFile(bytes), owner);
}

} // namespace k73
