// The sound channels: which commands SndPlay sends for which files, how the
// mixer-backed media layer plays, waits and restarts sounds, decoding of WAV,
// MP3 and MIDI, and one run on a real (disk-writing) SDL audio device.

#include "media/decode.h"
#include "media/decodecache.h"
#include "media/mediadevice.h"
#include "media/midilength.h"
#include "media/mixercore.h"
#include "media/sndapi.h"
#include "support/scriptedseam.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace k73;
using k73::test::ScriptedSeam;

namespace {

// Writes the commands it receives in the text form of a media command string.
class RecordingDevice : public MediaDevice {
  public:
    // One entry per command, in the order received, so a test can compare a whole exchange and its
    // order with one list.
    QStringList log;
    // What open() answers. The other commands answer kMediaOk whatever this is set to, so open is
    // the one command a test can make fail.
    int openReply = kMediaOk;

    int open(const QString &path, SoundKind kind, const QString &alias) override {
        // The numeric value of the kind is the index here. The strings have to stay in the order
        // of SoundKind, and a new kind needs its own entry or the lookup reads past the array.
        static const char *const types[] = {"waveaudio", "mpegvideo", "sequencer"};
        // Logged before the reply is returned, so an open that is refused still shows up in the
        // log. openFailureStopsThere counts on that.
        log << QStringLiteral("open \"%1\" type %2 alias %3 wait")
                   .arg(path, QLatin1String(types[static_cast<int>(kind)]), alias);
        return openReply;
    }
    int play(const QString &alias, bool wait) override {
        // The optional part brings its own leading space: "play X from 0 wait" when waiting, "play
        // X from 0" with nothing trailing otherwise.
        log << QStringLiteral("play %1 from 0%2").arg(alias, wait ? QStringLiteral(" wait") : QString());
        return kMediaOk;
    }
    int stop(const QString &alias) override {
        log << QStringLiteral("stop %1").arg(alias);
        return kMediaOk;
    }
    int close(const QString &alias) override {
        log << QStringLiteral("close %1").arg(alias);
        return kMediaOk;
    }
};

// Makes a device the current media device for the length of a scope. It has to be declared after
// the device, so that the pointer is cleared before the device is destroyed. Leaving the scope
// sets the device to null and not to the one set before, so scopes cannot be nested.
class DeviceScope {
  public:
    explicit DeviceScope(MediaDevice *d) { setMediaDevice(d); }
    ~DeviceScope() { setMediaDevice(nullptr); }
};

// A mixer whose device could not be opened.
class DeadMixer : public SoftMixer {
  public:
    // Both overrides are needed together: the mixer says it has no device and also refuses new
    // sounds.
    bool hasDevice() const override { return false; }

  protected:
    bool accepting() const override { return false; }
};

// A mixer-backed media layer pulled by the test instead of an audio device.
struct OfflineChannels {
    // The order of the members matters. The device holds references to the mixer and the cache,
    // and the scope registers the address of the device. Members are built from top to bottom and
    // destroyed in reverse, so the scope lets go of the device before anything it uses is gone.
    SoftMixer mixer;
    SoundCache cache;
    MixerMediaDevice device{mixer, cache};
    DeviceScope scope{&device};

    // Renders on the calling thread and moves playback on by exactly this many frames; no clock is
    // involved. The result is interleaved, so 512 frames give 1024 samples. Between two calls no
    // time passes for the mixer, whatever waits were recorded meanwhile.
    std::vector<int16_t> pull(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * kMixerChannels);
        mixer.render(out.data(), frames);
        return out;
    }
};

QString fixture(const QString &name) {
    return k73::test::fixturePath(QStringLiteral("sound/") + name);
}

// The largest magnitude of n samples, 0 when there are none. Computed in int because -32768 has
// the magnitude 32768, which does not fit an int16_t.
int peakOf(const int16_t *s, size_t n) {
    int peak = 0;
    for (size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}
int peakOf(const std::vector<int16_t> &s) {
    return peakOf(s.data(), s.size());
}

// Replaces an existing file. A short write counts as failure, so callers can wrap the call in
// QVERIFY.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a caller cannot tell it from a file without
// content.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString alias(const char *channel) {
    return ChannelAlias(QString::fromLatin1(channel));
}

// Rendering MIDI needs a soundfont from the machine, so tests that render it skip themselves when
// this is false. Computing a MIDI length does not need one.
bool haveSoundfont() {
    return !midiSoundfontPath().isEmpty();
}

// A Standard MIDI File from hex track bodies ("00 90 40 64 ...").
QByteArray smfFile(int format, int division, const QStringList &tracks) {
    // Big-endian bytes, highest first, as Standard MIDI Files store numbers: be(480, 2) gives 01
    // E0.
    auto be = [](uint32_t v, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFFu));
        return out;
    };
    // The header chunk: its length, always 6, then format, number of tracks and division. The
    // division is cut to its low 16 bits, so an SMPTE division such as 0xE728 can be passed as a
    // plain number.
    QByteArray out = "MThd" + be(6, 4) + be(static_cast<uint32_t>(format), 2) +
                     be(static_cast<uint32_t>(tracks.size()), 2) + be(static_cast<uint32_t>(division), 2);
    for (const QString &t : tracks) {
        // fromHex skips the spaces between the bytes. The chunk length is taken from the body, so
        // a body that stops in the middle of an event still sits in a well-formed chunk, and only
        // the event itself is damaged.
        const QByteArray body = QByteArray::fromHex(t.toLatin1());
        out += "MTrk" + be(static_cast<uint32_t>(body.size()), 4) + body;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first, and calls a
// test once for each row of the slot with the same name plus _data. Most tests install their own
// device for their duration; the last two play through the process-wide mixer() and read what SDL
// wrote to disk.
class TstSound : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();

    void endings_data();
    void endings();
    void nothingSentWithoutFile_data();
    void nothingSentWithoutFile();
    void openFailureStopsThere();
    void closeAllClosesEveryChannel();

    void secondPlayRestarts();
    void channelsOverlapAndClip();
    void streamPlaysWhatHasArrived();
    void waitsForTheSound_data();
    void waitsForTheSound();
    void unplayableFiles_data();
    void unplayableFiles();
    void closeAllSilencesEverything();
    void noDeviceIsSilent();
    void cacheDecodesOnce();

    void decodesToMixerFormat_data();
    void decodesToMixerFormat();
    void midiEndsWithTheMusic();
    void smallestSoundfontIsTaken();
    void midiLength_data();
    void midiLength();
    void midiEndsAtTheLastEventAndRelease_data();
    void midiEndsAtTheLastEventAndRelease();
    void sampleSoundsAreAudible_data();
    void sampleSoundsAreAudible();

    void realDevicePlaysAndWaits();
    void deviceClosesWhenIdleAndReopens();

  private:
    // Shared by the whole run and removed with the object. Files written by one test or row stay
    // there for the later ones, so names have to differ or the file has to be replaced.
    QTemporaryDir tmp_;
    // The file the SDL disk driver writes to; the tests of the real device read it back.
    QString diskOut_;
};

