// The seven-segment digit element: its drawing rules read back from the
// pixels, the setter rules, the lamp test, the settings dialog, the saved
// layout and the double-click.

#include "elements/degitrender.h"
#include "elements/mdegit.h"
#include "elements/segmentfaces.h"
#include "support/degitreadback.h"
#include "support/scriptedseam.h"

#include <QSignalSpy>
#include <QTest>

using namespace k73;
using k73::test::ScriptedSeam;
using namespace k73::test;

namespace {

// Draws p with drawDegit alone, without an element. At least one cell is allocated, so Keta 0
// still gives an image whose background can be checked. QImage leaves new pixels uninitialised, so
// whatever the tests read back, the background included, has to come from drawDegit.
QImage render(const DegitProps &p, const DegitPen &pen = {}) {
    const QSize cell = degitCellSize(p.degitSize);
    QImage img(cell.width() * std::max<int>(1, p.keta), cell.height(), QImage::Format_RGB32);
    drawDegit(img, p, pen);
    return img;
}

// Compares each pixel with c and stops at the first difference. An image without pixels would
// pass, so callers need one with a real size.
bool allOneColour(const QImage &img, const QColor &c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != c.rgb())
                return false;
    return true;
}

} // namespace

// QtTest runs the private slots in the order declared and calls a slot once per row of its _data
// partner. The first group tests drawDegit and its helper functions directly; from newElement on,
// M_Degit itself is tested. Each of those slots builds its own ScriptedSeam before its elements,
// so no test depends on what another left behind.
class TstDegit : public QObject {
    Q_OBJECT

  private slots:
    void drawRules_data();
    void drawRules();
    void everyFaceAndSizeReadsBack_data();
    void everyFaceAndSizeReadsBack();
    void colourLayout();
    void readsAsNumber_data();
    void readsAsNumber();
    void penByOs_data();
    void penByOs();

    void newElement();
    void setterRules_data();
    void setterRules();
    void formatSettersDoNotRedraw();
    void sizeAndStyleResize();
    void resetDegit();
    void showSetDlg();
    void layoutSaveRestore();
    void restoredShowsBackgroundOnly();
    void paintsTheRetainedImage();
    void doubleClick();
};

// ---- drawing ------------------------------------------------------------------

