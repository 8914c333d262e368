/*
 * Draws the board's dots and digits as glowing lamps at a whole-number zoom. An element asks
 * ledZoom first, which answers 0 while the look is off, then calls ledDotsKept or ledSegmentsKept;
 * these hand back a stored picture or have ledDots or ledSegments make one. Dots are stamped from
 * one sprite per colour, digits combine two plain drawings with a blurred layer. The flag and both
 * stores are shared without a lock, so calls belong on one thread.
 */
#include "elements/ledlook.h"

#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace k73 {
namespace {

bool g_ledLook = false;

QRgb mix(QRgb from, QRgb to, double share) {
    auto one = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return qRgb(one(qRed(from), qRed(to)), one(qGreen(from), qGreen(to)), one(qBlue(from), qBlue(to)));
}

// One dot: its glow, then its round core, in a square sprite centred on the
// dot, drawn over the background.
QImage dotSprite(QRgb colour, int zoom) {
    // Just holds the glow of radius 1.5 zoom. Dots stand 2 zoom apart, so neighbouring glows
    // overlap while the cores keep a gap: at zoom 4 a core is 6.24 pixels wide in a pitch of 8.
    const int size = 3 * zoom;
    QImage sprite(size, size, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(size / 2.0, size / 2.0);
    QRadialGradient glow(centre, 1.5 * zoom);
    QColor c(colour);
    c.setAlpha(110);
    glow.setColorAt(0.0, c);
    c.setAlpha(0);
    glow.setColorAt(1.0, c);
    p.setBrush(glow);
    p.drawEllipse(centre, 1.5 * zoom, 1.5 * zoom);
    // The core: a bright middle going to the dot's own colour at its edge.
    QRadialGradient core(centre, 0.78 * zoom);
    core.setColorAt(0.0, QColor(mix(colour, qRgb(255, 255, 255), 0.35)));
    core.setColorAt(0.7, QColor(colour));
    core.setColorAt(1.0, QColor(mix(colour, qRgb(0, 0, 0), 0.25)));
    p.setBrush(core);
    p.drawEllipse(centre, 0.78 * zoom, 0.78 * zoom);
    return sprite;
}

// A box blur of radius r over an ARGB32 premultiplied picture, rows then
// columns, each a running sum.
QImage boxBlur(const QImage &src, int r) {
    QImage a = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    const int w = a.width(), h = a.height(), n = 2 * r + 1;
    // One line of length pixels, step apart, from in to out.
    auto line = [&](const QRgb *in, QRgb *out, int length, int step) {
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb px = in[i * step];
            sum[0] += sign * qRed(px);
            sum[1] += sign * qGreen(px);
            sum[2] += sign * qBlue(px);
            sum[3] += sign * qAlpha(px);
        };
        // Primes the window so that adding pixel i + r completes i - r to i + r. With r = 1 the
        // values 0, 9, 0 become 3, 3, 3. Pixels outside the line add nothing though the divisor
        // stays n, so light fades at the edges.
        for (int i = 0; i < r; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + r, 1);
            out[i * step] = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
            add(i - r, -1);
        }
    };
    const int stride = static_cast<int>(a.bytesPerLine() / 4);
    for (int y = 0; y < h; ++y)
        line(reinterpret_cast<const QRgb *>(a.constScanLine(y)), reinterpret_cast<QRgb *>(b.scanLine(y)), w,
             1);
    // The second pass needs separate input and output, because line still subtracts an input pixel
    // after the output at its place has been written. Taking bits also detaches a from src if they
    // share data.
    const QRgb *from = reinterpret_cast<const QRgb *>(b.constBits());
    QRgb *to = reinterpret_cast<QRgb *>(a.bits());
    for (int x = 0; x < w; ++x)
        line(from + x, to + x, h, stride);
    return a;
}

// Calls make only when the key is new. The reference holds until the store is cleared, which a
// later call with a new key may do, so use it at once. Up to 97 pictures are held, then all go
// together.
template <typename Key> const QImage &kept(std::map<Key, QImage> &store, const Key &key, auto make) {
    auto it = store.find(key);
    if (it != store.end())
        return it->second;
    // A handful of pictures change at each refresh; the old ones go.
    if (store.size() > 96)
        store.clear();
    return store.emplace(key, make()).first->second;
}

} // namespace

