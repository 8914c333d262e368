/*
 * Builds the snapshot of board and panel that the remote side reads, and the list of names it can
 * press. remoteState gathers from three places: the session for route, stop and tape, the board's
 * own elements for what the displays read, and the host for the entry panel and the buttons. It
 * only reads them and fills a fresh JSON object on every call. The press names serve both as the
 * public list and as the keys of the enabled object, so the two stay in step.
 */
#include "remote/remotestate.h"

#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/degitrender.h"
#include "elements/mdegit.h"
#include "remote/remotehooks.h"
#include "route/routesession.h"

#include <QAbstractButton>
#include <QJsonArray>

namespace k73 {
namespace {

// The digit element's properties as they decide what it prints.
DegitProps propsOf(const M_Degit &d) {
    DegitProps p;
    p.fillZero = d.FillZero();
    p.zeroMode = d.ZeroMode();
    p.shift = d.Shift();
    p.keta = d.Keta();
    p.value = d.Value();
    return p;
}

// The press names beside the digits, in the order the page lays them out.
// The keypad's keys and its reset button, whichever entry panel is in front.
constexpr const char *kControlNames[] = {
    "route",     "section",    "reset", "forward",       "back",          "tape-forward",  "tape-back",
    "tape-stop", "late-night", "clear", "backlight-off", "backlight-on1", "backlight-on2",
};

} // namespace

// Gives 23 names: "0" to "9", then the 13 of kControlNames. A name added there also becomes a key
// in the enabled object, and the host is asked for its control.
QStringList remoteButtonNames() {
    QStringList names;
    for (int d = 0; d <= 9; ++d)
        names.append(QString::number(d));
    for (const char *n : kControlNames)
        names.append(QString::fromLatin1(n));
    return names;
}

QJsonObject remoteState(RemoteHost &host) {
    Form1 &board = host.board();
    // Read once, so the view options, the keypad entry and the tape caption below come from the
    // same read-out.
    const RemotePanelReadout panel = host.readout();
    const RouteSession &session = routeSession();
    const RouteState &rs = session.state();

    QJsonObject state;
    state[QStringLiteral("route")] = rs.RouteText;
    state[QStringLiteral("section")] = rs.StartSection;
    state[QStringLiteral("loaded")] = rs.RowCount > 0;
    state[QStringLiteral("rows")] = rs.RowCount;
    // StopIndex counts from zero: with 5 rows, index 4 is reported as stop 5, and an index of -1
    // would be reported as 0.
    state[QStringLiteral("stop")] = rs.StopIndex + 1;
    state[QStringLiteral("stopName")] = session.currentStopName();
    // What the stop-name display was last given ("系統選別中" during a reset).
    state[QStringLiteral("stopNameShown")] = board.ChimeiCtl->chimeiText();

    QJsonArray fares;
    QJsonArray labels;
    // Displays are numbered from 1 and the arrays are indexed by that number, so slot 0 is not
    // read here. JSON arrays start at 0: display 1 becomes fares[0] and labels[0].
    for (int i = 1; i <= board.displays(); ++i) {
        const M_Degit *d = board.Degit[static_cast<size_t>(i)];
        // The text is worked out from the element's properties; trimming turns a display of
        // nothing but spaces into an empty string.
        fares.append(degitLitText(propsOf(*d)).trimmed());
        labels.append(board.lblSeiriNum[static_cast<size_t>(i)]->text());
    }
    state[QStringLiteral("displays")] = board.displays();
    state[QStringLiteral("fares")] = fares;
    // What the board refresh writes for the current stop, and what each value is.
    if (rs.RowCount > 0 && rs.StopIndex >= 0 && rs.StopIndex < rs.RowCount) {
        // Worked out by the session, whereas fares is read from the digit elements, so the two
        // need not agree. Without a current stop the stopView key is left out altogether.
        const BoardView view = session.currentView(panel.options);
        // Indexed by the numeric value of the view's content kind, so the order must follow that
        // enum; a kind beyond the ninth would read past the end.
        static const char *kinds[] = {"unchanged",    "fare",        "stopPosition",
                                      "ticketNumber", "routeNumber", "columnValue",
                                      "lampTest",     "zero",        "blank"};
        QJsonArray values, contents;
        for (int d = 1; d <= view.displays(); ++d) {
            values.append(QJsonValue::fromVariant(view.value(d)));
            contents.append(QString::fromLatin1(kinds[static_cast<int>(view.content(d))]));
        }
        // Hides the Form1 reference of the same name until the end of this block.
        QJsonObject board;
        board[QStringLiteral("values")] = values;
        board[QStringLiteral("contents")] = contents;
        state[QStringLiteral("stopView")] = board;
    }
    state[QStringLiteral("labels")] = labels;
    state[QStringLiteral("lateNight")] = session.lateNight();
    state[QStringLiteral("backlight")] = session.backlightState();
    state[QStringLiteral("cleared")] = session.cleared();

    QJsonObject entry;
    entry[QStringLiteral("route")] = panel.entryRoute;
    entry[QStringLiteral("section")] = panel.entrySection;
    entry[QStringLiteral("target")] =
        panel.keypadOnRoute ? QStringLiteral("route") : QStringLiteral("section");
    state[QStringLiteral("entry")] = entry;

    QJsonObject tape;
    tape[QStringLiteral("position")] = static_cast<int>(session.tape().pos);
    tape[QStringLiteral("count")] = static_cast<int>(session.tape().table.size());
    tape[QStringLiteral("caption")] = panel.tapeCaption;
    state[QStringLiteral("tape")] = tape;

    QJsonObject enabled;
    for (const QString &name : remoteButtonNames()) {
        const QAbstractButton *b = host.control(name);
        // A name for which the host has no control is reported as disabled, so every press name
        // has a key.
        enabled[name] = b && b->isEnabled();
    }
    state[QStringLiteral("enabled")] = enabled;
    return state;
}

} // namespace k73
