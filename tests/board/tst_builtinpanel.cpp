// The built-in panel picture must fit the board's layout: the fare displays
// and ticket-number labels sit on dark areas (the labels are light text drawn
// over the picture), the grid lines fall between the cells, and the rounded
// black face sits in a light grey-green frame.

#include "board/builtinpanel.h"

#include <QColor>
#include <QImage>
#include <QResource>
#include <QtTest>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 6> kDisplayLefts = {124, 187, 250, 312, 375, 438};
constexpr std::array<int, 6> kLabelLefts = {125, 188, 251, 313, 376, 439};
constexpr std::array<int, 2> kDisplayTops = {40, 91};
constexpr std::array<int, 2> kLabelTops = {18, 69};

bool isDark(QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)}) < 80;
}

bool isWhite(QRgb c) {
    return std::min({qRed(c), qGreen(c), qBlue(c)}) > 230;
}

QString describe(int x, int y, QRgb c) {
    return QStringLiteral("(%1, %2) is #%3").arg(x).arg(y).arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace

class TstBuiltinPanel : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { panel = k73::paintBuiltinPanel(); }

    // The program shows the picture painted at build time: it must be the
    // picture the painting gives now (a stale one would show an old face).
    void storedPictureIsThePaintedOne() {
        const QByteArray stored = k73::storedBuiltinPanelPixels();
        QCOMPARE(stored.size(), qsizetype(517 * 240 * 4));
        const QImage image(reinterpret_cast<const uchar *>(stored.constData()), 517, 240, 517 * 4,
                           QImage::Format_RGB32);
        QCOMPARE(image, panel);
        // Stored uncompressed: the start copies it, nothing to decode.
        QCOMPARE(QResource(QStringLiteral(":/k73/builtin-panel.rgb32")).compressionAlgorithm(),
                 QResource::NoCompression);
        QCOMPARE(k73::drawBuiltinPanel(), panel);
    }

    void size() {
        QCOMPARE(panel.size(), QSize(517, 240));
        QCOMPARE(panel.size(), QSize(k73::kBuiltinPanelWidth, k73::kBuiltinPanelHeight));
    }

    void fareDisplaysLieOnDarkAreas() {
        for (int top : kDisplayTops)
            for (int left : kDisplayLefts)
                for (int y = top; y < top + 29; ++y)
                    for (int x = left; x < left + 57; ++x)
                        QVERIFY2(isDark(panel.pixel(x, y)), qPrintable(describe(x, y, panel.pixel(x, y))));
    }

    void labelStripsAreDark() {
        // The middle row of each 54 × 21 label box, where the number's strokes fall.
        for (int top : kLabelTops)
            for (int left : kLabelLefts)
                for (int x = left; x < left + 54; ++x)
                    QVERIFY2(isDark(panel.pixel(x, top + 10)),
                             qPrintable(describe(x, top + 10, panel.pixel(x, top + 10))));
    }

    void frameIsLightGreyGreen() {
        const QRgb frame = panel.pixel(2, 120);
        const QColor c(frame);
        QVERIFY2(c.lightness() > 160, qPrintable(describe(2, 120, frame)));
        QVERIFY2(c.green() > c.red() && c.green() > c.blue(), qPrintable(describe(2, 120, frame)));
        QVERIFY2(c.hsvSaturation() < 60, qPrintable(describe(2, 120, frame)));
        for (const QPoint &at : {QPoint(514, 120), QPoint(258, 2), QPoint(258, 237)})
            QCOMPARE(panel.pixel(at), frame);

        // The face is rounded: just inside the corners of its bounding box the frame shows.
        for (const QPoint &at : {QPoint(6, 6), QPoint(510, 6), QPoint(6, 233), QPoint(510, 233)})
            QVERIFY2(panel.pixel(at) == frame, qPrintable(describe(at.x(), at.y(), panel.pixel(at))));
        // ... and past the rounding it is black.
        for (const QPoint &at : {QPoint(20, 10), QPoint(496, 225)})
            QVERIFY2(isDark(panel.pixel(at)), qPrintable(describe(at.x(), at.y(), panel.pixel(at))));
    }

    void gridLinesFallBetweenCells() {
        // A vertical line between each pair of neighbouring fare displays and
        // at both ends of the rows, crisp (no grey fringe into the gaps).
        const std::array<int, 7> columns = {122, 184, 247, 310, 372, 435, 497};
        for (int x : columns)
            for (int y : {30, 55, 80, 105})
                QVERIFY2(isWhite(panel.pixel(x, y)), qPrintable(describe(x, y, panel.pixel(x, y))));
        QVERIFY(isDark(panel.pixel(123, 30)));
        QVERIFY(isDark(panel.pixel(186, 30)));
        // Horizontal lines over each row and under the grid.
        for (int y : {18, 70, 121})
            for (int x : {150, 340, 480})
                QVERIFY2(isWhite(panel.pixel(x, y)), qPrintable(describe(x, y, panel.pixel(x, y))));
        // Below the grid the face is plain black.
        for (const QPoint &at : {QPoint(200, 160), QPoint(420, 200)})
            QVERIFY2(isDark(panel.pixel(at)), qPrintable(describe(at.x(), at.y(), panel.pixel(at))));
    }

    void stopNameAreaIsGrey() {
        const QColor c(panel.pixel(50, 120));
        QVERIFY2(c.red() == c.green() && c.green() == c.blue() && c.red() > 60 && c.red() < 200,
                 qPrintable(describe(50, 120, c.rgb())));
    }

    // A larger board's picture: the same face with a row of cells more per
    // row of fare displays, each display and label on its own dark cell,
    // the grid closed under the last row, the black band and the frame below.
    void everyModelFitsItsBoard_data() {
        QTest::addColumn<int>("displays");
        for (int n : k73::kBoardModels)
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void everyModelFitsItsBoard() {
        QFETCH(int, displays);
        const k73::BoardModel model{displays};
        const QImage big = k73::paintBuiltinPanel(model);
        const int rows = displays / 6;
        QCOMPARE(big.size(), QSize(517, 240 + 51 * (rows - 2)));
        QCOMPARE(k73::builtinPanelSize(model), big.size());
        QCOMPARE(k73::drawBuiltinPanel(model), big);
        if (displays == 12)
            QCOMPARE(big, panel);
        for (int r = 0; r < rows; ++r) {
            for (int left : kDisplayLefts) {
                for (int y = 40 + 51 * r; y < 69 + 51 * r; y += 4)
                    for (int x = left; x < left + 57; ++x)
                        QVERIFY2(isDark(big.pixel(x, y)), qPrintable(describe(x, y, big.pixel(x, y))));
            }
            for (int x : kLabelLefts)
                QVERIFY(isDark(big.pixel(x + 27, 28 + 51 * r)));
            // The line over the row's labels, and the one between two cells.
            QVERIFY(isWhite(big.pixel(300, 18 + 51 * r)));
            QVERIFY(isWhite(big.pixel(184, 55 + 51 * r)));
        }
        // The line under the last row, then plain black down to the frame.
        const int under = 18 + 51 * rows;
        QVERIFY(isWhite(big.pixel(300, under)) && isWhite(big.pixel(300, under + 1)));
        for (int y = under + 2; y < big.height() - 8; y += 3)
            QVERIFY2(isDark(big.pixel(300, y)), qPrintable(describe(300, y, big.pixel(300, y))));
        const QRgb frame = panel.pixel(2, 120);
        for (const QPoint &at : {QPoint(2, big.height() - 20), QPoint(258, big.height() - 3)})
            QCOMPARE(big.pixel(at), frame);
        // The header column runs down beside the grid as far as on the
        // standard board below its last row.
        QVERIFY(isWhite(big.pixel(76, 216 + 51 * (rows - 2))));
        QVERIFY(isDark(big.pixel(76, 216 + 51 * (rows - 2) + 4)));
    }

  private:
    QImage panel;
};

QTEST_MAIN(TstBuiltinPanel)
#include "tst_builtinpanel.moc"
