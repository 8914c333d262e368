#pragma once
// The resource library's calls, under the names the rest of the program uses.
// Each one is a thin layer over the seam (platform/seam.h): the conversions
// that the original library did (filter strings, colour records, date records)
// happen here, the dialogs themselves are the seam's.

#include "platform/cp932.h"
#include "platform/seam.h"

namespace k73 {

// Digit settings dialog. Returns 1 when the operator confirmed; on cancel the
// three values are left as they were.
int32_t Call_dlg100(QWidget *owner, int16_t keta, int16_t &zeroMode, int16_t &shift, int16_t &fillZero);

// Modal version box; the number argument is the library's, always 1.
int32_t Call_dlg110(QWidget *owner, int32_t kind, const QString &text);

// Date dialog; nonzero when a date was chosen. date is filled with the choice.
int32_t Call_dlg111(QWidget *owner, DlgDate &date);

// Open-file dialog. filter holds description/pattern pairs, each ended by a
// NUL, the whole closed by one more NUL ("Wave(*.wav)\0*.wav\0\0"). Returns
// the chosen path, empty when cancelled.
QString Kvx3FileDlg(QWidget *owner, int32_t flags, const QString &filter, const QString &initial,
                    const QString &title);

// Parses such a filter into its pairs (exposed for tests).
QList<FileFilter> parseFilterPairs(const QString &filter);

// Folder dialog; empty when cancelled.
QString Kvx3FolderDlg(QWidget *owner, const QString &prompt);

// Colour dialog; nonzero when a colour was chosen (then written to color).
int32_t Kvx3ChooseColor(QWidget *owner, int32_t &color, CustomColors &custom);

// Name of the operating system.
QString GetOsInfo();

} // namespace k73
