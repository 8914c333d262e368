// faretool render draws the board of one stop into a picture.

#include "board/form1.h"
#include "elements/chimeictl.h"
#include "platform/seam.h"
#include "settings/settingsfile.h"
#include "settings/settingsrecord.h"
#include "support/degitreadback.h"
#include "support/fixturefiles.h"
#include "support/scriptedseam.h"

#include "support/toolrun.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kRoute = QStringLiteral(K73_BINARY_DIR "/sample/1.hy3");

int run(const QStringList &args, QByteArray *err = nullptr) {
    const k73::test::ToolRun r = k73::test::runFareTool(args);
    if (err)
        *err = r.err.toUtf8();
    return r.exitCode;
}

// Where the board's fare displays lie (each row one pitch below the one
// before), and how they are drawn with the options of a first start.
constexpr int kDisplayLefts[6] = {124, 187, 250, 312, 375, 438};
constexpr int kDisplayTop = 40;
constexpr int kRowPitch = 51;

// digits: 3, or 4 in the same cells.
k73::DegitProps boardDisplay(int digits) {
    const k73::DegitInfoSection colours = k73::settingsWithoutFile().DegitInfo;
    k73::DegitProps p;
    p.keta = static_cast<int16_t>(digits);
    p.fitWidth = digits == 4 ? 57 : 0;
    p.degitSize = 2;
    p.degitStyle = 1;
    p.backColor = colours.BackColor;
    p.baseForeColor = colours.BaseForeColor;
    p.degitForeColor = colours.DegitForeColor;
    return p;
}

// The fare displays of a board picture, read segment by segment, as
// displays of that many digits.
QStringList readDisplays(const QImage &board, int displays = 12, int digits = 3) {
    const k73::DegitProps props = boardDisplay(digits);
    // The tool draws with the default seam, as this test reads it.
    const k73::DegitPen pen = k73::degitPenForOs(k73::seam().osName());
    QStringList shown;
    for (int d = 0; d < displays; ++d) {
        const QImage cell = board.copy(kDisplayLefts[d % 6], kDisplayTop + kRowPitch * (d / 6), 57, 29);
        const k73::test::Reading r = k73::test::readDisplay(cell, props, pen);
        shown << (r.unlitOk ? r.text : QStringLiteral("?") + r.text);
    }
    return shown;
}

int differingPixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// A route of 32 stops, each with a ticket number of its own: at stop k the
// fare for ticket j < k is 150 + 10 (k - j), so stop 31 owes fares on thirty
// ticket numbers, from 450 down to 160.
QString wideRoute(const QTemporaryDir &dir) {
    const QString hy3 = dir.filePath(QStringLiteral("31.hy3"));
    if (run({QStringLiteral("build"), k73::test::fixturePath(QStringLiteral("board/wide.csv")),
             QStringLiteral("-o"), hy3}) != 0)
        return QString();
    return hy3;
}
} // namespace

class TstFareRender : public QObject {
    Q_OBJECT
  private slots:
    void readsBackEveryDisplay_data();
    void readsBackEveryDisplay();
    void lateNightAndBacklight();
    void scaledIsPixelDoubled_data();
    void scaledIsPixelDoubled();
    void everyBoardModelDrawn_data();
    void everyBoardModelDrawn();
    void ledLookAtZoomThree();
    void refusals();
    void allStopsInOneProcess();
    void renderAtIsTheLiveScroll_data();
    void renderAtIsTheLiveScroll();
    void helpListsEveryOption();
    void quietWithoutRuntimeFolder();
};

