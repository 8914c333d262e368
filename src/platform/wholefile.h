#pragma once
// Files written whole or not at all. Every file the program and its tools
// write goes through here, so that a full disk, a quota or a file-size limit is
// seen as the failure it is: the bytes go to a temporary file beside the
// target without a buffer of their own (a buffered write that fails only when
// the buffer is flushed would otherwise pass unnoticed), the file is flushed
// and its error state checked, and only then does it take the old file's
// place. A failed write leaves the old file as it was.

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class QSettings;

namespace k73 {

// Writes every byte to device, which is open for writing; flushes a file
// device and checks its error state. False, with the device's reason in why,
// when the device takes fewer bytes or reports an error.
bool writeAllTo(QIODevice &device, const QByteArray &bytes, QString *why = nullptr);

struct WholeFileResult {
    bool ok = true;
    // The failure number of a failed write (platform/failure.h): the folder
    // is missing, the file cannot be made, the disk is full, or a device
    // error; 0 when the write succeeded.
    int failure = 0;
    // What went wrong, as the system says it ("No space left on device").
    QString reason;
    explicit operator bool() const { return ok; }
    // "<path>: <reason>", for the tools' and the log's messages.
    QString describe(const QString &path) const;
};

// Replaces the file at path with bytes, or leaves it untouched.
WholeFileResult writeWholeFile(const QString &path, const QByteArray &bytes);

// Changes an INI file as QSettings keeps it, whole or not at all. QSettings
// replaces its file even when the disk took only part of it: the keys of the
// file (as QSettings reads them) and the change are written to a scratch file
// beside it, that file is read back, and only when it holds every value is it
// written whole in the file's place. False when the file was left as it was.
bool changeIniFile(const QString &iniPath, const std::function<void(QSettings &)> &change);

} // namespace k73
