// The control panel's keys: they act on the entry panel in front, leave Space
// and Enter to a focused button or check box, and Escape does nothing. Each
// row presses one key with one panel in front and one control focused, and
// lists what changed.

#include "panelfixture.h"

#include "support/recordingmedia.h"

#include <QApplication>
#include <QTest>

using namespace k73;
using namespace k73::test;

namespace {

// The focused control of a row, by name ("" leaves the panel itself focused).
QWidget *control(FrmCtl &c, const QString &name) {
    // A name that matches none of these tests ends in nullptr, just as "" does, and keys() then
    // sends the key to the panel. A misspelt name in the table therefore presses the key on the
    // panel instead of failing by itself.
    if (name == QLatin1String("Check2"))
        return c.Check2;
    if (name == QLatin1String("Command2(0)"))
        return c.Command2[0];
    if (name == QLatin1String("Option4(1)"))
        return c.Option4[1];
    if (name == QLatin1String("List2(0)"))
        return c.List2[0];
    if (name == QLatin1String("List3(2)"))
        return c.List3[2];
    if (name == QLatin1String("HScroll1(0)"))
        return c.HScroll1[0];
    if (name == QLatin1String("Combo1"))
        return c.Combo1;
    // This name also changes state: it opens the popup and returns its view, the widget that takes
    // the keys while the list is open. keys() calls control() before it takes its snapshot, so the
    // popup counts as open from the outset.
    if (name == QLatin1String("Combo1 open")) {
        c.Combo1->showPopup();
        return c.Combo1->view();
    }
    return nullptr;
}

} // namespace

// Qt Test pairs the slots by name: keys_data() fills the table and keys() then runs once for each
// row. Every run builds its own fixture and repeats the whole setup, so the rows do not depend on
// their order.
class TstPanelKeys : public QObject {
    Q_OBJECT
  private slots:
    void keys_data();
    void keys();
};

