#include "ticket/ticketrender.h"

#include "platform/sharedlibrary.h"
#include "ticket/ticketdate.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPen>
#include <QTextBoundaryFinder>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace k73 {

const char *const kZintSoname = K73_SONAME_ZINT;

namespace {

// zint is opened by the first barcode drawn (platform/sharedlibrary.h), not
// linked: a run that draws none never loads it.
#define K73_ZINT_FUNCTIONS(X) X(ZBarcode_Create) X(ZBarcode_Delete) X(ZBarcode_Encode_and_Buffer_Vector)
struct ZintLibrary {
    K73_ZINT_FUNCTIONS(K73_LIBRARY_FUNCTION)
};

const ZintLibrary *zintLibrary() {
    return openLibraryTable<ZintLibrary>(kZintSoname, [](SharedLibrary &so, ZintLibrary &t, bool &complete) {
        K73_ZINT_FUNCTIONS(K73_RESOLVE_FUNCTION)
    });
}

QString padded(int64_t value, int width) {
    const QString digits = QString::number(value < 0 ? -value : value).rightJustified(width, u'0');
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

struct SymbolDeleter {
    const ZintLibrary *zint;
    void operator()(zint_symbol *s) const { zint->ZBarcode_Delete(s); }
};

int zintSymbology(BarcodeSymbology s) {
    switch (s) {
    case BarcodeSymbology::Codabar: return BARCODE_CODABAR;
    case BarcodeSymbology::Itf: return BARCODE_C25INTER;
    case BarcodeSymbology::Code128: return BARCODE_CODE128;
    }
    return BARCODE_CODE128;
}

// The mark drawn where a barcode cannot be drawn truthfully (a code outside
// the declared ranges, data the symbology cannot carry, a box too narrow for
// the code and its clear space): the
// box framed and crossed, so that no reader takes it for a valid code.
void drawVoidMark(QPainter &p, const TicketItem &item) {
    p.setPen(QPen(item.color, 1));
    p.setBrush(Qt::NoBrush);
    const QRect box(item.x, item.y, item.w, item.h);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.bottomLeft(), box.topRight());
}

void drawBarcode(QPainter &p, const TicketDescription &desc, const TicketItem &item, const TicketValues &v) {
    bool outOfRange = false;
    const QString data = expandPattern(item.data, desc, item, v, &outOfRange);
    const std::vector<bool> modules = outOfRange ? std::vector<bool>{} : barcodeModules(item.symbology, data);
    const int count = static_cast<int>(modules.size());
    // A scanner finds a code by the clear space around it: at least
    // kTicketQuietModules modules stay clear on each side inside the box, so
    // that the ticket's frame or a neighbouring item never touches the bars.
    const int modulePx = count > 0 ? item.w / (count + 2 * kTicketQuietModules) : 0;
    // NW-7's wide bars are only twice its narrow ones: at one pixel a module
    // the difference is a single pixel, which readers do not resolve.
    const int leastPx = item.symbology == BarcodeSymbology::Codabar ? 2 : 1;
    if (modulePx < leastPx) {
        drawVoidMark(p, item);
        return;
    }
    const int left = item.x + (item.w - modulePx * count) / 2;
    for (int i = 0; i < count;) {
        if (!modules[static_cast<size_t>(i)]) {
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < count && modules[static_cast<size_t>(i + run)])
            ++run;
        p.fillRect(QRect(left + i * modulePx, item.y, run * modulePx, item.h), item.color);
        i += run;
    }
}

// Below this pixel size the font engine's bold (the outline widened every
// way) fills the gaps between the strokes of a kanji; such text is drawn
// bold by widening its strokes one pixel to the right instead, where that
// closes no gap.
constexpr int kSmallBoldPx = 14;
constexpr int kSmallestTextPx = 4;

QFont itemFont(const TicketItem &item, int pixelSize) {
    QFont font(item.font.isEmpty() ? defaultTicketFont() : item.font);
    font.setPixelSize(pixelSize);
    const bool smallBold = item.weight >= QFont::DemiBold && pixelSize < kSmallBoldPx;
    font.setWeight(smallBold ? QFont::Normal : static_cast<QFont::Weight>(item.weight));
    // Ticket printers print in one colour without grey edges; drawing the
    // same way also keeps the picture identical from run to run.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

int inkWidth(const QFontMetrics &fm, const QString &text) {
    return std::max(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1);
}

// The lines of text that fit a box of width × height: lines below the box
// left out (the first is always kept), each line cut after its last whole
// character (grapheme) that fits.
QStringList fittedLines(const QStringList &lines, const QFontMetrics &fm, int width, int height) {
    qsizetype count = 1;
    while (count < lines.size() && fm.height() + count * fm.lineSpacing() <= height)
        ++count;
    QStringList out;
    for (qsizetype i = 0; i < count; ++i) {
        const QString &line = lines.at(i);
        if (inkWidth(fm, line) <= width) {
            out << line;
            continue;
        }
        QTextBoundaryFinder chars(QTextBoundaryFinder::Grapheme, line);
        qsizetype kept = 0;
        for (qsizetype b = chars.toNextBoundary(); b > 0; b = chars.toNextBoundary()) {
            if (inkWidth(fm, line.left(b)) > width)
                break;
            kept = b;
        }
        out << line.left(kept);
    }
    return out;
}

bool linesFit(const QStringList &lines, const QFontMetrics &fm, int width, int height) {
    if (fm.height() + (lines.size() - 1) * fm.lineSpacing() > height)
        return false;
    return std::all_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return inkWidth(fm, line) <= width; });
}

