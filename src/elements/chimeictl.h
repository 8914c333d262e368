#pragma once
// The stop-name display element: a vertical dot-matrix display of six cells
// of 16 × 16 dots. A name of up to six cells stands centred in the display; a
// longer one rises through it from the bottom, pausing between passes.
//
// The element has three surfaces: the viewport (Picture2, the visible frame),
// the dot canvas inside it (Picture1, a retained image that the viewport
// paints at the canvas's top, so a scroll step repaints the viewport's inside
// and nothing else, or on an X display is drawn straight on it, a few frames
// ahead of time, see platform/screenblit.h) and the hidden 16 × 16 work bitmap on which each character
// is printed before it is copied dot by dot (Picture3, see dotfont.h).

#include "elements/dotfont.h"

#include <QImage>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace k73 {

class ChimeiViewport;
class ScreenBlit;

class ChimeiCtl_B : public QWidget {
    Q_OBJECT
  public:
    // Defaults of the properties.
    static constexpr int32_t kDefaultBackColor = 8421504; // grey 128
    static constexpr int32_t kDefaultForeColor = 48895;   // red 255, green 190, blue 0
    static constexpr int16_t kDefaultSpeed = 5;
    static constexpr int32_t kDefaultScrollStartWait = 1500;
    static constexpr int16_t kDefaultMode = 2;
    static constexpr int16_t kDefaultAppearance = 1;
    static constexpr int16_t kDefaultFontMode = 0;
    static constexpr bool kDefaultFontBold = false;

    // Whether the dot fonts can draw names at all (tests replace it), and
    // whether the operator has been told that they cannot: once per run,
    // at the first name to show.
    static std::function<bool()> facesAvailable;
    static bool facesNoticeShown;

    explicit ChimeiCtl_B(QWidget *parent = nullptr); // 35 × 192, the three surfaces
    ~ChimeiCtl_B() override;

    // Colours are 0x00BBGGRR. Setting the background erases the canvas.
    int32_t BackColor() const { return backColor_; }
    void setBackColor(int32_t New_BackColor);
    // The dot colour of the next drawing; dots already drawn keep theirs.
    int32_t ForeColor() const { return foreColor_; }
    void setForeColor(int32_t New_ForeColor);

    // Repaints the canvas from its retained image.
    void Refresh();

    // The scroll moves Speed / 200 pixels per step, one step per millisecond;
    // a change applies from the next step. A scroll that starts with Speed 0
    // sets it to 1. A negative Speed moves the canvas down instead.
    int16_t Speed() const { return speed_; }
    void setSpeed(int16_t New_Speed);
    // Pause in milliseconds before each pass of a scroll; a negative value
    // counts as 0.
    int32_t ScrollStartWait() const { return scrollStartWait_; }
    void setScrollStartWait(int32_t New_ScrollStartWait);

    // Renders one cell with its top-left dot at (x, y) of the canvas. text is
    // one full-width or up to two half-width characters; "ー" is replaced by
    // "丨" in the caller's variable.
    void DrawDot16(int32_t x, int32_t y, QString &text);

    // Shows a stop name: up to six cells stand still, a longer name scrolls
    // (driven by a timer; the call returns at once). The empty text blanks
    // the display.
    void SetChimei(const QString &text);

    int16_t Mode() const { return mode_; }
    void setMode(int16_t New_Mode);
    // 0 flat, 1 3D frame. Resizes the viewport and erases the canvas.
    int16_t Appearance() const { return appearance_; }
    void setAppearance(int16_t New_Appearance);
    // The typeface choice of the cells (0 gothic, 1 mincho, 2 … 4 mixed).
    int16_t FontMode() const { return fontMode_; }
    void setFontMode(int16_t New_FontMode);
    bool FontBold() const { return fontBold_; }
    void setFontBold(bool New_FontBold);

    // The properties that differ from their defaults, by key; restoring sets
    // every property from the map (missing keys: defaults) without the setters.
    QVariantMap saveLayout() const;
    void restoreLayout(const QVariantMap &layout);
    // true once a setter has run since construction or the last restore.
    bool layoutChanged() const { return changed_; }