void TstFareRender::readsBackEveryDisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("shown"); // displays 1 to 12, as the digits read
    const QString blank = QStringLiteral("   ");
    auto row = [](const char *name, const QStringList &args, const QStringList &shown) {
        QTest::newRow(name) << args << shown;
    };
    // Sample route 1: nothing is due at the first stop, four fares at the
    // fifth (250 220 200 170), six at the seventh (300 270 250 220 200 170);
    // a fare of 0 shows nothing.
    QStringList none(12, blank);
    row("first stop",
        {QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("1")},
        none);
    QStringList fifth = none;
    fifth[0] = QStringLiteral("250");
    fifth[1] = QStringLiteral("220");
    fifth[2] = QStringLiteral("200");
    fifth[3] = QStringLiteral("170");
    row("fifth stop",
        {QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("5")},
        fifth);
    // From section 3 the displays below it keep the lamp test's 0.
    QStringList seventh = none;
    seventh[2] = QStringLiteral("250");
    seventh[3] = QStringLiteral("220");
    seventh[4] = QStringLiteral("200");
    seventh[5] = QStringLiteral("170");
    row("seventh stop from section 3",
        {QStringLiteral("--section"), QStringLiteral("3"), QStringLiteral("--stop"), QStringLiteral("7")},
        seventh);
    // At late night the route has fares over 999 (a fare of 500 and more
    // doubled): the displays are four digits wide.
    QStringList night(12, QStringLiteral("    "));
    night[0] = QStringLiteral(" 500");
    night[1] = QStringLiteral(" 440");
    night[2] = QStringLiteral(" 400");
    night[3] = QStringLiteral(" 340");
    row("late night on ON2",
        {QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("5"),
         QStringLiteral("--late-night"), QStringLiteral("--backlight"), QStringLiteral("2")},
        night);
    // --digits: four for small fares, automatic as without it, and three
    // where late night would make them four (these fares fit three).
    QStringList fifthFour(12, QStringLiteral("    "));
    for (int i = 0; i < 4; ++i)
        fifthFour[i] = QLatin1Char(' ') + fifth[i];
    row("four digits chosen",
        {QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("5"),
         QStringLiteral("--digits"), QStringLiteral("4")},
        fifthFour);
    row("automatic chosen",
        {QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("5"),
         QStringLiteral("--digits"), QStringLiteral("auto")},
        fifth);
    QStringList nightThree = none;
    nightThree[0] = QStringLiteral("500");
    nightThree[1] = QStringLiteral("440");
    nightThree[2] = QStringLiteral("400");
    nightThree[3] = QStringLiteral("340");
    row("three digits at late night",
        {QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("5"),
         QStringLiteral("--late-night"), QStringLiteral("--digits"), QStringLiteral("3")},
        nightThree);
}

void TstFareRender::readsBackEveryDisplay() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("board.png"));
    QCOMPARE(run(QStringList{QStringLiteral("render"), kRoute} << args << QStringLiteral("-o") << out), 0);
    const QImage board = QImage(out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(board.size(), QSize(518, 240));
    QCOMPARE(readDisplays(board, 12, int(shown.first().size())), shown);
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
    QTest::addColumn<int>("displays");
    QTest::newRow("2") << 2 << 12;
    QTest::newRow("4") << 4 << 12;
    QTest::newRow("18 displays at 3") << 3 << 18;
    QTest::newRow("30 displays at 2") << 2 << 30;
    QTest::newRow("30 displays at 4") << 4 << 30;
}