void TstSound::initTestCase() {
    // A failure here makes Qt Test skip all the other tests, so a missing fixture is reported once
    // and not as many odd failures.
    QVERIFY(tmp_.isValid());
    QVERIFY(QFileInfo(fixture("tone.wav")).isFile());
    // The one real device of this process writes what it mixes to a file.
    diskOut_ = tmp_.filePath("mixed.raw");
    // Both variables have to be set before anything opens the audio device, since SDL looks them
    // up when it starts audio. Set later, sound would go to the driver SDL picks by itself.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(diskOut_));
}

// ---- commands sent --------------------------------------------------------------------------

void TstSound::endings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type"); // empty: nothing is opened
    QTest::addColumn<bool>("sync");
    QTest::newRow("wav") << "a.wav"
                         << "waveaudio" << false;
    // The ending is matched without regard to case, and the case of the name is kept in the path
    // that is sent.
    QTest::newRow("WAV") << "b.WAV"
                         << "waveaudio" << false;
    QTest::newRow("Mp3") << "c.Mp3"
                         << "mpegvideo" << false;
    QTest::newRow("mid") << "d.mid"
                         << "sequencer" << false;
    QTest::newRow("MiD sync") << "e.MiD"
                              << "sequencer" << true;
    QTest::newRow("wav sync") << "f.wav"
                              << "waveaudio" << true;
    // The last three letters decide, with or without a dot before them.
    QTest::newRow("no dot, ends wav") << "samplewav"
                                      << "waveaudio" << false;
    // Here the last three letters are "ave", so the file is not taken for a wave file. In the same
    // way ".midi" ends in "idi".
    QTest::newRow(".wave") << "g.wave"
                           << "" << false;
    QTest::newRow(".ogg") << "h.ogg"
                          << "" << false;
    QTest::newRow(".midi") << "i.midi"
                           << "" << true;
    QTest::newRow("no extension") << "chime"
                                  << "" << false;
}

void TstSound::endings() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, sync);
    const QString path = tmp_.filePath(name);
    // SndPlay sends nothing for a file that does not exist. One byte of content is enough, because
    // the recording device does not decode.
    QVERIFY(writeFile(path, "x"));
    RecordingDevice rec;
    DeviceScope scope(&rec);
    ScriptedSeam seam;
    // The third argument selects the mode: -1 waits for the sound, 0 returns at once. The last one
    // is a delay in milliseconds.
    SndPlay(path, QStringLiteral("S2"), sync ? -1 : 0, 0);
    const QString a = alias("S2");
    // The close is expected in every row, even for an unknown ending: the channel loses its old
    // sound although no new one is opened. After an open, a synchronous play is a single command,
    // while an asynchronous one sends a stop first.
    QStringList expected{"close " + a};
    if (!type.isEmpty()) {
        expected << QStringLiteral("open \"%1\" type %2 alias %3 wait").arg(path, type, a);
        if (sync)
            expected << "play " + a + " from 0 wait";
        else
            expected << "stop " + a << "play " + a + " from 0";
    }
    QCOMPARE(rec.log, expected);
}

void TstSound::nothingSentWithoutFile_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    // The ending is a known one, so only the absence of the file can keep the commands back.
    QTest::newRow("missing file") << tmp_.filePath("missing.wav");
    QTest::newRow("folder") << tmp_.path();
}

void TstSound::nothingSentWithoutFile() {
    QFETCH(QString, path);
    RecordingDevice rec;
    DeviceScope scope(&rec);
    ScriptedSeam seam;
    // Synchronous and with a delay on purpose: had SndPlay gone on, there would be waits in the
    // list. Not even the close is sent, so a sound already on the channel is left alone.
    SndPlay(path, QStringLiteral("S1"), -1, 500);
    QCOMPARE(rec.log, QStringList());
    QCOMPARE(seam.waits, QList<int>());
}

void TstSound::openFailureStopsThere() {
    RecordingDevice rec;
    rec.openReply = kMediaCannotOpen;
    DeviceScope scope(&rec);
    ScriptedSeam seam;
    SndPlay(fixture("tone.wav"), QStringLiteral("S3"), -1, 500);
    // The close and the refused open, with no play after them. The delay of 500 is dropped as
    // well, as the empty list of waits shows.
    QCOMPARE(rec.log.size(), 2);
    QVERIFY(rec.log[1].startsWith("open "));
    QCOMPARE(seam.waits, QList<int>());
}

