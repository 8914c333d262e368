/*
 * Builds the program's small dialogs and message boxes from Qt widgets, and gives Qt's file dialog
 * the Japanese texts it lacks. A caller hands in a request or a struct; the date and digit dialogs
 * write to that struct after OK alone, so a cancel leaves it as it was. Those dialogs stand on the
 * stack and own their widgets, which go with them when the function returns. Windows of fixed size
 * share one set of window flags. The file dialog changes the default locale of the whole process
 * while it runs and then puts the former one back.
 */
#include "platform/stddialogs.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QSpinBox>
#include <QVBoxLayout>

namespace k73 {
namespace {

// Given outright, not taken from the system, so dates come out in Japanese on a desktop set to
// another language.
QLocale japanese() {
    return QLocale(QLocale::Japanese, QLocale::Japan);
}

// The columns of Qt's file list that its translation leaves in English (the
// type "Folder", sizes in "bytes", dates in the system's language): size,
// type and date, drawn in Japanese.
class JapaneseFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Answers the display text of columns 1 to 3 and passes the rest to the source model, so
    // icons, other roles and the name column stay as Qt gives them.
    QVariant data(const QModelIndex &index, int role) const override {
        // Null when the source is another kind of model; the test below then falls back on the
        // plain proxy, since fileInfo exists on QFileSystemModel alone.
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        // The index belongs to this proxy and must be mapped first: the file model understands its
        // own indexes only.
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (info.filePath().isEmpty())
            return QIdentityProxyModel::data(index, role);
        switch (index.column()) {
        case 1: return info.isDir() ? QString() : sizeText(info.size());
        case 2: return info.isDir() ? QStringLiteral("フォルダー") : typeText(info);
        default: return japanese().toString(info.lastModified(), QLocale::ShortFormat);
        }
    }

