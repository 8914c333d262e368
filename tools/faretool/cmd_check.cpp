// faretool check FILE.hy3: what the program will make of a fare file.

#include "commands.h"
#include "io.h"

#include "fare/boardmodel.h"
#include "fare/farefile.h"
#include "fare/farewidth.h"
#include "platform/cp932.h"

#include <algorithm>
#include <map>
#include <set>

namespace faretool {
namespace {

constexpr int kViewCells = 6; // cells of the stop-name display

// "1-5, 7, 9-10"
QString ranges(const std::set<int> &values) {
    QStringList parts;
    // Relies on the set being sorted and free of duplicates: each pass starts a run at from and
    // extends it while the next value is exactly to + 1. For {1, 2, 3, 5} the first pass stops at
    // 3 and gives "1-3", the second gives "5". An empty set gives an empty string.
    for (auto it = values.begin(); it != values.end();) {
        int from = *it, to = *it;
        ++it;
        while (it != values.end() && *it == to + 1)
            to = *it++;
        parts << (from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Reads the file, walks the rows once to collect sets and problem lines, then builds the whole
// report as one string and prints it at the end. A refused file ends the run before any report is
// begun.
int runCheck(const QStringList &arguments) {
    // The board model checked against: its displays are the ticket numbers shown.
    QStringList args = arguments;
    k73::BoardModel model;
    if (const qsizetype at = args.indexOf(QStringLiteral("--board")); at >= 0) {
        // With --board as the last argument there is no value to look up, so chosen stays empty
        // and the user gets the same message as for an unknown model.
        const auto chosen = at + 1 < args.size() ? k73::boardModelOf(args[at + 1]) : std::nullopt;
        if (!chosen)
            return fail(QStringLiteral("check"),
                        QStringLiteral("--board takes the number of fare displays: %1")
                            .arg(k73::boardModelChoices()));
        model = *chosen;
        // The option and its value are taken out together, because parseInOut is to see only the
        // arguments that remain.
        args.remove(at, 2);
    }
    const int shownTickets = model.displays; // ticket numbers shown on the board
    const auto io = parseInOut(QStringLiteral("check"), args, false);
    if (!io)
        return 1;
    // A refused file is reported in the words of the program's message box,
    // as a reset at section 1 (the smallest) shows it.
    const k73::FareFileResult file = k73::readFareFile(io->input);
    auto programWords = [](QString message) {
        return message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    if (!file.ok())
        return fail(
            QStringLiteral("check"),
            QStringLiteral("%1: refused: %2").arg(io->input, programWords(k73::fareRefusal(file, 1))));

    const int n = static_cast<int>(file.rows.size());
    QString report;
    report += QStringLiteral("file: %1\n").arg(io->input);
    report += QStringLiteral("board: %1 fare displays\n").arg(model.displays);
    report += QStringLiteral("stops: %1\n").arg(n);

    std::set<int> tickets;
    std::map<int, std::set<int>> rowsByTicket;
    int largest = 0, largestRow = 0, largestColumn = 0;
    QStringList scrolling, problems;
    std::set<int> highTicketRows, badTicketRows, emptyNameRows;
    for (int r = 1; r <= n; ++r) {
        const k73::FareRow &row = file.rows[static_cast<size_t>(r - 1)];
        tickets.insert(row.SeiriNo);
        if (row.SeiriNo > shownTickets)
            highTicketRows.insert(r);
        if (row.SeiriNo < 1)
            badTicketRows.insert(r);
        if (row.StopName.isEmpty())
            emptyNameRows.insert(r);
        for (int t = 1; t <= k73::kFareColumnCount; ++t) {
            const int v = row.Fare(t);
            // The largestRow == 0 test makes the very first fare the starting maximum, so a file
            // holding only negative fares still reports a real row and ticket. The strict
            // comparison keeps the first position when several fares tie.
            if (largestRow == 0 || v > largest) {
                largest = v;
                largestRow = r;
                largestColumn = t;
            }
            // A fare of -1 is accepted; -2 and below are reported. Columns beyond the displays of
            // the chosen board are passed over here, though they still count for the largest fare.
            if (t <= shownTickets && v < -1)
                problems << QStringLiteral("row %1 (%2): negative fare %3 for ticket %4")
                                .arg(r)
                                .arg(row.StopName)
                                .arg(v)
                                .arg(t);
        }
        // Two bytes fill one cell. The test rounds down and the printed count rounds up: 13 bytes
        // give 6 and are not listed, 14 give 7 and are, and 15 are listed as 8 cells.
        const int bytes = k73::LenB_ASCII(row.StopName);
        if (bytes / 2 > kViewCells)
            scrolling
                << QStringLiteral("  row %1: %2 (%3 cells)").arg(r).arg(row.StopName).arg((bytes + 1) / 2);
    }

    report += QStringLiteral("ticket numbers used: %1\n").arg(ranges(tickets));
    report += QStringLiteral("largest fare: %1 (row %2, ticket %3)\n")
                  .arg(largest)
                  .arg(largestRow)
                  .arg(largestColumn);
    // The last stop cannot start a reset, so n stops offer sections 1 to n - 1: five stops give
    // "1-4", and two give a plain "1".
    const bool startable = n >= 2;
    if (startable)
        report += QStringLiteral("a reset can start at sections: %1\n")
                      .arg(n == 2 ? QStringLiteral("1") : QStringLiteral("1-%1").arg(n - 1));
    else
        report += QStringLiteral("a reset can start at sections: none\n");
    report += QStringLiteral("names that scroll (more than %1 cells): %2\n")
                  .arg(kViewCells)
                  .arg(scrolling.isEmpty() ? QStringLiteral("none") : QString::number(scrolling.size()));
    for (const QString &s : scrolling)
        report += s + QLatin1Char('\n');

    if (!highTicketRows.empty()) {
        // Holds the ticket numbers themselves, while highTicketRows holds the rows they stand in;
        // the message prints both. It is prepended so that it comes before the negative fares
        // already gathered by the row loop.
        std::set<int> high;
        for (int t : tickets)
            if (t > shownTickets)
                high.insert(t);
        problems.prepend(QStringLiteral("ticket numbers above %1 are not shown on the board: %2 (rows %3)")
                             .arg(shownTickets)
                             .arg(ranges(high), ranges(highTicketRows)));
    }
    // Fares wider than three digits, in the words of the route workshop.
    for (const k73::FareWidthCheck &w : k73::checkFareWidths(file.rows, shownTickets))
        problems << w.text;
    if (!badTicketRows.empty())
        problems << QStringLiteral("ticket numbers below 1 at rows %1").arg(ranges(badTicketRows));
    if (!emptyNameRows.empty())
        problems << QStringLiteral("empty stop names at rows %1").arg(ranges(emptyNameRows));
    if (!startable)
        problems << QStringLiteral("with one stop no start section is accepted: the route reset refuses "
                                   "this file with \"%1\"")
                        .arg(programWords(k73::fareRefusal(file, 1)));
    report += QStringLiteral("problems: %1\n")
                  .arg(problems.isEmpty() ? QStringLiteral("none") : QString::number(problems.size()));
    for (const QString &p : problems)
        report += QStringLiteral("  ") + p + QLatin1Char('\n');
    out(report);
    // Only a file that cannot start a reset fails the command. Other problems are listed in the
    // report and still end with 0, so a script must read the text to notice them.
    return startable ? 0 : 1;
}

} // namespace faretool
