#include "remote/boardfeed.h"

#include "board/form1.h"
#include "elements/chimeictl.h"
#include "remote/remoteserver.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

#include <png.h>

namespace k73 {
namespace {

// The board's pixels in r, one for each pixel of the board. On a desktop
// scaled to 200 % a grab holds the screen's pixels, two for one, where the
// picture, its size and the name display's own drawing are in the board's.
QImage boardPixels(QWidget &board, const QRect &r) {
    if (board.devicePixelRatioF() == 1.0)
        return board.grab(r).toImage().convertToFormat(QImage::Format_RGB32);
    QImage out(r.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    board.render(&out, QPoint(), QRegion(r));
    return out;
}

// Repaints this close together are taken as one.
constexpr int kTakeDelayMs = 2;
// The scroll's frames are followed at most this often (50 a second).
constexpr int kMinFrameMs = 20;
// Pictures of at most this many bytes of rows are not packed (see writePalettePng).
constexpr size_t kStoredPngBytes = 4096;
// A frame's header: board width, height, region left, top.
constexpr int kHeaderBytes = 8;

// The pictures are a few flat colours. As a palette PNG (1, 2, 4 or 8 bits a
// dot), rows unfiltered, at zlib's fastest level, they take a fraction of
// the time of a true-colour PNG whose rows try every filter, and are smaller.
// A picture of more than 256 colours (a user's panel picture) goes as true
// colour.
struct PngOut {
    QByteArray bytes;
};

void writePng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<PngOut *>(png_get_io_ptr(png))
        ->bytes.append(reinterpret_cast<const char *>(data), static_cast<qsizetype>(length));
}

QByteArray encodeTrueColour(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80);
    writer.write(image);
    return png;
}

// Writes rows of palette indices at depth bits a dot as a PNG; false when
// libpng fails (only for a lack of memory here).
bool writePalettePng(PngOut &out, const int w, const int h, const int depth,
                     const std::vector<png_color> &palette, const std::vector<png_bytep> &rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports a failure by a jump back here.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, writePng, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // A small picture (a scroll step's region, a few kilobytes of indices)
    // is stored as it is: packing it saves a few hundred bytes and costs
    // more than all the rest of its encoding. The small hash of the fastest
    // level suits the long runs of one colour.
    const size_t bytes =
        rows.empty() ? 0 : static_cast<size_t>(h) * ((static_cast<size_t>(w) * depth + 7) / 8 + 1);
    png_set_compression_level(png, bytes <= kStoredPngBytes ? 0 : 1);
    png_set_compression_mem_level(png, 1);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray encodePng(const QImage &image) {
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return {};
    // Each dot's palette index; the last colour found is tried first (runs of one colour).
    std::vector<png_color> palette;
    std::vector<QRgb> colours;
    std::vector<quint8> index(static_cast<size_t>(w) * static_cast<size_t>(h));
    QRgb last = 0;
    int lastIndex = -1;
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        quint8 *out = index.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x) {
            const QRgb c = row[x] & 0xFFFFFF;
            if (c != last || lastIndex < 0) {
                const auto at = std::find(colours.begin(), colours.end(), c);
                if (at == colours.end()) {
                    if (colours.size() == 256)
                        return encodeTrueColour(image);
                    colours.push_back(c);
                    palette.push_back(png_color{static_cast<png_byte>(qRed(c)),
                                                static_cast<png_byte>(qGreen(c)),
                                                static_cast<png_byte>(qBlue(c))});
                    lastIndex = static_cast<int>(colours.size()) - 1;
                } else {
                    lastIndex = static_cast<int>(at - colours.begin());
                }
                last = c;
            }
            out[x] = static_cast<quint8>(lastIndex);
        }
    }
    const int n = static_cast<int>(colours.size());
    const int depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    // The rows packed at that depth, the leftmost dot in the highest bits.
    const size_t rowBytes = (static_cast<size_t>(w) * static_cast<size_t>(depth) + 7) / 8;
    std::vector<png_byte> packed(rowBytes * static_cast<size_t>(h), 0);
    const int perByte = 8 / depth;
    for (int y = 0; y < h; ++y) {
        const quint8 *in = index.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        png_byte *out = packed.data() + static_cast<size_t>(y) * rowBytes;
        if (depth == 8) {
            std::memcpy(out, in, static_cast<size_t>(w));
            continue;
        }
        for (int x = 0; x < w; ++x)
            out[x / perByte] |= static_cast<png_byte>(in[x] << (8 - depth * (x % perByte + 1)));
    }
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = packed.data() + static_cast<size_t>(y) * rowBytes;

    PngOut out;
    out.bytes.reserve(static_cast<qsizetype>(packed.size() / 2 + 256));
    if (!writePalettePng(out, w, h, depth, palette, rows))
        return encodeTrueColour(image);
    return std::move(out.bytes);
}

