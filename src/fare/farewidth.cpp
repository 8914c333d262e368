/*
 * Sorts a route's fares into four width classes and words one warning for each class that occurs.
 * A single pass collects the rows and the largest fare per class; a second loop builds the texts,
 * with fareRowRanges shortening the row lists.
 */
#include "fare/farewidth.h"

#include <algorithm>

namespace k73 {

// Joins runs of consecutive numbers: 12, 13, 14, 30 gives "12〜14行目, 30行目". The rows must be in
// ascending order without repeats for the runs to be found.
QString fareRowRanges(const QList<int> &rows) {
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

QList<FareWidthCheck> checkFareWidths(const std::vector<FareRow> &rows, int displays) {
    using Kind = FareWidthCheck::Kind;
    // The position here is the index used by note(), found and largest, and also the order of the
    // warnings. All of them must change together.
    constexpr Kind kinds[] = {Kind::TooLong, Kind::LateNightTooLong, Kind::FourDigits,
                              Kind::LateNightFourDigits};
    // Per kind: its rows and its largest fare.
    QList<int> found[4];
    int largest[4] = {0, 0, 0, 0};
    // Keeps t within what Fare() accepts; with 0 or fewer displays no fare is looked at.
    const int columns = std::clamp(displays, 0, kFareColumnCount);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        for (int t = 1; t <= columns; ++t) {
            const int v = rows[i].Fare(t);
            auto note = [&](int k) {
                // Rows are visited in order, so comparing with the last entry is enough to list a
                // row once.
                if (found[k].isEmpty() || found[k].back() != r)
                    found[k].append(r);
                largest[k] = std::max(largest[k], v);
            };
            if (v > 9999) {
                note(0);
                continue;
            }
            // Doubling 5000 gives 10000, over four digits. Such a fare is noted twice, here and as
            // a four-digit fare below.
            if (v >= 5000)
                note(1);
            if (v > 999)
                note(2);
            else if (v >= 500)
                note(3);
        }
    }
    // Fares over 999 make the displays four digits wide already: the late
    // night's doubling below that changes nothing more.
    if (!found[0].isEmpty() || !found[2].isEmpty())
        found[3].clear();
    QList<FareWidthCheck> checks;
    for (int k = 0; k < 4; ++k) {
        // A class without rows gives no warning, which includes the late-night class cleared
        // above.
        if (found[k].isEmpty())
            continue;
        const QString at = fareRowRanges(found[k]);
        QString text;
        switch (kinds[k]) {
        case Kind::TooLong:
            text = QStringLiteral("%1: 9999 円を超える運賃（最大 %2 円）は4桁の運賃表示にも収まらず、"
                                  "「----」と表示されます。")
                       .arg(at)
                       .arg(largest[k]);
            break;
        case Kind::LateNightTooLong:
            text = QStringLiteral("%1: 5000 円以上の運賃は深夜料金（2倍）で 9999 円を超え、"
                                  "深夜料金のとき「----」と表示されます。")
                       .arg(at);
            break;
        case Kind::FourDigits:
            text = QStringLiteral("%1: 999 円を超える運賃（最大 %2 円）があり、運賃表示は4桁になります"
                                  "（3桁に固定すると「---」と表示されます）。")
                       .arg(at)
                       .arg(largest[k]);
            break;
        case Kind::LateNightFourDigits:
            text = QStringLiteral("%1: 500 円以上の運賃は深夜料金（2倍）で 999 円を超え、"
                                  "深夜料金のとき運賃表示は4桁になります。")
                       .arg(at);
            break;
        }
        checks.append({kinds[k], found[k], largest[k], text});
    }
    return checks;
}

} // namespace k73
