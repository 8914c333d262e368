// The stop-name scroll on an X display with the real clock: the frames of the
// next moment are drawn ahead of time, queued on the display server where it
// can take them and by the display's own thread otherwise (every test runs
// both ways), while the element wakes a few times a second. What the display shows at any moment
// must be one frame of the scroll at about the place the time gives, and
// anything that changes what is shown (a new name, a blocking wait, an
// exposure) stops the frames drawn ahead at once.
// Runs with the end-to-end tests, on an X display.

#include "elements/chimeictl.h"
#include "platform/screenblit.h"
#include "platform/seam.h"
#include "support/chimeiboard.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

using namespace k73;

namespace {

const QString kLongName = QStringLiteral("県立中央総合病院北口広場");

} // namespace

class TstChimeiAhead;

// Takes what the display shows as a tick's timer event arrives, before the
// element's own tick runs.
class TickWatch : public QObject {
  public:
    explicit TickWatch(TstChimeiAhead *test) : test_(test) {}
    bool eventFilter(QObject *watched, QEvent *event) override;
    QImage before;

  private:
    TstChimeiAhead *test_;
};

class TstChimeiAhead : public QObject {
    Q_OBJECT
    friend class TickWatch;

    std::unique_ptr<QWidget> board;
    ChimeiCtl_B *chimei = nullptr;

    // The viewport's inside that shows on the board (the 3D viewport is cut
    // off by its element), in the board's coordinates.
    QRect inside() const {
        const auto *viewport = chimei->findChild<QFrame *>();
        const QRect r = viewport->contentsRect().translated(viewport->mapTo(board.get(), QPoint(0, 0)));
        return r & chimei->geometry();
    }
    QImage onScreen() const {
        const QRect r = inside();
        return board->screen()
            ->grabWindow(board->winId(), r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The inside with the canvas's top at top (relative to the viewport's inside).
    QImage frameAt(int top) const {
        const auto *viewport = chimei->findChild<QFrame *>();
        const QRect r = inside();
        const QPoint origin = viewport->contentsRect().topLeft() + viewport->mapTo(board.get(), QPoint(0, 0));
        QImage out(r.size(), QImage::Format_RGB32);
        out.fill(rgbFromVb(chimei->BackColor()));
        QPainter p(&out);
        p.drawImage(origin - r.topLeft() + QPoint(0, top), chimei->canvas(),
                    QRect(0, 0, chimei->canvas().width(), chimei->canvasHeight()));
        return out;
    }
    // The canvas's top of the frame the display shows, if it shows one.
    std::optional<int> topOf(const QImage &shot) const {
        for (int top = -chimei->canvasHeight() - 2; top <= chimei->viewportHeight() + 2; ++top)
            if (frameAt(top) == shot)
                return top;
        return std::nullopt;
    }
    // A shot of the display and the frame it shows. The display thread draws
    // a frame as two requests (the copy of the canvas, then the background
    // around it), and a shot taken on the same connection may fall between
    // them: such a shot is taken again.
    std::pair<QImage, std::optional<int>> frameShot() const {
        for (int attempt = 0;; ++attempt) {
            QImage shot = onScreen();
            std::optional<int> top = topOf(shot);
            if (top || attempt == 3)
                return {shot, top};
            QThread::msleep(2);
        }
    }
    std::optional<int> shownTop() const { return frameShot().second; }
    bool onServer = false;

    void startLongName(int speed, int startWait = 150) {
        chimei->setScrollStartWait(startWait);
        chimei->setSpeed(static_cast<int16_t>(speed));
        chimei->SetChimei(kLongName);
        QTRY_VERIFY_WITH_TIMEOUT(chimei->framesPlayedAhead(), 3000);
        // The server's refresh clock is read from the first runs on: the
        // frames are queued there once it is known.
        if (onServer)
            QTRY_VERIFY_WITH_TIMEOUT(chimei->framesQueuedOnServer(), 5000);
        else
            QVERIFY(!chimei->framesQueuedOnServer());
    }

  private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (runs with the end-to-end tests)");
        QVERIFY(seam().monotonicIsReal());
    }

    void initTestCase_data() {
        QTest::addColumn<bool>("server");
        QTest::addRow("drawing thread") << false;
        QTest::addRow("display server") << true;
    }

    void init() {
        QFETCH_GLOBAL(bool, server);
        onServer = server;
        ScreenBlit::setServerQueueAllowed(server);
        chimei = k73::test::showChimeiBoard(board);
        QVERIFY(chimei);
    }

    void cleanup() { board.reset(); }

