#include "fare/farefile.h"

#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/seam.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace k73 {

namespace fareMessages {

QString notFound() {
    return QStringLiteral("指定した系統のデータがありません...");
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

constexpr qint64 kFixedRecordBytes = 2 + 2 * kFareColumnCount; // ticket number + fares

// Reads from an open file, never past the size it had when opened.
class BoundedReader {
  public:
    explicit BoundedReader(QFile &file) : file_(file), left_(file.size()) {}

    qint64 left() const { return left_; }

    enum class Status { Ok, Short, IoError };

    Status read(char *into, qint64 n) {
        if (n > left_)
            return Status::Short;
        qint64 got = n == 0 ? 0 : file_.read(into, n);
        if (got < 0)
            return Status::IoError;
        left_ -= got;
        // The file may have shrunk since it was opened.
        return got == n ? Status::Ok : Status::Short;
    }

  private:
    QFile &file_;
    qint64 left_;
};

FareFileResult failed(FareFileResult result, FareFileError error, const QString &message,
                      int failureNumber = 0) {
    result.error = error;
    result.message = message;
    result.failureNumber = failureNumber;
    result.rows.clear();
    return result;
}

int16_t readInt16(const char *p) {
    return qFromLittleEndian<qint16>(p);
}
uint16_t readUInt16(const char *p) {
    return qFromLittleEndian<quint16>(p);
}

} // namespace

FareFileResult readFareFile(const QString &path) {
    FareFileResult result;
    QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return failed(std::move(result), FareFileError::NotFound, fareMessages::notFound());
    if (!info.isFile()) // a folder or a device
        return failed(std::move(result), FareFileError::OpenFailed,
                      fareMessages::platformFailure(err::PathFileAccess), err::PathFileAccess);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        int number = info.isReadable() ? err::PathFileAccess : err::PermissionDenied;
        return failed(std::move(result), FareFileError::OpenFailed, fareMessages::platformFailure(number),
                      number);
    }

    BoundedReader in(file);
    auto readFailed = [&](BoundedReader::Status status) {
        if (status == BoundedReader::Status::IoError)
            return failed(std::move(result), FareFileError::ReadFailed,
                          fareMessages::platformFailure(err::DeviceIo), err::DeviceIo);
        return failed(std::move(result), FareFileError::Truncated, fareMessages::truncated());
    };

    if (in.left() == 0) // an empty file holds no stops
        return failed(std::move(result), FareFileError::ZeroCount, fareMessages::zeroCount());
    char head[2];
    if (auto s = in.read(head, 2); s != BoundedReader::Status::Ok)
        return readFailed(s);
    const int n = readInt16(head);
    result.declaredCount = n;
    result.countRead = true;
    if (n == 0)
        return failed(std::move(result), FareFileError::ZeroCount, fareMessages::zeroCount());
    if (n < 0)
        return failed(std::move(result), FareFileError::NegativeCount,
                      QStringLiteral("運賃データの数が負の値です（%1）").arg(n));
    if (n > kFareRowCount)
        return failed(std::move(result), FareFileError::TooManyRows, fareMessages::tooManyRows(n));

    std::vector<FareRow> rows;
    rows.reserve(static_cast<size_t>(n));
    char fixed[kFixedRecordBytes];
    for (int r = 0; r < n; ++r) {
        char lenBytes[2];
        if (auto s = in.read(lenBytes, 2); s != BoundedReader::Status::Ok)
            return readFailed(s);
        const qint64 len = readUInt16(lenBytes);
        // The whole record must be there before anything is allocated for it.
        if (len + kFixedRecordBytes > in.left())
            return readFailed(BoundedReader::Status::Short);
        QByteArray name(static_cast<qsizetype>(len), Qt::Uninitialized);
        if (auto s = in.read(name.data(), len); s != BoundedReader::Status::Ok)
            return readFailed(s);
        if (auto s = in.read(fixed, kFixedRecordBytes); s != BoundedReader::Status::Ok)
            return readFailed(s);
        FareRow row;
        row.StopName = fromCp932(name);
        row.SeiriNo = readInt16(fixed);
        for (int t = 0; t < kFareColumnCount; ++t)
            row.Fares[static_cast<size_t>(t)] = readInt16(fixed + 2 + 2 * t);
        rows.push_back(std::move(row));
    }
    result.rows = std::move(rows);
    return result;
}

bool writeFareFile(const QString &path, const std::vector<FareRow> &rows, QString *error) {
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (rows.size() > 32767)
        return fail(QStringLiteral("too many rows for a fare file: %1").arg(rows.size()));

    QByteArray out;
    auto put16 = [&out](uint16_t v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        out.append(b, 2);
    };
    put16(static_cast<uint16_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const FareRow &row = rows[i];
        QByteArray name = toCp932(row.StopName);
        if (name.size() > 65535)
            return fail(QStringLiteral("row %1: the stop name is longer than 65535 bytes").arg(i + 1));
        put16(static_cast<uint16_t>(name.size()));
        out.append(name);
        put16(static_cast<uint16_t>(row.SeiriNo));
        for (int16_t v : row.Fares)
            put16(static_cast<uint16_t>(v));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    if (!file.commit())
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return true;
}

QString FolderWithSeparator(const QString &folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    if (folder.endsWith(QLatin1Char('\\')))
        return folder.left(folder.size() - 1) + QLatin1Char('/');
    return folder + QLatin1Char('/');
}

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

bool LoadFareFile(const QString &path, QWidget *owner) {
    FareFileResult file = readFareFile(path);
    RouteState &state = routeState();

    auto refuse = [owner](const QString &text) {
        seam().messageBox(owner, MessageRequest{text, QString(), MsgButtons::Ok, MsgIcon::None});
        return false;
    };

    // The checks in the order the route reset shows them: existence, an empty
    // route, a start section beyond the data, too many rows, then whatever
    // went wrong while reading the records.
    if (!file.countRead) {
        if (file.error == FareFileError::ZeroCount)
            return refuse(fareMessages::zeroCount());
        return refuse(file.message);
    }
    const int n = file.declaredCount;
    if (n == 0)
        return refuse(fareMessages::zeroCount());
    if (n - 1 < state.StartSection)
        return refuse(fareMessages::sectionTooLarge());
    if (!file.ok())
        return refuse(file.message);

    // Everything was read: replace the previous route.
    DataIo::ClearFareTable();
    for (int r = 1; r <= n; ++r) {
        const FareRow &row = file.rows[static_cast<size_t>(r - 1)];
        DataIo::SetFareCell(r, 1, row.StopName);
        DataIo::SetFareCell(r, 2, row.SeiriNo);
        for (int c = 3; c <= kFareCellColumns; ++c)
            DataIo::SetFareCell(r, c, row.Fare(c - 2));
    }
    state.RowCount = static_cast<int16_t>(n);
    state.StopIndex = static_cast<int16_t>(state.StartSection - 1);
    return true;
}

} // namespace k73