void TstDegit::drawRules_data() {
    // The rows give the drawing properties, the value and the text expected on the display, one
    // character per position with unlit ones as blanks. A row for Keta 3 therefore expects exactly
    // three characters.
    QTest::addColumn<int>("keta");
    QTest::addColumn<int>("zeroMode");
    QTest::addColumn<int>("fillZero");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("120") << 3 << 0 << 0 << 0 << QVariant(120) << "120";
    QTest::newRow("5 right-aligned") << 3 << 0 << 0 << 0 << QVariant(5) << "  5";
    // Too long a value loses its leading digits and not its last ones: 1234 in three positions
    // reads 234, as a number or as a text.
    QTest::newRow("1234 last three") << 3 << 0 << 0 << 0 << QVariant(1234) << "234";
    QTest::newRow("text 1234 last three") << 3 << 0 << 0 << 0 << QVariant("1234") << "234";
    QTest::newRow("qlonglong") << 4 << 0 << 0 << 0 << QVariant(qlonglong(9876)) << "9876";
    QTest::newRow("negative") << 3 << 0 << 0 << 0 << QVariant(-40) << "-40";

    // ZeroMode 0 blanks zero in whatever form it comes: the number, an empty value, or a text that
    // reads as zero such as "00" or " 0". Other numbers, -1 included, are shown as they are.
    QTest::newRow("zm0 0") << 3 << 0 << 0 << 0 << QVariant(0) << "   ";
    QTest::newRow("zm0 empty") << 3 << 0 << 0 << 0 << QVariant(QString()) << "   ";
    QTest::newRow("zm0 text 0") << 3 << 0 << 0 << 0 << QVariant("0") << "   ";
    QTest::newRow("zm0 text 00") << 3 << 0 << 0 << 0 << QVariant("00") << "   ";
    QTest::newRow("zm0 text blank0") << 3 << 0 << 0 << 0 << QVariant(" 0") << "   ";
    QTest::newRow("zm0 double 0") << 3 << 0 << 0 << 0 << QVariant(0.0) << "   ";
    QTest::newRow("zm0 -1") << 3 << 0 << 0 << 0 << QVariant(-1) << " -1";

    // ZeroMode 1 shows zero, and an empty value counts as zero. Negative numbers keep their sign.
    QTest::newRow("zm1 0") << 3 << 1 << 0 << 0 << QVariant(0) << "  0";
    QTest::newRow("zm1 0 fill3") << 3 << 1 << 3 << 0 << QVariant(0) << "000";
    QTest::newRow("zm1 empty") << 3 << 1 << 0 << 0 << QVariant(QString()) << "  0";
    QTest::newRow("zm1 -1") << 3 << 1 << 0 << 0 << QVariant(-1) << " -1";

    // ZeroMode 2 shows a negative number as 0 but blanks a real zero, so -1 reads "  0" while 0
    // reads "   ".
    QTest::newRow("zm2 -1") << 3 << 2 << 0 << 0 << QVariant(-1) << "  0";
    QTest::newRow("zm2 text -1") << 3 << 2 << 0 << 0 << QVariant("-1") << "  0";
    QTest::newRow("zm2 0") << 3 << 2 << 0 << 0 << QVariant(0) << "   ";
    QTest::newRow("zm2 empty") << 3 << 2 << 0 << 0 << QVariant(QString()) << "   ";

    // ZeroMode 3 joins the two: empty, negative and zero values all read 0.
    QTest::newRow("zm3 empty") << 3 << 3 << 0 << 0 << QVariant(QString()) << "  0";
    QTest::newRow("zm3 -1") << 3 << 3 << 0 << 0 << QVariant(-1) << "  0";
    QTest::newRow("zm3 0") << 3 << 3 << 0 << 0 << QVariant(0) << "  0";
    // A mode below 0 can be stored, since setZeroMode keeps -1, so its drawing is pinned down too:
    // zero stays visible.
    QTest::newRow("zm -1 keeps 0") << 3 << -1 << 0 << 0 << QVariant(0) << "  0";

    // A text of one blank is neither empty nor a number, so it stays blank in all four modes, even
    // in 1 and 3 where an empty value turns into 0.
    for (int zm = 0; zm < 4; ++zm)
        QTest::addRow("blank text zm%d", zm) << 3 << zm << 0 << 0 << QVariant(" ") << "   ";
    // Text that is no number skips the zero rules and is drawn letter by letter. The readback
    // names the lit pattern, so a small a comes back as A.
    QTest::newRow("abc is no number") << 3 << 3 << 0 << 0 << QVariant("abc") << "Abc";

    QTest::newRow("fill3 5") << 3 << 0 << 3 << 0 << QVariant(5) << "005";
    QTest::newRow("fill3 text 5") << 3 << 0 << 3 << 0 << QVariant(" 5") << "005";
    // The fill does not bring back a value that the zero mode has blanked: empty under ZeroMode 0
    // stays blank even with FillZero 3.
    QTest::newRow("fill3 empty") << 3 << 0 << 3 << 0 << QVariant(QString()) << "   ";
    // Filling goes through a whole number, and a half is rounded up here: 12.5 gives 013, 12.4
    // gives 012.
    QTest::newRow("fill3 rounds up") << 3 << 0 << 3 << 0 << QVariant(12.5) << "013";
    QTest::newRow("fill3 rounds down") << 3 << 0 << 3 << 0 << QVariant(12.4) << "012";
    // The sign is not counted in the fill width: -7 with FillZero 3 becomes -007, which needs four
    // positions, hence Keta 4.
    QTest::newRow("fill3 negative") << 4 << 0 << 3 << 0 << QVariant(-7) << "-007";
    // FillZero is a minimum number of digits and does not cut: 456 with FillZero 2 stays 456.
    QTest::newRow("fill2 wider number") << 3 << 0 << 2 << 0 << QVariant(456) << "456";
    QTest::newRow("negative fill ignored") << 3 << 0 << -2 << 0 << QVariant(5) << "  5";

    // Shift moves the text left by that many positions and leaves blanks on the right. What passes
    // the left edge is lost: 5 filled to 005 and shifted by 1 reads "05 ".
    QTest::newRow("shift1 5") << 3 << 0 << 0 << 1 << QVariant(5) << " 5 ";
    QTest::newRow("shift2 5") << 3 << 0 << 0 << 2 << QVariant(5) << "5  ";
    QTest::newRow("shift1 fill3") << 3 << 0 << 3 << 1 << QVariant(5) << "05 ";
    QTest::newRow("lamp test") << 3 << 0 << 0 << 0 << QVariant("888") << "888";
    QTest::newRow("keta 0 nothing") << 0 << 0 << 0 << 0 << QVariant(5) << "";
}

