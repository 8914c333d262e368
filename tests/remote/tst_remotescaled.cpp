// The live board's picture on a desktop scaled to 200 % (QT_SCALE_FACTOR):
// /board.png (and the frames of /ws/board, taken the same way) hold the board's own pixels, the
// board's size as on any desktop, with the stop-name display where it
// stands, not the screen's pixels with a half-size display pasted into them.

#include "app/panelfixture.h"
#include "remote/remoteclient.h"

#include "remote/remotepanel.h"

#include <QApplication>

using namespace k73;
using namespace k73::test;

namespace {

// The board window drawn at its own size, one pixel for each of its pixels.
QImage boardAtOwnSize() {
    QImage out(form1().size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    form1().render(&out);
    return out;
}

} // namespace

class TstRemoteScaled : public QObject {
    Q_OBJECT
  private slots:
    void pictureInTheBoardsPixels();
};

void TstRemoteScaled::pictureInTheBoardsPixels() {
    PanelFixture f;
    QCOMPARE(form1().devicePixelRatioF(), 2.0);
    f.writeRoute(1, {{QStringLiteral("駅前"), 1, {0}}, {QStringLiteral("市役所前"), 2, {170}}});
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    RemotePanel panel;
    QVERIFY(panel.start({QHostAddress(QHostAddress::LocalHost), 0}, false));
    for (int step = 0; step < 2; ++step) {
        const HttpReply r = httpRequest(panel.port(), "GET", "/board.png");
        QCOMPARE(r.status, 200);
        const QImage picture = QImage::fromData(r.body, "PNG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), QSize(518, 240));
        QCOMPARE(picture, boardAtOwnSize());
        frmCtl().Command2[1]->click(); // the next stop
    }
}

int main(int argc, char *argv[]) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TstRemoteScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remotescaled.moc"
