#include "elements/segmentfaces.h"

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace k73 {

namespace {

struct CharSegments {
    char16_t ch;
    uint8_t segments;
};

constexpr uint8_t A = SegA, B = SegB, C = SegC, D = SegD, E = SegE, F = SegF, G = SegG;

// Letters that only one case can show are mapped from both cases; the case
// the segments show comes first, so that reading a pattern back gives it.
constexpr std::array<CharSegments, 50> kCharTable{{
    {u'0', A | B | C | D | E | F},
    {u'1', B | C},
    {u'2', A | B | D | E | G},
    {u'3', A | B | C | D | G},
    {u'4', B | C | F | G},
    {u'5', A | C | D | F | G},
    {u'6', A | C | D | E | F | G},
    {u'7', A | B | C},
    {u'8', A | B | C | D | E | F | G},
    {u'9', A | B | C | D | F | G},
    {u'-', G},
    {u'_', D},
    {u'=', D | G},
    {u'\u00B0', A | B | F | G}, // degree sign
    {u'A', A | B | C | E | F | G},
    {u'a', A | B | C | E | F | G},
    {u'b', C | D | E | F | G},
    {u'B', C | D | E | F | G},
    {u'C', A | D | E | F},
    {u'c', D | E | G},
    {u'd', B | C | D | E | G},
    {u'D', B | C | D | E | G},
    {u'E', A | D | E | F | G},
    {u'e', A | D | E | F | G},
    {u'F', A | E | F | G},
    {u'f', A | E | F | G},
    {u'G', A | C | D | E | F},
    {u'g', A | C | D | E | F},
    {u'H', B | C | E | F | G},
    {u'h', C | E | F | G},
    {u'I', E | F},
    {u'i', E},
    {u'J', B | C | D | E},
    {u'j', B | C | D | E},
    {u'L', D | E | F},
    {u'l', D | E | F},
    {u'n', C | E | G},
    {u'N', C | E | G},
    {u'O', A | B | C | D | E | F},
    {u'o', C | D | E | G},
    {u'P', A | B | E | F | G},
    {u'p', A | B | E | F | G},
    {u'q', A | B | C | F | G},
    {u'Q', A | B | C | F | G},
    {u'r', E | G},
    {u'R', E | G},
    {u'S', A | C | D | F | G},
    {u's', A | C | D | F | G},
    {u't', D | E | F | G},
    {u'T', D | E | F | G},
}};

constexpr std::array<CharSegments, 7> kMoreChars{{
    {u'U', B | C | D | E | F},
    {u'u', C | D | E},
    {u'y', B | C | D | F | G},
    {u'Y', B | C | D | F | G},
    {u'Z', A | B | D | E | G},
    {u'z', A | B | D | E | G},
    {u' ', 0},
}};

// The drawing of one face; all lengths in pixels unless named a ratio.
struct FaceDesign {
    const char *name;
    double slant;      // horizontal shift per pixel of height (italic)
    double inkRatio;   // ink width (slant included) / advance
    double thickRatio; // segment thickness / glyph height
    double gapRatio;   // gap between neighbouring segments / thickness
    bool rounded;      // capsule segments instead of pointed ones
};

// Where the segments of one glyph lie: the stroke centre lines (left, right,
// top, middle, bottom), half the thickness, and the shear.
struct Skeleton {
    double xL, xR, yT, yM, yB;
    double r;
    double gap;
    QTransform shear;
    bool rounded;
};

class SevenSegmentFace final : public SegmentFace {
  public:
    explicit SevenSegmentFace(const FaceDesign &d) : d_(d) {}

    QString name() const override { return QString::fromLatin1(d_.name); }

    GlyphMetrics metrics(int pointSize, bool bold) const override {
        // Hand-fitted strikes for the element's four sizes (14, 18, 24, 27
        // points); other sizes are scaled. The bold strike is one pixel wider,
        // as a synthesised bold is.
        GlyphMetrics m;
        switch (pointSize) {
        case 14: m = {10, 2, 13}; break;
        case 18: m = {12, 2, 18}; break;
        case 24: m = {16, 2, 24}; break;
        case 27: m = {18, 2, 27}; break;
        default: {
            const int pt = std::clamp(pointSize, 4, 400);
            m = {int(std::lround(pt * 0.68)), int(std::lround(pt / 9.0)), pt};
            m.advance = std::max(m.advance, 3);
            break;
        }
        }
        if (bold)
            ++m.advance;
        return m;
    }

    void drawGlyph(QPainter &p, QPointF origin, int pointSize, bool bold, int advance, uint8_t segments,
                   const QColor &color) const override {
        if (segments == 0)
            return;
        const Skeleton s = skeleton(origin, pointSize, bold, advance);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (int i = 0; i < kSevenSegments; ++i) {
            if (segments & (1 << i))
                addSegment(path, s, i);
        }
        p.fillPath(s.shear.map(path), color);
    }

    QPointF segmentCentre(QPointF origin, int pointSize, bool bold, int advance,
                          SegmentBit segment) const override {
        const Skeleton s = skeleton(origin, pointSize, bold, advance);
        int i = 0;
        while (i < kSevenSegments - 1 && (1 << i) != segment)
            ++i;
        const auto [p0, p1] = ends(s, i);
        return s.shear.map((p0 + p1) / 2.0);
    }

  private:
    Skeleton skeleton(QPointF origin, int pointSize, bool bold, int advance) const {
        GlyphMetrics m = metrics(pointSize, bold);
        if (advance > 0 && advance < m.advance)
            m.advance = advance;
        const double h = m.height;
        // Whole-pixel thickness keeps the edges on pixel boundaries; the
        // regular weight is thinner and gives that up.
        double t = std::max(2.0, std::round(h * d_.thickRatio));
        if (!bold)
            t = std::max(1.5, t * 0.8);
        const int ink = std::max(3, int(std::lround(m.advance * d_.inkRatio)));
        const int lsb = (m.advance - ink) / 2;
        const double slantWidth = h * d_.slant;
        const double left = origin.x() + lsb;
        const double right = origin.x() + lsb + ink - slantWidth;
        const double top = origin.y() + m.top;
        const double bottom = top + h;
        Skeleton s;
        s.r = t / 2.0;
        s.gap = std::max(0.5, t * d_.gapRatio);
        s.xL = left + s.r;
        s.xR = std::max(s.xL + t, right - s.r);
        s.yT = top + s.r;
        s.yB = bottom - s.r;
        // The middle stroke starts on a whole pixel row, as near the centre
        // as it can be.
        s.yM = top + std::floor((h - t) / 2.0) + s.r;
        // x' = x + (bottom - y) * slant: the glyph leans right, its foot stays.
        s.shear = QTransform(1, 0, -d_.slant, 1, d_.slant * bottom, 0);
        s.rounded = d_.rounded;
        return s;
    }

    static std::pair<QPointF, QPointF> ends(const Skeleton &s, int i) {
        switch (i) {
        case 0: return {{s.xL, s.yT}, {s.xR, s.yT}};  // a
        case 1: return {{s.xR, s.yT}, {s.xR, s.yM}};  // b
        case 2: return {{s.xR, s.yM}, {s.xR, s.yB}};  // c
        case 3: return {{s.xL, s.yB}, {s.xR, s.yB}};  // d
        case 4: return {{s.xL, s.yM}, {s.xL, s.yB}};  // e
        case 5: return {{s.xL, s.yT}, {s.xL, s.yM}};  // f
        default: return {{s.xL, s.yM}, {s.xR, s.yM}}; // g
        }
    }

    static void addSegment(QPainterPath &path, const Skeleton &s, int i) {
        const auto [p0, p1] = ends(s, i);
        const double len = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
        if (len <= 0)
            return;
        const QPointF u = (p1 - p0) / len;
        const QPointF n(-u.y(), u.x());
        const double r = s.r;
        const QPointF a = p0 + u * s.gap;
        const QPointF b = p1 - u * s.gap;
        if (s.rounded) {
            // A capsule: the stroke between the gaps with half-round ends.
            // Segments are axis-parallel before the shear, so the stroke is
            // the box around its four corners.
            const QPointF c[4] = {a + n * r, a - n * r, b + n * r, b - n * r};
            double x0 = c[0].x(), x1 = c[0].x(), y0 = c[0].y(), y1 = c[0].y();
            for (const QPointF &q : c) {
                x0 = std::min(x0, q.x());
                x1 = std::max(x1, q.x());
                y0 = std::min(y0, q.y());
                y1 = std::max(y1, q.y());
            }
            const double rr = std::min({r, (x1 - x0) / 2.0, (y1 - y0) / 2.0});
            path.addRoundedRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), rr, rr);
            return;
        }
        // A pointed hexagon whose tips lie on the stroke centre line.
        QPolygonF poly;
        poly << a << a + u * r + n * r << b - u * r + n * r << b << b - u * r - n * r << a + u * r - n * r;
        path.addPolygon(poly);
        path.closeSubpath();
    }

    FaceDesign d_;
};

