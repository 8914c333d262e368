#include "elements/chimeictl.h"

#include "elements/chimeilayout.h"
#include "elements/dotscale.h"
#include "elements/ledlook.h"
#include "platform/screenblit.h"
#include "platform/seam.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace k73 {
namespace {

// The scroll is stepped by a timer instead of running steps back to back: one
// step stands for a fixed 1 ms of time, so a Speed of s moves s / 200 pixels
// per millisecond (the default 5 gives 25 pixels per second, 200 gives 1000).
// A timer tick performs every step that the elapsed time holds; between ticks
// nothing runs. The timer wakes only when the displayed position changes by a
// pixel (at most once per frame), when a pause ends or when a pass ends out of
// view, and it does not run at all while nothing can be seen moving.
constexpr int kFrameMs = 16;
// On an X display the frames of the next moment are drawn ahead of time by a
// thread of the display's (see platform/screenblit.h): up to this many frames
// and this far ahead, so that the element itself wakes a few times a second.
constexpr std::size_t kFramesAhead = 25;
constexpr qint64 kPlayAheadMs = 1000;
constexpr int kCanvasWidth = 37;
constexpr int kElementWidth = 35;
constexpr int kElementHeight = 192;
constexpr int kViewportWidth = 36;

} // namespace

// The viewport with its frame. It paints the canvas's retained image at the
// canvas's top into its inside, and the background colour where the canvas
// does not reach: a scroll step repaints this one widget, and only its inside.
class ChimeiViewport : public QFrame {
  public:
    explicit ChimeiViewport(ChimeiCtl_B *owner) : QFrame(owner), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int shownTop = 0; // the canvas's top as painted, in whole pixels
    // contentsRect(), kept: it is asked at every scroll step and walks up to
    // the window for margins that never change here.
    QRect inside() {
        if (!inside_.isValid())
            inside_ = contentsRect();
        return inside_;
    }

  protected:
    void paintEvent(QPaintEvent *e) override {
        QPainter p(this);
        const QRect inside = contentsRect();
        if (!inside.contains(e->rect()))
            drawFrame(&p);
        p.setClipRect(inside & e->rect());
        const QImage &canvas = owner_->canvas_;
        const QRect placed(inside.left(), inside.top() + owner_->displayedTop(), canvas.width(),
                           owner_->canvasHeight_);
        const QColor back(rgbFromVb(owner_->backColor_));
        const QTransform device = p.deviceTransform();
        const int ledScale = ledZoom(p);
        if (!ledScale && !wholeScale(device.m11()) && device.type() <= QTransform::TxScale) {
            // A scale that is not whole (a desktop at 125 % or 150 %): every
            // dot a square of whole device pixels, all of one size, the
            // picture's corner on a whole device pixel. The background goes
            // under the whole inside, as the picture's edge may fall a
            // fraction of a pixel off the canvas's.
            p.fillRect(inside, back);
            const QImage &dots = deviceDotsKept(canvas, owner_->canvasHeight_, device.m11(), back.rgb());
            const QPointF at = device.map(QPointF(placed.topLeft()));
            const QTransform corner = QTransform::fromTranslate(std::round(at.x()), std::round(at.y()));
            p.setWorldTransform(corner * device.inverted() * p.worldTransform());
            p.drawImage(0, 0, dots);
            return;
        }
        // The background around the canvas (the viewport is wider than the
        // canvas is tall only while the canvas is partly out of view).
        const QRegion around = QRegion(inside) - QRegion(placed & inside);
        for (const QRect &r : around)
            p.fillRect(r, back);
        if (const int z = ledScale) {
            // The LED look: round dots drawn at the device's own pixels.
            p.scale(1.0 / z, 1.0 / z);
            p.drawImage(placed.topLeft() * z, ledDotsKept(canvas, z, back.rgb()),
                        QRect(0, 0, canvas.width() * z, owner_->canvasHeight_ * z));
            return;
        }
        p.drawImage(placed.topLeft(), canvas, QRect(0, 0, canvas.width(), owner_->canvasHeight_));
    }