// The values of a row are streamed in the order of the columns and must have exactly the column's
// type, hence the int() casts around Qt's enums. The effects must stand in the order in which
// keys() collects them, sounds first, because the two lists are compared element by element.
void TstPanelKeys::keys_data() {
    QTest::addColumn<int>("front"); // 1 keypad, 0 digit lists
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("effects");

    const int none = Qt::NoModifier;
    // The two panels are set to different routes, 5 on the keypad and 6 on the digit lists, so the
    // text shows which panel did the reset. The lists give all five digits, 0 0 0 0 6, the keypad
    // just what was typed.
    const QStringList keypadReset = {QStringLiteral("sound:route.wav"), QStringLiteral("reset:5")};
    const QStringList listReset = {QStringLiteral("sound:route.wav"), QStringLiteral("reset:00006")};
    const QStringList nothing;

    QTest::newRow("Enter, keypad") << 1 << "" << int(Qt::Key_Return) << none << keypadReset;
    QTest::newRow("Enter, lists") << 0 << "" << int(Qt::Key_Return) << none << listReset;
    // Qt reports the number pad's Enter as a key of its own, with KeypadModifier set. That
    // modifier must not stop the reset, whereas Shift does in a row below.
    QTest::newRow("keypad Enter, lists")
        << 0 << "" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << listReset;
    QTest::newRow("Enter, lists, on a digit list")
        << 0 << "List2(0)" << int(Qt::Key_Return) << none << listReset;
    QTest::newRow("Enter, keypad, on a scroll bar")
        << 1 << "HScroll1(0)" << int(Qt::Key_Return) << none << keypadReset;
    QTest::newRow("Shift+Enter, keypad")
        << 1 << "" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << nothing;
    // Command2(0) steps back, so the -1 proves that the button was clicked: the panel's own Enter
    // would have reset the route and its own Space would have given +1.
    QTest::newRow("Enter on a button")
        << 1 << "Command2(0)" << int(Qt::Key_Return) << none << QStringList{QStringLiteral("stop:-1")};
    QTest::newRow("Enter on a check box") << 1 << "Check2" << int(Qt::Key_Return) << none << nothing;

    QTest::newRow("Space, keypad") << 1 << "" << int(Qt::Key_Space) << none << QStringList{"stop:+1"};
    QTest::newRow("Space, lists") << 0 << "" << int(Qt::Key_Space) << none << QStringList{"stop:+1"};
    QTest::newRow("Space on a check box")
        << 1 << "Check2" << int(Qt::Key_Space) << none << QStringList{QStringLiteral("Check2:1")};
    QTest::newRow("Space on a button")
        << 0 << "Command2(0)" << int(Qt::Key_Space) << none << QStringList{QStringLiteral("stop:-1")};
    QTest::newRow("Space on an option button")
        << 1 << "Option4(1)" << int(Qt::Key_Space) << none << QStringList{QStringLiteral("backlight:1")};

    // The setup typed section 2 before its reset, and a further digit is appended to it: 2 and
    // then 7 read 27.
    QTest::newRow("digit, keypad") << 1 << "" << int(Qt::Key_7) << none
                                   << QStringList{QStringLiteral("sound:key.wav"),
                                                  QStringLiteral("section:27")};
    QTest::newRow("digit, lists") << 0 << "" << int(Qt::Key_7) << none << nothing;
    QTest::newRow("digit, lists, on a digit list")
        << 0 << "List2(0)" << int(Qt::Key_7) << none
        << QStringList{QStringLiteral("sound:key.wav"), QStringLiteral("List2(0):7")};
    // R empties the route read-out and S, below, the section read-out. An effect with nothing
    // after its colon is a text that became empty.
    QTest::newRow("R, keypad") << 1 << "" << int(Qt::Key_R) << none
                               << QStringList{QStringLiteral("sound:key.wav"), QStringLiteral("route:")};
    QTest::newRow("R, lists") << 0 << "" << int(Qt::Key_R) << none << nothing;
    QTest::newRow("S, keypad") << 1 << "" << int(Qt::Key_S) << none
                               << QStringList{QStringLiteral("sound:key.wav"), QStringLiteral("section:")};
    QTest::newRow("S, lists") << 0 << "" << int(Qt::Key_S) << none << nothing;

    QTest::newRow("Escape, keypad") << 1 << "" << int(Qt::Key_Escape) << none << nothing;
    QTest::newRow("Escape, lists") << 0 << "" << int(Qt::Key_Escape) << none << nothing;
    QTest::newRow("Escape on a check box") << 1 << "Check2" << int(Qt::Key_Escape) << none << nothing;

    // Both lists move by one row from the selection made in keys(): 0 to 1 here, 2 to 1 in the
    // next row. The sounds differ too, key.wav for a route digit and route.wav for a section
    // digit.
    QTest::newRow("Down on a route digit") << 0 << "List2(0)" << int(Qt::Key_Down) << none
                                           << QStringList{QStringLiteral("sound:key.wav"), "List2(0):1"};
    QTest::newRow("Up on a section digit") << 0 << "List3(2)" << int(Qt::Key_Up) << none
                                           << QStringList{QStringLiteral("sound:route.wav"), "List3(2):1"};
    QTest::newRow("Right, keypad") << 1 << "" << int(Qt::Key_Right) << none << QStringList{"stop:+1"};
    QTest::newRow("Left, lists") << 0 << "" << int(Qt::Key_Left) << none << QStringList{"stop:-1"};
    // The digit lists keep the panel's keys: Enter resets, Left and Right step.
    QTest::newRow("Right on a route digit")
        << 0 << "List2(0)" << int(Qt::Key_Right) << none << QStringList{"stop:+1"};
    QTest::newRow("Left on a section digit")
        << 0 << "List3(2)" << int(Qt::Key_Left) << none << QStringList{"stop:-1"};
    QTest::newRow("Enter on a section digit") << 0 << "List3(2)" << int(Qt::Key_Return) << none << listReset;

    // The company list, closed and open, keeps its own keys: Enter neither
    // resets nor Space steps; the arrows choose, a typed character looks for
    // an entry. Left and Right, which it does not use, still step.
    QTest::newRow("Enter on the company list") << 1 << "Combo1" << int(Qt::Key_Return) << none << nothing;
    QTest::newRow("keypad Enter on the company list, lists")
        << 0 << "Combo1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << nothing;
    QTest::newRow("Space on the company list")
        << 1 << "Combo1" << int(Qt::Key_Space) << none << QStringList{QStringLiteral("Combo1:open")};
    QTest::newRow("Down on the company list")
        << 1 << "Combo1" << int(Qt::Key_Down) << none << QStringList{QStringLiteral("Combo1:1")};
    // The typed character is matched with the start of the entries: 7 finds the third one, index
    // 2. N, in the next row, starts none of them and changes nothing.
    QTest::newRow("digit on the company list")
        << 1 << "Combo1" << int(Qt::Key_7) << none << QStringList{QStringLiteral("Combo1:2")};
    QTest::newRow("N on the company list") << 1 << "Combo1" << int(Qt::Key_N) << none << nothing;
    QTest::newRow("Right on the company list")
        << 1 << "Combo1" << int(Qt::Key_Right) << none << QStringList{"stop:+1"};
    QTest::newRow("Enter on the open company list")
        << 1 << "Combo1 open" << int(Qt::Key_Return) << none << QStringList{QStringLiteral("Combo1:closed")};
    // A popup that was open and stays open is reported as well, so this row says that Space
    // neither closed the list nor stepped.
    QTest::newRow("Space on the open company list")
        << 1 << "Combo1 open" << int(Qt::Key_Space) << none << QStringList{QStringLiteral("Combo1:open")};
    // In an open popup Down moves just the highlight. The current index changes when an entry is
    // accepted, so no Combo1:1 appears here.
    QTest::newRow("Down on the open company list, lists")
        << 0 << "Combo1 open" << int(Qt::Key_Down) << none << QStringList{QStringLiteral("Combo1:open")};

    // A scroll bar keeps its move keys; Space and Enter stay the panel's.
    QTest::newRow("Right on a scroll bar")
        << 1 << "HScroll1(0)" << int(Qt::Key_Right) << none << QStringList{QStringLiteral("HScroll1(0):6")};
    QTest::newRow("Left on a scroll bar, lists")
        << 0 << "HScroll1(0)" << int(Qt::Key_Left) << none << QStringList{QStringLiteral("HScroll1(0):4")};
    QTest::newRow("Up on a scroll bar")
        << 1 << "HScroll1(0)" << int(Qt::Key_Up) << none << QStringList{QStringLiteral("HScroll1(0):6")};
    QTest::newRow("End on a scroll bar")
        << 0 << "HScroll1(0)" << int(Qt::Key_End) << none << QStringList{QStringLiteral("HScroll1(0):2000")};
    QTest::newRow("Space on a scroll bar")
        << 1 << "HScroll1(0)" << int(Qt::Key_Space) << none << QStringList{"stop:+1"};
}

