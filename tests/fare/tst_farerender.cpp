// faretool render draws the board of one stop into a picture.

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kTool = QStringLiteral(K73_BINARY_DIR "/tools/faretool/faretool");
const QString kRoute = QStringLiteral(K73_BINARY_DIR "/sample/1.hy3");

int run(const QStringList &args, QByteArray *err = nullptr) {
    QProcess p;
    p.start(kTool, args);
    p.waitForFinished(60000);
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}

// Bright warm pixels in the fare-display area: lit segments.
int litPixels(const QImage &img) {
    int n = 0;
    for (int y = 40; y < 120; ++y)
        for (int x = 124; x < 495; ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 200 && c.green() > 150 && c.blue() < 160;
        }
    return n;
}
} // namespace

class TstFareRender : public QObject {
    Q_OBJECT
private slots:
    void rendersAStop();
    void lateNightAndBacklight();
    void scaledIsPixelDoubled_data();
    void scaledIsPixelDoubled();
    void refusals();
};

void TstFareRender::rendersAStop() {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString fifth = dir.filePath(QStringLiteral("fifth.png"));
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("1"),
                  QStringLiteral("--stop"), QStringLiteral("1"), QStringLiteral("-o"), first}),
             0);
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("1"),
                  QStringLiteral("--stop"), QStringLiteral("5"), QStringLiteral("-o"), fifth}),
             0);
    QImage a(first), b(fifth);
    QCOMPARE(a.size(), QSize(518, 240));
    // Nothing is due at the first stop; four fares are at the fifth.
    QCOMPARE(litPixels(a), 0);
    QVERIFY(litPixels(b) > 200);
}

void TstFareRender::lateNightAndBacklight() {
    QTemporaryDir dir;
    const QString day = dir.filePath(QStringLiteral("day.png"));
    const QString night = dir.filePath(QStringLiteral("night.png"));
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("1"),
                  QStringLiteral("--stop"), QStringLiteral("5"), QStringLiteral("-o"), day}),
             0);
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("1"),
                  QStringLiteral("--stop"), QStringLiteral("5"), QStringLiteral("--late-night"),
                  QStringLiteral("--backlight"), QStringLiteral("1"), QStringLiteral("-o"), night}),
             0);
    QVERIFY(QImage(day) != QImage(night));
}

void TstFareRender::scaledIsPixelDoubled_data() {
    QTest::addColumn<int>("scale");
    QTest::newRow("2") << 2;
    QTest::newRow("4") << 4;
}

void TstFareRender::scaledIsPixelDoubled() {
    QFETCH(int, scale);
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    const QString big = dir.filePath(QStringLiteral("big.png"));
    const QStringList args{QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("1"),
                           QStringLiteral("--stop"), QStringLiteral("5")};
    QCOMPARE(run(QStringList(args) << QStringLiteral("-o") << plain), 0);
    QCOMPARE(run(QStringList(args) << QStringLiteral("--scale") << QString::number(scale) << QStringLiteral("-o")
                                   << big),
             0);
    const QImage a = QImage(plain).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(big).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(b.size(), a.size() * scale);
    // The two rows of fare displays are pictures: each pixel a scale x scale
    // block, no smoothing in between.
    for (int y = 40; y < 120; y += y == 68 ? 23 : 1)
        for (int x = 124; x < 495; ++x)
            for (int d = 0; d < scale * scale; ++d)
                if (b.pixel(x * scale + d % scale, y * scale + d / scale) != a.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    QCOMPARE(run(QStringList(args) << QStringLiteral("--scale") << QStringLiteral("5") << QStringLiteral("-o")
                                   << big),
             2);
}

void TstFareRender::refusals() {
    QTemporaryDir dir;
    QByteArray err;
    const QString out = dir.filePath(QStringLiteral("x.png"));
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("1"),
                  QStringLiteral("--stop"), QStringLiteral("99"), QStringLiteral("-o"), out},
                 &err),
             1);
    QVERIFY(err.contains("--stop"));
    QCOMPARE(run({QStringLiteral("render"), dir.filePath(QStringLiteral("none.hy3")), QStringLiteral("-o"), out},
                 &err),
             1);
    QVERIFY(QString::fromUtf8(err).contains(QStringLiteral("指定した系統のデータがありません")));
    QCOMPARE(run({QStringLiteral("render"), kRoute}), 2);
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(TstFareRender)
#include "tst_farerender.moc"
