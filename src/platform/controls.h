#pragma once
// Controls with the value semantics the program's windows rely on:
//  - a check box's Value is 0 (clear), 1 (checked) or 2 (grey); every change of
//    it, by the operator or by code, raises vbClick exactly once, and setting
//    the value it already holds raises nothing;
//  - an option button's Value is -1 (chosen) or 0; setting -1 chooses it and
//    clears the others of its group, setting 0 only clears it (so a group can
//    have no button chosen); becoming chosen raises vbClick;
//  - a list's ListIndex is -1 (nothing) or a 0-based position; a position
//    outside the list is refused with failure 380;
//  - a scroll bar's Value outside its range is refused with failure 380;
//  - a colour button shows the 0x00BBGGRR colour it holds.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <cstdint>

namespace k73 {

QColor vbToQColor(int32_t vb);
int32_t qColorToVb(const QColor &c);

// Check boxes and option buttons drawn as push buttons (sunken while chosen)
// show their caption centred, wrapped to the button's width, or as display
// lines given for it; the focus frame lies inside the bevel.
void paintPushLike(QAbstractButton *button, const QString &display);
// The height a push-like button of this width needs for its caption.
int pushLikeHeight(const QAbstractButton *button, const QString &display, int width);

class CheckBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit CheckBox(const QString &caption, QWidget *parent = nullptr);
    int16_t value() const;
    void setValue(int16_t v); // throws Failure(380) for values other than 0..2
    void setPushLike(bool on);
    QSize sizeHint() const override;
  signals:
    void vbClick();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    int16_t last_ = 0;
    bool pushLike_ = false;
};

class OptionButton : public QRadioButton {
    Q_OBJECT
  public:
    explicit OptionButton(const QString &caption, QWidget *parent = nullptr);
    int16_t value() const { return isChecked() ? -1 : 0; }
    void setValue(int16_t v);
    // Shows the caption laid out differently (with line breaks) while text()
    // stays the caption itself.
    void setDisplayText(const QString &display);
    const QString &displayText() const { return display_; }
    // Drawn as a push button of a fixed width (the options' page buttons).
    void setPushLike(bool on);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return pushLike_; }
    int heightForWidth(int width) const override;
    // The width a push-like button's caption lines have inside its bevel.
    int pushLikeTextWidth() const;
  signals:
    void vbClick();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString display_;
    bool pushLike_ = false;
};

// Words laid out in lines of at most width pixels in metrics: each line takes
// the words that fit; an entry "\n" always starts a new line. A word wider
// than width stands alone on its line. The lines are joined with '\n'.
QString wordLines(const QStringList &words, const QFontMetrics &metrics, int width);

// A push button whose caption may be shown with line breaks while text()
// stays the caption itself.
class PushButton : public QPushButton {
    Q_OBJECT
  public:
    PushButton(const QString &caption, const QString &display, QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString display_;
};

class ComboList : public QComboBox {
    Q_OBJECT
  public:
    explicit ComboList(QWidget *parent = nullptr);
    int listIndex() const { return currentIndex(); }
    void setListIndex(int index); // throws Failure(380) outside -1..count-1
  signals:
    void vbClick();
};

class HScrollBar : public QScrollBar {
    Q_OBJECT
  public:
    explicit HScrollBar(QWidget *parent = nullptr);
    void setVbValue(int v); // throws Failure(380) outside the range
};

// A push button as small as its caption ("...", "×"): the style's usual
// minimum width for text buttons does not apply.
class SmallButton : public QPushButton {
    Q_OBJECT
  public:
    explicit SmallButton(const QString &caption, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class ColorButton : public QPushButton {
    Q_OBJECT
  public:
    explicit ColorButton(QWidget *parent = nullptr);
    int32_t backColor() const { return color_; }
    void setBackColor(int32_t c);
    // A colour swatch of 40 pixels at the height of a text button.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    int32_t color_ = 0xC0C0C0;
};

} // namespace k73
