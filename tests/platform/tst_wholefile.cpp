// Files written whole or not at all: a device that stops taking bytes part-way,
// a file-size limit that makes the write fail only when the bytes reach the
// file, and a memory file system that really fills up. Whatever fails, the
// write says so and the old file stays as it was, with no scratch file left.

#include "platform/failure.h"
#include "platform/wholefile.h"
#include "support/writelimits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace k73;
using k73::test::FileSizeLimit;
using k73::test::SmallTmpfs;

namespace {

// A device that takes the first `room` bytes written to it and fails every
// write after that, as a full disk does.
class FailingDevice : public QIODevice {
  public:
    explicit FailingDevice(qint64 room) : room_(room) {}
    QByteArray taken;

  protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override {
        const qint64 n = std::min(len, room_ - taken.size());
        if (n <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken.append(data, n);
        return n;
    }

  private:
    qint64 room_;
};

QByteArray contents(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

} // namespace

class TstWholeFile : public QObject {
    Q_OBJECT
  private slots:
    void deviceThatFillsUp_data() {
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("ok");
        QTest::newRow("takes nothing") << 0 << false;
        QTest::newRow("one byte") << 1 << false;
        QTest::newRow("half") << 192 << false;
        QTest::newRow("one byte short") << 383 << false;
        QTest::newRow("exactly enough") << 384 << true;
        QTest::newRow("more than enough") << 4096 << true;
    }
    void deviceThatFillsUp() {
        QFETCH(int, room);
        QFETCH(bool, ok);
        FailingDevice device(room);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QString why;
        QCOMPARE(writeAllTo(device, contents(384), &why), ok);
        if (ok)
            QCOMPARE(device.taken, contents(384));
        else
            QCOMPARE(why, QStringLiteral("No space left on device"));
    }

    // The limit makes the write fail only when the bytes reach the file: a
    // buffered save file would commit the cut file (Qt 6.4) and say nothing.
    void fileSizeLimit_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("nothing fits") << 0 << 384 << false;
        QTest::newRow("part fits") << 100 << 384 << false;
        QTest::newRow("one byte short") << 383 << 384 << false;
        QTest::newRow("bigger than a buffer") << 20000 << 40000 << false;
        QTest::newRow("all fits") << 384 << 384 << true;
    }
    void fileSizeLimit() {
        QFETCH(int, limit);
        QFETCH(int, size);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("K73.in4"));
        const QByteArray old("the settings of the last exit");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(old), old.size());
        }
        WholeFileResult result;
        {
            FileSizeLimit limited(static_cast<rlim_t>(limit));
            QVERIFY(limited.ok());
            result = writeWholeFile(path, contents(size));
        }
        QCOMPARE(result.ok, ok);
        QCOMPARE(readAll(path), ok ? contents(size) : old);
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("K73.in4")});
        if (!ok) {
            QCOMPARE(result.failure, err::DeviceIo);
            QVERIFY(!result.reason.isEmpty());
            QVERIFY2(result.describe(path).startsWith(path + QStringLiteral(": ")),
                     qPrintable(result.describe(path)));
        }
    }

    // A real full disk, where this process may mount one (as root).
    void fullDisk() {
        SmallTmpfs disk(64);
        if (!disk.mounted())
            QSKIP("cannot mount a memory file system here");
        const QString path = disk.filePath(QStringLiteral("1.hy3"));
        QVERIFY(writeWholeFile(path, contents(384)));
        disk.fill();
        const WholeFileResult result = writeWholeFile(path, contents(8192));
        QVERIFY(!result);
        QCOMPARE(result.failure, err::DiskFull);
        QCOMPARE(result.reason, qt_error_string(ENOSPC));
        QCOMPARE(readAll(path), contents(384));
        QCOMPARE(filesIn(disk.filePath(QString())),
                 QStringList({QStringLiteral("1.hy3"), QStringLiteral("filler")}));
    }

    // An INI file changed key by key (display.ini, speech.ini): the keys it
    // had stay, and a change the disk cannot take leaves the file as it was.
    void iniChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("display.ini"));
        QVERIFY(changeIniFile(path, [](QSettings &s) {
            s.setValue(QStringLiteral("Board/Zoom"), 2);
            s.setValue(QStringLiteral("Remote/Address"), QStringLiteral("127.0.0.1:8080"));
        }));
        QVERIFY(changeIniFile(path, [](QSettings &s) { s.setValue(QStringLiteral("Board/Zoom"), 3); }));
        {
            QSettings s(path, QSettings::IniFormat);
            QCOMPARE(s.value(QStringLiteral("Board/Zoom")).toInt(), 3);
            QCOMPARE(s.value(QStringLiteral("Remote/Address")).toString(), QStringLiteral("127.0.0.1:8080"));
        }
        const QByteArray before = readAll(path);
        bool changed = true;
        {
            FileSizeLimit limited(static_cast<rlim_t>(before.size()));
            QVERIFY(limited.ok());
            changed = changeIniFile(path, [](QSettings &s) {
                s.setValue(QStringLiteral("Remote/Address"), QStringLiteral("[::1]:8080, a longer value"));
            });
        }
        QVERIFY(!changed);
        QCOMPARE(readAll(path), before);
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("display.ini")});
    }

    void placesThatCannotBeWritten_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("failure");
        QTest::newRow("missing folder") << QStringLiteral("no such folder/K73.in4") << err::PathNotFound;
        QTest::newRow("a folder in the way") << QStringLiteral("K73.in4") << err::PermissionDenied;
    }
    void placesThatCannotBeWritten() {
        QFETCH(QString, name);
        QFETCH(int, failure);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("K73.in4")));
        const WholeFileResult result = writeWholeFile(dir.filePath(name), "bytes");
        QVERIFY(!result);
        QCOMPARE(result.failure, failure);
        QVERIFY(!result.reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstWholeFile)
#include "tst_wholefile.moc"
