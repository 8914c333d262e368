#include "app/frmctl.h"

#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "media/mtape.h"
#include "media/sndapi.h"
#include "media/speechengine.h"
#include "platform/resourcelib.h"
#include "platform/seam.h"
#include "platform/stddialogs.h"
#include "platform/twips.h"
#include "route/routesession.h"
#include "settings/frmoption.h"
#include "ticket/companychoice.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QShortcut>

namespace k73 {
namespace {

constexpr int kPx = kTwipsPerPixel;

QFont panelFont(int pixels = 12) {
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPixelSize(pixels);
    return f;
}

// A rounded-rectangle region from (x1, y1) to (x2, y2) with a 2 x 2 corner
// ellipse: the rectangle less its four corner pixels, as the platform's
// rounded regions exclude the right and bottom edges.
QRegion roundedRegion(int x1, int y1, int x2, int y2) {
    QRegion r(x1, y1, x2 - x1, y2 - y1);
    r -= QRegion(x1, y1, 1, 1);
    r -= QRegion(x2 - 1, y1, 1, 1);
    r -= QRegion(x1, y2 - 1, 1, 1);
    r -= QRegion(x2 - 1, y2 - 1, 1, 1);
    return r;
}

// One digit of the route or section: a column of the items "0" to "9", the
// chosen one lit. A change made with the keyboard (arrow keys, Home, End, a
// typed digit) is reported like a click.
class DigitList : public QListWidget {
  public:
    using QListWidget::QListWidget;
    std::function<void()> onKeyChange;

  protected:
    void keyPressEvent(QKeyEvent *event) override {
        const int before = currentRow();
        const bool selectedBefore = currentItem() && currentItem()->isSelected();
        QListWidget::keyPressEvent(event);
        const bool selected = currentItem() && currentItem()->isSelected();
        if ((currentRow() != before || selected != selectedBefore) && onKeyChange)
            onKeyChange();
    }
};

DigitList *digitList(QWidget *parent) {
    auto *l = new DigitList(parent);
    for (int d = 0; d <= 9; ++d) {
        auto *item = new QListWidgetItem(QString::number(d), l);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(12, 12));
    }
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setFrameShape(QFrame::NoFrame);
    l->setUniformItemSizes(true);
    l->setSpacing(0);
    l->setFont(panelFont(11));
    // The look comes from the list panel's style sheet (one sheet for all eight).
    return l;
}

bool isPlainSpaceOrEnter(const QKeyEvent *key) {
    const int k = key->key();
    return (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isMoveKey(int k) {
    switch (k) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

// The keys a focused control uses itself, which the panel's keys leave to it:
// Space and Enter on a button or check box (press, toggle); on a list box
// (open or closed) Space and Enter (open, choose), its move keys and a typed
// character (it looks for the entry starting with it); on a scroll bar its
// move keys; on a text box Enter and whatever it edits with. The digit lists
// of the entry panel are not among them: they keep the panel's keys.
bool controlKeepsKey(QObject *control, const QKeyEvent *key) {
    if (qobject_cast<QAbstractButton *>(control))
        return isPlainSpaceOrEnter(key);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int k = key->key();
    if (qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractItemView *>(control))
        return isPlainSpaceOrEnter(key) || (isMoveKey(k) && k != Qt::Key_Left && k != Qt::Key_Right) ||
               (!key->text().isEmpty() && key->text().at(0).isPrint());
    if (qobject_cast<QAbstractSlider *>(control))
        return isMoveKey(k);
    if (qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractSpinBox *>(control))
        return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Backspace || isMoveKey(k) ||
               (!key->text().isEmpty() && key->text().at(0).isPrint());
    return false;
}

} // namespace

void PanelFrame::mouseDoubleClickEvent(QMouseEvent *event) {
    // A double click anywhere on the panel switches it, except on a list,
    // where it picks a digit: what reaches the panel from its captions,
    // read-outs and frames (which take no clicks) counts as the panel's own.
    // Buttons take their double clicks themselves.
    bool onList = false;
    for (QWidget *w = childAt(event->position().toPoint()); w && w != this; w = w->parentWidget())
        onList = onList || qobject_cast<QAbstractItemView *>(w) != nullptr;
    if (!onList)
        emit dblClick();
    QFrame::mouseDoubleClickEvent(event);
}

PreviewPane::PreviewPane(QWidget *parent) : QWidget(parent) {}

void PreviewPane::clearToWhite() {
    if (image_.size() != size())
        image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::white);
    update();
}

void PreviewPane::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!image_.isNull())
        p.drawImage(0, 0, image_);
}

