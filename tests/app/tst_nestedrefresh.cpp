// A board refresh lets pending events run before it sets the stop name, so a
// step queued meanwhile runs inside it. Whatever nests, the board ends with
// the fares and the name of one stop: the one the route stands at.

#include "panelfixture.h"
#include "route/routesession.h"
#include "support/recordingmedia.h"

#include <QMouseEvent>
#include <QtTest>

using namespace k73;
using namespace k73::test;

namespace {

// Queues a click on button as the window system would deliver one: press and
// release wait in the event queue until events are next processed.
void queueClick(QAbstractButton *button) {
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace

class TstNestedRefresh : public QObject {
    Q_OBJECT
  private slots:
    void boardShowsOneStop_data();
    void boardShowsOneStop();
};

void TstNestedRefresh::boardShowsOneStop_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("section");
    // The stop the route stands at afterwards, 0 for a cleared board.
    QTest::addColumn<int>("stop");

    // Two clicks on "データ送り" during the reset's three-second lamp test:
    // they wait through it and run at the start row's refresh.
    QTest::newRow("two steps queued during the lamp test") << "lamp" << 2 << 4;
    // A synchronous stepping sound: two more clicks arrive while the first
    // step's sound plays, and run at that step's refresh.
    QTest::newRow("three steps within a synchronous stepping sound") << "sound" << 2 << 5;
    // Stepping enabled by an earlier route: a click queued before the next
    // reset runs at the lamp test's own pending-event point, before the
    // start row is shown.
    QTest::newRow("a step queued before a reset") << "reset" << 3 << 4;
    // "表示消去" clicked while a step's synchronous sound plays: the step's
    // name does not come back on the cleared board.
    QTest::newRow("display clear within a synchronous stepping sound") << "clear" << 2 << 0;
}

void TstNestedRefresh::boardShowsOneStop() {
    QFETCH(QString, when);
    QFETCH(int, section);
    QFETCH(int, stop);

    PanelFixture f;
    RecordingMedia media;
    f.writeRoute(12, simpleRoute(10));
    const QString step = writeTestFile(f.dir.filePath(QStringLiteral("step.wav")), QByteArray("RIFF"));
    setOptions([&](SettingsRecord &r) { r.SoundInfo.SndStep = step; });
    FrmCtl &c = frmCtl();
    QPushButton *forward = c.Command2[FrmCtl::kStepNext];

    int listener = 0;
    if (when == QLatin1String("lamp")) {
        bool queued = false;
        listener = addBlockingWaitListener([&] {
            if (!queued) {
                queued = true;
                queueClick(forward);
                queueClick(forward);
            }
        });
        f.resetWithKeypad(QStringLiteral("12"), QString::number(section));
    } else if (when == QLatin1String("sound") || when == QLatin1String("clear")) {
        setOptions([](SettingsRecord &r) {
            r.SoundInfo.StepSync = -1;
            r.SoundInfo.StepAsync = 0;
        });
        f.resetWithKeypad(QStringLiteral("12"), QString::number(section));
        bool queued = false;
        media.onPlay = [&](const RecordingMedia::Play &p) {
            if (p.wait && !queued) {
                queued = true;
                if (when == QLatin1String("clear")) {
                    queueClick(c.Check1);
                } else {
                    queueClick(forward);
                    queueClick(forward);
                }
            }
        };
        QTest::mouseClick(forward, Qt::LeftButton);
    } else {
        f.resetWithKeypad(QStringLiteral("12"), QStringLiteral("1"));
        queueClick(forward);
        f.resetWithKeypad(QStringLiteral("12"), QString::number(section));
    }
    if (listener)
        removeBlockingWaitListener(listener);

    if (stop == 0) {
        QVERIFY(routeSession().cleared());
        QCOMPARE(form1().ChimeiCtl->chimeiText(), QString());
        for (int d = 1; d <= 12; ++d)
            QCOMPARE(f.fare(d), QVariant(QString()));
        return;
    }
    QCOMPARE(int(routeSession().currentRow()), stop);
    QCOMPARE(form1().ChimeiCtl->chimeiText(), QStringLiteral("停留所%1").arg(stop));
    for (int d = 1; d <= 12; ++d)
        QCOMPARE(f.fare(d), d < section ? QVariant(0) : QVariant(100 * stop + d));
}

QTEST_MAIN(TstNestedRefresh)
#include "tst_nestedrefresh.moc"