void TstDegit::drawRules() {
    QFETCH(int, keta);
    QFETCH(int, zeroMode);
    QFETCH(int, fillZero);
    QFETCH(int, shift);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);

    // Every face must give the same reading; the board's face is B.
    for (int16_t style : {int16_t(0), int16_t(1), int16_t(2)}) {
        // The properties are assigned straight to the struct, past the setters of M_Degit. That is
        // how Keta 0, ZeroMode -1 and FillZero -2 reach drawDegit uncorrected.
        DegitProps p;
        p.keta = int16_t(keta);
        p.zeroMode = int16_t(zeroMode);
        p.fillZero = int16_t(fillZero);
        p.shift = int16_t(shift);
        p.value = value;
        p.degitStyle = style;
        const QImage img = render(p);
        const Reading r = readDisplay(img, p);
        QCOMPARE(r.text, shown);
        // The text alone says nothing about the segments that are off; this demands that they show
        // in their own colour too.
        QVERIFY2(r.unlitOk,
                 qPrintable(QStringLiteral("style %1: a segment shows neither colour").arg(style)));
        // With no positions the reading is empty whatever was drawn, so the pixels themselves must
        // prove that only the background is there.
        if (keta == 0)
            QVERIFY(allOneColour(img, degitColor(p.backColor)));
    }
}

void TstDegit::everyFaceAndSizeReadsBack_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("size");
    for (int style = 0; style < 3; ++style)
        for (int size = 0; size < 4; ++size)
            QTest::addRow("%s size %d", qPrintable(degitFaceName(int16_t(style))), size) << style << size;
}

void TstDegit::everyFaceAndSizeReadsBack() {
    // Each character lights exactly its segments at every size, on the cell
    // grid of the unlit "8"s; the "5" is told from the "8" segment by segment.
    QFETCH(int, style);
    QFETCH(int, size);
    // One position per character and no shift, so nothing is cut. The string as a whole is no
    // number, so the zero rules leave it alone.
    const QString chars = QStringLiteral("0123456789-_=AbCcdEFGHhIiJLnoPqrtUuy");
    DegitProps p;
    p.degitStyle = int16_t(style);
    p.degitSize = int16_t(size);
    p.keta = int16_t(chars.size());
    p.value = chars;
    // Background, unlit and lit segments get three clearly different colours, so that the readback
    // can tell them apart at the smallest cell as well.
    p.backColor = 0x101010;
    p.baseForeColor = 0x302820;
    p.degitForeColor = 0x00A0FF;
    const QImage img = render(p);
    const Reading r = readDisplay(img, p);
    // The masks are compared rather than the text, so one wrong segment fails at the character it
    // belongs to.
    for (int i = 0; i < chars.size(); ++i)
        QCOMPARE(r.masks.at(i), segmentsFor(chars.at(i)));
    QVERIFY(r.unlitOk);
    // Fixes the two ends of the mask range: 0x7F has all seven segment bits set, 0 has none.
    // Without this, a table wrong in the same way for drawing and readback could pass unnoticed.
    QCOMPARE(segmentsFor(QLatin1Char('8')), uint8_t(0x7F));
    QCOMPARE(segmentsFor(QLatin1Char(' ')), uint8_t(0));

    // One advance for every character: the text is as wide as the cells.
    const SegmentFont font = degitFont(p, DegitPen{});
    // Measured with both pens. With a spacing of 1 the total must still be the cell width times
    // the number of characters, or the lit digits would drift off the unlit "8"s position by
    // position.
    QCOMPARE(segmentTextWidth(font, chars, 0), degitCellSize(p.degitSize).width() * int(chars.size()));
    QCOMPARE(segmentTextWidth(degitFont(p, DegitPen{1, false}), chars, 1),
             degitCellSize(p.degitSize).width() * int(chars.size()));

    // Nothing is drawn outside the glyph rows: the top and bottom pixel rows
    // keep the background.
    for (int x = 0; x < img.width(); ++x) {
        // These two rows being free of glyphs is also what lets other tests take pixel (0, 0) as a
        // sample of the background.
        QCOMPARE(img.pixel(x, 0), degitColor(p.backColor).rgb());
        QCOMPARE(img.pixel(x, img.height() - 1), degitColor(p.backColor).rgb());
    }
}