void TstSound::closeAllClosesEveryChannel() {
    // An alias is the name of the program file without its last suffix, followed by the channel:
    // prog.exe and S1 give "progS1".
    QCOMPARE(alias("S1"), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + "S1");
    RecordingDevice rec;
    DeviceScope scope(&rec);
    // No channel was opened before, yet each gets its close: closing does not depend on what was
    // played.
    SndCloseAll();
    QCOMPARE(rec.log, QStringList({"close " + alias("S1"), "close " + alias("S2"), "close " + alias("S3"),
                                   "close " + alias("S4")}));
}

// ---- playing through the mixer -------------------------------------------------------------

void TstSound::secondPlayRestarts() {
    OfflineChannels ch;
    ScriptedSeam seam;
    const auto tone = ch.cache.get(fixture("tone.wav"), SoundKind::Wave);
    // Two pulls of 3000 frames have to fit in the sound. With a shorter one, a play that wrongly
    // continued could not be told from one that ran out.
    QVERIFY(tone && tone->frames() > 6000);
    // The first frames of the decoded sound, as the mixer should give them out when this one voice
    // plays unscaled.
    const auto head = [&](int frames) {
        return std::vector<int16_t>(tone->samples.begin(), tone->samples.begin() + frames * kMixerChannels);
    };

    SndPlay(fixture("tone.wav"), QStringLiteral("S1"), 0, 0);
    QVERIFY(ch.mixer.isPlaying(Voice::S1));
    QCOMPARE(ch.pull(3000), head(3000));
    SndPlay(fixture("tone.wav"), QStringLiteral("S1"), 0, 0);
    // Started again from the first frame, not continued at frame 3000, and
    // on the same voice only (nothing of the first play is mixed in).
    QCOMPARE(ch.pull(3000), head(3000));
    // Each asynchronous play leaves one wait, the delay of 0; there is none for the length of the
    // sound.
    QCOMPARE(seam.waits, QList<int>({0, 0}));
    for (Voice v : {Voice::S2, Voice::S3, Voice::S4, Voice::Speech})
        QVERIFY(!ch.mixer.isPlaying(v));

    // Played to the end, the channel falls silent but the sound stays open.
    ch.pull(static_cast<int>(tone->frames()));
    QVERIFY(!ch.mixer.isPlaying(Voice::S1));
    QCOMPARE(peakOf(ch.pull(512)), 0);
    Voice v;
    // voiceOf answers whether the alias is open and, if so, fills in its voice. Reaching the end
    // frees neither; that takes a close.
    QVERIFY(ch.device.voiceOf(alias("S1"), v));
    QCOMPARE(v, Voice::S1);
}

void TstSound::channelsOverlapAndClip() {
    OfflineChannels ch;
    ScriptedSeam seam;
    const auto wav = ch.cache.get(fixture("tone.wav"), SoundKind::Wave);
    const auto mp3 = ch.cache.get(fixture("tone.mp3"), SoundKind::Mpeg);
    QVERIFY(wav && mp3);
    SndPlay(fixture("tone.wav"), QStringLiteral("S2"), 0, 0);
    SndPlay(fixture("tone.mp3"), QStringLiteral("S3"), 0, 0);
    // 4000 frames are about 91 ms at 44100 Hz, well inside both sounds, so the sum below reads
    // neither buffer past its end.
    const std::vector<int16_t> out = ch.pull(4000);
    for (size_t i = 0; i < out.size(); ++i)
        QCOMPARE(out[i], static_cast<int16_t>(wav->samples[i] + mp3->samples[i]));

    // Sums beyond the sample range are clipped, not wrapped.
    auto loud = std::make_shared<PcmBuffer>();
    // 200 samples are 100 stereo frames, exactly what is rendered below. Two voices at 30000 add
    // up to 60000, which has to come out as 32767; wrapped to 16 bits it would be -5536.
    loud->samples.assign(200, 30000);
    auto quiet = std::make_shared<PcmBuffer>();
    quiet->samples.assign(200, -30000);
    SoftMixer m;
    m.start(Voice::S1, loud);
    m.start(Voice::Speech, loud);
    std::vector<int16_t> high(200);
    m.render(high.data(), 100);
    QVERIFY(std::all_of(high.begin(), high.end(), [](int16_t s) { return s == 32767; }));
    // Starting a voice again replaces its buffer, so the loud one has no part in this sum of
    // -60000.
    m.start(Voice::S1, quiet);
    m.start(Voice::Speech, quiet);
    m.render(high.data(), 100);
    QVERIFY(std::all_of(high.begin(), high.end(), [](int16_t s) { return s == -32768; }));

    // A buffer of another format (speech: 22050 Hz mono) is converted on start.
    auto mono = std::make_shared<PcmBuffer>();
    mono->sampleRate = 22050;
    mono->channels = 1;
    // 2205 frames at 22050 Hz last 100 ms, which makes 4410 frames or 8820 samples at the mixer's
    // 44100 Hz stereo.
    mono->samples.assign(2205, 8000);
    int firstFrames = 0;
    // Installed after the clipping checks, so the earlier starts on the speech voice are not
    // counted.
    m.setFirstFrameObserver([&](Voice v) { firstFrames += v == Voice::Speech; });
    m.start(Voice::Speech, mono);
    std::vector<int16_t> conv(static_cast<size_t>(5000) * 2);
    m.render(conv.data(), 5000);
    QCOMPARE(firstFrames, 1);
    const auto nonZero = std::count_if(conv.begin(), conv.end(), [](int16_t s) { return s != 0; });
    // 200 samples of leeway for the edges, where a resampler may ring or round. A missing rate
    // conversion or a missing second channel would be off by thousands.
    QVERIFY2(std::abs(nonZero - 4410 * 2) < 200, qPrintable(QString::number(nonZero)));
}

