// The board's zoom: every element at the scale, pictures pixel-doubled and
// never smoothed, text painted at the scale, the rounded region and the
// clickable places scaled with it, the keys, and the way back to zoom 1.

#include "app/panelfixture.h"

#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>

using namespace k73;
using namespace k73::test;

namespace {

QImage grabBoard() {
    return form1().grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Rectangle of the pixels in area that differ from the area's corner colour.
QRect inkBox(const QImage &img, const QRect &area) {
    const QRgb ground = img.pixel(area.topLeft());
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != ground)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TstZoom : public QObject {
    Q_OBJECT
  private slots:
    void picturesArePixelDoubled_data();
    void picturesArePixelDoubled();
    void regionAndElementsFollow();
    void keysStepTheZoom();
    void clicksReachScaledElements();
};

void TstZoom::picturesArePixelDoubled_data() {
    QTest::addColumn<int>("zoom");
    QTest::newRow("2") << 2;
    QTest::newRow("3") << 3;
    QTest::newRow("4") << 4;
}

void TstZoom::picturesArePixelDoubled() {
    QFETCH(int, zoom);
    PanelFixture f;
    f.writeRoute(1, simpleRoute(4));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    frmCtl().Option4[1]->click();
    const QImage one = grabBoard();
    form1().setZoom(zoom);
    QCOMPARE(form1().size(), QSize(518 * zoom, 240 * zoom));
    const QImage big = grabBoard();
    if (qEnvironmentVariableIsSet("K73_ZOOM_SHOTS")) {
        one.save(qEnvironmentVariable("K73_ZOOM_SHOTS") + QStringLiteral("/zoom1.png"));
        big.save(qEnvironmentVariable("K73_ZOOM_SHOTS") + QStringLiteral("/zoom%1.png").arg(zoom));
    }
    QCOMPARE(big.size(), QSize(518 * zoom, 240 * zoom));

    // The panel picture, the twelve fare displays and the stop-name display's
    // dots are pictures: every pixel becomes a zoom x zoom block of its
    // colour. (The display's sunken frame is drawn as lines at the scale.)
    QList<QRect> pictures{QRect(0, 0, 120, 16), QRect(0, 150, 30, 90), QRect(75, 150, 443, 90),
                          form1().ChimeiCtl->geometry().adjusted(2, 2, -2, -2)};
    for (int i = 1; i <= 12; ++i)
        pictures.append(form1().Degit[static_cast<size_t>(i)]->geometry());
    for (const QRect &r : pictures)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                for (int dy = 0; dy < zoom; ++dy)
                    for (int dx = 0; dx < zoom; ++dx)
                        if (big.pixel(x * zoom + dx, y * zoom + dy) != one.pixel(x, y))
                            QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not doubled").arg(x).arg(y)));

    // Labels are text painted at the scale: the ink of "１２" covers zoom
    // times the width and height, give or take a pixel of the larger glyphs.
    const QRect label = form1().lblSeiriNum[12]->geometry();
    const QRect small = inkBox(one, label);
    const QRect large = inkBox(big, QRect(label.topLeft() * zoom, label.size() * zoom));
    QVERIFY(!small.isEmpty());
    QVERIFY2(std::abs(large.width() - small.width() * zoom) <= zoom + 1,
             qPrintable(QStringLiteral("%1 vs %2").arg(large.width()).arg(small.width())));
    QVERIFY(std::abs(large.height() - small.height() * zoom) <= zoom + 1);
}

void TstZoom::regionAndElementsFollow() {
    PanelFixture f;
    Form1 &board = form1();
    QSignalSpy changed(&board, &Form1::zoomChanged);
    board.setZoom(3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(board.zoom(), 3);
    // The corner pixel of the rounded region is a 3 x 3 block now.
    const QRegion mask = board.mask();
    for (const QPoint &out : {QPoint(0, 0), QPoint(2, 2), QPoint(1553, 0), QPoint(1551, 719)})
        QVERIFY2(!mask.contains(out), qPrintable(QStringLiteral("%1,%2").arg(out.x()).arg(out.y())));
    for (const QPoint &in : {QPoint(3, 0), QPoint(0, 3), QPoint(777, 360), QPoint(1550, 719)})
        QVERIFY2(mask.contains(in), qPrintable(QStringLiteral("%1,%2").arg(in.x()).arg(in.y())));
    board.setZoom(3);
    QCOMPARE(changed.count(), 1);
    // Out of range is clamped.
    board.setZoom(9);
    QCOMPARE(board.zoom(), 4);
    board.setZoom(0);
    QCOMPARE(board.zoom(), 1);

    // Back at 1 the elements are the window's own again, hidden ones hidden.
    QCOMPARE(board.size(), QSize(518, 240));
    QCOMPARE(board.Degit[5]->parentWidget(), &board);
    QCOMPARE(board.Degit[5]->geometry(), QRect(375, 40, 57, 29));
    QVERIFY(board.Degit[5]->isVisible());
    QVERIFY(board.Degit[0]->isHidden());
    QVERIFY(board.TimeDegit[0]->isHidden());
    QVERIFY(board.lblSeiriNum[12]->isVisible());
    QVERIFY(board.findChildren<QGraphicsView *>().isEmpty());
    QVERIFY(!board.mask().contains(QPoint(0, 0)));
    QVERIFY(board.mask().contains(QPoint(1, 0)));

    // The board goes on working while zoomed: a reset and a step show.
    f.writeRoute(2, simpleRoute(3));
    board.setZoom(2);
    f.resetWithKeypad(QStringLiteral("2"), QStringLiteral("1"));
    frmCtl().Command2[1]->click();
    QCOMPARE(f.fare(3).toInt(), 203);
    QCOMPARE(board.ChimeiCtl->chimeiText(), QStringLiteral("停留所2"));
}

void TstZoom::keysStepTheZoom() {
    PanelFixture f;
    Form1 &board = form1();
    board.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board));
    QTest::keyClick(&board, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(board.zoom(), 2);
    QTest::keyClick(&board, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(board.zoom(), 3);
    QTest::keyClick(&board, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&board, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(board.zoom(), 4);
    for (int z : {3, 2, 1, 1}) {
        QTest::keyClick(&board, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(board.zoom(), z);
    }
    // Without Ctrl the keys do nothing here.
    QTest::keyClick(&board, Qt::Key_Plus);
    QCOMPARE(board.zoom(), 1);
}

void TstZoom::clicksReachScaledElements() {
    PanelFixture f;
    Form1 &board = form1();
    board.setZoom(2);
    QGraphicsView *view = board.findChild<QGraphicsView *>();
    QVERIFY(view);
    // A double-click on fare display 8 at its scaled place opens its settings.
    const QPoint centre = board.Degit[8]->geometry().center() * 2;
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(f.seam.digitDialogs, 1);
    // Its place at zoom 1 is the panel's surface now, not a display.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, board.Degit[8]->geometry().center() / 2);
    QCOMPARE(f.seam.digitDialogs, 1);
}

QTEST_MAIN(TstZoom)
#include "tst_zoom.moc"