// The smallest rectangle of rect where the pixels of part (rect's size)
// differ from those of image; empty where none do. A repaint often paints
// more than it changes: every fare display at a step, the frame around the
// stop-name display at each scroll step.
QRect differing(const QImage &image, const QRect &rect, const QImage &part) {
    const auto *base = reinterpret_cast<const quint32 *>(image.constBits());
    const qsizetype stride = image.bytesPerLine() / 4;
    auto old = [&](int x, int y) { return base[(rect.top() + y) * stride + rect.left() + x]; };
    auto now = [&](int x, int y) { return reinterpret_cast<const quint32 *>(part.constScanLine(y))[x]; };
    auto sameRow = [&](int y) {
        return std::memcmp(&base[(rect.top() + y) * stride + rect.left()], part.constScanLine(y),
                           static_cast<size_t>(rect.width()) * 4) == 0;
    };
    int top = 0, bottom = rect.height() - 1;
    while (top <= bottom && sameRow(top))
        ++top;
    if (top > bottom)
        return {};
    while (sameRow(bottom))
        --bottom;
    auto sameColumn = [&](int x) {
        for (int y = top; y <= bottom; ++y)
            if (old(x, y) != now(x, y))
                return false;
        return true;
    };
    int left = 0, right = rect.width() - 1;
    while (sameColumn(left))
        ++left;
    while (sameColumn(right))
        --right;
    return QRect(rect.left() + left, rect.top() + top, right - left + 1, bottom - top + 1);
}

void paste(QImage &image, const QRect &rect, const QImage &part) {
    const qsizetype row = static_cast<qsizetype>(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(image.scanLine(rect.top() + y) + static_cast<qsizetype>(rect.left()) * 4,
                    part.constScanLine(y), static_cast<size_t>(row));
}

void putBigEndian16(QByteArray &out, int value) {
    const auto v = static_cast<quint16>(std::clamp(value, 0, 65535));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v & 0xFF));
}

} // namespace

BoardFeed::BoardFeed(RemoteServer *server, QObject *parent) : QObject(parent), server_(server) {
    // One worker: encodings are cheap and few, and one thread keeps them in order.
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(5000);
    takeTimer_ = new QTimer(this);
    takeTimer_->setSingleShot(true);
    connect(takeTimer_, &QTimer::timeout, this, &BoardFeed::take);
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setSingleShot(true);
    scrollTimer_->setTimerType(Qt::PreciseTimer);
    connect(scrollTimer_, &QTimer::timeout, this, &BoardFeed::take);
}

BoardFeed::~BoardFeed() {
    watchPaints(false);
    // The encodings under way end here; what they post to this object is
    // dropped with it.
    worker_.waitForDone();
}

void BoardFeed::setBoard(Form1 *board) {
    if (chimeiWatch_)
        disconnect(chimeiWatch_);
    board_ = board;
    stale_ = wholeStale_ = true;
    // What the stop-name display shows is drawn here from the element itself
    // (displayImage): the element says when that changes, in the same pass as
    // its own tick, and its repaints need not be followed.
    if (board && board->ChimeiCtl)
        chimeiWatch_ = connect(board->ChimeiCtl, &ChimeiCtl_B::displayChanged, this, &BoardFeed::nameChanged);
}

void BoardFeed::nameChanged() {
    shownTop_.reset();
    // Taken in this pass of the event loop, once however often the element
    // changed in it.
    if (!viewers_.empty() && (!takeTimer_->isActive() || takeTimer_->remainingTime() > 0))
        takeTimer_->start(0);
}

// The stop-name display's inside on the board, where the element's own
// drawing stands for a grab (at the board's own size only); empty elsewhere.
QRect BoardFeed::nameDisplay() const {
    if (!board_)
        return {};
    const ChimeiCtl_B *chimei = board_->ChimeiCtl;
    if (!chimei || board_->zoom() != 1 || !chimei->isVisibleTo(board_.data()))
        return {};
    return QRect(chimei->mapTo(board_.data(), chimei->displayRect().topLeft()), chimei->displayRect().size());
}

void BoardFeed::boardRepainting() {
    stale_ = true;
    if (!watchingPaints_)
        wholeStale_ = true;
    if (!viewers_.empty() && !takeTimer_->isActive())
        takeTimer_->start(kTakeDelayMs);
}

