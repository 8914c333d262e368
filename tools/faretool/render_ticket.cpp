/*
 * Checks a ticket description and paints its ticket to the right of a finished board picture.
 * checkTicket only loads the description and passes on the reason for a refusal. withTicket has no
 * way to report an error, so the check belongs before it.
 */
#include "render_ticket.h"

#include "fare/faretable.h"
#include "platform/seam.h"
#include "platform/twips.h"
#include "ticket/ticketdescription.h"
#include "ticket/ticketplugin.h"

#include <QPainter>

#include <algorithm>

namespace faretool {

namespace {
constexpr int kGap = 8; // pixels between the board and the ticket
}

bool checkTicket(const QString &file, QString *reason) {
    return k73::loadTicketDescription(file, reason, k73::DuplicateKeys::Refuse).has_value();
}

QImage withTicket(const QImage &board, const QString &file, const k73::FareTable &table, int32_t route, int row,
                  int company) {
    k73::PlgInfo info;
    k73::Kvx4_GetPlgInfo(file, info);
    const int w = k73::twipsToPixels(info.PrevWidth);
    const int h = k73::twipsToPixels(info.PrevHeight);
    // The taller part sets the height: a 600x400 board with a 200x450 ticket gives 808x450.
    QImage out(board.width() + kGap + w, std::max(board.height(), h), QImage::Format_RGB32);
    out.fill(QColor(0xD4, 0xD0, 0xC8));
    QPainter p(&out);
    p.drawImage(0, 0, board);
    p.fillRect(QRect(board.width() + kGap, 0, w, h), Qt::white);
    // The origin moves first, so the clip and the ticket's drawing both count from the ticket's
    // own corner.
    p.translate(board.width() + kGap, 0);
    p.setClipRect(QRect(0, 0, w, h));
    const k73::FareRow &r = table.row(row);
    const QDateTime now = k73::seam().now();
    k73::Kvx4_DrawSeiriken(file, p, r.StopName, now.date().toString(QStringLiteral("MM-dd-yyyy")),
                           now.time().toString(QStringLiteral("HH:mm:ss")), route,
                           r.SeiriNo, static_cast<int16_t>(row), company);
    return out;
}

} // namespace faretool
