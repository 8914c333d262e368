// The announcement tape on the control panel: bounds, coupled steps, the
// pre-announcement sounds and the speech group's states, with a speech engine
// that records what it is asked to do.

#include "panelfixture.h"

#include "media/mtape.h"

#include <QTest>

using namespace k73;
using namespace k73::test;

namespace {

struct EngineLog {
    QStringList calls;
    QStringList prepared; // lines handed over to be synthesised ahead
};

class RecordingEngine : public SpeechEngine {
  public:
    explicit RecordingEngine(EngineLog *log) : log_(log) {}
    void SpeakText(const QString &text) override { log_->calls << QStringLiteral("speak:") + text; }
    void StopSpeaking() override { log_->calls << QStringLiteral("stop"); }
    int32_t QueryState() override { return 0; }
    void ShowVoiceSettings(QWidget *, const QString &title) override {
        log_->calls << QStringLiteral("settings:") + title;
    }

    void prepare(const QString &text) override { log_->prepared << text; }

  private:
    EngineLog *log_;
};

// Panel with a recording engine, route 5 of six stops, and an announcement
// file whose lines are given as "text,step,sound".
struct TapeFixture {
    explicit TapeFixture(const QStringList &lines) {
        panel = std::make_unique<PanelFixture>(
            [this](QString *) { return std::unique_ptr<SpeechEngine>(new RecordingEngine(&log)); });
        panel->writeRoute(5, simpleRoute(6));
        writeTestFile(panel->dir.filePath(QStringLiteral("5tp.csv")),
                      toCp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        panel->resetWithKeypad(QStringLiteral("5"), QStringLiteral("2"));
        log.calls.clear();
    }
    QStringList spoken() const {
        QStringList out;
        for (const QString &c : log.calls)
            if (c.startsWith(QStringLiteral("speak:")))
                out << c.mid(6);
        return out;
    }
    EngineLog log;
    std::unique_ptr<PanelFixture> panel;
};

const QStringList kThree = {QStringLiteral("一番目です。,0,0"), QStringLiteral("二番目です。,0,0"),
                            QStringLiteral("三番目です。,0,0")};

} // namespace

class TstTape : public QObject {
    Q_OBJECT
  private slots:
    void forwardStopsAtTheEnd();
    void linesPreparedAhead();
    void backRightAfterLoad();
    void backFromTwo();
    void forwardStopsSpeechFirst();
    void coupledSteps();
    void coupledStepsAtTheEnds();
    void groupStates();
    void failedLoadPlaysNothingOfThePreviousRoute();
    void noEngine();
    void voiceSettingsTitle();
};

void TstTape::forwardStopsAtTheEnd() {
    TapeFixture t(kThree);
    for (int i = 0; i < 4; ++i)
        frmCtl().cmdTapeNext_Click();
    QCOMPARE(t.spoken(), QStringList({QStringLiteral("一番目です。"), QStringLiteral("二番目です。"),
                                      QStringLiteral("三番目です。")}));
    QCOMPARE(GetTapePos(), 3);
}

void TstTape::backRightAfterLoad() {
    TapeFixture t(kThree);
    frmCtl().cmdTapeBack_Click();
    QVERIFY(t.spoken().isEmpty());
    QCOMPARE(GetTapePos(), 1);
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(t.spoken(), QStringList{QStringLiteral("二番目です。")});
}

void TstTape::backFromTwo() {
    TapeFixture t(kThree);
    frmCtl().cmdTapeNext_Click();
    frmCtl().cmdTapeNext_Click();
    t.log.calls.clear();
    frmCtl().cmdTapeBack_Click();
    QCOMPARE(t.spoken(), QStringList{QStringLiteral("一番目です。")});
}

void TstTape::forwardStopsSpeechFirst() {
    TapeFixture t(kThree);
    frmCtl().cmdTapeNext_Click();
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(t.log.calls, QStringList({QStringLiteral("stop"), QStringLiteral("speak:一番目です。"),
                                       QStringLiteral("stop"), QStringLiteral("speak:二番目です。")}));
    frmCtl().cmdTapeStop_Click();
    QCOMPARE(t.log.calls.last(), QStringLiteral("stop"));
}

void TstTape::coupledSteps() {
    TapeFixture t({QStringLiteral("次は停留所3です。,1,0"), QStringLiteral("お降りの方は,0,0"),
                   QStringLiteral("次は停留所4です。,1,0")});
    QCOMPARE(routeState().StopIndex, int16_t(1));
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(routeState().StopIndex, int16_t(2));
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(routeState().StopIndex, int16_t(2));
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(routeState().StopIndex, int16_t(3));
    frmCtl().cmdTapeBack_Click(); // onto entry 2: no step
    QCOMPARE(routeState().StopIndex, int16_t(3));
    frmCtl().cmdTapeBack_Click(); // onto entry 1: steps back
    QCOMPARE(routeState().StopIndex, int16_t(2));
}

void TstTape::coupledStepsAtTheEnds() {
    TapeFixture t({QStringLiteral("最初,1,0"), QStringLiteral("最後,1,0")});
    frmCtl().cmdTapeNext_Click();
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(routeState().StopIndex, int16_t(3));
    // At the end: nothing spoken, yet the board steps on the last entry's flag.
    t.log.calls.clear();
    frmCtl().cmdTapeNext_Click();
    QVERIFY(t.spoken().isEmpty());
    QCOMPARE(routeState().StopIndex, int16_t(4));
    // Back onto entry 1 steps back; back again stays at entry 1, speaks
    // nothing, and steps back once more on entry 1's flag.
    frmCtl().cmdTapeBack_Click();
    QCOMPARE(routeState().StopIndex, int16_t(3));
    t.log.calls.clear();
    frmCtl().cmdTapeBack_Click();
    QVERIFY(t.spoken().isEmpty());
    QCOMPARE(GetTapePos(), 1);
    QCOMPARE(routeState().StopIndex, int16_t(2));
}

void TstTape::groupStates() {
    TapeFixture t(kThree);
    FrmCtl &c = frmCtl();
    QCOMPARE(c.grpM_Tape->title(), QStringLiteral("音合使用可"));
    QVERIFY(c.grpM_Tape->isEnabled());
    QVERIFY(c.cmdTapeNext->isEnabled());
    // A route without an announcement file greys the group.
    t.panel->writeRoute(6, simpleRoute(4));
    t.panel->resetWithKeypad(QStringLiteral("6"), QStringLiteral("1"));
    QVERIFY(!c.grpM_Tape->isEnabled());
    QCOMPARE(c.grpM_Tape->title(), QStringLiteral("音合使用可"));
    t.panel->resetWithKeypad(QStringLiteral("5"), QStringLiteral("1"));
    QVERIFY(c.grpM_Tape->isEnabled());
    c.Check1->setValue(1);
    QVERIFY(!c.grpM_Tape->isEnabled());
    c.Check1->setValue(0);
    QVERIFY(c.grpM_Tape->isEnabled());
}

// Route 5 with announcements, then route 6 without: display clear on and off
// switches the group back on, yet "送り" neither speaks route 5's lines nor
// steps route 6's board by their flags.
void TstTape::failedLoadPlaysNothingOfThePreviousRoute() {
    TapeFixture t({QStringLiteral("次は停留所3です。,1,0"), QStringLiteral("次は停留所4です。,1,0")});
    FrmCtl &c = frmCtl();
    t.panel->writeRoute(6, simpleRoute(4));
    t.panel->resetWithKeypad(QStringLiteral("6"), QStringLiteral("1"));
    QCOMPARE(routeState().StopIndex, int16_t(0));
    c.Check1->setValue(1);
    c.Check1->setValue(0);
    QVERIFY(c.cmdTapeNext->isEnabled() && c.grpM_Tape->isEnabled());
    t.log.calls.clear();
    c.cmdTapeNext_Click();
    c.cmdTapeBack_Click();
    QVERIFY(t.spoken().isEmpty());
    QCOMPARE(routeState().StopIndex, int16_t(0));
    QCOMPARE(GetTapeCount(), 0);
}

void TstTape::noEngine() {
    PanelFixture f; // its factory makes no engine
    FrmCtl &c = frmCtl();
    QCOMPARE(c.grpM_Tape->title(), QStringLiteral("音合使用不可"));
    QVERIFY(!c.grpM_Tape->isEnabled());
    f.writeRoute(5, simpleRoute(4));
    writeTestFile(f.dir.filePath(QStringLiteral("5tp.csv")), toCp932(QStringLiteral("一,0,0\r\n")));
    f.resetWithKeypad(QStringLiteral("5"), QStringLiteral("1"));
    QCOMPARE(GetTapeCount(), 1);
    QVERIFY(!c.grpM_Tape->isEnabled());
    QVERIFY(!c.cmdTapeNext->isEnabled());
}

void TstTape::voiceSettingsTitle() {
    TapeFixture t(kThree);
    frmCtl().cmdTapeSet_Click();
    QCOMPARE(t.log.calls.last(), QStringLiteral("settings:音声の調節"));
}

// The first two lines are synthesised ahead when the route's file loads
// (during the reset's lamp test), and each tape step has the line after it
// synthesised; a board step does not move the tape and prepares nothing.
void TstTape::linesPreparedAhead() {
    TapeFixture t(kThree);
    QCOMPARE(t.log.prepared, QStringList({QStringLiteral("一番目です。"), QStringLiteral("二番目です。")}));
    t.log.prepared.clear();
    frmCtl().cmdTapeNext_Click();
    QCOMPARE(t.log.prepared, QStringList{QStringLiteral("二番目です。")});
    frmCtl().Command2[FrmCtl::kStepNext]->click();
    QCOMPARE(t.log.prepared, QStringList{QStringLiteral("二番目です。")});
    frmCtl().cmdTapeNext_Click();
    frmCtl().cmdTapeNext_Click(); // the last line: nothing after it
    QCOMPARE(t.log.prepared, (QStringList{QStringLiteral("二番目です。"), QStringLiteral("三番目です。")}));
}

QTEST_MAIN(TstTape)
#include "tst_tape.moc"
