/*
 * Turns a route session's operations into one timeline of steps in milliseconds, following either
 * a plan or the tape and then the remaining rows. planRide drives the session, and RideBuilder
 * places the steps each operation returns and moves the clock on. RideSounds decodes sounds and
 * synthesises announcements, whose lengths in turn decide when later steps fall. It keeps every
 * result by path or text, and gathers warnings instead of stopping the ride, so a missing sound
 * only leaves a silence.
 */
#include "ride.h"

#include "elements/chimeilayout.h"
#include "media/decode.h"
#include "media/speechjapanese.h"
#include "platform/filecase.h"

#include <QFileInfo>

#include <QSet>

#include <atomic>
#include <cmath>
#include <thread>

namespace faretool {

// ---- sounds ---------------------------------------------------------------------------

RideSounds::RideSounds() = default;
RideSounds::~RideSounds() = default;

std::shared_ptr<const k73::PcmBuffer> RideSounds::sound(const QString &path) {
    if (path.isEmpty())
        return nullptr;
    if (const auto it = sounds_.constFind(path); it != sounds_.constEnd())
        return *it;
    std::shared_ptr<const k73::PcmBuffer> buffer;
    const QString file = k73::resolveFileCase(path);
    const QString ending = QFileInfo(file).suffix().toLower();
    if (!QFileInfo(file).isFile()) {
        warnings_ << QStringLiteral("sound %1 is missing: it is left out").arg(path);
    } else if (ending != QLatin1String("wav") && ending != QLatin1String("mp3") &&
               ending != QLatin1String("mid")) {
        warnings_ << QStringLiteral("sound %1 is not a wav, mp3 or mid file: it is left out").arg(path);
    } else {
        // Other endings were turned away above, so whatever is neither wav nor mp3 here is mid.
        const k73::SoundKind kind = ending == QLatin1String("wav")   ? k73::SoundKind::Wave
                                    : ending == QLatin1String("mp3") ? k73::SoundKind::Mpeg
                                                                     : k73::SoundKind::Midi;
        buffer = k73::decodeSoundFile(file, kind);
        if (!buffer)
            warnings_ << QStringLiteral("sound %1 cannot be decoded: it is left out").arg(path);
    }
    // Failures are stored too, as null, so a sound used at many stops is tried once and warned
    // about once.
    sounds_.insert(path, buffer);
    return buffer;
}

// Opens the engine at most once. A failed attempt is not repeated, and its reason is kept for the
// warning in speech().
void RideSounds::openSpeech() {
    if (speechTried_)
        return;
    speechTried_ = true;
    QString why;
    engine_ = k73::JapaneseSpeechEngine::open(&why);
    if (!engine_)
        noSpeech_ = why;
}

// Empty until an engine has been opened, so it tells something only after speech() or
// prepareSpeech() had text to speak.
QString RideSounds::speaker() {
    if (!engine_)
        return {};
    return engine_->synth() == k73::SynthKind::OpenJTalk ? QStringLiteral("Open JTalk")
                                                         : QStringLiteral("espeak-ng");
}

std::shared_ptr<const k73::PcmBuffer> RideSounds::speech(const QString &text) {
    if (text.trimmed().isEmpty())
        return nullptr;
    if (const auto it = lines_.constFind(text); it != lines_.constEnd())
        return *it;
    openSpeech();
    std::shared_ptr<const k73::PcmBuffer> buffer;
    if (!engine_) {
        // The null result is stored below, so lines_ is empty only for the first text and the
        // missing engine is reported once, not for each announcement.
        if (lines_.isEmpty())
            warnings_
                << QStringLiteral("no speech engine (%1): the announcements are left out").arg(noSpeech_);
    } else {
        buffer = engine_->synthesizeWith(text, engine_->settings(), engine_->dictionary());
        if (!buffer)
            warnings_
                << QStringLiteral("announcement \"%1\" cannot be synthesised: it is left out").arg(text);
    }
    lines_.insert(text, buffer);
    return buffer;
}

// Fills the cache ahead of time so that speech() finds its lines ready. Blank, repeated and
// already spoken texts are dropped first.
void RideSounds::prepareSpeech(const QStringList &texts) {
    std::vector<QString> todo;
    QSet<QString> seen;
    for (const QString &t : texts)
        if (!t.trimmed().isEmpty() && !lines_.contains(t) && !seen.contains(t)) {
            seen.insert(t);
            todo.push_back(t);
        }
    if (todo.empty())
        return;
    openSpeech();
    // Nothing is stored or warned about here: speech() still has to find lines_ empty to give its
    // one warning.
    if (!engine_)
        return;
    // Open JTalk speaks in child processes: a few engines side by side.
    // espeak-ng keeps one state per process, so it speaks on one thread.
    const size_t threads =
        engine_->synth() == k73::SynthKind::OpenJTalk
            ? std::min<size_t>({todo.size(), 4, std::max(1u, std::thread::hardware_concurrency())})
            : 1;
    // more owns the extra engines and engines only points at them, with the already open one
    // first. An extra engine that fails to open, or uses another synthesiser, just means fewer
    // threads.
    std::vector<std::unique_ptr<k73::JapaneseSpeechEngine>> more;
    std::vector<const k73::JapaneseSpeechEngine *> engines{engine_.get()};
    for (size_t i = 1; i < threads; ++i)
        if (auto e = k73::JapaneseSpeechEngine::open(); e && e->synth() == engine_->synth()) {
            engines.push_back(e.get());
            more.push_back(std::move(e));
        }
    // One slot per text, sized before the threads start. Each index is handed out once by next, so
    // no two threads write the same slot and no lock is needed.
    std::vector<std::shared_ptr<const k73::PcmBuffer>> done(todo.size());
    std::atomic<size_t> next{0};
    auto work = [&](const k73::JapaneseSpeechEngine *e) {
        for (size_t i; (i = next++) < todo.size();)
            done[i] = e->synthesizeWith(todo[i], e->settings(), e->dictionary());
    };
    std::vector<std::thread> running;
    for (size_t i = 1; i < engines.size(); ++i)
        running.emplace_back(work, engines[i]);
    // The calling thread works too, so four engines need three extra threads.
    work(engines[0]);
    for (std::thread &t : running)
        t.join();
    // The cache and the warnings are touched only after all threads have joined, which also keeps
    // the warnings in the order of the texts.
    for (size_t i = 0; i < todo.size(); ++i) {
        if (!done[i])
            warnings_
                << QStringLiteral("announcement \"%1\" cannot be synthesised: it is left out").arg(todo[i]);
        lines_.insert(todo[i], done[i]);
    }
}

QStringList RideSounds::takeWarnings() {
    return std::exchange(warnings_, {});
}

// ---- the ride ----------------------------------------------------------------------------

namespace {

// After an operation the ride without a plan stands still at least this
// long, and a second after its announcement has ended.
constexpr qint64 kDwellMs = 3000;
constexpr qint64 kAfterSpeechMs = 1000;

// Keeps the clock of the ride. now_ is where the next operation starts; speechEnd_ and
// nameShownUntil_ remember what may still be going on after that and count only in dwell().
class RideBuilder {
  public:
    RideBuilder(k73::RouteSession &session, const RideSetup &setup, RideSounds &sounds)
        : session_(session), setup_(setup), sounds_(sounds) {
        // The session asks for sound lengths while it works out its steps, so this must be set
        // before the first operation. A sound that cannot be played counts as 0 ms.
        session_.setSoundLength([this](const QString &path) {
            const auto buffer = sounds_.sound(path);
            return buffer ? static_cast<int>(buffer->durationMs()) : 0;
        });
    }
    // The callback holds this builder's address and the session outlives the builder, so it has to
    // be removed here.
    ~RideBuilder() { session_.setSoundLength({}); }

