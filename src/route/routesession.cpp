/*
 * Turns each route operation into an immediate change of the fare table, route state or tape, plus
 * a timed list of steps that a front end plays afterwards. An operation builds its list through
 * StepList, which stamps each step with the time reached so far, and an operation that ends in a
 * new board picture finishes with appendRefresh. The tape operations call step and splice its list
 * behind their own sound and speech. A reset or a step raises revision_ before its refresh is
 * computed, and the refresh steps carry that number, so a player can tell a stale refresh from a
 * current one. reset and resetRefusal judge a route with the same fareRefusal call, and a refused
 * route leaves the fare table and route state untouched.
 */
#include "route/routesession.h"

#include "fare/farefile.h"
#include "platform/seam.h"
#include "ticket/ticketplugin.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace k73 {
namespace {

// How long a step holds the steps after it: a blocking wait, or a
// synchronous sound whose length is known.
int heldMs(const RouteStep &s) {
    return s.kind == RouteStep::Kind::Wait || (s.kind == RouteStep::Kind::Sound && s.sync) ? s.ms : 0;
}

// When the steps so far end.
int endMs(const RouteSteps &steps) {
    // Takes the latest end over the whole list, not the end of the last step: a wait of 3000
    // starting at 0 gives 3000. An empty list ends at 0.
    int end = 0;
    for (const RouteStep &s : steps)
        end = std::max(end, s.atMs + heldMs(s));
    return end;
}

// Appends more after steps, its times counted from where steps end.
void appendSteps(RouteSteps &steps, RouteSteps more) {
    // Must be read before the loop, because each step pushed below can move the end. With a
    // synchronous sound of 500 ms in steps, a board step at 0 in more lands at 500.
    const int offset = endMs(steps);
    for (RouteStep &s : more) {
        s.atMs += offset;
        steps.push_back(std::move(s));
    }
}

// Appends steps and keeps their times: the blocking waits and the known
// lengths of synchronous sounds so far.
class StepList {
  public:
    // Starts at the end of what is already in the list, so a second StepList on the same list
    // carries on in time. appendRefresh relies on this: after the reset's wait its steps start at
    // 3000, not at 0.
    explicit StepList(RouteSteps &steps, std::function<int(const QString &)> soundLength = {})
        : steps_(steps), soundLength_(std::move(soundLength)), atMs_(endMs(steps)) {}
    // The reference points into the vector and holds only until the next add, which may move the
    // elements. Fill the step before adding another.
    RouteStep &add(RouteStep::Kind kind) {
        RouteStep &s = steps_.emplace_back();
        s.kind = kind;
        s.atMs = atMs_;
        return s;
    }
    // A missing sound plays nothing, an empty name is no sound at all.
    void sound(const QString &path, const char *channel, bool sync) {
        if (path.isEmpty())
            return;
        RouteStep &s = add(RouteStep::Kind::Sound);
        s.sound = path;
        s.channel = QString::fromLatin1(channel);
        s.sync = sync;
        // Only a synchronous sound of known length moves the clock. Without a length function ms
        // stays 0 and the next step gets the same start time, and a negative length counts as 0.
        if (sync && soundLength_) {
            s.ms = std::max(0, soundLength_(path));
            atMs_ += s.ms;
        }
    }
    void wait(int ms) {
        RouteStep &s = add(RouteStep::Kind::Wait);
        s.ms = ms;
        atMs_ += ms;
    }
    void text(RouteStep::Kind kind, const QString &text) { add(kind).text = text; }
    void on(RouteStep::Kind kind, bool on) { add(kind).on = on; }
    // Every fare display the same way.
    // digits: their width, or 0 to leave it as it is.
    void allDisplays(const BoardModel &board, DisplayContent content, int digits = 0) {
        RouteStep &s = add(RouteStep::Kind::Board);
        s.board = BoardView::all(board, content);
        s.board.digits = digits;
    }