    // ---- canvas state, for the board and the tests ----
    // The canvas top relative to the viewport (the unrounded scroll position).
    double canvasTop() const { return top_; }
    int canvasHeight() const { return canvasHeight_; }
    int16_t stopFlag() const { return stopFlag_; }
    bool isScrolling() const { return phase_ != Phase::Idle; }
    // The canvas's retained image (Picture1).
    const QImage &canvas() const { return canvas_; }
    // The last text given to SetChimei.
    const QString &chimeiText() const { return text_; }
    // Height of the viewport (Picture2): where a scrolling canvas starts.
    int viewportHeight() const;
    // Whether the last scroll step was drawn straight on the display rather
    // than by a repaint of the viewport.
    bool lastStepDrawnDirectly() const;
    // Whether the frames of the next moment are being drawn ahead of time
    // (on an X display, with the real clock).
    bool framesPlayedAhead() const;
    // Whether those frames are queued on the display server rather than drawn
    // by a thread of the display's.
    bool framesQueuedOnServer() const;
    // ---- what the display shows now, for a picture of the board drawn without
    // a repaint (the scroll's frames may be drawn straight on the display) ----
    // The viewport's inside, where the canvas shows, in the element's coordinates.
    QRect displayRect() const;
    // Where the canvas's top stands on the display now, in whole pixels: the
    // scroll run up to the current time on a copy of its state (the element
    // itself does not move). *nextChangeMs: how many milliseconds from now
    // that changes next; nothing when it does not change by itself.
    int shownTopNow(std::optional<qint64> *nextChangeMs = nullptr);
    // The display's inside with the canvas's top at top, as the viewport
    // paints it.
    QImage displayImage(int top) const;
    // Runs the scroll up to the current time of seam().monotonicMs(), less the
    // time spent in blocking waits. The element's timer calls it; tests call
    // it after moving the scripted clock.
    void advanceScroll();

  signals:
    // What the display shows has changed: the canvas was drawn or cleared, or
    // the canvas moved by a whole pixel (a scroll step, whether repainted or
    // drawn straight on the display). Frames played ahead of time do not
    // raise it: shownTopNow() tells where they stand.
    void displayChanged();

  private:
    friend class ChimeiViewport;
    enum class Phase { Idle, Pause, Move };
    // The scroll's state, kept while the scroll is run ahead of time on the
    // element itself and put back afterwards.
    struct ScrollState {
        Phase phase;
        bool firstPass;
        double pos, top;
        qint64 phaseTime;
        int16_t speed;
        bool changed;
    };
    ScrollState scrollState() const { return {phase_, firstPass_, pos_, top_, phaseTime_, speed_, changed_}; }
    void restoreScroll(const ScrollState &s);

    void clearCanvas();
    void repaintInside();
    void showMoved();
    void applyBackground();
    void applyFrame();
    void placeCanvas();
    void resizeCanvas(int height);
    void startScroll();
    void stopScroll();
    void runScroll(qint64 now);
    void scheduleTick(qint64 now);
    std::optional<double> tickWait(qint64 now) const; // ms to the next tick; nothing: none needed
    void playAhead(qint64 now);
    void playInterrupted(std::optional<QPoint> lastPlayed);
    int displayedTop() const;             // the canvas's top on the display, in whole pixels
    int topOfFrame(QPoint topLeft) const; // a played frame's corner as the canvas's top
    void armTick(int ms);                 // the tick timer, at ms from now unless it runs at that interval
    qint64 scrollClock() const;
    void endSetChimei();

    // properties
    int32_t backColor_ = kDefaultBackColor;
    int32_t foreColor_ = kDefaultForeColor;
    int16_t speed_ = kDefaultSpeed;
    int32_t scrollStartWait_ = kDefaultScrollStartWait;
    int16_t mode_ = kDefaultMode;
    int16_t appearance_ = kDefaultAppearance;
    int16_t fontMode_ = kDefaultFontMode;
    bool fontBold_ = kDefaultFontBold;
    bool changed_ = false;

    // surfaces
    ChimeiViewport *picture2_ = nullptr; // viewport with its frame; paints canvas_
    std::unique_ptr<ScreenBlit> blit_;   // draws a move straight on the display
    QImage canvas_;                      // Picture1
    WorkBitmap picture3_;
    double top_ = 0;
    int canvasHeight_ = 192;
    bool blank_ = true; // nothing is drawn on the canvas
    QString text_;

    // scroll
    int16_t stopFlag_ = 0;
    Phase phase_ = Phase::Idle;
    bool firstPass_ = false;
    double pos_ = 0;
    qint64 phaseTime_ = 0; // Pause: when it ends; Move: time of the last step
    bool advancing_ = false;
    int setChimeiDepth_ = 0;
    qint64 heldSince_ = 0;
    QTimer *timer_ = nullptr;
};

} // namespace k73