    // Names of a thousand cells and more: the picture fits X's 32767-pixel
    // limit, but not with the band of background the server's queue puts
    // round it. Their frames are drawn by the thread from the picture alone,
    // and follow the scroll as a short name's do.
    void longestNamesScroll_data() {
        QTest::addColumn<int>("cells");
        QTest::addRow("1013 cells") << 1013;
        QTest::addRow("1023 cells") << 1023;
    }
    void longestNamesScroll() {
        QFETCH(int, cells);
        chimei->setScrollStartWait(0);
        chimei->setSpeed(int16_t(40));
        chimei->SetChimei(QString(cells, QChar(0x99C5))); // 駅
        QVERIFY(chimei->canvasHeight() <= 32767);
        QVERIFY(chimei->canvasHeight() + 2 * chimei->viewportHeight() > 32767);
        QTRY_VERIFY_WITH_TIMEOUT(chimei->framesPlayedAhead(), 3000);
        // The frames near where the element's state says the scroll is.
        // A shot between the two requests of one frame is taken again (as
        // frameShot() does).
        auto shownNear = [this]() -> std::optional<int> {
            for (int attempt = 0; attempt < 3; ++attempt) {
                const QImage shot = onScreen();
                const int at = static_cast<int>(std::floor(chimei->canvasTop() + 0.5));
                for (int d = 0; d <= 40; ++d)
                    for (int top : {at - d, at + d})
                        if (frameAt(top) == shot)
                            return top;
                QThread::msleep(2);
            }
            return std::nullopt;
        };
        QElapsedTimer clock;
        clock.start();
        // A stutter shows the same frame for a second or two, then jumps: a
        // few places in all. A scroll that follows shows a new place at
        // nearly every look, on a loaded machine too, where a look may miss
        // the frame on show now and then.
        std::optional<int> first;
        std::optional<int> last;
        QSet<int> places;
        int samples = 0;
        while (clock.elapsed() < 2000) {
            QTest::qWait(97);
            QVERIFY(!chimei->framesQueuedOnServer());
            ++samples;
            if (const std::optional<int> top = shownNear()) {
                places.insert(*top);
                if (!first)
                    first = top;
                last = top;
            }
        }
        QVERIFY2(places.size() * 3 >= samples,
                 qPrintable(QStringLiteral("%1 places in %2 looks").arg(places.size()).arg(samples)));
        QVERIFY(first && last && *last < *first);
    }

    // At the default speed (25 pixels a second) and at a fast one that runs
    // through the end of a pass and the next one's start: every moment shows
    // a frame of the scroll, the frames follow the time, and the element's
    // own timer wakes a few times a second instead of at every frame.
    void displayFollowsTheScroll_data() {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("ms");
        QTest::addRow("flat, default speed") << 0 << 5 << 2600;
        QTest::addRow("3D, default speed") << 1 << 5 << 2600;
        QTest::addRow("flat, fast, across a pass's end") << 0 << 40 << 4000;
    }
    void displayFollowsTheScroll() {
        QFETCH(int, appearance);
        QFETCH(int, speed);
        QFETCH(int, ms);
        chimei->setAppearance(static_cast<int16_t>(appearance));
        startLongName(speed);
        auto *tick = chimei->findChild<QTimer *>();
        QSignalSpy ticks(tick, &QTimer::timeout);
        // As each of the element's own ticks comes, the display shows the
        // frame drawn ahead last; once the tick has brought the element's
        // state up to the time, that frame is the one the state has (where a
        // frame moves more than a pixel, up to a frame's move away). A frame
        // drawn late on a busy machine may miss now and then. Frames queued
        // on the server come up at the first display refresh from their time,
        // up to a refresh (a 60th of a second here) later: behind by what
        // the scroll moves in that time as well.
        const double perFrame = speed / 200.0 * 16;
        const double perRefresh = onServer ? speed / 200.0 * 17 : 0;
        const int slack = perFrame < 1 && !onServer ? 0 : static_cast<int>(std::ceil(perFrame + perRefresh));
        int agreed = 0, disagreed = 0;
        TickWatch watch(this);
        tick->installEventFilter(&watch);
        connect(tick, &QTimer::timeout, this, [&] {
            if (watch.before.isNull() || watch.before == frameAt(chimei->viewportHeight()))
                return;
            const int top = static_cast<int>(std::floor(chimei->canvasTop() + 0.5));
            bool found = false;
            for (int d = 0; d <= slack && !found; ++d)
                found = watch.before == frameAt(top + d);
            (found ? agreed : disagreed)++;
        });
        QElapsedTimer clock;
        clock.start();
        const QImage blank = frameAt(chimei->viewportHeight());
        int previous = 0;
        bool comparable = false; // previous holds a place
        qint64 previousAt = 0;
        int samples = 0, moved = 0;
        while (clock.elapsed() < ms) {
            QTest::qWait(37);
            const qint64 at = clock.elapsed();
            const auto [shot, top] = frameShot();
            QVERIFY2(top.has_value(),
                     qPrintable(QStringLiteral("no frame of the scroll shown at %1 ms").arg(at)));
            ++samples;
            // With the canvas wholly out of view every place looks alike.
            if (shot == blank) {
                comparable = false;
                continue;
            }
            if (comparable && *top != previous) {
                ++moved;
                // Rising, by what the time between the two looks allows
                // (speed / 200 pixels a millisecond) and a little more: on a
                // busy machine the frame seen at the last look may have
                // been drawn late, and the frames after it catch up. A new
                // pass starts below the viewport again.
                const double most = static_cast<double>(at - previousAt + 120) * speed / 200.0 + 2;
                if (*top < previous)
                    QVERIFY2(previous - *top <= most, qPrintable(QStringLiteral("%1 -> %2 in %3 ms")
                                                                     .arg(previous)
                                                                     .arg(*top)
                                                                     .arg(at - previousAt)));
                else
                    QVERIFY2(*top >= chimei->viewportHeight() - most, qPrintable(QString::number(*top)));
            }
            previous = *top;
            comparable = true;
            previousAt = at;
        }
        QVERIFY(moved > samples / 2);
        QVERIFY2(agreed > 0 && disagreed * 4 <= agreed,
                 qPrintable(QStringLiteral("%1 ticks agreed, %2 not").arg(agreed).arg(disagreed)));
        const double perSecond = ticks.count() * 1000.0 / static_cast<double>(clock.elapsed());
        QVERIFY2(perSecond < 10, qPrintable(QString::number(perSecond)));
    }

