/*
 * Tries the table as a whole first, by encoding it and reading the bytes back through the loader's
 * own checks, then looks at the rows one by one, and last adds the findings on fare widths.
 * Nothing is kept between calls, so the result depends only on the rows and the board passed in.
 * Findings are plain list entries, and one finding does not stop the later checks.
 */
#include "farechecks.h"

#include "fare/farefile.h"
#include "fare/farewidth.h"
#include "platform/cp932.h"

#include <algorithm>

namespace k73editor {

namespace {

constexpr int kViewCells = 6; // cells of the stop-name display

FareCheck::Kind kindOf(k73::FareWidthCheck::Kind kind) {
    using W = k73::FareWidthCheck::Kind;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. The last kind leaves the switch, which gives the function a
    // return on every path.
    switch (kind) {
    case W::TooLong: return FareCheck::Kind::FareTooLarge;
    case W::LateNightTooLong: return FareCheck::Kind::LateNightFare;
    case W::FourDigits: return FareCheck::Kind::FourDigits;
    case W::LateNightFourDigits: break;
    }
    return FareCheck::Kind::LateNightFourDigits;
}

} // namespace

QList<FareCheck> checkFareRows(const std::vector<k73::FareRow> &rows, const k73::BoardModel &board) {
    const int shownTickets = board.displays; // ticket numbers shown on the board
    QList<FareCheck> checks;
    // The file as the program would read it, at the smallest start section.
    QString error;
    const auto bytes = k73::encodeFareFile(rows, &error);
    if (!bytes) {
        checks.append({FareCheck::Kind::Refused, 0, QStringLiteral("保存できません: %1").arg(error)});
    } else {
        // Only bytes that could be encoded are parsed back, so the list gets at most one Refused
        // entry.
        const QString refusal = k73::fareRefusal(k73::parseFareFile(*bytes), 1);
        if (!refusal.isEmpty())
            checks.append({FareCheck::Kind::Refused, 0,
                           QStringLiteral("プログラムはこのファイルを読み込みません: %1")
                               .arg(QString(refusal).replace(QStringLiteral("\r\n"), QStringLiteral(" ")))});
    }
    // Rows are gathered in ascending order so that one entry can name them all as ranges.
    QList<int> hidden;
    for (size_t i = 0; i < rows.size(); ++i) {
        const k73::FareRow &row = rows[i];
        const int r = static_cast<int>(i) + 1;
        if (row.StopName.isEmpty())
            checks.append(
                {FareCheck::Kind::EmptyName, r, QStringLiteral("%1行目: 停留所名が空です。").arg(r)});
        if (!k73::canEncodeCp932(row.StopName))
            checks.append(
                {FareCheck::Kind::NotCp932, r,
                 QStringLiteral(
                     "%1行目: 停留所名「%2」にはシフトJIS（コードページ932）で書けない文字があります。")
                     .arg(r)
                     .arg(row.StopName)});
        // The message rounds half cells up while the test below rounds down: a length of 13 gives
        // 6 and is not listed, 15 gives 7 and is listed as 8 cells.
        const int cells = (k73::LenB_ASCII(row.StopName) + 1) / 2;
        if (k73::LenB_ASCII(row.StopName) / 2 > kViewCells)
            checks.append(
                {FareCheck::Kind::Scrolls, r,
                 QStringLiteral("%1行目: 停留所名「%2」は %3 文字分あり、次停留所表示でスクロールします。")
                     .arg(r)
                     .arg(row.StopName)
                     .arg(cells)});
        if (row.SeiriNo < 1)
            checks.append(
                {FareCheck::Kind::BadTicket, r,
                 QStringLiteral("%1行目: 整理券番号 %2 は 1 より小さい番号です。").arg(r).arg(row.SeiriNo)});
        else if (row.SeiriNo > shownTickets)
            hidden.append(r);
    }
    if (!hidden.isEmpty())
        checks.append({FareCheck::Kind::HiddenTicket, hidden.front(),
                       QStringLiteral("%1: %2 番より大きい整理券番号は運賃表示器に表示されません。")
                           .arg(k73::fareRowRanges(hidden))
                           .arg(shownTickets)});
    // Fares wider than three digits, in the words faretool check uses.
    for (const k73::FareWidthCheck &w : k73::checkFareWidths(rows, shownTickets))
        checks.append({kindOf(w.kind), w.rows.front(), w.text});
    return checks;
}

} // namespace k73editor
