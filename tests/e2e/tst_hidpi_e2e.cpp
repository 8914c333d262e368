// The real program on a desktop scaled to 125 %, 150 % and 200 %
// (QT_SCALE_FACTOR) under X: after a route reset the stop-name display's dots
// on the screen are solid squares of whole pixels, all of one size, in one
// colour on the display's background: no thin or faint dot between them.
// Screenshots go to <build>/screenshots (names starting with "hidpi-").

#include "x11driver.h"

#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace k73::e2e;

class TstHidpiE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void stopNameDotsWhole_data();
    void stopNameDotsWhole();
};

void TstHidpiE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(QFile::exists(kBinary));
    QVERIFY(QFile::exists(kSamples + QStringLiteral("/1.hy3")));
}

void TstHidpiE2e::stopNameDotsWhole_data() {
    QTest::addColumn<QString>("factor");
    QTest::addColumn<int>("side"); // of every dot, in screen pixels
    QTest::newRow("125 %") << QStringLiteral("1.25") << 1;
    QTest::newRow("150 %") << QStringLiteral("1.5") << 2;
    QTest::newRow("200 %") << QStringLiteral("2") << 2;
}

void TstHidpiE2e::stopNameDotsWhole() {
    QFETCH(QString, factor);
    QFETCH(int, side);
    const double scale = factor.toDouble();
    QTemporaryDir folder, home;
    QProcess program;
    QProcessEnvironment env = programEnvironment(home.path(), QStringLiteral("dummy"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(kSamples);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(programCopy(folder.path()), {});
    QVERIFY(program.waitForStarted());
    const QString panel = findWindow(QStringLiteral("集中操作盤"));
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY2(!board.isEmpty(), "board window not found");
    const QSize size(static_cast<int>(std::lround(518 * scale)), static_cast<int>(std::lround(240 * scale)));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(geometry(board).width() - size.width()) <= 1, 10000);

    // 系統 1, 区間 1, リセット; after the lamp test the first stop's name stands.
    keys(panel, {QStringLiteral("r"), QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("1"),
                 QStringLiteral("Return")});
    QVERIFY2(lampTestOver(board), "the lamp test did not end");
    const QRect b = geometry(board);
    // The stop-name display's inside, well clear of its frame.
    const QRect area(b.left() + static_cast<int>(std::ceil(38 * scale)),
                     b.top() + static_cast<int>(std::ceil(27 * scale)), static_cast<int>(27 * scale),
                     static_cast<int>(180 * scale));

    QString why;
    int dots = 0;
    auto whole = [&](const QImage &shot) {
        if (shot.isNull()) {
            why = QStringLiteral("no screenshot");
            return false;
        }
        // The background is the commonest colour, the dots' the next.
        std::map<QRgb, int> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++colours[shot.pixel(x, y) & 0xFFFFFF];
        std::vector<std::pair<int, QRgb>> byCount;
        for (const auto &[c, n] : colours)
            byCount.push_back({n, c});
        std::sort(byCount.rbegin(), byCount.rend());
        if (byCount.size() < 2) {
            why = QStringLiteral("no dots");
            return false;
        }
        if (byCount.size() > 2) {
            why = QStringLiteral("%1 colours on the display (%2 pixels of %3)")
                      .arg(byCount.size())
                      .arg(byCount[2].first)
                      .arg(byCount[2].second, 6, 16, QLatin1Char('0'));
            return false;
        }
        const QRgb dot = byCount[1].second;
        // Each dot a square of side x side; those the area cuts are left out.
        std::vector<char> seen(static_cast<size_t>(shot.width() * shot.height()));
        auto lit = [&](int x, int y) { return area.contains(x, y) && (shot.pixel(x, y) & 0xFFFFFF) == dot; };
        dots = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                if (!lit(x, y) || seen[static_cast<size_t>(y * shot.width() + x)])
                    continue;
                QRect box;
                int pixels = 0;
                QList<QPoint> todo{{x, y}};
                seen[static_cast<size_t>(y * shot.width() + x)] = 1;
                while (!todo.isEmpty()) {
                    const QPoint p = todo.takeLast();
                    box |= QRect(p, QSize(1, 1));
                    ++pixels;
                    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                        const QPoint q = p + d;
                        if (lit(q.x(), q.y()) && !seen[static_cast<size_t>(q.y() * shot.width() + q.x())]) {
                            seen[static_cast<size_t>(q.y() * shot.width() + q.x())] = 1;
                            todo << q;
                        }
                    }
                }
                if (box.left() == area.left() || box.top() == area.top() || box.right() == area.right() ||
                    box.bottom() == area.bottom())
                    continue;
                if (box.size() != QSize(side, side) || pixels != side * side) {
                    why = QStringLiteral("a dot of %1 x %2 (%3 pixels) at %4,%5")
                              .arg(box.width())
                              .arg(box.height())
                              .arg(pixels)
                              .arg(box.x())
                              .arg(box.y());
                    return false;
                }
                ++dots;
            }
        return dots > 40;
    };
    // The name may still be drawn a moment after the fares.
    QTRY_VERIFY2_WITH_TIMEOUT(whole(screenshot(QStringLiteral("hidpi-%1").arg(factor))), qPrintable(why),
                              10000);
    qInfo("%s: %d whole dots of %d x %d pixels", qPrintable(factor), dots, side, side);
    QVERIFY(quit(program));
}

QTEST_GUILESS_MAIN(TstHidpiE2e)
#include "tst_hidpi_e2e.moc"