    bool event(QEvent *e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::ContentsRectChange)
            inside_ = QRect();
        return QFrame::event(e);
    }

  private:
    ChimeiCtl_B *owner_;
    QRect inside_;
};

namespace {

QColor qcolor(int32_t vb) {
    return QColor(rgbFromVb(vb));
}

} // namespace

ChimeiCtl_B::ChimeiCtl_B(QWidget *parent) : QWidget(parent) {
    resize(kElementWidth, kElementHeight);

    picture2_ = new ChimeiViewport(this);
    picture2_->setGeometry(0, 0, kViewportWidth, kElementHeight);
    blit_ = std::make_unique<ScreenBlit>(picture2_);
    blit_->setOnInterrupted([this](std::optional<QPoint> last) { playInterrupted(last); });

    canvas_ = QImage(kCanvasWidth, kChimeiViewHeight, QImage::Format_RGB32);
    canvasHeight_ = kChimeiViewHeight;

    applyFrame();
    clearCanvas();
    applyBackground();

    timer_ = new QTimer(this);
    // Repeating: while the scroll moves at one speed the interval stays the
    // same from tick to tick, and the timer is not taken down and set up again.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &ChimeiCtl_B::advanceScroll);
}

ChimeiCtl_B::~ChimeiCtl_B() = default;

// ---- surfaces -------------------------------------------------------------------------

void ChimeiCtl_B::clearCanvas() {
    canvas_.fill(rgbFromVb(backColor_));
    blank_ = true;
    repaintInside();
}

void ChimeiCtl_B::repaintInside() {
    blit_->pictureChanged();
    picture2_->update(picture2_->contentsRect());
    emit displayChanged();
}

// A scroll step changes only where the canvas stands: where the display allows
// it, the step is drawn straight on it (the viewport's paint shows the same),
// which costs a fraction of a repaint of the viewport at 25 steps a second.
void ChimeiCtl_B::showMoved() {
    const QRect inside = picture2_->inside();
    if (blit_->playedTopLeft() == inside.topLeft() + QPoint(0, picture2_->shownTop))
        return; // the frames played ahead have drawn it
    if (!blit_->show(canvas_, canvasHeight_, inside, inside.topLeft() + QPoint(0, picture2_->shownTop),
                     rgbFromVb(backColor_)))
        picture2_->update(inside);
}

void ChimeiCtl_B::applyBackground() {
    QPalette pal = picture2_->palette();
    pal.setColor(QPalette::Window, qcolor(backColor_));
    picture2_->setPalette(pal);
    repaintInside();
}

void ChimeiCtl_B::applyFrame() {
    if (appearance_ != 0) {
        picture2_->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    } else {
        picture2_->setFrameStyle(QFrame::Box | QFrame::Plain);
        picture2_->setLineWidth(1);
        QPalette pal = picture2_->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        picture2_->setPalette(pal);
    }
    picture2_->update();
}

void ChimeiCtl_B::resizeCanvas(int height) {
    height = std::max(height, 1);
    if (height != canvas_.height()) {
        QImage grown(kCanvasWidth, height, QImage::Format_RGB32);
        grown.fill(rgbFromVb(backColor_));
        QPainter(&grown).drawImage(0, 0, canvas_);
        canvas_ = grown;
    }
    canvasHeight_ = height;
    repaintInside();
}

namespace {
// The platform places a surface on whole pixels.
int wholePixels(double top) {
    return static_cast<int>(std::clamp(std::floor(top + 0.5), -1.0e6, 1.0e6));
}
} // namespace

void ChimeiCtl_B::placeCanvas() {
    const int iy = wholePixels(top_);
    if (picture2_->shownTop != iy) {
        picture2_->shownTop = iy;
        showMoved();
        emit displayChanged();
    }
}

int ChimeiCtl_B::viewportHeight() const {
    return picture2_->height();
}

bool ChimeiCtl_B::lastStepDrawnDirectly() const {
    return blit_->lastShownDirectly();
}

