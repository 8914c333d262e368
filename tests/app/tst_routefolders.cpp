// The fare and announcement folders of the options, however their text ends:
// the route reset finds both files of a route in the same folder.

#include "panelfixture.h"

#include "media/mtape.h"

#include <QTest>

using namespace k73;
using namespace k73::test;

class TstRouteFolders : public QObject {
    Q_OBJECT
  private slots:
    void folderEndingFindsBothFiles_data();
    void folderEndingFindsBothFiles();
};

void TstRouteFolders::folderEndingFindsBothFiles_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("no separator") << QString();
    QTest::newRow("slash") << QStringLiteral("/");
    QTest::newRow("backslash") << QStringLiteral("\\");
}

void TstRouteFolders::folderEndingFindsBothFiles() {
    QFETCH(QString, ending);
    PanelFixture f;
    f.writeRoute(12, simpleRoute(3));
    writeTestFile(f.dir.filePath(QStringLiteral("12tp.csv")),
                  toCp932(QStringLiteral("次は停留所2です,1,0\r\n")));
    setOptions([&](SettingsRecord &r) {
        r.DirInfo.FareDataDir = f.dir.path() + ending;
        r.DirInfo.TapeDataDir = f.dir.path() + ending;
    });
    f.resetWithKeypad(QStringLiteral("12"), QStringLiteral("1"));
    QCOMPARE(routeState().RowCount, int16_t(3));
    QCOMPARE(GetTapeCount(), 1);
    QVERIFY(f.seam.messages.isEmpty());
}

QTEST_MAIN(TstRouteFolders)
#include "tst_routefolders.moc"
