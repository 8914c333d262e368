/*
 * Forwards library-style dialog calls to the seam and turns its results into the integers and
 * reference arguments that callers use.
 */
#include "platform/resourcelib.h"

namespace k73 {

int32_t Call_dlg100(QWidget *owner, int16_t keta, int16_t &zeroMode, int16_t &shift, int16_t &fillZero) {
    // The dialog works on a copy, so the caller's values change only when the result is 1; any
    // other result is passed back as it is.
    DigitFormat f{zeroMode, shift, fillZero};
    int32_t r = seam().digitDialog(owner, keta, f);
    if (r == 1) {
        zeroMode = f.zeroMode;
        shift = f.shift;
        fillZero = f.fillZero;
    }
    return r;
}

int32_t Call_dlg110(QWidget *owner, int32_t /*kind*/, const QString &text) {
    seam().versionBox(owner, text);
    return 1;
}

int32_t Call_dlg111(QWidget *owner, DlgDate &date) {
    return seam().dateDialog(owner, date) ? 1 : 0;
}

QList<FileFilter> parseFilterPairs(const QString &filter) {
    QList<FileFilter> out;
    const QStringList parts = filter.split(QChar(0));
    // "Wave(*.wav)\0*.wav\0\0" splits into the description, the pattern and two empty parts: the
    // first pair is taken and the empty description ends the loop. A last part without a partner
    // is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break; // the closing NUL
        out.append({parts[i], parts[i + 1]});
    }
    return out;
}

QString Kvx3FileDlg(QWidget *owner, int32_t /*flags*/, const QString &filter, const QString & /*initial*/,
                    const QString &title) {
    return seam().fileDialog(owner, parseFilterPairs(filter), title);
}

QString Kvx3FolderDlg(QWidget *owner, const QString &prompt) {
    return seam().folderDialog(owner, prompt);
}

int32_t Kvx3ChooseColor(QWidget *owner, int32_t &color, CustomColors &custom) {
    return seam().chooseColor(owner, color, custom) ? 1 : 0;
}

QString GetOsInfo() {
    return seam().osName();
}

} // namespace k73
