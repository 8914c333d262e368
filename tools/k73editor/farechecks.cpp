#include "farechecks.h"

#include "fare/farefile.h"
#include "platform/cp932.h"

#include <algorithm>

namespace k73editor {

namespace {

constexpr int kBoardTickets = 12; // ticket numbers shown on the board
constexpr int kBoardDigits = 999; // largest value of a three-digit fare display
constexpr int kViewCells = 6;     // cells of the stop-name display

} // namespace

namespace {

// "12〜25行目" or "3行目, 5行目"
QString rowRanges(const QList<int> &rows) {
    QStringList parts;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        parts << (i == j ? QStringLiteral("%1行目").arg(rows[i])
                         : QStringLiteral("%1〜%2行目").arg(rows[i]).arg(rows[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

QList<FareCheck> checkFareRows(const std::vector<k73::FareRow> &rows) {
    QList<FareCheck> checks;
    // The file as the program would read it, at the smallest start section.
    QString error;
    const auto bytes = k73::encodeFareFile(rows, &error);
    if (!bytes) {
        checks.append({FareCheck::Kind::Refused, 0, QStringLiteral("保存できません: %1").arg(error)});
    } else {
        const QString refusal = k73::fareRefusal(k73::parseFareFile(*bytes), 1);
        if (!refusal.isEmpty())
            checks.append({FareCheck::Kind::Refused, 0,
                           QStringLiteral("プログラムはこのファイルを読み込みません: %1")
                               .arg(QString(refusal).replace(QStringLiteral("\r\n"), QStringLiteral(" ")))});
    }
    QList<int> hidden, lateNight;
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
        else if (row.SeiriNo > kBoardTickets)
            hidden.append(r);
        for (int t = 1; t <= std::min(kBoardTickets, k73::kFareColumnCount); ++t) {
            const int v = row.Fare(t);
            if (v > kBoardDigits)
                checks.append(
                    {FareCheck::Kind::FareTooLarge, r,
                     QStringLiteral("%1行目: 整理券 %2 番の運賃 %3 円は3桁の運賃表示器に収まりません。")
                         .arg(r)
                         .arg(t)
                         .arg(v)});
            else if (v * 2 > kBoardDigits && (lateNight.isEmpty() || lateNight.back() != r))
                lateNight.append(r);
        }
    }
    if (!hidden.isEmpty())
        checks.append({FareCheck::Kind::HiddenTicket, hidden.front(),
                       QStringLiteral("%1: %2 番より大きい整理券番号は運賃表示器に表示されません。")
                           .arg(rowRanges(hidden))
                           .arg(kBoardTickets)});
    if (!lateNight.isEmpty())
        checks.append(
            {FareCheck::Kind::LateNightFare, lateNight.front(),
             QStringLiteral(
                 "%1: 500 円以上の運賃は深夜料金（2倍）で 999 円を超え、3桁の運賃表示器に収まりません。")
                 .arg(rowRanges(lateNight))});
    return checks;
}

} // namespace k73editor
