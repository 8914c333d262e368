#pragma once
// The board window of the model K73: a borderless window with the panel
// picture as background, the fare displays in rows of six (two rows, 518 x
// 240, on the standard board; more rows on a larger board model), a
// ticket-number label above each, the vertical stop-name display at the left
// and a two-part clock that this model keeps hidden.

#include "board/boardgeometry.h"
#include "board/boardlook.h"
#include "fare/boardview.h"
#include "platform/appinfo.h"
#include "platform/windowmove.h"

#include <QImage>
#include <QLabel>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace k73 {

class M_Degit;
class BoardSurface;
class ChimeiCtl_B;

class Form1 : public QWidget {
    Q_OBJECT
  public:
    // The board of a model (the standard twelve displays by default).
    explicit Form1(QWidget *parent = nullptr, const BoardModel &model = {});
    ~Form1() override;

    // Every model is as wide; its height grows with its rows.
    static constexpr int kClientWidth = kBoardClientWidth;
    QSize clientSize() const { return boardClientSize(model_); }

    const BoardModel &boardModel() const { return model_; }
    // The fare displays of the board, Degit[1] to Degit[displays()], each
    // with its ticket-number label.
    int displays() const { return model_.displays; }

    // Elements. Index 0 of Degit and lblSeiriNum are hidden spares.
    std::vector<M_Degit *> Degit;
    std::array<M_Degit *, 2> TimeDegit{};
    // TimeDegit: the clock's hours and minutes.
    static constexpr size_t kClockHours = 0;
    static constexpr size_t kClockMinutes = 1;
    std::vector<QLabel *> lblSeiriNum;
    ChimeiCtl_B *ChimeiCtl = nullptr;
    QTimer *Timer1 = nullptr;
    // Picture holders for the three backlight states (never shown).
    std::array<QImage, 3> imgRes;

    // The window's background picture, drawn at its own size from the top-left.
    const QImage &picture() const { return picture_; }
    void setPicture(const QImage &image);

    // Model module.
    void InitFareDegits();
    // The built-in panel picture becomes the background and the picture of
    // all three backlight states.
    void InitBuiltinPanels();
    void SeirikenNumSet(int16_t style, int16_t leadingZero);
    // Labels, ticket numbers, digit and stop-name colours and font, in the
    // order the options are applied (the clock digits take the digit colours).
    void applyLook(const BoardLook &look);
    // Writes the fare displays as view says: their digits first, then a
    // value, every segment lit, blank, or left as it is (view's stop name is
    // not shown here). A view of fewer displays leaves the others as they are.
    void showView(const BoardView &view);
    // The digits of every fare display: 3, as the board is built, or 4 in
    // the same cells (narrower digits of the same face). Each keeps its value.
    int fareDigits() const { return fareDigits_; }
    void setFareDigits(int digits);

    // Handlers.
    void Timer1_Timer();

    // Starts the window manager's move of the board, and calls off one that
    // missed its release (tests replace them). Unset: the window manager's
    // own move.
    std::function<WindowMoveStart()> systemMove;
    std::function<void()> systemMoveCancel;
    void Degit_DblClick(int index);

    // Position in twips, as the settings file keeps it (15 twips a pixel).
    double leftTwips() const;
    double topTwips() const;
    void setLeftTwips(double twips);
    void setTopTwips(double twips);

    // The board at n times its size (1 to 4; others are clamped). Every
    // element is painted at the scale, pictures pixel by pixel, never
    // smoothed; the rounded region grows with it. Ctrl+plus and Ctrl+minus
    // on the board step it.
    int zoom() const { return zoom_; }
    void setZoom(int n);
    // Where the board of a rectangle's size may stand, the rectangle being
    // where it would stand (its top-left kept); nothing where that size fits
    // nowhere. With such a rule every zoom is limited to the largest that
    // fits (1 always does) and the board moves to the place the rule gives;
    // without one every zoom fits where the board stands.
    using ZoomPlace = std::function<std::optional<QPoint>(const QRect &board)>;
    void setZoomPlace(ZoomPlace place) { zoomPlace_ = std::move(place); }
    // The largest zoom that fits now (4 without a rule).
    int largestZoom() const;
    // Limits the zoom as it stands to what fits now, and moves the board
    // where the rule says (after the rule's surroundings changed).
    void fitZoom();
    // The rounded region of the board at its zoom: the client rectangle less
    // the corner pixels.
    QRegion roundedRegion() const;

  signals:
    // The digit settings dialog of a fare display opens (true) and closes
    // (false); the control panel is disabled meanwhile.
    void digitDialogShown(bool shown);
    // The operator confirmed new digit formats for every fare display (each
    // keeps its value, now in the new format).
    void digitFormatsChanged();
    void zoomChanged(int zoom);
    // The operator changed the zoom (Ctrl+plus, Ctrl+minus on the board).
    void zoomStepped(int zoom);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    friend class BoardSurface;
    struct ZoomView;
    // True when pos (in window pixels) lies on the board's own surface, not
    // on one of its elements.
    bool onOwnSurface(const QPoint &pos) const;
    void installZoomKeys();

    // A left press on the surface waits for the pointer to move past the
    // drag distance; then the board is handed to the window manager's move,
    // or, where the platform refuses, the board follows the mouse itself;
    // where the display has the button up already, it waits for the release
    // (if one still comes). Where the press was on the screen and where the
    // board stood then.
    enum class Drag { None, Pressed, Following, Handed, Released };
    WindowMoveStart startSystemMove();
    void cancelSystemMove();
    Drag drag_ = Drag::None;
    QPoint dragFrom_;
    QPoint dragOrigin_;

    // The zoom n, limited by the rule, and where the board then goes.
    int fittingZoom(int n, std::optional<QPoint> *place) const;
    void applyZoom(int n);
    void stepZoom(int n);

    BoardModel model_;
    QImage picture_;
    ZoomPlace zoomPlace_;
    int fareDigits_ = 3;
    int zoom_ = 1;
    ZoomView *zoomView_ = nullptr;
};

// Paints the board's background: the picture at its own size from the
// top-left, grey where it does not reach.
void paintBoardBackground(QPainter &painter, const QRect &rect, const QImage &picture);

// Text of one ticket number as the labels show it: two digits when leadingZero
// is nonzero, then every character in its full-width form.
QString seiriNumberText(int number, bool leadingZero);
// Gives a ticket-number label its text colour (0x00BBGGRR).
void setLabelColor(QLabel *label, int32_t color);
// Label 1's word for a style 2..11 (empty for 10, 11 and any other value).
QString seiriLabel1Word(int style);

} // namespace k73
