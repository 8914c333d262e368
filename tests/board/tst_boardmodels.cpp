// The board models of 12, 18, 24 and 30 fare displays: each is the standard
// board with more rows of the same elements. Where every element lies at
// every zoom, the ticket-number labels numbered and shown across all
// columns, the label colour and the digit format reaching every display, and
// the fare displays written as a view of the model says.

#include "board/boardgeometry.h"
#include "board/form1.h"
#include "elements/mdegit.h"
#include "fare/boardview.h"
#include "support/scriptedseam.h"

#include <QtTest>

using namespace k73;
using k73::test::ScriptedSeam;

Q_DECLARE_METATYPE(k73::BoardModel)

namespace {

void addModels() {
    QTest::addColumn<BoardModel>("model");
    for (int n : kBoardModels)
        QTest::newRow(qPrintable(QString::number(n))) << BoardModel{n};
}

QImage grabbed(Form1 &board) {
    return board.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The number a label shows in full-width digits, or -1 for a word or nothing.
int labelNumber(const QLabel *label) {
    QString digits;
    for (QChar c : label->text()) {
        if (c.unicode() < 0xFF10 || c.unicode() > 0xFF19)
            return -1;
        digits += QChar(c.unicode() - 0xFF10 + '0');
    }
    return digits.isEmpty() ? -1 : digits.toInt();
}

} // namespace

class TstBoardModels : public QObject {
    Q_OBJECT
  private slots:
    void modelsOffered();
    void layoutOfEveryModel_data() { addModels(); }
    void layoutOfEveryModel();
    void zoomScalesEveryElement_data();
    void zoomScalesEveryElement();
    void labelsNumberEveryColumn_data();
    void labelsNumberEveryColumn();
    void autoDisplayAndColourReachEveryLabel();
    void digitFormatReachesEveryDisplay();
    void viewWritesEveryDisplay();
    void userPanelPlacedAsOnTheStandardBoard();
};

void TstBoardModels::modelsOffered() {
    for (int n : kBoardModels) {
        QVERIFY(boardModelOf(n));
        QCOMPARE(boardModelOf(QString::number(n))->displays, n);
    }
    for (int n : {0, 6, 13, 36, -12})
        QVERIFY(!boardModelOf(n));
    for (const char *text : {"", "012", "+18", "24 ", "0x1e", "thirty", "30.0"}) {
        // A blank around the number is trimmed away; anything else is refused.
        if (QByteArray(text) == "24 ")
            QCOMPARE(boardModelOf(QString::fromLatin1(text))->displays, 24);
        else
            QVERIFY2(!boardModelOf(QString::fromLatin1(text)), text);
    }
    QCOMPARE(boardModelChoices(), QStringLiteral("12, 18, 24 or 30"));
    QVERIFY(BoardModel{}.standard());
    QCOMPARE(BoardModel{}.displays, 12);
}

void TstBoardModels::layoutOfEveryModel() {
    QFETCH(BoardModel, model);
    ScriptedSeam scripted;
    Form1 board(nullptr, model);
    const int rows = model.displays / 6;
    // The standard board is 518 x 240; each further row adds 51 pixels.
    QCOMPARE(board.clientSize(), QSize(518, 240 + 51 * (rows - 2)));
    QCOMPARE(board.size(), board.clientSize());
    QCOMPARE(board.displays(), model.displays);
    QCOMPARE(board.Degit.size(), size_t(model.displays + 1));
    QCOMPARE(board.lblSeiriNum.size(), size_t(model.displays + 1));
    QCOMPARE(board.picture().size(), QSize(517, board.clientSize().height()));

    const QRect client(QPoint(0, 0), board.clientSize());
    for (int d = 1; d <= model.displays; ++d) {
        const QRect degit = board.Degit[static_cast<size_t>(d)]->geometry();
        const QRect label = board.lblSeiriNum[static_cast<size_t>(d)]->geometry();
        const int row = (d - 1) / 6, column = (d - 1) % 6;
        // The standard board's places, a row pitch lower per row.
        const int lefts[6] = {124, 187, 250, 312, 375, 438};
        QCOMPARE(degit, QRect(lefts[column], 40 + 51 * row, 57, 29));
        QCOMPARE(label, QRect(lefts[column] + 1, 18 + 51 * row, 54, 21));
        QCOMPARE(degit, fareDisplayRect(d));
        QVERIFY(client.contains(degit) && client.contains(label));
        // The label stands over its own display and clear of the row above.
        QVERIFY(label.bottom() < degit.top() && degit.top() - label.bottom() <= 2);
        for (int e = 1; e < d; ++e)
            QVERIFY(!degit.intersects(board.Degit[static_cast<size_t>(e)]->geometry()));
        QVERIFY(!board.Degit[static_cast<size_t>(d)]->isHidden());
    }
    // The lowest row still leaves the panel's lower black band below it.
    QCOMPARE(client.bottom() - fareDisplayRect(model.displays).bottom(), 240 - 1 - (91 + 28));
    // The stop-name display and the clock stay where the standard board has them.
    QCOMPARE(board.TimeDegit[0]->geometry(), QRect(363, 2, 26, 20));
    QCOMPARE(kChimeiRect, QRect(34, 23, 35, 192));
}

void TstBoardModels::zoomScalesEveryElement_data() {
    QTest::addColumn<BoardModel>("model");
    QTest::addColumn<int>("zoom");
    for (int n : kBoardModels)
        for (int z = 1; z <= 4; ++z)
            QTest::newRow(qPrintable(QStringLiteral("%1 at %2").arg(n).arg(z))) << BoardModel{n} << z;
}

void TstBoardModels::zoomScalesEveryElement() {
    QFETCH(BoardModel, model);
    QFETCH(int, zoom);
    ScriptedSeam scripted;
    Form1 board(nullptr, model);
    board.InitFareDegits();
    for (int d = 1; d <= board.displays(); ++d)
        board.Degit[static_cast<size_t>(d)]->setValue(100 + d);
    const QImage one = grabbed(board);
    board.setZoom(zoom);
    QCOMPARE(board.size(), board.clientSize() * zoom);
    const QRect scaled(QPoint(0, 0), board.clientSize() * zoom);
    QCOMPARE(board.roundedRegion().boundingRect(), scaled);
    for (const QPoint &corner : {scaled.topLeft(), scaled.bottomRight()})
        QVERIFY(!board.roundedRegion().contains(corner));

    // Each fare display, the last row's included, is its zoom-1 picture with
    // every pixel a zoom x zoom block, at its place times the zoom.
    const QImage big = grabbed(board);
    QCOMPARE(big.size(), scaled.size());
    for (int d = 1; d <= board.displays(); ++d) {
        const QRect r = fareDisplayRect(d);
        QCOMPARE(board.Degit[static_cast<size_t>(d)]->geometry(), r);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (big.pixel(x * zoom + zoom - 1, y * zoom + zoom - 1) != one.pixel(x, y) ||
                    big.pixel(x * zoom, y * zoom) != one.pixel(x, y))
                    QFAIL(qPrintable(
                        QStringLiteral("display %1: pixel %2,%3 is not scaled").arg(d).arg(x).arg(y)));
    }
    board.setZoom(1);
    QCOMPARE(board.size(), board.clientSize());
    QCOMPARE(grabbed(board), one);
}

void TstBoardModels::labelsNumberEveryColumn_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("leadingZero");
    QTest::addColumn<QString>("first"); // label 1
    QTest::addColumn<int>("second");    // label 2's number; each later label one more
    QTest::newRow("style 0") << 0 << 0 << QStringLiteral("１") << 2;
    QTest::newRow("style 1, leading zero") << 1 << 1 << QStringLiteral("００") << 1;
    QTest::newRow("style 2") << 2 << 0 << QStringLiteral("な し") << 1;
    QTest::newRow("style 3") << 3 << 0 << QStringLiteral("な し") << 2;
    QTest::newRow("style 8") << 8 << 0 << QStringLiteral("券無し") << 1;
    QTest::newRow("style 11, leading zero") << 11 << 1 << QString() << 2;
}

