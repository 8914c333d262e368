#include "platform/stddialogs.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace k73 {

bool runDateDialog(QWidget *owner, DlgDate &date, const QDate &initial) {
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("日付選択"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *cal = new QCalendarWidget(&dlg);
    QDate start = (date.year > 0 && QDate::isValid(date.year, date.month, date.day))
                      ? QDate(date.year, date.month, date.day)
                      : initial;
    cal->setSelectedDate(start);
    layout->addWidget(cal);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QDate d = cal->selectedDate();
    date.year = static_cast<int16_t>(d.year());
    date.month = static_cast<int16_t>(d.month());
    date.day = static_cast<int16_t>(d.day());
    date.dayOfWeek = static_cast<int16_t>(d.dayOfWeek() % 7); // Sunday = 0
    return true;
}

int32_t runDigitDialog(QWidget *owner, int16_t keta, DigitFormat &format) {
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("デジタル部品の設定"));
    auto *form = new QFormLayout(&dlg);
    auto *zero = new QComboBox(&dlg);
    zero->addItems({QStringLiteral("0 : 0のときは何も表示しない"), QStringLiteral("1 : 0のときは0を表示する"),
                    QStringLiteral("2 : -1のときは0、0のときは何も表示しない"),
                    QStringLiteral("3 : -1・0・空のときは0を表示する")});
    zero->setCurrentIndex(format.zeroMode >= 0 && format.zeroMode <= 3 ? format.zeroMode : 0);
    const int maxDigits = keta >= 1 && keta <= 15 ? keta : 4;
    auto *shift = new QSpinBox(&dlg);
    shift->setRange(0, std::max(0, maxDigits - 1));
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
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    dlg.exec();
}

} // namespace k73
