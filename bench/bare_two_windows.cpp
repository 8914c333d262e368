// A bare Qt program that shows two windows the size of the board and of the
// control panel, each with a label, and nothing else: bench_startup's
// yardstick for the program's start-up.

#include <QApplication>
#include <QLabel>
#include <QPushButton>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget board(nullptr, Qt::FramelessWindowHint);
    board.resize(518, 240);
    QLabel caption(QStringLiteral("次は"), &board);
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("集中操作盤"));
    panel.resize(353, 173);
    QPushButton button(QStringLiteral("リセット"), &panel);
    panel.show();
    board.show();
    return QApplication::exec();
}
