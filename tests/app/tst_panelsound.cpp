// Which sounds the panel plays, on which channel and how: key and list sounds,
// the reset sound, the stepping sound (always, or chosen by a fare column of
// the row moved to) and the tape's pre-announcement sounds.

#include "panelfixture.h"

#include "media/mtape.h"
#include "support/recordingmedia.h"

#include <QElapsedTimer>
#include <QTest>

using namespace k73;
using namespace k73::test;

namespace {

// Stands in for speech in tapeSounds(), where the tape buttons need an engine before they act. It
// says nothing, so the recorded plays are sound files alone.
class SilentEngine : public SpeechEngine {
  public:
    void SpeakText(const QString &) override {}
    void StopSpeaking() override {}
    int32_t QueryState() override { return 0; }
};

// Sound files are only looked at for existence: empty files do.
QString makeSound(const PanelFixture &f, const QString &name) {
    // The file is written before its path is returned, so a path stored in the options names an
    // existing file. It lies in the fixture's own folder, and the caller's fixture must outlive
    // its use.
    const QString path = f.dir.filePath(name);
    writeTestFile(path, QByteArray("RIFF"));
    return path;
}

} // namespace

// The expected texts join channel and file name. The tests find key, list and reset sounds on S1,
// stepping sounds on S2 and the tape's forward sounds on S3; Back on the tape uses S2.
class TstPanelSound : public QObject {
    Q_OBJECT
  private slots:
    void keysListsAndReset();
    void stepSoundAlways();
    void stepSoundByColumn_data();
    void stepSoundByColumn();
    void synchronousStepHoldsTheFares();
    void synchronousStepInRealTime();
    void tapeSounds();
};

void TstPanelSound::keysListsAndReset() {
    PanelFixture f;
    RecordingMedia media;
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.SndRoute = makeSound(f, QStringLiteral("route.wav"));
        r.SoundInfo.SndReset = makeSound(f, QStringLiteral("key.wav"));
    });
    f.writeRoute(1, simpleRoute(3));
    FrmCtl &c = frmCtl();
    // One click on key 11 and four on digits make the five equal sounds expected below.
    c.CommandButton1_Click(11);
    for (int d : {1, 2, 3, 4}) // the fourth digit is ignored but still clicks
        c.CommandButton1_Click(d);
    QCOMPARE(media.channels(), QStringList(5, QStringLiteral("S1:key.wav")));
    media.plays.clear();
    c.List2_Click(0);
    c.List3_Click(2);
    QCOMPARE(media.channels(), QStringList({QStringLiteral("S1:key.wav"), QStringLiteral("S1:route.wav")}));
    media.plays.clear();
    // The keys typed for the reset click as well, so just the last sound is the reset's own.
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    QCOMPARE(media.channels().last(), QStringLiteral("S1:route.wav"));
    QVERIFY(!media.plays.last().wait);
}

void TstPanelSound::stepSoundAlways() {
    PanelFixture f;
    RecordingMedia media;
    setOptions([&](SettingsRecord &r) { r.SoundInfo.SndStep = makeSound(f, QStringLiteral("step.mid")); });
    f.writeRoute(1, simpleRoute(3));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    // Drops whatever the reset recorded, so the list below holds steps alone.
    media.plays.clear();
    frmCtl().StepStop(0); // at row 1: nothing at all
    QVERIFY(media.plays.isEmpty());
    // Three rows allow two forward steps, from index 0 to 1 and from 1 to 2. The third call finds
    // no further row, so two sounds are expected, not three.
    frmCtl().StepStop(1);
    frmCtl().StepStop(1);
    frmCtl().StepStop(1); // at the last row: nothing
    QCOMPARE(media.channels(), QStringList(2, QStringLiteral("S2:step.mid")));
    QVERIFY(!media.plays.last().wait);
}

// An empty sound means that no play at all is expected. 0 and 4 are the values just outside the
// range 1 to 3 that selects a sound.
void TstPanelSound::stepSoundByColumn_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("sound");
    QTest::newRow("1") << 1 << QStringLiteral("S2:one.wav");
    QTest::newRow("2") << 2 << QStringLiteral("S2:two.wav");
    QTest::newRow("3") << 3 << QStringLiteral("S2:three.wav");
    QTest::newRow("0 plays nothing") << 0 << QString();
    QTest::newRow("4 plays nothing") << 4 << QString();
}

void TstPanelSound::stepSoundByColumn() {
    QFETCH(int, value);
    QFETCH(QString, sound);
    PanelFixture f;
    RecordingMedia media;
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.StepByColumn = -1;
        // The same index as in fares[149] below: the column is counted from zero.
        r.SoundInfo.StepColumn = 149;
        r.SoundInfo.SndStep1 = makeSound(f, QStringLiteral("one.wav"));
        r.SoundInfo.SndStep2 = makeSound(f, QStringLiteral("two.wav"));
        r.SoundInfo.SndStep3 = makeSound(f, QStringLiteral("three.wav"));
    });
    std::vector<StopSpec> stops = simpleRoute(3);
    stops[0].fares[149] = 2; // the row left: never consulted
    stops[1].fares[149] = static_cast<int16_t>(value);
    f.writeRoute(1, stops);
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    media.plays.clear();
    frmCtl().StepStop(1);
    QCOMPARE(media.channels(), sound.isEmpty() ? QStringList() : QStringList{sound});
    // The step itself does not depend on the sound: with 0 or 4 in the column the board still
    // moves, and the first fare goes to 201, the value of the second row.
    QCOMPARE(routeState().StopIndex, int16_t(1));
    QCOMPARE(f.fare(1).toInt(), 201);
}

