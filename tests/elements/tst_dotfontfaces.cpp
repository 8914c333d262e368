// The stop-name display's font files are opened when a face is first drawn
// with, not all at once: a board that draws plain gothic names never loads
// the bold faces, and where the 16-dot faces are there the outline fallbacks
// are never loaded. A face opened late draws as it always did.

#include "elements/dotfont.h"
#include "elements/fontfinder.h"
#include "support/loadedlibraries.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

using namespace k73;

class TstDotFontFaces : public QObject {
    Q_OBJECT

    DotFontFiles files_;

    // Whether the file of role is mapped into this process.
    bool loaded(DotFontRole role) const {
        const QString path = files_.file(role);
        return !path.isEmpty() && test::libraryMapped(QFile::encodeName(QFileInfo(path).fileName()));
    }

    static WorkBitmap cell(const QString &ch, DotFace face, bool bold) {
        WorkBitmap work;
        work.clear();
        DotFontLibrary::instance().print(work, ch, face, bold, 0, 0);
        return work;
    }

  private slots:
    void initTestCase() {
        files_ = findDotFontFiles();
        for (DotFontRole role : {DotFontRole::KanjiGothic, DotFontRole::KanjiGothicBold, DotFontRole::Half})
            if (files_.file(role).isEmpty())
                QSKIP("the 16-dot faces are not installed");
        for (int r = 0; r < kDotFontRoleCount; ++r)
            QVERIFY(!loaded(static_cast<DotFontRole>(r)));
    }

    void facesOpenedByTheirFirstUse() {
        const WorkBitmap plain = cell(QStringLiteral("駅"), DotFace::Gothic, false);
        QVERIFY(!plain.isEmpty());
        QVERIFY(loaded(DotFontRole::KanjiGothic));
        QVERIFY(!loaded(DotFontRole::KanjiGothicBold));
        QVERIFY(!loaded(DotFontRole::FallbackGothic));
        QVERIFY(!loaded(DotFontRole::FallbackMincho));

        // The bold face, opened now, draws its own glyph, the same each time.
        const WorkBitmap bold = cell(QStringLiteral("駅"), DotFace::Gothic, true);
        QVERIFY(loaded(DotFontRole::KanjiGothicBold));
        QVERIFY(!bold.isEmpty());
        QVERIFY(bold.blackCount() > plain.blackCount());
        QCOMPARE(cell(QStringLiteral("駅"), DotFace::Gothic, true), bold);
        QCOMPARE(cell(QStringLiteral("駅"), DotFace::Gothic, false), plain);

        // Half-width characters from their own file, opened by the first one.
        QVERIFY(!cell(QStringLiteral("A"), DotFace::Gothic, false).isEmpty());
        QVERIFY(loaded(DotFontRole::Half));
        QVERIFY(DotFontLibrary::instance().canDraw());
        QVERIFY(!loaded(DotFontRole::FallbackGothic));
    }
};

QTEST_GUILESS_MAIN(TstDotFontFaces)
#include "tst_dotfontfaces.moc"
