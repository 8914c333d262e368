// The options dialog: its lists after loading, its start-up values, applying
// the display options to the board and the panel (SetProp), and the handlers
// that switch dependent controls.

#include "../app/panelfixture.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QTest>

#include <functional>

using namespace k73;
using namespace k73::test;
using namespace Qt::StringLiterals;

// Drives the options dialog through its controls and handlers and checks what reaches the dialog
// itself, the board (form1), the panel (frmCtl) and the stored options. Each test body that
// touches a form first builds a PanelFixture, whose seam hands out queued answers for file,
// folder, colour and date questions and records what was asked, shown or opened. A test sets
// controls, then calls Command4_Click, which closes the dialog, stores its values and applies
// them; until then the stored options stay as they were. A few tests skip the dialog and call
// SetProp or SeirikenNumSet directly.
class TstOptions : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs these slots in the order declared and calls a slot ending in _data first, to
    // fetch the rows for the slot of the same name.
    void listsAfterLoad();
    void styleEntries();
    void startValues();
    void setPropShowsAndColoursLabels();
    void setPropWithNoBacklightChosen();
    void setPropFontOptions();
    void seirikenStyles_data();
    void seirikenStyles();
    void styleMinusOneOnlyMovesLabel1();
    void dependentControls();
    void pagesAndOk();
    void fileAndColourDialogs();
    void explorerOpensOnlyFolders_data();
    void explorerOpensOnlyFolders();
    void pathsTheSettingsCannotHoldAreRefused_data();
    void pathsTheSettingsCannotHoldAreRefused();
    void typedPathsTheSettingsCannotHoldAreTakenBack();
    void optionsAndDialogAgree();
};

void TstOptions::listsAfterLoad() {
    PanelFixture f;
    FrmOption &o = frmOption();
    // Stops before Combo4[4], which is a list of 150 like Combo1 and is checked on its own below.
    // An entry's text is its index plus one, so index 11 reads "12".
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(o.Combo4[static_cast<size_t>(i)]->count(), 12);
        QCOMPARE(o.Combo4[static_cast<size_t>(i)]->listIndex(), 0);
        QCOMPARE(o.Combo4[static_cast<size_t>(i)]->itemText(11), QStringLiteral("12"));
    }
    QCOMPARE(o.Combo4[4]->count(), 150);
    QCOMPARE(o.Combo1->count(), 150);
    QCOMPARE(o.Combo1->itemText(0), QStringLiteral("1"));
    QCOMPARE(o.Combo1->itemText(149), QStringLiteral("150"));
    QCOMPARE(o.Combo2->count(), 12);
    QCOMPARE(o.Combo2->listIndex(), 0);
    QCOMPARE(o.Combo3->count(), 5);
    // No font entry is chosen at the start; setPropFontOptions expects the matching FontMode of -1
    // on the board.
    QCOMPARE(o.Combo3->listIndex(), -1);
    // The expected date comes from the seam's clock, so the test is not tied to a fixed day.
    QCOMPARE(o.Label10->text(), f.seam.now().date().toString(QStringLiteral("yyyy/MM/dd")));
    QCOMPARE(o.M_Degit1->DegitSize(), int16_t(0));
}

void TstOptions::styleEntries() {
    const QStringList e = seiriNumStyleEntries();
    QCOMPARE(e.size(), 12);
    // An entry's index is the style number that seirikenStyles passes on. Entry 3 replaces the
    // first number and keeps the rest, so it still ends at 12; entry 10 leaves the first place
    // blank and moves the numbers on by one, so it ends at 11.
    QCOMPARE(e[0], QStringLiteral("1,2,3... 12 （既定の表示）"));
    QCOMPARE(e[3], QStringLiteral("「なし」、2,3... 12"));
    QCOMPARE(e[10], QStringLiteral("(無地)、1,2... 11"));
}

