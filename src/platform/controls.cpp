/*
 * Gives Qt's controls number-valued properties and a vbClick signal, and draws captions that
 * differ from text(). Setters check their argument where a range applies and raise a failure
 * instead of adjusting it; the change then runs through Qt's own signals, which the constructors
 * turn into vbClick, so operator and code take the same path. The push-like look of check boxes
 * and option buttons is shared: painting and measuring use the same padding and the same text.
 */
#include "platform/controls.h"

#include "platform/failure.h"

#include <QButtonGroup>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace k73 {

// Red is the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue. The top byte is ignored.
QColor vbToQColor(int32_t vb) {
    return QColor(vb & 0xFF, (vb >> 8) & 0xFF, (vb >> 16) & 0xFF);
}
// The top byte of the result is 0 and alpha is dropped, so a value with a top byte, such as
// 0x8000000F, does not survive a trip through QColor.
int32_t qColorToVb(const QColor &c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

namespace {

// Space between the edge and the caption on each side. Painting, pushLikeHeight() and
// pushLikeTextWidth() must all use it, or captions would wrap differently from how they were
// measured.
constexpr int kPushLikePadding = 4;

QString shownText(const QAbstractButton *button, const QString &display) {
    return display.isEmpty() ? button->text() : display;
}

} // namespace

void paintPushLike(QAbstractButton *button, const QString &display) {
    QStylePainter p(button);
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.features = QStyleOptionButton::None;
    if (button->isChecked() || button->isDown())
        opt.state |= QStyle::State_Sunken | QStyle::State_On;
    else
        opt.state |= QStyle::State_Raised;
    // The bevel alone: the caption and the focus frame are drawn here, so
    // that neither depends on how the style draws a radio or check caption.
    opt.state &= ~QStyle::State_HasFocus;
    p.drawPrimitive(QStyle::PE_PanelButtonCommand, opt);
    const QRect inner =
        button->rect().adjusted(kPushLikePadding, kPushLikePadding, -kPushLikePadding, -kPushLikePadding);
    p.setPen(button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                     QPalette::ButtonText));
    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, shownText(button, display));
    if (button->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(button);
        // One pixel outside the text area, which leaves the focus frame 3 pixels inside the
        // button's edge.
        focus.rect = inner.adjusted(-1, -1, 1, 1);
        focus.backgroundColor = button->palette().color(QPalette::Button);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// Wraps with the same flags and inner width as paintPushLike(). The 10000 is just ample height, so
// only the width limits the text. A text 16 pixels high gives 16 + 8 + 2 = 26.
int pushLikeHeight(const QAbstractButton *button, const QString &display, int width) {
    const QRect text =
        button->fontMetrics().boundingRect(QRect(0, 0, width - 2 * kPushLikePadding, 10000),
                                           Qt::AlignCenter | Qt::TextWordWrap, shownText(button, display));
    return text.height() + 2 * kPushLikePadding + 2;
}

CheckBox::CheckBox(const QString &caption, QWidget *parent) : QCheckBox(caption, parent) {
    setTristate(false);
    // last_ is updated before the signal goes out, so a handler that calls setValue() is compared
    // with the new value and gets its own vbClick only for a real change.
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

void CheckBox::setPushLike(bool on) {
    pushLike_ = on;
    updateGeometry();
    update();
}

QSize CheckBox::sizeHint() const {
    if (!pushLike_)
        return QCheckBox::sizeHint();
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    return {caption.width() + 2 * kPushLikePadding + 4, caption.height() + 2 * kPushLikePadding + 2};
}

void CheckBox::paintEvent(QPaintEvent *event) {
    if (pushLike_)
        paintPushLike(this, QString());
    else
        QCheckBox::paintEvent(event);
}

void CheckBox::setValue(int16_t v) {
    if (v < 0 || v > 2)
        raiseFailure(err::InvalidPropertyValue);
    // The box stays three-state from then on, so the operator's clicks also pass through grey.
    if (v == 2)
        setTristate(true);
    setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

OptionButton::OptionButton(const QString &caption, QWidget *parent) : QRadioButton(caption, parent) {
    // The button that loses the choice is toggled too, but reports nothing; a new choice in a
    // group thus raises one vbClick.
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit vbClick();
    });
}

// Any value other than 0 chooses the button. Clearing raises no vbClick, and a button already
// clear is left alone.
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
        // Without a QButtonGroup the rule comes from the button's own auto-exclusive setting among
        // its siblings, so that is lifted instead.
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
    }
}

