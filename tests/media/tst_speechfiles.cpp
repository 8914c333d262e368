// The speech settings the user keeps (the reading dictionary, speech.ini)
// written onto a disk that takes part of them: the save fails and says why,
// and the file saved before stays whole.

#include "media/readingdictionary.h"
#include "media/voicesettings.h"
#include "support/writelimits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace k73;
using k73::test::FileSizeLimit;

namespace {

// A file that cannot be opened gives an empty array, so a vanished file differs from the bytes
// kept earlier.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The index added to the surface keeps the entries distinct: n = 3 gives 駅前0, 駅前1 and 駅前2.
ReadingDictionary manyEntries(const QString &surface, int n) {
    QList<ReadingEntry> entries;
    for (int i = 0; i < n; ++i)
        entries.append({surface + QString::number(i), QStringLiteral("エキマエ")});
    return ReadingDictionary(entries);
}

} // namespace

class TstSpeechFiles : public QObject {
    Q_OBJECT
  private slots:
    void failedSavesKeepTheOldFile_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("nothing fits") << 0;
        // Some bytes are written before the limit is met, so a save that overwrote the old file
        // directly would leave it damaged.
        QTest::newRow("part fits") << 40;
    }
    void failedSavesKeepTheOldFile() {
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString yomi = dir.filePath(QStringLiteral("yomi.txt"));
        const QString ini = dir.filePath(QStringLiteral("speech.ini"));
        // Both files must be saved before the limit applies, as they are the contents that have to
        // survive.
        QVERIFY(manyEntries(QStringLiteral("駅前"), 1).save(yomi));
        VoiceSettings before;
        before.speed = VoiceSettings::kSpeedMin;
        QVERIFY(before.save(ini));
        const QByteArray oldYomi = readAll(yomi), oldIni = readAll(ini);

        VoiceSettings after;
        // This path alone is over 40 characters, so the settings cannot fit under either limit.
        after.htsVoice = QStringLiteral("/a voice file name that makes the file longer than the limit.htsvoice");
        after.speed = VoiceSettings::kSpeedMax;
        // Both start as true, so the checks below pass only if each save really returned false.
        bool dictionarySaved = true, settingsSaved = true;
        QString why;
        {
            FileSizeLimit limited(static_cast<rlim_t>(limit));
            QVERIFY(limited.ok());
            // Twenty four-character readings make 80 characters, well past 40 bytes.
            dictionarySaved = manyEntries(QStringLiteral("市役所前"), 20).save(yomi, &why);
            settingsSaved = after.save(ini);
        }
        QVERIFY(!dictionarySaved);
        QVERIFY2(why.startsWith(yomi + QStringLiteral(": ")), qPrintable(why));
        QVERIFY(!settingsSaved);
        QCOMPARE(readAll(yomi), oldYomi);
        QCOMPARE(readAll(ini), oldIni);
        QCOMPARE(VoiceSettings::load(ini).speed, VoiceSettings::kSpeedMin);
        // Hidden files are listed too, so a leftover temporary file with a dot name would fail the
        // comparison.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("speech.ini"), QStringLiteral("yomi.txt")}));
    }
};

QTEST_GUILESS_MAIN(TstSpeechFiles)
#include "tst_speechfiles.moc"
