// The options dialog's layout: every page and sub-page, in every state its
// switches can put it in, shows each of its controls at least at its size
// hint and inside its frame, with no two controls on top of each other. A
// picture of every state is saved in <build>/screenshots for a look by eye.

#include "../app/panelfixture.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyleOptionGroupBox>
#include <QTest>

using namespace k73;
using namespace k73::test;

namespace {

// A name for messages: the control's caption or its class.
QString describe(const QWidget *w) {
    QString caption;
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        caption = b->text();
    else if (const auto *l = qobject_cast<const QLabel *>(w))
        caption = l->text();
    else if (const auto *g = qobject_cast<const QGroupBox *>(w))
        caption = g->title();
    caption = caption.left(24).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), caption);
}

// The part of a frame where its controls may stand: below a group box's
// title, inside its border.
QRect innerRect(const QWidget *frame) {
    if (const auto *g = qobject_cast<const QGroupBox *>(frame)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        opt.textAlignment = g->alignment();
        const QRect contents =
            g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, g);
        return contents.isValid() ? contents : g->rect();
    }
    return frame->rect();
}

// Controls whose inside is their own business: text fields and lists scroll,
// so their nominal size hint is no requirement, only their minimum.
bool scrollsItsText(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractScrollArea *>(w);
}

// Frames hold controls; everything else is a control of its own (a combo
// box's or a list's parts are its own business).
bool isFrame(const QWidget *w) {
    return qobject_cast<const QGroupBox *>(w) || w->metaObject() == &QWidget::staticMetaObject ||
           w->metaObject() == &QFrame::staticMetaObject;
}

// Every fault of the visible controls under frame (recursively).
void collectFaults(const QWidget *frame, QStringList &faults) {
    const QRect inner = innerRect(frame);
    QList<const QWidget *> shown;
    for (const QObject *o : frame->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(frame->window()))
            continue;
        shown << w;
        const QRect g = w->geometry();
        // A frame is as small as its layout lets it be: too small, it
        // squashes its controls or pushes them out, which the checks of the
        // controls themselves find.
        const QSize hint = scrollsItsText(w) ? w->minimumSizeHint() : w->sizeHint();
        const int needHeight = w->hasHeightForWidth() ? w->heightForWidth(g.width()) : hint.height();
        const int needWidth = w->hasHeightForWidth() ? w->minimumSizeHint().width() : hint.width();
        if (!isFrame(w) && (g.height() < needHeight || g.width() < needWidth))
            faults << QStringLiteral("%1 is %2x%3, needs %4x%5")
                          .arg(describe(w))
                          .arg(g.width())
                          .arg(g.height())
                          .arg(needWidth)
                          .arg(needHeight);
        if (!inner.contains(g))
            faults << QStringLiteral("%1 at %2,%3 %4x%5 lies outside %6")
                          .arg(describe(w))
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height())
                          .arg(describe(frame));
        if (isFrame(w))
            collectFaults(w, faults);
    }
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(describe(shown[i]), describe(shown[j]));
}

} // namespace

class TstOptionLayout : public QObject {
    Q_OBJECT
  private slots:
    void everyPageInEveryState_data();
    void everyPageInEveryState();
    void pageButtonsBreakBetweenWords_data();
    void pageButtonsBreakBetweenWords();
};

// Each state: the page in front and the switches that change what it shows.
void TstOptionLayout::everyPageInEveryState_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("individualPanels"); // page 1: -1 leave, 0 automatic, 1 individual
    QTest::addColumn<int>("ticketNumbers");    // page 1 Check1: -1 leave, 0 off, 1 on
    QTest::addColumn<int>("soundSubPage");     // page 4: -1 leave, else Option5 index
    QTest::addColumn<int>("ticketPreview");    // page 5: -1 leave, 0 off, 1 on
    QTest::newRow("0 folders") << 0 << -1 << -1 << -1 << -1;
    QTest::newRow("1 automatic panels") << 1 << 0 << 1 << -1 << -1;
    QTest::newRow("1 individual panels") << 1 << 1 << 1 << -1 << -1;
    QTest::newRow("1 individual, ticket numbers off") << 1 << 1 << 0 << -1 << -1;
    QTest::newRow("2 digits") << 2 << -1 << -1 << -1 << -1;
    QTest::newRow("3 stop name") << 3 << -1 << -1 << -1 << -1;
    QTest::newRow("4 stepping sounds") << 4 << -1 << -1 << 1 << -1;
    QTest::newRow("4 announcement sounds") << 4 << -1 << -1 << 0 << -1;
    QTest::newRow("5 preview off") << 5 << -1 << -1 << -1 << 0;
    QTest::newRow("5 preview on") << 5 << -1 << -1 << -1 << 1;
}

