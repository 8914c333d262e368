#pragma once
// Loading of user panel pictures for the backlight states, and the failure
// message the backlight switch shows when one cannot be loaded.

#include <QImage>
#include <QString>

namespace k73 {

// Loads a picture file (BMP, GIF, JPEG, PNG). Throws k73::Failure with the
// number the backlight message table knows: 53 not found, 75 access refused,
// 57 read error, 481 not a picture, 7 out of memory.
QImage loadPanelPicture(const QString &path);

// "エラーです。" + two line breaks + "エラーコード：" + number + the
// description chosen by the number.
QString backlightFailureText(int number);

} // namespace k73
