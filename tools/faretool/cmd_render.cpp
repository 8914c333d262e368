// faretool render: draws the board for one stop of a fare file with the
// program's own board code and default options, and saves it as a picture.
// Only the board is made: what it shows comes from a route session run as the
// control panel runs it (the reset at the section, then steps to the stop),
// its look from the settings a first start has.

#include "boardsetup.h"
#include "commands.h"
#include "io.h"
#include "render_ticket.h"

#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/ledlook.h"
#include "fare/boardmodel.h"
#include "platform/seam.h"
#include "platform/wholefile.h"
#include "route/routesession.h"
#include "settings/settingsrecord.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace faretool {
namespace {

// Shows what a route operation gives on the board alone: no sound, speech or
// preview, no waits. Returns false when the operation was refused (its
// message has gone to stderr).
bool showSteps(k73::Form1 &board, const k73::RouteSteps &steps) {
    using K = k73::RouteStep::Kind;
    bool refused = false;
    for (const k73::RouteStep &s : steps) {
        switch (s.kind) {
        case K::Board: board.showView(s.board); break;
        case K::StopName: board.ChimeiCtl->SetChimei(s.text); break;
        case K::Backlight: showBacklight(board, s.backlight); break;
        case K::Message:
            err(QString(s.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QLatin1Char('\n'));
            refused = true;
            break;
        default: break;
        }
    }
    return !refused;
}

int renderUsage() {
    err(QStringLiteral("usage: faretool render FILE.hy3 --section N --stop K [--late-night] "
                       "[--backlight 0|1|2] [--scale 1-4] [--board 12|18|24|30] [--look led|plain]\n"
                       "                [--digits 3|4|auto] [--settings FILE.in4] [--at MS] [--ticket "
                       "FILE.4SP [--company N]]\n"
                       "                -o board.png\n"
                       "       faretool render FILE.hy3 [--section N] [options as above] --all-stops DIR\n"));
    return 2;
}

// The picture as PNG bytes; `fast` trades size for speed (still lossless).
std::optional<QByteArray> encodePng(const QImage &picture, bool fast) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG", fast ? 50 : -1))
        return std::nullopt;
    return png;
}

// Encodes and writes the pictures of --all-stops on worker threads while the
// next boards are drawn: encoding takes more time than drawing. Each file is
// encoded on its own, so its bytes do not depend on the thread or the order.
// Results are looked at in the order the pictures were given; after the first
// failure no further picture is taken.
class PictureWriter {
  public:
    PictureWriter() {
        const int workers = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
        for (int i = 0; i < workers; ++i)
            workers_.emplace_back([this] { work(); });
    }
    ~PictureWriter() { finish(); }

    // false once a picture given before could not be written (the message
    // has gone to stderr).
    bool write(QImage picture, QString path) {
        std::unique_lock<std::mutex> held(lock_);
        // A few pictures ahead at most: each holds a whole board.
        room_.wait(held, [&] {
            reportDone(held);
            return jobs_.size() < 2 * workers_.size() || failed_;
        });
        if (failed_)
            return false;
        jobs_.push_back(std::make_unique<Job>(Job{std::move(picture), std::move(path), false, {}}));
        pending_.push_back(jobs_.back().get());
        work_.notify_one();
        return true;
    }

    // Waits for every picture given; false if one could not be written.
    bool finish() {
        std::unique_lock<std::mutex> held(lock_);
        if (!quitting_) {
            quitting_ = true;
            work_.notify_all();
            held.unlock();
            for (std::thread &t : workers_)
                t.join();
            held.lock();
        }
        reportDone(held);
        return !failed_;
    }

  private:
    struct Job {
        QImage picture;
        QString path;
        bool done;
        k73::WholeFileResult result;
    };

