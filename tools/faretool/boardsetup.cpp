/*
 * Turns a settings record into a prepared board and route options for the command-line tools.
 * loadBoardSettings reads the record or takes the defaults, then derives the options and the
 * clamped scroll values from it. prepareBoard puts that result on a board, and showBacklight later
 * changes only the picture and the number colour. Read failures come back as text through why,
 * while ToolSeam sends message boxes to stderr.
 */
#include "boardsetup.h"
#include "io.h"

#include "board/form1.h"
#include "board/panelpicture.h"
#include "elements/chimeictl.h"
#include "platform/failure.h"
#include "platform/filecase.h"
#include "settings/routeoptionsof.h"
#include "settings/settingsfile.h"

#include <QFileInfo>

#include <algorithm>

namespace faretool {

// Nobody is there to press a button, so every request gets Ok, whatever it asked.
k73::MsgAnswer ToolSeam::messageBox(QWidget *, const k73::MessageRequest &request) {
    err(QString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QLatin1Char('\n'));
    return k73::MsgAnswer::Ok;
}

void ToolSeam::blockingWait(int ms) {
    if (holdWaits)
        k73::detail::BlockingScope scope(ms);
}

k73::RouteOptions routeOptionsFrom(const k73::SettingsRecord &record) {
    k73::RouteOptions o = k73::routeOptionsOf(record);
    // The tools draw no ticket preview.
    o.ticketPreview = false;
    return o;
}

std::optional<BoardSettings> loadBoardSettings(const QString &path, QString *why) {
    BoardSettings s;
    if (path.isEmpty()) {
        s.record = k73::settingsWithoutFile();
    } else {
        // False for a folder too, so the reader below is only given an existing regular file.
        if (!QFileInfo(path).isFile()) {
            if (why)
                *why = QStringLiteral("%1: no such file").arg(path);
            return std::nullopt;
        }
        try {
            s.record = k73::readSettingsFile(path);
        } catch (const k73::Failure &f) {
            if (why)
                *why = QStringLiteral("%1: %2").arg(path, f.description());
            return std::nullopt;
        }
        s.fromFile = true;
    }
    s.options = routeOptionsFrom(s.record);
    // The control panel's scroll bars: speed 1 to 2000, pause 0 to 3000 ms.
    s.speed = static_cast<int16_t>(std::clamp<int32_t>(s.record.CtrlDataInfo.Speed, 1, 2000));
    s.pause = std::clamp<int32_t>(s.record.CtrlDataInfo.ScrollStartWait, 0, 3000);
    return s;
}

void prepareBoard(k73::Form1 &board, const BoardSettings &settings, int backlight) {
    board.InitFareDegits();
    board.InitBuiltinPanels();
    board.applyLook(k73::boardLook(settings.record, backlight));
    board.ChimeiCtl->setSpeed(settings.speed);
    board.ChimeiCtl->setScrollStartWait(settings.pause);
}

void showBacklight(k73::Form1 &board, const k73::BacklightView &b) {
    try {
        if (b.userPicture) {
            const QString file = k73::resolveFileCase(b.pictureFile);
            if (QFileInfo(file).isFile())
                board.setPicture(k73::loadPanelPicture(file));
        } else {
            board.setPicture(board.imgRes[static_cast<size_t>(b.state)]);
        }
    } catch (const k73::Failure &f) {
        err(QStringLiteral("faretool: warning: panel picture %1: %2\n").arg(b.pictureFile, f.description()));
    }
    // Outside the try block, so the numbers take the new colour even when the picture failed to
    // load. The labels are used from index 1.
    for (int k = 1; k <= board.displays(); ++k)
        k73::setLabelColor(board.lblSeiriNum[static_cast<size_t>(k)], b.color);
}

} // namespace faretool