void TstDegit::colourLayout() {
    // The colours are 0x00BBGGRR: red in the low byte.
    QCOMPARE(degitColor(0x0000FF), QColor(255, 0, 0));
    QCOMPARE(degitColor(0x00FFFF), QColor(255, 255, 0));
    // The default 7525112 is 0x72D2F8: low byte F8 gives red 248, D2 green 210, 72 blue 114. The
    // two greys have equal bytes and would not reveal a swapped order.
    QCOMPARE(degitColor(kDegitDegitForeColor), QColor(248, 210, 114));
    QCOMPARE(degitColor(kDegitBaseForeColor), QColor(150, 150, 150));
    QCOMPARE(degitColor(kDegitBackColor), QColor(128, 128, 128));
}

// Blanks around a number are accepted, blanks inside it are not, and neither an empty text nor a
// sign alone is a number.
void TstDegit::readsAsNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("0") << "0" << true << 0.0;
    QTest::newRow("00") << "00" << true << 0.0;
    QTest::newRow("blank 0") << " 0" << true << 0.0;
    QTest::newRow("0 blank") << "0 " << true << 0.0;
    QTest::newRow("-1") << "-1" << true << -1.0;
    QTest::newRow("+12.5") << "+12.5" << true << 12.5;
    QTest::newRow("exponent") << "1e2" << true << 100.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << " " << false << 0.0;
    QTest::newRow("abc") << "abc" << false << 0.0;
    QTest::newRow("12a") << "12a" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << false << 0.0;
}

void TstDegit::readsAsNumber() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    double d = 42;
    // The k73:: is needed: inside the class the plain name finds this test slot, which hides the
    // function.
    QCOMPARE(k73::readsAsNumber(text, &d), number);
    // The result is compared only for texts that are numbers; what d holds after a refusal is left
    // open.
    if (number)
        QCOMPARE(d, value);
}

void TstDegit::penByOs_data() {
    QTest::addColumn<QString>("os");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<bool>("bold");
    // Only the names of the 9x line and NT 4.0 get the thin pen with a spacing of 1; the rest get
    // the bold one without spacing. The last row shows that the version has to be written "4.0":
    // "NT 40" does not count.
    QTest::newRow("linux") << "Debian GNU/Linux 12 (bookworm)" << 0 << true;
    QTest::newRow("vista") << "Windows Vista" << 0 << true;
    QTest::newRow("xp") << "Windows XP" << 0 << true;
    QTest::newRow("95") << "Windows 95" << 1 << false;
    QTest::newRow("98") << "Windows 98" << 1 << false;
    QTest::newRow("me") << "Windows Me" << 1 << false;
    QTest::newRow("nt4") << "Windows NT 4.0" << 1 << false;
    QTest::newRow("nt40x") << "Windows NT 40" << 0 << true;
}

void TstDegit::penByOs() {
    QFETCH(QString, os);
    QFETCH(int, spacing);
    QFETCH(bool, bold);
    const DegitPen pen = degitPenForOs(os);
    QCOMPARE(pen.spacing, spacing);
    QCOMPARE(pen.bold, bold);
}

// ---- the element ----------------------------------------------------------------

