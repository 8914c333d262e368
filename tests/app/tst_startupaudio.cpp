// The audio device at start: it is first opened a moment after the start, on
// a thread of its own, so that loading SDL and probing the device do not
// compete with the windows' first painting; then sounds play as always.

#include "panelfixture.h"

#include "app/startup.h"
#include "media/mixer.h"
#include "media/sndapi.h"
#include "support/fixturefiles.h"
#include "support/loadedlibraries.h"

#include <QElapsedTimer>
#include <QTest>

using namespace k73;
using namespace k73::test;

class TstStartupAudio : public QObject {
    Q_OBJECT
  private slots:
    void deviceOpensOnceTheWindowsAreUp() {
        QVERIFY2(!libraryMapped("libSDL2"), "SDL is opened on first use, not linked");
        PanelFixture f;
        AfterStartUp();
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
};

QTEST_MAIN(TstStartupAudio)
#include "tst_startupaudio.moc"
