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

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>

class QWidget;

namespace k73 {

class ScreenBlit {
  public:
    explicit ScreenBlit(QWidget *target);
    ~ScreenBlit();
    ScreenBlit(const ScreenBlit &) = delete;
    ScreenBlit &operator=(const ScreenBlit &) = delete;

    // The picture's pixels changed: the next show() sends them again.
    void pictureChanged();

    // Draws rows [0, rows) of picture with its top-left corner at topLeft and
    // fills the rest of inside with back (all in the target's coordinates);
    // nothing outside inside is touched. picture is a Format_RGB32 image.
    // Returns false, drawing nothing, where it cannot draw directly.
    bool show(const QImage &picture, int rows, const QRect &inside, QPoint topLeft, QRgb back);

    // Whether the last show() drew directly (for tests and benchmarks).
    bool lastShownDirectly() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace k73