  private:
    // Divides by 1024 until the value is below 1024 or the units run out, with one decimal below
    // 10. For example 1536 bytes give "1.5 KB", 20480 give "20 KB", and 5242880 pass through 5120
    // KB to "5.0 MB".
    static QString sizeText(qint64 bytes) {
        if (bytes < 1024)
            return QStringLiteral("%1 バイト").arg(bytes);
        static const char *const units[] = {"KB", "MB", "GB", "TB"};
        double value = static_cast<double>(bytes) / 1024.0;
        size_t unit = 0;
        // The second test stops at the last unit, so 2048 TB stays "2048 TB" and units is not read
        // past its end.
        while (value >= 1024.0 && unit + 1 < std::size(units)) {
            value /= 1024.0;
            ++unit;
        }
        return QStringLiteral("%1 %2")
            .arg(value, 0, 'f', value < 10.0 ? 1 : 0)
            .arg(QLatin1String(units[unit]));
    }
    static QString typeText(const QFileInfo &info) {
        // The shared MIME database's Japanese description ("Windows BMP 画像"),
        // chosen by the default locale while the dialog runs.
        const QString comment = QMimeDatabase().mimeTypeForFile(info).comment();
        return comment.isEmpty() ? QStringLiteral("ファイル") : comment;
    }
};

// The title bar's own parts beside its text: the window icon, up to three
// buttons and the margins around them, as the usual window managers draw them.
constexpr int kTitleBarChrome = 144;

// A small dialog laid out by its layout, at the size the layout gives.
void fixLayoutSize(QDialog &dialog, QLayout *layout) {
    dialog.setWindowFlags(fixedWindowFlags());
    // The dialog then follows the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace

Qt::WindowFlags fixedWindowFlags() {
    // CustomizeWindowHint turns off the default title bar hints, which leaves the title and the
    // close button named here.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

void bringToFront(QWidget *window) {
    // A hidden window is left hidden. A minimised one still counts as visible to Qt and so gets
    // past this test.
    if (!window || !window->isVisible())
        return;
    // Clears the minimised bit alone, so a window that was maximised before comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

int titleFitWidth(const QWidget &widget, const QString &title) {
    // Title bars mostly draw their text bold.
    QFont bold = widget.font();
    bold.setBold(true);
    // A title 200 pixels wide in bold gives 344.
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarChrome;
}

void prepareMessageBox(QMessageBox &box, const MessageRequest &request) {
    // To be done before the box is shown, because Qt hides a visible widget when its window flags
    // change.
    box.setWindowFlags(fixedWindowFlags());
    // The fallback title is also the one measured below, so the box is widened for what is really
    // displayed.
    const QString title = request.title.isEmpty() ? applicationTitle() : request.title;
    box.setWindowTitle(title);
    box.setText(request.text);
    switch (request.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    switch (request.buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // A message box sizes itself to its text and buttons; a short question
    // under a long title would have the title cut short. A row of the title's
    // width below everything keeps the box at least that wide.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleFitWidth(box, title), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

QStringList fileDialogFilters(const QList<FileFilter> &filters) {
    QStringList lines;
    for (const FileFilter &f : filters) {
        // Patterns arrive separated by semicolons, while Qt's filter lines want spaces: "画像" with
        // "*.bmp;*.png" becomes "画像 (*.bmp *.png)". The replacement works on a copy, so the
        // caller's filter keeps its form.
        const QString patterns = QString(f.pattern).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        // A description that already ends with its patterns
        // ("ビットマップ(*.bmp)") is shown as it is, not with them again.
        const QString shown = f.description.trimmed();
        if (shown.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            lines << shown;
        else
            lines << QStringLiteral("%1 (%2)").arg(shown, patterns);
    }
    return lines;
}

QString runJapaneseFileDialog(QFileDialog &dialog) {
    dialog.setLocale(japanese());
    // The dialog is the proxy's parent and deletes it.
    dialog.setProxyModel(new JapaneseFileColumns(&dialog));
    // A QLocale made without arguments is the current default, kept here to be restored.
    const QLocale before;
    // typeText depends on this, as MIME descriptions follow the default locale. exec runs an event
    // loop, so other code called during the dialog sees the Japanese default too.
    QLocale::setDefault(japanese());
    const int result = dialog.exec();
    // Restored before the result is looked at, so that both returns below leave the default as it
    // was.
    QLocale::setDefault(before);
    // The test for an empty list also protects constFirst, which needs at least one element.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool runDateDialog(QWidget *owner, DlgDate &date, const QDate &initial) {
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("日付選択"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *cal = new QCalendarWidget(&dlg);
    // A date that is unset or impossible, such as year 0 or 30 February, opens the calendar at
    // initial instead.
    QDate start = (date.year > 0 && QDate::isValid(date.year, date.month, date.day))
                      ? QDate(date.year, date.month, date.day)
                      : initial;
    cal->setSelectedDate(start);
    layout->addWidget(cal);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    fixLayoutSize(dlg, layout);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QDate d = cal->selectedDate();
    date.year = static_cast<int16_t>(d.year());
    date.month = static_cast<int16_t>(d.month());
    date.day = static_cast<int16_t>(d.day());
    // Qt counts Monday as 1 up to Sunday as 7, so 7 % 7 gives 0 while Saturday stays 6.
    date.dayOfWeek = static_cast<int16_t>(d.dayOfWeek() % 7); // Sunday = 0
    return true;
}

// Returns 1 with all three fields of format written, or 0 on cancel with format untouched.
int32_t runDigitDialog(QWidget *owner, int16_t keta, DigitFormat &format) {
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("デジタル部品の設定"));
    auto *form = new QFormLayout(&dlg);
    auto *zero = new QComboBox(&dlg);
    zero->addItems({QStringLiteral("0 : 0のときは何も表示しない"), QStringLiteral("1 : 0のときは0を表示する"),
                    QStringLiteral("2 : -1のときは0、0のときは何も表示しない"),
                    QStringLiteral("3 : -1・0・空のときは0を表示する")});
    // The position in the list is the stored mode, so the items must keep their order. A mode
    // outside 0 to 3 is shown as 0, and OK then stores that 0.
    zero->setCurrentIndex(format.zeroMode >= 0 && format.zeroMode <= 3 ? format.zeroMode : 0);
    // A digit count outside 1 to 15 is treated as 4.
    const int maxDigits = keta >= 1 && keta <= 15 ? keta : 4;
    auto *shift = new QSpinBox(&dlg);
    // At least one digit stays unshifted: with 4 digits the shift runs from 0 to 3, while the zero
    // fill below may cover all 4.
    shift->setRange(0, std::max(0, maxDigits - 1));
    // Stored values beyond the range are pulled to its nearest end. The explicit int is needed
    // because the field and the limits have different types.
    shift->setValue(std::clamp<int>(format.shift, 0, shift->maximum()));
    auto *fill = new QSpinBox(&dlg);
    fill->setRange(0, maxDigits);
    fill->setValue(std::clamp<int>(format.fillZero, 0, fill->maximum()));
    form->addRow(QStringLiteral("ゼロの表示："), zero);
    form->addRow(QStringLiteral("桁ずらし："), shift);
    form->addRow(QStringLiteral("ゼロ埋めの桁数："), fill);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    fixLayoutSize(dlg, form);
    if (dlg.exec() != QDialog::Accepted)
        return 0;
    format.zeroMode = static_cast<int16_t>(zero->currentIndex());
    format.shift = static_cast<int16_t>(shift->value());
    format.fillZero = static_cast<int16_t>(fill->value());
    return 1;
}

void runVersionBox(QWidget *owner, const QString &text) {
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("バージョン情報"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *label = new QLabel(text, &dlg);
    // Lets the user select the version text with the mouse and copy it, for instance into a
    // report.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    fixLayoutSize(dlg, layout);
    // The result is ignored, since there is nothing to choose: OK and the close button both just
    // end the box.
    dlg.exec();
}

} // namespace k73