void TstSound::streamPlaysWhatHasArrived() {
    SoftMixer m;
    int firstFrames = 0;
    m.setFirstFrameObserver([&](Voice v) { firstFrames += v == Voice::Speech; });
    auto stream = std::make_shared<PcmStream>();
    // Stereo frames that all hold one value, so the value found in the output tells which chunk it
    // came from.
    auto chunk = [](int frames, int16_t value) { return std::vector<int16_t>(size_t(frames) * 2, value); };
    QVERIFY(stream->append(chunk(150, 100)));
    QVERIFY(stream->append(chunk(50, 200)));
    m.startStream(Voice::Speech, stream);
    std::vector<int16_t> out(size_t(300) * 2);
    // 300 frames are asked for and 200 have arrived, so the last 100 have to be filled with
    // silence.
    m.render(out.data(), 300);
    QCOMPARE(firstFrames, 1);
    // Both chunks in order, then silence while the producer is behind; the
    // voice goes on playing.
    QCOMPARE(out[0], 100);
    // Sample 2 * f + c is channel c of frame f. Frame 149 is the last of the first chunk and frame
    // 199 the last of the second.
    QCOMPARE(out[2 * 149 + 1], 100);
    QCOMPARE(out[2 * 150], 200);
    QCOMPARE(out[2 * 199 + 1], 200);
    QCOMPARE(out[2 * 200], 0);
    QVERIFY(m.isPlaying(Voice::Speech));
    // Playback picks up where it stopped once more has arrived.
    QVERIFY(stream->append(chunk(100, 300)));
    // Takes 60 of the 100 new frames and leaves 40 for the check after finish().
    m.render(out.data(), 60);
    QCOMPARE(out[0], 300);
    // Resuming after a gap is not a new start, so the observer is not called again.
    QCOMPARE(firstFrames, 1);
    // Ends the stream for the producer, not for the listener: the 40 frames still queued are
    // played, and only then does the voice stop.
    stream->finish();
    QVERIFY(!stream->append(chunk(10, 1))); // nothing after the end
    m.render(out.data(), 60);
    QCOMPARE(out[2 * 39], 300);
    QCOMPARE(out[2 * 40], 0);
    QVERIFY(!m.isPlaying(Voice::Speech));

    // A stop cuts a stream that is still growing.
    auto open = std::make_shared<PcmStream>();
    // Ten frames against a render of 20, so the stream runs dry without being finished. The voice
    // has to count as playing until it is stopped.
    open->append(chunk(10, 5));
    m.startStream(Voice::Speech, open);
    m.render(out.data(), 20);
    QVERIFY(m.isPlaying(Voice::Speech));
    m.stop(Voice::Speech);
    m.render(out.data(), 20);
    QVERIFY(!m.isPlaying(Voice::Speech));
    QCOMPARE(out[0], 0);
}

void TstSound::waitsForTheSound_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("wav") << "tone.wav" << 0 << 298 << 302;
    // The delay is a wait of its own after the sound and does not stretch the first one, so the
    // bounds are those of the row above.
    QTest::newRow("wav, delay 500") << "tone.wav" << 500 << 298 << 302;
    // Encoder delay and padding make an MP3 a little longer than its source.
    QTest::newRow("mp3") << "tone.mp3" << 0 << 398 << 480;
    // Notes end at 500 ms; the glockenspiel rings out a little after that.
    QTest::newRow("mid") << "chime.mid" << 0 << 500 << 2000;
    QTest::newRow("negative delay") << "tone.wav" << -1 << 298 << 302;
}

void TstSound::waitsForTheSound() {
    QFETCH(QString, name);
    QFETCH(int, delay);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    // Without a soundfont there is no MIDI sound whose length could be waited for.
    if (name.endsWith(".mid") && !haveSoundfont())
        QSKIP("no General MIDI soundfont installed");
    OfflineChannels ch;
    ScriptedSeam seam;
    SndPlay(fixture(name), QStringLiteral("S2"), -1, static_cast<int16_t>(delay));
    // A synchronous play waits twice: for the length of the sound, then for the delay.
    QCOMPARE(seam.waits.size(), 2);
    // The kind has to be the one SndPlay derives from the ending, so that the buffer compared here
    // is the one that was played.
    const auto buffer = ch.cache.get(fixture(name), name.endsWith(".mid")   ? SoundKind::Midi
                                                    : name.endsWith(".mp3") ? SoundKind::Mpeg
                                                                            : SoundKind::Wave);
    QVERIFY(buffer);
    QCOMPARE(seam.waits[0], static_cast<int>(buffer->durationMs()));
    QVERIFY2(seam.waits[0] >= minMs && seam.waits[0] <= maxMs, qPrintable(QString::number(seam.waits[0])));
    // A negative delay becomes a wait of 0; it is not left out.
    QCOMPARE(seam.waits[1], std::max(delay, 0));
    // The waits were only recorded and nothing has been pulled yet, so the sound is still at its
    // start.
    QVERIFY(ch.mixer.isPlaying(Voice::S2));
    QVERIFY(peakOf(ch.pull(8192)) > 1000);

    // Asynchronous play returns without waiting.
    seam.waits.clear();
    SndPlay(fixture(name), QStringLiteral("S2"), 0, static_cast<int16_t>(delay));
    // Also in the row with a delay of 500 the only wait is 0: the delay applies to synchronous
    // plays only.
    QCOMPARE(seam.waits, QList<int>({0}));
}

