#pragma once
// The board's pictures for the remote panel: the picture of the board as it
// stands (GET /board.png and the pictures on /ws), and the live board's frames
// (/ws/board).
//
// The pixels are taken on the GUI thread, where the widgets are: a grab of
// what the board repainted, and, for the stop-name scroll, whose steps may be
// drawn straight on the display without a repaint, the element's own drawing
// of its display at the scroll's position now. The PNG encoding runs on a
// worker thread of the feed's own. Each change is taken and encoded once,
// whoever asks for it, and the result is kept until the board changes again.
//
// A frame is the changed region of the board: 8 bytes, big-endian 16-bit
// numbers (the board's width and height, the region's left and top), then
// the region as PNG. A viewer's first frame is the whole board. A viewer is
// sent a frame only when everything sent to it before has gone to the system,
// and, once it has answered a frame with the text "ack", only when it has
// answered the one before; meanwhile the regions that change add up, and it
// is sent one frame of all of them from the board as it stands then. So a
// slow viewer misses frames, never gets them late, and never holds more than
// one frame of the server's memory.
//
// Nothing runs while nothing changes: while a viewer watches, the stop-name
// element says when its display changes (in the pass of its own tick), the
// frames it plays ahead on an X display are followed by a timer armed for the
// next of them, and the other repaints of the board are followed (a picture
// asked for without viewers is taken afresh after any repaint of the board).

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace k73 {

class Form1;
class RemoteServer;

class BoardFeed : public QObject {
    Q_OBJECT
  public:
    // Frames of the board go to the WebSockets of server that are added as
    // viewers.
    explicit BoardFeed(RemoteServer *server, QObject *parent = nullptr);
    ~BoardFeed() override;

    // The board whose pictures these are (nullptr: none; pictures are empty).
    void setBoard(Form1 *board);

    // Calls done (on this thread) with the board as it stands now as PNG: at
    // once when that picture is encoded already, else once it is.
    void picture(QObject *context, std::function<void(const QByteArray &png)> done);

    // The board window is about to repaint (an update request).
    void boardRepainting();

    void addViewer(quint64 socketId);
    void removeViewer(quint64 socketId);
    void viewerMessage(quint64 socketId, const QByteArray &message);
    void viewerDrained(quint64 socketId);
    int viewers() const { return static_cast<int>(viewers_.size()); }

    // Frames sent, and pictures taken (grabs or drawings of the scroll), since
    // the start; for the tests and the benchmarks.
    quint64 framesSent() const { return framesSent_; }
    quint64 picturesTaken() const { return picturesTaken_; }
    quint64 encodings() const { return encodings_; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    struct Viewer {
        QRect dirty;             // changed since its last frame, in board pixels
        bool inFlight = false;   // its next frame is being encoded
        bool acks = false;       // it answers frames
        bool unanswered = false; // its last frame is not answered yet
    };
    struct Encoding {
        quint64 serial = 0;
        QRect rect;
        bool done = false;
        QByteArray png;
        std::vector<quint64> viewers;
        std::vector<std::pair<QPointer<QObject>, std::function<void(const QByteArray &)>>> pictures;
    };

    void take();
    void followScroll(bool playedAhead, std::optional<qint64> nextChangeMs);
    void nameChanged();
    QRect nameDisplay() const;
    void pump(quint64 socketId);
    Encoding &encoding(const QRect &rect);
    void encoded(quint64 serial, QRect rect, QByteArray png);
    void deliver(Encoding &e);
    void watchPaints(bool on);
    QByteArray frameBytes(const QRect &rect, const QByteArray &png) const;

    RemoteServer *server_ = nullptr;
    QPointer<Form1> board_;
    QThreadPool worker_;
    QTimer *takeTimer_ = nullptr;
    QTimer *scrollTimer_ = nullptr;

    QImage image_;           // the board as last taken
    quint64 serial_ = 0;     // of image_
    bool stale_ = true;      // the board repainted since image_ was taken
    bool wholeStale_ = true; // and where is not known
    QRegion painted_;        // where it repainted, in board pixels (known while viewers watch)
    bool grabbing_ = false;
    bool watchingPaints_ = false;
    QMetaObject::Connection chimeiWatch_;
    std::optional<int> shownTop_; // the stop-name display's canvas top in image_, when drawn by it

    std::map<quint64, Viewer> viewers_;
    std::vector<std::unique_ptr<Encoding>> jobs_;

    quint64 framesSent_ = 0;
    quint64 picturesTaken_ = 0;
    quint64 encodings_ = 0;
};

} // namespace k73