void TstDegit::newElement() {
    ScriptedSeam seam;
    M_Degit d;
    // Four positions of the default cell, only the background drawn, the
    // defaults in place and nothing marked as changed.
    QCOMPARE(d.size(), QSize(52, 20));
    QCOMPARE(d.surface().size(), QSize(52, 20));
    QVERIFY(allOneColour(d.surface(), QColor(128, 128, 128)));
    QCOMPARE(d.BaseForeColor(), 9868950);
    QCOMPARE(d.DegitForeColor(), 7525112);
    QCOMPARE(d.BackColor(), 8421504);
    QCOMPARE(d.Keta(), int16_t(4));
    QCOMPARE(d.FillZero(), int16_t(0));
    QCOMPARE(d.ZeroMode(), int16_t(0));
    QCOMPARE(d.Shift(), int16_t(0));
    QCOMPARE(d.DegitSize(), int16_t(0));
    QCOMPARE(d.DegitStyle(), int16_t(0));
    QCOMPARE(d.Value(), QVariant(0));
    QVERIFY(d.UserSet());
    QVERIFY(!d.layoutChanged());
    // An untouched element saves an empty map, because values equal to their default are left out.
    QVERIFY(d.saveLayout().isEmpty());
    QCOMPARE(d.pen().spacing, 0);
    QVERIFY(d.pen().bold);

    // The operating system name comes from the seam, so it has to be set before the element that
    // should get the other pen is constructed.
    seam.os = QStringLiteral("Windows 98");
    M_Degit old;
    QCOMPARE(old.pen().spacing, 1);
    QVERIFY(!old.pen().bold);
}

void TstDegit::setterRules_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("keta");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("stored");

    // A Keta outside 1 to 15 falls back to the default 4 and is not moved to the nearest limit: 16
    // gives 4, not 15.
    QTest::newRow("Keta 0") << "Keta" << 3 << 0 << 4;
    QTest::newRow("Keta 16") << "Keta" << 3 << 16 << 4;
    QTest::newRow("Keta -3") << "Keta" << 3 << -3 << 4;
    QTest::newRow("Keta 1") << "Keta" << 3 << 1 << 1;
    QTest::newRow("Keta 15") << "Keta" << 3 << 15 << 15;
    // FillZero is limited by the current Keta, but only upwards; -1 is stored as it is.
    QTest::newRow("FillZero 9 over Keta 3") << "FillZero" << 3 << 9 << 3;
    QTest::newRow("FillZero 2") << "FillZero" << 3 << 2 << 2;
    QTest::newRow("FillZero -1 kept") << "FillZero" << 3 << -1 << -1;
    // Shift is clamped to 0 up to Keta - 1, so that one digit stays in view: 5 with Keta 3 becomes
    // 2, and Keta 1 allows only 0.
    QTest::newRow("Shift 5 over Keta 3") << "Shift" << 3 << 5 << 2;
    QTest::newRow("Shift -2") << "Shift" << 3 << -2 << 0;
    QTest::newRow("Shift 1") << "Shift" << 3 << 1 << 1;
    QTest::newRow("Shift 3 with Keta 1") << "Shift" << 1 << 3 << 0;
    // Modes above 3 become 0, while -1 is kept. DegitSize is stricter and turns values on both
    // sides of 0 to 3 into 0; DegitStyle takes any number as it comes.
    QTest::newRow("ZeroMode 7") << "ZeroMode" << 3 << 7 << 0;
    QTest::newRow("ZeroMode 4") << "ZeroMode" << 3 << 4 << 0;
    QTest::newRow("ZeroMode 3") << "ZeroMode" << 3 << 3 << 3;
    QTest::newRow("ZeroMode -1 kept") << "ZeroMode" << 3 << -1 << -1;
    QTest::newRow("DegitSize 2") << "DegitSize" << 3 << 2 << 2;
    QTest::newRow("DegitSize 4") << "DegitSize" << 3 << 4 << 0;
    QTest::newRow("DegitSize -1") << "DegitSize" << 3 << -1 << 0;
    QTest::newRow("DegitStyle 9 kept") << "DegitStyle" << 3 << 9 << 9;
}

