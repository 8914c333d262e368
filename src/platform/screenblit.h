#pragma once
// Showing a retained image inside a widget straight on the X display.
//
// A widget repaint goes through Qt's repaint manager, a painter on the window's
// backing store and the flush of that store to the display: on X11 that costs
// several times what the display server needs to copy a small area. Where one
// small area changes many times a second and only by where a picture stands
// in it (the stop-name scroll), ScreenBlit keeps the picture in a pixmap of the
// display server and each frame asks the server to copy the visible part into
// the window and to fill the rest with the background colour: one short request
// and no reply.
//
// The widget's own paintEvent stays the one truth of what the area shows: it
// must paint exactly what show() draws. ScreenBlit does not touch the window's
// backing store, so a window exposure (which Qt serves from that store)
// repaints the widget first. Where the direct copy cannot be used show()
// returns false and the caller repaints the widget as usual: another platform
// than xcb (offscreen, Wayland), a scaled display or a widget inside a scaled
// view, a window not on screen, a colour format other than 24-bit true colour,
// or another widget covering the area.
//
// Where the frames of the next moment are known in advance (a scroll at a
// steady speed), play() hands them to a thread of ScreenBlit's own that draws
// each at its time: the GUI thread and its event loop wake once for a run of
// frames instead of once a frame. Anything that changes what the area shows
// stops the run first (stopPlaying(), show(), pictureChanged(), a move, resize
// or hide of the window, a blocking wait), and once it has stopped no frame
// of it is drawn any more.
//
// Where the display server has the Present extension, a run's frames are
// queued on the server instead, each for the display refresh at its time, and
// shown in a small window of ScreenBlit's own over the area; no thread of ours
// wakes for them. Stopping the run destroys that window, which drops the
// frames still queued, and the window under it keeps the frame shown last.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace k73 {

class ScreenBlit {
  public:
    explicit ScreenBlit(QWidget *target);
    ~ScreenBlit();
    ScreenBlit(const ScreenBlit &) = delete;
    ScreenBlit &operator=(const ScreenBlit &) = delete;

    // The picture's pixels changed: the next show() sends them again. Stops
    // frames played ahead.
    void pictureChanged();

    // Draws rows [0, rows) of picture with its top-left corner at topLeft and
    // fills the rest of inside with back (all in the target's coordinates);
    // nothing outside inside is touched. picture is a Format_RGB32 image.
    // Returns false, drawing nothing, where it cannot draw directly.
    bool show(const QImage &picture, int rows, const QRect &inside, QPoint topLeft, QRgb back);

    // Whether the last show() drew directly (for tests and benchmarks).
    bool lastShownDirectly() const;

    // A frame drawn ahead of time: the picture with its top-left corner at
    // topLeft, from dueMs on.
    struct Frame {
        qint64 dueMs = 0;
        QPoint topLeft;
    };
    // Draws frames (in order of time) as show() would, each at its time;
    // nowMs is the present time on the clock of dueMs, which must keep pace
    // with real time. Stops frames played before. Returns false, playing
    // nothing, where show() would not draw directly.
    bool play(const QImage &picture, int rows, const QRect &inside, const std::vector<Frame> &frames,
              QRgb back, qint64 nowMs);
    // Stops frames played ahead: once it returns none of them is drawn.
    // Returns the top-left corner of the last one drawn, if any was.
    std::optional<QPoint> stopPlaying();
    // The top-left corner of the frame on the display while frames play.
    std::optional<QPoint> playedTopLeft() const;
    // Whether a run of frames handed to play() is on (for tests).
    bool playing() const;
    // Whether that run's frames are queued on the display server (for tests).
    bool queuedOnServer() const;
    // Lets runs be queued on the display server where it can (the default)
    // or always drawn by the thread (for tests of both).
    static void setServerQueueAllowed(bool allowed);
    // Called on the GUI thread when frames played ahead were stopped by
    // something else than the caller's own show(), play() or stopPlaying()
    // (a move or resize of the window, a changed picture, a blocking wait), with the
    // top-left corner of the last frame drawn.
    void setOnInterrupted(std::function<void(std::optional<QPoint>)> fn);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace k73
