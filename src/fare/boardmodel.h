#pragma once
// The board models: how many fare displays the board carries. Every model is
// the same board of rows of six fare displays, each under its ticket-number
// label; a larger model has more rows. Twelve (two rows) is the standard
// board. The model is the user's choice beside the model code, which stays
// the executable's name.

#include <QString>

#include <array>
#include <optional>

namespace k73 {

struct BoardModel {
    // Fare displays in one row.
    static constexpr int kColumns = 6;
    // The standard board, and the largest one.
    static constexpr int kStandardDisplays = 12;
    static constexpr int kLargestDisplays = 30;
    // The displays the settings file knows: each keeps its own format there
    // (a larger model's further displays take display 1's), and an
    // information number can name only one of them.
    static constexpr int kNamedDisplays = 12;

    int displays = kStandardDisplays;

    constexpr int rows() const { return displays / kColumns; }
    constexpr bool standard() const { return displays == kStandardDisplays; }
    bool operator==(const BoardModel &) const = default;
};

// The models offered, by their number of fare displays.
inline constexpr std::array<int, 4> kBoardModels = {12, 18, 24, 30};

// The model with that many fare displays; none for another number.
std::optional<BoardModel> boardModelOf(int displays);
// The model a text names ("12", "18", "24", "30"); none for any other text.
std::optional<BoardModel> boardModelOf(const QString &text);
// "12, 18, 24 or 30", for messages.
QString boardModelChoices();

} // namespace k73
