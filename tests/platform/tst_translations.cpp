// Qt's Japanese translations: the standard buttons of the program's message
// boxes and dialogs read in Japanese, while the program's own texts stay as
// they are.

#include "platform/seam.h"
#include "platform/stddialogs.h"
#include "platform/translations.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace k73;

namespace {

struct Shown {
    QString title;
    QStringList labels;
    QStringList buttons; // captions without their access keys ("はい(&Y)" reads "はい")
};

// Opens a modal box with open, reads the box that comes up and closes it
// with its first button.
Shown readModal(const std::function<void()> &open) {
    Shown shown;
    QTimer::singleShot(0, [&shown] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        shown.title = box->windowTitle();
        for (const QLabel *l : box->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                shown.labels << l->text();
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        static const QRegularExpression accessKey(QStringLiteral("\\(&.\\)$|&"));
        for (const QPushButton *b : buttons)
            shown.buttons << QString(b->text()).remove(accessKey);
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
};

void TstTranslations::initTestCase() {
    QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
             "Qt's Japanese translations (qt6-translations-l10n) are not installed");
}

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
    QStringList sorted = shown.buttons;
    sorted.sort();
    captions.sort();
    QCOMPARE(sorted, captions);
    // The program's own texts are not translated.
    QCOMPARE(shown.title, QStringLiteral("ケルノアの終了確認"));
    QVERIFY(shown.labels.contains(QStringLiteral("ケルノアを終了しますか？")));
}

void TstTranslations::digitDialogButtons() {
    DigitFormat format;
    const Shown shown = readModal([&] { runDigitDialog(nullptr, 3, format); });
    QVERIFY2(shown.buttons.contains(QStringLiteral("OK")), qPrintable(shown.buttons.join(',')));
    QVERIFY2(shown.buttons.contains(QStringLiteral("キャンセル")), qPrintable(shown.buttons.join(',')));
}

QTEST_MAIN(TstTranslations)
#include "tst_translations.moc"
