// The board's zoom. At zoom 1 the elements are the window's own children. At
// a larger zoom they move onto a board-sized surface that a graphics view
// shows scaled: text and shapes are painted at the scale, pictures (the panel,
// the digit and dot-matrix images) are drawn pixel by pixel without
// smoothing, and clicks reach the elements at their scaled places.

#include "board/form1.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace k73 {

// Holds the elements while the board is zoomed; paints the panel picture and
// hands presses on its own surface to the board, which drags itself.
class BoardSurface : public QWidget {
  public:
    explicit BoardSurface(Form1 *board) : board_(board) {
        setFixedSize(board->clientSize());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintBoardBackground(p, rect(), board_->picture());
    }
    void mousePressEvent(QMouseEvent *event) override { forward(event); }
    void mouseMoveEvent(QMouseEvent *event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { forward(event); }

  private:
    void forward(QMouseEvent *event) {
        const QPointF at = event->position() * board_->zoom();
        QMouseEvent mapped(event->type(), at, event->globalPosition(), event->button(), event->buttons(),
                           event->modifiers(), event->pointingDevice());
        QCoreApplication::sendEvent(board_, &mapped);
        event->setAccepted(mapped.isAccepted());
    }

    Form1 *board_;
};

struct Form1::ZoomView {
    QGraphicsView *view = nullptr;
    QGraphicsScene *scene = nullptr;
    QGraphicsProxyWidget *proxy = nullptr;
    BoardSurface *surface = nullptr;
};

namespace {

// Moves the child widgets of from (all but except) to to, keeping their
// places and whether they were hidden on purpose.
void moveChildren(QWidget *from, QWidget *to, const QWidget *except) {
    const QList<QWidget *> children = from->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : children) {
        if (w == except || w->isWindow())
            continue;
        const bool hidden =
            w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
        const QRect place = w->geometry();
        w->setParent(to);
        w->setGeometry(place);
        if (!hidden)
            w->show();
    }
}

} // namespace

Form1::~Form1() {
    delete zoomView_;
}

void Form1::installZoomKeys() {
    auto *in = new QShortcut(this);
    in->setKeys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                 QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)});
    connect(in, &QShortcut::activated, this, [this] { stepZoom(zoom_ + 1); });
    auto *out = new QShortcut(this);
    out->setKeys({QKeySequence(Qt::CTRL | Qt::Key_Minus),
                  QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)});
    connect(out, &QShortcut::activated, this, [this] { stepZoom(zoom_ - 1); });
}

QRegion Form1::roundedRegion() const {
    const int z = zoom_;
    const int w = clientSize().width() * z;
    const int h = clientSize().height() * z;
    QRegion r(0, 0, w, h);
    for (const QPoint &corner : {QPoint(0, 0), QPoint(w - z, 0), QPoint(0, h - z), QPoint(w - z, h - z)})
        r -= QRegion(corner.x(), corner.y(), z, z);
    return r;
}

bool Form1::onOwnSurface(const QPoint &pos) const {
    if (!zoomView_)
        return childAt(pos) == nullptr;
    return zoomView_->surface->childAt(pos / zoom_) == nullptr;
}

int Form1::fittingZoom(int n, std::optional<QPoint> *place) const {
    n = std::clamp(n, 1, 4);
    place->reset();
    if (!zoomPlace_)
        return n;
    for (; n > 1; --n) {
        *place = zoomPlace_(QRect(pos(), clientSize() * n));
        if (*place)
            return n;
    }
    return 1;
}

int Form1::largestZoom() const {
    std::optional<QPoint> place;
    return fittingZoom(4, &place);
}

void Form1::setZoom(int n) {
    std::optional<QPoint> place;
    n = fittingZoom(n, &place);
    if (place)
        move(*place);
    applyZoom(n);
}

void Form1::stepZoom(int n) {
    const int before = zoom_;
    setZoom(n);
    if (zoom_ != before)
        emit zoomStepped(zoom_);
}

void Form1::fitZoom() {
    setZoom(zoom_);
}

void Form1::applyZoom(int n) {
    if (n == zoom_)
        return;
    const bool masked = !mask().isEmpty();
    if (n == 1) {
        ZoomView *z = zoomView_;
        zoomView_ = nullptr;
        z->proxy->setWidget(nullptr);
        moveChildren(z->surface, this, nullptr);
        delete z->view; // with its scene and proxy
        delete z->surface;
        delete z;
    } else if (!zoomView_) {
        auto *z = new ZoomView;
        z->view = new QGraphicsView(this);
        z->view->setFrameShape(QFrame::NoFrame);
        z->view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        z->view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No smoothing: pictures are scaled pixel by pixel.
        z->view->setRenderHints(QPainter::TextAntialiasing);
        z->view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        z->view->setTransformationAnchor(QGraphicsView::NoAnchor);
        z->view->setFocusPolicy(Qt::NoFocus);
        z->scene = new QGraphicsScene(z->view);
        z->scene->setSceneRect(QRect(QPoint(0, 0), clientSize()));
        z->view->setScene(z->scene);
        z->surface = new BoardSurface(this);
        z->surface->setParent(nullptr);
        moveChildren(this, z->surface, z->view);
        z->proxy = z->scene->addWidget(z->surface);
        zoomView_ = z;
    }
    zoom_ = n;
    setFixedSize(clientSize() * n);
    if (zoomView_) {
        zoomView_->view->setTransform(QTransform::fromScale(n, n));
        zoomView_->view->setGeometry(rect());
        zoomView_->view->show();
    }
    if (masked)
        setMask(roundedRegion());
    update();
    emit zoomChanged(n);
}

} // namespace k73
