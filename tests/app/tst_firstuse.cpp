// The outside libraries of single features (the audio device, sound files,
// MIDI, speech, readings, barcodes) are opened when a feature first needs
// them, not linked: neither the program nor the companion tool names them
// among the libraries the loader must load, and a process that has not used
// them has not loaded them. Opened late, they still work: the first reading
// and the first barcode come out as they always did.

#include "media/reading.h"
#include "support/loadedlibraries.h"
#include "ticket/ticketrender.h"

#include <QProcess>
#include <QTest>

using namespace k73;

namespace {

// The NEEDED entries of an ELF file, as readelf lists them.
QStringList neededLibraries(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QStringLiteral("readelf failed on ") + file};
    QStringList needed;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.contains("(NEEDED)"))
            continue;
        const qsizetype open = line.indexOf('['), close = line.lastIndexOf(']');
        if (open >= 0 && close > open)
            needed << QString::fromUtf8(line.mid(open + 1, close - open - 1));
    }
    return needed;
}

const char *const kOpenedOnFirstUse[] = {"libmecab",   "libzint",       "libSDL2",
                                         "libsndfile", "libfluidsynth", "libespeak-ng"};

} // namespace

class TstFirstUse : public QObject {
    Q_OBJECT

  private slots:
    void notLinked_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("K73") << QStringLiteral(K73_BINARY_DIR "/K73");
        QTest::newRow("faretool") << QStringLiteral(K73_BINARY_DIR "/tools/faretool/faretool");
    }
    void notLinked() {
        QFETCH(QString, file);
        const QStringList needed = neededLibraries(file);
        QVERIFY2(needed.contains(QStringLiteral("libc.so.6")), qPrintable(needed.join(u' ')));
        for (const char *prefix : kOpenedOnFirstUse)
            for (const QString &lib : needed)
                QVERIFY2(!lib.startsWith(QLatin1String(prefix)),
                         qPrintable(file + QStringLiteral(": ") + lib));
    }

    void notLoadedBeforeUse() {
        for (const char *prefix : kOpenedOnFirstUse)
            QVERIFY2(!test::libraryMapped(prefix), prefix);
    }

    // The first barcode loads zint and comes out whole: a Code 128 symbol
    // begins with the bar of its start character.
    void firstBarcode() {
        QString reason;
        const std::vector<bool> modules =
            barcodeModules(BarcodeSymbology::Code128, QStringLiteral("K73"), &reason);
        QVERIFY2(!modules.empty(), qPrintable(reason));
        QVERIFY(modules.front());
        QVERIFY(test::libraryMapped("libzint"));
        // The same data, the same modules, the second time.
        QCOMPARE(barcodeModules(BarcodeSymbology::Code128, QStringLiteral("K73")), modules);
    }

    // Finding the dictionary does not load MeCab; the first analysis does, and
    // reads as MeCab reads (は as a particle is ワ, 行き after a place ユキ).
    void firstReading() {
        QVERIFY(!ReadingAnalyzer::findDictionaryFolder().isEmpty());
        QVERIFY(!test::libraryMapped("libmecab"));
        QString why;
        const auto analyzer = ReadingAnalyzer::open(&why);
        QVERIFY2(analyzer, qPrintable(why));
        QVERIFY(test::libraryMapped("libmecab"));
        QCOMPARE(analyzer->reading(QStringLiteral("次は")), QStringLiteral("ツギワ"));
        QCOMPARE(analyzer->jtalkTextAnalysed(QStringLiteral("駅前行きです")), QStringLiteral("駅前ユキです"));
    }
};

QTEST_GUILESS_MAIN(TstFirstUse)
#include "tst_firstuse.moc"