void TstSound::unplayableFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("plays");
    const QByteArray wav = readFile(fixture("tone.wav"));
    const QByteArray mp3 = readFile(fixture("tone.mp3"));
    const QByteArray mid = readFile(fixture("chime.mid"));
    // The first 44 bytes are the header of a plain wave file; bytes 22 and 23 hold its number of
    // channels.
    QByteArray badFmt = wav.left(44);
    badFmt[22] = 0; // no channels
    badFmt[23] = 0;
    // A fixed formula, so each run gets the same bytes: 13, then 252, and so on.
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
    // The first 14 bytes are the complete header chunk. The track after it claims 0x7fffffff bytes
    // while 20 follow, so a reader that believed the length would run far past the data.
    QByteArray badTracks = mid.left(14) + QByteArray("MTrk\x7f\xff\xff\xff", 8) + noise.left(20);

    QTest::newRow("empty wav") << "empty.wav" << QByteArray() << false;
    QTest::newRow("wav header only garbage")
        << "garbage.wav" << QByteArray("RIFF\x10\0\0\0WAVEjunkjunk", 20) << false;
    QTest::newRow("wav without channels") << "nochan.wav" << badFmt << false;
    QTest::newRow("noise as wav") << "noise.wav" << noise << false;
    // The ending picks the decoder. A wave channel does not take MP3 data, whereas the MP3 decoder
    // accepts a wave file, as a later row shows.
    QTest::newRow("mp3 named wav") << "mpeg.wav" << mp3 << false;
    QTest::newRow("noise as mp3") << "noise.mp3" << noise << false;
    QTest::newRow("text as mid") << "text.mid" << QByteArray("hello, not music\n") << false;
    QTest::newRow("mid header only") << "header.mid" << mid.left(14) << false;
    QTest::newRow("mid with damaged track") << "track.mid" << badTracks << false;
    // A cut-off file plays what is there.
    QTest::newRow("truncated wav") << "cut.wav" << wav.left(wav.size() / 2) << true;
    QTest::newRow("wav as mp3") << "riff.mp3" << wav << true;
    QTest::newRow("japanese file name") << QString::fromUtf8("案内チャイム.wav") << wav << true;
}

void TstSound::unplayableFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, plays);
    // Without a soundfont these rows would fail to play for another reason and prove nothing about
    // the damaged data.
    if (name.endsWith(".mid") && !haveSoundfont())
        QSKIP("no General MIDI soundfont installed");
    const QString path = tmp_.filePath(name);
    QVERIFY(writeFile(path, bytes));
    OfflineChannels ch;
    ScriptedSeam seam;
    // Gives the channel a sound to lose. Without it, silence after a refused file would not show
    // that the old sound was stopped.
    SndPlay(fixture("tone.wav"), QStringLiteral("S1"), 0, 0);
    ch.pull(256);
    SndPlay(path, QStringLiteral("S1"), -1, 0);
    // The channel was closed before the open, so the old sound has stopped.
    const std::vector<int16_t> out = ch.pull(4096);
    QCOMPARE(ch.mixer.isPlaying(Voice::S1), plays);
    QCOMPARE(peakOf(out) > 0, plays);
    Voice v;
    QCOMPARE(ch.device.voiceOf(alias("S1"), v), plays);
    // The asynchronous play leaves one wait. A file that plays adds two, its length and the delay;
    // one that cannot be opened adds none.
    QCOMPARE(seam.waits.size(), plays ? 3 : 1); // the first play, then the sync one
}

void TstSound::closeAllSilencesEverything() {
    OfflineChannels ch;
    ScriptedSeam seam;
    SndPlay(fixture("tone.wav"), QStringLiteral("S1"), 0, 0);
    SndPlay(fixture("tone.mp3"), QStringLiteral("S2"), 0, 0);
    // S3 is left unused, so closing all also meets a channel that has nothing open.
    SndPlay(fixture("tone.wav"), QStringLiteral("S4"), 0, 0);
    QVERIFY(peakOf(ch.pull(1024)) > 0);
    SndCloseAll();
    for (int v = 0; v < kVoiceCount; ++v)
        QVERIFY(!ch.mixer.isPlaying(static_cast<Voice>(v)));
    QCOMPARE(peakOf(ch.pull(4096)), 0);
    Voice v;
    for (const char *c : kSoundChannels)
        QVERIFY(!ch.device.voiceOf(alias(c), v));
}

void TstSound::noDeviceIsSilent() {
    DeadMixer dead;
    SoundCache cache;
    MixerMediaDevice device(dead, cache);
    DeviceScope scope(&device);
    ScriptedSeam seam;
    // A synchronous play of a good file: without a device it has to return without waiting out a
    // sound nobody can hear.
    SndPlay(fixture("tone.wav"), QStringLiteral("S1"), -1, 0);
    SndPlay(fixture("tone.wav"), QStringLiteral("S2"), 0, 0);
    SndCloseAll();
    QCOMPARE(seam.waits, QList<int>());
    QVERIFY(!dead.isPlaying(Voice::S1));
    // The open is refused before the cache is asked, so no time goes into decoding.
    QCOMPARE(cache.stats().decodes, 0);
}

void TstSound::cacheDecodesOnce() {
    SoundCache cache;
    const QString path = tmp_.filePath("cached.wav");
    // QFile::copy does not overwrite, so a leftover copy would make it fail.
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture("tone.wav"), path));
    const auto a = cache.get(path, SoundKind::Wave);
    const auto b = cache.get(path, SoundKind::Wave);
    QVERIFY(a);
    // The same object and not just equal samples: both callers share one buffer.
    QCOMPARE(a.get(), b.get());
    QCOMPARE(cache.stats().decodes, 1);

    // A changed file is decoded again.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The content stays the same, so the new modification time alone has to cause the decoding.
    // Ten seconds are enough for file systems that store times coarsely.
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    f.close();
    const auto c = cache.get(path, SoundKind::Wave);
    // Comparing addresses works because a still holds the old buffer, so its memory cannot have
    // been reused for the new one.
    QVERIFY(c && c.get() != a.get());
    QCOMPARE(cache.stats().decodes, 2);

    // A prefetched sound is there when it is asked for.
    const QString other = tmp_.filePath("prefetched.mp3");
    QFile::remove(other);
    QVERIFY(QFile::copy(fixture("tone.mp3"), other));
    cache.prefetch(other, SoundKind::Mpeg);
    QVERIFY(cache.get(other, SoundKind::Mpeg));
    QVERIFY(cache.get(other, SoundKind::Mpeg));
    // Two decodes from before plus one for this file, however the work was split between the
    // prefetch and the two calls.
    QCOMPARE(cache.stats().decodes, 3);

    // Old entries give way to new ones.
    SoundCache small(2);
    // Held to the end of the test, so that the comparison of addresses below cannot meet reused
    // memory.
    const auto first = small.get(path, SoundKind::Wave);
    small.get(other, SoundKind::Mpeg);
    // The third entry in a cache for two. It is the first file under another kind, so this also
    // relies on the kind being part of the key.
    small.get(path, SoundKind::Mpeg);
    QVERIFY(small.get(path, SoundKind::Wave).get() != first.get());
}