bool ChimeiCtl_B::framesPlayedAhead() const {
    return blit_->playing();
}

bool ChimeiCtl_B::framesQueuedOnServer() const {
    return blit_->queuedOnServer();
}

int ChimeiCtl_B::topOfFrame(QPoint topLeft) const {
    return topLeft.y() - picture2_->inside().top();
}

int ChimeiCtl_B::displayedTop() const {
    if (const std::optional<QPoint> played = blit_->playedTopLeft())
        return topOfFrame(*played);
    return picture2_->shownTop;
}

QRect ChimeiCtl_B::displayRect() const {
    return picture2_->contentsRect().translated(picture2_->pos());
}

int ChimeiCtl_B::shownTopNow(std::optional<qint64> *nextChangeMs) {
    if (nextChangeMs)
        *nextChangeMs = std::nullopt;
    // Nothing moves during a blocking wait or while a new name is set.
    if (phase_ == Phase::Idle || inBlockingWait() || setChimeiDepth_ > 0 || advancing_)
        return displayedTop();
    const ScrollState saved = scrollState();
    const qint64 now = scrollClock();
    runScroll(now);
    const int shown = wholePixels(top_);
    if (nextChangeMs)
        if (const std::optional<double> wait = tickWait(now))
            *nextChangeMs = static_cast<qint64>(std::ceil(std::clamp(*wait, 0.0, 60000.0)));
    restoreScroll(saved);
    return shown;
}

void ChimeiCtl_B::restoreScroll(const ScrollState &s) {
    phase_ = s.phase;
    firstPass_ = s.firstPass;
    pos_ = s.pos;
    top_ = s.top;
    phaseTime_ = s.phaseTime;
    speed_ = s.speed;
    changed_ = s.changed;
}

QImage ChimeiCtl_B::displayImage(int top) const {
    const QRect inside = picture2_->contentsRect();
    QImage out(inside.size(), QImage::Format_RGB32);
    out.fill(rgbFromVb(backColor_));
    QPainter p(&out);
    p.drawImage(QPoint(0, top), canvas_, QRect(0, 0, canvas_.width(), canvasHeight_));
    return out;
}

// ---- properties -------------------------------------------------------------------------

void ChimeiCtl_B::setBackColor(int32_t New_BackColor) {
    backColor_ = New_BackColor;
    clearCanvas();
    applyBackground();
    changed_ = true;
}

void ChimeiCtl_B::setForeColor(int32_t New_ForeColor) {
    foreColor_ = New_ForeColor;
    changed_ = true;
}

void ChimeiCtl_B::Refresh() {
    repaintInside();
}

void ChimeiCtl_B::setSpeed(int16_t New_Speed) {
    const bool live = phase_ != Phase::Idle && !advancing_;
    if (live)
        blit_->stopPlaying(); // drawn ahead at the old speed
    // The steps up to now ran at the old speed; the new one applies from the next.
    if (live && setChimeiDepth_ == 0 && !inBlockingWait())
        runScroll(scrollClock());
    speed_ = New_Speed;
    changed_ = true;
    if (live) {
        placeCanvas();
        scheduleTick(scrollClock());
    }
}

void ChimeiCtl_B::setScrollStartWait(int32_t New_ScrollStartWait) {
    scrollStartWait_ = New_ScrollStartWait;
    changed_ = true;
}

void ChimeiCtl_B::setMode(int16_t New_Mode) {
    mode_ = New_Mode;
    changed_ = true;
}

void ChimeiCtl_B::setAppearance(int16_t New_Appearance) {
    appearance_ = New_Appearance;
    applyFrame();
    clearCanvas();
    applyBackground();
    if (appearance_ != 0)
        picture2_->resize(37, 195);
    else
        picture2_->resize(35, 185);
    changed_ = true;
}

void ChimeiCtl_B::setFontMode(int16_t New_FontMode) {
    fontMode_ = New_FontMode;
    changed_ = true;
}

void ChimeiCtl_B::setFontBold(bool New_FontBold) {
    fontBold_ = New_FontBold;
    changed_ = true;
}

