#pragma once
// A ride: the route session's operations run one after another, as a plan
// says or by the tape's own rules, and every step they give placed at its
// time from the start of the ride. The sounds and the speech of the ride are
// made here too (decoded, synthesised, kept for the mix), since how long
// they take decides when the next operation comes.

#include "rideplan.h"

#include "media/mixer.h"
#include "route/routesession.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace k73 {
class JapaneseSpeechEngine;
}

namespace faretool {

// The sounds and announcements of a ride, in the mixer's format. What
// cannot be had is a warning (once per file or line) and plays nothing.
class RideSounds {
  public:
    RideSounds();
    ~RideSounds();
    RideSounds(const RideSounds &) = delete;
    RideSounds &operator=(const RideSounds &) = delete;

    // A sound file as the sound channels play it (wav, mp3, mid); nullptr
    // when it is missing or cannot be decoded.
    std::shared_ptr<const k73::PcmBuffer> sound(const QString &path);
    // An announcement line spoken by the program's speech engine; nullptr
    // without a speech engine or when the line cannot be synthesised.
    std::shared_ptr<const k73::PcmBuffer> speech(const QString &text);
    // Synthesises these lines ahead, a few at a time, each by a speech
    // engine of its own thread (the same samples as one by one).
    void prepareSpeech(const QStringList &texts);
    // Which synthesiser speaks ("Open JTalk", "espeak-ng"), empty for none.
    QString speaker();

    // Warnings not yet printed.
    QStringList takeWarnings();

  private:
    void openSpeech();
    QHash<QString, std::shared_ptr<const k73::PcmBuffer>> sounds_;
    QHash<QString, std::shared_ptr<const k73::PcmBuffer>> lines_;
    std::unique_ptr<k73::JapaneseSpeechEngine> engine_;
    bool speechTried_ = false;
    QString noSpeech_;
    QStringList warnings_;
};

struct TimedStep {
    qint64 at = 0; // ms from the start of the ride
    k73::RouteStep step;
};

struct Ride {
    std::vector<TimedStep> steps; // in the order they are played
    qint64 lengthMs = 0;
    int actions = 0;
};

// What a ride needs to know besides the plan.
struct RideSetup {
    QString farePath;
    k73::RouteEntry entry;
    k73::RouteOptions options;
    int toRow = 0; // without a plan: the row the ride ends at (0: the last)
    // The stop-name display, for the dwell of a name that scrolls.
    int16_t speed = 1;
    int32_t pause = 0;
    int16_t mode = 2;
    int viewportHeight = 192;
};

// Runs the ride on session: the plan's actions, or without a plan the tape's
// rules (a reset, then each announcement with its step, a step where no
// announcement steps, a dwell after each that lets the speech end and a long
// name pass once). A plan whose times cannot be kept is refused with the
// line of the action.
struct RideResult {
    std::optional<Ride> ride;
    PlanError error;
};
RideResult planRide(k73::RouteSession &session, const RideSetup &setup, const std::optional<RidePlan> &plan,
                    RideSounds &sounds);

} // namespace faretool