void TstDegit::setterRules() {
    QFETCH(QString, property);
    QFETCH(int, keta);
    QFETCH(int, set);
    QFETCH(int, stored);
    ScriptedSeam seam;
    M_Degit d;
    // setKeta also resizes the element, restoreLayout does not. The size check at the end
    // therefore holds for rows whose setter leaves the size alone: Keta 3 has already made it 39 x
    // 20.
    d.setKeta(int16_t(keta));
    d.restoreLayout(QVariantMap{{QStringLiteral("Keta"), keta}}); // clears nothing, keeps Keta
    const auto v = int16_t(set);
    int16_t got = 0;
    if (property == QLatin1String("Keta")) {
        d.setKeta(v);
        got = d.Keta();
    } else if (property == QLatin1String("FillZero")) {
        d.setFillZero(v);
        got = d.FillZero();
    } else if (property == QLatin1String("Shift")) {
        d.setShift(v);
        got = d.Shift();
    } else if (property == QLatin1String("ZeroMode")) {
        d.setZeroMode(v);
        got = d.ZeroMode();
    } else if (property == QLatin1String("DegitSize")) {
        d.setDegitSize(v);
        got = d.DegitSize();
    } else {
        // Any property name not tested above ends here, so a row for a further property needs its
        // own branch.
        d.setDegitStyle(v);
        got = d.DegitStyle();
    }
    QCOMPARE(got, int16_t(stored));
    QVERIFY(d.layoutChanged());
    // Keta and DegitSize resize the element to its cells.
    const QSize cell = degitCellSize(d.DegitSize());
    QCOMPARE(d.size(), QSize(cell.width() * d.Keta(), cell.height()));
    QCOMPARE(d.surface().size(), d.size());
}

void TstDegit::formatSettersDoNotRedraw() {
    ScriptedSeam seam;
    M_Degit d;
    d.setKeta(3);
    d.setValue(5);
    // A QImage copy keeps its pixels when the element draws into its own image later, so before
    // stays the picture from this moment.
    const QImage before = d.surface();
    QCOMPARE(readDisplay(before, DegitProps{.keta = 3, .value = 5}).text, QStringLiteral("  5"));

    // Mode 7 is stored as 0, which shows 5 just like any other non-zero number; the later change
    // of the picture comes from FillZero and Shift.
    d.setZeroMode(7);
    d.setFillZero(3);
    d.setShift(1);
    d.setUserSet(false);
    QCOMPARE(d.surface(), before);

    // Setting the value again shows the new format.
    d.setValue(d.Value());
    DegitProps p;
    p.keta = 3;
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("05 "));

    // The colours redraw at once.
    d.setDegitForeColor(0x0000FF);
    // p has to follow each colour given to the element, because the readback recognises segments
    // by the colours in p.
    p.degitForeColor = 0x0000FF;
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("05 "));
    d.setBackColor(0);
    p.backColor = 0;
    QCOMPARE(d.surface().pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("05 "));
    d.setBaseForeColor(0x404040);
    p.baseForeColor = 0x404040;
    const Reading r = readDisplay(d.surface(), p);
    QCOMPARE(r.text, QStringLiteral("05 "));
    QVERIFY(r.unlitOk);
}

void TstDegit::sizeAndStyleResize() {
    ScriptedSeam seam;
    M_Degit d;
    // The board's fare displays: three positions of the 19 x 29 cell.
    d.setDegitStyle(1);
    d.setKeta(3);
    d.setDegitSize(2);
    QCOMPARE(d.size(), QSize(57, 29));
    d.setValue(120);
    DegitProps p;
    p.keta = 3;
    p.degitSize = 2;
    p.degitStyle = 1;
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("120"));
    // Beyond the reading, the element's image must equal a direct drawDegit call pixel by pixel.
    // Both use the bold pen without spacing, which the seam's default system name selects.
    QCOMPARE(d.surface(), render([&] {
                 DegitProps q = p;
                 q.value = 120;
                 return q;
             }()));
    // The resize follows the corrected value: 0 is stored as 4, so the width is 4 * 19 = 76.
    d.setKeta(0);
    QCOMPARE(d.Keta(), int16_t(4));
    QCOMPARE(d.size(), QSize(4 * 19, 29));
    d.setDegitSize(3);
    QCOMPARE(d.size(), QSize(4 * 11, 15));
}