void TstOptions::startValues() {
    PanelFixture f;
    FrmOption &o = frmOption();
    // Model defaults replace the values the dialog is created with.
    QCOMPARE(o.Check1->value(), int16_t(1));
    QCOMPARE(o.Command5[0]->backColor(), 0xFFFFFF);
    QCOMPARE(o.Command5[1]->backColor(), 0xC0FFC0);
    QCOMPARE(o.Command5[2]->backColor(), 0x80C0FF);
    QCOMPARE(o.Command8[2]->backColor(), 0x72D2F8);
    QCOMPARE(o.Command9[1]->backColor(), 0x00FFFF);
    // A chosen option button holds -1, one not chosen 0. Option3[0] and Option3[7] are both chosen
    // here, as are Option2[0] and Option2[2]: one array spans several groups, so sharing an array
    // does not mean that two buttons exclude each other.
    QCOMPARE(o.Option3[0]->value(), int16_t(-1));
    QCOMPARE(o.Option3[7]->value(), int16_t(-1));
    QCOMPARE(o.Option3[6]->value(), int16_t(0));
    QCOMPARE(o.Option2[0]->value(), int16_t(-1));
    QCOMPARE(o.Option6[1]->value(), int16_t(-1));
    QCOMPARE(o.Option7[0]->value(), int16_t(-1));
    QCOMPARE(o.Option2[2]->value(), int16_t(-1));
    QCOMPARE(o.Option4[0]->value(), int16_t(-1));
    QCOMPARE(o.chkUseSeiriPrev->value(), int16_t(0));
    QVERIFY(o.Frame3->isEnabled()); // Check1 checked by the model defaults
    // These start disabled because the switches they depend on are off; dependentControls turns
    // those switches on.
    QVERIFY(!o.Frame6[0]->isEnabled());
    QVERIFY(!o.Combo4[0]->isEnabled());
    QVERIFY(!o.Check3[4]->isEnabled());
    QCOMPARE(frmCtl().HScroll1[0]->value(), 1);
    QCOMPARE(frmCtl().Label1[1]->text(), QStringLiteral("0"));
    // The stop-name element keeps its own speed until a bar moves.
    QCOMPARE(form1().ChimeiCtl->Speed(), int16_t(5));
}

void TstOptions::setPropShowsAndColoursLabels() {
    PanelFixture f;
    FrmOption &o = frmOption();
    o.Check1->setValue(0);
    o.Command4_Click();
    // isVisibleTo asks whether the label would show if the board did, so the answer does not
    // depend on the board's window being open.
    QVERIFY(!form1().lblSeiriNum[4]->isVisibleTo(&form1()));
    o.Check1->setValue(2); // grey counts as shown
    o.Command4_Click();
    QVERIFY(form1().lblSeiriNum[4]->isVisibleTo(&form1()));
    // Changes the button alone; the digits on the board take the colour with the Command4_Click
    // below.
    o.Command8[0]->setBackColor(0x102030);
    frmCtl().Option4[2]->setValue(-1);
    o.Command4_Click();
    QCOMPARE(form1().Degit[12]->BackColor(), 0x102030);
    QCOMPARE(form1().TimeDegit[1]->BackColor(), 0x102030);
    // qColorToVb brings the palette's colour into the number form that backColor uses. 0x80C0FF is
    // the start value of Command5[2], which goes with the chosen Option4[2].
    QCOMPARE(qColorToVb(form1().lblSeiriNum[1]->palette().color(QPalette::WindowText)), 0x80C0FF);
}

void TstOptions::setPropWithNoBacklightChosen() {
    PanelFixture f;
    for (OptionButton *b : frmCtl().Option4)
        b->setValue(0);
    // With no button chosen the answer is still a usable index, 2, so the labels get the same
    // colour as with Option4[2] chosen.
    QCOMPARE(frmCtl().chosenBacklight(), 2);
    SetProp();
    // The labels end with the ON2 colour: the handler is called with 2.
    QCOMPARE(qColorToVb(form1().lblSeiriNum[1]->palette().color(QPalette::WindowText)), 0x80C0FF);
}

void TstOptions::setPropFontOptions() {
    PanelFixture f;
    FrmOption &o = frmOption();
    // Applies the stored options directly. The steps below go through Command4_Click instead,
    // because a change in the dialog's controls is not stored before that.
    SetProp();
    QCOMPARE(form1().ChimeiCtl->FontMode(), int16_t(-1));
    o.Combo3->setListIndex(2);
    // A grey check box (2) does not count as bold, whereas a grey Check1 counts as shown; just the
    // value 1 sets FontBold.
    o.Check4->setValue(2);
    o.Command4_Click();
    QCOMPARE(form1().ChimeiCtl->FontMode(), int16_t(2));
    QCOMPARE(form1().ChimeiCtl->FontBold(), false);
    o.Check4->setValue(1);
    o.Command4_Click();
    QCOMPARE(form1().ChimeiCtl->FontBold(), true);
}

