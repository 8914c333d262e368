#pragma once
// The route session: one route run without any window. It holds the fare
// table, the route state, the announcements with the tape's position and the
// panel's switches (late night, backlight, display clear), and carries out the
// route operations: reset, stepping, the tape, late night, backlight, display
// clear. Each operation changes the session at once and returns what a front
// end then shows and plays, in order, as a list of self-contained steps (the
// board's displays, the stop name, the sounds, the speech, the refusal
// message, the pending-event points and the blocking waits). The control
// panel plays the list on the board with the program's sounds and speech; the
// render tool plays it on a board of its own; a video can replay it with its
// times.
//
// The options an operation needs come in as a plain snapshot (RouteOptions),
// read by the front end at the moment of use.

#include "fare/boardview.h"
#include "fare/faretable.h"
#include "media/mtape.h"
#include "ticket/ticketdate.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace k73 {

// The options the route operations read.
struct RouteOptions {
    // Where the route's files are: the fare folder (<route>.hy3) and the
    // announcement folder (<route>tp.csv).
    QString fareFolder;
    QString tapeFolder;
    // The announcement file itself, read instead of the one in tapeFolder
    // when not empty (a front end that is given the file).
    QString tapeFile;

    // The reset: its sound on "S1", and the ticket date it captures (today,
    // or the fixed date text).
    QString sndRoute;
    TicketDateChoice dateChoice = TicketDateChoice::Print;
    QString fixedDate;

    // Stepping: always sndStep, or the sound chosen by the value 1, 2 or 3 in
    // column stepColumn (list position 0 to 149, -1 for none) of the new
    // stop; played on "S2", to its end before the board changes when stepSync.
    bool stepAlways = true;
    QString sndStep;
    int stepColumn = -1;
    std::array<QString, 3> sndStepByColumn;
    bool stepSync = false;

    // The tape's pre-announcement sound: always sndTape (forward only), or
    // the one the entry's sound flag 1, 2 or 3 chooses; to its end before the
    // speech when tapeSync.
    bool tapeAlways = false;
    QString sndTape;
    std::array<QString, 3> sndTapeByFlag;
    bool tapeSync = false;

    // The fare displays' digits, and the information numbers shown instead
    // of fares (see BoardOptions; its late-night switch is the session's own).
    FareDigits digits = FareDigits::Automatic;
    InfoNumberChoice stopPosition;
    bool stopPositionFromZero = false;
    InfoNumberChoice ticketNumber;
    InfoNumberChoice routeNumber;
    InfoNumberChoice columnValue;
    int column = -1;
    // The Shift of each fare display's digit format, index 0 for display 1
    // (see BoardOptions::shifts).
    std::vector<int> shifts;

    // The board the fare displays are on: the lamp test, the zeros, the
    // blanking and each refresh write all of its displays.
    BoardModel board;

    // The ticket preview: drawn by the plug-in when on, for the company at
    // this list position (-1 for none).
    bool ticketPreview = false;
    QString ticketPlugin;
    int company = -1;

    // Per backlight state (OFF, ON1, ON2): the ticket-number colour, and the
    // user's picture file where individual pictures are chosen for it.
    std::array<int32_t, 3> seiriNumColor{};
    bool panelEach = false;
    std::array<bool, 3> panelUser{};
    std::array<QString, 3> panelFile;
};

// What the reset reads from an entry panel: the route digits as entered and
// the section digits.
struct RouteEntry {
    QString route;
    QString section;
};

// A route number, parsed once: as entered (leading zeros kept, what the
// route-number information shows), as the file names use it, and as the
// ticket plug-in gets it.
struct RouteNumber {
    QString entered;
    QString normalised; // "00012" gives "12", an empty entry "0"
    int32_t value = 0;

    bool operator==(const RouteNumber &) const = default;
};
RouteNumber parseRouteNumber(const QString &entered);

// The start section the reset takes from the section digits: their value,
// 0 (also an empty or unreadable text) made 1, above 300 made 300.
int16_t parseStartSection(const QString &digits);

// What the ticket preview draws for one refreshed row; the date text is
// chosen when it is drawn (ticketDateText with that moment's date).
struct TicketPreview {
    bool on = false;
    QString plugin;
    int company = -1;
    int16_t row = 0;
    QString stopName;
    int16_t seiriNo = 0;
    int32_t route = 0;
    TicketDateChoice dateChoice = TicketDateChoice::Print;
    QString routeDate;
    QString fixedDate;

    bool operator==(const TicketPreview &) const = default;
};

// The board's backlight state with what it takes: the ticket-number colour,
// and the picture (the built-in one unless userPicture, then the file, which
// when missing leaves the picture as it is).
struct BacklightView {
    int state = 0; // 0 OFF, 1 ON1, 2 ON2
    int32_t color = 0;
    bool userPicture = false;
    QString pictureFile;

    bool operator==(const BacklightView &) const = default;
};

struct RouteStep {
    enum class Kind {
        Sound,      // play sound on channel, to its end first when sync
        Board,      // write the fare displays as board says (its stopName is not used)
        StopName,   // show text on the stop-name display
        Preview,    // draw the ticket preview
        Events,     // let pending events run once: another operation may run here
        Wait,       // a blocking wait of ms milliseconds, no input runs
        Speak,      // cut off any speech, then speak text
        Message,    // show the refusal text in a message box (OK, the application's title)
        SteppingOn, // stepping and display clear can be used from now on
        TapeGroup,  // the speech group on (when speech works) or off, after an announcement load
        Backlight,  // show backlight
        Cleared,    // the panel's controls locked (on) or free again (off) by the display clear
    };
    Kind kind = Kind::Events;
    // When the step starts, in ms from the start of its operation: the
    // blocking waits before it, and the synchronous sounds before it whose
    // length the session was told (RouteSession::setSoundLength; ms holds a
    // synchronous sound's length then, 0 when it is not known).
    int atMs = 0;

