#pragma once
// The program's own versions of the common dialogs that the original
// resource library drew: the date dialog, the digit settings dialog and the
// version box. The default seam shows them; tests answer through their seam.

#include "platform/seam.h"

namespace k73 {

bool runDateDialog(QWidget *owner, DlgDate &date, const QDate &initial);
int32_t runDigitDialog(QWidget *owner, int16_t keta, DigitFormat &format);
void runVersionBox(QWidget *owner, const QString &text);

} // namespace k73
