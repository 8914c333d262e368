// Qt's Japanese translations: the standard buttons of the program's message
// boxes and dialogs read in Japanese, while the program's own texts stay as
// they are.

#include "platform/seam.h"
#include "platform/stddialogs.h"
#include "platform/translations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace k73;

namespace {

// Opens the real dialogs through Seam and runDigitDialog and reads the texts off their widgets.
// Such a call blocks until its dialog closes, so the reading is queued as a zero timer beforehand
// and runs in the dialog's own event loop, where it must also close the dialog. For the simple
// boxes readModal() does this and returns the texts in a Shown; the file dialogs need a longer
// reading of their own. The translations are installed once, before the first test.
struct Shown {
    QString title;
    QStringList labels;
    QStringList buttons; // captions without their access keys ("はい(&Y)" reads "はい")
};

// Opens a modal box with open, reads the box that comes up and closes it
// with its first button.
Shown readModal(const std::function<void()> &open) {
    Shown shown;
    // Queued before open() is called, since nothing after that call runs until the box is gone.
    // The reference to shown stays valid because the box is closed before this function returns.
    QTimer::singleShot(0, [&shown] {
        QWidget *box = QApplication::activeModalWidget();
        // With no modal box the result stays empty, and the caller's comparisons fail.
        if (!box)
            return;
        shown.title = box->windowTitle();
        // Labels without text, such as one that shows an icon, are left out.
        for (const QLabel *l : box->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                shown.labels << l->text();
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        // Removes a trailing key in brackets or a bare ampersand, so "はい(&Y)" becomes "はい" and
        // "&OK" becomes "OK".
        static const QRegularExpression accessKey(QStringLiteral("\\(&.\\)$|&"));
        for (const QPushButton *b : buttons)
            shown.buttons << QString(b->text()).remove(accessKey);
        // One of these must end the box, or open() would never return and the test would hang.
        if (!buttons.isEmpty())
            buttons.first()->click();
        else
            box->close();
    });
    open();
    return shown;
}

} // namespace

class TstTranslations : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void digitDialogButtons();
    void fileDialogTexts_data();
    void fileDialogTexts();
};

void TstTranslations::initTestCase() {
    // A failure here makes QTest skip the remaining tests, which would otherwise each fail for the
    // same reason.
    QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
             "Qt's Japanese translations (qt6-translations-l10n) are not installed");
}

// The button set travels through the table as an int and is cast back to MsgButtons at the call.
void TstTranslations::messageBoxButtons_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("yes no") << int(MsgButtons::YesNo) << QStringList{"はい", "いいえ"};
    QTest::newRow("yes no cancel") << int(MsgButtons::YesNoCancel)
                                   << QStringList{"はい", "いいえ", "キャンセル"};
    QTest::newRow("ok") << int(MsgButtons::Ok) << QStringList{"OK"};
    QTest::newRow("ok cancel") << int(MsgButtons::OkCancel) << QStringList{"OK", "キャンセル"};
}

void TstTranslations::messageBoxButtons() {
    QFETCH(int, buttons);
    QFETCH(QStringList, captions);
    Seam platform;
    const Shown shown = readModal([&] {
        platform.messageBox(nullptr,
                            {QStringLiteral("ケルノアを終了しますか？"), QStringLiteral("ケルノアの終了確認"),
                             static_cast<MsgButtons>(buttons), MsgIcon::Question});
    });
    // The order of the buttons depends on the style and platform, so both lists are sorted;
    // comparing whole lists still catches a missing or an extra button.
    QStringList sorted = shown.buttons;
    sorted.sort();
    captions.sort();
    QCOMPARE(sorted, captions);
    // The program's own texts are not translated.
    QCOMPARE(shown.title, QStringLiteral("ケルノアの終了確認"));
    // The box may carry other labels, so it is enough that the text is among them.
    QVERIFY(shown.labels.contains(QStringLiteral("ケルノアを終了しますか？")));
}

void TstTranslations::digitDialogButtons() {
    DigitFormat format;
    // Only the captions matter; what the first button does to format is not looked at.
    const Shown shown = readModal([&] { runDigitDialog(nullptr, 3, format); });
    QVERIFY2(shown.buttons.contains(QStringLiteral("OK")), qPrintable(shown.buttons.join(',')));
    QVERIFY2(shown.buttons.contains(QStringLiteral("キャンセル")), qPrintable(shown.buttons.join(',')));
}

// Qt's own file and folder dialogs: every text they show is Japanese (the
// file names, paths and patterns aside), and each filter is listed once.
void TstTranslations::fileDialogTexts_data() {
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QStringList>("filterLines");
    // The filter lines as the user should see them. The first two descriptions already name their
    // pattern and must not get it twice; the third is passed as "JPEG画像" and gets " (*.jpg)"
    // added.
    QTest::newRow("panel picture") << false
                                   << QStringList{QStringLiteral("ビットマップ(*.bmp)"),
                                                  QStringLiteral("GIF画像(*.gif)"),
                                                  QStringLiteral("JPEG画像 (*.jpg)")};
    QTest::newRow("folder") << true << QStringList();
}

