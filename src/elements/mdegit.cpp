#include "elements/mdegit.h"

#include "elements/ledlook.h"
#include "platform/resourcelib.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace k73 {

namespace {

constexpr int16_t kMaxKeta = 15;

// Keys of the saved layout, in the order they are saved.
const QString kBaseForeColor = QStringLiteral("BaseForeColor");
const QString kDegitForeColor = QStringLiteral("DegitForeColor");
const QString kFillZero = QStringLiteral("FillZero");
const QString kZeroMode = QStringLiteral("ZeroMode");
const QString kShift = QStringLiteral("Shift");
const QString kKeta = QStringLiteral("Keta");
const QString kDegitSize = QStringLiteral("DegitSize");
const QString kDegitStyle = QStringLiteral("DegitStyle");
const QString kValue = QStringLiteral("Value");
const QString kUserSet = QStringLiteral("UserSet");
const QString kBackColor = QStringLiteral("BackColor");

// The default value: the number 0.
bool isDefaultValue(const QVariant &v) {
    return isNumberValue(v) && v.toDouble() == 0;
}

// A saved number, cut to 16 bits the way the stored property is.
int16_t toInt16(const QVariant &v, int16_t fallback) {
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? static_cast<int16_t>(n) : fallback;
}

int32_t toInt32(const QVariant &v, int32_t fallback) {
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? static_cast<int32_t>(n) : fallback;
}

} // namespace

M_Degit::M_Degit(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The size a new element has before anything is set: four positions of
    // the default cell.
    const QSize cell = degitCellSize(0);
    resize(cell.width() * kDegitKeta, cell.height());
    surface_ = QImage(size(), QImage::Format_RGB32);

    // The spacing and bold flag follow the system, once for the element's life.
    pen_ = degitPenForOs(GetOsInfo());

    // One drawing with "0" while no position exists yet: this only lays down
    // the background.
    props_.keta = 0;
    props_.value = QStringLiteral("0");
    drawDegit();

    // Then the defaults, without drawing: the element shows its background
    // until the first drawing property is set.
    props_ = DegitProps();
}

void M_Degit::setBaseForeColor(int32_t New_BaseForeColor) {
    props_.baseForeColor = New_BaseForeColor;
    markChanged();
    drawDegit();
}

void M_Degit::setDegitForeColor(int32_t New_DegitForeColor) {
    props_.degitForeColor = New_DegitForeColor;
    markChanged();
    drawDegit();
}

void M_Degit::setFillZero(int16_t New_FillZero) {
    props_.fillZero = New_FillZero > props_.keta ? props_.keta : New_FillZero;
    markChanged();
}

void M_Degit::setZeroMode(int16_t New_ZeroMode) {
    props_.zeroMode = New_ZeroMode >= 4 ? int16_t(0) : New_ZeroMode;
    markChanged();
}

void M_Degit::setShift(int16_t New_Shift) {
    int v = New_Shift;
    if (v > props_.keta - 1)
        v = props_.keta - 1;
    if (v < 0)
        v = 0;
    props_.shift = static_cast<int16_t>(v);
    markChanged();
}

void M_Degit::setKeta(int16_t New_Keta) {
    props_.keta = (New_Keta < 1 || New_Keta > kMaxKeta) ? kDegitKeta : New_Keta;
    markChanged();
    resizeToCells();
    drawDegit();
}

void M_Degit::setDegitSize(int16_t New_DegitSize) {
    props_.degitSize = (New_DegitSize >= 1 && New_DegitSize <= 3) ? New_DegitSize : int16_t(0);
    markChanged();
    resizeToCells();
    drawDegit();
}

void M_Degit::setDegitStyle(int16_t New_DegitStyle) {
    props_.degitStyle = New_DegitStyle;
    markChanged();
    drawDegit();
}

void M_Degit::setValue(const QVariant &New_Value) {
    props_.value = New_Value;
    markChanged();
    drawDegit();
}

void M_Degit::setUserSet(bool New_UserSet) {
    userSet_ = New_UserSet;
    markChanged();
}

void M_Degit::setBackColor(int32_t New_BackColor) {
    props_.backColor = New_BackColor;
    markChanged();
    drawDegit();
}

void M_Degit::setFitWidth(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == props_.fitWidth)
        return;
    props_.fitWidth = pixels;
    resizeToCells();
    drawDegit();
}

int32_t M_Degit::ShowSetDlg() {
    int16_t zeroMode = props_.zeroMode;
    int16_t shift = props_.shift;
    int16_t fillZero = props_.fillZero;
    const int32_t result = Call_dlg100(this, props_.keta, zeroMode, shift, fillZero);
    // The dialog's values are taken as they are; the saved state is not marked.
    props_.zeroMode = zeroMode;
    props_.shift = shift;
    props_.fillZero = fillZero;
    drawDegit();
    return result;
}