void PreviewPane::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton)
        emit rightClicked(event->globalPosition().toPoint());
}

void PreviewPane::resizeEvent(QResizeEvent *) {
    QImage next(size(), QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!image_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = next;
}

FrmCtl::FrmCtl(QWidget *parent) : QDialog(parent, fixedWindowFlags()) {
    setWindowTitle(QStringLiteral("集中操作盤"));
    setFont(panelFont());
    setFixedSize(kClientWidth, kClientHeight);

    buildEntryPanels();

    Check1 = new CheckBox(QStringLiteral("表示消去"), this);
    Check1->setGeometry(142, 5, 85, 25);
    Check1->setEnabled(false);
    connect(Check1, &CheckBox::vbClick, this, &FrmCtl::Check1_Click);

    // The captions are shown on two lines to fit the narrow buttons.
    Command2[kStepBack] = new PushButton(QStringLiteral("データ戻し"), QStringLiteral("データ\n戻し"), this);
    Command2[kStepBack]->setGeometry(138, 33, 43, 50);
    Command2[kStepNext] = new PushButton(QStringLiteral("データ送り"), QStringLiteral("データ\n送り"), this);
    Command2[kStepNext]->setGeometry(182, 33, 46, 50);
    for (int i = 0; i < 2; ++i) {
        Command2[static_cast<size_t>(i)]->setEnabled(false);
        connect(Command2[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { StepStop(static_cast<int16_t>(i)); });
    }

    grpM_Tape = new QGroupBox(QStringLiteral("音合使用不可"), this);
    grpM_Tape->setGeometry(139, 84, 86, 85);
    // One style sheet for the group and its two green buttons: each sheet of
    // its own is parsed and matched again for its widget when it is polished.
    grpM_Tape->setStyleSheet(QStringLiteral("QGroupBox { background: #c0c0c0; border: 1px solid #808080; "
                                            "margin-top: 6px; }"
                                            "QGroupBox::title { color: #ffff00; subcontrol-origin: margin; "
                                            "left: 4px; background: #808080; }"
                                            "QPushButton#tapeStep { background: #4fa04f; color: white; }"
                                            "QPushButton#tapeStep:disabled { background: #8fb08f; "
                                            "color: #d0d0d0; }"));
    grpM_Tape->setEnabled(false);
    cmdTapeBack = new QPushButton(QStringLiteral("戻し"), grpM_Tape);
    cmdTapeBack->setGeometry(5, 15, 39, 46);
    cmdTapeBack->setObjectName(QStringLiteral("tapeStep"));
    cmdTapeNext = new QPushButton(QStringLiteral("送り"), grpM_Tape);
    cmdTapeNext->setGeometry(44, 15, 38, 46);
    cmdTapeNext->setObjectName(QStringLiteral("tapeStep"));
    cmdTapeStop = new QPushButton(QStringLiteral("■"), grpM_Tape);
    cmdTapeStop->setGeometry(5, 62, 39, 20);
    cmdTapeSet = new QPushButton(QStringLiteral("調整"), grpM_Tape);
    cmdTapeSet->setGeometry(44, 62, 38, 20);
    for (QPushButton *b : {cmdTapeBack, cmdTapeNext, cmdTapeStop, cmdTapeSet})
        b->setEnabled(false);
    connect(cmdTapeNext, &QPushButton::clicked, this, &FrmCtl::cmdTapeNext_Click);
    connect(cmdTapeBack, &QPushButton::clicked, this, &FrmCtl::cmdTapeBack_Click);
    connect(cmdTapeStop, &QPushButton::clicked, this, &FrmCtl::cmdTapeStop_Click);
    connect(cmdTapeSet, &QPushButton::clicked, this, &FrmCtl::cmdTapeSet_Click);

    Frame2 = new QGroupBox(QStringLiteral("バックライト"), this);
    Frame2->setGeometry(231, 4, 113, 48);
    static const char *lights[3] = {"OFF", "ON1", "ON2"};
    static const int lightLefts[3] = {5, 41, 76};
    for (int i = 0; i < 3; ++i) {
        auto *o = new OptionButton(QString::fromLatin1(lights[i]), Frame2);
        o->setGeometry(lightLefts[i], 22, 34, 22);
        Option4[static_cast<size_t>(i)] = o;
        connect(o, &QAbstractButton::clicked, this, [this, i] { Option4_Click(i); });
    }
    Option4[kBacklightOff]->setValue(-1);
    // The captions fit 34 pixels beside a small indicator, with room before
    // the next choice.
    Frame2->setStyleSheet(QStringLiteral("QRadioButton { spacing: 2px; font-size: 10px; }"
                                         "QRadioButton::indicator { width: 9px; height: 9px; }"));

    Frame6 = new QGroupBox(this);
    Frame6->setGeometry(230, 52, 115, 94);
    Label3[kScrollSpeed] = new QLabel(QStringLiteral("ｽｸﾛｰﾙ速度"), Frame6);
    Label3[kScrollSpeed]->setGeometry(4, 10, 65, 14);
    HScroll1[kScrollSpeed] = new HScrollBar(Frame6);
    HScroll1[kScrollSpeed]->setGeometry(8, 27, 96, 12);
    HScroll1[kScrollSpeed]->setRange(1, 2000);
    HScroll1[kScrollSpeed]->setValue(1);
    Label1[kScrollSpeed] = new QLabel(QStringLiteral("1"), Frame6);
    Label1[kScrollSpeed]->setGeometry(70, 9, 38, 16);
    Label3[kScrollWait] = new QLabel(QStringLiteral("ｽｸﾛｰﾙ間隔"), Frame6);
    Label3[kScrollWait]->setGeometry(4, 43, 64, 14);
    HScroll1[kScrollWait] = new HScrollBar(Frame6);
    HScroll1[kScrollWait]->setGeometry(9, 60, 94, 12);
    HScroll1[kScrollWait]->setRange(0, 3000);
    HScroll1[kScrollWait]->setValue(0);
    Label1[kScrollWait] = new QLabel(QStringLiteral("0"), Frame6);
    Label1[kScrollWait]->setGeometry(70, 41, 38, 16);
    for (int i = 0; i < 2; ++i) {
        Label1[static_cast<size_t>(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(HScroll1[static_cast<size_t>(i)], &QScrollBar::valueChanged, this,
                [this, i](int) { HScroll1_Change(i); });
    }
    Check2 = new CheckBox(QStringLiteral("深夜料金"), Frame6);
    Check2->setGeometry(7, 75, 101, 18);
    // The late-night fare is the route session's switch: it follows the box
    // however the box is set (a click, the settings), and shows at the next
    // refresh. The panel starts with it off, the backlight OFF and the
    // display not cleared.
    connect(Check2, &QCheckBox::stateChanged, this,
            [this] { routeSession().setLateNight(Check2->value() == 1); });
    routeSession().setSwitches(false, static_cast<int>(kBacklightOff), false);

    Command4 = new QPushButton(QStringLiteral("設定..."), this);
    Command4->setGeometry(230, 150, 56, 20);
    connect(Command4, &QPushButton::clicked, this, &FrmCtl::Command4_Click);
    Command8 = new QPushButton(QStringLiteral("ﾊﾞｰｼﾞｮﾝ"), this);
    Command8->setGeometry(286, 150, 58, 20);
    connect(Command8, &QPushButton::clicked, this, &FrmCtl::Command8_Click);

    Check4 = new CheckBox(QStringLiteral(">>"), this);
    Check4->setGeometry(329, 3, 22, 20);
    Check4->setToolTip(QStringLiteral("整理券プレビューを開きます"));
    // A check box drawn as a small push button, sunken while the pane is open.
    Check4->setPushLike(true);
    connect(Check4, &CheckBox::vbClick, this, &FrmCtl::Check4_Click);

    Label4 = new QLabel(QStringLiteral("整理券プレビュー"), this);
    Label4->setGeometry(358, 9, 90, 15);
    picSeirikenPrev = new PreviewPane(this);
    picSeirikenPrev->setGeometry(361, 26, 3300 / kPx, 1395 / kPx);
    picSeirikenPrev->clearToWhite();
    Combo1 = new ComboList(this);
    Combo1->setGeometry(362, 144, 200, 20);
    // The company starts unchosen; a choice is kept per user for its ticket
    // description, and Delete goes back to none.
    letCompanyListClear(Combo1);
    connect(Combo1, &QComboBox::activated, this, [this] { rememberListChoice(Combo1); });
    MnuHide = new QMenu(this);
    MnuHideCopy = MnuHide->addAction(QStringLiteral("コピー(&C)"));
    connect(MnuHideCopy, &QAction::triggered, this, &FrmCtl::MnuHideCopy_Click);
    connect(picSeirikenPrev, &PreviewPane::rightClicked, this,
            [this](const QPoint &at) { MnuHide->popup(at); });

    buildKeyboard();

    endProgram = [this] { QCoreApplication::exit(exitStatus_); };
}

FrmCtl::~FrmCtl() {
    setTapeGroupSwitch({});
}

void FrmCtl::buildEntryPanels() {
    // List panel.
    // Its contents are made when it first comes to the front or its digits
    // are read (buildDigitLists): behind the keypad at start, they are not
    // part of the first picture.
    auto *lists = new PanelFrame(this);
    lists->setGeometry(2, -4, 133, 175);
    lists->setAutoFillBackground(true);
    // One style sheet for the panel and all it holds (the captions are its
    // only labels): a sheet of a widget's own is parsed and matched again for
    // that widget when it is polished.
    lists->setStyleSheet(
        QStringLiteral("PanelFrame { background: black; }"
                       "QLabel { color: white; background: black; }"
                       "QListWidget { background: rgb(24,24,24); color: rgb(200,200,200); }"
                       "QListWidget::item { padding: 0px; }"
                       "QListWidget::item:selected { background: rgb(255,128,0); color: black; }"));
    // Made now, first of the panel's buttons: the dialog's default button, as
    // it would be with the lists made before it.
    Command1[kEntryLists] = new QPushButton(QStringLiteral("リセット"), lists);
    Command1[kEntryLists]->setGeometry(14, 158, 106, 16);
    Frame1[kEntryLists] = lists;

    // Keypad panel.
    auto *keys = new PanelFrame(this);
    keys->setGeometry(2, -4, 133, 175);
    keys->setAutoFillBackground(true);
    // One style sheet for the keypad panel, its readout and its keys, for the
    // same reason as the list panel's.
    keys->setStyleSheet(
        QStringLiteral("PanelFrame { background: black; }"
                       "QFrame#readoutFrame { background: black; border: 1px solid #606060; }"
                       "QLabel#readout { color: rgb(255,128,0); background: black; border: none; }"
                       "QPushButton#digitKey { background: rgb(224,224,224); border: 1px solid #555; }"
                       "QPushButton#digitKey:pressed { background: rgb(180,180,180); }"
                       "QPushButton#targetKey { background: yellow; border: 1px solid #555; }"
                       "QPushButton#targetKey:pressed { background: rgb(200,200,0); }"
                       // Locked with the rest of the keypad, they no longer shine.
                       "QPushButton#targetKey:disabled { background: rgb(214,214,184); color: #8a8a8a; }"));
    Label9 = new QFrame(keys);
    Label9->setGeometry(8, 10, 117, 26);
    Label9->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label9->setObjectName(QStringLiteral("readoutFrame"));
    QFont readout(QStringLiteral("IPAGothic"));
    readout.setPixelSize(19); // 14.25 points
    Label2[kRouteText] = new QLabel(keys);
    Label2[kRouteText]->setGeometry(10, 13, 62, 20);
    Label2[1] = new QLabel(QStringLiteral("-"), keys);
    Label2[1]->setGeometry(72, 13, 12, 20);
    Label2[kSectionText] = new QLabel(keys);
    Label2[kSectionText]->setGeometry(84, 13, 38, 20);
    for (QLabel *l : Label2) {
        l->setFont(readout);
        l->setObjectName(QStringLiteral("readout"));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    Label2[1]->setAlignment(Qt::AlignCenter);
    // Rows from the top: 7 8 9 / 4 5 6 / 1 2 3 / 0 系統 区間.
    static const int layout[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {0, 10, 11}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int k = layout[r][c];
            QString caption =
                k < 10 ? QString::number(k) : (k == 10 ? QStringLiteral("系統") : QStringLiteral("区間"));
            auto *b = new QPushButton(caption, keys);
            b->setGeometry(18 + c * 34, 40 + r * 27, 30, 26);
            b->setFocusPolicy(Qt::NoFocus);
            b->setObjectName(k < 10 ? QStringLiteral("digitKey") : QStringLiteral("targetKey"));
            connect(b, &QPushButton::clicked, this, [this, k] { CommandButton1_Click(k); });
            CommandButton1[static_cast<size_t>(k)] = b;
        }
    }
    Command1[kEntryKeypad] = new QPushButton(QStringLiteral("リセット"), keys);
    Command1[kEntryKeypad]->setGeometry(14, 150, 106, 21);
    Frame1[kEntryKeypad] = keys;

    for (int i = 0; i < 2; ++i) {
        connect(Frame1[static_cast<size_t>(i)], &PanelFrame::dblClick, this,
                [this, i] { Frame1_DblClick(i); });
        connect(Command1[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { RouteReset(i); });
    }
    // The keypad is in front at start; the panel behind is hidden, so that
    // neither focus nor keys reach its controls.
    Frame1[kEntryKeypad]->raise();
    Frame1[kEntryLists]->hide();
}

void FrmCtl::buildDigitLists() {
    if (List2[0])
        return;
    // The controls made now come last in the window's tab order, and the
    // window's first focus would go past them: they are moved before the
    // first control of the panel, where they were when they were made with it.
    QWidget *firstBefore = nextInFocusChain();
    while (firstBefore != this && firstBefore->focusPolicy() == Qt::NoFocus)
        firstBefore = firstBefore->nextInFocusChain();
    QWidget *panel = Frame1[kEntryLists];
    // One digit column at left, width pixels wide; a click or a key change on
    // it calls click(index).
    auto column = [this, panel](QListWidget *&slot, int left, int width, void (FrmCtl::*click)(int),
                                int index) {
        DigitList *l = digitList(panel);
        slot = l;
        l->setGeometry(left, 36, width, 120);
        connect(l, &QListWidget::itemClicked, this, [this, click, index] { (this->*click)(index); });
        l->onKeyChange = [this, click, index] { (this->*click)(index); };
    };
    auto *title = new QLabel(QStringLiteral("系統設定"), panel);
    title->setGeometry(6, 6, 120, 14);
    // Five route digits and three section digits side by side, each a column
    // of 0 to 9.
    auto *routeCap = new QLabel(QStringLiteral("系　統"), panel);
    routeCap->setGeometry(4, 22, 79, 12);
    routeCap->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < 5; ++i)
        column(List2[static_cast<size_t>(i)], 4 + i * 16, 15, &FrmCtl::List2_Click, i);
    auto *secCap = new QLabel(QStringLiteral("区間"), panel);
    secCap->setGeometry(88, 22, 44, 12);
    secCap->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < 3; ++i)
        column(List3[static_cast<size_t>(i)], 88 + i * 15, 14, &FrmCtl::List3_Click, i);
    std::vector<QWidget *> made(List2.begin(), List2.end());
    made.insert(made.end(), List3.begin(), List3.end());
    // Qt moves the second widget behind the first, skipping what takes no
    // focus; the window itself takes none, so the block goes behind the first
    // control, and then that control behind the block.
    QWidget *previous = firstBefore;
    for (QWidget *w : made) {
        setTabOrder(previous, w);
        previous = w;
    }
    setTabOrder(previous, firstBefore);
}

void FrmCtl::buildKeyboard() {
    // The panel's keys work while the panel has focus. Captions stay as they
    // are; the tool tips name the keys.
    auto bind = [this](std::initializer_list<QKeySequence> keys, auto action) {
        std::vector<QShortcut *> made;
        for (const QKeySequence &k : keys) {
            auto *s = new QShortcut(k, this);
            s->setContext(Qt::WindowShortcut);
            connect(s, &QShortcut::activated, this, [this, action] {
                if (isEnabled())
                    action();
            });
            made.push_back(s);
        }
        return made;
    };
    auto press = [](QPushButton *button) {
        return [button] {
            if (button->isEnabled())
                button->click();
        };
    };
    // Digits, "系統" and "区間" belong to the keypad: their keys are off while
    // the digit lists are in front, where a typed digit chooses that digit in
    // the focused list.
    for (int k = 0; k <= 9; ++k) {
        QPushButton *b = CommandButton1[static_cast<size_t>(k)];
        for (QShortcut *s : bind({QKeySequence(Qt::Key_0 + k)}, press(b)))
            keypadKeys_.push_back(s);
        b->setToolTip(QStringLiteral("キー: %1").arg(k));
    }
    for (QShortcut *s : bind({QKeySequence(Qt::Key_R)}, press(CommandButton1[kKeyRoute])))
        keypadKeys_.push_back(s);
    CommandButton1[kKeyRoute]->setToolTip(QStringLiteral("キー: R"));
    for (QShortcut *s : bind({QKeySequence(Qt::Key_S)}, press(CommandButton1[kKeySection])))
        keypadKeys_.push_back(s);
    CommandButton1[kKeySection]->setToolTip(QStringLiteral("キー: S"));
    // Enter resets from the panel in front.
    bind({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
         [this, press] { press(Command1[static_cast<size_t>(FrontPanel)])(); });
    for (QPushButton *b : Command1)
        b->setToolTip(QStringLiteral("キー: Enter"));
    bind({QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Space)}, press(Command2[kStepNext]));
    Command2[kStepNext]->setToolTip(QStringLiteral("キー: → / Space"));
    bind({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Backspace)}, press(Command2[kStepBack]));
    Command2[kStepBack]->setToolTip(QStringLiteral("キー: ← / BackSpace"));
    bind({QKeySequence(Qt::Key_N)}, press(cmdTapeNext));
    cmdTapeNext->setToolTip(QStringLiteral("キー: N"));
    bind({QKeySequence(Qt::Key_B)}, press(cmdTapeBack));
    cmdTapeBack->setToolTip(QStringLiteral("キー: B"));
    bind({QKeySequence(Qt::Key_Period)}, press(cmdTapeStop));
    cmdTapeStop->setToolTip(QStringLiteral("キー: ."));
    bind({QKeySequence(Qt::Key_V)}, press(cmdTapeSet));
    cmdTapeSet->setToolTip(QStringLiteral("キー: V"));

    // A focused control keeps the keys it uses itself (controlKeepsKey):
    // buttons and check boxes, the company list and its open list, the
    // scroll bars, text boxes claim them before the panel's shortcuts see
    // them.
    for (QAbstractButton *b : findChildren<QAbstractButton *>())
        b->installEventFilter(this);
    for (QComboBox *c : findChildren<QComboBox *>()) {
        c->installEventFilter(this);
        c->view()->installEventFilter(this);
    }
    for (QAbstractSlider *s : findChildren<QAbstractSlider *>())
        s->installEventFilter(this);
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->installEventFilter(this);
    updateKeypadKeys();
}

bool FrmCtl::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride && watched != this &&
        controlKeepsKey(watched, static_cast<QKeyEvent *>(event))) {
        event->accept();
        // The open company list chooses its entry on this very event.
        return !qobject_cast<QAbstractItemView *>(watched);
    }
    return QDialog::eventFilter(watched, event);
}

