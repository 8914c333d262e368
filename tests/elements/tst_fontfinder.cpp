// Finding the stop-name display's fonts by name: the 16-dot faces in an X
// font index, the faces this machine has, and the one message when no face
// can draw the names.

#include "elements/chimeictl.h"
#include "elements/fontfinder.h"
#include "support/scriptedseam.h"

#include <QTest>

using namespace k73;

namespace {

// An X font index as mkfontdir writes it: Shinonome's faces with a few that
// must not be taken (other sizes, italics, an ISO 8859-1 face).
const QByteArray kFontsDir =
    "11\n"
    "jiskan16.pcf.gz -misc-fixed-medium-r-normal--16-150-75-75-c-160-jisx0208.1983-0\n"
    "shnmk16.pcf.gz -shinonome-gothic-medium-r-normal--16-150-75-75-c-160-jisx0208.1990-0\n"
    "shnmk16b.pcf.gz -shinonome-gothic-bold-r-normal--16-150-75-75-c-160-jisx0208.1990-0\n"
    "shnmk16i.pcf.gz -shinonome-gothic-medium-i-normal--16-150-75-75-c-160-jisx0208.1990-0\n"
    "shnmk14min.pcf.gz -shinonome-mincho-medium-r-normal--14-130-75-75-c-140-jisx0208.1990-0\n"
    "shnmk16min.pcf.gz -shinonome-mincho-medium-r-normal--16-150-75-75-c-160-jisx0208.1990-0\n"
    "shnm8x16a.pcf.gz -shinonome-gothic-medium-r-normal--16-150-75-75-c-80-iso8859-1\n"
    "shnm8x16r.pcf.gz -shinonome-gothic-medium-r-normal--16-150-75-75-c-80-jisx0201.1976-0\n"
    "shnm8x16rb.pcf.gz -shinonome-gothic-bold-r-normal--16-150-75-75-c-80-jisx0201.1976-0\n"
    "broken line without a name\n"
    "shnm9x18r.pcf.gz -shinonome-gothic-medium-r-normal--18-170-75-75-c-90-jisx0201.1976-0\n";

} // namespace

class TstFontFinder : public QObject {
    Q_OBJECT
  private slots:
    void fontsDirEntries();
    void roles_data();
    void roles();
    void thisMachinesFaces();
    void missingFacesToldOnce();
};

void TstFontFinder::fontsDirEntries() {
    const QList<XFontEntry> e = parseFontsDir(kFontsDir);
    QCOMPARE(e.size(), 10); // the broken line is left out
    QCOMPARE(e[1].file, QStringLiteral("shnmk16.pcf.gz"));
    QCOMPARE(e[1].family, QStringLiteral("shinonome/gothic"));
    QCOMPARE(e[1].pixelSize, 16);
    QCOMPARE(e[1].registry, QStringLiteral("jisx0208.1990"));
    QCOMPARE(e[7].averageWidth, 80);
}

void TstFontFinder::roles_data() {
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("file");
    QTest::newRow("gothic") << kFontsDir << int(DotFontRole::KanjiGothic) << "shnmk16.pcf.gz";
    QTest::newRow("gothic bold") << kFontsDir << int(DotFontRole::KanjiGothicBold) << "shnmk16b.pcf.gz";
    QTest::newRow("mincho, not the 14-dot one")
        << kFontsDir << int(DotFontRole::KanjiMincho) << "shnmk16min.pcf.gz";
    QTest::newRow("no bold mincho") << kFontsDir << int(DotFontRole::KanjiMinchoBold) << QString();
    QTest::newRow("half-width JIS, not ISO 8859-1")
        << kFontsDir << int(DotFontRole::Half) << "shnm8x16r.pcf.gz";
    QTest::newRow("half-width bold") << kFontsDir << int(DotFontRole::HalfBold) << "shnm8x16rb.pcf.gz";
    QTest::newRow("outline fallbacks are not X fonts")
        << kFontsDir << int(DotFontRole::FallbackGothic) << QString();
    // Without Shinonome another 16-dot JIS gothic serves.
    QTest::newRow("other gothic")
        << QByteArray("1\njiskan16.pcf.gz -misc-fixed-medium-r-normal--16-150-75-75-c-160-jisx0208.1983-0\n")
        << int(DotFontRole::KanjiGothic) << "jiskan16.pcf.gz";
    QTest::newRow("not as mincho")
        << QByteArray("1\njiskan16.pcf.gz -misc-fixed-medium-r-normal--16-150-75-75-c-160-jisx0208.1983-0\n")
        << int(DotFontRole::KanjiMincho) << QString();
}

void TstFontFinder::roles() {
    QFETCH(QByteArray, index);
    QFETCH(int, role);
    QFETCH(QString, file);
    const QList<XFontEntry> entries = parseFontsDir(index);
    const int i = chooseXFont(entries, static_cast<DotFontRole>(role));
    QCOMPARE(i >= 0 ? entries[i].file : QString(), file);
}

void TstFontFinder::thisMachinesFaces() {
    // The set-up installs Shinonome and the IPA fonts: every role is filled,
    // the 16-dot ones with 16-dot bitmap files.
    const DotFontFiles found = findDotFontFiles();
    for (int r = 0; r < kDotFontRoleCount; ++r)
        QVERIFY2(!found.files[r].isEmpty(), qPrintable(QStringLiteral("role %1 not found").arg(r)));
    QVERIFY(found.file(DotFontRole::KanjiGothic).contains(QLatin1String("16")));
    QVERIFY(found.file(DotFontRole::Half).contains(QLatin1String("16")));
    QVERIFY(DotFontLibrary::instance().hasBitmapFonts());
    QVERIFY(DotFontLibrary::instance().canDraw());
}

void TstFontFinder::missingFacesToldOnce() {
    test::ScriptedSeam seam;
    const auto available = ChimeiCtl_B::facesAvailable;
    ChimeiCtl_B::facesAvailable = [] { return false; };
    ChimeiCtl_B::facesNoticeShown = false;
    {
        ChimeiCtl_B c;
        c.SetChimei(QString());
        QCOMPARE(seam.messages.size(), 0); // nothing to show yet
        c.SetChimei(QStringLiteral("市役所前"));
        c.SetChimei(QStringLiteral("駅前"));
        QCOMPARE(seam.messages.size(), 1);
        QVERIFY(seam.messages[0].text.contains(QStringLiteral("フォントが見つかりません")));
    }
    ChimeiCtl_B::facesAvailable = available;
    ChimeiCtl_B::facesNoticeShown = false;
    ChimeiCtl_B c;
    c.SetChimei(QStringLiteral("駅前"));
    QCOMPARE(seam.messages.size(), 1); // the faces are there: nothing said
}

QTEST_MAIN(TstFontFinder)
#include "tst_fontfinder.moc"
