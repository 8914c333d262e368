#pragma once
// The program's own versions of the common dialogs that the original
// resource library drew: the date dialog, the digit settings dialog and the
// version box. The default seam shows them; tests answer through their seam.

#include "platform/seam.h"

class QFileDialog;

namespace k73 {

// The filter lines of a file dialog, each filter once: a description that
// names its patterns already ("ビットマップ(*.bmp)") is kept as it is.
QStringList fileDialogFilters(const QList<FileFilter> &filters);
// Runs a file or folder dialog in Japanese throughout: Qt's own dialog
// (where the desktop offers none of its own) lists sizes, types and dates in
// Japanese where Qt's translation leaves them in English. Returns the chosen
// path, empty when cancelled.
QString runJapaneseFileDialog(QFileDialog &dialog);

bool runDateDialog(QWidget *owner, DlgDate &date, const QDate &initial);
int32_t runDigitDialog(QWidget *owner, int16_t keta, DigitFormat &format);
void runVersionBox(QWidget *owner, const QString &text);

} // namespace k73