void M_Degit::ResetDegit(bool lampTest) {
    const int16_t shift = props_.shift;
    const int16_t zeroMode = props_.zeroMode;
    const int16_t fillZero = props_.fillZero;
    setShift(0);
    setZeroMode(0);
    setFillZero(0);
    if (lampTest)
        setValue(QString(std::max<int>(0, props_.keta), QLatin1Char('8')));
    else
        setValue(QString());
    setShift(shift);
    setZeroMode(zeroMode);
    setFillZero(fillZero);
}

QVariantMap M_Degit::saveLayout() const {
    const DegitProps d;
    QVariantMap m;
    if (props_.baseForeColor != d.baseForeColor)
        m.insert(kBaseForeColor, props_.baseForeColor);
    if (props_.degitForeColor != d.degitForeColor)
        m.insert(kDegitForeColor, props_.degitForeColor);
    if (props_.fillZero != d.fillZero)
        m.insert(kFillZero, props_.fillZero);
    if (props_.zeroMode != d.zeroMode)
        m.insert(kZeroMode, props_.zeroMode);
    if (props_.shift != d.shift)
        m.insert(kShift, props_.shift);
    if (props_.keta != d.keta)
        m.insert(kKeta, props_.keta);
    if (props_.degitSize != d.degitSize)
        m.insert(kDegitSize, props_.degitSize);
    if (props_.degitStyle != d.degitStyle)
        m.insert(kDegitStyle, props_.degitStyle);
    if (!isDefaultValue(props_.value))
        m.insert(kValue, props_.value);
    if (!userSet_)
        m.insert(kUserSet, userSet_);
    if (props_.backColor != d.backColor)
        m.insert(kBackColor, props_.backColor);
    return m;
}

void M_Degit::restoreLayout(const QVariantMap &m) {
    const DegitProps d;
    props_.baseForeColor = toInt32(m.value(kBaseForeColor, d.baseForeColor), d.baseForeColor);
    props_.degitForeColor = toInt32(m.value(kDegitForeColor, d.degitForeColor), d.degitForeColor);
    props_.fillZero = toInt16(m.value(kFillZero, d.fillZero), d.fillZero);
    props_.zeroMode = toInt16(m.value(kZeroMode, d.zeroMode), d.zeroMode);
    props_.shift = toInt16(m.value(kShift, d.shift), d.shift);
    props_.keta = toInt16(m.value(kKeta, d.keta), d.keta);
    props_.degitSize = toInt16(m.value(kDegitSize, d.degitSize), d.degitSize);
    props_.degitStyle = toInt16(m.value(kDegitStyle, d.degitStyle), d.degitStyle);
    props_.value = m.value(kValue, d.value);
    userSet_ = m.value(kUserSet, true).toBool();
    const int32_t back = toInt32(m.value(kBackColor, d.backColor), d.backColor);
    if (back != props_.backColor) {
        // The surface takes its new background colour; nothing is drawn on it
        // (a drawing still due would have been covered by the fill).
        props_.backColor = back;
        drawingDue_ = false;
        surface_.fill(degitColor(back));
        update();
    }
}

void M_Degit::drawDegit() {
    // The surface has the window's size even while a hidden window's resize
    // event is still pending.
    fitSurface();
    // A drawing covers the whole surface, so of several drawings before the
    // next paint only the last one shows: it is made when the surface is next
    // painted or read, with the properties as they are now.
    due_ = props_;
    drawingDue_ = true;
    update();
}

void M_Degit::drawDue() const {
    if (!drawingDue_)
        return;
    drawingDue_ = false;
    k73::drawDegit(surface_, due_, pen_);
}

const QImage &M_Degit::surface() const {
    drawDue();
    return surface_;
}

void M_Degit::resizeToCells() {
    const QSize cell = degitCellSize(props_.degitSize);
    const int width = props_.fitWidth > 0 ? props_.fitWidth : cell.width() * std::max<int>(1, props_.keta);
    resize(width, cell.height());
    // A hidden widget gets its resize event only when shown; the surface
    // follows at once.
    fitSurface();
}

void M_Degit::fitSurface() {
    if (surface_.size() == size())
        return;
    drawDue(); // on the surface it was meant for
    // The retained image follows the window: what was drawn stays where it
    // is, new area shows the background.
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(degitColor(props_.backColor));
    {
        QPainter p(&grown);
        p.drawImage(0, 0, surface_);
    }
    surface_ = grown;
}

void M_Degit::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    if (const int z = ledZoom(p)) {
        // The LED look: drawn at the device's own pixels.
        p.scale(1.0 / z, 1.0 / z);
        p.drawImage(0, 0, ledSegmentsKept(surface(), props_, pen_, z));
        return;
    }
    p.drawImage(event->rect(), surface(), event->rect());
}

void M_Degit::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitSurface();
}

void M_Degit::mouseDoubleClickEvent(QMouseEvent *event) {
    QWidget::mouseDoubleClickEvent(event);
    emit DblClick();
}

} // namespace k73