void TstPanelKeys::keys() {
    QFETCH(int, front);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, effects);

    PanelFixture f;
    setOptions([&](SettingsRecord &r) {
        r.SoundInfo.SndRoute = f.dir.filePath(QStringLiteral("route.wav"));
        r.SoundInfo.SndReset = f.dir.filePath(QStringLiteral("key.wav"));
    });
    writeTestFile(appOptions().record().SoundInfo.SndRoute, QByteArray("RIFF"));
    writeTestFile(appOptions().record().SoundInfo.SndReset, QByteArray("RIFF"));
    f.writeRoute(5, simpleRoute(6));
    f.writeRoute(6, simpleRoute(6));
    // This leaves StopIndex at 1 in a route of six stops, so a step in either direction has room
    // and shows as a change.
    f.resetWithKeypad(QStringLiteral("5"), QStringLiteral("2")); // stepping on, at row 2

    FrmCtl &c = frmCtl();
    c.buildDigitLists();
    // Sets the route lists to 0 0 0 0 6. Their route differs from the keypad's 5, which is what
    // tells the two resets apart.
    for (int i = 0; i < 5; ++i)
        c.List2[static_cast<size_t>(i)]->setCurrentRow(i == 4 ? 6 : 0);
    for (int i = 0; i < 3; ++i)
        c.List3[static_cast<size_t>(i)]->setCurrentRow(
            i == 2 ? 2 : 0);    // section 002, the row the keypad reset starts at
    c.HScroll1[0]->setValue(5); // the speed, between its ends
    // The company list of a plug-in with three companies, none chosen yet.
    c.Combo1->addItems(
        {QStringLiteral("山手交通"), QStringLiteral("みなと観光バス"), QStringLiteral("7番バス")});
    c.Combo1->setCurrentIndex(0);
    // The keypad is in front at first; a double click on its frame brings the digit lists forward.
    if (front == 0)
        c.Frame1_DblClick(1);
    c.show();
    c.activateWindow();
    // Qt gives the keyboard focus to widgets of the active window. Without this wait focusWidget()
    // could still be null and the comparison below would fail.
    QVERIFY(QTest::qWaitForWindowActive(&c));
    QWidget *target = control(c, focus);
    if (target) {
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
    } else {
        c.setFocus();
    }

    // Created after the setup, so the sounds of the setup's own reset are not among the plays. The
    // values read below are the state before the key and must be taken after the focus is set.
    RecordingMedia media;
    const int combo = c.Combo1->currentIndex();
    const bool comboOpen = c.Combo1->view()->isVisible();
    const int scroll = c.HScroll1[0]->value();
    // A marker that no reset writes. The keypad resets to route 5 again, so comparing with the
    // earlier text would miss that reset; any text other than "-" now proves one.
    routeState().RouteText = QStringLiteral("-");
    const int16_t stop = routeState().StopIndex;
    const int16_t check2 = c.Check2->value();
    const int light = c.chosenBacklight();
    const QString routeDigits = c.Label2[0]->text();
    const QString sectionDigits = c.Label2[2]->text();
    const int list2 = c.List2[0]->currentRow();
    const int list3 = c.List3[2]->currentRow();
    const auto messages = f.seam.messages.size();

    // The key goes to the focused control first, and what that control ignores can pass on to its
    // parents. keyClick sends press and release, and a button needs both for Space.
    QTest::keyClick(target ? target : &c, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));

    QStringList seen;
    for (const RecordingMedia::Play &p : media.plays)
        seen << QStringLiteral("sound:") + QFileInfo(p.path).fileName();
    if (routeState().RouteText != QLatin1String("-"))
        seen << QStringLiteral("reset:") + routeState().RouteText;
    // The + flag prints the sign of a forward step too: from 1 to 2 gives "stop:+1".
    if (routeState().StopIndex != stop)
        seen << QString::asprintf("stop:%+d", routeState().StopIndex - stop);
    if (c.Check2->value() != check2)
        seen << QStringLiteral("Check2:%1").arg(c.Check2->value());
    if (c.chosenBacklight() != light)
        seen << QStringLiteral("backlight:%1").arg(c.chosenBacklight());
    if (c.Label2[0]->text() != routeDigits)
        seen << QStringLiteral("route:") + c.Label2[0]->text();
    if (c.Label2[2]->text() != sectionDigits)
        seen << QStringLiteral("section:") + c.Label2[2]->text();
    if (c.List2[0]->currentRow() != list2)
        seen << QStringLiteral("List2(0):%1").arg(c.List2[0]->currentRow());
    if (c.List3[2]->currentRow() != list3)
        seen << QStringLiteral("List3(2):%1").arg(c.List3[2]->currentRow());
    if (c.Combo1->currentIndex() != combo)
        seen << QStringLiteral("Combo1:%1").arg(c.Combo1->currentIndex());
    // Covers three cases: a changed popup is reported as opened or closed, one that stayed open as
    // open, and one that stayed closed adds nothing.
    if (c.Combo1->view()->isVisible() != comboOpen)
        seen << (comboOpen ? QStringLiteral("Combo1:closed") : QStringLiteral("Combo1:open"));
    else if (comboOpen)
        seen << QStringLiteral("Combo1:open");
    if (c.HScroll1[0]->value() != scroll)
        seen << QStringLiteral("HScroll1(0):%1").arg(c.HScroll1[0]->value());
    // No row lists a message, so any message raised by the key makes its row fail and shows the
    // text.
    for (auto i = messages; i < f.seam.messages.size(); ++i)
        seen << QStringLiteral("message:") + f.seam.messages[i].text;
    // Must come before the checks: a failing QCOMPARE returns at once and would leave the popup
    // open while the fixture is taken down.
    c.Combo1->hidePopup();
    QCOMPARE(seen, effects);
    QVERIFY(!f.ended);
}

QTEST_MAIN(TstPanelKeys)
#include "tst_panelkeys.moc"