    // Places the steps of one operation at now; now moves to its end.
    void run(const k73::RouteSteps &steps) {
        // Step times count from the start of the operation. With now_ at 1000, a Wait at 200
        // lasting 500 ends at 1700, and so does the operation if nothing runs longer. A sound
        // without sync adds only its start time.
        qint64 end = now_;
        for (const k73::RouteStep &s : steps) {
            const qint64 at = now_ + s.atMs;
            ride_.steps.push_back({at, s});
            qint64 stepEnd = at;
            if (s.kind == k73::RouteStep::Kind::Wait || (s.kind == k73::RouteStep::Kind::Sound && s.sync))
                stepEnd += s.ms;
            end = std::max(end, stepEnd);
            if (s.kind == k73::RouteStep::Kind::Speak) {
                const auto line = sounds_.speech(s.text);
                // Speech does not hold up the clock: in a plan the next action may begin while the
                // line is still being spoken.
                speechEnd_ = at + (line ? line->durationMs() : 0);
            } else if (s.kind == k73::RouteStep::Kind::StopName) {
                nameShownUntil_ = at + passMs(s.text);
            }
        }
        ++ride_.actions;
        now_ = end;
    }
    // The dwell of the ride without a plan.
    void dwell() { now_ = std::max({now_ + kDwellMs, speechEnd_ + kAfterSpeechMs, nameShownUntil_}); }
    qint64 now() const { return now_; }
    void waitUntil(qint64 t) { now_ = std::max(now_, t); }
    Ride take() {
        // At least 1 ms, so that even a plan without actions gives a ride with a length.
        ride_.lengthMs = std::max<qint64>(now_, 1);
        return std::move(ride_);
    }

