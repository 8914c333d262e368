#include "platform/screenblit.h"

#include "platform/seam.h"
#include "platform/sharedlibrary.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#ifdef K73_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif
#ifdef K73_HAVE_XCB_PRESENT
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPainter>
#include <xcb/present.h>
#endif

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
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

#ifdef K73_HAVE_XCB_PRESENT
std::atomic<bool> serverQueueAllowed{true};

// The Present extension's client library serves only the scroll: opened when
// a scroll first plays, not linked.
#define K73_PRESENT_FUNCTIONS(X)                                                                             \
    X(xcb_present_query_version)                                                                             \
    X(xcb_present_query_version_reply)                                                                       \
    X(xcb_present_select_input) X(xcb_present_notify_msc) X(xcb_present_pixmap)
struct PresentLibrary {
    K73_PRESENT_FUNCTIONS(K73_LIBRARY_FUNCTION)
    xcb_extension_t *id = nullptr;
};

const PresentLibrary *presentLibrary() {
    return openLibraryTable<PresentLibrary>(
        K73_SONAME_XCB_PRESENT, [](SharedLibrary &so, PresentLibrary &t, bool &complete) {
            K73_PRESENT_FUNCTIONS(K73_RESOLVE_FUNCTION)
            t.id = static_cast<xcb_extension_t *>(so.symbol("xcb_present_id"));
            complete = complete && t.id != nullptr;
        });
}

qint64 steadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// When the display's refreshes come: the count of one refresh (MSC) and its
// time (UST) as the server tells them now and then, and the time between two.
// Frames queued on the server are shown at a refresh given by its count; the
// time a frame is due at is turned into that count here. The server's times
// must be on this process's steady clock (on Linux both are the monotonic
// clock); where they are not, the clock never gets ready and the frames are
// drawn by the thread. GUI thread only.
class DisplayClock {
  public:
    // Takes what the server has told since the last call and asks to be told
    // of the next refresh of the monitor showing at (root coordinates).
    void sample(xcb_connection_t *c, xcb_window_t root, QPoint at) {
        if (c != conn_ || root != root_)
            open(c, root, at);
        if (at != at_) {
            const uint32_t place[] = {static_cast<uint32_t>(at.x()), static_cast<uint32_t>(at.y())};
            xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            at_ = at;
        }
        take();
        asked_.push_back({++serial_, steadyUs()});
        if (asked_.size() > 16)
            asked_.pop_front(); // never answered
        presentLibrary()->xcb_present_notify_msc(conn_, window_, serial_, 0, 1, 0);
        xcb_flush(conn_);
    }
    bool ready(xcb_connection_t *c) const { return c == conn_ && periodUs_ > 0; }
    // When refresh msc comes (or came).
    qint64 vblankUs(uint64_t msc) const {
        const double refreshes = msc >= latest_.msc ? static_cast<double>(msc - latest_.msc)
                                                    : -static_cast<double>(latest_.msc - msc);
        return latest_.ust + std::llround(refreshes * periodUs_);
    }
    // The first refresh from dueUs on, as a frame drawn at its time would
    // show: one a little before (up to 2 ms) counts, rather than a whole
    // refresh later.
    uint64_t targetMsc(qint64 dueUs) const {
        const double refreshes = std::ceil(static_cast<double>(dueUs - 2000 - latest_.ust) / periodUs_);
        if (refreshes < 0)
            return -refreshes >= static_cast<double>(latest_.msc)
                       ? 0
                       : latest_.msc - static_cast<uint64_t>(-refreshes);
        return latest_.msc + static_cast<uint64_t>(refreshes);
    }

  private:
    struct Sample {
        uint64_t msc = 0;
        qint64 ust = 0;
    };
    struct Asked {
        uint32_t serial;
        qint64 at;
    };

