#pragma once
// Twips (1/1440 inch) are the unit of the settings file's window positions
// and of some layout sizes; the reference display has 15 twips a pixel.

#include <cmath>

namespace k73 {

constexpr int kTwipsPerPixel = 15;

constexpr double pixelsToTwips(int pixels) {
    return pixels * static_cast<double>(kTwipsPerPixel);
}

inline int twipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

} // namespace k73
