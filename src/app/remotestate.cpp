/*
 * Takes a snapshot of the program for a remote page: remoteState gathers route state, board
 * displays, panel entries and tape position into one JSON object, and boardPicturePng renders the
 * board as an image. remoteButtonNames and remoteControl share kControls, so the names listed and
 * the names resolved agree, and remoteState runs one through the other to report which buttons are
 * enabled. Everything is read live from widgets, which ties the calls to the GUI thread.
 */
#include "app/remotestate.h"

#include "app/frmctl.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/degitrender.h"
#include "elements/mdegit.h"
#include "fare/boardview.h"
#include "fare/faretable.h"
#include "media/mtape.h"

#include <QBuffer>
#include <QJsonArray>
#include <QPixmap>

namespace k73 {
namespace {

// The digit element's properties as they decide what it prints.
DegitProps propsOf(const M_Degit &d) {
    // Collected into a plain value so that remoteState can have degitLitText work out the text
    // from the properties, without reading pixels.
    DegitProps p;
    p.fillZero = d.FillZero();
    p.zeroMode = d.ZeroMode();
    p.shift = d.Shift();
    p.keta = d.Keta();
    p.value = d.Value();
    return p;
}

using ControlOf = QAbstractButton *(*)(FrmCtl &);

// The press names beside the digits, in the order the page lays them out,
// with the panel control each stands for. The keypad's keys and its reset
// button, whichever entry panel is in front.
struct NamedControl {
    const char *name;
    ControlOf control;
};
// Entries 10 and 11 of CommandButton1 follow the ten digit keys, which remoteControl indexes by
// the digit itself. The order here is also the order of remoteButtonNames.
constexpr NamedControl kControls[] = {
    {"route", [](FrmCtl &c) -> QAbstractButton * { return c.CommandButton1[10]; }},
    {"section", [](FrmCtl &c) -> QAbstractButton * { return c.CommandButton1[11]; }},
    {"reset", [](FrmCtl &c) -> QAbstractButton * { return c.Command1[1]; }},
    {"forward", [](FrmCtl &c) -> QAbstractButton * { return c.Command2[1]; }},
    {"back", [](FrmCtl &c) -> QAbstractButton * { return c.Command2[0]; }},
    {"tape-forward", [](FrmCtl &c) -> QAbstractButton * { return c.cmdTapeNext; }},
    {"tape-back", [](FrmCtl &c) -> QAbstractButton * { return c.cmdTapeBack; }},
    {"tape-stop", [](FrmCtl &c) -> QAbstractButton * { return c.cmdTapeStop; }},
    {"late-night", [](FrmCtl &c) -> QAbstractButton * { return c.Check2; }},
    {"clear", [](FrmCtl &c) -> QAbstractButton * { return c.Check1; }},
    {"backlight-off", [](FrmCtl &c) -> QAbstractButton * { return c.Option4[0]; }},
    {"backlight-on1", [](FrmCtl &c) -> QAbstractButton * { return c.Option4[1]; }},
    {"backlight-on2", [](FrmCtl &c) -> QAbstractButton * { return c.Option4[2]; }},
};

} // namespace

// Digits first, then the table: "0" to "9" followed by its 13 names, 23 in all.
QStringList remoteButtonNames() {
    QStringList names;
    for (int d = 0; d <= 9; ++d)
        names.append(QString::number(d));
    for (const NamedControl &n : kControls)
        names.append(QString::fromLatin1(n.name));
    return names;
}

QAbstractButton *remoteControl(FrmCtl &ctl, const QString &name) {
    if (name.size() == 1 && name[0] >= QLatin1Char('0') && name[0] <= QLatin1Char('9'))
        return ctl.CommandButton1[static_cast<size_t>(name[0].digitValue())];
    // The match is exact and case-sensitive; "Route" finds nothing.
    for (const NamedControl &n : kControls)
        if (name == QLatin1String(n.name))
            return n.control(ctl);
    return nullptr;
}

QJsonObject remoteState() {
    FrmCtl &ctl = frmCtl();
    Form1 &board = form1();
    const RouteState &rs = routeState();

    QJsonObject state;
    state[QStringLiteral("route")] = rs.RouteText;
    state[QStringLiteral("section")] = rs.StartSection;
    state[QStringLiteral("loaded")] = rs.RowCount > 0;
    state[QStringLiteral("rows")] = rs.RowCount;
    // StopIndex counts from 0 and the page from 1: index 4 is sent as stop 5.
    state[QStringLiteral("stop")] = rs.StopIndex + 1;
    state[QStringLiteral("stopName")] = ctl.currentStopName();
    // What the stop-name display was last given ("系統選別中" during a reset).
    state[QStringLiteral("stopNameShown")] = board.ChimeiCtl->chimeiText();

    QJsonArray fares;
    QJsonArray labels;
    // The board's arrays are used from index 1, the JSON arrays start at 0, so fares[0] and
    // labels[0] belong to display 1. Trimming drops the padding, and a text of blanks alone
    // becomes an empty string.
    for (int i = 1; i <= 12; ++i) {
        const M_Degit *d = board.Degit[static_cast<size_t>(i)];
        fares.append(degitLitText(propsOf(*d)).trimmed());
        labels.append(board.lblSeiriNum[static_cast<size_t>(i)]->text());
    }
    state[QStringLiteral("fares")] = fares;
    // What the board refresh writes for the current stop, and what each value is.
    if (rs.RowCount > 0 && rs.StopIndex >= 0 && rs.StopIndex < rs.RowCount) {
        // Computed anew from the fare table, whereas "fares" above tells what the displays hold
        // now; the two can differ. The row is 1-based, hence the + 1. With no rows or an index
        // outside them, the "stopView" key is left out altogether.
        const BoardView view =
            computeBoardView(fareTable(), rs, static_cast<int16_t>(rs.StopIndex + 1), ctl.boardOptions());
        // Indexed by the numeric value of content(), so the names must stay in the enumeration's
        // order, and a value added there needs a name here: the lookup has no bounds check.
        static const char *kinds[] = {"unchanged",    "fare",        "stopPosition",
                                      "ticketNumber", "routeNumber", "columnValue"};
        QJsonArray values, contents;
        for (int d = 1; d <= BoardView::kDisplays; ++d) {
            // An invalid QVariant turns into JSON null, so values and contents keep the same
            // length and position d - 1 describes display d in both.
            values.append(QJsonValue::fromVariant(view.value(d)));
            contents.append(QString::fromLatin1(kinds[static_cast<int>(view.content(d))]));
        }
        // Hides the outer board, the Form1 reference, until the end of this block.
        QJsonObject board;
        board[QStringLiteral("values")] = values;
        board[QStringLiteral("contents")] = contents;
        state[QStringLiteral("stopView")] = board;
    }
    state[QStringLiteral("labels")] = labels;
    // Compared with 1 so that the page gets a plain boolean; any other check value counts as off.
    state[QStringLiteral("lateNight")] = ctl.Check2->value() == 1;
    state[QStringLiteral("backlight")] = ctl.chosenBacklight();
    state[QStringLiteral("cleared")] = ctl.Check1->value() == 1;

    QJsonObject entry;
    entry[QStringLiteral("route")] = ctl.Label2[0]->text();
    entry[QStringLiteral("section")] = ctl.Label2[2]->text();
    entry[QStringLiteral("target")] = ctl.KeypadTarget ? QStringLiteral("route") : QStringLiteral("section");
    state[QStringLiteral("entry")] = entry;

    QJsonObject tape;
    tape[QStringLiteral("position")] = static_cast<int>(GetTapePos());
    tape[QStringLiteral("count")] = static_cast<int>(GetTapeCount());
    tape[QStringLiteral("caption")] = ctl.grpM_Tape->title();
    state[QStringLiteral("tape")] = tape;

    QJsonObject enabled;
    for (const QString &name : remoteButtonNames()) {
        const QAbstractButton *b = remoteControl(ctl, name);
        // A name that resolves to no control is reported as disabled instead of being
        // dereferenced.
        enabled[name] = b && b->isEnabled();
    }
    state[QStringLiteral("enabled")] = enabled;
    return state;
}

QByteArray boardPicturePng() {
    // grab() paints the widget with its children into a pixmap, so other windows lying over the
    // board do not show in the picture.
    const QImage image = form1().grab().toImage();
    QByteArray png;
    // The buffer writes straight into png, which is declared first so that it outlives the buffer.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace k73