bool BoardFeed::eventFilter(QObject *watched, QEvent *event) {
    // While viewers watch, where the board repaints tells what to take again.
    if (event->type() == QEvent::Paint && !grabbing_ && board_ && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() == board_.data()) {
            const QRegion region =
                static_cast<QPaintEvent *>(event)->region().translated(w->mapTo(board_, QPoint()));
            // The stop-name display's own repaints (its scroll steps) are
            // told by the element itself.
            if (const QRect name = nameDisplay(); !name.isEmpty() && name.contains(region.boundingRect()))
                return QObject::eventFilter(watched, event);
            painted_ += region;
            stale_ = true;
            if (!takeTimer_->isActive())
                takeTimer_->start(kTakeDelayMs);
        }
    }
    return QObject::eventFilter(watched, event);
}

void BoardFeed::watchPaints(bool on) {
    if (on == watchingPaints_ || !qApp)
        return;
    watchingPaints_ = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

void BoardFeed::take() {
    takeTimer_->stop();
    QRect changed;
    if (!board_) {
        if (!image_.isNull()) {
            image_ = QImage();
            ++serial_;
        }
        return;
    }
    Form1 &board = *board_;
    // A board not shown does not repaint: it is taken afresh each time.
    if (image_.size() != board.size() || !board.isVisible())
        wholeStale_ = stale_ = true;
    // The stop-name display, where its own drawing can stand for a grab.
    ChimeiCtl_B *chimei = board.ChimeiCtl;
    const QRect display = nameDisplay();
    const bool ownDrawing = !display.isEmpty();
    if (stale_ && !wholeStale_ && ownDrawing && painted_.intersects(display)) {
        // A scroll step repainted the display and nothing else: drawn below.
        painted_ -= QRegion(display);
        shownTop_.reset();
    }
    if (stale_) {
        if (wholeStale_) {
            grabbing_ = true;
            QImage next = boardPixels(board, board.rect());
            grabbing_ = false;
            ++picturesTaken_;
            changed = next.size() != image_.size() ? next.rect() : differing(image_, next.rect(), next);
            if (!changed.isEmpty())
                image_ = next;
            shownTop_.reset();
        } else if (const QRect r = painted_.boundingRect() & image_.rect(); !r.isEmpty()) {
            grabbing_ = true;
            const QImage part = boardPixels(board, r);
            grabbing_ = false;
            ++picturesTaken_;
            if (part.size() == r.size()) {
                changed = differing(image_, r, part);
                if (!changed.isEmpty())
                    paste(image_, r, part);
            }
            shownTop_.reset();
        }
    }
    stale_ = wholeStale_ = false;
    painted_ = QRegion();

    // The stop-name display as it stands now: its scroll steps may have been
    // drawn on the display without any repaint. At a zoom every step is a
    // repaint, taken above.
    bool scrolling = false;
    bool playedAhead = false;
    std::optional<qint64> next;
    if (ownDrawing) {
        scrolling = chimei->isScrolling();
        playedAhead = chimei->framesPlayedAhead();
        const int top = chimei->shownTopNow(&next);
        if (top != shownTop_) {
            const QRect r = display & image_.rect();
            if (!r.isEmpty()) {
                QImage part = chimei->displayImage(top);
                if (r != display)
                    part = part.copy(r.translated(-display.topLeft()));
                ++picturesTaken_;
                if (const QRect d = differing(image_, r, part); !d.isEmpty()) {
                    paste(image_, r, part);
                    changed |= d;
                }
            }
            shownTop_ = top;
        }
    }
    followScroll(scrolling && playedAhead, next);

    if (changed.isEmpty())
        return;
    ++serial_;
    // Encodings of pictures no longer shown are dropped once nobody waits for them.
    jobs_.erase(
        std::remove_if(jobs_.begin(), jobs_.end(),
                       [&](const std::unique_ptr<Encoding> &e) { return e->done && e->serial != serial_; }),
        jobs_.end());
    std::vector<quint64> ids;
    for (auto &[id, v] : viewers_) {
        v.dirty |= changed;
        ids.push_back(id);
    }
    for (quint64 id : ids)
        pump(id);
}

void BoardFeed::followScroll(bool playedAhead, std::optional<qint64> nextChangeMs) {
    // The element tells each step it takes itself; the frames it has handed
    // to the display to play ahead of time are followed here, each at its time.
    if (viewers_.empty() || !playedAhead || !nextChangeMs) {
        scrollTimer_->stop();
        return;
    }
    const qint64 wait = std::max<qint64>(*nextChangeMs, kMinFrameMs);
    scrollTimer_->start(static_cast<int>(wait));
}

void BoardFeed::picture(QObject *context, std::function<void(const QByteArray &)> done) {
    take();
    if (image_.isNull()) {
        done(QByteArray());
        return;
    }
    Encoding &e = encoding(image_.rect());
    if (e.done)
        done(e.png);
    else
        e.pictures.emplace_back(context, std::move(done));
}

BoardFeed::Encoding &BoardFeed::encoding(const QRect &rect) {
    for (const std::unique_ptr<Encoding> &e : jobs_)
        if (e->serial == serial_ && e->rect == rect)
            return *e;
    auto owned = std::make_unique<Encoding>();
    Encoding &e = *owned;
    e.serial = serial_;
    e.rect = rect;
    jobs_.push_back(std::move(owned));
    ++encodings_;
    // The whole picture goes as it is (shared, not copied); a region is cut
    // out here, where the picture is not changing under it.
    const QImage part = rect == image_.rect() ? image_ : image_.copy(rect);
    const quint64 serial = serial_;
    worker_.start([this, part, serial, rect] {
        QByteArray png = encodePng(part);
        QMetaObject::invokeMethod(
            this, [this, serial, rect, png = std::move(png)] { encoded(serial, rect, png); },
            Qt::QueuedConnection);
    });
    return e;
}

void BoardFeed::encoded(quint64 serial, QRect rect, QByteArray png) {
    const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const std::unique_ptr<Encoding> &e) {
        return !e->done && e->serial == serial && e->rect == rect;
    });
    if (it == jobs_.end())
        return;
    Encoding &e = **it;
    e.done = true;
    e.png = std::move(png);
    deliver(e);
    // Kept while it is the picture shown, for whoever asks next (deliver may
    // have dropped it already).
    const Encoding *delivered = &e;
    if (serial != serial_) {
        const auto at = std::find_if(jobs_.begin(), jobs_.end(), [&](const std::unique_ptr<Encoding> &j) {
            return j.get() == delivered;
        });
        if (at != jobs_.end())
            jobs_.erase(at);
    }
}

