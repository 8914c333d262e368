#pragma once
// The command line and the per-user settings for video work: the board's
// zoom and the remote panel.
//
//   --zoom N                 board at N times its size (1 to 4)
//   --board N                the board model: N fare displays (12, 18, 24 or 30)
//   --look led|plain         the LED look of the zoomed board, or the plain one
//   --digits 3|4|auto        the fare displays' digits: three, four, or four
//                            only for a route with a fare over 999
//   --remote [ADDR:]PORT     serve the remote panel (127.0.0.1 without ADDR)
//   --remote off             stop serving it
//   --remote-token           ask for a token on loopback too, a new one at each start
//   --remote-token keep      the user's lasting token instead (kept in its own
//                            file, printed only when it is made)
//   --remote-token new       replace the lasting token (and print it)
//   --remote-token show      print the lasting token's address at this start
//
// They are kept in the per-user settings file (display.ini in the user's
// configuration folder), so the next start without options does the same;
// the zoom given here is for this start only (the board's Ctrl+plus and
// Ctrl+minus change the kept one), and every zoom is limited to what fits the
// board's screen beside the control panel.

#include "fare/boardmodel.h"
#include "fare/boardview.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace k73 {

class RemotePanel;

struct LaunchOptions {
    std::optional<int> zoom;
    std::optional<BoardModel> board;
    std::optional<bool> ledLook;
    std::optional<FareDigits> digits;
    std::optional<QString> remote; // "[ADDR:]PORT" or "off"
    bool remoteToken = false;
    // For the lasting token: "keep", "new" or "show"; empty for a token per start.
    QString remoteTokenMode;
};

// false with a message for options it cannot use.
bool parseLaunchOptions(const QStringList &arguments, LaunchOptions &options, QString &error);

// The per-user settings file.
QString displaySettingsPath();
int storedZoom();
void storeZoom(int zoom);
// The user's board model (the standard board unless chosen).
BoardModel storedBoardModel();
void storeBoardModel(const BoardModel &board);
// The board model of this start: the one asked for (kept from now on), else
// the user's. Before the windows are built.
BoardModel launchBoardModel(const LaunchOptions &options);
// The same for the look: true for the LED look.
bool launchLedLook(const LaunchOptions &options);
struct StoredRemote {
    QString endpoint; // empty: off
    bool token = false;
    bool lasting = false; // the user's lasting token, not one per start
};
// The fare displays' digits: kept per user (automatic unless chosen), and
// the choice of this run (the command line's for this start, else the kept
// one; the options dialog changes both).
FareDigits storedFareDigits();
void storeFareDigits(FareDigits digits);
FareDigits currentFareDigits();
void setCurrentFareDigits(FareDigits digits);
// (Their names: fareDigitsName, parseFareDigits.)
StoredRemote storedRemote();
void storeRemote(const StoredRemote &remote);

// After start-up: gives the board its zoom (and keeps the operator's changes), and
// starts the remote panel when asked, printing its address as one line on
// standard output. Returns the panel, or nullptr when none runs.
RemotePanel *applyLaunchOptions(const LaunchOptions &options);

} // namespace k73
