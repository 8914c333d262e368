/*
 * Makes, stores and reads back the access token that outlasts a run, kept as one line in a file in
 * the application's configuration folder. lastingToken ties the steps together: it returns the
 * stored token if that is usable, else makes a new one and writes it. A token is handed out as new
 * only after its file is in place.
 */
#include "remote/remotetoken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace k73 {
namespace {

// Accepts just the form makeRemoteToken gives, 32 lower-case hex digits; upper-case ones are
// rejected.
bool wellFormed(const QString &token) {
    if (token.size() != 32)
        return false;
    for (QChar c : token)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Reads errno, so it must be called before any other system call can change it.
QString systemError(const QString &what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes the token into a new owner-only file beside the path, then puts it
// in place: a failed write leaves the old file whole.
QString writeToken(const QString &path, const QString &token) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("%1: cannot make the folder").arg(folder);
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    // O_EXCL fails if the name exists, hence the unlink of a leftover first; the file has its
    // owner-only mode from the moment it is created.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return systemError(QFile::decodeName(temporary));
    const QByteArray bytes = token.toLatin1() + '\n';
    // Synced before the rename, so the final name does not come to point at contents still waiting
    // to reach the disk.
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size() &&
                         ::fsync(fd) == 0;
    // Kept before close, which may overwrite errno; if only close fails, its own error is taken
    // below.
    const QString failure = written ? QString() : systemError(QFile::decodeName(temporary));
    if (::close(fd) != 0 || !written) {
        const QString why = failure.isEmpty() ? systemError(QFile::decodeName(temporary)) : failure;
        ::unlink(temporary.constData());
        return why;
    }
    // Both names are in one folder, so the rename replaces the old file in a single step.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = systemError(path);
        ::unlink(temporary.constData());
        return why;
    }
    return {};
}

} // namespace

QString makeRemoteToken() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString token;
    // Each word is padded to 8 digits: 0x1f becomes 0000001f. Without the padding the token could
    // fall short of 32 and wellFormed would reject it when read back.
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

QString lastingTokenPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("remote-token"));
}

// Returns an empty string for a file that is missing, not regular, unreadable or malformed, or
// whose permissions cannot be narrowed.
QString storedLastingToken() {
    const QByteArray path = QFile::encodeName(lastingTokenPath());
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Nobody else may read it.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0)
        return {};
    QFile file(lastingTokenPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A written file holds 33 bytes, token and newline, so 64 is enough and still lets an overlong
    // token fail the length check.
    const QString token = QString::fromLatin1(file.read(64)).trimmed();
    return wellFormed(token) ? token : QString();
}

// With replace set, the stored token is not even read. If writing fails, token stays empty and
// error says why.
LastingToken lastingToken(bool replace) {
    LastingToken t;
    if (!replace) {
        t.token = storedLastingToken();
        if (!t.token.isEmpty())
            return t;
    }
    const QString token = makeRemoteToken();
    t.error = writeToken(lastingTokenPath(), token);
    if (t.error.isEmpty()) {
        t.token = token;
        t.created = true;
    }
    return t;
}

} // namespace k73
