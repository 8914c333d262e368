// Cost of the stop-name display's rendering: one cell (DrawDot16) and the
// whole layout of a six-cell name (SetChimei). Also writes pictures of a
// standing name and of a frame of a scrolling one to the temporary folder, to
// look at.
//
//   bench_chimei [output folder]

#include "elements/chimeictl.h"
#include "elements/dotfont.h"
#include "support/scriptedseam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>

using namespace k73;

namespace {

template <typename F> double perCallUs(int n, F &&f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f(i);
    return static_cast<double>(t.nsecsElapsed()) / 1000.0 / n;
}

// The viewport as it looks: the canvas at its top inside the display, scaled
// up so that single dots can be seen.
QImage viewportPicture(const ChimeiCtl_B &c, int scale) {
    QImage view(36, 192, QImage::Format_RGB32);
    view.fill(rgbFromVb(c.BackColor()));
    QPainter p(&view);
    p.drawImage(0, static_cast<int>(std::floor(c.canvasTop() + 0.5)), c.canvas());
    p.end();
    return view.scaled(view.width() * scale, view.height() * scale);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();

    test::ScriptedSeam seam;
    seam.runEvents = false; // measure the element, not the event loop

    ChimeiCtl_B c;
    c.setBackColor(0);
    c.setForeColor(ChimeiCtl_B::kDefaultForeColor);

    std::printf("bitmap fonts found: %s\n", DotFontLibrary::instance().hasBitmapFonts() ? "yes" : "NO");

    // One cell, warm glyph cache.
    const QStringList cells = {QStringLiteral("次"), QStringLiteral("は"), QStringLiteral("市"),
                               QStringLiteral("役"), QStringLiteral("所"), QStringLiteral("前")};
    for (const QString &s : cells) {
        QString t = s;
        c.DrawDot16(2, 0, t);
    }
    const int n = 20000;
    double cellUs = perCallUs(n, [&](int i) {
        QString t = cells[i % cells.size()];
        c.DrawDot16(2, 32 * (i % 6), t);
    });
    std::printf("DrawDot16, one cell (kanji/kana, cached glyph): %.2f us\n", cellUs);

    double markUs = perCallUs(n, [&](int i) {
        QString t = (i & 1) ? QStringLiteral("→") : QStringLiteral("ー");
        c.DrawDot16(2, 0, t);
    });
    std::printf("DrawDot16, one cell (transposed / substituted mark): %.2f us\n", markUs);

    WorkBitmap work;
    double printUs = perCallUs(n, [&](int) {
        work.clear();
        DotFontLibrary::instance().print(work, QStringLiteral("12"), DotFace::Gothic, false, 0, 0);
    });
    std::printf("print two half-width characters into the work bitmap: %.2f us\n", printUs);

    const int m = 2000;
    double layoutUs = perCallUs(m, [&](int) { c.SetChimei(QStringLiteral("次は市役所前")); });
    std::printf("SetChimei, six-cell name \"次は市役所前\" (layout + 6 cells, no event loop): %.1f us\n",
                layoutUs);
    double fiveUs = perCallUs(m, [&](int) { c.SetChimei(QStringLiteral("系統選別中")); });
    std::printf("SetChimei, five-cell name \"系統選別中\": %.1f us\n", fiveUs);
    double longUs = perCallUs(m, [&](int) { c.SetChimei(QStringLiteral("市立総合病院北口前")); });
    std::printf("SetChimei, nine-cell scrolling name (starts the scroll): %.1f us\n", longUs);

    // Pictures to look at.
    c.SetChimei(QStringLiteral("次は市役所前"));
    const QString standing = QDir(outDir).filePath(QStringLiteral("chimei_standing.png"));
    viewportPicture(c, 4).save(standing);

    c.setForeColor(8438015); // the board's dot colour
    c.SetChimei(QStringLiteral("（市立総合病院）"));
    seam.advance(c.ScrollStartWait());
    c.advanceScroll();
    c.setSpeed(200);
    seam.advance(150);
    c.advanceScroll();
    const QString scrolling = QDir(outDir).filePath(QStringLiteral("chimei_scrolling.png"));
    viewportPicture(c, 4).save(scrolling);
    std::printf("scrolling frame: canvas top %.1f of height %d\n", c.canvasTop(), c.canvasHeight());

    ChimeiCtl_B m1;
    m1.setBackColor(0);
    m1.setFontMode(1);
    m1.SetChimei(QStringLiteral("東京駅八重洲口"));
    m1.setSpeed(200);
    seam.advance(m1.ScrollStartWait() + 192);
    m1.advanceScroll();
    const QString mincho = QDir(outDir).filePath(QStringLiteral("chimei_mincho.png"));
    viewportPicture(m1, 4).save(mincho);
    std::printf("pictures: %s %s %s\n", qPrintable(standing), qPrintable(scrolling), qPrintable(mincho));
    return 0;
}