void TstFareRender::scaledIsPixelDoubled() {
    QFETCH(int, scale);
    QFETCH(int, displays);
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    const QString big = dir.filePath(QStringLiteral("big.png"));
    const QString route = displays == 12 ? kRoute : wideRoute(dir);
    QVERIFY(!route.isEmpty());
    const QStringList args{QStringLiteral("render"),    route,
                           QStringLiteral("--section"), QStringLiteral("1"),
                           QStringLiteral("--stop"),    QString::number(displays == 12 ? 5 : 31),
                           QStringLiteral("--board"),   QString::number(displays)};
    QCOMPARE(run(QStringList(args) << QStringLiteral("-o") << plain), 0);
    QCOMPARE(run(QStringList(args) << QStringLiteral("--scale") << QString::number(scale)
                                   << QStringLiteral("-o") << big),
             0);
    const QImage a = QImage(plain).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(big).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(b.size(), a.size() * scale);
    QCOMPARE(a.size(), QSize(518, 240 + kRowPitch * (displays / 6 - 2)));
    // The rows of fare displays are pictures: each pixel a scale x scale
    // block, no smoothing in between.
    const int last = kDisplayTop + kRowPitch * (displays / 6 - 1) + 29;
    for (int y = kDisplayTop; y < last; y += (y - kDisplayTop) % kRowPitch == 28 ? kRowPitch - 28 : 1)
        for (int x = 124; x < 495; ++x)
            for (int d = 0; d < scale * scale; ++d)
                if (b.pixel(x * scale + d % scale, y * scale + d / scale) != a.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    QCOMPARE(run(QStringList(args) << QStringLiteral("--scale") << QStringLiteral("5") << QStringLiteral("-o")
                                   << big),
             2);
}

void TstFareRender::everyBoardModelDrawn_data() {
    QTest::addColumn<int>("displays");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QStringList>("shown");
    const QStringList last{QStringLiteral("--section"), QStringLiteral("1"), QStringLiteral("--stop"),
                           QStringLiteral("31")};
    auto fares = [](int displays, int from, int stop, bool night) {
        QStringList shown;
        for (int d = 1; d <= displays; ++d)
            shown << (d < from ? QStringLiteral("   ") // the lamp test's 0 shows nothing
                               : QString::number((150 + 10 * (stop - d)) * (night ? 2 : 1)));
        return shown;
    };
    for (int n : {12, 18, 24, 30})
        QTest::newRow(qPrintable(QString::number(n)))
            << n << last << QStringLiteral("board/board-%1.png").arg(n) << fares(n, 1, 31, false);
    // Today's board exactly, in another state: from section 3 (displays 1
    // and 2 keep the lamp test's 0), late night, ON1.
    QTest::newRow("12 from section 3, late night, ON1")
        << 12 << QStringList{QStringLiteral("--section"),
                             QStringLiteral("3"),
                             QStringLiteral("--stop"),
                             QStringLiteral("20"),
                             QStringLiteral("--late-night"),
                             QStringLiteral("--backlight"),
                             QStringLiteral("1")}
        << QStringLiteral("board/board-12-on1.png") << fares(12, 3, 20, true);
}

// Every board model drawn as the golden picture (looked at) shows it; the
// standard one is today's board as it always was, with or without --board 12.
void TstFareRender::everyBoardModelDrawn() {
    QFETCH(int, displays);
    QFETCH(QStringList, args);
    QFETCH(QString, golden);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    const QString route = wideRoute(dir);
    QVERIFY(!route.isEmpty());
    const QString out = dir.filePath(QStringLiteral("board.png"));
    QByteArray err;
    QCOMPARE(run(QStringList{QStringLiteral("render"), route}
                     << args << QStringLiteral("--board") << QString::number(displays) << QStringLiteral("-o")
                     << out,
                 &err),
             0);
    const QImage got = QImage(out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(got.size(), QSize(518, 240 + kRowPitch * (displays / 6 - 2)));
    QCOMPARE(readDisplays(got, displays), shown);
    if (displays == 12) {
        const QString plain = dir.filePath(QStringLiteral("plain.png"));
        QCOMPARE(run(QStringList{QStringLiteral("render"), route} << args << QStringLiteral("-o") << plain),
                 0);
        QCOMPARE(QImage(plain).convertToFormat(QImage::Format_RGB32), got);
    }
    const QImage expected = QImage(k73::test::fixturePath(golden)).convertToFormat(QImage::Format_RGB32);
    const int diff = differingPixels(got, expected);
    if (diff != 0) {
        const QString kept = QDir(QStringLiteral(K73_BINARY_DIR)).filePath(QFileInfo(golden).fileName());
        got.save(kept);
        // The labels' text may move by a few pixels with another build of the
        // font library; a wrong or missing element shows plainly.
        QVERIFY2(
            diff >= 0 && diff <= 20,
            qPrintable(QStringLiteral("%1 pixels differ; the picture drawn is in %2").arg(diff).arg(kept)));
    }
}

// The LED look at zoom 3 draws as its golden picture (looked at) shows it;
// the plain look, chosen or by default, stays today's board at zoom 3.
void TstFareRender::ledLookAtZoomThree() {
    QTemporaryDir dir;
    const QString route = wideRoute(dir);
    QVERIFY(!route.isEmpty());
    const QStringList args{QStringLiteral("render"),    route,
                           QStringLiteral("--section"), QStringLiteral("1"),
                           QStringLiteral("--stop"),    QStringLiteral("31"),
                           QStringLiteral("--scale"),   QStringLiteral("3")};
    auto drawn = [&](const QStringList &more, const QString &name) {
        const QString out = dir.filePath(name);
        return run(QStringList(args) << more << QStringLiteral("-o") << out) == 0
                   ? QImage(out).convertToFormat(QImage::Format_RGB32)
                   : QImage();
    };
    const QImage plain = drawn({}, QStringLiteral("plain.png"));
    const QImage chosenPlain =
        drawn({QStringLiteral("--look"), QStringLiteral("plain")}, QStringLiteral("p.png"));
    const QImage led = drawn({QStringLiteral("--look"), QStringLiteral("led")}, QStringLiteral("led.png"));
    QVERIFY(!plain.isNull() && !led.isNull());
    QCOMPARE(chosenPlain, plain);
    QVERIFY(led != plain);
    QCOMPARE(led.size(), plain.size());
    for (const auto &[got, golden] : {std::pair{plain, QStringLiteral("board/board-12-x3.png")},
                                      std::pair{led, QStringLiteral("board/board-12-led-x3.png")}}) {
        const QImage expected = QImage(k73::test::fixturePath(golden)).convertToFormat(QImage::Format_RGB32);
        const int diff = differingPixels(got, expected);
        if (diff != 0) {
            const QString kept = QDir(QStringLiteral(K73_BINARY_DIR)).filePath(QFileInfo(golden).fileName());
            got.save(kept);
            // Labels are text drawn at the scale: a few pixels may move with
            // another build of the font library.
            QVERIFY2(diff >= 0 && diff <= 60,
                     qPrintable(QStringLiteral("%1 pixels differ from %2; the picture drawn is in %3")
                                    .arg(diff)
                                    .arg(golden, kept)));
        }
    }
    // At zoom 1 the LED look is the plain one: a dot is one pixel there.
    const QStringList one{QStringLiteral("render"),    route,
                          QStringLiteral("--section"), QStringLiteral("1"),
                          QStringLiteral("--stop"),    QStringLiteral("31"),
                          QStringLiteral("-o")};
    const QString a = dir.filePath(QStringLiteral("a.png")), b = dir.filePath(QStringLiteral("b.png"));
    QCOMPARE(run(QStringList(one) << a), 0);
    QCOMPARE(run(QStringList(one) << b << QStringLiteral("--look") << QStringLiteral("led")), 0);
    QCOMPARE(QImage(a), QImage(b));
    QCOMPARE(run(QStringList(one) << b << QStringLiteral("--look") << QStringLiteral("neon")), 2);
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
    QCOMPARE(
        run({QStringLiteral("render"), dir.filePath(QStringLiteral("none.hy3")), QStringLiteral("-o"), out},
            &err),
        1);
    QVERIFY(QString::fromUtf8(err).contains(QStringLiteral("指定した系統のデータがありません")));
    QCOMPARE(run({QStringLiteral("render"), kRoute}), 2);
    for (const char *digits : {"5", "2", "", "automatic"})
        QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--digits"),
                      QString::fromLatin1(digits), QStringLiteral("-o"), out}),
                 2);
    for (const char *model : {"13", "0", "", "36"})
        QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--board"), QString::fromLatin1(model),
                      QStringLiteral("-o"), out}),
                 2);
    QVERIFY(!QFile::exists(out));
}