QVariantMap ChimeiCtl_B::saveLayout() const {
    QVariantMap m;
    if (backColor_ != kDefaultBackColor)
        m.insert(QStringLiteral("BackColor"), backColor_);
    if (foreColor_ != kDefaultForeColor)
        m.insert(QStringLiteral("ForeColor"), foreColor_);
    if (speed_ != kDefaultSpeed)
        m.insert(QStringLiteral("Speed"), static_cast<int>(speed_));
    if (scrollStartWait_ != kDefaultScrollStartWait)
        m.insert(QStringLiteral("ScrollStartWait"), scrollStartWait_);
    if (mode_ != kDefaultMode)
        m.insert(QStringLiteral("Mode"), static_cast<int>(mode_));
    if (appearance_ != kDefaultAppearance)
        m.insert(QStringLiteral("Appearance"), static_cast<int>(appearance_));
    if (fontMode_ != kDefaultFontMode)
        m.insert(QStringLiteral("FontMode"), static_cast<int>(fontMode_));
    if (fontBold_ != kDefaultFontBold)
        m.insert(QStringLiteral("FontBold"), fontBold_);
    return m;
}

void ChimeiCtl_B::restoreLayout(const QVariantMap &layout) {
    auto value = [&](const char *key, int def) { return layout.value(QLatin1String(key), def).toInt(); };
    backColor_ = value("BackColor", kDefaultBackColor);
    clearCanvas();
    applyBackground();
    foreColor_ = value("ForeColor", kDefaultForeColor);
    speed_ = static_cast<int16_t>(value("Speed", kDefaultSpeed));
    scrollStartWait_ = value("ScrollStartWait", kDefaultScrollStartWait);
    mode_ = static_cast<int16_t>(value("Mode", kDefaultMode));
    appearance_ = static_cast<int16_t>(value("Appearance", kDefaultAppearance));
    applyFrame(); // the frame only; the viewport keeps its size
    fontMode_ = static_cast<int16_t>(value("FontMode", kDefaultFontMode));
    fontBold_ = layout.value(QStringLiteral("FontBold"), kDefaultFontBold).toBool();
    changed_ = false;
}

// ---- drawing ---------------------------------------------------------------------------

void ChimeiCtl_B::DrawDot16(int32_t x, int32_t y, QString &text) {
    const int dots = renderDot16(picture3_, canvas_, x, y, text, fontMode_, fontBold_, rgbFromVb(foreColor_));
    if (dots == 0)
        return;
    repaintInside();
    if (blank_) {
        blank_ = false;
        // A scroll that ran on with a blank canvas becomes visible again.
        if (phase_ != Phase::Idle && !timer_->isActive())
            advanceScroll();
    }
}

std::function<bool()> ChimeiCtl_B::facesAvailable = [] { return DotFontLibrary::instance().canDraw(); };
bool ChimeiCtl_B::facesNoticeShown = false;

namespace {

// Says once that no face can draw the names, instead of a silently blank column.
void tellMissingFaces(QWidget *owner) {
    if (ChimeiCtl_B::facesNoticeShown || !ChimeiCtl_B::facesAvailable || ChimeiCtl_B::facesAvailable())
        return;
    ChimeiCtl_B::facesNoticeShown = true;
    seam().messageBox(owner->window(),
                      {QStringLiteral("停名表示に使うフォントが見つかりません。\r\n"
                                      "16ドットの東雲フォント（xfonts-shinonome）も、代わりのIPAフォント"
                                      "（fonts-ipafont-gothic、fonts-ipafont-mincho）も見つからないため、"
                                      "停名は表示されません。"),
                       QString(), MsgButtons::Ok, MsgIcon::Warning});
}

} // namespace

