// A bare Qt program that shows two windows the size of the board and of the
// control panel, each with a caption, placed as the program places them (top
// left and bottom right), and nothing else: bench_startup's yardstick for the
// program's start-up.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget board(nullptr, Qt::FramelessWindowHint);
    board.resize(518, 240);
    QLabel caption(QStringLiteral("次は"), &board);
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("集中操作盤"));
    panel.resize(353, 173);
    QPushButton button(QStringLiteral("リセット"), &panel);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    panel.move(screen.right() + 1 - panel.width(), screen.bottom() + 1 - panel.height());
    board.move(screen.topLeft());
    panel.show();
    board.show();
    return QApplication::exec();
}
