// The stop-name dot-matrix element: rendering of single cells, layout of
// whole names, and the timer-driven scroll with its pauses and stop rule.

#include "elements/chimeictl.h"
#include "elements/chimeilayout.h"
#include "elements/dotfont.h"
#include "platform/cp932.h"
#include "support/scriptedseam.h"

#include <QtTest>

#include <iconv.h>

#include <memory>

using namespace k73;
using k73::test::ScriptedSeam;

namespace {

// Colours are passed as integers with red in the low byte: setBackColor(0x000080) shows up on the
// canvas as qRgb(0x80, 0, 0). Tests turn them into pixel values with rgbFromVb() before comparing.
constexpr int32_t kBlack = 0;
constexpr int32_t kAmber = ChimeiCtl_B::kDefaultForeColor;

// The cell whose top-left dot is at (x, y) on the canvas, read back as a work
// bitmap: dot (x + 2c, y + 2r) lit → pixel (c, r) black.
WorkBitmap readCell(const QImage &canvas, int x, int y, QRgb fore) {
    // One pixel in two is sampled in each direction, so column 15 of a cell at x = 2 is read at x
    // = 32. What lies between the dots is not seen here; drawDotsOnEverySecondPixel checks that.
    WorkBitmap w;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            // QImage::pixel() must not be asked for a point outside the image, hence the range
            // test first. Dots beyond the canvas edge read as white, so a cell may hang over the
            // border.
            const int px = x + 2 * c, py = y + 2 * r;
            if (px >= 0 && py >= 0 && px < canvas.width() && py < canvas.height() &&
                canvas.pixel(px, py) == fore)
                w.setBlack(c, r);
        }
    return w;
}

// What the font prints for text in a face, at a print position.
WorkBitmap printed(const QString &text, DotFace face, int dx = 0, int dy = 0, bool bold = false) {
    // Goes straight to the font library and past planDot16, so the caller must spell out the
    // replaced text, the face and the offset. That keeps the expected picture independent of the
    // choices the control makes.
    WorkBitmap w;
    DotFontLibrary::instance().print(w, text, face, bold, dx, dy);
    return w;
}

// Canvas rows that hold at least one pixel of the colour.
QList<int> litRows(const QImage &canvas, QRgb fore) {
    // Each row is entered once, because the break leaves the inner loop at its first hit, and the
    // rows come out in ascending order. setChimeiClearsTheOldName relies on that order when it
    // uses first() and last().
    QList<int> rows;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) == fore) {
                rows << y;
                break;
            }
    return rows;
}

// Counts exact matches only, the comparison adding 0 or 1 per pixel; a blended shade between two
// colours counts for neither. drawFallbackForMissingGlyph uses this to show that there are no such
// shades.
int countColour(const QImage &img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == colour;
    return n;
}

// Sixteen lines of sixteen characters, handed to QVERIFY2 so that a failing check prints the glyph
// it saw.
QString ascii(const WorkBitmap &w) {
    QString s;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c)
            s += w.isBlack(c, r) ? QLatin1Char('#') : QLatin1Char('.');
        s += QLatin1Char('\n');
    }
    return s;
}