void TstTranslations::fileDialogTexts() {
    QFETCH(bool, folders);
    QFETCH(QStringList, filterLines);
    QTemporaryDir dir;
    // The folders give the listing entries in both modes, whatever the file filter hides.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("パネル")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sounds")));
    for (const char *name : {"a.bmp", "b.gif"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
    }
    const QString started = QDir::currentPath();
    // No start folder is passed to the dialogs, so the known files are brought into the listing by
    // making their folder the current one.
    QVERIFY(QDir::setCurrent(dir.path()));
    QStringList texts;
    QStringList shownFilters;
    bool read = false;
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        // The listing is read in the background: wait for the folders in it.
        auto *list = box->findChild<QTreeView *>(QStringLiteral("treeView"));
        // Column 2 of the file system model is the type. A row can appear before its details are
        // read, so a filled type shows that the other texts are ready; qWaitFor keeps the event
        // loop running meanwhile and gives up after its time limit.
        read = list && QTest::qWaitFor([list] {
                   const QAbstractItemModel *m = list->model();
                   for (int r = 0; r < m->rowCount(list->rootIndex()); ++r)
                       if (!m->index(r, 2, list->rootIndex()).data().toString().isEmpty())
                           return true;
                   return false;
               });
        texts << box->windowTitle();
        if (list) {
            // The headers are the dialog's own words and are checked along with the cells.
            const QAbstractItemModel *m = list->model();
            for (int c = 0; c < m->columnCount(list->rootIndex()); ++c)
                texts << m->headerData(c, Qt::Horizontal).toString();
            // The names are the files' own; the size, type and date are the
            // dialog's.
            for (int r = 0; r < m->rowCount(list->rootIndex()); ++r)
                for (int c = 1; c < m->columnCount(list->rootIndex()); ++c)
                    texts << m->index(r, c, list->rootIndex()).data().toString();
        }
        for (const QLabel *l : box->findChildren<QLabel *>())
            texts << l->text();
        // Many of these buttons show an icon alone, so their words are in the tool tip.
        for (const QAbstractButton *b : box->findChildren<QAbstractButton *>())
            texts << b->text() << b->toolTip();
        // Actions hold the entries of the context menus, which are checked without opening a menu.
        for (QAction *a : box->findChildren<QAction *>())
            texts << a->text();
        // Kept in a list of its own, because the filter lines are compared exactly as well as
        // searched for English.
        if (const auto *types = box->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < types->count(); ++i)
                shownFilters << types->itemText(i);
        texts << shownFilters;
        // Reached even when the listing never filled, so that the blocking dialog call below can
        // return.
        box->close();
    });
    Seam platform;
    if (folders)
        platform.folderDialog(nullptr, QStringLiteral("フォルダーを選択してください"));
    else
        platform.fileDialog(nullptr,
                            {{QStringLiteral("ビットマップ(*.bmp)"), QStringLiteral("*.bmp")},
                             {QStringLiteral("GIF画像(*.gif)"), QStringLiteral("*.gif")},
                             {QStringLiteral("JPEG画像"), QStringLiteral("*.jpg")}},
                            QStringLiteral("パネル画像の選択"));
    // Restored before the checks, since a failed check leaves the function at once and the
    // temporary folder is then removed.
    QDir::setCurrent(started);
    // Without a filled listing its texts would be missing, and the search for English could pass
    // with nothing to look at.
    QVERIFY2(read, "the dialog listed no folder");
    if (!folders)
        QCOMPARE(shownFilters, filterLines);

    // A text in Latin letters is English unless it is Japanese around them
    // (a format's name: "Windows BMP 画像", "JPEG画像"); patterns and size
    // units aside.
    static const QRegularExpression allowed(QStringLiteral("\\*\\.[a-z]+|\\b[KMGT]B\\b"));
    // Two letters at least, so a single access key such as the N in "(&N)" is not taken for a
    // word.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // The ranges cover hiragana, katakana and the common kanji; one such character makes the whole
    // text count as Japanese.
    static const QRegularExpression kana(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
    QStringList english;
    // Each text is copied because remove() changes it. "JPEG画像 (*.jpg)" loses its pattern and
    // passes for its kanji, while a text like "Open" would be collected.
    for (QString t : std::as_const(texts)) {
        t.remove(allowed);
        if (t.contains(word) && !t.contains(kana))
            english << t;
    }
    // The message lists every leftover text, so one run shows all that is untranslated.
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TstTranslations)
#include "tst_translations.moc"