void TstDegit::resetDegit() {
    ScriptedSeam seam;
    M_Degit d;
    d.setKeta(3);
    d.setShift(1);
    d.setZeroMode(3);
    d.setFillZero(2);
    d.setValue(5);

    // The lamp test fills every position and ignores the format while drawing; with Shift 1
    // applied it would read "88 ". Value is replaced by the text of eights, the format properties
    // keep their values.
    d.ResetDegit(true);
    DegitProps p;
    p.keta = 3;
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("888"));
    QCOMPARE(d.Value(), QVariant(QStringLiteral("888")));
    QCOMPARE(d.Shift(), int16_t(1));
    QCOMPARE(d.ZeroMode(), int16_t(3));
    QCOMPARE(d.FillZero(), int16_t(2));

    // Blank, although ZeroMode 3 would show an empty value as 0.
    d.ResetDegit(false);
    const Reading r = readDisplay(d.surface(), p);
    QCOMPARE(r.text, QStringLiteral("   "));
    QVERIFY(r.unlitOk);
    QCOMPARE(d.Value(), QVariant(QString()));
    QCOMPARE(d.Shift(), int16_t(1));
    QCOMPARE(d.ZeroMode(), int16_t(3));
    QCOMPARE(d.FillZero(), int16_t(2));
}

void TstDegit::showSetDlg() {
    ScriptedSeam seam;
    M_Degit d;
    // Restoring neither resizes nor marks the element as changed, so the 3 * 13 = 39 pixels of
    // width are set by hand.
    d.restoreLayout(QVariantMap{{QStringLiteral("Keta"), 3}, {QStringLiteral("Value"), 5}});
    d.resize(39, 20); // the size the containing window lays out
    QVERIFY(!d.layoutChanged());

    // Confirmed: the three values are taken as the dialog left them (no
    // setter rules), the element redraws, the saved state is not marked.
    seam.nextDigitFormats.enqueue(DigitFormat{2, 1, 3});
    QCOMPARE(d.ShowSetDlg(), 1);
    QCOMPARE(seam.digitDialogs, 1);
    QCOMPARE(seam.lastDigitKeta, int16_t(3));
    QCOMPARE(d.ZeroMode(), int16_t(2));
    QCOMPARE(d.Shift(), int16_t(1));
    QCOMPARE(d.FillZero(), int16_t(3));
    QVERIFY(!d.layoutChanged());
    DegitProps p;
    p.keta = 3;
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("05 "));

    // Values the setters would refuse are stored as they come.
    seam.nextDigitFormats.enqueue(DigitFormat{9, 7, 8});
    QCOMPARE(d.ShowSetDlg(), 1);
    QCOMPARE(d.ZeroMode(), int16_t(9));
    QCOMPARE(d.Shift(), int16_t(7));
    QCOMPARE(d.FillZero(), int16_t(8));

    // Cancelled: result 0, nothing changes but a redraw of the same picture.
    d.setZeroMode(1);
    d.setShift(0);
    d.setFillZero(0);
    d.setValue(0);
    const QImage before = d.surface();
    QCOMPARE(d.ShowSetDlg(), 0);
    QCOMPARE(seam.digitDialogs, 3);
    QCOMPARE(d.ZeroMode(), int16_t(1));
    QCOMPARE(d.Shift(), int16_t(0));
    QCOMPARE(d.FillZero(), int16_t(0));
    QCOMPARE(d.surface(), before);
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("  0"));
}