// ---- decoding -------------------------------------------------------------------------------

void TstSound::decodesToMixerFormat_data() {
    QTest::addColumn<QString>("name");
    // Passed as an int and cast back in the test, which spares registering SoundKind as a Qt
    // metatype.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("wav at 22050 Hz") << "tone.wav" << int(SoundKind::Wave) << 298 << 302;
    QTest::newRow("mp3") << "tone.mp3" << int(SoundKind::Mpeg) << 398 << 480;
    QTest::newRow("wav through the mpeg device") << "tone.wav" << int(SoundKind::Mpeg) << 298 << 302;
}

void TstSound::decodesToMixerFormat() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    const auto pcm = decodeSoundFile(fixture(name), static_cast<SoundKind>(kind));
    QVERIFY(pcm);
    QCOMPARE(pcm->sampleRate, kMixerRate);
    QCOMPARE(pcm->channels, kMixerChannels);
    QVERIFY2(pcm->durationMs() >= minMs && pcm->durationMs() <= maxMs,
             qPrintable(QString::number(pcm->durationMs())));
    // The fixtures are sines at half scale: the level survives the trip.
    const int peak = peakOf(pcm->samples);
    // Half scale is about 16384. The bounds leave room for MP3 and resampling errors but catch a
    // sound that was halved or doubled.
    QVERIFY2(peak > 14000 && peak < 19000, qPrintable(QString::number(peak)));
    // Mono is spread to both sides.
    for (int64_t i = 0; i < pcm->frames(); i += 97)
        QCOMPARE(pcm->samples[static_cast<size_t>(2 * i)], pcm->samples[static_cast<size_t>(2 * i + 1)]);
}

void TstSound::midiEndsWithTheMusic() {
    if (!haveSoundfont())
        QSKIP("no General MIDI soundfont installed");
    const QByteArray smf = readFile(fixture("chime.mid"));
    QVERIFY(looksLikeMidi(smf));
    int64_t firstLength = -1;
    // Rendered twice to catch state carried from one rendering to the next.
    for (int round = 0; round < 2; ++round) {
        const auto pcm = renderMidi(smf);
        QVERIFY(pcm);
        // The notes end at 500 ms: the sound must not run on for seconds.
        QVERIFY2(pcm->durationMs() > 500 && pcm->durationMs() < 2000,
                 qPrintable(QString::number(pcm->durationMs())));
        // The number of samples in 100 ms, both channels counted: 4410 frames or 8820 samples at
        // 44100 Hz. Three times this is the offset of 300 ms, inside the second note.
        const size_t tenth = static_cast<size_t>(kMixerRate / 10) * kMixerChannels;
        QVERIFY(peakOf(pcm->samples.data(), tenth) > 3000);
        // The second note sounds too (from 250 ms).
        QVERIFY(peakOf(pcm->samples.data() + 3 * tenth, tenth) > 1500);
        // The previous render leaves nothing behind that would lengthen the
        // next one (the fade to silence varies by a few blocks only).
        if (firstLength < 0)
            firstLength = pcm->frames();
        QVERIFY(std::abs(pcm->frames() - firstLength) <= kMixerRate / 10);
    }

    // An RMID file carries the same music.
    QByteArray riff = "RIFF" + QByteArray(4, '\0') + "RMIDdata";
    const quint32 n = static_cast<quint32>(smf.size());
    // The RIFF size field stays zero. The length of the data chunk is the one that says how much
    // music follows.
    riff += QByteArray(reinterpret_cast<const char *>(&n), 4) + smf;
    QVERIFY(looksLikeMidi(riff));
    QVERIFY(renderMidi(riff));
}

void TstSound::smallestSoundfontIsTaken() {
    QTemporaryDir dir;
    auto font = [&](const char *name, int bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // A negative size gives the path of a file that does not exist, while 0 creates an empty
        // file. Both have to be passed over.
        if (bytes >= 0)
            writeFile(path, QByteArray(bytes, 'x'));
        return path;
    };
    const QString big = font("big.sf2", 3000), small = font("small.sf2", 1000), empty = font("empty.sf2", 0);
    const QString missing = font("missing.sf2", -1), gs = font("gs.sf2", 10);
    // The GS font has 10 bytes and is the smallest of all, but size only decides among the General
    // MIDI fonts as long as one of them is usable.
    QCOMPARE(smallestSoundfont({big, missing, small, empty}, {gs}), small);
    // The other order gives the same result, so the size decides and not the position.
    QCOMPARE(smallestSoundfont({small, big}, {gs}), small);
    // A General Standard soundfont only when no General MIDI one is there.
    QCOMPARE(smallestSoundfont({missing, empty}, {gs}), gs);
    // With no usable font the result is an empty path, which is what haveSoundfont tests for.
    QCOMPARE(smallestSoundfont({missing}, {missing}), QString());
}