int OptionButton::pushLikeTextWidth() const {
    return width() - 2 * kPushLikePadding;
}

// Fills lines greedily and puts nothing between words, so any space must be part of a word. With
// width 100 and words 60, 30 and 20 wide, the first two share a line (90) and the third starts the
// next.
QString wordLines(const QStringList &words, const QFontMetrics &metrics, int width) {
    QStringList lines;
    QString line;
    bool open = false; // a line has begun (it may still be empty)
    for (const QString &word : words) {
        if (word == QLatin1String("\n")) {
            lines << line;
            line.clear();
            open = false;
            continue;
        }
        // The test for an empty line lets an overwide word take a line instead of leaving a blank
        // one before it.
        if (open && !line.isEmpty() && metrics.horizontalAdvance(line + word) > width) {
            lines << line;
            line.clear();
        }
        line += word;
        open = true;
    }
    // A closing "\n" adds no empty line at the end: "a", "\n" gives "a", while "a", "\n", "\n",
    // "b" keeps the blank line between.
    if (open)
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

void OptionButton::setDisplayText(const QString &display) {
    display_ = display;
    updateGeometry();
    update();
}

void OptionButton::setPushLike(bool on) {
    pushLike_ = on;
    updateGeometry();
    update();
}

int OptionButton::heightForWidth(int width) const {
    return pushLike_ ? pushLikeHeight(this, display_, width) : QRadioButton::heightForWidth(width);
}

QSize OptionButton::sizeHint() const {
    // Uses the width the button has at present, so the width must be set before the hint can give
    // the right height.
    if (pushLike_)
        return {width(), pushLikeHeight(this, display_, width())};
    if (display_.isEmpty())
        return QRadioButton::sizeHint();
    // The style works out the size from the laid-out text, so the room for the round indicator is
    // included.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = display_;
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, display_);
    return style()->sizeFromContents(QStyle::CT_RadioButton, &opt, text, this);
}

void OptionButton::paintEvent(QPaintEvent *event) {
    if (pushLike_) {
        paintPushLike(this, display_);
        return;
    }
    if (display_.isEmpty()) {
        QRadioButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Only the option's text is replaced; text() still returns the plain caption.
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
    // Also fires when code changes the position, but not when the same position is set again.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit vbClick(); });
}

void ComboList::setListIndex(int index) {
    // In an empty list only -1 is accepted.
    if (index < -1 || index >= count())
        raiseFailure(err::InvalidPropertyValue);
    setCurrentIndex(index);
}

HScrollBar::HScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent) {
    // A scroll bar of Qt's turns its keys round (→ lowers the value, as for
    // scrolled contents); this one sets a value: → and ↑ raise it, ← and ↓
    // lower it.
    setInvertedControls(false);
}

void HScrollBar::setVbValue(int v) {
    // Checked here because setValue() would silently move the value to the nearest end.
    if (v < minimum() || v > maximum())
        raiseFailure(err::InvalidPropertyValue);
    setValue(v);
}

SmallButton::SmallButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

// At least 24 pixels wide: a caption of 10 with margin 6 and frame 1 gives 22, so 24 is used. The
// height is that of an ordinary push button.
QSize SmallButton::sizeHint() const {
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int caption = fontMetrics().horizontalAdvance(text());
    return {std::max(caption + margin + 2 * frame + 4, 24), QPushButton::sizeHint().height()};
}

ColorButton::ColorButton(QWidget *parent) : QPushButton(parent) {}

QSize ColorButton::sizeHint() const {
    return {40, QPushButton::sizeHint().height()};
}

void ColorButton::setBackColor(int32_t c) {
    // All 32 bits are kept (a settings file may hold a system colour such as
    // 0x8000000F); the swatch shows the red, green and blue bytes.
    color_ = c;
    update();
}

// The swatch is painted after the button and 4 pixels inside it, so the bevel stays visible around
// the colour.
void ColorButton::paintEvent(QPaintEvent *event) {
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect().adjusted(4, 4, -4, -4), vbToQColor(color_));
}

} // namespace k73