// Small bold text: drawn regular into a mask, then every stroke widened by a
// pixel to the right unless that pixel is a one-pixel gap before the next
// stroke. No stroke grows up or down, so stacked strokes stay apart.
void drawSmallBold(QPainter &p, const TicketItem &item, const QFont &font, int flags, const QString &text) {
    QImage mask(item.w, item.h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::TextAntialiasing, false);
        m.setFont(font);
        m.setPen(Qt::black);
        // One pixel is kept free on the right for the widened last stroke.
        m.drawText(QRect(0, 0, std::max(1, item.w - 1), item.h), flags, text);
    }
    QImage bold(mask.size(), QImage::Format_ARGB32_Premultiplied);
    bold.fill(Qt::transparent);
    const QRgb ink = item.color.rgb();
    for (int y = 0; y < mask.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(bold.scanLine(y));
        auto on = [&](int x) { return x >= 0 && x < mask.width() && qAlpha(in[x]) != 0; };
        for (int x = 0; x < mask.width(); ++x)
            if (on(x) || (on(x - 1) && !on(x + 1)))
                out[x] = ink;
    }
    p.drawImage(item.x, item.y, bold);
}

void drawText(QPainter &p, const TicketDescription &desc, const TicketItem &item, const TicketValues &v) {
    int flags = 0;
    switch (item.align) {
    case HAlign::Left: flags |= Qt::AlignLeft; break;
    case HAlign::Center: flags |= Qt::AlignHCenter; break;
    case HAlign::Right: flags |= Qt::AlignRight; break;
    }
    switch (item.valign) {
    case VAlign::Top: flags |= Qt::AlignTop; break;
    case VAlign::Middle: flags |= Qt::AlignVCenter; break;
    case VAlign::Bottom: flags |= Qt::AlignBottom; break;
    }
    const QStringList lines = expandPattern(item.text, desc, item, v).split(u'\n');
    auto widthFor = [&](int size) {
        const bool smallBold = item.weight >= QFont::DemiBold && size < kSmallBoldPx;
        return smallBold ? item.w - 1 : item.w;
    };
    int size = item.size;
    if (item.fit == TextFit::Shrink)
        while (size > kSmallestTextPx &&
               !linesFit(lines, QFontMetrics(itemFont(item, size), p.device()), widthFor(size), item.h))
            --size;
    const QFont font = itemFont(item, size);
    const QString shown =
        fittedLines(lines, QFontMetrics(font, p.device()), widthFor(size), item.h).join(u'\n');
    if (item.weight >= QFont::DemiBold && size < kSmallBoldPx) {
        drawSmallBold(p, item, font, flags, shown);
        return;
    }
    p.setFont(font);
    p.setPen(item.color);
    p.drawText(QRect(item.x, item.y, item.w, item.h), flags, shown);
}

} // namespace

QString defaultTicketFont() {
    return QStringLiteral("IPAGothic");
}