void TstPanelSound::synchronousStepHoldsTheFares() {
    PanelFixture f;
    RecordingMedia media;
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.StepSync = -1;
        r.SoundInfo.StepAsync = 0;
        r.SoundInfo.SndStep = makeSound(f, QStringLiteral("step.wav"));
    });
    f.writeRoute(1, simpleRoute(3));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    QVariant shownWhilePlaying;
    // Set after the reset, so it runs for the step's sound. It reads the fare at the moment of
    // playing: still 101, the row being left. 201 may appear once the sound is over, which is what
    // the last check confirms.
    media.onPlay = [&](const RecordingMedia::Play &) { shownWhilePlaying = f.fare(1); };
    frmCtl().StepStop(1);
    QVERIFY(media.plays.last().wait);
    QCOMPARE(shownWhilePlaying.toInt(), 101);
    QCOMPARE(f.fare(1).toInt(), 201);
}

void TstPanelSound::synchronousStepInRealTime() {
    // The real mixer on SDL's dummy driver, which plays in real time: the step
    // returns only after the whole sound.
    PanelFixture f;
    // Makes the waits take real time; otherwise the elapsed time measured below would prove
    // nothing.
    f.seam.realWaits = true;
    const QString tone = fixturePath(QStringLiteral("sound/tone.wav"));
    QVERIFY(QFile::exists(tone));
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.StepSync = -1;
        r.SoundInfo.StepAsync = 0;
        r.SoundInfo.SndStep = tone;
    });
    f.writeRoute(1, simpleRoute(3));
    f.resetWithKeypad(QStringLiteral("1"), QStringLiteral("1"));
    // Removes the waits of the reset, so waits[0] belongs to the step.
    f.seam.waits.clear();
    QElapsedTimer t;
    t.start();
    frmCtl().StepStop(1);
    const qint64 took = t.elapsed();
    QVERIFY(!f.seam.waits.isEmpty()); // the sound's length (then the 0 ms delay)
    // The lower bound shows that a real sound length was asked for; the next check shows that the
    // step blocked for at least that long.
    QVERIFY2(f.seam.waits[0] >= 100, qPrintable(QString::number(f.seam.waits[0])));
    QVERIFY2(took >= f.seam.waits[0], qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(f.fare(1).toInt(), 201);
}

void TstPanelSound::tapeSounds() {
    PanelFixture f([](QString *) { return std::unique_ptr<SpeechEngine>(new SilentEngine); });
    RecordingMedia media;
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.SndTape = makeSound(f, QStringLiteral("always.mp3"));
        r.SoundInfo.SndTape1 = makeSound(f, QStringLiteral("flag1.wav"));
        r.SoundInfo.SndTape2 = makeSound(f, QStringLiteral("flag2.wav"));
        r.SoundInfo.SndTape3 = makeSound(f, QStringLiteral("flag3.wav"));
    });
    f.writeRoute(5, simpleRoute(4));
    // Each line is text, step flag and sound flag. The step flags are 0, so the board stays put
    // and adds no stepping sound; the sound flags run 1, 0, 4, 3.
    writeTestFile(f.dir.filePath(QStringLiteral("5tp.csv")),
                  toCp932(QStringLiteral("一,0,1\r\n二,0,0\r\n三,0,4\r\n四,0,3\r\n")));
    f.resetWithKeypad(QStringLiteral("5"), QStringLiteral("1"));
    media.plays.clear();
    // "Always" (the default): every forward plays the one sound on S3,
    // synchronously (the default playing mode).
    frmCtl().cmdTapeNext_Click();
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(media.channels(), QStringList(2, QStringLiteral("S3:always.mp3")));
    QVERIFY(media.plays.last().wait);
    // Back consults only the entry's flag, on S2.
    media.plays.clear();
    // Two forwards led to entry 2, so this returns to entry 1, whose flag 1 selects flag1.wav even
    // though TapeByFlag is not yet set.
    frmCtl().cmdTapeBack_Click();
    QCOMPARE(media.channels(), QStringList{QStringLiteral("S2:flag1.wav")});
    // By flag, asynchronously: flags 0 and 4 are silent.
    setOptions([](SettingsRecord &r) {
        r.SoundInfo.TapeByFlag = -1;
        r.SoundInfo.TapeAsync = -1;
    });
    media.plays.clear();
    // The tape still stands at entry 1, as changing the options does not reload it. The three
    // forwards reach entries 2, 3 and 4 with flags 0, 4 and 3, so one sound is left.
    for (int i = 0; i < 3; ++i)
        frmCtl().cmdTapeNext_Click();
    QCOMPARE(media.channels(), QStringList{QStringLiteral("S3:flag3.wav")});
    QVERIFY(!media.plays.last().wait);
}

QTEST_MAIN(TstPanelSound)
#include "tst_panelsound.moc"
