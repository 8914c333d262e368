// faretool video: a whole ride rendered into a video. The ride runs on a
// route session of its own (by a plan, or by the tape's rules), its steps are
// played at their times on a board of the tool's own on the tool's clock,
// frame by frame, and its sounds and announcements are mixed by the
// program's mixer core. Nothing depends on the machine's speed or clock: the
// same inputs give the same frames and the same sound.

#include "boardsetup.h"
#include "commands.h"
#include "io.h"
#include "ride.h"
#include "rideplan.h"
#include "videosink.h"

#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/ledlook.h"
#include "fare/boardmodel.h"
#include "media/mixercore.h"
#include "media/mtape.h"
#include "platform/filecase.h"
#include "route/routesession.h"

#include <QFileInfo>

#include <cmath>

namespace faretool {
namespace {

int videoUsage() {
    err(QStringLiteral(
        "usage: faretool video FILE.hy3 [--section S] -o OUT [--to ROW] [--scale 1-4] [--fps 30|60]\n"
        "                      [--announcements FILE] [--settings FILE.in4] [--plan FILE.json]\n"
        "                      [--late-night] [--backlight 0|1|2] [--board 12|18|24|30]\n"
        "                      [--look led|plain] [--digits 3|4|auto]\n"
        "       OUT: DIR/ (PNG frames and audio.wav), FILE.mp4, FILE.webm or FILE.mkv\n"));
    return 2;
}

// Leaves i on the value, so the caller's loop steps past it. With no argument left it returns
// false and value keeps what it had.
bool takeText(const QStringList &args, qsizetype &i, QString &value) {
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

// Called after the planning and again after the last frame, because the mix asks for sounds and
// speech as well.
void printWarnings(RideSounds &sounds) {
    for (const QString &w : sounds.takeWarnings())
        err(QStringLiteral("faretool video: warning: %1\n").arg(w));
}

// Any name other than S2, S3 or S4, an empty one included, plays on S1.
k73::Voice voiceOf(const QString &channel) {
    if (channel == QLatin1String("S2"))
        return k73::Voice::S2;
    if (channel == QLatin1String("S3"))
        return k73::Voice::S3;
    if (channel == QLatin1String("S4"))
        return k73::Voice::S4;
    return k73::Voice::S1;
}

// The sound of the ride: the sound and speech steps started on the mixer
// core at their sample, the mix pulled up to each frame's end.
class RideMix {
  public:
    // Ride and sounds are held by reference: both must outlive the mix, and the ride's steps must
    // be in time order and stay unchanged.
    RideMix(const Ride &ride, RideSounds &sounds) : ride_(ride), sounds_(sounds) {}

    // Mixes up to sample `until`, handing the samples to sink.
    bool mixUntil(int64_t until, VideoSink &sink) {
        // Each round renders up to the next step, `until` or a full buffer, whichever is nearest.
        // With done_ at 1000, a step at sample 3000 and `until` 6000, it renders 2000, starts the
        // step, then renders 3000.
        while (done_ < until) {
            // Takes every step that is due, so several at one sample start in their order. The
            // next step then lies beyond done_, which keeps the length below above zero and the
            // loop moving.
            while (next_ < ride_.steps.size() && sampleOf(ride_.steps[next_].at) <= done_)
                start(ride_.steps[next_++].step);
            int64_t end = until;
            if (next_ < ride_.steps.size())
                end = std::min(end, sampleOf(ride_.steps[next_].at));
            const int n = static_cast<int>(std::min<int64_t>(end - done_, kChunk));
            mixer_.render(buffer_.data(), n);
            if (!sink.audio(buffer_.data(), n))
                return false;
            done_ += n;
        }
        return true;
    }

    // Rounds down to a whole sample. Both the start of a step and the end of the stretch before it
    // use this, so they meet at the same sample.
    static int64_t sampleOf(qint64 ms) { return ms * kRideAudioRate / 1000; }

  private:
    static constexpr int kChunk = 4096;
    // Kinds other than Sound and Speak are passed over here; RideFrames plays the same list for
    // the picture.
    void start(const k73::RouteStep &s) {
        using K = k73::RouteStep::Kind;
        if (s.kind == K::Sound) {
            // A missing file leaves the channel as it is; one that does not
            // decode closes it, as the sound channels do.
            const auto buffer = sounds_.sound(s.sound);
            if (buffer)
                mixer_.start(voiceOf(s.channel), buffer);
            else if (QFileInfo::exists(k73::resolveFileCase(s.sound)))
                mixer_.stop(voiceOf(s.channel));
        } else if (s.kind == K::Speak) {
            // A line that gives no speech still silences the one being spoken, so an old
            // announcement does not run on into the next stop.
            const auto line = sounds_.speech(s.text);
            if (line)
                mixer_.start(k73::Voice::Speech, line);
            else
                mixer_.stop(k73::Voice::Speech);
        }
    }

    const Ride &ride_;
    RideSounds &sounds_;
    k73::SoftMixer mixer_;
    // Two channels interleaved: kChunk counts sample pairs, hence twice as many values.
    std::array<int16_t, kChunk * 2> buffer_{};
    size_t next_ = 0;
    int64_t done_ = 0;
};

// The board played frame by frame.
class RideFrames {
  public:
    // Like the mix, this holds references: the steps must be in time order and must not change
    // while frames are drawn.
    RideFrames(k73::Form1 &board, ToolSeam &seam, const Ride &ride)
        : board_(board), seam_(seam), ride_(ride) {}

    // The board at time t; changed: the part that differs from the last
    // one (empty: none).
    const QImage &at(qint64 t, QRect *changed) {
        // No picture exists before the first call, so the first frame is always drawn whole. Later
        // calls need a t that does not go back, since steps already applied are not undone.
        bool redraw = picture_.isNull();
        while (next_ < ride_.steps.size() && ride_.steps[next_].at <= t) {
            const TimedStep &s = ride_.steps[next_++];
            // The step sees its own time, not the frame's. A name set at 40 ms and first drawn in
            // the frame at 66 ms has then scrolled for 26 ms, whatever the frame rate.
            seam_.clock = s.at;
            // apply stands first so that it runs even when a redraw is already due; the other way
            // round, || would skip the step.
            redraw = apply(s.step) || redraw;
        }
        // The clock goes to the frame's time after the steps, and before advanceScroll, which
        // reads how far the scroll has come from it.
        seam_.clock = t;
        k73::ChimeiCtl_B &chimei = *board_.ChimeiCtl;
        chimei.advanceScroll();
        // The canvas stands on whole pixels.
        const double top = std::floor(chimei.canvasTop() + 0.5);
        const bool moved = top != lastTop_;
        lastTop_ = top;
        *changed = QRect();
        if (redraw) {
            picture_ = board_.grab().toImage().convertToFormat(QImage::Format_RGB32);
            *changed = picture_.rect();
        } else if (moved) {
            // Only the stop-name display has changed: the board paints that
            // part of itself again, into the last frame.
            const int z = board_.zoom();
            // The element's geometry is in unzoomed units, the picture in zoomed pixels: at zoom 2
            // a display at (10, 20) of 100 x 30 covers (20, 40) of 200 x 60.
            const QRect area(chimei.geometry().topLeft() * z, chimei.geometry().size() * z);
            board_.render(&picture_, area.topLeft(), QRegion(area), QWidget::DrawChildren);
            *changed = area;
        }
        return picture_;
    }

  private:
    // Returns whether the whole board has to be drawn again. Steps are applied once each, in
    // order, from at().
    bool apply(const k73::RouteStep &s) {
        using K = k73::RouteStep::Kind;
        switch (s.kind) {
        case K::Board: board_.showView(s.board); return true;
        case K::StopName: board_.ChimeiCtl->SetChimei(s.text); return true;
        case K::Backlight: showBacklight(board_, s.backlight); return true;
        // A wait asks for no redraw of its own: any scrolling shows up in at() as a changed canvas
        // top.
        case K::Wait: seam_.blockingWait(s.ms); return false;
        case K::Sound:
            // The panel waits for a synchronous sound without input, as in
            // a blocking wait.
            if (s.sync && s.ms > 0)
                seam_.blockingWait(s.ms);
            return false;
        // Printed on one line, and the ride goes on: a message among the steps does not stop the
        // video.
        case K::Message:
            err(QStringLiteral("faretool video: %1\n")
                    .arg(QString(s.text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
            return false;
        default: return false;
        }
    }

    k73::Form1 &board_;
    ToolSeam &seam_;
    const Ride &ride_;
    size_t next_ = 0;
    QImage picture_;
    // NaN differs from every number, so the first comparison counts as a move; the first frame is
    // drawn whole in any case.
    double lastTop_ = std::nan("");
};

} // namespace

int runVideo(const QStringList &args) {
    const QString command = QStringLiteral("video");
    QString file, output, announcements, settingsFile, planFile;
    // toRow 0 means no --to was given; the option itself takes 1 or more, so the two cannot be
    // confused.
    int section = 1, toRow = 0, scale = 1, fps = 30, backlight = 0;
    bool lateNight = false;
    k73::BoardModel model;
    k73::FareDigits digits = k73::FareDigits::Automatic;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        bool ok = true;
        if (a == QLatin1String("--digits")) {
            ok = i + 1 < args.size() && k73::parseFareDigits(args[++i], digits);
        } else if (a == QLatin1String("--look")) {
            // A missing value becomes an empty string, which the check below refuses.
            const QString look = i + 1 < args.size() ? args[++i] : QString();
            ok = look == QLatin1String("led") || look == QLatin1String("plain");
            if (ok)
                k73::setLedLook(look == QLatin1String("led"));
        } else if (a == QLatin1String("--board")) {
            const auto chosen = i + 1 < args.size() ? k73::boardModelOf(args[++i]) : std::nullopt;
            ok = chosen.has_value();
            if (chosen)
                model = *chosen;
        } else if (a == QLatin1String("--section"))
            ok = takeInt(args, i, section) && section >= 1 && section <= 300;
        else if (a == QLatin1String("--to"))
            ok = takeInt(args, i, toRow) && toRow >= 1 && toRow <= 301;
        else if (a == QLatin1String("--scale"))
            ok = takeInt(args, i, scale) && scale >= 1 && scale <= 4;
        else if (a == QLatin1String("--fps"))
            ok = takeInt(args, i, fps) && (fps == 30 || fps == 60);
        else if (a == QLatin1String("--backlight"))
            ok = takeInt(args, i, backlight) && backlight >= 0 && backlight <= 2;
        else if (a == QLatin1String("--late-night"))
            lateNight = true;
        else if (a == QLatin1String("--announcements"))
            ok = takeText(args, i, announcements);
        else if (a == QLatin1String("--settings"))
            ok = takeText(args, i, settingsFile);
        else if (a == QLatin1String("--plan"))
            ok = takeText(args, i, planFile);
        else if (a == QLatin1String("-o"))
            ok = takeText(args, i, output);
        else if (file.isEmpty() && !a.startsWith(QLatin1Char('-')))
            file = a;
        else
            ok = false;
        // Every bad option ends up here, as does a second file name, since the file branch takes a
        // name only while none is set.
        if (!ok)
            return videoUsage();
    }
    if (file.isEmpty() || output.isEmpty())
        return videoUsage();
    if (!planFile.isEmpty() && toRow > 0)
        return fail(command, QStringLiteral("--to is for a ride without a plan; a plan says where it ends"));

    // Everything that can refuse the video is checked before any work.
    const std::optional<VideoKind> kind = videoKindOf(output);
    if (!kind)
        return fail(command,
                    QStringLiteral("%1: unknown kind of video (a folder ending in \"/\", .mp4, .webm "
                                   "or .mkv)")
                        .arg(output));
    QString why;
    if (!outputWritable(output, *kind, &why))
        return fail(command, QStringLiteral("cannot write %1: %2").arg(output, why));
    if (!QFileInfo(file).isFile())
        return fail(command, QStringLiteral("%1: no such file").arg(file));
    // Stays empty without --plan; planRide then runs the ride by the tape's rules.
    std::optional<RidePlan> plan;
    if (!planFile.isEmpty()) {
        const std::optional<QByteArray> text = readWholeFile(planFile, &why);
        if (!text)
            return fail(command, why);
        PlanResult parsed = parseRidePlan(*text);
        if (!parsed.plan)
            return fail(
                command,
                QStringLiteral("%1:%2: %3").arg(planFile).arg(parsed.error.line).arg(parsed.error.reason));
        plan = std::move(parsed.plan);
    }
    if (!announcements.isEmpty() && !QFileInfo(announcements).isFile())
        return fail(command, QStringLiteral("%1: no such file").arg(announcements));
    const std::optional<BoardSettings> settings = loadBoardSettings(settingsFile, &why);
    if (!settings)
        return fail(command, QStringLiteral("--settings: %1").arg(why));

    ToolSeam seam;
    k73::setSeam(&seam);
    // Puts the seam back on every return below. It is declared after the seam, so it runs before
    // the seam is destroyed; the board and session, declared later still, are gone by then.
    struct SeamBack {
        ~SeamBack() { k73::setSeam(nullptr); }
    } seamBack;

    k73::Form1 board(nullptr, model);
    prepareBoard(board, *settings, backlight);
    // The zoom has to be set before the board's size is read for the sink and before any frame is
    // grabbed.
    board.setZoom(scale);

    RideSetup setup;
    setup.farePath = file;
    setup.entry = {QFileInfo(file).completeBaseName(), QString::number(section)};
    setup.options = settings->options;
    setup.options.board = model;
    setup.options.digits = digits;
    // The announcements: the file given, else the route's file in the
    // settings' announcement folder, else beside the fare file.
    if (!announcements.isEmpty())
        setup.options.tapeFile = announcements;
    else if (setup.options.tapeFolder.isEmpty())
        setup.options.tapeFolder = QFileInfo(file).absolutePath();
    setup.toRow = toRow;
    setup.speed = settings->speed;
    setup.pause = settings->pause;
    // Taken from the board once it is prepared, so the plan reckons with the same display mode and
    // height as the frames show.
    setup.mode = board.ChimeiCtl->Mode();
    setup.viewportHeight = board.ChimeiCtl->viewportHeight();

    k73::RouteSession session;
    RideSounds sounds;
    // The route's announcements are synthesised ahead, side by side.
    {
        k73::AnnouncementTable lines;
        const QString tape = !setup.options.tapeFile.isEmpty()
                                 ? setup.options.tapeFile
                                 : k73::TapeFilePath(setup.options.tapeFolder,
                                                     k73::parseRouteNumber(setup.entry.route).normalised);
        // A file that does not load just skips this head start; the ride is planned all the same.
        if (k73::readTapeFileAt(tape, &lines) == k73::TapeFileStatus::Loaded) {
            QStringList texts;
            for (const k73::TapeLine &l : lines)
                texts << l.LineText;
            sounds.prepareSpeech(texts);
        }
    }
    // The panel's switches as the ride starts: the backlight shown before
    // the reset, late night from the settings or the command.
    Ride ride;
    {
        // The command can switch late night on but not off. The record counts only when it came
        // from a settings file.
        const bool night = lateNight || (settings->fromFile && settings->record.CtrlDataInfo.LateNight != 0);
        session.setLateNight(night);
        const k73::RouteSteps light = session.backlight(backlight, setup.options);
        RideResult result = planRide(session, setup, plan, sounds);
        // Printed before the result is looked at, so a refused ride shows its warnings too.
        printWarnings(sounds);
        if (!result.ride) {
            // A line number points into the plan file; without one the reason stands alone.
            if (result.error.line > 0)
                return fail(command, QStringLiteral("%1:%2: %3")
                                         .arg(planFile)
                                         .arg(result.error.line)
                                         .arg(result.error.reason));
            return fail(command,
                        QString(result.error.reason).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        }
        ride = std::move(*result.ride);
        // The backlight steps go in front at time 0, which keeps the list in time order. This must
        // be done before the frames and the mix take their references to the ride.
        std::vector<TimedStep> all;
        for (const k73::RouteStep &s : light)
            all.push_back({0, s});
        all.insert(all.end(), ride.steps.begin(), ride.steps.end());
        ride.steps = std::move(all);
    }

    // The zoomed size. An encoded file rounds each side up to even, so 641 x 481 is opened as 642
    // x 482, while a folder of PNG files keeps the size as it is.
    const QSize size = board.size();
    std::unique_ptr<VideoSink> sink =
        *kind == VideoKind::PngFolder
            ? openPngFolder(output, &why)
            // The codecs take even sizes: a board of an odd height gets a
            // black row below it.
            : openEncodedFile(output, *kind, (size.width() + 1) & ~1, (size.height() + 1) & ~1, fps, &why);
    if (!sink)
        return fail(command, QStringLiteral("cannot write %1: %2").arg(output, why));

    // Rounded up, so a started frame is kept: at 30 fps 1000 ms give 30 frames and 1001 ms give
    // 31.
    const int64_t frames = (ride.lengthMs * fps + 999) / 1000;
    RideFrames pictures(board, seam, ride);
    RideMix mix(ride, sounds);
    // Real time serves the progress line alone; the frames and the sound go by the ride's clock.
    const qint64 started = seam.realMs();
    qint64 shown = started;
    auto progress = [&](int64_t done, bool last) {
        const double seconds = static_cast<double>(done) / fps;
        // At least 1 ms, so that the speed is never divided by zero.
        const double took = std::max<qint64>(seam.realMs() - started, 1) / 1000.0;
        err(QStringLiteral("\rfaretool video: %1/%2 frames, %3 s of video, %4x real time%5")
                .arg(done)
                .arg(frames)
                .arg(seconds, 0, 'f', 1)
                .arg(seconds / took, 0, 'f', 1)
                .arg(last ? QStringLiteral("\n") : QString()));
    };
    for (int64_t i = 0; i < frames; ++i) {
        // Worked out from the frame number rather than added up, so rounding does not pile up: at
        // 30 fps the times are 0, 33, 66, 100 ms.
        const qint64 t = i * 1000 / fps;
        QRect changed;
        const QImage &picture = pictures.at(t, &changed);
        // Each picture is followed by the sound up to that frame's end, so the two stay in step in
        // the sink. If the picture is refused, no sound is mixed for it.
        if (!sink->frame(picture, changed) || !mix.mixUntil((i + 1) * kRideAudioRate / fps, *sink))
            return fail(command, QStringLiteral("cannot write %1: %2").arg(output, sink->error()));
        if (seam.realMs() - shown >= 500) {
            shown = seam.realMs();
            progress(i + 1, false);
        }
    }
    printWarnings(sounds);
    // Success is reported only after this, since closing the output can still fail.
    if (!sink->finish())
        return fail(command, QStringLiteral("cannot write %1: %2").arg(output, sink->error()));
    progress(frames, true);
    const QString speaker = sounds.speaker();
    // The seconds are those of the whole frames: 31 frames at 30 fps print 1.033. The size is the
    // board's, without the padding to even sides.
    out(QStringLiteral("%1: %2 frames at %3 fps (%4 s), %5 x %6, sound %7 Hz%8\n")
            .arg(output)
            .arg(frames)
            .arg(fps)
            .arg(static_cast<double>(frames) / fps, 0, 'f', 3)
            .arg(size.width())
            .arg(size.height())
            .arg(kRideAudioRate)
            .arg(speaker.isEmpty() ? QString() : QStringLiteral(", speech by ") + speaker));
    return 0;
}

} // namespace faretool