void ChimeiCtl_B::SetChimei(const QString &text) {
    // A running scroll holds still while a newer name is being set, as it
    // would while the call that set it ran inside one of its steps.
    if (setChimeiDepth_++ == 0)
        heldSince_ = scrollClock();
    struct Release {
        ChimeiCtl_B *self;
        ~Release() { self->endSetChimei(); }
    } release{this};

    text_ = text;
    seam().doEvents();
    clearCanvas();
    applyBackground();
    if (text.isEmpty()) {
        // Blank at once; a scroll that was running goes on with the blank canvas.
        top_ = 0;
        placeCanvas();
        return;
    }
    tellMissingFaces(this);
    resizeCanvas(kChimeiViewHeight);
    const ChimeiLayout layout = layoutChimei(text, mode_);
    top_ = viewportHeight(); // hidden just below the viewport
    placeCanvas();
    if (layout.scrolls) {
        resizeCanvas(layout.canvasHeight);
    } else {
        top_ = 0;
        placeCanvas();
    }
    for (const ChimeiPiece &piece : layout.pieces) {
        QString cell = piece.text;
        DrawDot16(2, piece.y, cell);
    }
    seam().doEvents();
    stopFlag_ = -1; // ends a scroll that an earlier name left running
    stopScroll();
    if (layout.scrolls) {
        stopFlag_ = 0;
        startScroll();
    }
}

void ChimeiCtl_B::endSetChimei() {
    if (--setChimeiDepth_ > 0)
        return;
    if (phase_ != Phase::Idle) {
        const qint64 now = scrollClock();
        phaseTime_ += now - heldSince_;
        scheduleTick(now);
    }
}

// ---- scroll ------------------------------------------------------------------------------

qint64 ChimeiCtl_B::scrollClock() const {
    return seam().monotonicMs() - blockedMsTotal();
}

void ChimeiCtl_B::startScroll() {
    repaintInside();
    const qint64 now = scrollClock();
    phase_ = Phase::Pause;
    firstPass_ = true;
    phaseTime_ = now + std::max<int32_t>(scrollStartWait_, 0);
    heldSince_ = now;
    scheduleTick(now);
}

void ChimeiCtl_B::stopScroll() {
    if (const std::optional<QPoint> last = blit_->stopPlaying())
        picture2_->shownTop = topOfFrame(*last);
    phase_ = Phase::Idle;
    timer_->stop();
}

void ChimeiCtl_B::runScroll(qint64 now) {
    advancing_ = true;
    const double viewport = viewportHeight();
    while (phase_ != Phase::Idle) {
        if (phase_ == Phase::Pause) {
            if (now < phaseTime_)
                break;
            if (firstPass_) {
                firstPass_ = false;
                if (speed_ == 0)
                    setSpeed(1);
                pos_ = viewport;
                top_ = pos_;
            }
            phase_ = Phase::Move; // phaseTime_ is the pause's end: the first step follows 1 ms later
            continue;
        }
        // One step per millisecond since the last one.
        const qint64 steps = now - phaseTime_;
        if (steps <= 0)
            break;
        const double v = speed_ / 200.0;
        const auto limit = static_cast<float>(-viewport);
        bool passEnded = false;
        for (qint64 k = 1; k <= steps; ++k) {
            pos_ -= v;
            top_ = pos_;
            if (static_cast<float>(top_ + canvasHeight_) <= limit) {
                // The viewport has been empty for a whole viewport height:
                // back below it, pause, and rise again.
                top_ = pos_ = viewport;
                phase_ = Phase::Pause;
                phaseTime_ += k + std::max<int32_t>(scrollStartWait_, 0);
                passEnded = true;
                break;
            }
            if (v == 0) // standing still: the remaining steps change nothing
                break;
        }
        if (!passEnded) {
            phaseTime_ = now;
            break;
        }
    }
    advancing_ = false;
}

void ChimeiCtl_B::advanceScroll() {
    if (phase_ == Phase::Idle) {
        timer_->stop();
        return;
    }
    if (inBlockingWait() || setChimeiDepth_ > 0 || advancing_) {
        // Nothing moves during a blocking wait or while a new name is set:
        // look again a frame later.
        armTick(kFrameMs);
        return;
    }
    const qint64 now = scrollClock();
    runScroll(now);
    placeCanvas();
    scheduleTick(now);
    playAhead(now);
}

