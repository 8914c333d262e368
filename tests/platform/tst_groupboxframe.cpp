// The group-box frame drawn in front of Fusion is Fusion's own, pixel for
// pixel, for the boxes the windows have (titled, untitled, checkable, in the
// program's font and a larger one, of several sizes), and drawing it loads no
// image-format plug-in.

#include "platform/groupboxframe.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace k73;

namespace {

QImage drawn(const QString &title, bool checkable, int pixelSize, QSize size) {
    QGroupBox box(title);
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPixelSize(pixelSize);
    box.setFont(f);
    box.setCheckable(checkable);
    box.resize(size);
    box.ensurePolished();
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::magenta);
    box.render(&out);
    return out;
}

// Libraries of image-format plug-ins mapped into this process.
bool imageFormatPluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

} // namespace

class TstGroupBoxFrame : public QObject {
    Q_OBJECT
  private slots:
    void sameAsFusion_data();
    void sameAsFusion();
};

void TstGroupBoxFrame::sameAsFusion_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QSize>("size");
    QTest::newRow("titled") << QStringLiteral("バックライト") << false << 12 << QSize(113, 48);
    QTest::newRow("untitled") << QString() << false << 12 << QSize(115, 94);
    QTest::newRow("checkable") << QStringLiteral("停名") << true << 12 << QSize(200, 80);
    QTest::newRow("large font") << QStringLiteral("サウンド") << false << 20 << QSize(300, 120);
    QTest::newRow("untitled checkable") << QString() << true << 12 << QSize(60, 40);
    QTest::newRow("tiny") << QStringLiteral("x") << false << 12 << QSize(10, 10);
}

void TstGroupBoxFrame::sameAsFusion() {
    QFETCH(QString, title);
    QFETCH(bool, checkable);
    QFETCH(int, pixelSize);
    QFETCH(QSize, size);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const bool loadedBefore = imageFormatPluginLoaded();
    useOwnGroupBoxFrame();
    const QImage ours = drawn(title, checkable, pixelSize, size);
    if (!loadedBefore)
        QVERIFY(!imageFormatPluginLoaded());
    QVERIFY(QApplication::style()->inherits("QProxyStyle"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QImage fusion = drawn(title, checkable, pixelSize, size);
    QCOMPARE(ours, fusion);
}

QTEST_MAIN(TstGroupBoxFrame)
#include "tst_groupboxframe.moc"
