#pragma once
// The board as the tools draw it: a board window of their own that is never
// shown, with the look, the panel pictures and the stop-name scroll of a
// settings file (or those of a first start), and the route options the same
// settings give the route session. Messages go to stderr, and the clock is
// the tool's own: it moves only when the tool moves it, so a drawing made at
// a given moment is the same on every run.

#include "route/routesession.h"
#include "settings/settingsrecord.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace k73 {
class Form1;
}

namespace faretool {

class ToolSeam : public k73::Seam {
  public:
    k73::MsgAnswer messageBox(QWidget *, const k73::MessageRequest &request) override;
    // No wait takes real time. With holdWaits a wait counts as a blocking
    // wait of its length, during which the stop-name scroll holds still, as
    // in the program; the caller moves the clock past it.
    void blockingWait(int ms) override;
    void doEvents() override {}
    qint64 monotonicMs() override { return clock; }
    bool monotonicIsReal() override { return false; }
    // The real clock, for the progress line only.
    qint64 realMs() { return k73::Seam::monotonicMs(); }

    qint64 clock = 0;
    bool holdWaits = false;
};

struct BoardSettings {
    k73::SettingsRecord record;
    bool fromFile = false;
    k73::RouteOptions options;
    // The control panel's scroll speed and pause, within the panel's ranges.
    int16_t speed = 1;
    int32_t pause = 0;
};

// The settings of path, or those of a first start for an empty path; nothing
// (and *why) when the file cannot be read.
std::optional<BoardSettings> loadBoardSettings(const QString &path, QString *why);

// The route options of a settings record, as the control panel reads them
// (no company chosen for the ticket).
k73::RouteOptions routeOptionsFrom(const k73::SettingsRecord &record);

// Gives a fresh board its fare displays, the built-in panels, the look for
// the backlight state and the stop-name scroll.
void prepareBoard(k73::Form1 &board, const BoardSettings &settings, int backlight);

// Shows a backlight step: its panel picture (a user's picture that cannot be
// loaded is reported on stderr and the picture stays) and its ticket-number
// colour.
void showBacklight(k73::Form1 &board, const k73::BacklightView &backlight);

} // namespace faretool
