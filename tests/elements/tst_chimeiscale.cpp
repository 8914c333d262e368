// The stop-name display on a device whose scale is not a whole number (a
// desktop at 125 %, 150 % or 175 %, or a zoomed board on one): every dot a
// solid square of whole device pixels, all of one size, none lost, none
// merged, the gaps between them differing by a pixel at most; at a whole
// scale the canvas drawn pixel by pixel, as before.

#include "elements/chimeictl.h"
#include "elements/dotfont.h"
#include "elements/dotscale.h"
#include "support/scriptedseam.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace k73;
using k73::test::ScriptedSeam;

namespace {

constexpr int32_t kBack = 0x202020;
constexpr int32_t kFore = ChimeiCtl_B::kDefaultForeColor;

QRgb rgbOf(int32_t vb) {
    return qRgb(vb & 0xFF, (vb >> 8) & 0xFF, (vb >> 16) & 0xFF);
}

// The element painted into a picture of the device's pixels at scale.
QImage paintedAt(ChimeiCtl_B &chimei, double scale) {
    const QSize device(static_cast<int>(std::ceil(chimei.width() * scale)),
                       static_cast<int>(std::ceil(chimei.height() * scale)));
    QImage out(device, QImage::Format_RGB32);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::magenta);
    chimei.render(&out);
    out.setDevicePixelRatio(1);
    return out;
}

struct Blob {
    QRect box;
    int pixels = 0;
    bool oneColour = true;
};

// The 4-connected areas of pixels that are neither back nor outside area.
QList<Blob> blobs(const QImage &img, QRect area, QRgb back) {
    area &= img.rect();
    QList<Blob> found;
    std::vector<char> seen(static_cast<size_t>(img.width() * img.height()));
    auto lit = [&](int x, int y) {
        return area.contains(x, y) && (img.pixel(x, y) & 0xFFFFFF) != (back & 0xFFFFFF);
    };
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!lit(x, y) || seen[static_cast<size_t>(y * img.width() + x)])
                continue;
            Blob b;
            const QRgb first = img.pixel(x, y);
            QList<QPoint> todo{{x, y}};
            seen[static_cast<size_t>(y * img.width() + x)] = 1;
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                b.box |= QRect(p, QSize(1, 1));
                ++b.pixels;
                b.oneColour = b.oneColour && img.pixel(p) == first;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (lit(q.x(), q.y()) && !seen[static_cast<size_t>(q.y() * img.width() + q.x())]) {
                        seen[static_cast<size_t>(q.y() * img.width() + q.x())] = 1;
                        todo << q;
                    }
                }
            }
            found << b;
        }
    return found;
}

// The part of the viewport's inside that the element shows, in whole device
// pixels at scale.
QRect deviceInside(const ChimeiCtl_B &chimei, double scale) {
    const QRect inside = chimei.displayRect() & chimei.rect();
    return QRect(QPoint(static_cast<int>(std::ceil(inside.left() * scale)),
                        static_cast<int>(std::ceil(inside.top() * scale))),
                 QPoint(static_cast<int>(std::floor((inside.right() + 1) * scale)) - 1,
                        static_cast<int>(std::floor((inside.bottom() + 1) * scale)) - 1));
}

// Whether a blob touches the edge of area (a dot the viewport cuts).
bool atEdge(const Blob &b, const QRect &area) {
    return b.box.left() == area.left() || b.box.top() == area.top() || b.box.right() == area.right() ||
           b.box.bottom() == area.bottom();
}

int litCount(const QImage &canvas, int rows, QRgb back) {
    int n = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < canvas.width(); ++x)
            n += (canvas.pixel(x, y) & 0xFFFFFF) != (back & 0xFFFFFF);
    return n;
}

} // namespace

