#pragma once
// A ride plan: the actions of a ride video one after another, as a small JSON
// file (docs/ride-plans.md). Each action runs when the one before it has
// ended, or at the time it names; a wait only lets time pass.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace faretool {

struct PlanAction {
    enum class Kind { Reset, Step, Back, Announce, AnnounceBack, LateNight, Backlight, Clear, Wait };
    Kind kind = Kind::Wait;
    int line = 0;               // where the action stands in the plan file
    std::optional<qint64> atMs; // when it starts, from the start of the ride
    qint64 ms = 0;              // wait: how long
    bool on = false;            // late night, clear
    int state = 0;              // backlight: 0 OFF, 1 ON1, 2 ON2
    int section = 0;            // reset: the start section (0: the command's)
};

struct RidePlan {
    std::vector<PlanAction> actions;
};

// A plan refused: the line of the plan file and why.
struct PlanError {
    int line = 0;
    QString reason;
};

// The longest ride a plan may ask for (a wait or a time), in ms.
constexpr qint64 kPlanLongestMs = 4LL * 3600 * 1000;

// Parses a plan; either the plan or the reason it is refused.
struct PlanResult {
    std::optional<RidePlan> plan;
    PlanError error;
};
PlanResult parseRidePlan(const QByteArray &json);

} // namespace faretool
