/*
 * Translates the option sections of the settings record into the RouteOptions form, turning the
 * file's numeric flags into booleans and an enum. It is a plain copy with no side effects, so the
 * result does not follow later changes to the record.
 */
#include "settings/routeoptionsof.h"

namespace k73 {

RouteOptions routeOptionsOf(const SettingsRecord &opt) {
    RouteOptions o;
    o.fareFolder = opt.DirInfo.FareDataDir;
    o.tapeFolder = opt.DirInfo.TapeDataDir;

    const SoundInfoSection &s = opt.SoundInfo;
    const SeirikenInfoSection &t = opt.SeirikenInfo;
    o.sndRoute = s.SndRoute;
    // With DatePrint 0 and DateRoute -1 the result is Route; with both 0 it is Fixed, without
    // DateFixed being looked at.
    if (t.DatePrint != 0)
        o.dateChoice = TicketDateChoice::Print;
    else if (t.DateRoute != 0)
        o.dateChoice = TicketDateChoice::Route;
    else
        o.dateChoice = TicketDateChoice::Fixed;
    o.fixedDate = t.FixedDate;

    o.stepAlways = s.StepAlways != 0;
    o.sndStep = s.SndStep;
    o.stepColumn = s.StepColumn;
    // Index 0 holds the sound for column value 1, so a value is one higher than its index.
    o.sndStepByColumn = {s.SndStep1, s.SndStep2, s.SndStep3};
    o.stepSync = s.StepSync != 0;

    o.tapeAlways = s.TapeAlways != 0;
    o.sndTape = s.SndTape;
    o.sndTapeByFlag = {s.SndTape1, s.SndTape2, s.SndTape3};
    o.tapeSync = s.TapeSync != 0;

    const DegitInfoSection &d = opt.DegitInfo;
    // These flags count as on only when they are exactly 1, unlike the choices above, where any
    // nonzero value counts. On 1 with display 2 gives {true, 2}; on -1 gives {false, 2}.
    auto choice = [](int16_t on, int16_t display) { return InfoNumberChoice{on == 1, display}; };
    o.stopPosition = choice(d.InfoStopOn, d.InfoStopPos);
    o.stopPositionFromZero = d.InfoStopFrom0 == 1;
    o.ticketNumber = choice(d.InfoSeiriOn, d.InfoSeiriPos);
    o.routeNumber = choice(d.InfoRouteOn, d.InfoRoutePos);
    o.columnValue = choice(d.InfoColOn, d.InfoColPos);
    o.column = d.InfoColNo;

    o.ticketPreview = t.UseSeiriPrev == 1;
    o.ticketPlugin = t.SeiriPlgDir;

    const PanelInfoSection &p = opt.PanelInfo;
    o.panelEach = p.PanelEach != 0;
    o.seiriNumColor = p.SeiriNumColor;
    // The order is off, on 1, on 2, one entry for each backlight state.
    o.panelUser = {p.PanelOffUser != 0, p.PanelOn1User != 0, p.PanelOn2User != 0};
    o.panelFile = p.PanelFile;
    return o;
}

} // namespace k73
