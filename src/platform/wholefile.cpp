#include "platform/wholefile.h"

#include "platform/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>

namespace k73 {
namespace {

bool fileError(const QFileDevice &file) {
    return file.error() != QFileDevice::NoError;
}

// The failure number for what the file says went wrong.
int failureOf(const QSaveFile &file, const QString &path, bool opening) {
    if (file.errorString() == qt_error_string(ENOSPC) || file.errorString() == qt_error_string(EDQUOT))
        return err::DiskFull;
    if (opening) {
        if (!QFileInfo(path).absoluteDir().exists())
            return err::PathNotFound;
        return err::PermissionDenied;
    }
    return err::DeviceIo;
}

WholeFileResult failed(int failure, const QString &reason) {
    WholeFileResult r;
    r.ok = false;
    r.failure = failure;
    r.reason = reason.isEmpty() ? describeFailure(failure) : reason;
    return r;
}

} // namespace

QString WholeFileResult::describe(const QString &path) const {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

bool writeAllTo(QIODevice &device, const QByteArray &bytes, QString *why) {
    auto fail = [&] {
        if (why)
            *why = device.errorString();
        return false;
    };
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(); // a device that takes nothing more never will
        done += n;
    }
    if (auto *file = qobject_cast<QFileDevice *>(&device)) {
        if (!file->flush() || fileError(*file))
            return fail();
    }
    return true;
}

WholeFileResult writeWholeFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // Unbuffered: every write reaches the system at once and its failure is
    // the write's own.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(failureOf(file, path, true), file.errorString());
    QString why;
    if (!writeAllTo(file, bytes, &why)) {
        const int failure = failureOf(file, path, false);
        file.cancelWriting();
        return failed(failure, why);
    }
    if (!file.commit() || fileError(file))
        return failed(failureOf(file, path, false), file.errorString());
    return {};
}

bool changeIniFile(const QString &iniPath, const std::function<void(QSettings &)> &change) {
    QTemporaryFile scratch(iniPath + QStringLiteral(".XXXXXX"));
    if (!scratch.open())
        return false;
    scratch.close();
    QStringList keys;
    QStringList values;
    {
        QSettings s(scratch.fileName(), QSettings::IniFormat);
        // The keys the file holds now, as QSettings reads them (what it cannot
        // read, such as a damaged line, is dropped as QSettings drops it when
        // it rewrites a file), then the change.
        if (QFileInfo::exists(iniPath)) {
            const QSettings old(iniPath, QSettings::IniFormat);
            if (old.status() == QSettings::AccessError)
                return false;
            for (const QString &key : old.allKeys())
                s.setValue(key, old.value(key));
        }
        change(s);
        s.sync();
        if (s.status() != QSettings::NoError)
            return false;
        keys = s.allKeys();
        for (const QString &key : std::as_const(keys))
            values << s.value(key).toString();
    }
    // What reached the scratch file: the same keys with the same values.
    {
        QSettings back(scratch.fileName(), QSettings::IniFormat);
        if (back.status() != QSettings::NoError || back.allKeys() != keys)
            return false;
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (back.value(keys[i]).toString() != values[i])
                return false;
    }
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = written.readAll();
    return written.error() == QFileDevice::NoError && writeWholeFile(iniPath, bytes).ok;
}

} // namespace k73
