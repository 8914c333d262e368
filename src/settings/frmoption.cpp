/*
 * Builds the options dialog, six pages in one fixed frame with a button for each, and carries its
 * settings between the controls and a SettingsRecord. The constructor creates the controls,
 * Form_Load fills the numbered lists, and loadOptions then selects entries in them, so the calls
 * belong in that order. storeOptions reads the same controls back into a record. OK, the window's
 * close button and reject all end in Command4_Click, which emits the stored record and hides the
 * dialog. Paths chosen or typed pass a check that the settings file's code page can hold them. The
 * colour buttons share one set of custom colours, which is loaded and stored with the record.
 */
#include "settings/frmoption.h"

#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "platform/cp932.h"
#include "platform/resourcelib.h"
#include "platform/stddialogs.h"
#include "platform/twips.h"
#include "settings/settingsrecord.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace k73 {
namespace {

// Counts characters where the settings file counts bytes. A character takes at least one byte in
// code page 932, so a text the file can hold fits a box with this limit.
constexpr int kMaxTextLength = 65535;

// Sizes given in twips are divided by this in whole numbers, so a fraction of a pixel is dropped.
constexpr int kPx = kTwipsPerPixel;

// Builds the list the Windows file dialogs take: description and pattern, each closed by a zero
// character, and one more zero at the very end. One pair gives "Waveサウンド(*.wav)", 0, "*.wav", 0,
// 0. The zeros are added as QChar(0) because a zero inside a C string would end it.
QString filter(std::initializer_list<std::pair<const char *, const char *>> pairs) {
    QString f;
    for (const auto &[desc, pattern] : pairs) {
        f += QString::fromUtf8(desc) + QChar(0) + QString::fromUtf8(pattern) + QChar(0);
    }
    return f + QChar(0);
}

// A QButtonGroup is exclusive by default: choosing one button clears the others of its group only.
// Several independent choices can therefore share a page. The group belongs to owner, while the
// buttons keep their own parents.
QButtonGroup *group(QObject *owner, std::initializer_list<OptionButton *> buttons) {
    auto *g = new QButtonGroup(owner);
    for (OptionButton *b : buttons)
        g->addButton(b);
    return g;
}

QLabel *note(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QPushButton *smallButton(const QString &caption, QWidget *parent) {
    return new SmallButton(caption, parent);
}

// Dense pages use a slightly smaller type and tight rows so that everything
// fits the fixed page frame.
void makeDense(QWidget *page, QBoxLayout *layout) {
    // The font set on the page passes to its child widgets. The layout values are only a start:
    // buildPage4 calls this and then tightens them further.
    QFont small = page->font();
    small.setPixelSize(11);
    page->setFont(small);
    layout->setSpacing(3);
    layout->setContentsMargins(6, 2, 6, 4);
}

// A page button's caption as written below: full-width blanks push the text
// after them onto the next line, and '|' marks where a line may break between
// words. The caption itself has neither the marks nor those blanks' breaks.
QString pageButtonCaption(const QString &marked) {
    return QString(marked).remove(QLatin1Char('|'));
}

// The words of a marked caption, a forced line break as "\n".
QStringList pageButtonWords(const QString &marked) {
    QStringList words;
    const QStringList lines = marked.split(QChar(0x3000), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!words.isEmpty())
            words << QStringLiteral("\n");
        words << line.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }
    return words;
}

// Declared ahead because storablePath and TypedPathGuard call it, while its text stands below
// them.
void showUnstorablePath(QWidget *owner, const QString &path, const QString &lost);

// The settings file stores paths in code page 932. A path with a character
// that does not come back from it unchanged would be saved with "?" in its
// place and name no file at the next start, so it is refused when it is
// chosen, with a message naming the character.
bool storablePath(QWidget *owner, const QString &path) {
    const QString lost = firstCharLostInCp932(path);
    if (lost.isEmpty())
        return true;
    showUnstorablePath(owner, path, lost);
    return false;
}

// A path typed into a box: when the typing ends, a path the settings file
// cannot hold is taken back to the box's text before the typing (when the box
// got the focus) and the same message shown. The text is mended before the
// message opens, so the focus that the message takes finds nothing more to
// refuse.
class TypedPathGuard : public QObject {
  public:
    // The guard is a child of the box and is deleted with it, so guardTypedPath need not keep the
    // pointer. It watches the box's focus through an event filter and the end of typing through
    // editingFinished.
    TypedPathGuard(QWidget *owner, QLineEdit *box) : QObject(box), owner_(owner), box_(box) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::editingFinished, this, &TypedPathGuard::check);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Remembers the text at the moment the box gets the focus, which is what check() goes back
        // to. The event is only looked at and goes on to the box.
        if (watched == box_ && event->type() == QEvent::FocusIn)
            before_ = box_->text();
        return QObject::eventFilter(watched, event);
    }

  private:
    void check() {
        const QString typed = box_->text();
        const QString lost = firstCharLostInCp932(typed);
        if (lost.isEmpty())
            return;
        // The earlier text may itself hold such a character, for example when it was set by code
        // and not typed; the box is then emptied. setText does not emit editingFinished, so this
        // does not call check() again.
        box_->setText(firstCharLostInCp932(before_).isEmpty() ? before_ : QString());
        showUnstorablePath(owner_, typed, lost);
    }

    QWidget *owner_;
    QLineEdit *box_;
    QString before_;
};

void guardTypedPath(QWidget *owner, QLineEdit *box) {
    new TypedPathGuard(owner, box);
}

void showUnstorablePath(QWidget *owner, const QString &path, const QString &lost) {
    // Both values go into one arg call, which replaces the places in a single pass. With two calls
    // in a row, a "%2" inside the first value would be taken for a place of its own.
    seam().messageBox(
        owner, {QStringLiteral("このパスには設定ファイルに保存できない文字「%1」が含まれているため、"
                               "使用できません。\n\n%2\n\nこの文字を含まない名前のファイルやフォルダーを"
                               "選んでください。")
                    .arg(lost, path),
                QStringLiteral("パスの選択"), MsgButtons::Ok, MsgIcon::Warning});
}

} // namespace

// The position in this list is what loadOptions and storeOptions exchange as SeiriNumStyle, so
// reordering or inserting entries would change the meaning of stored settings. The first line
// reads "1,2,3... 12 （既定の表示）".
QStringList seiriNumStyleEntries() {
    struct Entry {
        const char *prefix;
        int last;
    };
    static const Entry entries[] = {
        {"1,2,3...", 12},           {"0,1,2...", 11},           {"「なし」、1,2...", 11},
        {"「なし」、2,3...", 12},   {"「無券」、1,2...", 11},   {"「無券」、2,3...", 12},
        {"「券なし」、1,2...", 11}, {"「券なし」、2,3...", 12}, {"「券無し」、1,2...", 11},
        {"「券無し」、2,3...", 12}, {"(無地)、1,2...", 11},     {"(無地)、2,3...", 12},
    };
    QStringList out;
    for (size_t i = 0; i < std::size(entries); ++i) {
        // The number is written as the platform writes a positive number, with
        // one leading blank where its sign would stand.
        QString text =
            QString::fromUtf8(entries[i].prefix) + QLatin1Char(' ') + QString::number(entries[i].last);
        if (i == 0)
            text += QStringLiteral(" （既定の表示）");
        out << text;
    }
    return out;
}

