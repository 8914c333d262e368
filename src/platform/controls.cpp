#include "platform/controls.h"

#include "platform/failure.h"

#include <QButtonGroup>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace k73 {

QColor vbToQColor(int32_t vb) {
    return QColor(vb & 0xFF, (vb >> 8) & 0xFF, (vb >> 16) & 0xFF);
}
int32_t qColorToVb(const QColor &c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

CheckBox::CheckBox(const QString &caption, QWidget *parent) : QCheckBox(caption, parent) {
    setTristate(false);
    connect(this, &QCheckBox::stateChanged, this, [this](int) {
        int16_t now = value();
        if (now != last_) {
            last_ = now;
            emit vbClick();
        }
    });
}

int16_t CheckBox::value() const {
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CheckBox::setValue(int16_t v) {
    if (v < 0 || v > 2)
        raiseFailure(err::InvalidPropertyValue);
    if (v == 2)
        setTristate(true);
    setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

OptionButton::OptionButton(const QString &caption, QWidget *parent) : QRadioButton(caption, parent) {
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit vbClick();
    });
}

void OptionButton::setValue(int16_t v) {
    if (v != 0) {
        setChecked(true);
        return;
    }
    if (!isChecked())
        return;
    // An exclusive group refuses to clear its chosen button; lift the rule for
    // this one change.
    QButtonGroup *group = this->group();
    if (group) {
        group->setExclusive(false);
        setChecked(false);
        group->setExclusive(true);
    } else {
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
    }
}

void OptionButton::setDisplayText(const QString &display) {
    display_ = display;
    updateGeometry();
    update();
}

QSize OptionButton::sizeHint() const {
    if (display_.isEmpty())
        return QRadioButton::sizeHint();
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = display_;
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, display_);
    return style()->sizeFromContents(QStyle::CT_RadioButton, &opt, text, this);
}

void OptionButton::paintEvent(QPaintEvent *event) {
    if (display_.isEmpty()) {
        QRadioButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = display_;
    p.drawControl(QStyle::CE_RadioButton, opt);
}

PushButton::PushButton(const QString &caption, const QString &display, QWidget *parent)
    : QPushButton(caption, parent), display_(display) {}

void PushButton::paintEvent(QPaintEvent *) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = display_.isEmpty() ? text() : display_;
    p.drawControl(QStyle::CE_PushButton, opt);
}

ComboList::ComboList(QWidget *parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit vbClick(); });
}

void ComboList::setListIndex(int index) {
    if (index < -1 || index >= count())
        raiseFailure(err::InvalidPropertyValue);
    setCurrentIndex(index);
}

HScrollBar::HScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent) {}

void HScrollBar::setVbValue(int v) {
    if (v < minimum() || v > maximum())
        raiseFailure(err::InvalidPropertyValue);
    setValue(v);
}

ColorButton::ColorButton(QWidget *parent) : QPushButton(parent) {}

void ColorButton::setBackColor(int32_t c) {
    color_ = c & 0xFFFFFF;
    update();
}

void ColorButton::paintEvent(QPaintEvent *event) {
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect().adjusted(4, 4, -4, -4), vbToQColor(color_));
}

} // namespace k73
