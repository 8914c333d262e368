#pragma once
// Reading a drawn digit element back from its pixels: for every digit
// position, which of the seven segments show the lit colour, and the
// character they make. Shared by the digit tests and the board pictures.

#include "elements/degitrender.h"
#include "elements/segmentfaces.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace k73::test {

enum class Px { Lit, Unlit, Back };

// Which of the three colours a pixel shows. Antialiased pixels are a mix of
// a segment colour and the background, so each candidate is fitted as
// back + a * (colour - back) and the one with the smaller remainder wins.
inline Px classify(QRgb px, const QColor &lit, const QColor &unlit, const QColor &back) {
    struct Fit {
        double alpha;
        double residual;
    };
    auto fit = [&](const QColor &c) {
        const double d[3] = {double(c.red() - back.red()), double(c.green() - back.green()),
                             double(c.blue() - back.blue())};
        const double q[3] = {double(qRed(px) - back.red()), double(qGreen(px) - back.green()),
                             double(qBlue(px) - back.blue())};
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        double a = dd > 0 ? (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / dd : 0;
        a = std::clamp(a, 0.0, 1.0);
        double r = 0;
        for (int i = 0; i < 3; ++i)
            r += (q[i] - a * d[i]) * (q[i] - a * d[i]);
        return Fit{a, r};
    };
    const Fit l = fit(lit);
    const Fit u = fit(unlit);
    if (l.alpha >= 0.5 && l.residual <= u.residual)
        return Px::Lit;
    if (u.alpha >= 0.5)
        return Px::Unlit;
    return Px::Back;
}

// What a drawing shows: per position the lit segments and the character they
// read as; unlitOk tells whether every segment that is not lit shows the
// unlit colour (the dim "8" under the value).
struct Reading {
    QString text;
    QList<uint8_t> masks;
    bool unlitOk = true;
};

inline Reading readDisplay(const QImage &img, const DegitProps &p, const DegitPen &pen = {}) {
    Reading r;
    const QColor lit = degitColor(p.degitForeColor);
    const QColor unlit = degitColor(p.baseForeColor);
    const QColor back = degitColor(p.backColor);
    for (int pos = 0; pos < p.keta; ++pos) {
        uint8_t mask = 0;
        for (int s = 0; s < kSevenSegments; ++s) {
            const auto seg = SegmentBit(1 << s);
            const QPointF c = degitSegmentCentre(p, pen, pos, seg);
            const QPoint at(int(std::floor(c.x())), int(std::floor(c.y())));
            if (!img.rect().contains(at)) {
                r.unlitOk = false;
                continue;
            }
            const Px k = classify(img.pixel(at), lit, unlit, back);
            if (k == Px::Lit)
                mask |= seg;
            else if (k != Px::Unlit)
                r.unlitOk = false;
        }
        r.masks << mask;
        r.text += characterFor(mask);
    }
    return r;
}

} // namespace k73::test