void FrmCtl::keyPressEvent(QKeyEvent *event) {
    // What reaches the panel itself was left by the focused control: Enter on
    // a check box or an option button, Escape anywhere. Neither presses a
    // button of the panel (a dialog would press its default button or close).
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void FrmCtl::updateKeypadKeys() {
    for (QShortcut *s : keypadKeys_)
        s->setEnabled(FrontPanel == 1);
}

void FrmCtl::Form_Load() {
    form1().setWindowTitle(QStringLiteral("ケルノア - 型番:") + modelCode());
    for (QPushButton *b : CommandButton1)
        b->setMask(roundedRegion(2, 2, 28, 25));
    // Loading a route's announcements switches the speech group: on (with its
    // four buttons) after a good load while speech works, off after a failure.
    setTapeGroupSwitch([this](bool on) { switchTapeGroup(on); });
    InitTape();
}

void FrmCtl::Frame1_DblClick(int index) {
    if (index != 0 && index != 1)
        return;
    EntryPanel = static_cast<int16_t>(index);
    if (index == kEntryKeypad)
        buildDigitLists();
    Frame1[static_cast<size_t>(index)]->lower();
    FrontPanel = 1 - index;
    Frame1[static_cast<size_t>(FrontPanel)]->show();
    Frame1[static_cast<size_t>(index)]->hide();
    updateKeypadKeys();
}

void FrmCtl::HScroll1_Change(int index) {
    Label1[static_cast<size_t>(index)]->setText(
        QString::number(HScroll1[static_cast<size_t>(index)]->value()));
    ChimeiCtl_B *c = form1().ChimeiCtl;
    c->setSpeed(static_cast<int16_t>(HScroll1[kScrollSpeed]->value()));
    c->setScrollStartWait(HScroll1[kScrollWait]->value());
}

void FrmCtl::applyPanelWidth() {
    const int twips = Check4->value() != 0 ? kOpenWidthTwips : kFoldedWidthTwips;
    // The width in twips is the window's outer width; the frame takes about
    // six pixels of it on the reference display.
    const int client = twips == kFoldedWidthTwips ? kClientWidth : twips / kPx - 6;
    setFixedSize(client, kClientHeight);
    // Unfolded, the panel is wider than where start-up put it (the screen's
    // bottom-right corner): move it left so that it stays on its screen.
    // Folded again, it goes back where it stood, unless the operator moved
    // it meanwhile.
    if (Check4->value() != 0 && isVisible()) {
        foldedPlace_ = pos();
        const QScreen *s = screen();
        const QRect area = s ? s->geometry() : QRect();
        const QRect outer = frameGeometry();
        if (area.isValid() && outer.right() > area.right())
            move(x() - std::min(outer.right() - area.right(), outer.left() - area.left()), y());
        unfoldedPlace_ = pos();
    } else if (Check4->value() == 0 && foldedPlace_) {
        // A window manager may settle the window a pixel or two off where it
        // was asked to go; only a move farther than that is the operator's.
        if ((pos() - *unfoldedPlace_).manhattanLength() <= 2)
            move(*foldedPlace_);
        foldedPlace_.reset();
    }
}

void FrmCtl::setPreviewSizeTwips(int widthTwips, int heightTwips) {
    QWidget *pane = picSeirikenPrev;
    pane->resize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    const int below = std::max(144, pane->y() + pane->height() + 2);
    Combo1->move(Combo1->x(), std::min(below, kClientHeight - Combo1->height() - 2));
}

void FrmCtl::Check4_Click() {
    if (Check4->value() != 0) {
        Check4->setText(QStringLiteral("<<"));
        Check4->setToolTip(QStringLiteral("整理券プレビューを隠します"));
    } else {
        Check4->setText(QStringLiteral(">>"));
        Check4->setToolTip(QStringLiteral("整理券プレビューを開きます"));
    }
    applyPanelWidth();
}

void FrmCtl::Command4_Click() {
    form1().setEnabled(false);
    setEnabled(false);
    placeOptionsDialog();
    seam().modalDialog(&frmOption());
    form1().setEnabled(true);
    setEnabled(true);
    ChimeiCtl_B *c = form1().ChimeiCtl;
    c->SetChimei(QString());
    c->SetChimei(currentStopName());
}

void FrmCtl::placeOptionsDialog() {
    // The dialog opens at the same place every time: centred on the panel's
    // screen. Before its first showing its frame is not known yet, and the
    // window manager puts the frame around the window where it is asked to
    // go; the frame's size is then taken from the panel's (the same window
    // manager draws both) so that the frame, not the window, lands there.
    FrmOption &o = frmOption();
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const bool framed = o.frameGeometry().size() != o.size();
    const QRect frame = framed ? o.frameGeometry() : QRect(QPoint(), o.size());
    const QMargins margins = framed ? QMargins()
                                    : QMargins(geometry().left() - frameGeometry().left(),
                                               geometry().top() - frameGeometry().top(),
                                               frameGeometry().right() - geometry().right(),
                                               frameGeometry().bottom() - geometry().bottom());
    const QSize outer = frame.size().grownBy(margins);
    const QPoint corner(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                        area.top() + std::max(0, (area.height() - outer.height()) / 2));
    o.move(corner + QPoint(margins.left(), margins.top()));
}

QString creditYears(int first, int current) {
    return current > first ? QStringLiteral("%1-%2").arg(first).arg(current) : QString::number(first);
}

QString FrmCtl::versionText() {
    const int year = seam().now().date().year();
    return QStringLiteral("型番：%1\r\n").arg(modelCode()) +
           QStringLiteral("バージョン：%1.%2.%3\r\n")
               .arg(kVersionMajor)
               .arg(kVersionMinor)
               .arg(kVersionPatch) +
           QStringLiteral("\r\n") + QStringLiteral("配布：K73 運賃表示器シミュレーター プロジェクト\r\n") +
           QStringLiteral("開発：K73 開発チーム %1\r\n").arg(creditYears(kFirstYear, year));
}

void FrmCtl::Command8_Click() {
    form1().setEnabled(false);
    Call_dlg110(this, 1, versionText());
    form1().setEnabled(true);
}

void FrmCtl::MnuHideCopy_Click() {
    seam().setClipboardImage(picSeirikenPrev->image());
}

bool FrmCtl::ConfirmExit() {
    MsgAnswer a =
        seam().messageBox(this, {QStringLiteral("ケルノアを終了しますか？"),
                                 QStringLiteral("ケルノアの終了確認"), MsgButtons::YesNo, MsgIcon::Question});
    if (a != MsgAnswer::Yes)
        return false;
    ShutDown();
    return true;
}

void FrmCtl::ShutDown(ExitCause cause) {
    if (shutDown_)
        return;
    shutDown_ = true;
    form1().ChimeiCtl->SetChimei(QString());
    SndCloseAll();
    ReleaseTape();
    if (saveSettings && !saveSettings(cause == ExitCause::Outside))
        exitStatus_ = 1;
    if (endProgram)
        endProgram();
}

void FrmCtl::closeEvent(QCloseEvent *event) {
    // Once the program ends (a signal, the session's end) windows close
    // without a question.
    if (shutDown_ || ConfirmExit())
        event->accept();
    else
        event->ignore();
}

void FrmCtl::reject() {
    // Escape would close a dialog window; on the panel it does nothing. The
    // panel closes only through a close request, which asks first.
}

double FrmCtl::leftTwips() const {
    return pixelsToTwips(x());
}
double FrmCtl::topTwips() const {
    return pixelsToTwips(y());
}
void FrmCtl::setLeftTwips(double twips) {
    move(twipsToPixels(twips), y());
}
void FrmCtl::setTopTwips(double twips) {
    move(x(), twipsToPixels(twips));
}

} // namespace k73