void TstOptions::seirikenStyles_data() {
    // Labels 1, 2 and 12 are enough to tell the styles apart: the first shows the special entry,
    // the second whether the numbers moved by one, the last where they end. The expected digits
    // are full-width.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("zero");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("label2");
    QTest::addColumn<QString>("label12");
    // Place and font size of label 1. In these rows a number stands at 18 with 23 pixels, a word
    // or a blank at 20 with 17.
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("pixels");
    QTest::newRow("0") << 0 << 0 << QStringLiteral("１") << QStringLiteral("２") << QStringLiteral("１２")
                       << 18 << 23;
    // Label n shows n - 1, padded to two digits: label 1 gives ００, label 2 gives ０１, label 12
    // gives １１.
    QTest::newRow("1 leading zero") << 1 << 1 << QStringLiteral("００") << QStringLiteral("０１")
                                    << QStringLiteral("１１") << 18 << 23;
    QTest::newRow("3") << 3 << 0 << QStringLiteral("な し") << QStringLiteral("２") << QStringLiteral("１２")
                       << 20 << 17;
    QTest::newRow("8") << 8 << 0 << QStringLiteral("券無し") << QStringLiteral("１") << QStringLiteral("１１")
                       << 20 << 17;
    QTest::newRow("10") << 10 << 0 << QString() << QStringLiteral("１") << QStringLiteral("１１") << 20 << 17;
    // The blank first label stays blank despite the leading zero, and the others keep their own
    // number: label 2 is padded to ０２, while label 12 already has two digits.
    QTest::newRow("11 leading zero") << 11 << 1 << QString() << QStringLiteral("０２")
                                     << QStringLiteral("１２") << 20 << 17;
}

void TstOptions::seirikenStyles() {
    QFETCH(int, style);
    QFETCH(int, zero);
    QFETCH(QString, label1);
    QFETCH(QString, label2);
    QFETCH(QString, label12);
    QFETCH(int, top);
    QFETCH(int, pixels);
    PanelFixture f;
    form1().SeirikenNumSet(static_cast<int16_t>(style), static_cast<int16_t>(zero));
    QCOMPARE(form1().lblSeiriNum[1]->text(), label1);
    QCOMPARE(form1().lblSeiriNum[2]->text(), label2);
    QCOMPARE(form1().lblSeiriNum[12]->text(), label12);
    QCOMPARE(form1().lblSeiriNum[1]->y(), top);
    QCOMPARE(form1().lblSeiriNum[1]->font().pixelSize(), pixels);
}

void TstOptions::styleMinusOneOnlyMovesLabel1() {
    PanelFixture f;
    // Style 8 first puts label 1 at 20 with 17 pixels, so the move back to 18 and 23 below can
    // come from nothing but the call with -1.
    form1().SeirikenNumSet(8, 0);
    form1().SeirikenNumSet(-1, 1);
    QCOMPARE(form1().lblSeiriNum[1]->text(), QStringLiteral("券無し"));
    QCOMPARE(form1().lblSeiriNum[1]->y(), 18);
    QCOMPARE(form1().lblSeiriNum[1]->font().pixelSize(), 23);
    // Still without a leading zero although the second call asked for one: style -1 rewrites no
    // text.
    QCOMPARE(form1().lblSeiriNum[2]->text(), QStringLiteral("１"));
}

void TstOptions::dependentControls() {
    PanelFixture f;
    FrmOption &o = frmOption();
    // Setting the value is enough to run the handler; no click is needed. This one check box
    // controls both a list and a further check box, Check3[4].
    o.Check3[0]->setValue(1);
    QVERIFY(o.Combo4[0]->isEnabled());
    QVERIFY(o.Check3[4]->isEnabled());
    o.Check3[0]->setValue(0);
    QVERIFY(!o.Combo4[0]->isEnabled());
    // Check3[3] switches two lists at once, the short Combo4[3] and the long Combo4[4].
    o.Check3[3]->setValue(1);
    QVERIFY(o.Combo4[3]->isEnabled());
    QVERIFY(o.Combo4[4]->isEnabled());
    o.Option3[1]->setValue(-1);
    QVERIFY(o.Frame6[1]->isEnabled());
    // Moving from Option3[1] to Option3[2] must leave the frames enabled; going back to Option3[0]
    // disables them.
    o.Option3[2]->setValue(-1);
    QVERIFY(o.Frame6[1]->isEnabled());
    o.Option3[0]->setValue(-1);
    QVERIFY(!o.Frame6[2]->isEnabled());
    o.chkUseSeiriPrev->setValue(1);
    QVERIFY(o.Frame10->isEnabled());
    QVERIFY(o.Frame7->isEnabled());
}

