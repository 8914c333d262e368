// What the program's fixed-size windows ask of the window manager (a title
// bar with a close button, no maximise button) and how its message boxes come
// up: wide enough for their whole title, and in front together with a
// minimised window they belong to. The platform's boxes and dialogs run here
// through the program's own seam, not the scripted one, and are answered by a
// timer while they are open.

#include "panelfixture.h"
#include "platform/stddialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace k73;
using namespace k73::test;

namespace {

using Opener = std::function<void(Seam &)>;

// Runs open (which shows a modal window and returns once it closes) and calls
// look on the window while it is open, then closes it.
void whileOpen(const Opener &open, const std::function<void(QWidget *)> &look) {
    bool seen = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer.stop();
        seen = true;
        look(w);
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->button(QMessageBox::Yes))
            box->button(QMessageBox::Yes)->click();
        else if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
    });
    timer.start();
    Seam real; // the program's own dialogs, not the scripted answers
    open(real);
    QVERIFY2(seen, "the window did not open");
}

// A fixed window's frame: a title and a close button; no maximise button,
// which could only do nothing, and the size cannot change.
void checkFixedFrame(QWidget *w) {
    const Qt::WindowFlags f = w->windowHandle() ? w->windowHandle()->flags() : w->windowFlags();
    QVERIFY2(!(f & Qt::WindowMaximizeButtonHint), qPrintable(w->windowTitle()));
    QVERIFY2(f & Qt::CustomizeWindowHint, qPrintable(w->windowTitle()));
    QVERIFY(f & Qt::WindowTitleHint);
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QCOMPARE(w->minimumSize(), w->maximumSize());
}

const MessageRequest kExitQuestion{QStringLiteral("ケルノアを終了しますか？"),
                                   QStringLiteral("ケルノアの終了確認"), MsgButtons::YesNo,
                                   MsgIcon::Question};

} // namespace

Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(k73::MessageRequest)

class TstWindowFrames : public QObject {
    Q_OBJECT
  private slots:
    void fixedWindowsHaveNoMaximiseButton_data();
    void fixedWindowsHaveNoMaximiseButton();
    void messageBoxShowsItsWholeTitle_data();
    void messageBoxShowsItsWholeTitle();
    void questionBringsAMinimisedOwnerBack();
};

void TstWindowFrames::fixedWindowsHaveNoMaximiseButton_data() {
    QTest::addColumn<Opener>("open"); // empty: one of the program's own windows
    QTest::addColumn<QString>("window");
    QTest::newRow("control panel") << Opener() << QStringLiteral("panel");
    QTest::newRow("options dialog") << Opener() << QStringLiteral("options");
    QTest::newRow("message box") << Opener([](Seam &s) { s.messageBox(&frmCtl(), kExitQuestion); })
                                 << QString();
    QTest::newRow("date dialog") << Opener([](Seam &s) {
        DlgDate d{};
        s.dateDialog(&frmOption(), d);
    }) << QString();
    QTest::newRow("digit settings") << Opener([](Seam &s) {
        DigitFormat format{};
        s.digitDialog(&form1(), 3, format);
    }) << QString();
    QTest::newRow("version box") << Opener([](Seam &s) { s.versionBox(&frmCtl(), FrmCtl::versionText()); })
                                 << QString();
}

void TstWindowFrames::fixedWindowsHaveNoMaximiseButton() {
    QFETCH(Opener, open);
    QFETCH(QString, window);
    PanelFixture f;
    if (window == QLatin1String("panel")) {
        checkFixedFrame(&frmCtl());
        // Unfolded for the ticket preview it is wider, and still fixed.
        frmCtl().Check4->click();
        QVERIFY(frmCtl().width() > FrmCtl::kClientWidth);
        checkFixedFrame(&frmCtl());
    } else if (window == QLatin1String("options")) {
        frmOption().show();
        checkFixedFrame(&frmOption());
        frmOption().hide();
    } else {
        whileOpen(open, checkFixedFrame);
    }
}

void TstWindowFrames::messageBoxShowsItsWholeTitle_data() {
    QTest::addColumn<MessageRequest>("request");
    QTest::newRow("exit question") << kExitQuestion;
    QTest::newRow("application title, short text")
        << MessageRequest{QStringLiteral("OK"), QString(), MsgButtons::Ok, MsgIcon::None};
    QTest::newRow("long title") << MessageRequest{QStringLiteral("？"),
                                                  QStringLiteral("整理券プレビューの設定ファイルの確認"),
                                                  MsgButtons::Ok, MsgIcon::Warning};
}

void TstWindowFrames::messageBoxShowsItsWholeTitle() {
    QFETCH(MessageRequest, request);
    PanelFixture f;
    const QString title = request.title.isEmpty() ? applicationTitle() : request.title;
    whileOpen([&](Seam &s) { s.messageBox(&frmCtl(), request); },
              [&](QWidget *box) {
                  QCOMPARE(box->windowTitle(), title);
                  // The title's text in bold, beside a title bar's icon and
                  // buttons.
                  QFont bold = box->font();
                  bold.setBold(true);
                  const int text = QFontMetrics(bold).horizontalAdvance(title);
                  QVERIFY2(
                      box->width() >= text + 100 && box->width() >= titleFitWidth(*box, title),
                      qPrintable(QStringLiteral("%1 px for a title of %2 px").arg(box->width()).arg(text)));
              });
}

void TstWindowFrames::questionBringsAMinimisedOwnerBack() {
    PanelFixture f;
    FrmCtl &panel = frmCtl();
    panel.showMinimized();
    QTRY_VERIFY(panel.isMinimized());
    bool answered = false;
    whileOpen([&](Seam &s) { answered = s.messageBox(&panel, kExitQuestion) == MsgAnswer::Yes; },
              [&](QWidget *box) {
                  QVERIFY(!panel.isMinimized());
                  QVERIFY(panel.isVisible());
                  QVERIFY(box->isVisible());
                  QCOMPARE(box->parentWidget(), &panel);
              });
    QVERIFY(answered);
}

QTEST_MAIN(TstWindowFrames)
#include "tst_windowframes.moc"