    // Reports the finished jobs at the front, in order.
    void reportDone(std::unique_lock<std::mutex> &) {
        while (!jobs_.empty() && jobs_.front()->done) {
            if (!failed_ && !jobs_.front()->result) {
                failed_ = true;
                err(QStringLiteral("faretool: cannot write %1\n")
                        .arg(jobs_.front()->result.describe(jobs_.front()->path)));
            }
            jobs_.pop_front();
        }
    }

    void work() {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            work_.wait(held, [&] { return !pending_.empty() || quitting_; });
            if (pending_.empty())
                return;
            Job *job = pending_.front();
            pending_.pop_front();
            held.unlock();
            const auto png = encodePng(job->picture, true);
            k73::WholeFileResult result =
                png ? k73::writeWholeFile(job->path, *png) : k73::WholeFileResult{false, 0, {}};
            held.lock();
            job->result = std::move(result);
            job->done = true;
            job->picture = QImage();
            room_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable work_, room_;
    std::deque<std::unique_ptr<Job>> jobs_; // given, in order, until reported
    std::deque<Job *> pending_;             // not taken by a worker yet
    std::vector<std::thread> workers_;
    bool quitting_ = false;
    bool failed_ = false;
};

} // namespace

int runRender(const QStringList &args) {
    QString file, output, ticket, allStops;
    QString settingsFile;
    int section = 1, stop = 0, backlight = 0, company = -1, scale = 1, at = -1;
    bool lateNight = false;
    k73::BoardModel model;
    k73::FareDigits digits = k73::FareDigits::Automatic;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--digits")) {
            if (i + 1 >= args.size() || !k73::parseFareDigits(args[++i], digits))
                return renderUsage();
        } else if (a == QLatin1String("--look")) {
            const QString look = i + 1 < args.size() ? args[++i] : QString();
            if (look != QLatin1String("led") && look != QLatin1String("plain"))
                return renderUsage();
            k73::setLedLook(look == QLatin1String("led"));
        } else if (a == QLatin1String("--board")) {
            const auto chosen = i + 1 < args.size() ? k73::boardModelOf(args[++i]) : std::nullopt;
            if (!chosen)
                return renderUsage();
            model = *chosen;
        } else if (a == QLatin1String("--section")) {
            if (!takeInt(args, i, section))
                return renderUsage();
        } else if (a == QLatin1String("--stop")) {
            if (!takeInt(args, i, stop))
                return renderUsage();
        } else if (a == QLatin1String("--backlight")) {
            if (!takeInt(args, i, backlight) || backlight < 0 || backlight > 2)
                return renderUsage();
        } else if (a == QLatin1String("--scale")) {
            if (!takeInt(args, i, scale) || scale < 1 || scale > 4)
                return renderUsage();
        } else if (a == QLatin1String("--at")) {
            if (!takeInt(args, i, at) || at < 0)
                return renderUsage();
        } else if (a == QLatin1String("--settings")) {
            if (i + 1 >= args.size())
                return renderUsage();
            settingsFile = args[++i];
        } else if (a == QLatin1String("--ticket")) {
            if (i + 1 >= args.size())
                return renderUsage();
            ticket = args[++i];
        } else if (a == QLatin1String("--company")) {
            if (!takeInt(args, i, company) || company < -1)
                return renderUsage();
        } else if (a == QLatin1String("--late-night")) {
            lateNight = true;
        } else if (a == QLatin1String("-o")) {
            if (i + 1 >= args.size())
                return renderUsage();
            output = args[++i];
        } else if (a == QLatin1String("--all-stops")) {
            if (i + 1 >= args.size())
                return renderUsage();
            allStops = args[++i];
        } else if (file.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            file = a;
        } else {
            return renderUsage();
        }
    }
    if (file.isEmpty() || output.isEmpty() == allStops.isEmpty() || (!allStops.isEmpty() && stop != 0) ||
        (!allStops.isEmpty() && at >= 0))
        return renderUsage();
    if (!allStops.isEmpty() && !QFileInfo(allStops).isDir()) {
        err(QStringLiteral("faretool: --all-stops: %1 is not a folder\n").arg(allStops));
        return 1;
    }
    if (stop == 0)
        stop = section;
    if (!ticket.isEmpty()) {
        QString reason;
        if (!checkTicket(ticket, &reason)) {
            err(QStringLiteral("faretool: %1: not a ticket description the program accepts: %2\n")
                    .arg(ticket, reason));
            return 1;
        }
    }

    QString why;
    const std::optional<BoardSettings> settings = loadBoardSettings(settingsFile, &why);
    if (!settings) {
        err(QStringLiteral("faretool: --settings: %1\n").arg(why));
        return 1;
    }

    ToolSeam seam;
    k73::setSeam(&seam);

    k73::Form1 board(nullptr, model);
    // The look, the panels and the scroll of the settings, or of a first
    // start: every backlight state shows the built-in panel, with its own
    // ticket-number colour.
    prepareBoard(board, *settings, backlight);

    // The route options of the settings (those of a first start: no
    // information numbers, no sounds); the tool plays no sound anyway.
    k73::RouteOptions options = settings->options;
    options.board = model;
    options.digits = digits;
    k73::RouteSession session;
    showSteps(board, session.backlight(backlight, options));
    session.setLateNight(lateNight);
    const k73::RouteEntry entry{QFileInfo(file).completeBaseName(), QString::number(section)};
    if (!showSteps(board, session.resetFile(file, entry, options))) {
        k73::setSeam(nullptr);
        return 1;
    }
    const int rows = session.state().RowCount;
    if (!allStops.isEmpty()) {
        // Every stop from the section on, in one process: DIR/NNN.png for
        // row NNN, each as the step onto it leaves the board.
        board.setZoom(scale);
        int written = 0;
        PictureWriter writer;
        for (;;) {
            const int row = session.currentRow();
            QImage picture = board.grab().toImage();
            if (!ticket.isEmpty())
                picture = withTicket(picture, ticket, session.table(), session.route().value, row, company);
            const QString path =
                QDir(allStops).filePath(QStringLiteral("%1.png").arg(row, 3, 10, QLatin1Char('0')));
            if (!writer.write(std::move(picture), path))
                break;
            ++written;
            if (row >= rows)
                break;
            showSteps(board, session.stepForward(options));
            if (session.currentRow() == row)
                break;
        }
        k73::setSeam(nullptr);
        if (!writer.finish())
            return 1;
        out(QStringLiteral("%1 boards -> %2\n").arg(written).arg(allStops));
        return 0;
    }
    if (stop < 1 || stop > rows) {
        err(QStringLiteral("faretool: --stop must be 1 to %1 for this file\n").arg(rows));
        k73::setSeam(nullptr);
        return 1;
    }
    while (session.currentRow() < stop)
        showSteps(board, session.stepForward(options));
    while (session.currentRow() > stop)
        showSteps(board, session.stepBack(options));
    // Zoomed as the program's window zooms: pictures pixel by pixel, text at
    // the scale.
    board.setZoom(scale);
    // The stop-name display as it stands `at` ms after the stop's name was
    // set (the tool's clock has stood at 0 until now): the element's own
    // scroll catches up with the clock.
    if (at >= 0) {
        seam.clock = at;
        board.ChimeiCtl->advanceScroll();
    }

    QImage picture = board.grab().toImage();
    if (!ticket.isEmpty())
        picture = withTicket(picture, ticket, session.table(), session.route().value, stop, company);
    // Encoded in memory, then written whole: the image writer does not check
    // that its file took every byte.
    const auto png = encodePng(picture, false);
    k73::setSeam(nullptr);
    if (!png) {
        err(QStringLiteral("faretool: cannot write %1\n").arg(output));
        return 1;
    }
    const k73::WholeFileResult written = k73::writeWholeFile(output, *png);
    if (!written) {
        err(QStringLiteral("faretool: cannot write %1\n").arg(written.describe(output)));
        return 1;
    }
    return 0;
}

} // namespace faretool
