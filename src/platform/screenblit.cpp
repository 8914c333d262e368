#include "platform/screenblit.h"

#include "platform/seam.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#ifdef K73_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace k73 {

namespace {

// Watches what the placement of the target depends on. An exposure of the
// window repaints the target before Qt serves it from the backing store, which
// holds the target as Qt last painted it, not as it was last drawn directly.
// A change of where the target or one of its ancestors stands, of what they
// hold or of their window makes the next step check the placement again.
class PlacementWatch : public QObject {
  public:
    PlacementWatch(QWidget *target, bool *placementKnown, std::function<void()> changed)
        : target_(target), placementKnown_(placementKnown), changed_(std::move(changed)) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Expose:
            if (target_)
                target_->update();
            *placementKnown_ = false;
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::ZOrderChange:
        case QEvent::WinIdChange:
            changed_();
            *placementKnown_ = false;
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QWidget> target_;
    bool *placementKnown_;
    std::function<void()> changed_;
};

// The part of area (in target's coordinates) that shows on its native host:
// area clipped by the target and every ancestor up to the host. Nothing when
// another widget stacked above the target or one of its ancestors covers part
// of it (its paint would be drawn over).
std::optional<QRect> uncoveredArea(QWidget *target, QWidget *host, QRect area) {
    area &= target->rect();
    const QPoint toHost = target->mapTo(host, QPoint(0, 0));
    for (QWidget *w = target; w != host && !area.isEmpty(); w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (!parent)
            return std::nullopt;
        area.translate(w->pos());
        area &= parent->rect();
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto *above = qobject_cast<QWidget *>(siblings.at(i));
            if (above && !above->isWindow() && above->isVisible() && above->geometry().intersects(area))
                return std::nullopt;
        }
    }
    return area.translated(-toHost);
}

} // namespace

struct ScreenBlit::Impl {
    QPointer<QWidget> target;
    std::function<void(std::optional<QPoint>)> onInterrupted;
    bool shownDirectly = false;
    bool pictureStale = true;

    // The placement found by the last full check, kept while nothing it
    // depends on has changed (the watch says so) and for a few steps at most:
    // other widgets moving over the target are not watched, the periodic
    // check finds them.
    static constexpr int kStepsPerCheck = 8;
    bool placementKnown = false;
    int stepsLeft = 0;
    QRect checkedInside;
    QRect area;
    QPoint offset;
    QPointer<QWindow> topWindow;
    QList<QPointer<QObject>> watched;
    PlacementWatch *watch = nullptr;

#ifdef K73_HAVE_XCB
    xcb_connection_t *conn = nullptr;
    bool probed = false;

    // What the window drawn on takes: checked once per window.
    xcb_window_t checkedWindow = 0;
    bool windowUsable = false;
    uint8_t depth = 0;

    xcb_pixmap_t pixmap = 0;
    xcb_gcontext_t gc = 0;
    uint8_t pixmapDepth = 0;
    uint8_t gcDepth = 0;
    int pixmapWidth = 0, pixmapHeight = 0;
    uint32_t gcForeground = 0;

    xcb_connection_t *connection() {
        if (!probed) {
            probed = true;
            auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
            if (x11 && QGuiApplication::platformName() == QLatin1String("xcb"))
                conn = x11->connection();
            if (conn && xcb_connection_has_error(conn))
                conn = nullptr;
        }
        return conn;
    }

    // The window must show 8 bits each of red, green and blue as a pixel of
    // 32 bits, lowest byte first: the layout of a Format_RGB32 image here.
    bool checkWindow(xcb_window_t window) {
        if (window == checkedWindow)
            return windowUsable;
        checkedWindow = window;
        windowUsable = false;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
        if (geometry && attributes)
            windowUsable = formatFits(geometry->depth, attributes->visual);
        if (windowUsable)
            depth = geometry->depth;
        std::free(geometry);
        std::free(attributes);
        return windowUsable;
    }