class TstChimeiScale : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedSeam> seam;

    // A name drawn on an element's canvas, with its colours.
    static void showName(ChimeiCtl_B &chimei, const QString &name, int appearance = 0) {
        chimei.setAppearance(static_cast<int16_t>(appearance));
        chimei.setBackColor(kBack);
        chimei.setForeColor(kFore);
        chimei.SetChimei(name);
    }

    // What the element shows of its dots at scale: every pixel of its inside
    // either the background or the dot colour, and every dot the viewport
    // does not cut a square of the dot side in the dot colour. The dots seen.
    static int checkShownDots(ChimeiCtl_B &chimei, double scale) {
        const QImage shot = paintedAt(chimei, scale);
        const QRect area = deviceInside(chimei, scale);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                if (c != rgbOf(kBack) && c != rgbOf(kFore)) {
                    qWarning("pixel %d,%d is %08x", x, y, c);
                    return -1;
                }
            }
        const int side = deviceDotSide(scale);
        int whole = 0;
        for (const Blob &b : blobs(shot, area, rgbOf(kBack))) {
            if (atEdge(b, area))
                continue;
            if (b.box.size() != QSize(side, side) || b.pixels != side * side) {
                qWarning("a dot of %d x %d (%d pixels) at %d,%d", b.box.width(), b.box.height(), b.pixels,
                         b.box.x(), b.box.y());
                return -1;
            }
            ++whole;
        }
        return whole;
    }

  private slots:
    void initTestCase() {
        QVERIFY2(DotFontLibrary::instance().hasBitmapFonts(),
                 "the Shinonome 16-dot fonts (xfonts-shinonome) are not installed");
    }
    void init() { seam = std::make_unique<ScriptedSeam>(); }
    void cleanup() { seam.reset(); }

    void dotSide_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("side");
        // The scale rounded, with at least one dark pixel between two dots.
        QTest::newRow("100 %") << 1.0 << 1;
        QTest::newRow("125 %") << 1.25 << 1;
        QTest::newRow("150 %") << 1.5 << 2;
        QTest::newRow("175 %") << 1.75 << 2;
        QTest::newRow("200 %") << 2.0 << 2;
        QTest::newRow("zoom 2 at 125 %") << 2.5 << 3;
        QTest::newRow("zoom 2 at 150 %") << 3.0 << 3;
        QTest::newRow("zoom 3 at 125 %") << 3.75 << 4;
        QTest::newRow("below 1") << 0.5 << 1;
    }
    void dotSide() {
        QFETCH(double, scale);
        QFETCH(int, side);
        QCOMPARE(deviceDotSide(scale), side);
    }

    void everyDotWholeAndAlike_data() {
        QTest::addColumn<double>("scale");
        for (double s : {1.25, 1.5, 1.75, 2.5, 3.75})
            QTest::addRow("%g", s) << s;
    }
    void everyDotWholeAndAlike() {
        // The picture of a whole canvas: one square per dot, none lost, none
        // merged, two dots' corners 2 x scale apart, rounded either way.
        QFETCH(double, scale);
        ChimeiCtl_B chimei;
        showName(chimei, QStringLiteral("県立病院前"));
        const QImage &canvas = chimei.canvas();
        const QImage dots = deviceDots(canvas, chimei.canvasHeight(), scale, rgbOf(kBack));
        QCOMPARE(dots.size(), QSize(static_cast<int>(std::ceil(canvas.width() * scale)),
                                    static_cast<int>(std::ceil(chimei.canvasHeight() * scale))));
        const QList<Blob> found = blobs(dots, dots.rect(), rgbOf(kBack));
        QCOMPARE(found.size(), litCount(canvas, chimei.canvasHeight(), rgbOf(kBack)));
        const int side = deviceDotSide(scale);
        for (const Blob &b : found) {
            QVERIFY2(b.box.size() == QSize(side, side) && b.pixels == side * side && b.oneColour,
                     qPrintable(QStringLiteral("a dot of %1 x %2 (%3 pixels) at %4,%5")
                                    .arg(b.box.width())
                                    .arg(b.box.height())
                                    .arg(b.pixels)
                                    .arg(b.box.x())
                                    .arg(b.box.y())));
            QCOMPARE(dots.pixel(b.box.topLeft()), rgbOf(kFore));
        }
        const int nearest = static_cast<int>(std::floor(2 * scale + 1e-6));
        const int farthest = static_cast<int>(std::ceil(2 * scale - 1e-6));
        int pairs = 0;
        for (const Blob &a : found)
            for (const Blob &b : found) {
                const int dx = b.box.left() - a.box.left();
                if (b.box.top() == a.box.top() && dx > 0 && dx <= farthest + 1) {
                    QVERIFY2(dx == nearest || dx == farthest, qPrintable(QString::number(dx)));
                    ++pairs;
                }
            }
        QVERIFY(pairs > 50);
    }

    void elementShowsWholeDots_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("appearance");
        for (double s : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 3.75}) {
            QTest::addRow("%g flat", s) << s << 0;
            QTest::addRow("%g 3D", s) << s << 1;
        }
    }
    void elementShowsWholeDots() {
        // Painted at a device scale (a desktop's, times a zoom), whole or not.
        QFETCH(double, scale);
        QFETCH(int, appearance);
        ChimeiCtl_B chimei;
        showName(chimei, QStringLiteral("県立病院前"), appearance);
        const int seen = checkShownDots(chimei, scale);
        QVERIFY(seen > 250);
    }

    void wholeScaleDrawsTheCanvasPixelByPixel() {
        ChimeiCtl_B chimei;
        showName(chimei, QStringLiteral("次は"));
        const QImage one = paintedAt(chimei, 1);
        const QRect inside = deviceInside(chimei, 1);
        for (int z : {2, 3}) {
            const QImage shot = paintedAt(chimei, z);
            QCOMPARE(
                shot.copy(deviceInside(chimei, z)),
                one.copy(inside).scaled(inside.size() * z, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
    }

    void scrollStepKeepsTheDots() {
        // A scrolling name at 125 % and 150 %: wherever the canvas stands,
        // each dot is one square of the same size, and the picture of the
        // canvas is made once.
        ChimeiCtl_B chimei;
        chimei.setScrollStartWait(0);
        chimei.setSpeed(200);
        showName(chimei, QStringLiteral("県立中央総合病院北口広場"));
        const qint64 key =
            deviceDotsKept(chimei.canvas(), chimei.canvasHeight(), 1.25, rgbOf(kBack)).cacheKey();
        for (int ms : {40, 37, 120, 211}) {
            seam->advance(ms);
            chimei.advanceScroll();
            QVERIFY(checkShownDots(chimei, 1.25) > 50);
            QVERIFY(checkShownDots(chimei, 1.5) > 50);
        }
        QCOMPARE(deviceDotsKept(chimei.canvas(), chimei.canvasHeight(), 1.25, rgbOf(kBack)).cacheKey(), key);
    }
};

QTEST_MAIN(TstChimeiScale)
#include "tst_chimeiscale.moc"