// Looks the timer up by type among the control's children, so the result is only clear while the
// control has a single QTimer. The pointer belongs to the control and must not be used after
// chimei is reset.
QTimer *scrollTimer(ChimeiCtl_B &c) {
    return c.findChild<QTimer *>();
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data fills a table. Tests don't sleep to make the name scroll: seam->advance() moves the
// scripted clock by milliseconds, and advanceScroll() then makes the control catch up with it as a
// timer tick would. Both calls are needed, since moving the clock alone leaves canvasTop() where
// it was.
class TstChimei : public QObject {
    Q_OBJECT

  private:
    // Declared before the control because members are destroyed in reverse order: the seam then
    // outlives the control even without cleanup().
    std::unique_ptr<ScriptedSeam> seam;
    std::unique_ptr<ChimeiCtl_B> chimei;
    // Read from the control at each call, so the result follows setForeColor(). A test that looks
    // for dots drawn before a colour change has to name the old colour itself.
    QRgb fore() const { return rgbFromVb(chimei->ForeColor()); }
    QRgb back() const { return rgbFromVb(chimei->BackColor()); }

  private slots:
    void initTestCase() {
        // When initTestCase fails, Qt Test runs none of the tests. Without the bitmap fonts the
        // glyph comparisons would all fail for the same reason, so one message here replaces them.
        QVERIFY2(DotFontLibrary::instance().hasBitmapFonts(),
                 "the Shinonome 16-dot fonts (xfonts-shinonome) are not installed");
    }

    // Runs before each test and again before each data row, so no scroll position or clock carries
    // over. The seam must exist before the control is built. The background is set to black
    // because the default is a grey.
    void init() {
        seam = std::make_unique<ScriptedSeam>();
        chimei = std::make_unique<ChimeiCtl_B>();
        chimei->setBackColor(kBlack);
        chimei->setForeColor(kAmber);
    }

    // Takes things down in the reverse order of init(): the control goes first, while the seam it
    // runs against is still there.
    void cleanup() {
        chimei.reset();
        seam.reset();
    }

    // ---- the pure parts ----

    void faceChoice_data() {
        // The codes are CP932 values, with single bytes given as they are. Rows come in pairs on
        // both sides of a limit, such as 0x889E and 0x889F, so that a limit off by one fails.
        QTest::addColumn<int>("fontMode");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("gothic");
        // 0 and anything outside 1 … 4: gothic throughout; 1: mincho throughout.
        QTest::newRow("0 kanji") << 0 << 0x8E52 << true;
        QTest::newRow("0 kana") << 0 << 0x82A0 << true;
        QTest::newRow("7 kana") << 7 << 0x82A0 << true;
        QTest::newRow("-1 kanji") << -1 << 0x889F << true;
        QTest::newRow("1 kanji") << 1 << 0x8E52 << false;
        QTest::newRow("1 single byte") << 1 << 0x31 << false;
        // 2: kanji and single bytes gothic, 0x8140 … 0x889E mincho; 3 the other way.
        QTest::newRow("2 single byte") << 2 << 0x31 << true;
        QTest::newRow("2 first symbol") << 2 << 0x8140 << false;
        QTest::newRow("2 last symbol") << 2 << 0x889E << false;
        // One code above the previous row, and the face flips from mincho to gothic: 0x889F is
        // where the kanji begin.
        QTest::newRow("2 first kanji") << 2 << 0x889F << true;
        QTest::newRow("2 second-level kanji") << 2 << 0xE040 << true;
        QTest::newRow("3 single byte") << 3 << 0x31 << false;
        QTest::newRow("3 symbol") << 3 << 0x82A0 << true;
        QTest::newRow("3 kanji") << 3 << 0x889F << false;
        // 4: only full-width digits and Latin letters gothic.
        QTest::newRow("4 below digits") << 4 << 0x824E << false;
        // 0x824E and 0x829F, the codes just outside the full-width digits and letters, are mincho
        // in this table, while 0x824F and 0x829A are the outermost codes that must be gothic.
        QTest::newRow("4 full-width 0") << 4 << 0x824F << true;
        QTest::newRow("4 full-width Z") << 4 << 0x8279 << true;
        QTest::newRow("4 full-width z") << 4 << 0x829A << true;
        QTest::newRow("4 hiragana") << 4 << 0x829F << false;
        QTest::newRow("4 single byte") << 4 << 0x41 << false;
    }
    void faceChoice() {
        QFETCH(int, fontMode);
        QFETCH(int, code);
        QFETCH(bool, gothic);
        // Reducing the face to a bool lets one table column stand for the expected face.
        QCOMPARE(faceForCode(fontMode, code) == DotFace::Gothic, gothic);
    }

    void plan_data() {
        // The rows fix the four decisions planDot16 takes for a piece: which text is printed, in
        // which face, at what offset, and whether rows and columns are swapped.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fontMode");
        QTest::addColumn<QString>("printedText");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("transposed");
        QTest::addColumn<bool>("gothic");
        QTest::newRow("long vowel") << "ー" << 0 << "丨" << 0 << 0 << false << true;
        // 丨 is a kanji (0xFA68): gothic under FontMode 2 although ー is a symbol.
        QTest::newRow("long vowel mode 2") << "ー" << 2 << "丨" << 0 << 0 << false << true;
        // 申 and 山 are moved one dot to the right in modes 0 and 2; the following rows show them
        // unmoved in modes 1, 3 and 9.
        QTest::newRow("申 mode 0") << "申" << 0 << "申" << 1 << 0 << false << true;
        QTest::newRow("山 mode 2") << "山" << 2 << "山" << 1 << 0 << false << true;
        QTest::newRow("山 mode 1") << "山" << 1 << "山" << 0 << 0 << false << false;
        QTest::newRow("山 mode 3") << "山" << 3 << "山" << 0 << 0 << false << false;
        // Mode 9 prints gothic like mode 0 but without the shift, so the one-dot move depends on
        // the mode number and not on the face.
        QTest::newRow("山 mode 9") << "山" << 9 << "山" << 0 << 0 << false << true;
        // Ten dots right and ten up carry the mark from the lower left of its cell to the upper
        // right, where vertical writing has it. A dot at column 1, row 12 lands at column 11, row
        // 2.
        QTest::newRow("full stop") << "。" << 0 << "。" << 10 << -10 << false << true;
        // The comma is a symbol, hence mincho in mode 2, but its offset is the same as in gothic:
        // face and offset are settled separately.
        QTest::newRow("comma mode 2") << "、" << 2 << "、" << 10 << -10 << false << false;
        // Swapping rows and columns turns a horizontal sign into its vertical form: the arrow's
        // tip at the right edge ends up at the bottom.
        QTest::newRow("arrow") << "→" << 0 << "→" << 0 << 0 << true << true;
        QTest::newRow("bracket") << "「" << 1 << "「" << 0 << 0 << true << false;
        QTest::newRow("wave dash") << "～" << 0 << "～" << 0 << 0 << true << true;
        QTest::newRow("double arrow") << "⇔" << 0 << "⇔" << 0 << 0 << true << true;
        // The comparison is of the whole text.
        QTest::newRow("bracket and more") << "「1" << 0 << "「1" << 0 << 0 << false << true;
        QTest::newRow("plain") << "駅" << 0 << "駅" << 0 << 0 << false << true;
    }
    void plan() {
        QFETCH(QString, text);
        QFETCH(int, fontMode);
        QFETCH(QString, printedText);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, transposed);
        QFETCH(bool, gothic);
        // Works on values alone, without the control or a canvas, so a failure here points at the
        // rules and not at the drawing.
        const Dot16Plan p = planDot16(text, fontMode);
        QCOMPARE(p.text, printedText);
        QCOMPARE(p.dx, dx);
        QCOMPARE(p.dy, dy);
        QCOMPARE(p.transposed, transposed);
        QCOMPARE(p.face == DotFace::Gothic, gothic);
    }

    void jisCodes_data() {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<int>("jis");
        QTest::newRow("ideographic space") << "　" << 0x2121;
        QTest::newRow("亜") << "亜" << 0x3021;
        QTest::newRow("ア") << "ア" << 0x2522;
        QTest::newRow("Ａ") << "Ａ" << 0x2341;
        // 申 is 0x905C in CP932, and its second byte equals an ASCII backslash, which must not end
        // or split the character. The lead byte gives (0x90 - 0x81) * 2 + 0x21 = 0x3F and the
        // trail byte 0x5C - 0x1F = 0x3D.
        QTest::newRow("申 (trail 0x5C)") << "申" << 0x3F3D;
        // Covers the upper range of lead bytes and an even row: 0xEAA4 gives (0xEA - 0xC1) * 2 +
        // 0x21 = 0x73, one more because the trail byte is at least 0x9F, and 0xA4 - 0x7E = 0x26.
        QTest::newRow("熙 last of level 2") << "熙" << 0x7426;
        QTest::newRow("① NEC row 13") << "①" << 0x2D21;
        // -1 means that there is no JIS code. 丨 exists in CP932 as 0xFA68, beyond the rows JIS can
        // address, and drawFallbackForMissingGlyph shows what happens when such a character is
        // drawn.
        QTest::newRow("丨 IBM extension") << "丨" << -1;
        QTest::newRow("half-width") << "1" << -1;
    }
    void jisCodes() {
        QFETCH(QString, ch);
        QFETCH(int, jis);
        // Runs the text through firstCharCode() first, so the Unicode to CP932 step is tested
        // together with the CP932 to JIS step.
        QCOMPARE(cp932ToJis(firstCharCode(ch)), jis);
    }

    // A few characters against glibc's EUC-JP: the JIS code is EUC-JP & 0x7F7F.
    void jisCodesMatchEucJp() {
        iconv_t cd = iconv_open("EUC-JP", "UTF-8");
        // iconv_open reports failure as (iconv_t)-1 and not as null. A system without this
        // converter skips the test instead of failing it.
        if (cd == reinterpret_cast<iconv_t>(-1))
            QSKIP("no EUC-JP converter");
        const QString sample =
            QStringLiteral("次は市役所前系統選別中あいうアイウＡＺａｚ０９。、「」（）→申山");
        // Taking one QChar at a time is right only while the sample stays within the Basic
        // Multilingual Plane; a character stored as a surrogate pair would be cut into two halves
        // that can't be converted.
        for (QChar ch : sample) {
            QByteArray in = QString(ch).toUtf8();
            char out[8] = {};
            // iconv moves both pointers and lowers both counters as it goes, so it gets copies;
            // out itself still points at the first byte written.
            char *src = in.data(), *dst = out;
            size_t srcLeft = static_cast<size_t>(in.size()), dstLeft = sizeof out;
            // A call with null buffers puts the converter back into its initial state, so that one
            // character can't influence the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            QVERIFY(iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1));
            // Eight bytes of room minus what is left must be two. The formula below reads exactly
            // two bytes, so a one-byte or three-byte result has to stop the test here.
            QCOMPARE(sizeof out - dstLeft, size_t(2));
            // Both bytes have their high bit set, and a signed char would spread it over the upper
            // bits of the int; hence the casts. 申 is 0xBFBD in EUC-JP, and masking with 0x7F7F
            // gives 0x3F3D.
            const int expected =
                ((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1])) & 0x7F7F;
            QCOMPARE(cp932ToJis(firstCharCode(QString(ch))), expected);
        }
        iconv_close(cd);
    }

    // Also feeds setChimeiCellTops, so a row added here is checked both as a computed layout and
    // as drawn pixels. Cells are 32 pixels high.
    void layoutTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("tops");
        QTest::addColumn<int>("height");
        QTest::newRow("1") << "駅" << 2 << QList<int>{80} << 192;
        // Mode 2 moves two cells towards each other: 48 pixels above, 32 between and 48 below.
        QTest::newRow("2 mode 2") << "駅前" << 2 << QList<int>{48, 112} << 192;
        // Mode 0 centres each cell in its own half of the 192 pixels: (96 - 32) / 2 = 32, and 96 +
        // 32 = 128.
        QTest::newRow("2 mode 0") << "駅前" << 0 << QList<int>{32, 128} << 192;
        QTest::newRow("3") << "市役所" << 2 << QList<int>{16, 80, 144} << 192;
        QTest::newRow("4") << "市役所前" << 2 << QList<int>{8, 56, 104, 152} << 192;
        // 192 doesn't divide by five, so the spacing is 38: the last cell starts at 4 + 4 * 38 =
        // 156 and ends at 188, leaving 4 pixels at both ends.
        QTest::newRow("5") << "系統選別中" << 2 << QList<int>{4, 42, 80, 118, 156} << 192;
        // Six cells of 32 fill the 192 pixels exactly. This is the longest name that stands still;
        // the seventh cell in the next row makes the canvas 224 high and starts a scroll.
        QTest::newRow("6") << "次は市役所前" << 2 << QList<int>{0, 32, 64, 96, 128, 160} << 192;
        QTest::newRow("7") << "市立総合病院前" << 2 << QList<int>{0, 32, 64, 96, 128, 160, 192} << 224;
        // 3 bytes: one whole cell; the last single byte goes into the same cell.
        QTest::newRow("full + half") << "次1" << 2 << QList<int>{80, 80} << 192;
        QTest::newRow("two half") << "12" << 2 << QList<int>{80} << 192;
        // One byte doesn't make a whole cell, so the centred position of a single cell, 80, does
        // not apply and the piece lands at the top.
        QTest::newRow("one half") << "1" << 2 << QList<int>{0} << 192;
    }
    void layoutTable() {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QList<int>, tops);
        QFETCH(int, height);
        const ChimeiLayout l = layoutChimei(text, static_cast<int16_t>(mode));
        QList<int> got;
        for (const ChimeiPiece &p : l.pieces)
            got << p.y;
        QCOMPARE(got, tops);
        QCOMPARE(l.canvasHeight, height);
        // Exactly 192 must not scroll, hence the strict comparison; the six-cell row depends on
        // it.
        QCOMPARE(l.scrolls, height > 192);
    }

    void layoutCutsBytes() {
        // Two bytes for each full-width character and one for each digit: 2 + 2 + 1 + 1 + 2 = 8.
        // Cut at every second byte, no character is split and the two digits share a cell.
        const ChimeiLayout l = layoutChimei(QStringLiteral("ＪＲ12前"), 2);
        QCOMPARE(l.bytes, 8);
        QStringList pieces;
        for (const ChimeiPiece &p : l.pieces)
            pieces << p.text;
        QCOMPARE(pieces, (QStringList{"Ｊ", "Ｒ", "12", "前"}));
    }

    void layoutNeverSplitsACharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QList<int>>("tops");
        // A half-width character before a full-width one: cutting every two
        // bytes would halve 番; each character gets its own cell instead.
        QTest::newRow("3番のりば") << QStringLiteral("3番のりば") << QStringList{"3", "番", "の", "り", "ば"}
                                   << QList<int>{4, 42, 80, 118, 156};
        // Three bytes like 次1 in layoutTable, but with the half-width character first. Here that
        // makes two cells at the two-cell positions, where 次1 stays in one.
        QTest::newRow("A駅") << QStringLiteral("A駅") << QStringList{"A", "駅"} << QList<int>{48, 112};
        // The two digits fill one pair of bytes, so 番 starts on an even byte and the normal cut
        // leaves it whole.
        QTest::newRow("12番 stays byte-wise")
            << QStringLiteral("12番") << QStringList{"12", "番"} << QList<int>{48, 112};
    }
    void layoutNeverSplitsACharacter() {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QFETCH(QList<int>, tops);
        // Mode 2 matters for the two-cell rows: it puts them at 48 and 112, where mode 0 would
        // give 32 and 128.
        const ChimeiLayout l = layoutChimei(text, 2);
        QStringList got;
        QList<int> gotTops;
        for (const ChimeiPiece &p : l.pieces) {
            got << p.text;
            gotTops << p.y;
        }
        QCOMPARE(got, pieces);
        QCOMPARE(gotTops, tops);
    }

    // ---- DrawDot16 ----

    void drawEmptyDrawsNothing() {
        // Something is drawn first so that a call which blanked the canvas would be noticed, too.
        // The copy in before keeps its pixels, because QImage detaches when one of two sharing
        // images is written to.
        QString fill = QStringLiteral("駅");
        chimei->DrawDot16(2, 0, fill);
        const QImage before = chimei->canvas();
        QString empty;
        chimei->DrawDot16(2, 64, empty);
        QCOMPARE(chimei->canvas(), before);
        QVERIFY(empty.isEmpty());
    }

    void drawLongVowelUpright() {
        QString text = QStringLiteral("ー");
        chimei->DrawDot16(2, 0, text);
        // DrawDot16 writes the replaced text back into the caller's string. That is why it is
        // handed a variable, and why the tests give it a fresh one for each drawing.
        QCOMPARE(text, QStringLiteral("丨"));
        const WorkBitmap cell = readCell(chimei->canvas(), 2, 0, fore());
        QCOMPARE(cell, printed(QStringLiteral("丨"), DotFace::Gothic));
        // An upright stroke: many rows, few columns.
        int minC = 16, maxC = -1, minR = 16, maxR = -1;
        // The starting values lie outside the cell on the opposite side, so the first black dot
        // sets all four limits. An empty cell leaves maxR - minR at -17 and fails the check below.
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if (cell.isBlack(c, r)) {
                    minC = std::min(minC, c), maxC = std::max(maxC, c);
                    minR = std::min(minR, r), maxR = std::max(maxR, r);
                }
        // A difference of 10 means at least eleven rows from top to bottom, and a difference of 2
        // at most three columns.
        QVERIFY2(maxR - minR >= 10 && maxC - minC <= 2, qPrintable(ascii(cell)));
    }

    void drawArrowPointsDown() {
        QString text = QStringLiteral("→");
        chimei->DrawDot16(2, 0, text);
        const WorkBitmap cell = readCell(chimei->canvas(), 2, 0, fore());
        QCOMPARE(cell, printed(QStringLiteral("→"), DotFace::Gothic).transposed());
        // The shaft stands upright and the head (the widest row) is at the bottom.
        int widest = -1, widestRow = -1, first = -1, last = -1;
        for (int r = 0; r < 16; ++r) {
            // A row is a mask with one bit per dot, so the number of set bits is the width of the
            // ink in that row.
            int n = __builtin_popcount(cell.row(r));
            if (n > 0 && first < 0)
                first = r;
            if (n > 0)
                last = r;
            // The strict comparison keeps the uppermost of several equally wide rows, which is the
            // harder case for the check below that the widest row is in the lower half.
            if (n > widest)
                widest = n, widestRow = r;
        }
        QVERIFY2(last - first >= 10, qPrintable(ascii(cell)));
        // With ink in rows 1 to 14 the middle is 7, so the widest row has to be row 8 or lower.
        QVERIFY2(widestRow > (first + last) / 2, qPrintable(ascii(cell)));
    }

    void drawFullStopUpperRight_data() {
        QTest::addColumn<QString>("mark");
        QTest::newRow("full stop") << "。";
        QTest::newRow("comma") << "、";
    }
    void drawFullStopUpperRight() {
        QFETCH(QString, mark);
        // DrawDot16 takes a string it may change; the copy keeps mark as it was for the comparison
        // further down.
        QString text = mark;
        chimei->DrawDot16(2, 0, text);
        const WorkBitmap cell = readCell(chimei->canvas(), 2, 0, fore());
        QVERIFY(!cell.isEmpty());
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if (cell.isBlack(c, r))
                    QVERIFY2(c >= 8 && r < 8, qPrintable(ascii(cell)));
        // The quarter check above would accept any ink in the upper right; this one demands the
        // font's own glyph, moved by exactly the offset that planDot16 gives.
        QCOMPARE(cell, printed(mark, DotFace::Gothic).shifted(10, -10));
        // Nothing else on the canvas: what fell outside the bitmap is lost.
        QCOMPARE(countColour(chimei->canvas(), fore()), cell.blackCount());
    }

    void drawFaceByFontMode_data() {
        QTest::addColumn<int>("fontMode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gothic");
        QTest::addColumn<int>("dx");
        QTest::newRow("0 kanji") << 0 << "駅" << true << 0;
        QTest::newRow("1 kanji") << 1 << "駅" << false << 0;
        QTest::newRow("1 kana") << 1 << "あ" << false << 0;
        QTest::newRow("2 kanji") << 2 << "駅" << true << 0;
        QTest::newRow("2 kana") << 2 << "あ" << false << 0;
        // The expected print is moved one dot as well, so this row fails if the control draws 山 in
        // the right face but without its shift. The mode 1 row is the counterpart.
        QTest::newRow("2 山 shifted") << 2 << "山" << true << 1;
        QTest::newRow("1 山 unshifted") << 1 << "山" << false << 0;
        QTest::newRow("3 kanji") << 3 << "駅" << false << 0;
        QTest::newRow("3 kana") << 3 << "あ" << true << 0;
        QTest::newRow("4 Latin capital") << 4 << "Ａ" << true << 0;
        QTest::newRow("4 Latin small") << 4 << "ｚ" << true << 0;
        QTest::newRow("4 hiragana") << 4 << "あ" << false << 0;
        QTest::newRow("4 kanji") << 4 << "駅" << false << 0;
    }
    void drawFaceByFontMode() {
        QFETCH(int, fontMode);
        QFETCH(QString, text);
        QFETCH(bool, gothic);
        QFETCH(int, dx);
        const DotFace face = gothic ? DotFace::Gothic : DotFace::Mincho;
        const DotFace other = gothic ? DotFace::Mincho : DotFace::Gothic;
        // If both faces drew the character alike, the comparisons below could not show which one
        // was used; such a character is of no use as a row here.
        QVERIFY(printed(text, face) != printed(text, other)); // the faces tell apart
        chimei->setFontMode(static_cast<int16_t>(fontMode));
        QString t = text;
        // Drawn at 32 instead of 0, so the y argument has to be honoured as well.
        chimei->DrawDot16(2, 32, t);
        const WorkBitmap cell = readCell(chimei->canvas(), 2, 32, fore());
        QCOMPARE(cell, printed(text, face, dx));
        QVERIFY(cell != printed(text, other, dx));
    }

    void drawTwoHalfWidthSideBySide() {
        QString text = QStringLiteral("12");
        chimei->DrawDot16(2, 0, text);
        const WorkBitmap cell = readCell(chimei->canvas(), 2, 0, fore());
        const WorkBitmap one = printed(QStringLiteral("1"), DotFace::Gothic);
        // The font prints a lone half-width character in the left half of the cell; eight dots to
        // the right is where the second one of a pair belongs.
        const WorkBitmap two = printed(QStringLiteral("2"), DotFace::Gothic).shifted(8, 0);
        QVERIFY(!one.isEmpty() && !two.isEmpty());
        for (int r = 0; r < 16; ++r) {
            // Bit c of a row stands for column c, so the low byte is the left half and the high
            // byte the right half.
            QCOMPARE(one.row(r) & 0xFF00, 0); // "1" stays in the left half
            QCOMPARE(two.row(r) & 0x00FF, 0); // "2" in the right half
            // The | operator yields an int, and the cast brings the value back to the type of
            // row() for QCOMPARE.
            QCOMPARE(cell.row(r), static_cast<uint16_t>(one.row(r) | two.row(r)));
        }
    }

    void drawFullWidthFillsCell() {
        // A full-width box-drawing cross touches both edges of the 16 × 16 cell.
        QString text = QStringLiteral("┼");
        chimei->DrawDot16(2, 0, text);
        const WorkBitmap cell = readCell(chimei->canvas(), 2, 0, fore());
        // All four edges must be touched: a glyph drawn at half width, scaled down or moved by one
        // dot would miss at least one of them.
        bool left = false, right = false, top = false, bottom = false;
        for (int i = 0; i < 16; ++i) {
            left |= cell.isBlack(0, i), right |= cell.isBlack(15, i);
            top |= cell.isBlack(i, 0), bottom |= cell.isBlack(i, 15);
        }
        QVERIFY2(left && right && top && bottom, qPrintable(ascii(cell)));
    }

    void drawDotsOnEverySecondPixel() {
        QString text = QStringLiteral("駅");
        chimei->DrawDot16(2, 0, text);
        const QImage &img = chimei->canvas();
        // The cell starts at x = 2, and its sixteenth dot is at 2 + 2 * 15 = 32, which gives the
        // range checked below.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == fore())
                    QVERIFY(x % 2 == 0 && y % 2 == 0 && x >= 2 && x <= 32);
    }

    // The two glyphs are 64 pixels apart and 32 high, so they can't overlap. Only the number of
    // dots is compared, as bold need not be any particular shape here.
    void drawBold() {
        QString plain = QStringLiteral("駅");
        chimei->DrawDot16(2, 0, plain);
        chimei->setFontBold(true);
        QString bold = QStringLiteral("駅");
        chimei->DrawDot16(2, 64, bold);
        const WorkBitmap a = readCell(chimei->canvas(), 2, 0, fore());
        const WorkBitmap b = readCell(chimei->canvas(), 2, 64, fore());
        QVERIFY2(b.blackCount() > a.blackCount(), qPrintable(ascii(a) + "\n" + ascii(b)));
    }

    void drawFallbackForMissingGlyph() {
        // 丨 is not in JIS X 0208: it comes from the outline face, still in
        // pure dots of the dot colour.
        QVERIFY(!DotFontLibrary::instance().hasBitmapGlyph(QStringLiteral("丨"), DotFace::Gothic));
        QVERIFY(DotFontLibrary::instance().hasBitmapGlyph(QStringLiteral("駅"), DotFace::Gothic));
        QString text = QStringLiteral("丨");
        chimei->DrawDot16(2, 0, text);
        QVERIFY(countColour(chimei->canvas(), fore()) > 5);
        // Dot colour and background together must account for each pixel of the canvas. Smoothed
        // edges from the outline font would add further shades and make the sum too small.
        QCOMPARE(countColour(chimei->canvas(), fore()) + countColour(chimei->canvas(), back()),
                 chimei->canvas().width() * chimei->canvas().height());
    }

    void foreColourAppliesToNextDrawing() {
        QString a = QStringLiteral("駅");
        chimei->DrawDot16(2, 0, a);
        // The same glyph is drawn twice, so both colours must end with this same count: the first
        // drawing keeps its amber, and changing the colour repaints nothing.
        const int n = countColour(chimei->canvas(), fore());
        chimei->setForeColor(0x00FF00);
        QString b = QStringLiteral("駅");
        chimei->DrawDot16(2, 64, b);
        QCOMPARE(countColour(chimei->canvas(), rgbFromVb(kAmber)), n);
        QCOMPARE(countColour(chimei->canvas(), qRgb(0, 255, 0)), n);
    }

    // ---- SetChimei ----

    void setChimeiCellTops_data() { layoutTable_data(); }
    void setChimeiCellTops() {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QList<int>, tops);
        QFETCH(int, height);
        // Set before the name, so that the mode already counts when SetChimei lays out the cells.
        chimei->setMode(static_cast<int16_t>(mode));
        chimei->SetChimei(text);
        QCOMPARE(chimei->canvasHeight(), height);
        QCOMPARE(chimei->canvas().height(), height);
        const QList<int> rows = litRows(chimei->canvas(), fore());
        QVERIFY(!rows.isEmpty());
        // Every lit row lies in one of the cells, and every cell has lit rows.
        for (int y : rows) {
            bool inCell = false;
            for (int t : tops)
                inCell |= y >= t && y < t + 32;
            QVERIFY2(inCell, qPrintable(QStringLiteral("row %1 outside the cells").arg(y)));
        }
        for (int t : tops) {
            bool any = false;
            for (int y : rows)
                any |= y >= t && y < t + 32;
            QVERIFY2(any, qPrintable(QStringLiteral("cell at %1 is empty").arg(t)));
        }
        // The cells are at x = 2.
        for (int y = 0; y < chimei->canvas().height(); ++y)
            QVERIFY(chimei->canvas().pixel(0, y) != fore() && chimei->canvas().pixel(1, y) != fore());
        if (height > 192) {
            QVERIFY(chimei->isScrolling());
            // A scrolling name starts with its top at the viewport height, 192 here, and so just
            // below what can be seen.
            QCOMPARE(chimei->canvasTop(), 192.0);
        } else {
            QVERIFY(!chimei->isScrolling());
            QCOMPARE(chimei->canvasTop(), 0.0);
        }
    }

    void setChimeiDrawsWhatDrawDot16Draws() {
        chimei->SetChimei(QStringLiteral("系統選別中"));
        const QList<int> tops{4, 42, 80, 118, 156};
        const QString name = QStringLiteral("系統選別中");
        // The cells are 38 pixels apart and 32 high, so each can be read back without dots of its
        // neighbour.
        for (int k = 0; k < 5; ++k)
            QCOMPARE(readCell(chimei->canvas(), 2, tops[k], fore()),
                     printed(name.mid(k, 1), DotFace::Gothic));
        QVERIFY(!chimei->isScrolling());
        // -1 stands for a name that stays put, 0 for one that scrolls; longNameHiddenThenRises
        // shows the other value.
        QCOMPARE(chimei->stopFlag(), int16_t(-1));
        // Ten seconds are far more than the start pause, so a scroll started by mistake would have
        // moved by then.
        seam->advance(10000);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 0.0);
        QVERIFY(!scrollTimer(*chimei)->isActive());
    }

    void setChimeiYieldsTwice() {
        const int before = seam->doEventsCalls;
        chimei->SetChimei(QStringLiteral("駅前"));
        // A name makes two yields and an empty text one, three in all.
        // nameSetDuringHandlerIsNotMovedByTheOldScroll waits for the second yield and stops being
        // a test of that moment if the number changes.
        QCOMPARE(seam->doEventsCalls - before, 2);
        chimei->SetChimei(QString());
        QCOMPARE(seam->doEventsCalls - before, 3);
    }

    void setChimeiClearsTheOldName() {
        // Six cells cover the whole height, so leftovers would show anywhere outside the single
        // cell of the second name, rows 80 to 111.
        chimei->SetChimei(QStringLiteral("次は市役所前"));
        chimei->SetChimei(QStringLiteral("駅"));
        const QList<int> rows = litRows(chimei->canvas(), fore());
        QVERIFY(rows.first() >= 80 && rows.last() < 112);
    }

    void longNameHiddenThenRises() {
        chimei->SetChimei(QStringLiteral("市立総合病院前")); // seven cells
        QCOMPARE(chimei->canvasHeight(), 224);
        QCOMPARE(chimei->canvasTop(), 192.0);
        QCOMPARE(chimei->stopFlag(), int16_t(0));
        QVERIFY(chimei->isScrolling());
        // 1499 and then 1 pin the end of the default 1500 ms pause to the millisecond. After it
        // each millisecond is one step of Speed / 200 pixels, so 400 steps move the name 10
        // pixels, to 182.
        seam->advance(1499);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 192.0);
        seam->advance(1);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 192.0); // the pause has just ended, no step yet
        seam->advance(400);                   // 400 steps of 5 / 200 pixels
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 192.0 - 400 * 0.025);
        QVERIFY(scrollTimer(*chimei)->isActive());
    }

    void passEndsAndPausesAgain() {
        chimei->setScrollStartWait(300);
        // Whole pixels per step keep the positions exact: 607 steps lead from 192 to -415, and the
        // next one reaches the limit and puts the canvas back to 192.
        chimei->setSpeed(200); // 1 pixel per step
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(300);
        chimei->advanceScroll();
        // The pass ends when top + 224 <= -192: after 192 + 416 = 608 steps.
        seam->advance(607);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), -415.0);
        seam->advance(1);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 192.0);
        seam->advance(300);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 192.0);
        seam->advance(10);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 182.0);
        // The same in one go: two whole cycles (918 ms each) and 10 steps.
        seam->advance(2 * 908);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 182.0);
    }

    void noPauseWithZeroWait() {
        chimei->setScrollStartWait(0);
        chimei->setSpeed(200);
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(5);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 187.0);
        // 5 + 608 = 613 steps in all. The pass takes 608 of them and the remaining 5 already count
        // for the next one, so the position is 187 again and no step is lost at the turn.
        seam->advance(608); // end of pass at step 608, then step 1 of the next pass
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 187.0);
    }

    void speedZeroBecomesOne() {
        chimei->setSpeed(0);
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        // The setter keeps the 0 as given; it is turned into 1 only when the scroll is advanced.
        QCOMPARE(chimei->Speed(), int16_t(0));
        seam->advance(1500);
        chimei->advanceScroll();
        QCOMPARE(chimei->Speed(), int16_t(1));
        QVERIFY(chimei->layoutChanged());
        seam->advance(1000);
        chimei->advanceScroll();
        // 1000 steps of 1 / 200 pixel make 5 pixels. 0.005 has no exact binary form, hence a
        // tolerance instead of equality.
        QVERIFY(qAbs(chimei->canvasTop() - (192.0 - 1000 * 0.005)) < 1e-9);
    }

    void speedChangeTakesEffectAtNextStep() {
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(1500 + 100);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 192.0 - 100 * 0.025);
        seam->advance(100); // these steps still at the old speed
        // The 100 ms before this call have not been worked off by advanceScroll() yet. They must
        // still count at 0.025 pixels each: 200 such steps make 5 pixels and the one after the
        // change 1, so the top is 186.
        chimei->setSpeed(200);
        seam->advance(1);
        chimei->advanceScroll();
        QVERIFY(qAbs(chimei->canvasTop() - (192.0 - 200 * 0.025 - 1)) < 1e-9);
    }

    void newNameStopsTheScroll() {
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        // 2000 steps after the pause have moved the name 50 pixels, so the short name arrives in
        // the middle of a pass.
        seam->advance(1500 + 2000);
        chimei->advanceScroll();
        QVERIFY(chimei->canvasTop() < 192.0);
        chimei->SetChimei(QStringLiteral("市役所前"));
        QVERIFY(!chimei->isScrolling());
        QCOMPARE(chimei->stopFlag(), int16_t(-1));
        QCOMPARE(chimei->canvasTop(), 0.0);
        QCOMPARE(chimei->canvasHeight(), 192);
        const QImage shown = chimei->canvas();
        // A minute is long enough for any remainder of the old scroll to show, be it in the
        // position, in the picture or in the timer.
        seam->advance(60000);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 0.0);
        QCOMPARE(chimei->canvas(), shown);
        QVERIFY(!scrollTimer(*chimei)->isActive());
    }

    void newLongNameStartsAfresh() {
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(1500 + 3000);
        chimei->advanceScroll();
        chimei->SetChimei(QStringLiteral("市立総合病院北口")); // eight cells
        QCOMPARE(chimei->canvasHeight(), 256);
        QCOMPARE(chimei->canvasTop(), 192.0);
        QCOMPARE(chimei->stopFlag(), int16_t(0));
        // The pause is counted from the new name, not from the old pass: 1500 ms of waiting and 40
        // steps of 0.025 make one pixel, so the top is 191.
        seam->advance(1500 + 40);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 191.0);
    }

    void nameSetDuringHandlerIsNotMovedByTheOldScroll() {
        // A handler run by SetChimei's second yield (after the new name is
        // drawn, before the old scroll is stopped) — a tick of the old scroll
        // included — must not move the canvas that the new name is drawn on.
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(1500 + 1000);
        chimei->advanceScroll();
        const int yieldsBefore = seam->doEventsCalls;
        int ranAtYield = 0;
        // The function captures itself by reference so that it can post itself again. It is a
        // local variable and has to live until SetChimei returns, since the yields in there are
        // what runs it.
        std::function<void()> tick = [&] {
            if (seam->doEventsCalls - yieldsBefore < 2) {
                QTimer::singleShot(0, chimei.get(), tick); // wait for the second yield
                return;
            }
            ranAtYield = seam->doEventsCalls - yieldsBefore;
            // 500 ms would be 12.5 pixels for the old scroll, enough to be seen if it still moved
            // the canvas.
            seam->advance(500);
            chimei->advanceScroll(); // as the old scroll's timer would
        };
        // A zero timer fires as soon as events are handled, which happens inside the SetChimei
        // call below. With the control as context, it is dropped if the control is destroyed.
        QTimer::singleShot(0, chimei.get(), tick);
        chimei->SetChimei(QStringLiteral("市役所前"));
        // Proves that the handler really ran, and at the second yield; otherwise the checks below
        // would pass without having tested anything.
        QCOMPARE(ranAtYield, 2);
        QCOMPARE(chimei->canvasTop(), 0.0);
        QVERIFY(!chimei->isScrolling());
    }

    void emptyTextBlanks() {
        chimei->SetChimei(QStringLiteral("市役所前"));
        chimei->SetChimei(QString());
        QCOMPARE(countColour(chimei->canvas(), fore()), 0);
        QCOMPARE(chimei->canvasTop(), 0.0);
        // Blanking a standing name leaves the flag at -1; after a scrolling name it stays 0, as
        // the next test shows.
        QCOMPARE(chimei->stopFlag(), int16_t(-1));
    }

    void emptyTextLeavesScrollRunningUnseen() {
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(1500 + 1000);
        chimei->advanceScroll();
        // An empty text blanks the canvas and puts it at 0 but does not end the scroll. Only the
        // short name at the end of this test does that.
        chimei->SetChimei(QString());
        QCOMPARE(chimei->canvasTop(), 0.0);
        QCOMPARE(chimei->stopFlag(), int16_t(0));
        QVERIFY(chimei->isScrolling());
        QCOMPARE(countColour(chimei->canvas(), fore()), 0);
        // Nothing to see: no timer runs, but the scroll goes on from its place.
        QVERIFY(!scrollTimer(*chimei)->isActive());
        seam->advance(40);
        chimei->advanceScroll();
        // The count goes on from the 1000 steps made before the blanking: 1040 * 0.025 = 26
        // pixels, so the top is 166, although it read 0 in between.
        QCOMPARE(chimei->canvasTop(), 192.0 - 1040 * 0.025);
        chimei->SetChimei(QStringLiteral("駅"));
        QVERIFY(!chimei->isScrolling());
        QCOMPARE(chimei->canvasTop(), 0.0);
    }

    void blockingWaitHoldsTheScroll() {
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(1500 + 100);
        chimei->advanceScroll();
        const double top = chimei->canvasTop();
        // The time of a blocking wait does not count as scroll time. Counted, these 3000 ms would
        // be 75 pixels.
        seam->blockingWait(3000);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), top);
        seam->advance(40);
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), top - 1.0);
    }

    void tickDuringBlockingWaitMovesNothing() {
        // The real wait keeps windows painted, so the timer can fire inside it.
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        seam->advance(1500 + 100);
        chimei->advanceScroll();
        const double top = chimei->canvasTop();
        {
            // The scope marks the wait until its closing brace. The clock moves by two halves of
            // 1500 ms with a tick between them, so the ticks during and after the wait both have
            // to leave its time out.
            detail::BlockingScope wait(3000);
            seam->advance(1500);
            chimei->advanceScroll();
            QCOMPARE(chimei->canvasTop(), top);
            QVERIFY(scrollTimer(*chimei)->isActive()); // tries again after the wait
            seam->advance(1500);
        }
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), top);
    }

    void timerOnlyWhileSomethingMoves() {
        QTimer *timer = scrollTimer(*chimei);
        QVERIFY(timer);
        chimei->SetChimei(QStringLiteral("市役所前"));
        QVERIFY(!timer->isActive());
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        QVERIFY(timer->isActive());
        // remainingTime() runs on real time and not on the seam's clock, so the limit leaves 100
        // ms of the 1500 for the test itself.
        QCOMPARE(timer->remainingTime() > 1400, true); // sleeps through the pause
        seam->advance(1500);
        chimei->advanceScroll();
        // At 0.025 pixels per step the shown pixel changes every 40 steps.
        QVERIFY(timer->isActive());
        // 1 / 0.025 = 40 steps of one millisecond pass before the shown pixel changes, so a longer
        // interval would skip positions and one below 16 ms would wake up for nothing.
        QVERIFY(timer->interval() >= 16 && timer->interval() <= 40);
        // Speed 0 while a name is scrolling stops the timer at once, and a new speed has to start
        // it again without another SetChimei.
        chimei->setSpeed(0);
        QVERIFY(!timer->isActive());
        chimei->setSpeed(5);
        QVERIFY(timer->isActive());
    }

    // What the viewport shows: the canvas at its rounded top, the background
    // colour where the canvas does not reach, the frame around it all.
    void viewportShowsTheCanvasAtItsTop() {
        // Must come before SetChimei, because changing the appearance blanks the canvas. It also
        // makes the viewport 185 high, so the scroll starts at 185 and not at 192.
        chimei->setAppearance(0); // a one-pixel frame: the inside starts at (1, 1)
        chimei->setSpeed(200);
        chimei->setScrollStartWait(0);
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        // Takes a picture of the whole widget and looks only inside the frame. Rows are lowered by
        // one so that row 0 is the first one inside, which makes them comparable with canvas rows
        // plus canvasTop().
        auto shownRows = [&] {
            const QImage shot = chimei->grab().toImage();
            QList<int> rows;
            for (int y = 1; y < chimei->viewportHeight() - 1; ++y)
                for (int x = 1; x < 34; ++x)
                    if (shot.pixel(x, y) == fore()) {
                        rows << y - 1;
                        break;
                    }
            return rows;
        };
        const QList<int> canvasRows = litRows(chimei->canvas(), fore());
        QVERIFY(shownRows().isEmpty()); // hidden below the viewport
        seam->advance(100);             // 100 steps of 1 pixel: top 85
        chimei->advanceScroll();
        QCOMPARE(chimei->canvasTop(), 85.0);
        // The inside is 185 - 2 = 183 rows high, so of the canvas at top 85 just rows 0 to 97 can
        // be seen.
        QList<int> expected;
        for (int r : canvasRows)
            if (r + 85 < 183)
                expected << r + 85;
        QCOMPARE(shownRows(), expected);
        // The part of the viewport above the canvas is background.
        const QImage shot = chimei->grab().toImage();
        // Row 40 lies above the canvas, which begins at 85, so the widget has to paint this part
        // itself.
        QCOMPARE(shot.pixel(10, 40), back());
        QCOMPARE(shot.pixel(0, 40), qRgb(0, 0, 0)); // the frame
        chimei->SetChimei(QStringLiteral("駅"));    // standing: one cell at top 80
        QCOMPARE(shownRows(), litRows(chimei->canvas(), fore()));
    }

    void backColorBlanks() {
        chimei->SetChimei(QStringLiteral("市役所前"));
        // A new background wipes the whole canvas, the name included, and does not draw the name
        // again. init() can therefore set it without leaving anything behind.
        chimei->setBackColor(0x000080);
        QCOMPARE(countColour(chimei->canvas(), rgbFromVb(kAmber)), 0);
        QCOMPARE(countColour(chimei->canvas(), qRgb(0x80, 0, 0)),
                 chimei->canvas().width() * chimei->canvas().height());
    }

    void appearanceResizesViewport_data() {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<QSize>("size");
        // The control starts with a height of 192, which is neither of these sizes; only
        // setAppearance() brings them in. The 3D row sets the value the control already has and
        // still expects the new size.
        QTest::newRow("flat") << 0 << QSize(35, 185);
        QTest::newRow("3D") << 1 << QSize(37, 195);
    }
    void appearanceResizesViewport() {
        QFETCH(int, appearance);
        QFETCH(QSize, size);
        QCOMPARE(chimei->viewportHeight(), 192);
        chimei->SetChimei(QStringLiteral("駅"));
        chimei->setAppearance(static_cast<int16_t>(appearance));
        QCOMPARE(chimei->viewportHeight(), size.height());
        QCOMPARE(countColour(chimei->canvas(), fore()), 0);
        chimei->SetChimei(QStringLiteral("市立総合病院前"));
        // The hidden starting position follows the current viewport height, 185 or 195, and is not
        // a fixed 192.
        QCOMPARE(chimei->canvasTop(), double(size.height()));
    }

    // ---- properties and their saving ----

    void defaults() {
        // A control of its own, because init() has already changed the colours of the shared one.
        ChimeiCtl_B c;
        QCOMPARE(c.BackColor(), 8421504);
        // 48895 is 0xBEFF, which with red in the low byte is red 255, green 190 and blue 0. The
        // background, 8421504, is 0x808080, a medium grey.
        QCOMPARE(c.ForeColor(), 48895);
        QCOMPARE(c.Speed(), int16_t(5));
        QCOMPARE(c.ScrollStartWait(), 1500);
        QCOMPARE(c.Mode(), int16_t(2));
        QCOMPARE(c.Appearance(), int16_t(1));
        QCOMPARE(c.FontMode(), int16_t(0));
        QCOMPARE(c.FontBold(), false);
        QCOMPARE(c.size(), QSize(35, 192));
        QCOMPARE(c.stopFlag(), int16_t(0));
        QVERIFY(!c.layoutChanged());
        // Values equal to their defaults are left out when saving, so an untouched control saves
        // nothing.
        QVERIFY(c.saveLayout().isEmpty());
        QCOMPARE(countColour(c.canvas(), rgbFromVb(8421504)), c.canvas().width() * c.canvas().height());
    }

    void saveAndRestore() {
        ChimeiCtl_B c;
        c.setForeColor(8438015);
        c.setSpeed(5); // equal to the default: not saved
        c.setFontMode(2);
        c.setFontBold(true);
        c.setAppearance(0);
        QVERIFY(c.layoutChanged());
        const QVariantMap saved = c.saveLayout();
        // QVariantMap keeps its keys sorted, so the list can be compared in a fixed order whatever
        // the order of the setters.
        QCOMPARE(QStringList(saved.keys()), (QStringList{"Appearance", "FontBold", "FontMode", "ForeColor"}));
        QCOMPARE(saved.value("ForeColor").toInt(), 8438015);

        ChimeiCtl_B d;
        // Set to something other than the default, so that the check below can tell a reset to 5
        // from a value left alone.
        d.setSpeed(300);
        d.restoreLayout(saved);
        QCOMPARE(d.ForeColor(), 8438015);
        QCOMPARE(d.Speed(), int16_t(5)); // missing key: the default
        QCOMPARE(d.FontMode(), int16_t(2));
        QCOMPARE(d.FontBold(), true);
        QCOMPARE(d.Appearance(), int16_t(0));
        QCOMPARE(d.viewportHeight(), 192); // the frame only, no resizing
        // Restoring counts as loading and not as a change: the flag is clear afterwards, and
        // saving again gives the same map.
        QVERIFY(!d.layoutChanged());
        QCOMPARE(d.saveLayout(), saved);
    }
};

// Supplies main() with the application object that widgets and fonts need. The class declares
// Q_OBJECT in a .cpp, so the moc output has to be included here as well.
QTEST_MAIN(TstChimei)
#include "tst_chimei.moc"
