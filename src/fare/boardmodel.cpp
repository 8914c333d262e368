/*
 * Turns a display count, given as a number or as text, into a board model, accepting only counts
 * listed in kBoardModels.
 */
#include "fare/boardmodel.h"

#include <QStringList>

#include <algorithm>

namespace k73 {

std::optional<BoardModel> boardModelOf(int displays) {
    if (std::find(kBoardModels.begin(), kBoardModels.end(), displays) == kBoardModels.end())
        return std::nullopt;
    return BoardModel{displays};
}

std::optional<BoardModel> boardModelOf(const QString &text) {
    bool ok = false;
    // Printing the parsed number back must reproduce the trimmed text: "012" and "+12" parse as 12
    // but print as "12", so both are refused.
    const int n = text.trimmed().toInt(&ok);
    // Only the plain number: no sign, no leading zeros, no other base.
    if (!ok || QString::number(n) != text.trimmed())
        return std::nullopt;
    return boardModelOf(n);
}

QString boardModelChoices() {
    QStringList names;
    for (int n : kBoardModels)
        names << QString::number(n);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace k73