const SevenSegmentFace &faceA() {
    static const SevenSegmentFace f({"M_DegitA", 0.12, 0.80, 0.115, 0.22, false});
    return f;
}
const SevenSegmentFace &faceB() {
    static const SevenSegmentFace f({"M_DegitB", 0.0, 0.72, 0.115, 0.22, false});
    return f;
}
const SevenSegmentFace &faceC() {
    static const SevenSegmentFace f({"M_DegitC", 0.0, 0.56, 0.12, 0.25, true});
    return f;
}

} // namespace

SegmentFace::~SegmentFace() = default;

uint8_t segmentsFor(QChar c) {
    for (const auto &e : kCharTable) {
        if (e.ch == c.unicode())
            return e.segments;
    }
    for (const auto &e : kMoreChars) {
        if (e.ch == c.unicode())
            return e.segments;
    }
    return 0;
}

QChar characterFor(uint8_t segments) {
    if (segments == 0)
        return QLatin1Char(' ');
    // Digits first, so that "5" reads as 5 and not as S.
    for (const auto &e : kCharTable) {
        if (e.segments == segments)
            return QChar(e.ch);
    }
    for (const auto &e : kMoreChars) {
        if (e.segments == segments)
            return QChar(e.ch);
    }
    return QLatin1Char('?');
}

const SegmentFace &segmentFace(const QString &name) {
    if (name == QLatin1String("M_DegitB"))
        return faceB();
    if (name == QLatin1String("M_DegitC"))
        return faceC();
    return faceA();
}

int SegmentFont::step() const {
    if (!face)
        return 0;
    const int own = face->metrics(pointSize, bold).advance;
    return advance > 0 && advance < own ? advance : own;
}

int segmentTextWidth(const SegmentFont &font, const QString &text, int spacing) {
    if (!font.face)
        return 0;
    return int(text.size()) * (font.step() + spacing);
}

void drawSegmentText(QPainter &p, const SegmentFont &font, QPointF pos, const QString &text, int spacing,
                     const QColor &color) {
    if (!font.face)
        return;
    const double step = font.step() + spacing;
    const double limit = p.device() ? p.device()->width() : 1e9;
    double x = pos.x();
    for (const QChar c : text) {
        if (x >= limit)
            break;
        if (x + step > 0)
            font.face->drawGlyph(p, {x, pos.y()}, font.pointSize, font.bold, font.advance, segmentsFor(c),
                                 color);
        x += step;
    }
}

} // namespace k73
