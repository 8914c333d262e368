// faretool ticket check FILE.4SP: whether the program takes a ticket
// description, and what it can print; the reason when it is refused.

#include "commands.h"
#include "io.h"

#include "settings/frmoption.h"
#include "ticket/ticketdescription.h"

namespace faretool {

int runTicket(const QStringList &args) {
    if (args.isEmpty() || args.first() != QLatin1String("check"))
        return fail(QStringLiteral("ticket"), QStringLiteral("usage: faretool ticket check FILE.4SP"));
    const auto io = parseInOut(QStringLiteral("ticket check"), args.mid(1), false);
    if (!io)
        return 1;
    // Read as the options page reads a description chosen there.
    QString reason;
    const std::optional<k73::TicketDescription> d =
        k73::loadTicketDescription(io->input, &reason, k73::DuplicateKeys::Refuse);
    if (!d)
        return fail(QStringLiteral("ticket check"), QStringLiteral("%1: refused: %2").arg(io->input, reason));
    QString report = QStringLiteral("file: %1\nvalid ticket description\n").arg(io->input);
    report += QStringLiteral("preview: %1 x %2 twips\n").arg(d->info.PrevWidth).arg(d->info.PrevHeight);
    report += QStringLiteral("drawing items: %1\n").arg(d->items.size());
    report += QStringLiteral("companies: %1\n").arg(d->companies.join(QStringLiteral(", ")));
    // What the options page lists for it.
    for (const QString &line : k73::plgInfoLines(d->info))
        report += line + u'\n';
    out(report);
    return 0;
}

} // namespace faretool