void TstOptions::pagesAndOk() {
    PanelFixture f;
    FrmOption &o = frmOption();
    // The pages are taken out of order, and all six frames are checked after each step, so a page
    // left showing from the step before is found too.
    for (int i : {3, 0, 5, 2}) {
        o.Option1[static_cast<size_t>(i)]->setValue(-1);
        for (int j = 0; j < 6; ++j)
            QCOMPARE(o.Frame1[static_cast<size_t>(j)]->isVisibleTo(&o), i == j);
    }
    o.Check1->setValue(0);
    o.Command4_Click();
    QVERIFY(!o.isVisible());
    QVERIFY(!form1().lblSeiriNum[1]->isVisibleTo(&form1()));
}

void TstOptions::fileAndColourDialogs() {
    PanelFixture f;
    FrmOption &o = frmOption();
    // An answer is queued before the click that asks for it. This single one is used up by
    // cmdSelectSound_Click, so Command6_Click below finds none and counts as cancelled.
    f.seam.nextFiles << QStringLiteral("/snd/two.wav");
    o.cmdSelectSound_Click(5);
    QCOMPARE(o.txtSelectSound[5]->text(), QStringLiteral("/snd/two.wav"));
    QCOMPARE(f.seam.fileTitles.last(), QStringLiteral("サウンドの選択"));
    QCOMPARE(f.seam.fileFilters.last().size(), 3);
    o.Command6_Click(1); // cancelled: unchanged
    QCOMPARE(o.txtSelectPanel[1]->text(), QString());
    QCOMPARE(f.seam.fileTitles.last(), QStringLiteral("パネル画像の選択"));
    f.seam.nextFolders << f.dir.path();
    o.Command3_Click(0);
    QCOMPARE(o.Text2[0]->text(), f.dir.path());
    QCOMPARE(f.seam.folderPrompts.last(), QStringLiteral("フォルダーを選択してください"));
    f.seam.nextColors << 0x0000FF;
    o.Command8_Click(2);
    QCOMPARE(o.Command8[2]->backColor(), 0x0000FF);
    // The dialog's own digit display takes the new colour at once, without Command4_Click.
    QCOMPARE(o.M_Degit1->DegitForeColor(), 0x0000FF);
    f.seam.nextDates << QDate(2010, 3, 5);
    o.Command7_Click();
    QCOMPARE(o.Label10->text(), QStringLiteral("2010/03/05"));
    // Opens the folder that Command3_Click(0) put into Text2[0] above, so it has to come after
    // that step.
    o.Command10_Click(0);
    QCOMPARE(f.seam.openedFolders.last(), f.dir.path());
}

// "エクスプローラで開く" opens the folder box's text only when it names an
// existing folder: never a file, a program or an address that a settings
// file put there.
void TstOptions::explorerOpensOnlyFolders_data() {
    QTest::addColumn<QString>("text"); // %1 stands for a temporary folder
    QTest::addColumn<bool>("opened");
    QTest::newRow("folder") << "%1" << true;
    QTest::newRow("folder with a separator") << "%1/" << true;
    QTest::newRow("file") << "%1/7.hy3" << false;
    QTest::newRow("program") << "/bin/sh" << false;
    QTest::newRow("address") << "https://example.com/" << false;
    QTest::newRow("file address") << "file://%1" << false;
    QTest::newRow("missing folder") << "%1/none" << false;
    QTest::newRow("empty") << "" << false;
}

void TstOptions::explorerOpensOnlyFolders() {
    QFETCH(QString, text);
    QFETCH(bool, opened);
    PanelFixture f;
    // The file must exist, so that the "file" row is turned down for not being a folder and not
    // merely for being missing.
    writeTestFile(f.dir.filePath(QStringLiteral("7.hy3")), QByteArray("\x01\x00", 2));
    FrmOption &o = frmOption();
    // arg is called just for texts with a place marker, since QString warns when there is none to
    // fill.
    o.Text2[1]->setText(text.contains(QLatin1String("%1")) ? text.arg(f.dir.path()) : text);
    o.Command10_Click(1);
    QCOMPARE(f.seam.openedFolders.size(), opened ? 1 : 0);
    // Canonical paths are compared because the row with a trailing separator, or a temporary
    // folder reached through a link, may spell the same folder differently. Without an opened
    // folder there is no entry 0 to read.
    if (opened)
        QCOMPARE(QFileInfo(f.seam.openedFolders[0]).canonicalFilePath(),
                 QFileInfo(f.dir.path()).canonicalFilePath());
}