// Delta times are variable-length: 83 60 is 480 ticks, 87 40 is 960.
void TstSound::midiLength_data() {
    QTest::addColumn<QByteArray>("smf");
    QTest::addColumn<qint64>("micros"); // -1: not readable
    // Note on at once, note off 480 ticks later: one beat at the division of 480 that most rows
    // use.
    const QString note = QStringLiteral("00 90 40 64 83 60 80 40 40 ");
    const QString end = QStringLiteral("00 ff 2f 00");
    // Without a tempo event a beat lasts 500000 microseconds, which is 120 beats a minute.
    QTest::newRow("one beat at 120 bpm") << smfFile(0, 480, {note + end}) << qint64(500000);
    // The three tempo bytes 0f 42 40 are 1000000 microseconds for a beat.
    QTest::newRow("tempo 60 bpm") << smfFile(0, 480, {"00 ff 51 03 0f 42 40 " + note + end})
                                  << qint64(1000000);
    // One beat at the default tempo and one at the new one: 500000 + 1000000. Applying the last
    // tempo to the whole track would give 2000000.
    QTest::newRow("tempo change after one beat")
        << smfFile(0, 480, {note + "00 ff 51 03 0f 42 40 00 90 40 64 83 60 80 40 40 " + end})
        << qint64(1500000);
    // The end-of-track event comes 480 ticks after the last note and counts as the end, so the
    // silence is part of the length.
    QTest::newRow("silence before the end of track")
        << smfFile(0, 480, {note + "83 60 ff 2f 00"}) << qint64(1000000);
    // The status 90 is given once and holds for the following events; a note on with velocity 0
    // ends the note. Two notes of one beat each make one second.
    QTest::newRow("running status") << smfFile(0, 480,
                                               {"00 90 40 64 83 60 40 00 00 43 64 83 60 43 00 " + end})
                                    << qint64(1000000);
    // Tracks run side by side, so the longest counts and not the sum. 07 a1 20 is 500000, and 87
    // 40 is two beats of it.
    QTest::newRow("tempo track and a longer note track")
        << smfFile(1, 480, {"00 ff 51 03 07 a1 20 00 ff 2f 00", "00 90 40 64 87 40 80 40 40 " + end})
        << qint64(1000000);
    // The high byte E7 is -25 as a signed number, for 25 frames a second, and 28 hex is 40 ticks a
    // frame. That makes 1000 ticks a second, and 87 68 is 7 * 128 + 104 = 1000 ticks, whatever the
    // tempo.
    QTest::newRow("SMPTE 25 frames of 40 ticks")
        << smfFile(0, 0xE728, {"00 90 40 64 87 68 80 40 40 " + end}) << qint64(1000000);
    // The byte after f0 is a length: three bytes are skipped, and the note after them is read as
    // usual.
    QTest::newRow("system exclusive")
        << smfFile(0, 480, {"00 f0 03 7e 7f 09 " + note + end}) << qint64(500000);
    // 83 has its top bit set and so announces another byte of the delta time, but the track ends
    // there.
    QTest::newRow("track cut short") << smfFile(0, 480, {"00 90 40 64 83"}) << qint64(-1);
    // 40 is a data byte, and no status has come before it that it could continue.
    QTest::newRow("data without status") << smfFile(0, 480, {"00 40 64 " + end}) << qint64(-1);
    // A variable-length number has at most four bytes, so a fourth one with its top bit set is an
    // error.
    QTest::newRow("five-byte delta") << smfFile(0, 480, {"ff ff ff ff 7f " + end}) << qint64(-1);
    QTest::newRow("no track") << smfFile(0, 480, {}) << qint64(-1);
    QTest::newRow("chime fixture") << readFile(fixture("chime.mid")) << qint64(500000);
}

void TstSound::midiLength() {
    QFETCH(QByteArray, smf);
    QFETCH(qint64, micros);
    const std::optional<int64_t> length = midiLengthMicros(smf);
    // An unreadable file gives no value at all, which keeps it apart from a valid length of 0.
    QCOMPARE(length.has_value(), micros >= 0);
    if (length)
        QCOMPARE(qint64(*length), micros);
}

// A rendered MIDI sound lasts from its start to its last event, and at most
// 250 ms longer while released notes ring out.
void TstSound::midiEndsAtTheLastEventAndRelease_data() {
    QTest::addColumn<QString>("file"); // empty: the music is in data
    QTest::addColumn<QByteArray>("data");
    // The time of the last event, the end of track included. For the held organ note that is 960
    // ticks, or two beats at the default tempo: 1000 ms.
    QTest::addColumn<int>("lastEventMs");
    QTest::newRow("chime fixture") << fixture("chime.mid") << QByteArray() << 500;
    QTest::newRow("sample step chime")
        << QStringLiteral(K73_BINARY_DIR "/sample/sounds/step.mid") << QByteArray() << 1125;
    // An organ note that is never released, held to the end of the track.
    QTest::newRow("held to the end of track")
        << QString() << smfFile(0, 480, {"00 c0 13 00 90 40 64 87 40 ff 2f 00"}) << 1000;
}

void TstSound::midiEndsAtTheLastEventAndRelease() {
    QFETCH(QString, file);
    QFETCH(QByteArray, data);
    QFETCH(int, lastEventMs);
    if (!haveSoundfont())
        QSKIP("no General MIDI soundfont installed");
    if (!file.isEmpty()) {
        if (!QFileInfo(file).isFile())
            QSKIP("the sample sounds have not been generated (target k73_sample_sounds)");
        data = readFile(file);
    }
    const auto pcm = renderMidi(data);
    QVERIFY(pcm);
    const qint64 ms = pcm->durationMs();
    // The lower bound catches music cut off early, the upper one a release that is left to ring.
    QVERIFY2(ms >= lastEventMs && ms <= lastEventMs + 250, qPrintable(QString::number(ms)));
    // Cut notes are faded, not clicked off.
    const size_t tail = static_cast<size_t>(kMixerRate / 200) * kMixerChannels;
    QVERIFY(peakOf(pcm->samples.data() + pcm->samples.size() - tail, tail) < 2000);
}