void TstBoardModels::labelsNumberEveryColumn() {
    QFETCH(int, style);
    QFETCH(int, leadingZero);
    QFETCH(QString, first);
    QFETCH(int, second);
    ScriptedSeam scripted;
    Form1 board(nullptr, BoardModel{30});
    board.SeirikenNumSet(static_cast<int16_t>(style), static_cast<int16_t>(leadingZero));
    QCOMPARE(board.lblSeiriNum[1]->text(), first);
    for (int d = 2; d <= 30; ++d)
        QCOMPARE(labelNumber(board.lblSeiriNum[static_cast<size_t>(d)]), second + d - 2);
    // Two digits throughout once past 9, with or without the leading zero.
    QCOMPARE(board.lblSeiriNum[30]->text(), seiriNumberText(second + 28, leadingZero != 0));
    if (leadingZero)
        QCOMPARE(board.lblSeiriNum[2]->text().size(), 2);
    QVERIFY(scripted.messages.isEmpty());
}

void TstBoardModels::autoDisplayAndColourReachEveryLabel() {
    ScriptedSeam scripted;
    Form1 board(nullptr, BoardModel{30});
    board.show();
    BoardLook look;
    look.labelColor = 0x80C0FF; // light orange
    look.showLabels = true;
    board.applyLook(look);
    for (int d = 1; d <= 30; ++d) {
        const QLabel *l = board.lblSeiriNum[static_cast<size_t>(d)];
        QVERIFY(l->isVisible());
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0xFF, 0xC0, 0x80));
    }
    // Ticket-number auto display off: every label goes, the last row's too.
    look.showLabels = false;
    board.applyLook(look);
    for (int d = 1; d <= 30; ++d)
        QVERIFY(!board.lblSeiriNum[static_cast<size_t>(d)]->isVisible());
    setLabelColor(board.lblSeiriNum[30], 0xFFFFFF);
    QCOMPARE(board.lblSeiriNum[30]->palette().color(QPalette::WindowText), QColor(Qt::white));
}