  private:
    // How long a name takes to show whole: a name that scrolls pauses, rises
    // through the display and leaves it.
    qint64 passMs(const QString &text) const {
        const k73::ChimeiLayout layout = k73::layoutChimei(text, setup_.mode);
        if (!layout.scrolls)
            return 0;
        // Speed divided by 200 is the distance covered per millisecond, and the lower bound of 1
        // avoids a division by zero. Speed 50 gives 0.25; with a viewport of 40 and a canvas of
        // 120 the way is 200, so 800 ms, plus the pause and 1.
        const double v = std::max<int>(setup_.speed, 1) / 200.0;
        return setup_.pause +
               static_cast<qint64>(std::ceil((2.0 * setup_.viewportHeight + layout.canvasHeight) / v)) + 1;
    }

    k73::RouteSession &session_;
    const RideSetup &setup_;
    RideSounds &sounds_;
    Ride ride_;
    qint64 now_ = 0;
    qint64 speechEnd_ = 0;
    qint64 nameShownUntil_ = 0;
};

bool tapeHasLines(const k73::RouteSession &session) {
    return session.tape().pos < static_cast<int32_t>(session.tape().table.size());
}

} // namespace

// On an error the result carries the message and the ride stays empty, even if steps were already
// placed. The session is left in the state the last operation gave it.
RideResult planRide(k73::RouteSession &session, const RideSetup &setup, const std::optional<RidePlan> &plan,
                    RideSounds &sounds) {
    RideResult result;
    RideBuilder b(session, setup, sounds);
    const k73::RouteOptions &o = setup.options;
    if (!plan) {
        const k73::RouteSteps reset = session.resetFile(setup.farePath, setup.entry, o);
        b.run(reset);
        if (!session.loaded()) {
            for (const k73::RouteStep &s : reset)
                if (s.kind == k73::RouteStep::Kind::Message)
                    result.error = {0, s.text};
            return result;
        }
        b.dwell();
        // A toRow of 0 or less means the whole file, and one past the end is cut back: 50 with 20
        // rows gives 20.
        const int last =
            setup.toRow > 0 ? std::min<int>(setup.toRow, session.state().RowCount) : session.state().RowCount;
        // The announcements with their steps, then steps where no
        // announcement steps any more.
        while (session.currentRow() < last && tapeHasLines(session)) {
            b.run(session.tapeForward(o));
            b.dwell();
        }
        while (session.currentRow() < last) {
            b.run(session.stepForward(o));
            b.dwell();
        }
        result.ride = b.take();
        return result;
    }
    // A plan sets its own pace: there is no dwell between actions, only its "at" times and waits.
    for (const PlanAction &a : plan->actions) {
        if (a.atMs) {
            // An "at" equal to the current time is accepted; with the clock at 5000, 4999 is
            // refused.
            if (*a.atMs < b.now()) {
                result.error = {a.line,
                                QStringLiteral("\"at\" %1 comes before the previous action has ended (at "
                                               "%2 ms)")
                                    .arg(*a.atMs)
                                    .arg(b.now())};
                return result;
            }
            b.waitUntil(*a.atMs);
        }
        using K = PlanAction::Kind;
        switch (a.kind) {
        case K::Reset: {
            // A copy, so a section given for this reset does not carry over to later ones.
            k73::RouteEntry entry = setup.entry;
            if (a.section > 0)
                entry.section = QString::number(a.section);
            const k73::RouteSteps reset = session.resetFile(setup.farePath, entry, o);
            b.run(reset);
            // Here any message refuses the reset, whether or not a file is loaded. Its line breaks
            // become blanks to keep the error on one line.
            for (const k73::RouteStep &s : reset) {
                if (s.kind == k73::RouteStep::Kind::Message) {
                    result.error = {a.line, QStringLiteral("the reset is refused: %1")
                                                .arg(QString(s.text).replace(QStringLiteral("\r\n"),
                                                                             QStringLiteral(" ")))};
                    return result;
                }
            }
            break;
        }
        case K::Step: b.run(session.stepForward(o)); break;
        case K::Back: b.run(session.stepBack(o)); break;
        case K::Announce: b.run(session.tapeForward(o)); break;
        case K::AnnounceBack: b.run(session.tapeBack(o)); break;
        case K::LateNight: b.run(session.setLateNight(a.on)); break;
        case K::Backlight: b.run(session.backlight(a.state, o)); break;
        case K::Clear: b.run(session.displayClear(a.on, o)); break;
        case K::Wait: b.waitUntil(b.now() + a.ms); break;
        }
        // Tested after each action, so one overlong wait is caught at its own plan line. Exactly
        // the limit still passes.
        if (b.now() > kPlanLongestMs) {
            result.error = {
                a.line,
                QStringLiteral("the ride would be longer than %1 hours").arg(kPlanLongestMs / 3600000)};
            return result;
        }
    }
    result.ride = b.take();
    return result;
}

} // namespace faretool
