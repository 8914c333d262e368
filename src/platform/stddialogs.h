#pragma once
// The program's own versions of the common dialogs that the original
// resource library drew: the date dialog, the digit settings dialog and the
// version box. The default seam shows them; tests answer through their seam.

#include "platform/seam.h"

class QFileDialog;
class QMessageBox;

namespace k73 {

// The frame of a window whose size is fixed (the control panel, the options
// dialog, the message boxes and the small dialogs here): a title bar with a
// close button only. A maximise button would do nothing on such a window.
Qt::WindowFlags fixedWindowFlags();

// Before a box about window is shown: a minimised window is restored, and the
// window is raised and activated, so that the box, which belongs to it, is
// seen with it (a close asked from the task bar of a minimised window).
void bringToFront(QWidget *window);

// The width the window manager needs to show title whole in a title bar
// with its buttons, measured in widget's font.
int titleFitWidth(const QWidget &widget, const QString &title);

// A message box of the program: its title, text, icon and buttons, wide
// enough for its whole title, with a fixed window's frame.
void prepareMessageBox(QMessageBox &box, const MessageRequest &request);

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