  private:
    RouteSteps &steps_;
    std::function<int(const QString &)> soundLength_;
    int atMs_ = 0;
};

// The numeric value of a digit text; an empty or unreadable text is 0.
long long numericValue(const QString &text) {
    // A number too large for long long also leaves ok false and so counts as 0, like text that is
    // no number.
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Entries are numbered from 1, so n = 1 is table[0]. Position 0 (the tape before its first entry)
// and a position past the end give null, which callers use as "no entry here".
const TapeLine *tapeEntry(const TapeState &tape, int32_t n) {
    if (n < 1 || static_cast<size_t>(n) > tape.table.size())
        return nullptr;
    return &tape.table[static_cast<size_t>(n - 1)];
}

} // namespace

RouteNumber parseRouteNumber(const QString &entered) {
    return RouteNumber{entered, NormalisedRoute(entered), routeNumberValue(entered)};
}

int16_t parseStartSection(const QString &digits) {
    const long long v = numericValue(digits);
    // The limit is applied in long long before the narrowing, so "70000" gives 300 and does not
    // wrap in 16 bits; "0" and "-5" give 1.
    return static_cast<int16_t>(v <= 0 ? 1 : std::min<long long>(v, 300));
}

QString describeStep(const RouteStep &s) {
    using K = RouteStep::Kind;
    switch (s.kind) {
    case K::Sound:
        // Only the file name is written, so the line does not depend on the folder the sounds are
        // in.
        return QStringLiteral("sound %1%2 %3")
            .arg(s.channel, s.sync ? QStringLiteral(" sync") : QString(), QFileInfo(s.sound).fileName());
    case K::Board: {
        QStringList cells;
        for (int d = 1; d <= s.board.displays(); ++d) {
            switch (s.board.content(d)) {
            case DisplayContent::Unchanged: cells << QStringLiteral("-"); break;
            case DisplayContent::LampTest: cells << QStringLiteral("8"); break;
            case DisplayContent::Blank: cells << QStringLiteral("_"); break;
            default: cells << s.board.value(d).toString();
            }
        }
        return QStringLiteral("board ") + cells.join(QLatin1Char(' '));
    }
    case K::StopName: return QStringLiteral("name ") + s.text;
    case K::Preview: return QStringLiteral("preview %1").arg(s.preview.row);
    case K::Events: return QStringLiteral("events");
    case K::Wait: return QStringLiteral("wait %1").arg(s.ms);
    case K::Speak: return QStringLiteral("speak ") + s.text;
    case K::Message: return QStringLiteral("message ") + s.text;
    case K::SteppingOn: return QStringLiteral("stepping on");
    case K::TapeGroup: return s.on ? QStringLiteral("tape on") : QStringLiteral("tape off");
    case K::Backlight: return QStringLiteral("backlight %1").arg(s.backlight.state);
    case K::Cleared: return s.on ? QStringLiteral("cleared on") : QStringLiteral("cleared off");
    }
    return QString();
}

QStringList describeSteps(const RouteSteps &steps) {
    QStringList lines;
    for (const RouteStep &s : steps)
        lines << describeStep(s);
    return lines;
}

// The raw pointers are set from the owned objects, which works because the header declares the
// owning members first and members are initialised in that order. Other code goes through the raw
// pointers only.
RouteSession::RouteSession()
    : ownTable_(std::make_unique<FareTable>()), ownState_(std::make_unique<RouteState>()),
      ownTape_(std::make_unique<TapeState>()), table_(ownTable_.get()), state_(ownState_.get()),
      tape_(ownTape_.get()) {}

// Nothing is owned here: the three objects must outlive the session.
RouteSession::RouteSession(FareTable &table, RouteState &state, TapeState &tape)
    : table_(&table), state_(&state), tape_(&tape) {}

RouteSession::~RouteSession() = default;

// The normalised check covers a new session, where the entered text and RouteText are both empty
// and so equal although nothing has been parsed yet. route_ is mutable so that this const getter
// can fill it.
const RouteNumber &RouteSession::route() const {
    // The number is parsed at the reset; a route state written by other code
    // (the program's is shared) is parsed again.
    if (route_.entered != state_->RouteText || route_.normalised.isEmpty())
        route_ = parseRouteNumber(state_->RouteText);
    return route_;
}

QString RouteSession::currentStopName() const {
    const int row = currentRow();
    if (row < 1 || row > FareTable::rowCount())
        return QString();
    return table_->row(row).StopName;
}

void RouteSession::setSwitches(bool lateNight, int backlight, bool cleared) {
    // Only the late-night switch raises the revision: the backlight and the cleared flag do not
    // enter into what appendRefresh computes.
    if (lateNight != lateNight_)
        ++revision_;
    lateNight_ = lateNight;
    backlight_ = backlight;
    cleared_ = cleared;
}

RouteSteps RouteSession::reset(const RouteEntry &entry, const RouteOptions &options) {
    return resetFile(FareFilePath(options.fareFolder, entry.route), entry, options);
}

// Reads the file and tests it with the same start section as resetFile does, but writes neither
// table nor state.
QString RouteSession::resetRefusal(const RouteEntry &entry, const RouteOptions &options) const {
    return fareRefusal(readFareFile(FareFilePath(options.fareFolder, entry.route)),
                       parseStartSection(entry.section));
}

RouteSteps RouteSession::resetFile(const QString &farePath, const RouteEntry &entry,
                                   const RouteOptions &options) {
    RouteSteps steps;
    StepList list(steps, soundLength_);
    list.sound(options.sndRoute, "S1", false);

    const RouteNumber route = parseRouteNumber(entry.route);
    const int16_t section = parseStartSection(entry.section);

    // The announcements load whatever the fare file then does; a failed load
    // leaves no announcements of the previous route.
    AnnouncementTable announcements;
    const TapeFileStatus tape = options.tapeFile.isEmpty()
                                    ? readTapeFile(options.tapeFolder, route.normalised, &announcements)
                                    : readTapeFileAt(options.tapeFile, &announcements);
    // NotRead leaves the table, the position and the speech group as they were. After Loaded the
    // position is 0, before the first entry, so the first tapeForward speaks entry 1.
    switch (tape) {
    case TapeFileStatus::NotRead: break;
    case TapeFileStatus::Loaded:
        tape_->table = std::move(announcements);
        tape_->pos = 0;
        list.on(RouteStep::Kind::TapeGroup, true);
        break;
    case TapeFileStatus::Failed:
        tape_->table.clear();
        tape_->pos = 0;
        list.on(RouteStep::Kind::TapeGroup, false);
        break;
    }

    // A refused route leaves the running one whole: its number and start
    // section too, which the refresh of its next step reads.
    const FareFileResult file = readFareFile(farePath);
    if (const QString refusal = fareRefusal(file, section); !refusal.isEmpty()) {
        list.text(RouteStep::Kind::Message, refusal);
        return steps;
    }

    const int n = file.declaredCount;
    // Writes all rows, not just the n declared ones: rows past n become empty, so no stop of the
    // previous, longer route stays behind.
    for (int r = 1; r <= kFareRowCount; ++r)
        table_->row(r) = r <= n ? file.rows[static_cast<size_t>(r - 1)] : FareRow{};
    state_->RouteText = route.entered;
    route_ = route;
    state_->StartSection = section;
    state_->RowCount = static_cast<int16_t>(n);
    // StopIndex counts from 0 and rows from 1: section 5 gives index 4, and currentRow() is 5
    // again.
    state_->StopIndex = static_cast<int16_t>(section - 1);
    if (options.dateChoice == TicketDateChoice::Fixed)
        state_->RouteDate = options.fixedDate;
    else
        state_->RouteDate = seam().now().date().toString(QStringLiteral("MM-dd-yyyy"));
    ++revision_;

    // The lamp test: every segment lit and painted, held for three seconds.
    list.text(RouteStep::Kind::StopName, QStringLiteral("系統選別中"));
    // The displays take the new route's width with it.
    const int digits = fareDigits(*table_, *state_, boardOptions(options));
    list.allDisplays(options.board, DisplayContent::LampTest, digits);
    list.add(RouteStep::Kind::Events);
    list.wait(3000);
    list.allDisplays(options.board, DisplayContent::Zero, digits);
    list.add(RouteStep::Kind::SteppingOn);
    appendRefresh(steps, currentRow(), options);
    return steps;
}

// Direction 0 goes back, and any other value goes forward. At either end it returns before the
// revision, the sound and the refresh, so the caller gets an empty list.
RouteSteps RouteSession::step(int16_t direction, const RouteOptions &options) {
    RouteSteps steps;
    if (direction == 0) {
        if (state_->StopIndex <= 0)
            return steps;
        --state_->StopIndex;
    } else {
        // StopIndex + 1 is the current row, so with 10 rows index 9 is the last one and stays.
        // With no route loaded RowCount is 0 and nothing moves.
        if (state_->StopIndex + 1 >= state_->RowCount)
            return steps;
        ++state_->StopIndex;
    }
    ++revision_;

    StepList list(steps, soundLength_);
    if (options.stepAlways) {
        list.sound(options.sndStep, "S2", options.stepSync);
    } else {
        // The column value of the row moved to chooses the sound.
        const int col = options.stepColumn;
        // stepColumn counts from 0 and Fare from 1. A column outside the table, such as -1, gives
        // 0, which like every value but 1 to 3 plays nothing.
        const int v = col >= 0 && col < kFareColumnCount ? table_->row(currentRow()).Fare(col + 1) : 0;
        if (v >= 1 && v <= 3)
            list.sound(options.sndStepByColumn[static_cast<size_t>(v - 1)], "S2", options.stepSync);
    }
    appendRefresh(steps, currentRow(), options);
    return steps;
}

RouteSteps RouteSession::tapeForward(const RouteOptions &options) {
    RouteSteps steps;
    StepList list(steps, soundLength_);
    const int32_t count = static_cast<int32_t>(tape_->table.size());
    const int32_t pos = tape_->pos + 1;
    // Past the last entry the position stays at count and nothing is played or spoken; with an
    // empty table that is 0.
    if (pos > count) {
        tape_->pos = count;
    } else {
        tape_->pos = pos;
        // Needs a stored position of 0 or more: pos then lies between 1 and count and the entry
        // exists, which is why e is used without a null test.
        const TapeLine *e = tapeEntry(*tape_, pos);
        if (options.tapeAlways) {
            list.sound(options.sndTape, "S3", options.tapeSync);
        } else if (e->SoundFlag >= 1 && e->SoundFlag <= 3) {
            list.sound(options.sndTapeByFlag[static_cast<size_t>(e->SoundFlag - 1)], "S3", options.tapeSync);
        }
        list.text(RouteStep::Kind::Speak, e->LineText);
    }
    // The entry where the tape stands decides, also at the end of the table.
    if (const TapeLine *e = tapeEntry(*tape_, tape_->pos); e && e->StepFlag == 1) {
        // The step's times start at 0 and are shifted behind the sound. At the route's last row
        // step returns nothing and only the tape has moved.
        appendSteps(steps, step(1, options));
    }
    return steps;
}

RouteSteps RouteSession::tapeBack(const RouteOptions &options) {
    RouteSteps steps;
    StepList list(steps, soundLength_);
    const int32_t pos = tape_->pos - 1;
    // On the first entry the position stays 1 without sound or speech, but the step flag below is
    // still looked at, so the route can go on stepping back.
    if (pos < 1) {
        tape_->pos = 1;
    } else {
        tape_->pos = pos;
        // The "always" sound is not played in this direction.
        if (const TapeLine *e = tapeEntry(*tape_, pos)) {
            if (e->SoundFlag >= 1 && e->SoundFlag <= 3)
                list.sound(options.sndTapeByFlag[static_cast<size_t>(e->SoundFlag - 1)], "S2",
                           options.tapeSync);
            list.text(RouteStep::Kind::Speak, e->LineText);
        } else {
            list.text(RouteStep::Kind::Speak, QString());
        }
    }
    if (const TapeLine *e = tapeEntry(*tape_, tape_->pos); e && e->StepFlag == 1) {
        appendSteps(steps, step(0, options));
    }
    return steps;
}

RouteSteps RouteSession::setLateNight(bool on) {
    if (on != lateNight_) {
        lateNight_ = on;
        ++revision_;
    }
    return {};
}

RouteSteps RouteSession::backlight(int state, const RouteOptions &options) {
    RouteSteps steps;
    if (state < 0 || state > 2)
        return steps;
    backlight_ = state;
    const auto i = static_cast<size_t>(state);
    // The StepList is a temporary, but the reference points into steps and stays good after this
    // statement.
    RouteStep &s = StepList(steps).add(RouteStep::Kind::Backlight);
    s.backlight = BacklightView{state, options.seiriNumColor[i], options.panelEach && options.panelUser[i],
                                options.panelFile[i]};
    return steps;
}

RouteSteps RouteSession::displayClear(bool on, const RouteOptions &options) {
    RouteSteps steps;
    StepList list(steps, soundLength_);
    cleared_ = on;
    if (on) {
        list.text(RouteStep::Kind::StopName, QString());
        list.allDisplays(options.board, DisplayContent::Blank);
        list.on(RouteStep::Kind::Cleared, true);
    } else {
        // The panel is freed before the refresh, so its pending-event point already runs with the
        // controls unlocked.
        list.on(RouteStep::Kind::Cleared, false);
        appendRefresh(steps, currentRow(), options);
    }
    return steps;
}

RouteSteps RouteSession::refresh(int16_t row, const RouteOptions &options) {
    RouteSteps steps;
    appendRefresh(steps, row, options);
    return steps;
}

BoardOptions RouteSession::boardOptions(const RouteOptions &o) const {
    BoardOptions b;
    b.lateNight = lateNight_;
    b.digits = o.digits;
    b.stopPosition = o.stopPosition;
    b.stopPositionFromZero = o.stopPositionFromZero;
    b.ticketNumber = o.ticketNumber;
    b.routeNumber = o.routeNumber;
    b.columnValue = o.columnValue;
    b.column = o.column;
    b.shifts = o.shifts;
    b.board = o.board;
    return b;
}

// Gives an empty view for a row outside the table. Unlike the refresh's board step, this view
// keeps its stop name.
BoardView RouteSession::currentView(const RouteOptions &options) const {
    const int16_t row = currentRow();
    if (row < 1 || row > FareTable::rowCount())
        return BoardView(options.board);
    return computeBoardView(*table_, *state_, row, boardOptions(options));
}

void RouteSession::appendRefresh(RouteSteps &steps, int16_t row, const RouteOptions &options) {
    if (row < 1 || row > FareTable::rowCount())
        return;
    StepList list(steps, soundLength_);
    // Counted up before use, so the first refresh is 1 and 0 stays the mark of a step outside any
    // refresh.
    const int id = ++refreshes_;
    auto mark = [this, id](RouteStep &s) -> RouteStep & {
        s.refresh = id;
        s.revision = revision_;
        return s;
    };
    // The fares and information numbers, the ticket preview, a pending-event
    // point, then the stop name.
    RouteStep &board = mark(list.add(RouteStep::Kind::Board));
    board.board = computeBoardView(*table_, *state_, row, boardOptions(options));
    // The name leaves the board step and goes into a step of its own after the events, so a player
    // can still drop it when another operation has overtaken this refresh.
    const QString name = board.board.stopName;
    board.board.stopName.clear();

    const FareRow &r = table_->row(row);
    RouteStep &preview = mark(list.add(RouteStep::Kind::Preview));
    preview.preview = TicketPreview{options.ticketPreview,
                                    options.ticketPlugin,
                                    options.company,
                                    row,
                                    r.StopName,
                                    r.SeiriNo,
                                    route().value,
                                    options.dateChoice,
                                    state_->RouteDate,
                                    options.fixedDate};
    mark(list.add(RouteStep::Kind::Events));
    mark(list.add(RouteStep::Kind::StopName)).text = name;
}

RouteSession &routeSession() {
    // Made at the first call and kept to the end of the program.
    static RouteSession session(fareTable(), routeState(), tapeState());
    return session;
}

} // namespace k73