// --all-stops draws every stop from the section on, each the same picture
// as one render of that stop.
void TstFareRender::allStopsInOneProcess() {
    QTemporaryDir dir;
    const QString all = dir.filePath(QStringLiteral("all"));
    QVERIFY(QDir().mkpath(all));
    QByteArray err;
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("3"),
                  QStringLiteral("--all-stops"), all},
                 &err),
             0);
    const QStringList files = QDir(all).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() > 2);
    QCOMPARE(files.front(), QStringLiteral("003.png"));
    for (const int stop : {3, 4, int(files.size()) + 2}) {
        const QString one = dir.filePath(QStringLiteral("one.png"));
        QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("3"),
                      QStringLiteral("--stop"), QString::number(stop), QStringLiteral("-o"), one}),
                 0);
        const QImage a(QDir(all).filePath(QStringLiteral("%1.png").arg(stop, 3, 10, QLatin1Char('0'))));
        QVERIFY(!a.isNull());
        QCOMPARE(a.convertToFormat(QImage::Format_RGB32), QImage(one).convertToFormat(QImage::Format_RGB32));
    }
    // The pictures are encoded side by side: a second run writes the same
    // bytes into every file.
    const QString again = dir.filePath(QStringLiteral("again"));
    QVERIFY(QDir().mkpath(again));
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("3"),
                  QStringLiteral("--all-stops"), again}),
             0);
    QCOMPARE(QDir(again).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name), files);
    for (const QString &f : files) {
        QFile a(QDir(all).filePath(f)), b(QDir(again).filePath(f));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(f));
    }
    // A file that cannot be written (a folder of its name stands there) ends
    // the command with its name.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/004.png")));
    err.clear();
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--section"), QStringLiteral("3"),
                  QStringLiteral("--all-stops"), blocked},
                 &err),
             1);
    QVERIFY2(err.contains("cannot write") && err.contains("004.png"), err.constData());
    // Not a folder, or both outputs at once: refused.
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--all-stops"),
                  dir.filePath(QStringLiteral("none"))}),
             1);
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--all-stops"), all, QStringLiteral("-o"),
                  dir.filePath(QStringLiteral("x.png"))}),
             2);
}