void TstBoardModels::digitFormatReachesEveryDisplay() {
    ScriptedSeam scripted;
    Form1 board(nullptr, BoardModel{24});
    board.InitFareDegits();
    for (int d = 1; d <= 24; ++d)
        board.Degit[static_cast<size_t>(d)]->setValue(d * 10);
    DigitFormat format;
    format.zeroMode = 1;
    format.shift = 1;
    format.fillZero = 1;
    scripted.nextDigitFormats.enqueue(format);
    // A display of the third row opens the settings; all 24 take them and
    // keep their values.
    board.Degit_DblClick(20);
    QCOMPARE(scripted.digitDialogs, 1);
    for (int d = 1; d <= 24; ++d) {
        const M_Degit *e = board.Degit[static_cast<size_t>(d)];
        QCOMPARE(e->ZeroMode(), int16_t(1));
        QCOMPARE(e->Shift(), int16_t(1));
        QCOMPARE(e->FillZero(), int16_t(1));
        QCOMPARE(e->Value().toInt(), d * 10);
    }
}

void TstBoardModels::viewWritesEveryDisplay() {
    ScriptedSeam scripted;
    Form1 board(nullptr, BoardModel{30});
    board.InitFareDegits();
    BoardView view(BoardModel{30});
    for (int d = 1; d <= 30; ++d)
        view.set(d, d + 200, DisplayContent::Fare);
    view.set(29, QVariant(), DisplayContent::Unchanged);
    view.set(30, QVariant(), DisplayContent::Blank);
    board.Degit[29]->setValue(7);
    board.showView(view);
    for (int d = 1; d <= 28; ++d)
        QCOMPARE(board.Degit[static_cast<size_t>(d)]->Value().toInt(), d + 200);
    QCOMPARE(board.Degit[29]->Value().toInt(), 7);
    QVERIFY(board.Degit[30]->Value().toString().trimmed().isEmpty());

    // A standard view on a larger board writes its twelve and leaves the rest.
    board.showView(BoardView::all(BoardModel{}, DisplayContent::Zero));
    QCOMPARE(board.Degit[12]->Value().toInt(), 0);
    QCOMPARE(board.Degit[13]->Value().toInt(), 213);
    // A larger view on a smaller board writes what the board has.
    Form1 standard;
    standard.showView(view);
    QCOMPARE(standard.Degit[12]->Value().toInt(), 212);
}

void TstBoardModels::userPanelPlacedAsOnTheStandardBoard() {
    // A user's picture made for the standard board is drawn at its own size
    // from the top-left; below it the taller board is the window's grey. A
    // picture as tall as the board covers it.
    ScriptedSeam scripted;
    Form1 board(nullptr, BoardModel{30});
    QImage user(517, 240, QImage::Format_RGB32);
    user.fill(Qt::red);
    board.setPicture(user);
    QImage shot = grabbed(board);
    QCOMPARE(shot.pixel(10, 10), qRgb(255, 0, 0));
    QCOMPARE(shot.pixel(10, 239), qRgb(255, 0, 0));
    QCOMPARE(shot.pixel(10, 240), qRgb(212, 208, 200));
    QCOMPARE(shot.pixel(517, 10), qRgb(212, 208, 200));
    QImage tall(517, 393, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    board.setPicture(tall);
    shot = grabbed(board);
    QCOMPARE(shot.pixel(10, 392), qRgb(0, 0, 255));
}

QTEST_MAIN(TstBoardModels)
#include "tst_boardmodels.moc"