void BoardFeed::deliver(Encoding &e) {
    const auto pictures = std::exchange(e.pictures, {});
    const std::vector<quint64> waiting = std::exchange(e.viewers, {});
    const QByteArray frame = waiting.empty() ? QByteArray() : frameBytes(e.rect, e.png);
    const QByteArray png = e.png;
    for (quint64 id : waiting) {
        const auto it = viewers_.find(id);
        if (it == viewers_.end())
            continue;
        it->second.inFlight = false;
        it->second.unanswered = true;
        ++framesSent_;
        server_->sendBinary(id, frame);
    }
    for (const auto &[context, done] : pictures)
        if (context)
            done(png);
    // e may be gone now; the viewers may have more to take.
    for (quint64 id : waiting)
        pump(id);
}

QByteArray BoardFeed::frameBytes(const QRect &rect, const QByteArray &png) const {
    QByteArray out;
    out.reserve(kHeaderBytes + png.size());
    putBigEndian16(out, image_.width());
    putBigEndian16(out, image_.height());
    putBigEndian16(out, rect.left());
    putBigEndian16(out, rect.top());
    return out + png;
}

void BoardFeed::pump(quint64 socketId) {
    const auto it = viewers_.find(socketId);
    if (it == viewers_.end())
        return;
    Viewer &v = it->second;
    // Never more than one frame on its way: a viewer that has not taken the
    // last one gets the regions changed meanwhile in one frame later.
    if (v.inFlight || v.dirty.isEmpty() || (v.acks && v.unanswered) || server_->unsentBytes(socketId) > 0)
        return;
    const QRect rect = v.dirty & image_.rect();
    v.dirty = QRect();
    if (rect.isEmpty())
        return;
    v.inFlight = true;
    Encoding &e = encoding(rect);
    if (!e.done) {
        e.viewers.push_back(socketId);
        return;
    }
    v.inFlight = false;
    v.unanswered = true;
    ++framesSent_;
    server_->sendBinary(socketId, frameBytes(rect, e.png));
}

void BoardFeed::addViewer(quint64 socketId) {
    watchPaints(true);
    viewers_[socketId] = Viewer();
    // From now on the scroll is followed too.
    take();
    viewers_[socketId].dirty = image_.rect();
    pump(socketId);
}

void BoardFeed::removeViewer(quint64 socketId) {
    viewers_.erase(socketId);
    for (const std::unique_ptr<Encoding> &e : jobs_)
        e->viewers.erase(std::remove(e->viewers.begin(), e->viewers.end(), socketId), e->viewers.end());
    if (viewers_.empty()) {
        watchPaints(false);
        scrollTimer_->stop();
    }
}

void BoardFeed::viewerMessage(quint64 socketId, const QByteArray &message) {
    const auto it = viewers_.find(socketId);
    if (it == viewers_.end() || message.trimmed() != "ack")
        return;
    it->second.acks = true;
    it->second.unanswered = false;
    pump(socketId);
}

void BoardFeed::viewerDrained(quint64 socketId) {
    pump(socketId);
}

} // namespace k73

#include "moc_boardfeed.cpp"