// render --at draws the stop-name display as the board's own element shows it
// that long after the name was set, at the settings' scroll speed and pause:
// compared with a board made here, whose element scrolls on the scripted
// clock. Route 2's first stop has twelve cells: it scrolls.
void TstFareRender::renderAtIsTheLiveScroll_data() {
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("lit"); // some dot of the name is in view
    // Pause 500 ms, then 0.2 pixels a millisecond: the canvas of 384 pixels
    // has risen through the viewport and out after about 3.9 s, then pauses
    // again below it.
    QTest::newRow("at once") << 0 << false;
    QTest::newRow("in the pause") << 499 << false;
    QTest::newRow("rising") << 700 << true;
    QTest::newRow("filled") << 1500 << true;
    QTest::newRow("later") << 2833 << true;
    QTest::newRow("after the pass") << 4420 << false;
    QTest::newRow("second pass") << 5300 << true;
}

void TstFareRender::renderAtIsTheLiveScroll() {
    QFETCH(int, ms);
    QFETCH(bool, lit);
    QTemporaryDir dir;
    k73::SettingsRecord record = k73::settingsWithoutFile();
    record.CtrlDataInfo.Speed = 40;
    record.CtrlDataInfo.ScrollStartWait = 500;
    const QString settings = dir.filePath(QStringLiteral("k73.in4"));
    k73::writeSettingsFile(settings, record);
    const QString out = dir.filePath(QStringLiteral("at.png"));
    QByteArray err;
    QCOMPARE(run({QStringLiteral("render"), QStringLiteral(K73_BINARY_DIR "/sample/2.hy3"),
                  QStringLiteral("--stop"), QStringLiteral("1"), QStringLiteral("--settings"), settings,
                  QStringLiteral("--at"), QString::number(ms), QStringLiteral("-o"), out},
                 &err),
             0);
    const QImage drawn(out);
    QVERIFY(!drawn.isNull());

    k73::test::ScriptedSeam seam;
    k73::Form1 board;
    board.InitFareDegits();
    board.InitBuiltinPanels();
    board.applyLook(k73::boardLook(record, 0));
    k73::ChimeiCtl_B &chimei = *board.ChimeiCtl;
    chimei.setSpeed(40);
    chimei.setScrollStartWait(500);
    chimei.SetChimei(QStringLiteral("ニュータウン中央センター"));
    const QImage blank = chimei.grab().toImage().convertToFormat(QImage::Format_RGB32);
    seam.advance(ms);
    chimei.advanceScroll();
    const QImage live = chimei.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(live != blank, lit);
    QCOMPARE(drawn.copy(chimei.geometry()).convertToFormat(QImage::Format_RGB32), live);
    // --at is one stop's drawing, not a folder's.
    QCOMPARE(run({QStringLiteral("render"), kRoute, QStringLiteral("--at"), QStringLiteral("5"),
                  QStringLiteral("--all-stops"), dir.path()}),
             2);
}

// faretool --help lists every option render takes.
void TstFareRender::helpListsEveryOption() {
    const k73::test::ToolRun help = k73::test::runFareTool({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    const QString text = QString::fromUtf8(help.out);
    for (const char *option : {"--section", "--stop", "--late-night", "--backlight", "--scale", "--settings",
                               "--at", "--ticket", "--company", "--digits", "-o"})
        QVERIFY2(text.contains(QLatin1String(option)), option);
}

// Started from a session without a runtime folder (a console, cron, CI),
// render prints nothing but its own messages.
void TstFareRender::quietWithoutRuntimeFolder() {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(k73::test::kFareTool, {QStringLiteral("render"), kRoute, QStringLiteral("--section"),
                                   QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("2"),
                                   QStringLiteral("-o"), dir.filePath(QStringLiteral("b.png"))});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
}

QTEST_MAIN(TstFareRender)
#include "tst_farerender.moc"