// Every path the settings file stores is written in code page 932: a chosen
// path that would not come back from it unchanged is refused with a message
// naming the character, and the box keeps what it had.
void TstOptions::pathsTheSettingsCannotHoldAreRefused_data() {
    QTest::addColumn<QString>("control"); // folder, sound, panel or plugin
    QTest::addColumn<QString>("name");    // of the folder or file chosen
    QTest::addColumn<QString>("refused"); // the character named; empty: taken
    const QStringList controls{u"folder"_s, u"sound"_s, u"panel"_s, u"plugin"_s};
    for (const QString &c : controls) {
        QTest::addRow("%s, kanji", qPrintable(c)) << c << u"運賃データ"_s << QString();
        QTest::addRow("%s, umlaut", qPrintable(c)) << c << u"München"_s << u"ü"_s;
        // The wave dash U+301C looks like the full-width tilde U+FF5E, but code page 932 as
        // Windows maps it holds the tilde. The path would come back with another character, so it
        // is refused; the last row shows the tilde being taken.
        QTest::addRow("%s, wave dash", qPrintable(c)) << c << u"朝〜夜"_s << u"〜"_s;
        // The bus takes two UTF-16 units, so the message has to name the whole pair and not half
        // of it.
        QTest::addRow("%s, emoji", qPrintable(c)) << c << u"バス🚌"_s << u"🚌"_s;
    }
    // Neither character fits the code page; the message is expected to name the first.
    QTest::newRow("sound, hangul") << u"sound"_s << u"버스"_s << u"버"_s;
    QTest::newRow("folder, full-width tilde") << u"folder"_s << u"朝～夜"_s << QString();
}

void TstOptions::pathsTheSettingsCannotHoldAreRefused() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, refused);
    PanelFixture f;
    FrmOption &o = frmOption();
    const QString before = f.dir.filePath(u"before"_s);
    QString path = f.dir.filePath(name);
    QLineEdit *box = nullptr;
    // The branches below queue the answer and pick the box and the handler, but the handler runs
    // later, once the box holds its earlier text.
    std::function<void()> choose;
    if (control == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
        f.seam.nextFolders << path;
        box = o.Text2[FrmOption::kTapeFolder];
        choose = [&o] { o.Command3_Click(FrmOption::kTapeFolder); };
    } else if (control == u"plugin"_s) {
        path += u".4SP"_s;
        // A real plug-in is copied because a chosen one is read; the sound and panel files get by
        // with a single byte.
        QVERIFY(QFile::copy(QStringLiteral(K73_SOURCE_DIR "/data/sample/tickets/plain.4SP"), path));
        f.seam.nextFiles << path;
        box = o.txtSeiriPlgDir;
        choose = [&o] { o.Command1_Click(); };
    } else {
        path += control == u"sound"_s ? u".wav"_s : u".bmp"_s;
        writeTestFile(path, QByteArray("x"));
        f.seam.nextFiles << path;
        box = control == u"sound"_s ? o.txtSelectSound[FrmOption::kSndStep2] : o.txtSelectPanel[1];
        // Both lambdas are wrapped in std::function because each has a type of its own and the
        // conditional operator needs a common one.
        choose = control == u"sound"_s
                     ? std::function<void()>([&o] { o.cmdSelectSound_Click(FrmOption::kSndStep2); })
                     : std::function<void()>([&o] { o.Command6_Click(1); });
    }
    box->setText(before);
    choose();
    if (refused.isEmpty()) {
        // value(0) yields an empty entry when there is no message, so building the failure text
        // cannot reach past the list.
        QVERIFY2(f.seam.messages.isEmpty(), qPrintable(f.seam.messages.value(0).text));
        QCOMPARE(box->text(), path);
        QCOMPARE(fromCp932(toCp932(path)), path); // what the settings file gives back
        return;
    }
    QCOMPARE(box->text(), before);
    // A failing QCOMPARE leaves the test, so entry 0 exists in the lines below.
    QCOMPARE(f.seam.messages.size(), 1);
    QCOMPARE(f.seam.messages[0].title, u"パスの選択"_s);
    QVERIFY2(f.seam.messages[0].text.contains(u"「"_s + refused + u"」"_s),
             qPrintable(f.seam.messages[0].text));
    QVERIFY(f.seam.messages[0].text.contains(path));
    if (control == u"plugin"_s)
        QCOMPARE(o.List1->count(), 0); // nothing of the refused plug-in was read
}