    QString sound;
    QString channel;
    bool sync = false;
    BoardView board;
    QString text;
    TicketPreview preview;
    int ms = 0;
    bool on = false;
    BacklightView backlight;

    // The steps of one board refresh (Board, Preview, Events, StopName) share
    // a refresh number above 0 and carry the session's revision they were
    // computed at, so that a front end can tell when a refresh has been
    // overtaken by another one run at its pending-event point.
    int refresh = 0;
    int revision = 0;
};
using RouteSteps = std::vector<RouteStep>;

// One line per step, for tests and logs: "sound S2 sync step.wav",
// "board 8 8 8 ...", "name 市役所前", "events", "wait 3000", "speak …",
// "message …", "stepping on", "tape on", "backlight 1", "cleared on",
// "preview 3".
QString describeStep(const RouteStep &step);
QStringList describeSteps(const RouteSteps &steps);

class RouteSession {
  public:
    // A session with a table, route state and tape of its own.
    RouteSession();
    // A session on these (the program's session works on the program's one
    // fare table, route state and tape, which are read elsewhere too).
    RouteSession(FareTable &table, RouteState &state, TapeState &tape);
    ~RouteSession();
    RouteSession(const RouteSession &) = delete;
    RouteSession &operator=(const RouteSession &) = delete;

    // The route reset: plays the route sound, loads the route's announcements
    // (also when the fare file is then refused) and its fare file from the
    // fare folder. A refused file gives its message and keeps the running
    // route whole (number, start section, table, current stop). An accepted
    // one gives the lamp test ("系統選別中", every segment lit, a pending-event
    // point, 3000 ms, then 0), stepping on, and the start section's refresh.
    RouteSteps reset(const RouteEntry &entry, const RouteOptions &options);
    // The same with the fare file given by its path (the render tool).
    RouteSteps resetFile(const QString &farePath, const RouteEntry &entry, const RouteOptions &options);
    // What reset would refuse with (the text of its message step), empty
    // when it would load the route; nothing is done.
    QString resetRefusal(const RouteEntry &entry, const RouteOptions &options) const;

    // One stop back (0) or forward (1): nothing at all at the first or the
    // last row; otherwise the stepping sound and the new stop's refresh.
    RouteSteps step(int16_t direction, const RouteOptions &options);
    RouteSteps stepForward(const RouteOptions &options) { return step(1, options); }
    RouteSteps stepBack(const RouteOptions &options) { return step(0, options); }

    // The tape one entry forward or back: its sound and speech (nothing past
    // either end), then a step in the same direction when the entry where
    // the tape stands has the step flag 1.
    RouteSteps tapeForward(const RouteOptions &options);
    RouteSteps tapeBack(const RouteOptions &options);

    // The late-night fare: the board changes at the next refresh, so nothing
    // is shown now.
    RouteSteps setLateNight(bool on);
    // Backlight state 0 OFF, 1 ON1, 2 ON2 (anything else does nothing).
    RouteSteps backlight(int state, const RouteOptions &options);
    // Display clear on: the stop name and every fare display blank, the
    // panel locked. Off: the panel free again and the current stop's refresh.
    RouteSteps displayClear(bool on, const RouteOptions &options);

    // The board refresh of a row (1 to 301; nothing for another row) and of
    // the current stop, without changing anything.
    RouteSteps refresh(int16_t row, const RouteOptions &options);
    RouteSteps refresh(const RouteOptions &options) { return refresh(currentRow(), options); }
    // What the refresh writes for the current stop: fares and the
    // information numbers.
    BoardView currentView(const RouteOptions &options) const;

    // The switches as a front end starts with them, without any step.
    void setSwitches(bool lateNight, int backlight, bool cleared);
    // How long a sound file plays, in ms, for the times of the steps after a
    // synchronous sound (a video replaying the steps needs them; the panel
    // waits for the sound itself). Empty: not known.
    void setSoundLength(std::function<int(const QString &path)> length) { soundLength_ = std::move(length); }

    const FareTable &table() const { return *table_; }
    const RouteState &state() const { return *state_; }
    const TapeState &tape() const { return *tape_; }
    // The running route's number (parsed once at its reset).
    const RouteNumber &route() const;
    bool loaded() const { return state_->RowCount > 0; }
    int16_t currentRow() const { return static_cast<int16_t>(state_->StopIndex + 1); }
    // The current stop's name (empty before any route was loaded).
    QString currentStopName() const;
    bool lateNight() const { return lateNight_; }
    int backlightState() const { return backlight_; }
    bool cleared() const { return cleared_; }
    // Moves with every change of what a refresh shows: a reset, a step, the
    // late-night switch.
    int revision() const { return revision_; }

  private:
    void appendRefresh(RouteSteps &steps, int16_t row, const RouteOptions &options);
    BoardOptions boardOptions(const RouteOptions &options) const;

    std::unique_ptr<FareTable> ownTable_;
    std::unique_ptr<RouteState> ownState_;
    std::unique_ptr<TapeState> ownTape_;
    FareTable *table_;
    RouteState *state_;
    TapeState *tape_;
    mutable RouteNumber route_;
    bool lateNight_ = false;
    int backlight_ = 0;
    bool cleared_ = false;
    int revision_ = 0;
    int refreshes_ = 0;
    std::function<int(const QString &)> soundLength_;
};

// The program's one session, on fareTable(), routeState() and tapeState().
RouteSession &routeSession();

} // namespace k73