QString expandPattern(const Pattern &pattern, const TicketDescription &desc, const TicketItem &item,
                      const TicketValues &values, bool *outOfRange) {
    QString out;
    bool bad = false;
    // The parts of the date and time come from the texts the host hands over,
    // whichever form the date takes; a text that is no date gives them empty.
    const QDate date = dateOfTicketText(values.date);
    const QTime time = timeOfTicketText(values.time);
    auto datePart = [&](bool valid, int value, int width) {
        return valid ? padded(value, width) : QString();
    };
    for (const PatternPart &part : pattern) {
        switch (part.field) {
        case PatternPart::Field::Literal: out += part.literal; break;
        case PatternPart::Field::Stop: out += values.stopName; break;
        case PatternPart::Field::Date: out += values.date; break;
        case PatternPart::Field::Time: out += values.time; break;
        case PatternPart::Field::Route: out += padded(values.route, part.width); break;
        case PatternPart::Field::Ticket: out += padded(values.seiriNo, part.width); break;
        case PatternPart::Field::Row: out += padded(values.row, part.width); break;
        case PatternPart::Field::Company:
            if (values.company >= 0 && values.company < desc.companies.size())
                out += desc.companies.at(values.company);
            break;
        case PatternPart::Field::RouteCode:
            if (values.route < 1 || values.route > desc.info.MaxRouteNo) {
                bad = true;
                break;
            }
            // Routes numbered through are coded as they are; otherwise the
            // route number is followed by the one-digit direction flag.
            out += padded(desc.info.BarcodeMode == 1 ? int64_t{values.route}
                                                     : int64_t{values.route} * 10 + item.direction,
                          part.width);
            break;
        case PatternPart::Field::StopCode:
            if (values.seiriNo < desc.info.StopRangeFrom || values.seiriNo > desc.info.StopRangeTo) {
                bad = true;
                break;
            }
            out += padded(values.seiriNo, part.width);
            break;
        case PatternPart::Field::Year: out += datePart(date.isValid(), date.year(), part.width); break;
        case PatternPart::Field::Month: out += datePart(date.isValid(), date.month(), part.width); break;
        case PatternPart::Field::Day: out += datePart(date.isValid(), date.day(), part.width); break;
        case PatternPart::Field::Era: out += japaneseEraYear(date).name; break;
        case PatternPart::Field::EraYear: {
            const JapaneseEraYear era = japaneseEraYear(date);
            out += datePart(era.year > 0, era.year, part.width);
            break;
        }
        case PatternPart::Field::Hour: out += datePart(time.isValid(), time.hour(), part.width); break;
        case PatternPart::Field::Minute: out += datePart(time.isValid(), time.minute(), part.width); break;
        case PatternPart::Field::Second: out += datePart(time.isValid(), time.second(), part.width); break;
        }
    }
    if (outOfRange)
        *outOfRange = bad;
    return out;
}

std::vector<bool> barcodeModules(BarcodeSymbology symbology, const QString &data, QString *reason) {
    const ZintLibrary *zint = zintLibrary();
    if (!zint) {
        if (reason)
            *reason =
                QStringLiteral("the barcode library %1 cannot be opened").arg(QLatin1String(kZintSoname));
        return {};
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> sym(zint->ZBarcode_Create(), SymbolDeleter{zint});
    if (!sym) {
        if (reason)
            *reason = QStringLiteral("out of memory");
        return {};
    }
    sym->symbology = zintSymbology(symbology);
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = 0;
    sym->whitespace_width = 0;
    sym->output_options = BARCODE_NO_QUIET_ZONES;
    const QByteArray bytes = data.toUtf8();
    if (bytes.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("no data");
        return {};
    }
    const int rc = zint->ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<int>(bytes.size()),
        0);
    if (rc >= ZINT_ERROR || !sym->vector || sym->width <= 0) {
        if (reason)
            *reason = QString::fromUtf8(sym->errtxt);
        return {};
    }
    // The vector picture spans the symbol's modules; its bars are rectangles
    // whose left edges and widths are whole multiples of one module.
    const double unit = static_cast<double>(sym->vector->width) / sym->width;
    std::vector<bool> modules(static_cast<size_t>(sym->width), false);
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next) {
        const int from = static_cast<int>(std::lround(r->x / unit));
        const int to = static_cast<int>(std::lround((r->x + r->width) / unit));
        for (int m = std::max(0, from); m < std::min(sym->width, to); ++m)
            modules[static_cast<size_t>(m)] = true;
    }
    return modules;
}

void renderTicket(const TicketDescription &desc, QPainter &painter, const TicketValues &values) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    for (const TicketItem &item : desc.items) {
        switch (item.kind) {
        case TicketItem::Kind::Text: drawText(painter, desc, item, values); break;
        case TicketItem::Kind::Line:
            painter.setPen(QPen(item.color, item.lineWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(item.x, item.y, item.x2, item.y2);
            break;
        case TicketItem::Kind::Rect:
            painter.fillRect(QRect(item.x, item.y, item.w, item.h), item.color);
            break;
        case TicketItem::Kind::Frame: {
            // The frame's lines lie inside its box.
            const int t = std::min({item.lineWidth, item.w, item.h});
            const QColor c = item.color;
            painter.fillRect(QRect(item.x, item.y, item.w, t), c);
            painter.fillRect(QRect(item.x, item.y + item.h - t, item.w, t), c);
            painter.fillRect(QRect(item.x, item.y, t, item.h), c);
            painter.fillRect(QRect(item.x + item.w - t, item.y, t, item.h), c);
            break;
        }
        case TicketItem::Kind::Barcode: drawBarcode(painter, desc, item, values); break;
        }
    }
    painter.restore();
}

} // namespace k73