void TstSound::sampleSoundsAreAudible_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("route chime") << "route.wav" << 1000 << 1500;
    QTest::newRow("key click") << "key.wav" << 20 << 60;
    QTest::newRow("step chime") << "step.wav" << 800 << 1200;
    QTest::newRow("announcement chime") << "announce.mp3" << 1800 << 2200;
    QTest::newRow("midi step chime") << "step.mid" << 1100 << 3000;
}

// The sounds the build generates into sample/sounds.
void TstSound::sampleSoundsAreAudible() {
    QFETCH(QString, name);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    const QString path = QStringLiteral(K73_BINARY_DIR "/sample/sounds/") + name;
    // These files come from a separate build target, so their absence skips the test instead of
    // failing it.
    if (!QFileInfo(path).isFile())
        QSKIP("the sample sounds have not been generated (target k73_sample_sounds)");
    const std::optional<SoundKind> kind = name.endsWith(".mid")   ? SoundKind::Midi
                                          : name.endsWith(".mp3") ? SoundKind::Mpeg
                                                                  : SoundKind::Wave;
    if (kind == SoundKind::Midi && !haveSoundfont())
        QSKIP("no General MIDI soundfont installed");
    const auto pcm = decodeSoundFile(path, *kind);
    QVERIFY(pcm);
    QVERIFY2(pcm->durationMs() >= minMs && pcm->durationMs() <= maxMs,
             qPrintable(QString::number(pcm->durationMs())));
    QVERIFY2(peakOf(pcm->samples) > 8000, qPrintable(QString::number(peakOf(pcm->samples))));
    // Loud at the start (a chime is struck, not faded in) and no click at the end.
    QVERIFY(peakOf(pcm->samples.data(), static_cast<size_t>(kMixerRate / 50) * kMixerChannels) > 2000);
    const size_t tail = static_cast<size_t>(kMixerRate / 200) * kMixerChannels;
    QVERIFY(peakOf(pcm->samples.data() + pcm->samples.size() - tail, tail) < 2000);
}

// ---- the real device ----------------------------------------------------------------------------

void TstSound::realDevicePlaysAndWaits() {
    // No DeviceScope is used here, so SndPlay reaches the process-wide mixer() and its SDL device.
    if (!mixer().hasDevice())
        QSKIP("SDL's disk audio driver could not be opened");
    ScriptedSeam seam;
    // The waits are really slept through, which gives the audio thread time to play and makes the
    // time measured below meaningful.
    seam.realWaits = true;
    const QString path = fixture("tone.wav");
    SndPlay(path, QStringLiteral("S1"), 0, 0); // decodes; the async play returns at once
    QVERIFY(mixer().isPlaying(Voice::S1));
    QElapsedTimer t;
    // Started after the first play, so its decoding and the opening of the device are not
    // measured.
    t.start();
    // 300 ms of sound and 200 ms of delay, which also lets the driver write
    // the sound's last buffers to the file.
    SndPlay(path, QStringLiteral("S1"), -1, 200);
    const qint64 took = t.elapsed();
    // The first entry is the delay of 0 from the asynchronous play and is left out.
    QCOMPARE(seam.waits.mid(1), QList<int>({300, 200}));
    // At least the 300 + 200 ms of the two waits; the wide upper bound allows for a busy machine.
    QVERIFY2(took >= 500 && took < 1500, qPrintable(QString::number(took)));

    const QByteArray raw = readFile(diskOut_);
    // 300 ms are 13230 frames of 4 bytes, 52920 bytes in all.
    QVERIFY(raw.size() > 300 * 44100 / 1000 * 4);
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    const size_t count = static_cast<size_t>(raw.size()) / sizeof(int16_t);
    // Two plays of a half-scale sine were mixed and written out.
    QVERIFY2(peakOf(s, count) > 14000, qPrintable(QString::number(peakOf(s, count))));
    size_t loud = 0;
    for (size_t i = 0; i < count; ++i)
        loud += std::abs(static_cast<int>(s[i])) > 8000;
    // Counts samples, not frames. One play has about 26460 of them, and a half-scale sine is above
    // 8000 for about two thirds of the time, so a few stray peaks cannot reach the 13230 asked
    // for.
    QVERIFY2(loud > 300u * 44100 / 1000, qPrintable(QString::number(loud)));
    SndCloseAll();
    QVERIFY(!mixer().isPlaying(Voice::S1));
}

// The device is closed while nothing plays, so that an idle program has no
// audio thread, and opened again by the next sound.
void TstSound::deviceClosesWhenIdleAndReopens() {
    if (!mixer().hasDevice())
        QSKIP("SDL's disk audio driver could not be opened");
    ScriptedSeam seam;
    const QString path = fixture("tone.wav");
    SndPlay(path, QStringLiteral("S1"), 0, 0);
    QVERIFY(mixer().deviceRunning());
    // The device does not close the moment the sound ends, so this polls for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!mixer().deviceRunning(), 10000);
    QVERIFY(!mixer().isPlaying(Voice::S1));
    // The disk driver starts a new file when the device opens.
    QFile::remove(diskOut_);
    // The old output is gone, so whatever is found in the file afterwards was written by the
    // reopened device.
    SndPlay(path, QStringLiteral("S1"), 0, 0);
    QVERIFY(mixer().deviceRunning());
    QVERIFY(mixer().isPlaying(Voice::S1));
    // Polls until the mixer has used up the sound, because the seam does not sleep in this test.
    QTRY_VERIFY_WITH_TIMEOUT(!mixer().isPlaying(Voice::S1), 5000);
    const QByteArray raw = readFile(diskOut_);
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    QVERIFY2(peakOf(s, static_cast<size_t>(raw.size()) / sizeof(int16_t)) > 14000,
             qPrintable(QString::number(raw.size())));
    SndCloseAll();
}

// Runs the tests with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TstSound)
#include "tst_sound.moc"