    bool formatFits(uint8_t windowDepth, xcb_visualid_t visual) const {
        const xcb_setup_t *setup = xcb_get_setup(conn);
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (windowDepth != 24 && windowDepth != 32))
            return false;
        bool pixelFits = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == windowDepth)
                pixelFits = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
        if (!pixelFits)
            return false;
        for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == visual)
                        return (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                               v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                               v.data->blue_mask == 0xff;
        return false;
    }

    // The graphics context, made on the window: a pixmap of the window's
    // depth on its screen takes it as well.
    void ensureGc(xcb_window_t window) {
        if (gc && gcDepth == depth)
            return;
        if (gc)
            xcb_free_gc(conn, gc);
        gc = xcb_generate_id(conn);
        const uint32_t values[] = {0};
        xcb_create_gc(conn, gc, window, XCB_GC_GRAPHICS_EXPOSURES, values); // no NoExpose events back
        gcDepth = depth;
        gcForeground = 0;
    }

    // Sends the picture into the server's pixmap, in requests that the server
    // takes whole.
    void upload(const QImage &picture, xcb_window_t window) {
        if (!pixmap || pixmapDepth != depth || pixmapWidth != picture.width() ||
            pixmapHeight != picture.height()) {
            if (pixmap)
                xcb_free_pixmap(conn, pixmap);
            pixmap = xcb_generate_id(conn);
            xcb_create_pixmap(conn, depth, pixmap, window, static_cast<uint16_t>(picture.width()),
                              static_cast<uint16_t>(picture.height()));
            pixmapDepth = depth;
            pixmapWidth = picture.width();
            pixmapHeight = picture.height();
        }
        const int line = static_cast<int>(picture.bytesPerLine());
        const uint32_t maxBytes = std::min<uint32_t>(xcb_get_maximum_request_length(conn) * 4u, 256u * 1024u);
        const int band = std::max(1, static_cast<int>((maxBytes - 64) / static_cast<uint32_t>(line)));
        for (int y = 0; y < picture.height(); y += band) {
            const int rows = std::min(band, picture.height() - y);
            xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(picture.width()),
                          static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, depth,
                          static_cast<uint32_t>(rows * line), picture.constScanLine(y));
        }
        pictureStale = false;
    }

    void freeServerSide() {
        if (pixmap)
            xcb_free_pixmap(conn, pixmap);
        if (gc)
            xcb_free_gc(conn, gc);
        pixmap = 0;
        gc = 0;
    }

    static xcb_rectangle_t xrect(const QRect &r) {
        return {static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                static_cast<uint16_t>(r.height())};
    }

    // Where and whether the target can be drawn on directly; watches what
    // the answer depends on.
    bool checkPlacement(QWidget *t, const QRect &inside) {
        placementKnown = false;
        QWidget *top = t->window();
        QWindow *window = top->windowHandle();
        if (top->graphicsProxyWidget() || !window || window->devicePixelRatio() != 1.0)
            return false;
        QWidget *host = t->internalWinId() ? t : t->nativeParentWidget();
        if (!host || !host->windowHandle())
            return false;
        watchChain(t, host->windowHandle());
        // Where the target is covered, or out of sight, a repaint does what
        // it should.
        const std::optional<QRect> uncovered = uncoveredArea(t, host, inside);
        if (!uncovered || uncovered->isEmpty())
            return false;
        const auto id = static_cast<xcb_window_t>(host->internalWinId());
        if (!id || xcb_connection_has_error(conn) || !checkWindow(id))
            return false;
        ensureGc(id);
        area = *uncovered;
        offset = t->mapTo(host, QPoint(0, 0));
        checkedInside = inside;
        topWindow = window;
        stepsLeft = kStepsPerCheck;
        placementKnown = true;
        return true;
    }
#endif

    void watchChain(QWidget *t, QWindow *window) {
        if (!watch)
            watch = new PlacementWatch(target, &placementKnown, [this] { stop(true); });
        QList<QPointer<QObject>> chain{window};
        for (QWidget *w = t; w; w = w->parentWidget())
            chain.append(w);
        if (chain == watched)
            return;
        for (const QPointer<QObject> &o : std::as_const(watched))
            if (o)
                o->removeEventFilter(watch);
        for (const QPointer<QObject> &o : std::as_const(chain))
            o->installEventFilter(watch);
        watched = chain;
    }