void TstDegit::layoutSaveRestore() {
    ScriptedSeam seam;
    M_Degit a;
    a.setBaseForeColor(0x202020);
    a.setDegitForeColor(0x00FFFF);
    a.setKeta(3);
    a.setFillZero(2);
    a.setZeroMode(1);
    a.setShift(1);
    a.setDegitSize(2);
    a.setDegitStyle(1);
    a.setValue(QStringLiteral("12"));
    a.setUserSet(false);
    a.setBackColor(0);
    const QVariantMap m = a.saveLayout();
    // All eleven saved properties were given values other than their defaults above. A new saved
    // property needs a line there and a higher count here.
    QCOMPARE(m.size(), 11);
    QCOMPARE(m.value(QStringLiteral("Value")), QVariant(QStringLiteral("12")));
    QCOMPARE(m.value(QStringLiteral("UserSet")), QVariant(false));

    M_Degit b;
    b.restoreLayout(m);
    // Saving again from the restored element must give the same map, which also covers the type of
    // Value: the text "12" must not come back as a number.
    QCOMPARE(b.saveLayout(), m);
    QCOMPARE(b.DegitForeColor(), 0x00FFFF);
    QCOMPARE(b.Keta(), int16_t(3));
    QCOMPARE(b.Value(), QVariant(QStringLiteral("12")));
    QVERIFY(!b.UserSet());

    // Defaults are not saved; a missing key restores the default.
    a.setValue(0);
    a.setUserSet(true);
    a.setBackColor(kDegitBackColor);
    QVERIFY(!a.saveLayout().contains(QStringLiteral("Value")));
    QVERIFY(!a.saveLayout().contains(QStringLiteral("UserSet")));
    QVERIFY(!a.saveLayout().contains(QStringLiteral("BackColor")));
    a.setValue(QStringLiteral("0")); // a text is not the number 0
    QVERIFY(a.saveLayout().contains(QStringLiteral("Value")));
    // Starts from an element full of other values, so it shows that restoring resets what the map
    // does not name instead of keeping it.
    b.restoreLayout({});
    QVERIFY(b.saveLayout().isEmpty());
    QCOMPARE(b.Value(), QVariant(0));
    QVERIFY(b.UserSet());

    // Restoring applies no rules.
    b.restoreLayout(QVariantMap{{QStringLiteral("Keta"), 40},
                                {QStringLiteral("ZeroMode"), 9},
                                {QStringLiteral("Shift"), -3},
                                {QStringLiteral("DegitSize"), 7}});
    QCOMPARE(b.Keta(), int16_t(40));
    QCOMPARE(b.ZeroMode(), int16_t(9));
    QCOMPARE(b.Shift(), int16_t(-3));
    QCOMPARE(b.DegitSize(), int16_t(7));
    QCOMPARE(b.size(), QSize(52, 20));
    // Such an element still draws without fault, cut at its edge.
    b.setValue(7);
    QCOMPARE(b.surface().size(), QSize(52, 20));
}

void TstDegit::restoredShowsBackgroundOnly() {
    ScriptedSeam seam;
    M_Degit d;
    d.restoreLayout(QVariantMap{{QStringLiteral("Keta"), 3},
                                {QStringLiteral("DegitSize"), 2},
                                {QStringLiteral("Value"), 120},
                                {QStringLiteral("BackColor"), 0x000000}});
    // No redraw, no resize: only the (restored) background.
    QCOMPARE(d.size(), QSize(52, 20));
    QVERIFY(allOneColour(d.surface(), QColor(0, 0, 0)));
    QVERIFY(!d.layoutChanged());
    // Setters that do not redraw leave it so.
    d.setZeroMode(1);
    d.setUserSet(true);
    QVERIFY(allOneColour(d.surface(), QColor(0, 0, 0)));
    // The first redrawing setter shows the value; the board sets the size.
    d.resize(57, 29);
    d.setDegitStyle(1);
    DegitProps p;
    p.keta = 3;
    p.degitSize = 2;
    p.degitStyle = 1;
    p.backColor = 0;
    QCOMPARE(readDisplay(d.surface(), p).text, QStringLiteral("120"));
}

void TstDegit::paintsTheRetainedImage() {
    ScriptedSeam seam;
    M_Degit d;
    d.setKeta(3);
    d.setDegitSize(2);
    d.setValue(345);
    // grab() paints the widget without showing it. The conversion gives both images the same
    // format for the comparison, and the equal sizes need a device pixel ratio of 1.
    QImage shown = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), d.surface().size());
    QCOMPARE(shown, d.surface());
}

void TstDegit::doubleClick() {
    ScriptedSeam seam;
    M_Degit d;
    d.setKeta(3);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy spy(&d, &M_Degit::DblClick);
    // The point lies inside the 39 x 20 element. A double-click is sent as a whole series of mouse
    // events, yet the signal must come once; the plain click after it must not add another.
    QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(spy.count(), 1);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstDegit)
#include "tst_degit.moc"
