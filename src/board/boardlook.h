#pragma once
// What the board shows of the display options, as plain values.

#include <cstddef>
#include <cstdint>

namespace k73 {

// The three backlight states, as they index every control array kept per
// state: the panel's Option4, the options dialog's Command5, txtSelectPanel,
// Command6 and Frame6, and the board's imgRes.
constexpr size_t kBacklightOff = 0;
constexpr size_t kBacklightOn1 = 1;
constexpr size_t kBacklightOn2 = 2;

// The display options that the board shows, as the options dialog holds them
// (colours are 0x00BBGGRR). The settings side fills it; applyLook pushes it in.
struct BoardLook {
    bool showLabels = true;       // ticket-number labels visible
    int16_t labelStyle = 0;       // SeirikenNumSet style, -1 for none
    int16_t labelLeadingZero = 0; // SeirikenNumSet leading-zero flag
    int32_t labelColor = 0;       // ticket-number colour of the current backlight state
    int32_t digitBackColor = 0;
    int32_t digitBaseForeColor = 0; // unlit segments
    int32_t digitForeColor = 0;     // lit segments
    int32_t chimeiBackColor = 0;
    int32_t chimeiForeColor = 0;
    int16_t chimeiFontMode = -1;
    bool chimeiFontBold = false;
};

} // namespace k73
