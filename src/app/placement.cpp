#include "app/placement.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <vector>

namespace k73 {
namespace {

// The whole screen, not the work area: the window's outer bottom-right
// corner lies on the screen's bottom-right corner.
QPoint bottomRight(const QWidget &w) {
    const QRect screen = placementScreen();
    const QSize outer = w.frameGeometry().size();
    return {screen.right() + 1 - outer.width(), screen.bottom() + 1 - outer.height()};
}

class FrameKeeper : public QObject {
  public:
    FrameKeeper(QWidget &panel, std::function<QPoint(const QWidget &)> target)
        : QObject(&panel), panel_(&panel), target_(std::move(target)) {
        clock_.start();
        timer_.setInterval(kPollMs);
        connect(&timer_, &QTimer::timeout, this, &FrameKeeper::check);
        timer_.start();
    }

  private:
    static constexpr int kPollMs = 50;
    static constexpr int kGiveUpMs = 4000;

    void check() {
        if (!panel_) {
            finish();
            return;
        }
        // The frame counts once the window manager has put it on the screen.
        const QWindow *window = panel_->windowHandle();
        if (window && window->isExposed() && panel_->frameGeometry().size() != panel_->size()) {
            panel_->move(target_(*panel_));
            finish();
            return;
        }
        if (clock_.elapsed() > kGiveUpMs)
            finish();
    }

  public:
    // false once the keeper has finished.
    bool whenDone(std::function<void()> &then) {
        if (finished_)
            return false;
        done_.push_back(std::move(then));
        return true;
    }

  private:
    void finish() {
        finished_ = true;
        timer_.stop();
        deleteLater();
        const std::vector<std::function<void()>> done = std::move(done_);
        done_.clear();
        for (const auto &then : done)
            then();
    }

    QPointer<QWidget> panel_;
    std::function<QPoint(const QWidget &)> target_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::vector<std::function<void()>> done_;
    bool finished_ = false;
};

} // namespace

QRect placementScreen() {
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1280, 1024);
}

void placeAtCorners(QWidget &board, QWidget &panel) {
    board.move(placementScreen().topLeft());
    panel.move(bottomRight(panel));
}

// A new place to keep replaces the one kept so far.
void keepUntilFramed(QWidget &panel, std::function<QPoint(const QWidget &)> target) {
    const QObjectList children = panel.children(); // a copy: the loop deletes
    for (QObject *child : children)
        if (auto *earlier = dynamic_cast<FrameKeeper *>(child))
            delete earlier;
    if (panel.frameGeometry().size() == panel.size())
        new FrameKeeper(panel, std::move(target));
}

void keepInCornerUntilFramed(QWidget &panel) {
    keepUntilFramed(panel, bottomRight);
}

void keepAtUntilFramed(QWidget &panel, const QPoint &frameTopLeft) {
    keepUntilFramed(panel, [frameTopLeft](const QWidget &w) {
        // The stored place counts for the frame; a frame that would leave
        // the screen there (a place stored without a frame, a smaller
        // screen) is pulled in so that its title bar and bottom strip show.
        const QRect screen = placementScreen();
        const QSize outer = w.frameGeometry().size();
        const int right = std::max(screen.left(), screen.right() + 1 - outer.width());
        const int bottom = std::max(screen.top(), screen.bottom() + 1 - outer.height());
        return QPoint(std::clamp(frameTopLeft.x(), screen.left(), right),
                      std::clamp(frameTopLeft.y(), screen.top(), bottom));
    });
}

void afterFramePlaced(QWidget &panel, std::function<void()> then) {
    for (QObject *child : panel.children()) {
        if (auto *keeper = dynamic_cast<FrameKeeper *>(child); keeper && keeper->whenDone(then))
            return;
    }
    then();
}

} // namespace k73