#ifdef K73_HAVE_XCB
    // What the frames are drawn from, set on the GUI thread while no frame
    // is played.
    int pictureWidth = 0, pictureRows = 0;
    uint32_t backPixel = 0;

    // Checks that the target can be drawn on directly, and takes what the
    // frames are drawn from.
    bool prepare(const QImage &picture, int rows, const QRect &inside, QRgb back, bool fullCheck) {
        QWidget *t = target;
        if (!t || !t->isVisible() || !connection())
            return false;
        if (picture.format() != QImage::Format_RGB32 || picture.width() > 32767 || picture.height() > 32767)
            return false;
        if (fullCheck || !placementKnown || --stepsLeft <= 0 || inside != checkedInside || !topWindow) {
            if (!checkPlacement(t, inside))
                return false;
        }
        if (!topWindow->isExposed() || xcb_connection_has_error(conn))
            return false;
        pictureWidth = picture.width();
        pictureRows = std::clamp(rows, 0, picture.height());
        backPixel = (depth == 32 ? 0xff000000u : 0u) | (back & 0xffffffu);
        return true;
    }

    // The server's copy of the picture made current where some of it is to
    // be seen at topLeft (null: anywhere).
    void uploadFor(const QImage &picture, std::optional<QPoint> topLeft) {
        if (!pictureStale && pixmap)
            return;
        if (topLeft && (QRect(*topLeft, QSize(pictureWidth, pictureRows)) & area).isEmpty())
            return;
        upload(picture, checkedWindow);
    }

    // Draws the picture at topLeft and the background around it, as
    // prepare() left them; any thread.
    void drawFrame(QPoint topLeft) {
        const xcb_window_t window = checkedWindow;
        const QRect placed = QRect(topLeft, QSize(pictureWidth, pictureRows)) & area;
        if (!placed.isEmpty() && pixmap) {
            const QRect to = placed.translated(offset);
            xcb_copy_area(conn, pixmap, window, gc, static_cast<int16_t>(placed.x() - topLeft.x()),
                          static_cast<int16_t>(placed.y() - topLeft.y()), static_cast<int16_t>(to.x()),
                          static_cast<int16_t>(to.y()), static_cast<uint16_t>(to.width()),
                          static_cast<uint16_t>(to.height()));
        }
        // The background where the picture does not reach: the bands above and
        // below it and beside it, in at most four rectangles.
        xcb_rectangle_t rects[4];
        uint32_t count = 0;
        auto fill = [&](const QRect &r) {
            if (!r.isEmpty())
                rects[count++] = xrect(r.translated(offset));
        };
        if (placed.isEmpty() || !pixmap) {
            fill(area);
        } else {
            fill(QRect(area.left(), area.top(), area.width(), placed.top() - area.top()));
            fill(QRect(area.left(), placed.bottom() + 1, area.width(), area.bottom() - placed.bottom()));
            fill(QRect(area.left(), placed.top(), placed.left() - area.left(), placed.height()));
            fill(QRect(placed.right() + 1, placed.top(), area.right() - placed.right(), placed.height()));
        }
        if (count > 0) {
            if (backPixel != gcForeground) {
                xcb_change_gc(conn, gc, XCB_GC_FOREGROUND, &backPixel);
                gcForeground = backPixel;
            }
            xcb_poly_fill_rectangle(conn, window, gc, count, rects);
        }
        xcb_flush(conn);
    }

    // ---- frames played ahead ----
    using Due = std::chrono::steady_clock::time_point;
    std::mutex lock; // held while the player draws a frame and while its run changes
    std::condition_variable wake;
    std::thread player;
    bool quitting = false;
    std::vector<std::pair<Due, QPoint>> run; // what is left to draw
    std::size_t next = 0;
    std::optional<QPoint> played;    // the last frame drawn of the run
    std::optional<Due> waitingUntil; // the player sleeps until then for the next frame
    // Real time minus the caller's clock, kept while the two keep pace: the
    // same due time in two runs is the same moment.
    std::optional<std::chrono::nanoseconds> clockOffset;
    int waitListener = 0;

    void playLoop() {
        pthread_setname_np(pthread_self(), "k73-scroll");
        std::unique_lock<std::mutex> held(lock);
        while (!quitting) {
            if (next >= run.size()) {
                wake.wait(held); // nothing to draw: asleep until a run or the end
                continue;
            }
            const Due due = run[next].first;
            if (std::chrono::steady_clock::now() < due) {
                waitingUntil = due;
                wake.wait_until(held, due);
                waitingUntil.reset();
                continue; // the run may have changed meanwhile
            }
            if (xcb_connection_has_error(conn)) {
                run.clear();
                next = 0;
                continue;
            }
            drawFrame(run[next].second);
            played = run[next].second;
            ++next;
        }
    }

    void startPlaying(std::vector<std::pair<Due, QPoint>> frames) {
        if (!player.joinable())
            player = std::thread([this] { playLoop(); });
        bool sleepsLongEnough = false;
        {
            const std::lock_guard<std::mutex> held(lock);
            run = std::move(frames);
            next = 0;
            played.reset();
            // A run handed over before the last one ran out starts with that
            // one's next frame, which the player already sleeps for.
            sleepsLongEnough = waitingUntil && !run.empty() && run.front().first >= *waitingUntil;
        }
        if (!sleepsLongEnough)
            wake.notify_one();
    }

    void endPlayer() {
        if (!player.joinable())
            return;
        {
            const std::lock_guard<std::mutex> held(lock);
            quitting = true;
            run.clear();
        }
        wake.notify_one();
        player.join();
    }