// Builds all pages at once and shows the first. The numbered lists are still empty afterwards;
// Form_Load fills them.
FrmOption::FrmOption(QWidget *parent) : QDialog(parent, fixedWindowFlags()) {
    setWindowTitle(QStringLiteral("オプション"));
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(9570 / kPx, 5610 / kPx);
    setModal(true);

    static const char *pageButtons[6] = {"運賃データと　放送用データ",
                                         "パネルと|整理券|番号表示",
                                         "デジタル|部品と|情報用数字",
                                         "停名の設定",
                                         "サウンド",
                                         "　　整理券　　　プレビュー"};
    static const char *pageCaptions[6] = {
        "運賃データと放送用データ",
        "パネルと整理券番号表示",
        "デジタル部品と情報用数字",
        "停名の設定",
        "サウンド（鳴らさなくてもいい項目にはファイル名を入れないで下さい）",
        "整理券プレビュー"};
    auto *pages = new QButtonGroup(this);
    // Button i, page frame i and the index handed to Option1_Click belong together. The lambda
    // takes i by value, since the loop variable is gone when the click comes.
    for (int i = 0; i < 6; ++i) {
        const QString marked = QString::fromUtf8(pageButtons[i]);
        auto *b = new OptionButton(pageButtonCaption(marked), this);
        b->setPushLike(true);
        // One button under the other, each a button height plus a gap of 2 pixels further down.
        // The display text set below is measured against the button's own text width, so the size
        // has to be set first.
        b->setGeometry(5, 5 + i * (833 / kPx + 2), 1250 / kPx, 833 / kPx);
        // Broken between words only, never inside one.
        b->setDisplayText(wordLines(pageButtonWords(marked), b->fontMetrics(), b->pushLikeTextWidth()));
        pages->addButton(b);
        Option1[static_cast<size_t>(i)] = b;
        connect(b, &OptionButton::vbClick, this, [this, i] { Option1_Click(i); });

        auto *f = new QGroupBox(QString::fromUtf8(pageCaptions[i]), this);
        f->setGeometry(1455 / kPx, 75 / kPx, 8000 / kPx, 5000 / kPx);
        f->setAutoFillBackground(true);
        Frame1[static_cast<size_t>(i)] = f;
    }
    buildPage0(Frame1[kPageFolders]);
    buildPage1(Frame1[kPagePanel]);
    buildPage2(Frame1[kPageDigits]);
    buildPage3(Frame1[kPageStopName]);
    buildPage4(Frame1[kPageSounds]);
    buildPage5(Frame1[kPageTicket]);

    Command4 = new QPushButton(QStringLiteral("OK"), this);
    Command4->setGeometry(width() - 110, height() - 30, 100, 24);
    connect(Command4, &QPushButton::clicked, this, &FrmOption::Command4_Click);

    // The folder and file boxes keep a text as loaded: the settings file holds
    // up to 65535 bytes per text, more than a line edit's default limit.
    // They are all paths: one typed in is checked as a chosen one is.
    for (QLineEdit *e : findChildren<QLineEdit *>()) {
        e->setMaxLength(kMaxTextLength);
        guardTypedPath(this, e);
    }

    Option1[0]->setValue(-1);
    // Called directly so that the first page is in front and the other five are hidden before the
    // dialog is first shown.
    Option1_Click(0);
}

FrmOption::~FrmOption() = default;