void TstOptionLayout::everyPageInEveryState() {
    QFETCH(int, page);
    QFETCH(int, individualPanels);
    QFETCH(int, ticketNumbers);
    QFETCH(int, soundSubPage);
    QFETCH(int, ticketPreview);
    PanelFixture f;
    FrmOption &o = frmOption();
    if (individualPanels >= 0)
        o.Option3[individualPanels ? 1 : 0]->setValue(-1);
    if (ticketNumbers >= 0)
        o.Check1->setValue(static_cast<int16_t>(ticketNumbers));
    if (soundSubPage >= 0)
        o.Option5[static_cast<size_t>(soundSubPage)]->setValue(-1);
    if (ticketPreview >= 0)
        o.chkUseSeiriPrev->setValue(static_cast<int16_t>(ticketPreview));
    o.Option1[static_cast<size_t>(page)]->setValue(-1);
    o.show();
    QVERIFY(QTest::qWaitForWindowExposed(&o));

    QDir().mkpath(QStringLiteral(K73_BINARY_DIR "/screenshots"));
    QString name = QString::fromUtf8(QTest::currentDataTag());
    name.remove(QLatin1Char(',')).replace(QLatin1Char(' '), QLatin1Char('-'));
    o.grab().save(QStringLiteral(K73_BINARY_DIR "/screenshots/options-%1.png").arg(name));

    QStringList faults;
    // The page buttons, the OK button and the page in front.
    collectFaults(&o, faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Each page button's caption in its words (a line may break between two of
// them, never inside one); a full-width blank in a caption is a line break.
void TstOptionLayout::pageButtonsBreakBetweenWords_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("folders") << 0 << QStringList{"運賃", "データと", "放送用", "データ"};
    QTest::newRow("panel") << 1 << QStringList{"パネルと", "整理券", "番号", "表示"};
    QTest::newRow("digits") << 2 << QStringList{"デジタル", "部品と", "情報用", "数字"};
    QTest::newRow("stop name") << 3 << QStringList{"停名の", "設定"};
    QTest::newRow("sounds") << 4 << QStringList{"サウンド"};
    QTest::newRow("ticket") << 5 << QStringList{"整理券", "プレビュー"};
}

void TstOptionLayout::pageButtonsBreakBetweenWords() {
    QFETCH(int, page);
    QFETCH(QStringList, words);
    PanelFixture f;
    OptionButton *b = frmOption().Option1[static_cast<size_t>(page)];
    const QString shown = b->displayText().isEmpty() ? b->text() : b->displayText();
    const QStringList lines = shown.split(QLatin1Char('\n'));
    // The lines hold the caption's words in order, and nothing else.
    QCOMPARE(lines.join(QString()), words.join(QString()));
    QCOMPARE(QString(b->text()).remove(QChar(0x3000)), words.join(QString()));
    // Every break falls between two words.
    QList<qsizetype> boundaries{0};
    for (const QString &w : words)
        boundaries << boundaries.last() + w.size();
    qsizetype at = 0;
    for (const QString &line : lines) {
        QVERIFY2(boundaries.contains(at), qPrintable(QStringLiteral("a line starts inside a word: ") + line));
        at += line.size();
    }
    // Each line fits the button as it stands, so the drawing breaks it no
    // further, and all of them fit its height.
    const QFontMetrics metrics = b->fontMetrics();
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= b->pushLikeTextWidth(), qPrintable(line));
    QVERIFY(lines.size() * metrics.lineSpacing() <= b->height());
}

QTEST_MAIN(TstOptionLayout)
#include "tst_optionlayout.moc"
