// The audio device at start: it is first opened a moment after the windows
// are on the screen, on a thread of its own, so that loading SDL and probing
// the device do not compete with the windows' first painting; then sounds play
// as always. That thread is owned: an exit while it runs waits for it, an exit
// before it began means it never begins.

#include "panelfixture.h"

#include "app/startup.h"
#include "media/mixer.h"
#include "media/sndapi.h"
#include "support/fixturefiles.h"
#include "support/loadedlibraries.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <thread>

using namespace k73;
using namespace k73::test;

class TstStartupAudio : public QObject {
    Q_OBJECT
  private slots:
    void deviceOpensOnceTheWindowsAreUp() {
        QVERIFY2(!libraryMapped("libSDL2"), "SDL is opened on first use, not linked");
        PanelFixture f;
        AudioProbe probe;
        // Neither the start nor the windows' first events load SDL.
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        QTest::qWait(100);
        if (t.elapsed() < 250)
            QVERIFY(!libraryMapped("libSDL2"));
        // A moment later the device is probed on its own thread.
        QTRY_VERIFY_WITH_TIMEOUT(libraryMapped("libSDL2"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(mixer().hasDevice(), 5000);
        // And a sound plays on it.
        SndPlay(fixturePath(QStringLiteral("sound/tone.wav")), QStringLiteral("S1"), 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(mixer().deviceRunning(), 5000);
        SndCloseAll();
    }

    // The moment counts from when the windows shown are exposed: a window
    // shown but not yet on the screen holds the probe back.
    void probeWaitsForTheWindowsShown() {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(!window.windowHandle()->isExposed());
        std::atomic<bool> ran = false;
        QWindow *handle = window.windowHandle();
        AudioProbe probe([&ran] { ran = true; }, 0);
        QElapsedTimer t;
        t.start();
        while (!probe.started() && !handle->isExposed() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The window was on the screen before the probe began.
        QVERIFY(handle->isExposed());
        QTRY_VERIFY_WITH_TIMEOUT(ran.load(), 5000);
        // Nothing shown: it begins after its delay alone.
        window.hide();
        std::atomic<bool> alone = false;
        AudioProbe second([&alone] { alone = true; }, 0);
        QTRY_VERIFY_WITH_TIMEOUT(alone.load(), 5000);
    }

    // The program ends (the probe goes) before the probe's moment: nothing
    // runs later.
    void exitBeforeTheProbe() {
        std::atomic<bool> ran = false;
        {
            AudioProbe probe([&ran] { ran = true; }, 50);
        }
        QTest::qWait(200);
        QVERIFY(!ran);
    }

    // The program ends while the probe runs: the end waits for it, so nothing
    // of it outlives the program's objects.
    void exitDuringTheProbe() {
        std::atomic<bool> began = false;
        std::atomic<bool> finished = false;
        auto probe = std::make_unique<AudioProbe>(
            [&] {
                began = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                finished = true;
            },
            0);
        QTRY_VERIFY_WITH_TIMEOUT(began.load(), 5000);
        QVERIFY(probe->started());
        probe.reset();
        QVERIFY(finished);
    }
};

QTEST_MAIN(TstStartupAudio)
#include "tst_startupaudio.moc"