    // A new name, or a new background colour that erases the canvas, while
    // frames are drawn ahead: it shows at once and stays; no frame drawn
    // ahead of the old picture comes after it.
    void changeStopsTheFramesAhead_data() {
        QTest::addColumn<bool>("newName");
        QTest::addRow("a new name") << true;
        QTest::addRow("a new background colour") << false;
    }
    void changeStopsTheFramesAhead() {
        QFETCH(bool, newName);
        startLongName(5);
        QTest::qWait(700);
        if (newName)
            chimei->SetChimei(QStringLiteral("駅前"));
        else
            chimei->setBackColor(0x0000a0);
        QVERIFY(!chimei->framesPlayedAhead());
        QTest::qWait(20);
        const QImage now = frameAt(0);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(onScreen(), now);
            QTest::qWait(80);
        }
    }

    // A repaint of the viewport while frames are drawn ahead (Qt's own, on
    // an exposure or a change around it) paints the frame the display shows,
    // not the place of the element's last tick.
    void repaintShowsTheFrameOnTheDisplay() {
        startLongName(5);
        QTest::qWait(400);
        auto *viewport = chimei->findChild<QFrame *>();
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(110);
            QElapsedTimer between;
            between.start();
            const std::optional<int> before = frameShot().second;
            viewport->repaint();
            const std::optional<int> after = frameShot().second;
            const double most = 1 + static_cast<double>(between.elapsed()) * 5 / 200.0;
            QVERIFY(before && after);
            // Never back down to an older place; up by what the time allows.
            QVERIFY2(*after <= *before && *before - *after <= most,
                     qPrintable(QStringLiteral("%1 -> %2").arg(*before).arg(*after)));
        }
    }

    // During a blocking wait nothing moves; afterwards the scroll goes on.
    void blockingWaitHoldsTheDisplay() {
        startLongName(5);
        QTest::qWait(300);
        QImage early, late;
        QTimer::singleShot(100, [&] { early = onScreen(); });
        QTimer::singleShot(450, [&] { late = onScreen(); });
        seam().blockingWait(600);
        QVERIFY(!early.isNull() && !late.isNull());
        QCOMPARE(late, early);
        const std::optional<int> held = shownTop();
        QVERIFY(held.has_value());
        QTest::qWait(300);
        const std::optional<int> after = shownTop();
        QVERIFY(after.has_value());
        QVERIFY2(*after < *held, qPrintable(QStringLiteral("%1 -> %2").arg(*held).arg(*after)));
    }

    // A window over the board and away again: the display shows a frame of
    // the scroll afterwards (not the backing store's older picture) and the
    // scroll goes on drawn ahead.
    void exposureKeepsAFrameOfTheScroll() {
        startLongName(5);
        QTest::qWait(600);
        QVERIFY(k73::test::coverAndUncover(board.get()));
        QTest::qWait(60);
        const std::optional<int> top = shownTop();
        QVERIFY(top.has_value());
        QVERIFY(*top < chimei->viewportHeight());
        QTRY_VERIFY_WITH_TIMEOUT(chimei->framesPlayedAhead(), 1000);
        QTest::qWait(200);
        const std::optional<int> later = shownTop();
        QVERIFY(later.has_value());
        QVERIFY(*later < *top);
    }

    // An exposure at a slow speed, where the next frame is a fifth of a
    // second away: the frame on show is drawn again at once, not left to
    // the next frame.
    void exposureBetweenSlowFrames() {
        startLongName(1);
        QTest::qWait(500);
        QVERIFY(k73::test::coverAndUncover(board.get()));
        QTest::qWait(30);
        QVERIFY(shownTop().has_value());
    }
};

bool TickWatch::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Timer)
        before = test_->chimei->framesPlayedAhead() ? test_->onScreen() : QImage();
    return QObject::eventFilter(watched, event);
}

QTEST_MAIN(TstChimeiAhead)
#include "tst_chimeiahead.moc"
