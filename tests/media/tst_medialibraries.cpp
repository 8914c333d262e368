// Sound and speech without their libraries: SDL2, libsndfile, FluidSynth and
// espeak-ng are opened on first use, and a machine where one cannot be opened
// gets what it gets without the feature's files: nothing plays, speech is in
// the error state, no message and no crash. The test replaces all four by a
// library that does not exist before anything uses them, so it runs in a
// process of its own.

#include "media/decode.h"
#include "media/medialibraries.h"
#include "media/mixer.h"
#include "media/sndapi.h"
#include "media/speechengine.h"
#include "media/speechjapanese.h"
#include "support/fixturefiles.h"
#include "support/loadedlibraries.h"
#include "support/scriptedseam.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace k73;

namespace {

QString fixture(const QString &name) {
    return k73::test::fixturePath(QStringLiteral("sound/") + name);
}

} // namespace

class TstMediaLibraries : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

  private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        for (const char *soname : {kSdlSoname, kSndfileSoname, kFluidSynthSoname, kEspeakSoname})
            substituteSharedLibrary(soname, "libk73-absent.so.0");
        // Nothing links them: they are not in the process before first use.
        for (const char *prefix : {"libSDL2", "libsndfile", "libfluidsynth", "libespeak-ng"})
            QVERIFY2(!test::libraryMapped(prefix), prefix);
    }

    void noTablesWithoutTheLibraries() {
        QVERIFY(!sdlLibrary());
        QVERIFY(!sndfileLibrary());
        QVERIFY(!fluidSynthLibrary());
        QVERIFY(!espeakLibrary());
        SharedLibrary absent("libk73-absent.so.0");
        QVERIFY(!absent.isOpen());
        QVERIFY(absent.error().contains(QStringLiteral("libk73-absent.so.0")));
        QVERIFY(!absent.symbol("anything"));
    }

    // Each sound fails as a file that cannot be decoded does.
    void soundsDecodeToNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<SoundKind>("kind");
        QTest::newRow("wav, libsndfile") << "tone.wav" << SoundKind::Wave;
        QTest::newRow("mp3, libsndfile") << "tone.mp3" << SoundKind::Mpeg;
        QTest::newRow("midi, FluidSynth") << "chime.mid" << SoundKind::Midi;
    }
    void soundsDecodeToNothing() {
        QFETCH(QString, name);
        QFETCH(SoundKind, kind);
        QVERIFY(QFile::exists(fixture(name)));
        QCOMPARE(decodeSoundFile(fixture(name), kind), nullptr);
    }

    // Sample-rate conversion is SDL's: without it a sound of another rate
    // converts to nothing, one at the mixer's rate still converts.
    void conversionNeedsSdlOnlyForAnotherRate() {
        const std::vector<float> samples(2205, 0.25f);
        QVERIFY(convertToMixerFormat(samples.data(), 2205, 1, 22050).samples.empty());
        QCOMPARE(convertToMixerFormat(samples.data(), 2205, 1, kMixerRate).samples.size(),
                 size_t(2205 * kMixerChannels));
        StreamConverter converter;
        PcmBuffer piece;
        piece.sampleRate = 22050;
        piece.channels = 1;
        piece.samples.assign(2205, 1000);
        QVERIFY(converter.put(piece).empty());
        QVERIFY(converter.finish().empty());
    }

    // No device: playing is silent, says nothing and leaves the channel usable.
    void noDeviceAndSilentPlay() {
        test::ScriptedSeam seam;
        QVERIFY(!mixer().hasDevice());
        QVERIFY(!mixer().deviceRunning());
        SndPlay(fixture("tone.wav"), QStringLiteral("S1"), 0, 0);
        SndPlay(fixture("tone.wav"), QStringLiteral("S1"), -1, 0); // waits for nothing
        SndCloseAll();
        QVERIFY(seam.messages.isEmpty());
    }

    // The speech group's state comes from the files (they are installed), so
    // the engine opens; its lines then fail as a failed synthesis does.
    void speechOpensFromItsFilesAndFailsSilently() {
        QString why;
        JapaneseSpeechEngine::Options espeakOnly;
        espeakOnly.jtalk = JTalkSetup{};
        std::unique_ptr<JapaneseSpeechEngine> engine = JapaneseSpeechEngine::open(&why, espeakOnly);
        QVERIFY2(engine, qPrintable(why));
        engine->SpeakText(QStringLiteral("次は、市役所前です。"));
        engine->waitUntilSynthesised();
        QCOMPARE(engine->QueryState(), SpeechEngine::kStateError);
        // The error stays until the next line, which fails the same way.
        engine->StopSpeaking();
        QCOMPARE(engine->QueryState(), SpeechEngine::kStateError);
        engine->SpeakText(QStringLiteral("整理券をお取りください。"));
        engine->waitUntilSynthesised();
        QCOMPARE(engine->QueryState(), SpeechEngine::kStateError);
        QVERIFY(!test::libraryMapped("libespeak-ng"));
    }
};

QTEST_MAIN(TstMediaLibraries)
#include "tst_medialibraries.moc"