void ChimeiCtl_B::scheduleTick(qint64 now) {
    const std::optional<double> wait = tickWait(now);
    if (!wait) {
        timer_->stop();
        return;
    }
    armTick(static_cast<int>(std::clamp(*wait, 0.0, 60000.0)));
}

std::optional<double> ChimeiCtl_B::tickWait(qint64 now) const {
    if (phase_ == Phase::Idle || blank_)
        return std::nullopt; // nothing to see: the state catches up when it is next looked at
    double wait = 0;
    if (phase_ == Phase::Pause) {
        wait = static_cast<double>(phaseTime_ - now);
    } else {
        const double v = speed_ / 200.0;
        if (v == 0)
            return std::nullopt; // standing still until Speed changes
        const double shown = std::floor(pos_ + 0.5);
        if (v < 0 && shown >= viewportHeight())
            return std::nullopt; // sinking below the viewport: nothing more to see
        const double passEnd = std::ceil((pos_ + canvasHeight_ + viewportHeight()) / v);
        if (v > 0 && shown + canvasHeight_ <= 0) {
            wait = passEnd; // out of view above: the next change is the pass's end
        } else {
            // Steps until the displayed pixel changes, at most one tick a frame.
            const double pixel =
                v > 0 ? std::floor((pos_ - (shown - 0.5)) / v) + 1 : std::ceil((shown + 0.5 - pos_) / -v);
            wait = std::max(pixel, static_cast<double>(kFrameMs));
            if (v > 0)
                wait = std::min(wait, passEnd);
        }
        // The next step is due 1 ms after the last one.
        wait += static_cast<double>(phaseTime_ - now);
    }
    return wait;
}

// Where the display can take frames drawn ahead of time, the ticks of the next
// moment are run on a copy of the scroll's state and the frames they would
// draw are handed to the display; the element's own next tick comes just
// before the last of them. The scroll's state itself is not moved: each tick catches up with the
// time as before, and a run stops as soon as anything changes what is shown.
void ChimeiCtl_B::playAhead(qint64 now) {
    if (phase_ != Phase::Move || !timer_->isActive() || !seam().monotonicIsReal())
        return;
    const ScrollState saved = scrollState();

    const QPoint origin = picture2_->inside().topLeft();
    std::vector<ScreenBlit::Frame> frames;
    int shown = picture2_->shownTop;
    qint64 t = now;
    while (frames.size() < kFramesAhead) {
        const std::optional<double> wait = tickWait(t);
        if (!wait || *wait < 1)
            break;
        const qint64 due = t + static_cast<qint64>(std::min(*wait, 60000.0));
        if (due - now > kPlayAheadMs)
            break;
        runScroll(due);
        if (phase_ != Phase::Move)
            break; // the pass ends: the element takes the pause itself
        t = due;
        const int y = wholePixels(top_);
        if (y != shown) {
            frames.push_back({t, origin + QPoint(0, y)});
            shown = y;
        }
    }
    restoreScroll(saved);

    if (frames.size() < 2)
        return;
    // The element's own next tick comes just after the last frame but one and
    // hands over the next run, which begins with the last frame.
    const qint64 next = frames[frames.size() - 2].dueMs + 4;
    if (blit_->play(canvas_, canvasHeight_, picture2_->inside(), frames, rgbFromVb(backColor_), now))
        armTick(static_cast<int>(next - now));
}

// Frames played ahead stopped before their end (the window moved or changed,
// the canvas changed, a blocking wait began): the state catches up at once,
// from what the display shows.
void ChimeiCtl_B::playInterrupted(std::optional<QPoint> lastPlayed) {
    if (lastPlayed)
        picture2_->shownTop = topOfFrame(*lastPlayed);
    if (phase_ != Phase::Idle)
        armTick(0);
}

void ChimeiCtl_B::armTick(int ms) {
    if (!timer_->isActive() || timer_->interval() != ms)
        timer_->start(ms);
}

} // namespace k73
