#pragma once
// A small board window with one stop-name display on it, for the tests that
// look at what the X display shows of it.

#include "elements/chimeictl.h"

#include <QTest>
#include <QWidget>

#include <memory>

namespace k73::test {

// Makes and shows the board; the display stands at (34, 23) with a dark grey
// background on a blue board. Returns the display, or nullptr when the window
// was not exposed.
inline ChimeiCtl_B *showChimeiBoard(std::unique_ptr<QWidget> &board) {
    board = std::make_unique<QWidget>();
    board->setFixedSize(200, 240);
    board->setStyleSheet(QStringLiteral("background: #204060"));
    auto *chimei = new ChimeiCtl_B(board.get());
    chimei->move(34, 23);
    chimei->setBackColor(0x303030);
    board->show();
    return QTest::qWaitForWindowExposed(board.get()) ? chimei : nullptr;
}

// Puts a window over the whole board and takes it away again, so that the
// board is exposed; false when the covering window never showed.
inline bool coverAndUncover(QWidget *board) {
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setGeometry(QRect(board->mapToGlobal(QPoint(0, 0)), board->size()));
    cover.show();
    const bool shown = QTest::qWaitForWindowExposed(&cover);
    cover.hide();
    return shown;
}

} // namespace k73::test