// Index 0 is the row for the fare data folder and 1 the row for the announcements. The same index
// picks the path box in Command3_Click and Command10_Click.
void FrmOption::buildPage0(QGroupBox *page) {
    auto *v = new QVBoxLayout(page);
    static const char *labels[2] = {"運賃データ(*.hy3)のあるフォルダー：",
                                    "放送用データ(*****Tp.csv)のあるフォルダー："};
    static const char *opens[2] = {"上記運賃データの場所をエクスプローラで開く",
                                   "上記放送用データの場所をエクスプローラで開く"};
    for (int i = 0; i < 2; ++i) {
        Label3[static_cast<size_t>(i)] = new QLabel(QString::fromUtf8(labels[i]), page);
        Text2[static_cast<size_t>(i)] = new QLineEdit(page);
        Command3[static_cast<size_t>(i)] = smallButton(QStringLiteral("..."), page);
        Command10[static_cast<size_t>(i)] = new QPushButton(QString::fromUtf8(opens[i]), page);
        auto *row = new QHBoxLayout;
        row->addWidget(Text2[static_cast<size_t>(i)]);
        row->addWidget(Command3[static_cast<size_t>(i)]);
        v->addWidget(Label3[static_cast<size_t>(i)]);
        v->addLayout(row);
        v->addWidget(Command10[static_cast<size_t>(i)], 0, Qt::AlignLeft);
        v->addSpacing(12);
        connect(Command3[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { Command3_Click(i); });
        connect(Command10[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { Command10_Click(i); });
    }
    v->addStretch();
}

void FrmOption::buildPage1(QGroupBox *page) {
    auto *v = new QVBoxLayout(page);
    makeDense(page, v);
    Check1 = new CheckBox(QStringLiteral("整理券番号自動表示機能を使用"), page);
    connect(Check1, &CheckBox::vbClick, this, &FrmOption::Check1_Click);
    v->addWidget(Check1);

    // Ticket numbers: the heading and the three colours on one row, the
    // numbering style and the leading zero on the next.
    Frame3 = new QGroupBox(page);
    // Starts disabled to match the unticked box above: Check1_Click turns the frame over and does
    // not set it from the box, so the two must start in step.
    Frame3->setEnabled(false);
    auto *t = new QVBoxLayout(Frame3);
    t->setSpacing(3);
    t->setContentsMargins(6, 4, 6, 4);
    auto *colours = new QHBoxLayout;
    Label4[1] = new QLabel(QStringLiteral("整理券番号のバックライトカラー(文字色)"), Frame3);
    colours->addWidget(Label4[1]);
    colours->addStretch();
    static const char *states[3] = {"OFF：", "ON1：", "ON2："};
    static const int32_t created[3] = {0x008000, 0x00C000, 0xC0FFC0};
    for (int i = 0; i < 3; ++i) {
        Label4[static_cast<size_t>(i + 2)] = new QLabel(QString::fromUtf8(states[i]), Frame3);
        auto *b = new ColorButton(Frame3);
        b->setBackColor(created[i]);
        Command5[static_cast<size_t>(i)] = b;
        // The button itself is handed on, because nothing else on this page shows its colour. The
        // digit colours of buildPage2 go through a handler of their own, which also repaints a
        // preview.
        connect(b, &QPushButton::clicked, this, [this, b] { GetBtnColor(b); });
        if (i > 0)
            colours->addSpacing(6);
        colours->addWidget(Label4[static_cast<size_t>(i + 2)]);
        colours->addWidget(b);
    }
    t->addLayout(colours);
    auto *style = new QHBoxLayout;
    Label4[5] = new QLabel(QStringLiteral("整理券番号表示設定"), Frame3);
    Combo2 = new ComboList(Frame3);
    Check2 = new CheckBox(QStringLiteral("数字が1桁の番号は頭に0を付け足す"), Frame3);
    style->addWidget(Label4[5]);
    style->addWidget(Combo2);
    style->addStretch();
    style->addWidget(Check2);
    t->addLayout(style);
    v->addWidget(Frame3);
    Label15 =
        note(QStringLiteral(
                 "※ユーザーパネルに直接番号をデザインしている場合には上記チェックをOFFにしてください。"),
             page);
    v->addWidget(Label15);

    // Panel pictures: the two ways side by side, then one frame per
    // backlight state, each with its two choices over the file and "...".
    Frame4 = new QGroupBox(QStringLiteral("本体パネル"), page);
    auto *pv = new QVBoxLayout(Frame4);
    pv->setSpacing(3);
    pv->setContentsMargins(6, 2, 6, 4);
    auto *ways = new QHBoxLayout;
    Option3[kPanelAuto] = new OptionButton(QStringLiteral("内蔵しているパネルを自動で割り当てる"), Frame4);
    Option3[kPanelEach] = new OptionButton(QStringLiteral("個別に設定する"), Frame4);
    group(this, {Option3[kPanelAuto], Option3[kPanelEach]});
    ways->addWidget(Option3[kPanelAuto]);
    ways->addSpacing(12);
    ways->addWidget(Option3[kPanelEach]);
    ways->addStretch();
    pv->addLayout(ways);
    auto *states3 = new QHBoxLayout;
    states3->setSpacing(4);
    static const char *frames[3] = {"バックライトOFF時の画像：", "ON1の画像：", "ON2の画像："};
    // (built-in, user) option indexes of each state's frame.
    static const int pairs[3][2] = {{7, 6}, {3, 2}, {4, 5}};
    for (int i = 0; i < 3; ++i) {
        auto *f = new QGroupBox(QString::fromUtf8(frames[i]), Frame4);
        auto *fl = new QGridLayout(f);
        fl->setSpacing(2);
        fl->setContentsMargins(4, 2, 4, 4);
        auto *builtin = new OptionButton(QStringLiteral("内蔵"), f);
        auto *user = new OptionButton(QStringLiteral("ユーザーパネル"), f);
        // Each backlight state gets its own group, so choosing a user picture for ON1 leaves the
        // choices for OFF and ON2 alone.
        group(this, {builtin, user});
        Option3[static_cast<size_t>(pairs[i][0])] = builtin;
        Option3[static_cast<size_t>(pairs[i][1])] = user;
        txtSelectPanel[static_cast<size_t>(i)] = new QLineEdit(f);
        Command6[static_cast<size_t>(i)] = smallButton(QStringLiteral("..."), f);
        connect(Command6[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { Command6_Click(i); });
        fl->addWidget(builtin, 0, 0);
        fl->addWidget(user, 0, 1, 1, 2);
        fl->addWidget(txtSelectPanel[static_cast<size_t>(i)], 1, 0, 1, 2);
        fl->addWidget(Command6[static_cast<size_t>(i)], 1, 2);
        fl->setColumnStretch(1, 1);
        // Hidden and disabled to match the automatic choice set below; Option3_Click shows the
        // frames when pictures are set one by one.
        f->setEnabled(false);
        f->setVisible(false);
        Frame6[static_cast<size_t>(i)] = f;
        states3->addWidget(f, 1);
    }
    pv->addLayout(states3);
    // Connected here in one go because the eight buttons are created in two places: two above the
    // frames and six in the loop. All of them must exist before this runs.
    for (int i = 0; i < 8; ++i)
        connect(Option3[static_cast<size_t>(i)], &OptionButton::vbClick, this,
                [this, i] { Option3_Click(i); });
    // One button of each of the four groups is chosen. This comes after the loop, when all three
    // entries of Frame6 exist for Option3_Click to walk through.
    Option3[kPanelAuto]->setValue(-1);
    Option3[kPanelOffBuiltin]->setValue(-1);
    Option3[kPanelOn1Builtin]->setValue(-1);
    Option3[kPanelOn2Builtin]->setValue(-1);
    v->addWidget(Frame4);
    Label5[1] = note(
        QStringLiteral("※ユーザーパネルには、現在の機種に対応の画像をご使用ください。大きいパネルの場合、"
                       "はみ出た部分（右・下）が切り取られます。逆に小さいパネルの場合は左上から表示され、"
                       "余白部分はグレーになりますのでご注意ください。"),
        page);
    v->addWidget(Label5[1]);
    v->addStretch();
}

void FrmOption::buildPage2(QGroupBox *page) {
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(6, 4, 6, 4);
    Frame5[0] = new QGroupBox(
        QStringLiteral("デジタル部品の背景色と文字色（時計つきの場合はこの部分も同色となります）"), page);
    // The three colours side by side, the preview under the lit colour.
    auto *g = new QGridLayout(Frame5[0]);
    g->setContentsMargins(6, 4, 6, 6);
    g->setVerticalSpacing(4);
    static const char *names[3] = {"背景色：", "未発光時の文字色：", "発光時の文字色："};
    static const int32_t defaults[3] = {0x808080, 0x969696, 0x72D2F8};
    for (int i = 0; i < 3; ++i) {
        Label6[static_cast<size_t>(i)] = new QLabel(QString::fromUtf8(names[i]), Frame5[0]);
        auto *b = new ColorButton(Frame5[0]);
        b->setBackColor(defaults[i]);
        Command8[static_cast<size_t>(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { Command8_Click(i); });
        // Each colour takes three grid columns: label, button, gap. Colour 1 has its label in 3
        // and its button in 4, and columns 2 and 5 are the 12-pixel gaps. The lit colour's button
        // is in 2 * 3 + 1 = 7, which is why the preview goes into column 7 of the next row.
        g->addWidget(Label6[static_cast<size_t>(i)], 0, i * 3, Qt::AlignRight);
        g->addWidget(b, 0, i * 3 + 1);
    }
    g->setColumnMinimumWidth(2, 12);
    g->setColumnMinimumWidth(5, 12);
    g->setColumnStretch(8, 1);
    Label6[3] = new QLabel(QStringLiteral("プレビュー"), Frame5[0]);
    M_Degit1 = new M_Degit(Frame5[0]);
    g->addWidget(Label6[3], 1, 6, Qt::AlignRight);
    g->addWidget(M_Degit1, 1, 7, Qt::AlignLeft | Qt::AlignVCenter);
    v->addWidget(Frame5[0]);

    Frame5[1] = new QGroupBox(QStringLiteral("情報用数字の設定"), page);
    auto *ig = new QVBoxLayout(Frame5[1]);
    ig->setSpacing(4);
    ig->setContentsMargins(6, 4, 6, 6);
    // All five lists are made before the rows that place them. They start disabled, in step with
    // the unticked boxes, since Check3_Click turns the state over with each click.
    for (int i = 0; i < 5; ++i) {
        Combo4[static_cast<size_t>(i)] = new ComboList(Frame5[1]);
        Combo4[static_cast<size_t>(i)]->setEnabled(false);
    }
    // Each list sits in the gap of its check box's caption.
    auto row = [&](int checkIndex, const QString &caption, std::initializer_list<QWidget *> middle,
                   const QString &tail) {
        auto *c = new CheckBox(caption, Frame5[1]);
        Check3[static_cast<size_t>(checkIndex)] = c;
        auto *h = new QHBoxLayout;
        h->addWidget(c);
        for (QWidget *w : middle)
            h->addWidget(w);
        h->addWidget(new QLabel(tail, Frame5[1]));
        h->addStretch();
        ig->addLayout(h);
        return h;
    };
    QHBoxLayout *first = row(0, QStringLiteral("停留所の順番（区間・個数）を、"), {Combo4[0]},
                             QStringLiteral("コマ目に表示する。"));
    Check3[4] = new CheckBox(QStringLiteral("0から数える"), Frame5[1]);
    Check3[4]->setEnabled(false);
    first->addWidget(Check3[4]);
    row(1, QStringLiteral("整理券番号を、"), {Combo4[1]}, QStringLiteral("コマ目に表示する。"));
    row(2, QStringLiteral("系統番号を、"), {Combo4[2]}, QStringLiteral("コマ目に表示する。"));
    auto *mid = new QLabel(QStringLiteral("列目の値を、"), Frame5[1]);
    // The only line with two lists: Combo4[4] picks the column of the data and Combo4[3] the
    // display that shows it.
    row(3, QStringLiteral("データの"), {Combo4[4], mid, Combo4[3]}, QStringLiteral("コマ目に表示する。"));
    for (int i = 0; i < 5; ++i)
        connect(Check3[static_cast<size_t>(i)], &CheckBox::vbClick, this, [this, i] { Check3_Click(i); });
    v->addWidget(Frame5[1]);
    {
        auto *h = new QHBoxLayout;
        lblFareDigits = new QLabel(QStringLiteral("運賃表示の桁数："), page);
        cboFareDigits = new ComboList(page);
        cboFareDigits->addItems({QStringLiteral("3桁"), QStringLiteral("4桁"),
                                 QStringLiteral("自動（999円を超える運賃がある系統で4桁）")});
        cboFareDigits->setListIndex(static_cast<int>(FareDigits::Automatic));
        h->addWidget(lblFareDigits);
        h->addWidget(cboFareDigits);
        h->addStretch();
        v->addLayout(h);
    }
    Label7 = note(
        QStringLiteral("デジタル数字の桁ずらし、ゼロ埋めの設定は各部品をダブルクリックして設定してください。"
                       "また、これら情報用数字は運賃の表示よりも優先されます。"),
        page);
    v->addWidget(Label7);
    v->addStretch();
}

// Position 2 and an empty selection (-1) both give Automatic. This choice is not part of
// loadOptions or storeOptions; it goes in and out through this getter and setFareDigits.
FareDigits FrmOption::fareDigits() const {
    switch (cboFareDigits->listIndex()) {
    case 0: return FareDigits::Three;
    case 1: return FareDigits::Four;
    default: return FareDigits::Automatic;
    }
}

void FrmOption::setFareDigits(FareDigits digits) {
    // The enum value is used as the list position, so FareDigits must keep the order of the
    // entries: three digits, four digits, automatic. fareDigits() spells out the same order the
    // other way.
    cboFareDigits->setListIndex(static_cast<int>(digits));
}

void FrmOption::buildPage3(QGroupBox *page) {
    auto *g = new QGridLayout(page);
    static const char *names[2] = {"背景色：", "文字色："};
    static const int32_t defaults[2] = {0x808080, 0x00FFFF};
    for (int i = 0; i < 2; ++i) {
        Label8[static_cast<size_t>(i)] = new QLabel(QString::fromUtf8(names[i]), page);
        auto *b = new ColorButton(page);
        b->setBackColor(defaults[i]);
        Command9[static_cast<size_t>(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, b] { GetBtnColor(b); });
        g->addWidget(Label8[static_cast<size_t>(i)], i, 0);
        g->addWidget(b, i, 1, Qt::AlignLeft);
    }
    Label9 = new QLabel(QStringLiteral("フォントオプション："), page);
    Combo3 = new ComboList(page);
    Combo3->addItems({QStringLiteral("ゴシック体"), QStringLiteral("明朝体"),
                      QStringLiteral("漢字はゴシック、それ以外は明朝"),
                      QStringLiteral("漢字は明朝、それ以外はゴシック"),
                      QStringLiteral("英数字はゴシック、それ以外は明朝")});
    // Nothing is selected until loadOptions sets the stored font choice; storing before that would
    // give -1.
    Combo3->setCurrentIndex(-1);
    Check4 = new CheckBox(QStringLiteral("太字（表示の不具合はサポート対象外）"), page);
    g->addWidget(Label9, 2, 0);
    g->addWidget(Combo3, 2, 1);
    g->addWidget(Check4, 3, 0, 1, 2);
    g->setRowStretch(4, 1);
    g->setColumnStretch(2, 1);
}

void FrmOption::buildPage4(QGroupBox *page) {
    // The densest page: the tightest rows, so that both sub-pages fit.
    auto *v = new QVBoxLayout(page);
    makeDense(page, v);
    v->setSpacing(1);
    v->setContentsMargins(6, 1, 6, 2);
    // Makes one sound row: path box and "..." button at position index, and optionally a label in
    // Label1. labelIndex -1 leaves grid column 0 free, for rows where an "always" option button
    // stands there instead of a label.
    auto soundRow = [this](QWidget *parent, QGridLayout *grid, int r, int index, const QString &caption,
                           int labelIndex) {
        QWidget *lead = nullptr;
        if (labelIndex >= 0) {
            Label1[static_cast<size_t>(labelIndex)] = new QLabel(caption, parent);
            lead = Label1[static_cast<size_t>(labelIndex)];
        }
        txtSelectSound[static_cast<size_t>(index)] = new QLineEdit(parent);
        cmdSelectSound[static_cast<size_t>(index)] = smallButton(QStringLiteral("..."), parent);
        connect(cmdSelectSound[static_cast<size_t>(index)], &QPushButton::clicked, this,
                [this, index] { cmdSelectSound_Click(index); });
        if (lead)
            grid->addWidget(lead, r, 0);
        grid->addWidget(txtSelectSound[static_cast<size_t>(index)], r, 1);
        grid->addWidget(cmdSelectSound[static_cast<size_t>(index)], r, 2);
    };
    auto *top = new QGridLayout;
    soundRow(page, top, 0, 0, QStringLiteral("系統設定時のサウンド："), 0);
    soundRow(page, top, 1, 1, QStringLiteral("リセット時のサウンド："), 1);
    v->addLayout(top);
    auto *switcher = new QHBoxLayout;
    Option5[1] = new OptionButton(QStringLiteral("送り・戻し時のサウンド..."), page);
    Option5[0] = new OptionButton(QStringLiteral("放送前のサウンド..."), page);
    // The two buttons choose between the sub-pages: Option5[0] belongs to Frame2[0], the sounds
    // before announcements, and Option5[1] to Frame2[1], the stepping sounds.
    group(this, {Option5[0], Option5[1]});
    switcher->addWidget(Option5[1]);
    switcher->addWidget(Option5[0]);
    switcher->addStretch();
    v->addLayout(switcher);
    for (int i = 0; i < 2; ++i)
        connect(Option5[static_cast<size_t>(i)], &OptionButton::vbClick, this,
                [this, i] { Option5_Click(i); });

    auto *stack = new QWidget(page);
    auto *stackLayout = new QGridLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);

    // Stepping sounds.
    Frame2[1] = new QGroupBox(QStringLiteral("送り・戻し時のサウンド"), stack);
    {
        auto *g = new QGridLayout(Frame2[1]);
        Frame8 = new QGroupBox(QStringLiteral("再生方法"), Frame2[1]);
        auto *m = new QVBoxLayout(Frame8);
        Option6[0] =
            new OptionButton(QStringLiteral("同期再生(サウンドが完全に再生された後で運賃切り替え)"), Frame8);
        Option6[1] =
            new OptionButton(QStringLiteral("非同期再生(サウンドを再生しながら運賃切り替え)"), Frame8);
        // Playing mode and sound choice are separate groups on each sub-page, so the stepping
        // settings and the announcement settings do not clear each other.
        group(this, {Option6[0], Option6[1]});
        m->addWidget(Option6[0]);
        m->addWidget(Option6[1]);
        g->addWidget(Frame8, 0, 0, 1, 3);
        Option2[0] = new OptionButton(QStringLiteral("常に右記のサウンドを鳴らす"), Frame2[1]);
        Option2[1] = new OptionButton(
            QStringLiteral("運賃データ(*.hy3)の特定の列のデータから判断して、以下の指定したサウンドを鳴らす"
                           "（指定した列のデータの内容が1～3以外の場合はサウンドは鳴りません）"),
            Frame2[1]);
        // Shown on two lines, broken before the bracket.
        Option2[1]->setDisplayText(QString(Option2[1]->text()).replace(u'（', QStringLiteral("\n（")));
        group(this, {Option2[0], Option2[1]});
        g->addWidget(Option2[0], 1, 0);
        // Shares grid row 1 with the "always" button: the button fills column 0, and the row's box
        // and "..." take columns 1 and 2.
        soundRow(Frame2[1], g, 1, 7, QString(), -1);
        g->addWidget(Option2[1], 2, 0, 1, 3);
        auto *colRow = new QHBoxLayout;
        Label1[2] = new QLabel(QStringLiteral("運賃データの"), Frame2[1]);
        Combo1 = new ComboList(Frame2[1]);
        colRow->addWidget(Label1[2]);
        colRow->addWidget(Combo1);
        colRow->addWidget(new QLabel(QStringLiteral("列目") + QStringLiteral("のデータが、"), Frame2[1]));
        colRow->addStretch();
        g->addLayout(colRow, 3, 0, 1, 3);
        soundRow(Frame2[1], g, 4, 8, QStringLiteral("「1」の場合"), 3);
        soundRow(Frame2[1], g, 5, 9, QStringLiteral("「2」の場合"), 4);
        soundRow(Frame2[1], g, 6, 10, QStringLiteral("「3」の場合"), 5);
    }
    // Pre-announcement sounds.
    Frame2[0] = new QGroupBox(
        QStringLiteral("放送前のサウンド：※音声合成放送機能が有効でない場合は以下の設定は意味を持ちません。"),
        stack);
    {
        auto *g = new QGridLayout(Frame2[0]);
        Frame9 = new QGroupBox(QStringLiteral("再生方法"), Frame2[0]);
        auto *m = new QVBoxLayout(Frame9);
        Option7[0] =
            new OptionButton(QStringLiteral("同期再生(サウンドが完全に再生された後で放送開始)"), Frame9);
        Option7[1] = new OptionButton(QStringLiteral("非同期再生(サウンドを再生しながら放送開始)"), Frame9);
        group(this, {Option7[0], Option7[1]});
        m->addWidget(Option7[0]);
        m->addWidget(Option7[1]);
        g->addWidget(Frame9, 0, 0, 1, 3);
        Option2[2] = new OptionButton(QStringLiteral("常に右記のサウンドを鳴らす"), Frame2[0]);
        Option2[3] = new OptionButton(
            QStringLiteral("放送データ(*.Tp.csv)内のフラグから判断して、以下の指定したサウンドを鳴らす"
                           "（フラグの内容が1～3以外の場合はサウンドは鳴りません）"),
            Frame2[0]);
        Option2[3]->setDisplayText(QString(Option2[3]->text()).replace(u'（', QStringLiteral("\n（")));
        group(this, {Option2[2], Option2[3]});
        g->addWidget(Option2[2], 1, 0);
        soundRow(Frame2[0], g, 1, 3, QString(), -1);
        g->addWidget(Option2[3], 2, 0, 1, 3);
        soundRow(Frame2[0], g, 3, 4, QStringLiteral("「1」の場合"), 9);
        soundRow(Frame2[0], g, 4, 5, QStringLiteral("「2」の場合"), 10);
        soundRow(Frame2[0], g, 5, 6, QStringLiteral("「3」の場合"), 11);
    }
    // Runs after the frames have been given their layouts, since it replaces the default spacing
    // and margins of each.
    for (QGroupBox *f : {Frame2[0], Frame2[1], Frame8, Frame9}) {
        if (auto *l = f->layout()) {
            l->setSpacing(1);
            l->setContentsMargins(4, 1, 4, 1);
        }
    }
    for (QGroupBox *f : Frame2) {
        f->setAutoFillBackground(true);
        for (QLabel *l : f->findChildren<QLabel *>())
            l->setWordWrap(true);
        // Both frames go into the same cell, so the page needs room for one only. Option5_Click
        // shows one and hides the other.
        stackLayout->addWidget(f, 0, 0);
    }
    Option2[1]->setStyleSheet(QString());
    v->addWidget(stack, 1);
    Label1[7] =
        note(QStringLiteral("「放送前のサウンド」再生時は、停名のスクロールが停止することがありますので、"
                            "あらかじめご了承ください。"),
             page);
    v->addWidget(Label1[7]);

    // Starting choices: stepping sounds play alongside the fare change, announcement sounds play
    // to their end first, and both use the "always" sound. The last two lines bring up the
    // stepping sub-page.
    Option6[1]->setValue(-1);
    Option2[0]->setValue(-1);
    Option7[0]->setValue(-1);
    Option2[2]->setValue(-1);
    Option5[1]->setValue(-1);
    Option5_Click(1);
}

void FrmOption::buildPage5(QGroupBox *page) {
    auto *v = new QVBoxLayout(page);
    makeDense(page, v);
    chkUseSeiriPrev = new CheckBox(QStringLiteral("整理券プレビュー機能を使用する"), page);
    connect(chkUseSeiriPrev, &CheckBox::vbClick, this, &FrmOption::chkUseSeiriPrev_Click);
    v->addWidget(chkUseSeiriPrev);
    Frame10 = new QGroupBox(QStringLiteral("整理券プラグイン設定"), page);
    auto *g = new QGridLayout(Frame10);
    Label2 = note(
        QStringLiteral("整理券プラグイン（整理券プレビューを使用しない場合は、何も入れないでください）："),
        Frame10);
    txtSeiriPlgDir = new QLineEdit(Frame10);
    Command1 = smallButton(QStringLiteral("..."), Frame10);
    Command11 = smallButton(QStringLiteral("×"), Frame10);
    Label11 = new QLabel(QStringLiteral("上記プラグインのプロパティ："), Frame10);
    List1 = new QListWidget(Frame10);
    Label13 = new QLabel(QStringLiteral("上記プラグインの特記事項："), Frame10);
    txtPlginComment = new QPlainTextEdit(Frame10);
    // The text is filled in from the plug-in by SetPlgin and is not stored, so it cannot be
    // edited.
    txtPlginComment->setReadOnly(true);
    // The plug-in's properties and its notes side by side under its file.
    g->setSpacing(2);
    g->setContentsMargins(6, 2, 6, 4);
    auto *file = new QHBoxLayout;
    file->addWidget(txtSeiriPlgDir, 1);
    file->addWidget(Command1);
    file->addWidget(Command11);
    g->addWidget(Label2, 0, 0, 1, 2);
    g->addLayout(file, 1, 0, 1, 2);
    g->addWidget(Label11, 2, 0);
    g->addWidget(Label13, 2, 1);
    g->addWidget(List1, 3, 0);
    g->addWidget(txtPlginComment, 3, 1);
    g->setRowStretch(3, 1);
    v->addWidget(Frame10, 1);
    Frame7 = new QGroupBox(
        QStringLiteral("日付の設定（整理券プラグインが日付の印字をサポートしているときに有効）"), page);
    auto *d = new QGridLayout(Frame7);
    d->setSpacing(2);
    d->setContentsMargins(6, 2, 6, 4);
    Option4[kDatePrint] = new OptionButton(
        QStringLiteral("システムの日付を使用（整理券印字と同時に日付を更新、デフォルト）"), Frame7);
    Option4[kDateRoute] =
        new OptionButton(QStringLiteral("システムの日付を使用（系統設定した時点の日付を保持）"), Frame7);
    Option4[kDateFixed] = new OptionButton(QStringLiteral("右記の日付に固定"), Frame7);
    // One group for the three ways of dating, so exactly one of the date flags is stored as chosen
    // once a button has been set.
    group(this, {Option4[kDatePrint], Option4[kDateRoute], Option4[kDateFixed]});
    Label14 = note(QStringLiteral("系統設定した際の日付が保持され、日付が途中で変わっても次回系統設定するまで"
                                  "整理券の日付変更を行いません。"),
                   Frame7);
    // Holds the fixed date as plain text. The label is the only place the dialog keeps it:
    // Command7_Click writes it and storeOptions reads it back from here.
    Label10 = new QLabel(Frame7);
    Command7 = new QPushButton(QStringLiteral("日付選択..."), Frame7);
    connect(Command7, &QPushButton::clicked, this, &FrmOption::Command7_Click);
    connect(Command1, &QPushButton::clicked, this, &FrmOption::Command1_Click);
    connect(Command11, &QPushButton::clicked, this, &FrmOption::Command11_Click);
    d->addWidget(Option4[kDatePrint], 0, 0, 1, 3);
    d->addWidget(Option4[kDateRoute], 1, 0, 1, 3);
    d->addWidget(Label14, 2, 0, 1, 3);
    d->addWidget(Option4[kDateFixed], 3, 0);
    d->addWidget(Label10, 3, 1);
    d->addWidget(Command7, 3, 2);
    v->addWidget(Frame7);
    // With the preview switched off both frames are hidden: the switch stays at
    // the top of the page instead of floating in its middle.
    v->addStretch();
    Option4[kDatePrint]->setValue(-1);
    // Matches the unticked preview box above, and chkUseSeiriPrev_Click later sets both frames
    // from the box's value.
    Frame10->setEnabled(false);
    Frame10->setVisible(false);
    Frame7->setEnabled(false);
    Frame7->setVisible(false);
}

// Fills the lists and must run before loadOptions, which selects entries by position. A second
// call would append the numbers once more.
void FrmOption::Form_Load() {
    M_Degit1->setDegitSize(0);
    // Pins the size the digit has after the line above, so that the grid cannot stretch it.
    M_Degit1->setFixedSize(M_Degit1->size());
    // A sample value, so that the preview shows lit and unlit segments.
    M_Degit1->setValue(120);
    // A fare display by its number, as the settings file stores the choice:
    // one of the file's twelve displays.
    for (int n = 1; n <= SettingsRecord::kDegitCount; ++n)
        for (int i = 0; i < 4; ++i)
            Combo4[static_cast<size_t>(i)]->addItem(QString::number(n));
    for (int i = 0; i < 4; ++i)
        Combo4[static_cast<size_t>(i)]->setListIndex(0);
    // The position counts from 0 and the text from 1: position 4 reads "5". loadOptions and
    // storeOptions exchange the position, not the number shown.
    for (int n = 1; n <= 150; ++n) {
        Combo1->addItem(QString::number(n));
        Combo4[4]->addItem(QString::number(n));
    }
    Combo1->setListIndex(0);
    Combo4[4]->setListIndex(0);
    AddComboItem();
    // Today's date is only a start value; loadOptions replaces it with the stored text.
    Label10->setText(seam().now().date().toString(QStringLiteral("yyyy/MM/dd")));
}

void FrmOption::AddComboItem() {
    Combo2->addItems(seiriNumStyleEntries());
    Combo2->setListIndex(0);
}

// An empty result means that no folder was chosen, and Command3_Click then leaves its box as it
// is.
QString FrmOption::GetPathString() {
    return Kvx3FolderDlg(this, QStringLiteral("フォルダーを選択してください"));
}

// The button's present colour goes in as the starting choice and the chosen one comes back in the
// same variable. A result of 0 leaves the button unchanged. customColors is handed over every
// time, so all colour buttons work with the same set.
void FrmOption::GetBtnColor(ColorButton *objBtn) {
    int32_t c = objBtn->backColor();
    if (Kvx3ChooseColor(this, c, customColors) != 0)
        objBtn->setBackColor(c);
}

namespace {
// Shows or hides w unless it already is so: showing a page that was never
// hidden would lay it out now, and again when the dialog opens.
void setShown(QWidget *w, bool shown) {
    // isHidden tells whether the widget itself was hidden, whatever its parents are. isVisible
    // would be false for every page until the dialog is open, and could not tell the pages apart
    // here.
    if (w->isHidden() == shown)
        w->setVisible(shown);
}
} // namespace

void FrmOption::Option1_Click(int index) {
    // Hides the other pages as well as raising the chosen one, so that Tab does not lead into
    // controls lying behind it.
    for (int i = 0; i < 6; ++i)
        setShown(Frame1[static_cast<size_t>(i)], i == index);
    Frame1[static_cast<size_t>(index)]->raise();
}

void FrmOption::Option5_Click(int index) {
    setShown(Frame2[static_cast<size_t>(index)], true);
    // With two frames, 1 - index is the other one.
    setShown(Frame2[static_cast<size_t>(1 - index)], false);
    Frame2[static_cast<size_t>(index)]->raise();
}

void FrmOption::Command3_Click(int index) {
    QString path = GetPathString();
    // Cancelling or choosing a path that cannot be stored keeps the old text. The empty test comes
    // first, so cancelling brings up no message.
    if (!path.isEmpty() && storablePath(this, path))
        Text2[static_cast<size_t>(index)]->setText(path);
}

void FrmOption::Command10_Click(int index) {
    // The text may come from a settings file: only an existing folder is
    // opened, never a file, a program or an address.
    const QString text = Text2[static_cast<size_t>(index)]->text();
    if (!text.isEmpty() && QFileInfo(text).isDir())
        seam().openFolder(QFileInfo(text).absoluteFilePath());
}

void FrmOption::cmdSelectSound_Click(int index) {
    // The empty string and the title are passed on to the file dialog. The patterns only sort what
    // the dialog lists; the chosen file's content is not looked at here.
    QString path = Kvx3FileDlg(this, 0,
                               filter({{"Waveサウンド(*.wav)", "*.wav"},
                                       {"MP3サウンド(*.mp3)", "*.mp3"},
                                       {"MIDIシーケンス(*.mid)", "*.mid"}}),
                               QString(), QStringLiteral("サウンドの選択"));
    if (!path.isEmpty() && storablePath(this, path))
        txtSelectSound[static_cast<size_t>(index)]->setText(path);
}

void FrmOption::Command6_Click(int index) {
    QString path = Kvx3FileDlg(
        this, 0,
        filter({{"ビットマップ(*.bmp)", "*.bmp"}, {"GIF画像(*.gif)", "*.gif"}, {"JPEG画像(*.jpg)", "*.jpg"}}),
        QString(), QStringLiteral("パネル画像の選択"));
    if (!path.isEmpty() && storablePath(this, path))
        txtSelectPanel[static_cast<size_t>(index)]->setText(path);
}

void FrmOption::Command8_Click(int index) {
    GetBtnColor(Command8[static_cast<size_t>(index)]);
    // All three colours are copied whichever button was used. After a cancelled choice the buttons
    // are unchanged, so the preview stays the same.
    M_Degit1->setBackColor(Command8[0]->backColor());
    M_Degit1->setBaseForeColor(Command8[1]->backColor());
    M_Degit1->setDegitForeColor(Command8[2]->backColor());
}

void FrmOption::Check1_Click() {
    // Turns the state over and does not read Check1, so it stays right only while each change of
    // the box brings exactly one click. Calling this without a change of the box would put the two
    // out of step.
    Frame3->setEnabled(!Frame3->isEnabled());
}

void FrmOption::Check3_Click(int index) {
    // The same turning over as in Check1_Click: the lists start disabled with their boxes
    // unticked, and each click must go with one change of value.
    auto flip = [](QWidget *w) { w->setEnabled(!w->isEnabled()); };
    switch (index) {
    case kInfoStop:
        // The count-from-0 box only has a meaning together with the stop position, so it is
        // switched along with that list.
        flip(Combo4[kInfoStop]);
        flip(Check3[kInfoStopFrom0]);
        break;
    case kInfoSeiri: flip(Combo4[kInfoSeiri]); break;
    case kInfoRoute: flip(Combo4[kInfoRoute]); break;
    case kInfoColumn:
        flip(Combo4[kInfoColumn]);
        flip(Combo4[kInfoColumnNo]);
        break;
    default: break;
    }
}

void FrmOption::Option3_Click(int) {
    // Looks at the automatic button and not at the index, because all eight buttons come here. A
    // click inside one of the state frames finds the same answer and changes nothing.
    const bool individual = Option3[kPanelAuto]->value() == 0;
    for (QGroupBox *f : Frame6) {
        f->setEnabled(individual);
        f->setVisible(individual);
    }
}

// Reads the controls and tells the listeners before the dialog disappears. There is no way out
// that drops the changes: reject and closeEvent call this too.
void FrmOption::Command4_Click() {
    emit applied(storeOptions());
    hide();
    // done ends a modal run with the result Accepted; a dialog shown without being modal is only
    // hidden.
    if (isModal())
        done(QDialog::Accepted);
}

void FrmOption::Command7_Click() {
    DlgDate date;
    // 0 means no date was chosen and the label stays. Month and day are filled to two digits,
    // month 3 becoming "03", which is the form Form_Load writes.
    if (Call_dlg111(this, date) != 0)
        Label10->setText(QStringLiteral("%1/%2/%3")
                             .arg(date.year)
                             .arg(date.month, 2, 10, QLatin1Char('0'))
                             .arg(date.day, 2, 10, QLatin1Char('0')));
}

void FrmOption::chkUseSeiriPrev_Click() {
    // Set from the box's value, 1 being ticked, and not turned over, so running it twice does no
    // harm.
    const bool on = chkUseSeiriPrev->value() == 1;
    Frame10->setEnabled(on);
    Frame10->setVisible(on);
    Frame7->setEnabled(on);
    Frame7->setVisible(on);
}

QStringList plgInfoLines(const PlgInfo &info) {
    // Only the value 1 counts as possible; any other number reads as not possible.
    auto can = [](int32_t flag) {
        return flag == 1 ? QStringLiteral("---> 可能") : QStringLiteral("---> 不可");
    };
    QStringList lines{
        QStringLiteral("日付の印字 ") + can(info.CanDate),
        QStringLiteral("時刻の印字 ") + can(info.CanTime),
        QStringLiteral("系統番号の印字 ") + can(info.CanRouteNo),
        QStringLiteral("停名の印字 ") + can(info.CanStopName),
        QStringLiteral("バーコード印字 ") + can(info.CanBarcode),
    };
    // The four barcode lines appear only for a plug-in that prints barcodes, so the list has six
    // lines without them and ten with them.
    if (info.CanBarcode == 1) {
        lines << QStringLiteral("バーコード本数 ---> ") + QString::number(info.BarcodeCount)
              << QStringLiteral("バーコード系統方式 ") + (info.BarcodeMode == 1
                                                              ? QStringLiteral("---> 連番式")
                                                              : QStringLiteral("---> 系統番号＋往復フラグ"))
              << QStringLiteral("設定可能な系統範囲 ") + QStringLiteral("---> 1 ～ ") +
                     QString::number(info.MaxRouteNo)
              << QStringLiteral("停留所認識範囲 ---> ") + QString::number(info.StopRangeFrom) +
                     QStringLiteral(" ～ ") + QString::number(info.StopRangeTo);
    }
    lines << QStringLiteral("社名切り替え:") +
                 (info.CorpCount >= 1 ? QStringLiteral("---> 可能") : QStringLiteral("---> 不可"));
    return lines;
}

// Returns 0 for an empty name or a description that cannot be read, and 2 on success. The old list
// and notes are replaced only after the description was read, so a failure leaves them standing.
// Listeners then learn the preview's size and, when the plug-in has at least one company, where
// the companies come from.
int32_t FrmOption::SetPlgin(const QString &strFileName) {
    if (strFileName.isEmpty())
        return 0;
    PlgInfo info{};
    if (Kvx4_GetPlgInfo(strFileName, info) == 0)
        return 0;
    Kvx4_SetPlgComment(strFileName, txtPlginComment);
    List1->clear();
    List1->addItems(plgInfoLines(info));
    emit ticketPreviewSized(info.PrevWidth, info.PrevHeight);
    if (info.CorpCount >= 1)
        emit ticketCompaniesOffered(strFileName);
    return 2;
}

void FrmOption::Command1_Click() {
    const QString path = Kvx3FileDlg(this, 0, filter({{"整理券プラグイン(*.4SP)", "*.4SP"}}), QString(),
                                     QStringLiteral("プラグインの選択"));
    if (path.isEmpty() || !storablePath(this, path))
        return;
    // Has to come before SetPlgin, which may offer the new plug-in's companies; sent afterwards,
    // it would clear those again.
    emit ticketCompaniesCleared();
    // A description chosen here is read strictly: a key given twice is
    // refused (the settings file's plug-in still loads with the last one).
    if (loadTicketDescription(path, nullptr, DuplicateKeys::Refuse) && SetPlgin(path) != 0) {
        txtSeiriPlgDir->setText(path);
        return;
    }
    seam().messageBox(this, {QStringLiteral("指定したファイルはプラグインでないか、内容が不正です"),
                             QStringLiteral("プラグインロードエラー"), MsgButtons::Ok, MsgIcon::Critical});
}

void FrmOption::Command11_Click() {
    // The path, the properties and the notes describe the same plug-in, so they are emptied
    // together.
    txtSeiriPlgDir->clear();
    List1->clear();
    txtPlginComment->clear();
}

void FrmOption::closeEvent(QCloseEvent *event) {
    // The dialog lives for the whole run: closing through the window frame
    // only hides it, and applies the options as "OK" does, so what it shows
    // and what the board shows agree.
    event->ignore();
    Command4_Click();
}

// Escape reaches a QDialog through reject. It is led to the same place as OK, so the key applies
// the options and does not discard them.
void FrmOption::reject() {
    Command4_Click();
}

namespace {

// The lists filled here have 150 entries at most, so the position fits 16 bits; -1 for no
// selection is kept as well.
int16_t listIndex16(const ComboList *list) {
    return static_cast<int16_t>(list->listIndex());
}

} // namespace

// Puts a record into the controls section by section. The lists must have been filled by Form_Load
// before, as their entries are selected by position.
void FrmOption::loadOptions(const SettingsRecord &record, const std::function<void()> &panelsLoaded) {
    customColors = record.CustomColors;

    const PanelInfoSection &p = record.PanelInfo;
    Text2[kFareFolder]->setText(record.DirInfo.FareDataDir);
    Text2[kTapeFolder]->setText(record.DirInfo.TapeDataDir);
    Check1->setValue(p.UseSeiriNum);
    for (size_t i = 0; i < 3; ++i)
        Command5[i]->setBackColor(p.SeiriNumColor[i]);
    Combo2->setListIndex(p.SeiriNumStyle);
    Check2->setValue(p.SeiriNumZero);

    // One group after the other; in each, the last button stored as chosen wins.
    Option3[kPanelAuto]->setValue(p.PanelAuto);
    Option3[kPanelEach]->setValue(p.PanelEach);
    Option3[kPanelOffBuiltin]->setValue(p.PanelOffBuiltin);
    Option3[kPanelOffUser]->setValue(p.PanelOffUser);
    Option3[kPanelOn1Builtin]->setValue(p.PanelOn1Builtin);
    Option3[kPanelOn1User]->setValue(p.PanelOn1User);
    Option3[kPanelOn2Builtin]->setValue(p.PanelOn2Builtin);
    Option3[kPanelOn2User]->setValue(p.PanelOn2User);

    for (size_t i = 0; i < 3; ++i)
        txtSelectPanel[i]->setText(p.PanelFile[i]);

    // Called once the picture choices and their files are in place, and before the digit colours
    // are loaded. An empty function is allowed, and the test is needed because calling one would
    // throw.
    if (panelsLoaded)
        panelsLoaded();

    const DegitInfoSection &d = record.DegitInfo;
    Command8[kDigitBack]->setBackColor(d.BackColor);
    Command8[kDigitUnlit]->setBackColor(d.BaseForeColor);
    Command8[kDigitLit]->setBackColor(d.DegitForeColor);
    Check3[kInfoStop]->setValue(d.InfoStopOn);
    // The position list and its check box are loaded independently: a position is kept even when
    // its box is off.
    Combo4[kInfoStop]->setListIndex(d.InfoStopPos);
    Check3[kInfoStopFrom0]->setValue(d.InfoStopFrom0);
    Check3[kInfoSeiri]->setValue(d.InfoSeiriOn);
    Combo4[kInfoSeiri]->setListIndex(d.InfoSeiriPos);
    Check3[kInfoRoute]->setValue(d.InfoRouteOn);
    Combo4[kInfoRoute]->setListIndex(d.InfoRoutePos);
    Check3[kInfoColumn]->setValue(d.InfoColOn);
    Combo4[kInfoColumnNo]->setListIndex(d.InfoColNo);
    Combo4[kInfoColumn]->setListIndex(d.InfoColPos);

    // Setting a button's colour does not pass through Command8_Click, so the preview has to be
    // given the three colours here.
    M_Degit1->setBackColor(Command8[kDigitBack]->backColor());
    M_Degit1->setBaseForeColor(Command8[kDigitUnlit]->backColor());
    M_Degit1->setDegitForeColor(Command8[kDigitLit]->backColor());

    const ChimeiInfoSection &c = record.ChimeiInfo;
    Command9[kChimeiBack]->setBackColor(c.BackColor);
    Command9[kChimeiFore]->setBackColor(c.ForeColor);
    Combo3->setListIndex(c.FontMode);
    Check4->setValue(c.FontBold);

    const SoundInfoSection &s = record.SoundInfo;
    txtSelectSound[kSndRoute]->setText(s.SndRoute);
    txtSelectSound[kSndReset]->setText(s.SndReset);
    Option6[kSoundSync]->setValue(s.StepSync);
    Option6[kSoundAsync]->setValue(s.StepAsync);
    Option2[kStepAlways]->setValue(s.StepAlways);
    Option2[kStepByColumn]->setValue(s.StepByColumn);
    txtSelectSound[kSndStep]->setText(s.SndStep);
    Combo1->setListIndex(s.StepColumn);
    txtSelectSound[kSndStep1]->setText(s.SndStep1);
    txtSelectSound[kSndStep2]->setText(s.SndStep2);
    txtSelectSound[kSndStep3]->setText(s.SndStep3);

    Option7[kSoundSync]->setValue(s.TapeSync);
    Option7[kSoundAsync]->setValue(s.TapeAsync);
    Option2[kTapeAlways]->setValue(s.TapeAlways);
    Option2[kTapeByFlag]->setValue(s.TapeByFlag);
    txtSelectSound[kSndTape]->setText(s.SndTape);
    txtSelectSound[kSndTape1]->setText(s.SndTape1);
    txtSelectSound[kSndTape2]->setText(s.SndTape2);
    txtSelectSound[kSndTape3]->setText(s.SndTape3);

    const SeirikenInfoSection &k = record.SeirikenInfo;
    chkUseSeiriPrev->setValue(k.UseSeiriPrev);
    // Only the path is put in the box. The plug-in's properties and notes are not read here; that
    // takes a call of SetPlgin.
    txtSeiriPlgDir->setText(k.SeiriPlgDir);
    Option4[kDatePrint]->setValue(k.DatePrint);
    Option4[kDateRoute]->setValue(k.DateRoute);
    Option4[kDateFixed]->setValue(k.DateFixed);
    Label10->setText(k.FixedDate);
}

// Takes a record by value and returns it with this dialog's fields replaced, so whatever has no
// control here comes back as it was passed in. It mirrors loadOptions: a field added to one needs
// its line in the other, or the setting is lost on the next round.
SettingsRecord FrmOption::storeOptions(SettingsRecord record) const {
    DirInfoSection &dir = record.DirInfo;
    dir.FareDataDir = Text2[kFareFolder]->text();
    dir.TapeDataDir = Text2[kTapeFolder]->text();

    PanelInfoSection &p = record.PanelInfo;
    p.UseSeiriNum = Check1->value();
    for (size_t i = 0; i < 3; ++i)
        p.SeiriNumColor[i] = Command5[i]->backColor();
    p.SeiriNumStyle = listIndex16(Combo2);
    p.SeiriNumZero = Check2->value();
    // Both buttons of each pair are stored, not just one flag, because loadOptions sets each
    // button from its own field.
    p.PanelAuto = Option3[kPanelAuto]->value();
    p.PanelEach = Option3[kPanelEach]->value();
    p.PanelOffBuiltin = Option3[kPanelOffBuiltin]->value();
    p.PanelOffUser = Option3[kPanelOffUser]->value();
    p.PanelOn1Builtin = Option3[kPanelOn1Builtin]->value();
    p.PanelOn1User = Option3[kPanelOn1User]->value();
    p.PanelOn2Builtin = Option3[kPanelOn2Builtin]->value();
    p.PanelOn2User = Option3[kPanelOn2User]->value();
    for (size_t i = 0; i < 3; ++i)
        p.PanelFile[i] = txtSelectPanel[i]->text();

    DegitInfoSection &d = record.DegitInfo;
    d.BackColor = Command8[kDigitBack]->backColor();
    d.BaseForeColor = Command8[kDigitUnlit]->backColor();
    d.DegitForeColor = Command8[kDigitLit]->backColor();
    d.InfoStopOn = Check3[kInfoStop]->value();
    d.InfoStopPos = listIndex16(Combo4[kInfoStop]);
    d.InfoStopFrom0 = Check3[kInfoStopFrom0]->value();
    d.InfoSeiriOn = Check3[kInfoSeiri]->value();
    d.InfoSeiriPos = listIndex16(Combo4[kInfoSeiri]);
    d.InfoRouteOn = Check3[kInfoRoute]->value();
    d.InfoRoutePos = listIndex16(Combo4[kInfoRoute]);
    d.InfoColOn = Check3[kInfoColumn]->value();
    d.InfoColNo = listIndex16(Combo4[kInfoColumnNo]);
    d.InfoColPos = listIndex16(Combo4[kInfoColumn]);

    ChimeiInfoSection &c = record.ChimeiInfo;
    c.BackColor = Command9[kChimeiBack]->backColor();
    c.ForeColor = Command9[kChimeiFore]->backColor();
    c.FontMode = listIndex16(Combo3);
    c.FontBold = Check4->value();

    SoundInfoSection &s = record.SoundInfo;
    s.SndRoute = txtSelectSound[kSndRoute]->text();
    s.SndReset = txtSelectSound[kSndReset]->text();
    s.StepAlways = Option2[kStepAlways]->value();
    s.StepByColumn = Option2[kStepByColumn]->value();
    s.StepSync = Option6[kSoundSync]->value();
    s.StepAsync = Option6[kSoundAsync]->value();
    s.SndStep = txtSelectSound[kSndStep]->text();
    s.StepColumn = listIndex16(Combo1);
    s.SndStep1 = txtSelectSound[kSndStep1]->text();
    s.SndStep2 = txtSelectSound[kSndStep2]->text();
    s.SndStep3 = txtSelectSound[kSndStep3]->text();
    s.TapeAlways = Option2[kTapeAlways]->value();
    s.TapeByFlag = Option2[kTapeByFlag]->value();
    s.TapeSync = Option7[kSoundSync]->value();
    s.TapeAsync = Option7[kSoundAsync]->value();
    s.SndTape = txtSelectSound[kSndTape]->text();
    s.SndTape1 = txtSelectSound[kSndTape1]->text();
    s.SndTape2 = txtSelectSound[kSndTape2]->text();
    s.SndTape3 = txtSelectSound[kSndTape3]->text();

    SeirikenInfoSection &k = record.SeirikenInfo;
    k.UseSeiriPrev = chkUseSeiriPrev->value();
    k.SeiriPlgDir = txtSeiriPlgDir->text();
    k.DatePrint = Option4[kDatePrint]->value();
    k.DateRoute = Option4[kDateRoute]->value();
    k.DateFixed = Option4[kDateFixed]->value();
    // Stored even when another way of dating is chosen, so the fixed date is still there when the
    // user returns to it.
    k.FixedDate = Label10->text();

    // Carries along the colours the user mixed in the colour dialog, which no control on the pages
    // shows.
    record.CustomColors = customColors;
    return record;
}

} // namespace k73
