#pragma once
// M_Degit: a row of seven-segment digits. Every position shows the dim "8"
// of its unlit segments; the value is printed over them in the lit colour,
// right-aligned. The element keeps its last drawing in a retained image and
// paints only that image; it redraws when a drawing property is set (the
// drawing itself is made when the image is next painted or read).

#include "elements/degitrender.h"

#include <QImage>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>

namespace k73 {

class M_Degit : public QWidget {
    Q_OBJECT
  public:
    explicit M_Degit(QWidget *parent = nullptr);

    // Unlit and lit colours (0x00BBGGRR); setting redraws.
    int32_t BaseForeColor() const { return props_.baseForeColor; }
    void setBaseForeColor(int32_t New_BaseForeColor);
    int32_t DegitForeColor() const { return props_.degitForeColor; }
    void setDegitForeColor(int32_t New_DegitForeColor);

    // Format settings; they take effect at the next redraw.
    int16_t FillZero() const { return props_.fillZero; }
    void setFillZero(int16_t New_FillZero);
    int16_t ZeroMode() const { return props_.zeroMode; }
    void setZeroMode(int16_t New_ZeroMode);
    int16_t Shift() const { return props_.shift; }
    void setShift(int16_t New_Shift);

    // Number of positions (1 to 15, others give 4) and cell size (0 to 3);
    // both resize the element and redraw.
    int16_t Keta() const { return props_.keta; }
    void setKeta(int16_t New_Keta);
    int16_t DegitSize() const { return props_.degitSize; }
    void setDegitSize(int16_t New_DegitSize);
    int16_t DegitStyle() const { return props_.degitStyle; }
    void setDegitStyle(int16_t New_DegitStyle);

    // Numbers as int, qlonglong or double, texts as QString; redraws.
    QVariant Value() const { return props_.value; }
    void setValue(const QVariant &New_Value);

    // Only stored: whether a double-click may open the settings dialog.
    bool UserSet() const { return userSet_; }
    void setUserSet(bool New_UserSet);

    int32_t BackColor() const { return props_.backColor; }
    void setBackColor(int32_t New_BackColor);

    // Not one of the saved properties: 0 (as built) makes the element Keta
    // cells of DegitSize wide; a width in pixels keeps it that wide whatever
    // Keta is, its positions sharing the width with narrower digits. Resizes
    // and redraws.
    int fitWidth() const { return props_.fitWidth; }
    void setFitWidth(int pixels);
    // The properties that decide the picture, as they are now.
    const DegitProps &props() const { return props_; }

    // The digit settings dialog for zero mode, shift and zero fill; returns
    // the dialog's result (1 = confirmed).
    int32_t ShowSetDlg();
    // Blanks the element, or lights every segment of every position.
    void ResetDegit(bool lampTest);

    // The properties that differ from the defaults, by name.
    QVariantMap saveLayout() const;
    // Takes the saved properties as they are (missing ones at their defaults):
    // no setter rules, no resize, no redraw.
    void restoreLayout(const QVariantMap &m);
    // Set by every setter: the saved properties no longer match the element.
    bool layoutChanged() const { return layoutChanged_; }

    // The retained drawing, exactly what is painted.
    const QImage &surface() const;
    // The rendering parameters fixed at creation.
    DegitPen pen() const { return pen_; }

  signals:
    void DblClick();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    void drawDegit();
    void drawDue() const;
    void resizeToCells();
    void fitSurface();
    void markChanged() { layoutChanged_ = true; }

    DegitProps props_;
    DegitPen pen_;
    bool userSet_ = true;
    bool layoutChanged_ = false;
    mutable QImage surface_;
    // The drawing made at the next paint or read of the surface.
    DegitProps due_;
    mutable bool drawingDue_ = false;
};

} // namespace k73