// The same for a path typed into a box: when the typing ends, one the
// settings file cannot hold is taken back to the text before the typing.
void TstOptions::typedPathsTheSettingsCannotHoldAreTakenBack() {
    PanelFixture f;
    FrmOption &o = frmOption();
    // One box of each kind: folder, panel, sound and plug-in.
    const QList<QLineEdit *> boxes{o.Text2[FrmOption::kFareFolder], o.txtSelectPanel[2],
                                   o.txtSelectSound[FrmOption::kSndReset], o.txtSeiriPlgDir};
    for (QLineEdit *box : boxes) {
        // Plays a user's typing without real keyboard focus. FocusIn comes first, while the box
        // still holds the old text; the insertion then replaces the selected text, and
        // editingFinished is sent by hand to start the check.
        auto type = [box](const QString &text) {
            QFocusEvent in(QEvent::FocusIn);
            QApplication::sendEvent(box, &in);
            box->selectAll();
            box->insert(text);
            emit box->editingFinished();
        };
        box->setText(u"/data/before"_s);
        // Messages pile up over the four boxes, so the count is taken afresh for each. It must
        // rise by one for the refused path and stay there for the accepted one.
        const qsizetype shown = f.seam.messages.size();
        type(u"/data/München"_s);
        QCOMPARE(box->text(), u"/data/before"_s);
        QCOMPARE(f.seam.messages.size(), shown + 1);
        QVERIFY(f.seam.messages.last().text.contains(u"「ü」"_s));
        QVERIFY(f.seam.messages.last().text.contains(u"/data/München"_s));
        type(u"/data/運賃～データ"_s);
        QCOMPARE(box->text(), u"/data/運賃～データ"_s);
        QCOMPARE(f.seam.messages.size(), shown + 1);
    }
}

// The options change when the dialog hands back different values, and only
// then; a change made while the dialog is hidden is shown by it, with the
// dialog's own rules (one chosen button per group).
void TstOptions::optionsAndDialogAgree() {
    PanelFixture f;
    FrmOption &o = frmOption();
    int changes = 0;
    QObject::connect(&appOptions(), &OptionsModel::changed, &o, [&changes] { ++changes; });
    // Closing the dialog untouched stores equal values, so no change is reported.
    o.Command4_Click();
    QCOMPARE(changes, 0);
    o.txtSelectSound[FrmOption::kSndTape2]->setText(QStringLiteral("two.wav"));
    QCOMPARE(appOptions().record().SoundInfo.SndTape2, QString()); // not before the dialog closes
    o.Command4_Click();
    QCOMPARE(changes, 1);
    QCOMPARE(appOptions().record().SoundInfo.SndTape2, QStringLiteral("two.wav"));

    appOptions().edit([](SettingsRecord &r) {
        r.PanelInfo.PanelEach = -1; // PanelAuto stays -1 here
        r.DegitInfo.InfoColOn = 1;
        r.SoundInfo.StepColumn = 99;
    });
    QCOMPARE(o.Option3[FrmOption::kPanelEach]->value(), int16_t(-1));
    // The record briefly has both panel choices at -1. The dialog lets the newly set PanelEach
    // win, and its correction goes back into the record, where PanelAuto is 0 below.
    QCOMPARE(o.Option3[FrmOption::kPanelAuto]->value(), int16_t(0));
    QVERIFY(o.Frame6[0]->isEnabled());
    QVERIFY(o.Combo4[FrmOption::kInfoColumnNo]->isEnabled());
    // StepColumn is an index: 99 selects the entry that reads "100".
    QCOMPARE(o.Combo1->listIndex(), 99);
    QCOMPARE(appOptions().record().PanelInfo.PanelAuto, int16_t(0));
    // Both sides end up equal, including the button that the dialog cleared by itself.
    QVERIFY(sameOptions(o.storeOptions(), appOptions().record()));
}

// QTEST_MAIN sets up the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstOptions)
#include "tst_options.moc"