    void open(xcb_connection_t *c, xcb_window_t root, QPoint at) {
        // Another screen of the same connection: its window there goes. (A
        // former connection freed what it held.)
        if (c == conn_ && window_) {
            xcb_unregister_for_special_event(conn_, events_);
            xcb_destroy_window(conn_, window_);
        }
        conn_ = c;
        root_ = root;
        asked_.clear();
        anchor_.reset();
        periodUs_ = 0;
        // An unmapped window of its own where the frames go: the server picks
        // the monitor by where a window stands.
        window_ = xcb_generate_id(conn_);
        const uint32_t values[] = {1}; // override-redirect: no window manager takes it
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root, static_cast<int16_t>(at.x()),
                          static_cast<int16_t>(at.y()), 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        at_ = at;
        const uint32_t eid = xcb_generate_id(conn_);
        events_ = xcb_register_for_special_xge(conn_, presentLibrary()->id, eid, nullptr);
        presentLibrary()->xcb_present_select_input(conn_, eid, window_,
                                                   XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    }

    void take() {
        if (!events_)
            return;
        while (xcb_generic_event_t *event = xcb_poll_for_special_event(conn_, events_)) {
            const auto *generic = reinterpret_cast<const xcb_present_generic_event_t *>(event);
            if (generic->evtype == XCB_PRESENT_COMPLETE_NOTIFY) {
                const auto *complete = reinterpret_cast<const xcb_present_complete_notify_event_t *>(event);
                if (complete->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC)
                    accept(complete->serial, static_cast<qint64>(complete->ust), complete->msc);
            }
            std::free(event);
        }
    }

    void accept(uint32_t serial, qint64 ust, uint64_t msc) {
        std::optional<qint64> askedAt;
        while (!asked_.empty() && asked_.front().serial <= serial) {
            if (asked_.front().serial == serial)
                askedAt = asked_.front().at;
            asked_.pop_front();
        }
        // The refresh asked for comes after the asking, before now and within
        // a second: otherwise the server's clock is not ours.
        if (!askedAt || ust < *askedAt - 1000 || ust > steadyUs() + 1000 || ust > *askedAt + 1000000)
            return;
        const Sample now{msc, ust};
        if (!anchor_) {
            anchor_ = latest_ = now;
            return;
        }
        if (msc <= latest_.msc)
            return;
        // A period measured wrong, or a monitor of another rate: measured again
        // from the sample before.
        if (periodUs_ > 0 && std::abs(vblankUs(msc) - ust) > 2000)
            anchor_ = latest_;
        latest_ = now;
        periodUs_ =
            static_cast<double>(latest_.ust - anchor_->ust) / static_cast<double>(latest_.msc - anchor_->msc);
        if (periodUs_ < 2000 || periodUs_ > 100000) {
            periodUs_ = 0;
            anchor_ = latest_;
        }
    }

    xcb_connection_t *conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    QPoint at_;
    xcb_special_event_t *events_ = nullptr;
    uint32_t serial_ = 0;
    std::deque<Asked> asked_;
    std::optional<Sample> anchor_;
    Sample latest_;
    double periodUs_ = 0;
};

// One for the process (there is one display connection); never freed, as
// the connection it holds to may close first.
DisplayClock &displayClock() {
    static auto *clock = new DisplayClock;
    return *clock;
}

// Exposures of the window the queued frames are shown in (one Qt does not
// know): the frame it shows now is drawn again.
class StageExposure : public QAbstractNativeEventFilter {
  public:
    explicit StageExposure(std::function<bool(xcb_window_t)> exposed) : exposed_(std::move(exposed)) {}
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_EXPOSE)
            return false;
        const auto *expose = static_cast<const xcb_expose_event_t *>(message);
        return exposed_(expose->window);
    }

  private:
    std::function<bool(xcb_window_t)> exposed_;
};
#endif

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
    xcb_window_t root = 0;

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
        if (windowUsable) {
            depth = geometry->depth;
            root = geometry->root;
        }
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

    // Sends an image into a pixmap of the server's, in requests that the
    // server takes whole.
    void putImage(xcb_pixmap_t into, const QImage &image) {
        const int line = static_cast<int>(image.bytesPerLine());
        const uint32_t maxBytes = std::min<uint32_t>(xcb_get_maximum_request_length(conn) * 4u, 256u * 1024u);
        const int band = std::max(1, static_cast<int>((maxBytes - 64) / static_cast<uint32_t>(line)));
        for (int y = 0; y < image.height(); y += band) {
            const int rows = std::min(band, image.height() - y);
            xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, into, gc, static_cast<uint16_t>(image.width()),
                          static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, depth,
                          static_cast<uint32_t>(rows * line), image.constScanLine(y));
        }
    }

    // Sends the picture into the server's pixmap.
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
        putImage(pixmap, picture);
        pictureStale = false;
    }

    void freeServerSide() {
#ifdef K73_HAVE_XCB_PRESENT
        endServerQueue();
#endif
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

#ifdef K73_HAVE_XCB_PRESENT
    // ---- frames queued on the display server ----
    // Where the server has the Present extension the frames of a run are
    // queued on it, each for the refresh at its time, and no thread of ours
    // wakes to draw them. They are shown in a window of our own over the area
    // (the stage): destroying it drops what is still queued at once, which is
    // how a run stops. What each frame shows comes from one pixmap holding
    // the picture with a band of background all round, as wide and as high
    // as the area, so that wherever the picture stands a copy of that pixmap
    // covers the whole stage.
    int presentState = 0; // 0: not asked yet, 1: there, -1: not there
    xcb_window_t stage = 0;
    xcb_window_t stageHost = 0;
    QRect stageRect; // in the host's coordinates
    xcb_pixmap_t padded = 0;
    bool paddedStale = true;
    QRect paddedArea;
    int paddedWidth = 0, paddedRows = 0;
    uint32_t paddedBack = 0;
    struct Queued {
        qint64 dueUs;
        uint64_t msc;
        QPoint topLeft;
    };
    std::deque<Queued> queued; // on the stage, in order; the first may be on show already
    uint32_t presentSerial = 0;
    std::unique_ptr<StageExposure> exposure;

    bool presentAvailable() {
        if (presentState == 0) {
            presentState = -1;
            const PresentLibrary *present = presentLibrary();
            const xcb_query_extension_reply_t *extension =
                present ? xcb_get_extension_data(conn, present->id) : nullptr;
            if (extension && extension->present) {
                xcb_present_query_version_reply_t *version = present->xcb_present_query_version_reply(
                    conn,
                    present->xcb_present_query_version(conn, XCB_PRESENT_MAJOR_VERSION,
                                                       XCB_PRESENT_MINOR_VERSION),
                    nullptr);
                if (version && version->major_version >= 1)
                    presentState = 1;
                std::free(version);
            }
        }
        return presentState > 0;
    }

    // X keeps pixmaps to 32767 pixels a side: a picture that fits alone may
    // not fit with its band (a stop name of a thousand cells and more). Such
    // a run is drawn by the thread, from the picture alone.
    bool paddedWithinLimits() const {
        constexpr int kMaxSide = 32767;
        return pictureWidth + 2 * area.width() <= kMaxSide && pictureRows + 2 * area.height() <= kMaxSide;
    }

    bool paddedFits() const {
        return padded && !paddedStale && paddedArea == area && paddedWidth == pictureWidth &&
               paddedRows == pictureRows && paddedBack == backPixel;
    }

    void makePadded(const QImage &picture) {
        QImage image(pictureWidth + 2 * area.width(), pictureRows + 2 * area.height(), QImage::Format_RGB32);
        image.fill(0xff000000u | backPixel);
        {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(area.width(), area.height(), picture, 0, 0, pictureWidth, pictureRows);
        }
        // A new pixmap each time: frames still queued keep showing the old one.
        if (padded)
            xcb_free_pixmap(conn, padded);
        padded = xcb_generate_id(conn);
        xcb_create_pixmap(conn, depth, padded, checkedWindow, static_cast<uint16_t>(image.width()),
                          static_cast<uint16_t>(image.height()));
        putImage(padded, image);
        paddedStale = false;
        paddedArea = area;
        paddedWidth = pictureWidth;
        paddedRows = pictureRows;
        paddedBack = backPixel;
    }

    // Where the padded pixmap's corner goes in the stage for the picture at
    // topLeft. A picture wholly out of the area looks the same wherever it
    // stands: it is taken to just outside, where the band covers the stage.
    QPoint paddedOrigin(QPoint topLeft) const {
        const int x = std::clamp(topLeft.x(), area.left() - pictureWidth, area.right() + 1);
        const int y = std::clamp(topLeft.y(), area.top() - pictureRows, area.bottom() + 1);
        return {x - area.width() - area.left(), y - area.height() - area.top()};
    }

    void makeStage() {
        const QRect r = area.translated(offset);
        stage = xcb_generate_id(conn);
        // No background: until the first frame comes the stage shows what
        // the window under it shows.
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, stage, checkedWindow, static_cast<int16_t>(r.x()),
                          static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                          static_cast<uint16_t>(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        xcb_map_window(conn, stage);
        stageHost = checkedWindow;
        stageRect = r;
        if (!exposure) {
            exposure = std::make_unique<StageExposure>([this](xcb_window_t window) {
                if (!stage || window != stage)
                    return false;
                drawStage();
                return true;
            });
            QCoreApplication::instance()->installNativeEventFilter(exposure.get());
        }
    }

    // The window under the stage keeps what the stage showed last; the
    // server drops the frames still queued on it.
    void destroyStage() {
        if (!stage)
            return;
        // A host destroyed before takes the stage with it: no error for that.
        xcb_discard_reply(conn, xcb_destroy_window_checked(conn, stage).sequence);
        xcb_flush(conn);
        stage = 0;
        queued.clear();
    }

    // The frame on show now: the last queued one whose refresh has come.
    std::optional<QPoint> shownOnStage() const {
        if (!stage)
            return std::nullopt;
        const qint64 now = steadyUs();
        std::optional<QPoint> shown;
        for (const Queued &q : queued) {
            if (displayClock().vblankUs(q.msc) > now)
                break;
            shown = q.topLeft;
        }
        return shown;
    }

    void drawStage() {
        const std::optional<QPoint> shown = shownOnStage();
        if (!shown || !padded)
            return; // nothing queued is on show yet: the window under it shows the frame
        const QPoint corner = paddedOrigin(*shown);
        xcb_copy_area(conn, padded, stage, gc, static_cast<int16_t>(-corner.x()),
                      static_cast<int16_t>(-corner.y()), 0, 0, static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()));
        xcb_flush(conn);
    }

    // Queues the frames after those already queued. Frames of the new run
    // up to the last queued one must be among them (a run handed over before
    // the last one ran out repeats its end); false, queuing nothing, if not.
    bool queueOnServer(const std::vector<std::pair<Due, QPoint>> &frames) {
        using namespace std::chrono;
        const DisplayClock &clock = displayClock();
        const qint64 now = steadyUs();
        while (queued.size() >= 2 && clock.vblankUs(queued[1].msc) <= now)
            queued.pop_front();
        std::size_t first = 0;
        for (; first < frames.size(); ++first) {
            const qint64 dueUs = duration_cast<microseconds>(frames[first].first.time_since_epoch()).count();
            if (queued.empty() || dueUs > queued.back().dueUs)
                break;
            const bool known = std::any_of(queued.begin(), queued.end(), [&](const Queued &q) {
                return q.dueUs == dueUs && q.topLeft == frames[first].second;
            });
            if (!known)
                return false;
        }
        for (std::size_t i = first; i < frames.size(); ++i) {
            const qint64 dueUs = duration_cast<microseconds>(frames[i].first.time_since_epoch()).count();
            const uint64_t msc = clock.targetMsc(dueUs);
            const QPoint corner = paddedOrigin(frames[i].second);
            presentLibrary()->xcb_present_pixmap(
                conn, stage, padded, ++presentSerial, 0, 0, static_cast<int16_t>(corner.x()),
                static_cast<int16_t>(corner.y()), 0, 0, 0, XCB_PRESENT_OPTION_COPY, msc, 0, 0, 0, nullptr);
            queued.push_back({dueUs, msc, frames[i].second});
        }
        xcb_flush(conn);
        return true;
    }

    // Plays the frames on the server where it can: on the stage of the run
    // before where that still fits, else on a new one.
    bool playOnServer(const QImage &picture, const std::vector<std::pair<Due, QPoint>> &frames) {
        if (!serverQueueAllowed.load() || !paddedWithinLimits() || !presentAvailable() || !target)
            return false;
        displayClock().sample(conn, root, target->mapToGlobal(area.topLeft()));
        if (!displayClock().ready(conn))
            return false;
        const bool fits = paddedFits();
        if (stage && fits && stageHost == checkedWindow && stageRect == area.translated(offset) &&
            queueOnServer(frames))
            return true;
        destroyStage();
        if (!fits)
            makePadded(picture);
        makeStage();
        return queueOnServer(frames);
    }

    void endServerQueue() {
        destroyStage();
        if (padded)
            xcb_free_pixmap(conn, padded);
        padded = 0;
        if (exposure && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(exposure.get());
        exposure.reset();
    }
#endif
#endif

#ifdef K73_HAVE_XCB
    // Stops the thread's run: whether one was on, and the last frame it drew.
    std::pair<bool, std::optional<QPoint>> stopThread() {
        const std::lock_guard<std::mutex> held(lock);
        std::pair<bool, std::optional<QPoint>> was{!run.empty(), played};
        run.clear();
        next = 0;
        played.reset();
        return was;
    }
#endif

    // Stops the run; once this returns nothing more of it is drawn.
    // interrupted: tell the owner (it did not ask for it).
    std::optional<QPoint> stop(bool interrupted) {
#ifdef K73_HAVE_XCB
        auto [wasPlaying, last] = stopThread();
#ifdef K73_HAVE_XCB_PRESENT
        if (stage) {
            wasPlaying = true;
            last = shownOnStage();
            destroyStage();
        }
#endif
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
#ifdef K73_HAVE_XCB_PRESENT
        if (stage)
            return shownOnStage();
#endif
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
#ifdef K73_HAVE_XCB
        // A stage of the run before goes on showing its frames while the
        // next run is checked against them.
        stopThread();
        if (frames.empty() || !prepare(picture, rows, inside, back, true)) {
            stop(false);
            return false;
        }
        using namespace std::chrono;
        const nanoseconds offset = steady_clock::now().time_since_epoch() - milliseconds(nowMs);
        if (!clockOffset || abs(offset - *clockOffset) > milliseconds(2))
            clockOffset = offset;
        std::vector<std::pair<Due, QPoint>> timed;
        timed.reserve(frames.size());
        for (const Frame &f : frames)
            timed.emplace_back(Due(*clockOffset + milliseconds(f.dueMs)), f.topLeft);
#ifdef K73_HAVE_XCB_PRESENT
        if (playOnServer(picture, timed))
            return true;
        destroyStage();
#endif
        // The thread draws from the server's copy of the picture (the queue
        // on the server from its padded copy).
        uploadFor(picture, std::nullopt);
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
#ifdef K73_HAVE_XCB_PRESENT
    // Also where the connection broke: the filter must not outlive this.
    if (d->exposure && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(d->exposure.get());
#endif
}

void ScreenBlit::pictureChanged() {
    d->stop(true);
    d->pictureStale = true;
#ifdef K73_HAVE_XCB_PRESENT
    d->paddedStale = true;
#endif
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
#ifdef K73_HAVE_XCB_PRESENT
    if (d->stage)
        return true;
#endif
    const std::lock_guard<std::mutex> held(d->lock);
    return !d->run.empty();
#else
    return false;
#endif
}

bool ScreenBlit::queuedOnServer() const {
#ifdef K73_HAVE_XCB_PRESENT
    return d->stage != 0;
#else
    return false;
#endif
}

void ScreenBlit::setServerQueueAllowed(bool allowed) {
#ifdef K73_HAVE_XCB_PRESENT
    serverQueueAllowed = allowed;
#else
    Q_UNUSED(allowed);
#endif
}

void ScreenBlit::setOnInterrupted(std::function<void(std::optional<QPoint>)> fn) {
    d->onInterrupted = std::move(fn);
}

} // namespace k73
