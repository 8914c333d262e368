#include "elements/degitrender.h"

#include <QColor>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace k73 {

DegitPen degitPenForOs(const QString &osName) {
    static const QRegularExpression nineX(QStringLiteral("\\bWindows\\s*(95|98|Me|ME)\\b"));
    static const QRegularExpression version4(QStringLiteral("\\bWindows\\s*NT\\s*4(\\.|\\b)"));
    if (nineX.match(osName).hasMatch() || version4.match(osName).hasMatch())
        return {1, false};
    return {0, true};
}

QSize degitCellSize(int16_t degitSize) {
    switch (degitSize) {
    case 1: return {17, 26};
    case 2: return {19, 29};
    case 3: return {11, 15};
    default: return {13, 20};
    }
}

int degitPointSize(int16_t degitSize) {
    switch (degitSize) {
    case 1: return 24;
    case 2: return 27;
    case 3: return 14;
    default: return 18;
    }
}

QString degitFaceName(int16_t degitStyle) {
    switch (degitStyle) {
    case 1: return QStringLiteral("M_DegitB");
    case 2: return QStringLiteral("M_DegitC");
    default: return QStringLiteral("M_DegitA");
    }
}

SegmentFont degitFont(const DegitProps &props, const DegitPen &pen) {
    SegmentFont font{&segmentFace(degitFaceName(props.degitStyle)), degitPointSize(props.degitSize),
                     pen.bold};
    // Positions sharing a width: the advance that lets Keta of them fit.
    if (props.fitWidth > 0 && props.keta > 0)
        font.advance = std::max(1, props.fitWidth / props.keta - pen.spacing);
    return font;
}

int degitPitch(const DegitProps &props, const DegitPen &pen) {
    return degitFont(props, pen).step() + pen.spacing;
}

int degitFirstPosition(const DegitProps &props, const DegitPen &pen, int surfaceWidth) {
    // Cells of DegitSize start at the left edge, as the element always
    // printed them; a shared width puts what it cannot divide evenly at the
    // left, so that the unlit positions lie under the right-aligned value.
    if (props.fitWidth <= 0)
        return 0;
    return surfaceWidth - std::max<int>(0, props.keta) * degitPitch(props, pen);
}

QColor degitColor(int32_t bgr) {
    const auto u = static_cast<uint32_t>(bgr);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

bool isNumberValue(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

bool readsAsNumber(const QString &text, double *number) {
    static const QRegularExpression re(
        QStringLiteral("^[ \\t]*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)[ \\t]*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const double d = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    if (number)
        *number = d;
    return true;
}

namespace {

bool isFloating(const QVariant &v) {
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

QString doubleText(double d) {
    if (d == 0)
        return QStringLiteral("0"); // also for -0
    if (std::abs(d) < 1e15 && d == std::trunc(d))
        return QString::number(d, 'f', 0);
    return QString::number(d, 'g', 15);
}

// The numeric value of a number or of a text that reads as a number.
bool numericValue(const QVariant &v, double *out) {
    if (isNumberValue(v)) {
        *out = v.toDouble();
        return true;
    }
    if (v.typeId() == QMetaType::QString)
        return readsAsNumber(v.toString(), out);
    return false;
}

bool isValueEqual(const QVariant &v, double n) {
    double d = 0;
    return numericValue(v, &d) && d == n;
}

// Empty: the empty text (an unset variant counts as one); a number never is.
bool isEmptyText(const QVariant &v) {
    if (!v.isValid())
        return true;
    return !isNumberValue(v) && v.toString().isEmpty();
}

// Zero fill: the number rounded to a whole one (halves away from zero), its
// digits padded on the left with zeros to at least digits places.
QString zeroFilled(const QVariant &v, int digits) {
    bool negative = false;
    QString magnitude;
    if (isNumberValue(v) && !isFloating(v)) {
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
            magnitude = QString::number(v.toULongLong());
        } else {
            const qlonglong n = v.toLongLong();
            negative = n < 0;
            // The magnitude through unsigned arithmetic, so that the lowest
            // value does not overflow.
            const auto mag =
                negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
            magnitude = QString::number(mag);
        }
    } else {
        double d = 0;
        numericValue(v, &d);
        d = std::round(d);
        negative = d < 0;
        magnitude = QString::number(std::abs(d), 'f', 0);
    }
    if (magnitude.size() < digits)
        magnitude.prepend(QString(digits - magnitude.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + magnitude : magnitude;
}

} // namespace

QString degitValueText(const QVariant &v) {
    if (!v.isValid())
        return {};
    if (isFloating(v))
        return doubleText(v.toDouble());
    return v.toString();
}

QString degitFormattedText(const DegitProps &props) {
    QVariant v = props.value;
    // The zero rule.
    switch (props.zeroMode) {
    case 0:
        if (isValueEqual(v, 0) || isEmptyText(v))
            v = QString();
        break;
    case 1:
        if (isValueEqual(v, 0) || isEmptyText(v))
            v = 0;
        break;
    case 2:
        if (isValueEqual(v, -1))
            v = 0;
        else if (isValueEqual(v, 0))
            v = QString();
        break;
    case 3:
        if (isValueEqual(v, -1) || isValueEqual(v, 0) || isEmptyText(v))
            v = 0;
        break;
    default: break;
    }
    // Zero fill, for numbers and texts that read as numbers. A negative width
    // (only a saved layout or the settings dialog can give one) fills nothing.
    double ignored = 0;
    QString text;
    if (props.fillZero > 0 && numericValue(v, &ignored))
        text = zeroFilled(v, props.fillZero);
    else
        text = degitValueText(v);
    // Shift: blanks after the value move it left.
    if (props.shift > 0)
        text.append(QString(props.shift, QLatin1Char(' ')));
    return text;
}

QString degitLitText(const DegitProps &props) {
    const QString text = degitFormattedText(props);
    const int keta = std::max<int>(0, props.keta);
    return text.size() <= keta ? text : text.right(keta);
}

void drawDegit(QImage &surface, const DegitProps &props, const DegitPen &pen) {
    // Everything goes onto the background of the whole surface.
    surface.fill(degitColor(props.backColor));
    if (surface.isNull())
        return;
    const SegmentFont font = degitFont(props, pen);
    const int keta = std::max<int>(0, props.keta);
    const QString lit = degitLitText(props);
    const int w = segmentTextWidth(font, lit, pen.spacing);

    QPainter p(&surface);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The print position's top is one pixel above the top edge.
    drawSegmentText(p, font, QPointF(degitFirstPosition(props, pen, surface.width()), -1),
                    QString(keta, QLatin1Char('8')), pen.spacing, degitColor(props.baseForeColor));
    drawSegmentText(p, font, QPointF(surface.width() - w, -1), lit, pen.spacing,
                    degitColor(props.degitForeColor));
}

QPointF degitSegmentCentre(const DegitProps &props, const DegitPen &pen, int pos, SegmentBit seg) {
    const SegmentFont font = degitFont(props, pen);
    // The surface of such an element is fitWidth wide, or Keta cells.
    const int width = props.fitWidth > 0 ? props.fitWidth : 0;
    const double x = degitFirstPosition(props, pen, width) + pos * degitPitch(props, pen);
    return font.face->segmentCentre(QPointF(x, -1), font.pointSize, font.bold, font.advance, seg);
}

} // namespace k73