#endif

    // Stops the run; once this returns the player draws nothing of it.
    // interrupted: tell the owner (it did not ask for it).
    std::optional<QPoint> stop(bool interrupted) {
#ifdef K73_HAVE_XCB
        std::optional<QPoint> last;
        bool wasPlaying = false;
        {
            const std::lock_guard<std::mutex> held(lock);
            wasPlaying = !run.empty();
            last = played;
            run.clear();
            next = 0;
            played.reset();
        }
        if (wasPlaying && interrupted && onInterrupted)
            onInterrupted(last);
        return last;
#else
        Q_UNUSED(interrupted);
        return std::nullopt;
#endif
    }

    std::optional<QPoint> playedNow() {
#ifdef K73_HAVE_XCB
        const std::lock_guard<std::mutex> held(lock);
        if (run.empty())
            return std::nullopt;
        return played;
#else
        return std::nullopt;
#endif
    }

    bool show(const QImage &picture, int rows, const QRect &inside, QPoint topLeft, QRgb back) {
        stop(false);
#ifdef K73_HAVE_XCB
        if (!prepare(picture, rows, inside, back, false))
            return false;
        uploadFor(picture, topLeft);
        drawFrame(topLeft);
        return true;
#else
        Q_UNUSED(picture);
        Q_UNUSED(rows);
        Q_UNUSED(inside);
        Q_UNUSED(topLeft);
        Q_UNUSED(back);
        return false;
#endif
    }

    bool play(const QImage &picture, int rows, const QRect &inside, const std::vector<Frame> &frames,
              QRgb back, qint64 nowMs) {
        stop(false);
#ifdef K73_HAVE_XCB
        if (frames.empty() || !prepare(picture, rows, inside, back, true))
            return false;
        uploadFor(picture, std::nullopt);
        using namespace std::chrono;
        const nanoseconds offset = steady_clock::now().time_since_epoch() - milliseconds(nowMs);
        if (!clockOffset || abs(offset - *clockOffset) > milliseconds(2))
            clockOffset = offset;
        std::vector<std::pair<Due, QPoint>> timed;
        timed.reserve(frames.size());
        for (const Frame &f : frames)
            timed.emplace_back(Due(*clockOffset + milliseconds(f.dueMs)), f.topLeft);
        startPlaying(std::move(timed));
        return true;
#else
        Q_UNUSED(picture);
        Q_UNUSED(rows);
        Q_UNUSED(inside);
        Q_UNUSED(frames);
        Q_UNUSED(back);
        Q_UNUSED(nowMs);
        return false;
#endif
    }
};

ScreenBlit::ScreenBlit(QWidget *target) : d(std::make_unique<Impl>()) {
    d->target = target;
#ifdef K73_HAVE_XCB
    // Nothing moves during a blocking wait: frames played ahead stop there.
    d->waitListener = addBlockingWaitListener([impl = d.get()] { impl->stop(true); });
#endif
}

ScreenBlit::~ScreenBlit() {
    for (const QPointer<QObject> &o : std::as_const(d->watched))
        if (o)
            o->removeEventFilter(d->watch);
    delete d->watch;
#ifdef K73_HAVE_XCB
    removeBlockingWaitListener(d->waitListener);
    d->endPlayer();
    // The server frees what a closed connection held; an open one is told.
    if (d->conn && qGuiApp && !xcb_connection_has_error(d->conn)) {
        d->freeServerSide();
        xcb_flush(d->conn);
    }
#endif
}

void ScreenBlit::pictureChanged() {
    d->stop(true);
    d->pictureStale = true;
}

bool ScreenBlit::show(const QImage &picture, int rows, const QRect &inside, QPoint topLeft, QRgb back) {
    d->shownDirectly = d->show(picture, rows, inside, topLeft, back);
    return d->shownDirectly;
}

bool ScreenBlit::lastShownDirectly() const {
    return d->shownDirectly;
}

bool ScreenBlit::play(const QImage &picture, int rows, const QRect &inside, const std::vector<Frame> &frames,
                      QRgb back, qint64 nowMs) {
    return d->play(picture, rows, inside, frames, back, nowMs);
}

std::optional<QPoint> ScreenBlit::stopPlaying() {
    return d->stop(false);
}

std::optional<QPoint> ScreenBlit::playedTopLeft() const {
    return d->playedNow();
}

bool ScreenBlit::playing() const {
#ifdef K73_HAVE_XCB
    const std::lock_guard<std::mutex> held(d->lock);
    return !d->run.empty();
#else
    return false;
#endif
}

void ScreenBlit::setOnInterrupted(std::function<void(std::optional<QPoint>)> fn) {
    d->onInterrupted = std::move(fn);
}

} // namespace k73