bool ledLook() {
    return g_ledLook;
}

void setLedLook(bool on) {
    g_ledLook = on;
}

int ledZoom(const QPainter &painter) {
    if (!g_ledLook)
        return 0;
    // Rounded from the horizontal scale: 1.5 gives 2 and turns the look on, 1.4 gives 1 and paints
    // plainly.
    const int z = static_cast<int>(std::lround(painter.deviceTransform().m11()));
    return z >= 2 ? z : 0;
}

QImage ledDots(const QImage &canvas, int zoom, QRgb back) {
    const QImage src = canvas.convertToFormat(QImage::Format_RGB32);
    QImage out(src.size() * zoom, QImage::Format_RGB32);
    out.fill(back);
    QPainter p(&out);
    std::map<QRgb, QImage> sprites;
    const QRgb plain = back & 0xFFFFFF;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = line[x] & 0xFFFFFF;
            if (c == plain)
                continue;
            auto it = sprites.find(c);
            if (it == sprites.end())
                it = sprites.emplace(c, dotSprite(c | 0xFF000000, zoom)).first;
            const int size = it->second.width();
            // Centres the sprite on the enlarged pixel: at zoom 4, size 12, x = 2 it starts at 8 +
            // 2 - 6 = 4. For x = 0 it starts at -4 and is clipped.
            p.drawImage(QPoint(x * zoom + zoom / 2 - size / 2, y * zoom + zoom / 2 - size / 2), it->second);
        }
    }
    return out;
}

QImage ledSegments(const DegitProps &props, const DegitPen &pen, QSize size, int zoom) {
    const QRgb back = degitColor(props.backColor).rgb();
    const QRgb unlit = degitColor(props.baseForeColor).rgb();
    // The face: the unlit "8" nearly as dark as the background.
    DegitProps dim = props;
    const QRgb dimmed = mix(back, unlit, 0.22);
    // Packs red in the lowest byte, the order of the colour properties, which is the reverse of
    // QRgb.
    dim.baseForeColor = qRed(dimmed) + 256 * qGreen(dimmed) + 65536 * qBlue(dimmed);
    QImage face(size, QImage::Format_RGB32);
    drawDegit(face, dim, pen);
    // The lit segments alone, for the bloom.
    DegitProps litOnly = props;
    // With the unlit segments in the background colour, whatever differs from the background below
    // is lit.
    litOnly.baseForeColor = props.backColor;
    QImage lit(size, QImage::Format_RGB32);
    drawDegit(lit, litOnly, pen);
    QImage glow(lit.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    for (int y = 0; y < lit.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(lit.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(glow.scanLine(y));
        for (int x = 0; x < lit.width(); ++x)
            if ((in[x] & 0xFFFFFF) != (back & 0xFFFFFF))
                out[x] = in[x] | 0xFF000000;
    }

    QImage out = face.scaled(size * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage bloom =
        boxBlur(glow.scaled(size * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation), std::max(1, zoom));
    QPainter p(&out);
    // Screen can only lighten, so the bloom never darkens the crisp segments beneath it.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    p.setOpacity(0.5);
    p.drawImage(0, 0, bloom);
    return out;
}

const QImage &ledDotsKept(const QImage &canvas, int zoom, QRgb back) {
    static std::map<std::tuple<qint64, int, QRgb>, QImage> store;
    return kept(store, std::tuple{canvas.cacheKey(), zoom, back},
                [&] { return ledDots(canvas, zoom, back); });
}

// Props and pen are not in the key: a change in them shows only once surface has been redrawn and
// so has a new cache key. Of surface only the key and size are used.
const QImage &ledSegmentsKept(const QImage &surface, const DegitProps &props, const DegitPen &pen, int zoom) {
    static std::map<std::pair<qint64, int>, QImage> store;
    return kept(store, std::pair{surface.cacheKey(), zoom},
                [&] { return ledSegments(props, pen, surface.size(), zoom); });
}

} // namespace k73
