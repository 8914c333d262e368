// The LED look of the zoomed board: when it applies, round glowing dots on
// the stop-name display, the digits' unlit "8" dimmed nearly away and a bloom
// around the lit segments, and the pictures kept while they do not change.

#include "elements/ledlook.h"

#include <QtTest>

using namespace k73;

namespace {

int brightness(QRgb c) {
    return qRed(c) + qGreen(c) + qBlue(c);
}

DegitProps display(const QVariant &value) {
    DegitProps p;
    p.keta = 3;
    p.degitSize = 2;
    p.degitStyle = 1;
    p.backColor = 0x202020;
    p.baseForeColor = 0x606060;
    p.degitForeColor = 0x40C0FF; // amber
    p.value = value;
    return p;
}

} // namespace

class TstLedLook : public QObject {
    Q_OBJECT
  private slots:
    void appliesFromZoomTwoWhenChosen();
    void dotsAreRoundAndGlow();
    void segmentsDimTheUnlitAndBloom();
};

void TstLedLook::appliesFromZoomTwoWhenChosen() {
    QImage target(10, 10, QImage::Format_RGB32);
    QPainter p(&target);
    setLedLook(false);
    p.scale(3, 3);
    QCOMPARE(ledZoom(p), 0);
    setLedLook(true);
    QCOMPARE(ledZoom(p), 3);
    p.resetTransform();
    QCOMPARE(ledZoom(p), 0); // at zoom 1 a dot is one pixel: plain
    p.scale(2, 2);
    QCOMPARE(ledZoom(p), 2);
    setLedLook(false);
    QVERIFY(!ledLook());
}

void TstLedLook::dotsAreRoundAndGlow() {
    const QRgb back = qRgb(40, 40, 40), dot = qRgb(255, 190, 0);
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(back);
    canvas.setPixel(2, 2, dot);
    canvas.setPixel(4, 2, dot);
    for (int z : {2, 3, 4}) {
        const QImage led = ledDots(canvas, z, back);
        QCOMPARE(led.size(), canvas.size() * z);
        const QPoint centre(2 * z + z / 2, 2 * z + z / 2);
        // The dot's middle is lit, brighter than the background by far.
        QVERIFY(brightness(led.pixel(centre)) > brightness(dot) * 8 / 10);
        // Round: the corner of its square is darker than the middle of its edge.
        const int r = z - 1;
        QVERIFY2(brightness(led.pixel(centre + QPoint(r, r))) < brightness(led.pixel(centre + QPoint(r, 0))),
                 qPrintable(QString::number(z)));
        // The glow: between the dots the background is lighter than far away.
        const QPoint between(3 * z + z / 2, 2 * z + z / 2);
        QVERIFY(brightness(led.pixel(between)) > brightness(back));
        QCOMPARE(led.pixel(7 * z, 7 * z), back);
    }
    // Kept while the canvas does not change.
    const QImage &a = ledDotsKept(canvas, 3, back);
    const QImage &b = ledDotsKept(canvas, 3, back);
    QCOMPARE(a.cacheKey(), b.cacheKey());
}

void TstLedLook::segmentsDimTheUnlitAndBloom() {
    const DegitPen pen = degitPenForOs(QStringLiteral("Linux"));
    const QSize size(57, 29);
    QImage plain(size, QImage::Format_RGB32);
    drawDegit(plain, display(1), pen); // "  1": two unlit 8s and a lit 1
    const int z = 3;
    const QImage led = ledSegments(display(1), pen, size, z);
    QCOMPARE(led.size(), size * z);
    const QRgb back = degitColor(0x202020).rgb(), unlit = degitColor(0x606060).rgb();
    int unlitSeen = 0, litSeen = 0, bloomed = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb was = plain.pixel(x, y), now = led.pixel(x * z + 1, y * z + 1);
            if (was == unlit) {
                // The unlit segments are barely visible now.
                ++unlitSeen;
                QVERIFY(brightness(now) < brightness(back) + (brightness(unlit) - brightness(back)) / 3);
                QVERIFY(brightness(now) >= brightness(back));
            } else if (was == degitColor(0x40C0FF).rgb()) {
                ++litSeen;
                QVERIFY(brightness(now) >= brightness(was));
            } else if (was == back && brightness(now) > brightness(back) + 6) {
                ++bloomed; // light around the lit segment
            }
        }
    QVERIFY(unlitSeen > 100);
    QVERIFY(litSeen > 20);
    QVERIFY2(bloomed > 10, qPrintable(QString::number(bloomed)));
}

QTEST_MAIN(TstLedLook)
#include "tst_ledlook.moc"
