#include "board/builtinpanel.h"

#include "board/boardgeometry.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QResource>
#include <QString>

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace k73 {

namespace {

// Colours of the face.
const QColor kFrame(190, 202, 188);       // moulded light grey-green bezel
const QColor kFrameLight(214, 224, 212);  // its lit outer edge
const QColor kFrameShade(150, 162, 148);  // its shaded outer edge
const QColor kFrameGroove(120, 132, 118); // the seam where the face sits in
const QColor kFace(0, 0, 0);              // the black face
const QColor kLine(255, 255, 255);        // printed grid lines and captions
const QColor kDigitWindow(34, 34, 34);    // dark window of a fare display
const QColor kDigitUnlit(54, 54, 54);     // its unlit segments
const QColor kNameBezel(72, 72, 72);      // grey bar around the stop-name display
const QColor kNameWindow(128, 128, 128);  // the stop-name display's own area

// The black face inside the bezel (its bottom on the standard board; a
// larger model's is lower by its extra height).
constexpr int kFaceLeft = 5, kFaceTop = 5, kFaceRight = 511, kFaceBottom = 234;
constexpr int kFaceRadius = 9;

constexpr int kDisplayWidth = kFareDisplaySize.width(), kDisplayHeight = kFareDisplaySize.height();
constexpr int kDigitCellWidth = 19;

// Grid lines are two pixels wide; each value is the left (or top) pixel.
// Vertical: the header column's left edge, then the edges of the six columns.
constexpr std::array<int, 8> kGridColumns = {75, 121, 183, 246, 309, 371, 434, 496};
// Horizontal: the top of the first row of cells (over the ticket-number
// strip); each row's cells are one row pitch tall, and a line closes the
// grid under the last row. The label of a lower-row cell starts on its top
// line; the top pixels of a label hold no text.
constexpr int kGridTop = 18;
constexpr int kLineWidth = 2;
// Header column: "整理券" over "運賃"; it runs down beside the stop-name bar
// (on a larger model as much further as the grid does).
constexpr int kHeaderSeparator = 38; // line between "整理券" and "運賃"
constexpr int kHeaderBottom = 216;

// What depends on the model.
struct PanelLayout {
    explicit PanelLayout(const BoardModel &model)
        : size(builtinPanelSize(model)), extra(boardExtraHeight(model)), rows(model.rows()) {
        for (int r = 0; r <= rows; ++r)
            gridRows.push_back(kGridTop + r * kBoardRowPitch);
    }
    QSize size;
    int extra;
    int rows;
    std::vector<int> gridRows; // top of each row, then the bottom line
    int faceBottom() const { return kFaceBottom + extra; }
    int headerBottom() const { return kHeaderBottom + extra; }
};

// Stop-name display: the element at (34, 23), 35 × 192, sits in a grey bar.
constexpr int kNameLeft = 34, kNameTop = 23, kNameWidth = 35, kNameHeight = 192;
constexpr int kNameBezelWidth = 3;

QString gothicFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("IPAPGothic") : families.first();
    }();
    return family;
}

QFont gothic(int pixelSize) {
    QFont font(gothicFamily());
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void fillRect(QPainter &p, int left, int top, int right, int bottom, const QColor &colour) {
    p.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), colour);
}

// One character of vertical writing, centred in its cell. Brackets and the
// long vowel mark turn a quarter clockwise, as vertical print sets them.
void drawVerticalChar(QPainter &p, const QRectF &cell, const QString &ch) {
    static const QString turned = QStringLiteral("（）「」ー〜");
    if (ch.size() == 1 && turned.contains(ch)) {
        p.save();
        p.translate(cell.center());
        p.rotate(90);
        p.drawText(QRectF(-cell.height() / 2, -cell.width() / 2, cell.height(), cell.width()),
                   Qt::AlignCenter, ch);
        p.restore();
        return;
    }
    p.drawText(cell, Qt::AlignCenter, ch);
}

// A column of vertical writing from (centre x, top); cells are pitch pixels
// tall. Two half-width digits share one cell (tate-chu-yoko).
void drawVerticalText(QPainter &p, qreal centreX, qreal top, qreal pitch, const QStringList &cells) {
    const qreal width = pitch * 1.4;
    qreal y = top;
    for (const QString &ch : cells) {
        drawVerticalChar(p, QRectF(centreX - width / 2, y, width, pitch), ch);
        y += pitch;
    }
}

QStringList cellsOf(const QString &text) {
    QStringList cells;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].isDigit() && text[i].unicode() < 0x80 && i + 1 < text.size() && text[i + 1].isDigit() &&
            text[i + 1].unicode() < 0x80) {
            cells << text.mid(i, 2);
            ++i;
        } else {
            cells << QString(text[i]);
        }
    }
    return cells;
}

// One unlit seven-segment digit in a 19 × 29 cell at (x, y).
void drawUnlitDigit(QPainter &p, int x, int y) {
    // Segment box of the "8": left 4, right 15, top 3, bottom 26; strokes 3 wide.
    const qreal l = x + 4, r = x + 15, t = y + 3, b = y + 26, m = (t + b) / 2;
    const qreal w = 3, h = w / 2, gap = 0.5;
    auto horizontal = [&](qreal cy) {
        QPolygonF seg;
        seg << QPointF(l + gap, cy) << QPointF(l + h + gap, cy - h) << QPointF(r - h - gap, cy - h)
            << QPointF(r - gap, cy) << QPointF(r - h - gap, cy + h) << QPointF(l + h + gap, cy + h);
        p.drawPolygon(seg);
    };
    auto vertical = [&](qreal cx, qreal y0, qreal y1) {
        QPolygonF seg;
        seg << QPointF(cx, y0 + gap) << QPointF(cx + h, y0 + h + gap) << QPointF(cx + h, y1 - h - gap)
            << QPointF(cx, y1 - gap) << QPointF(cx - h, y1 - h - gap) << QPointF(cx - h, y0 + h + gap);
        p.drawPolygon(seg);
    };
    horizontal(t + h);
    horizontal(m);
    horizontal(b - h);
    vertical(l + h, t + h, m);
    vertical(r - h, t + h, m);
    vertical(l + h, m, b - h);
    vertical(r - h, m, b - h);
}

void drawFrame(QPainter &p, const PanelLayout &layout) {
    const int w = layout.size.width(), h = layout.size.height();
    p.fillRect(0, 0, w, h, kFrame);
    fillRect(p, 0, 0, w - 1, 0, kFrameLight);
    fillRect(p, 0, 0, 0, h - 1, kFrameLight);
    fillRect(p, 1, h - 1, w - 1, h - 1, kFrameShade);
    fillRect(p, w - 1, 1, w - 1, h - 1, kFrameShade);

    const QRectF face(kFaceLeft, kFaceTop, kFaceRight - kFaceLeft + 1, layout.faceBottom() - kFaceTop + 1);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kFrameGroove, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(face.adjusted(-0.5, -0.5, 0.5, 0.5), kFaceRadius + 0.5, kFaceRadius + 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kFace);
    p.drawRoundedRect(face, kFaceRadius, kFaceRadius);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void drawStopNameArea(QPainter &p) {
    const int b = kNameBezelWidth;
    fillRect(p, kNameLeft - b, kNameTop - b, kNameLeft + kNameWidth - 1 + b, kNameTop + kNameHeight - 1 + b,
             kNameBezel);
    fillRect(p, kNameLeft, kNameTop, kNameLeft + kNameWidth - 1, kNameTop + kNameHeight - 1, kNameWindow);

    p.setPen(kLine);
    p.setFont(gothic(18));
    const qreal centreX = (kFaceLeft + kNameLeft - b) / 2.0 + 0.5;
    drawVerticalText(p, centreX, kNameTop - 2, 20, {QStringLiteral("次"), QStringLiteral("は")});
}

void drawGrid(QPainter &p, const PanelLayout &layout) {
    const std::vector<int> &rows = layout.gridRows;
    const int gridLeft = kGridColumns[1];
    const int gridRight = kGridColumns.back() + kLineWidth - 1;
    const int headerLeft = kGridColumns[0];
    const int headerBottom = layout.headerBottom();
    for (int row : rows)
        fillRect(p, gridLeft, row, gridRight, row + kLineWidth - 1, kLine);
    for (std::size_t i = 1; i < kGridColumns.size(); ++i)
        fillRect(p, kGridColumns[i], rows.front(), kGridColumns[i] + kLineWidth - 1,
                 rows.back() + kLineWidth - 1, kLine);

    // Header column, from the top line down beside the stop-name bar.
    fillRect(p, headerLeft, rows.front(), gridLeft, rows.front() + kLineWidth - 1, kLine);
    fillRect(p, headerLeft, kHeaderSeparator, gridLeft, kHeaderSeparator + kLineWidth - 1, kLine);
    fillRect(p, headerLeft, headerBottom, gridLeft + kLineWidth - 1, headerBottom + kLineWidth - 1, kLine);
    fillRect(p, headerLeft, rows.front(), headerLeft + kLineWidth - 1, headerBottom + kLineWidth - 1, kLine);
    fillRect(p, gridLeft, rows.front(), gridLeft + kLineWidth - 1, headerBottom + kLineWidth - 1, kLine);
}

void drawDigitWindows(QPainter &p, const PanelLayout &layout) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (int d = 1; d <= layout.rows * BoardModel::kColumns; ++d) {
        const QRect at = fareDisplayRect(d);
        const int left = at.left(), top = at.top();
        fillRect(p, left, top, left + kDisplayWidth - 1, top + kDisplayHeight - 1, kDigitWindow);
        p.setBrush(kDigitUnlit);
        for (int cell = 0; cell < kDisplayWidth / kDigitCellWidth; ++cell)
            drawUnlitDigit(p, left + cell * kDigitCellWidth, top);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

void drawCaptions(QPainter &p, const PanelLayout &layout) {
    const int innerLeft = kGridColumns[0] + kLineWidth;
    const int innerRight = kGridColumns[1] - 1;
    const qreal centreX = (innerLeft + innerRight + 1) / 2.0;
    p.setPen(kLine);

    p.setFont(gothic(13));
    const int headerTop = kGridTop + kLineWidth;
    p.drawText(QRectF(innerLeft, headerTop, innerRight - innerLeft + 1, kHeaderSeparator - headerTop),
               Qt::AlignCenter, QStringLiteral("整理券"));

    p.setFont(gothic(30));
    drawVerticalText(p, centreX, fareDisplayRect(1).top() + 5, 34,
                     {QStringLiteral("運"), QStringLiteral("賃")});

    // Child fares: half of the adult fare, fractions of 10 yen rounded up.
    // Three columns, read from right to left.
    p.setFont(gothic(12));
    const qreal pitch = 15, top = layout.gridRows.back() + 8, spacing = 14;
    drawVerticalText(p, centreX + spacing, top, pitch, cellsOf(QStringLiteral("（小児半額")));
    drawVerticalText(p, centreX, top + pitch, pitch, cellsOf(QStringLiteral("10円未満")));
    drawVerticalText(p, centreX - spacing, top + pitch, pitch, cellsOf(QStringLiteral("切上げ）")));
}

} // namespace

QSize builtinPanelSize(const BoardModel &model) {
    return QSize(kBuiltinPanelWidth, kBuiltinPanelHeight + boardExtraHeight(model));
}

QImage paintBuiltinPanel(const BoardModel &model) {
    const PanelLayout layout(model);
    QImage image(layout.size, QImage::Format_RGB32);
    QPainter p(&image);
    drawFrame(p, layout);
    drawStopNameArea(p);
    drawGrid(p, layout);
    drawDigitWindows(p, layout);
    drawCaptions(p, layout);
    p.end();
    return image;
}

QByteArray storedBuiltinPanelPixels() {
    const QResource stored(QStringLiteral(":/k73/builtin-panel.rgb32"));
    return stored.isValid() ? stored.uncompressedData() : QByteArray();
}

QImage drawBuiltinPanel(const BoardModel &model) {
    // Once per run and model: the board and its three backlight pictures
    // share it. The larger models are painted on first use.
    if (!model.standard()) {
        static std::map<int, QImage> painted;
        QImage &image = painted[model.displays];
        if (image.isNull())
            image = paintBuiltinPanel(model);
        return image;
    }
    // The program stores the standard board's picture painted at build time
    // (see CMakeLists.txt).
    static const QImage drawn = [] {
        const QByteArray stored = storedBuiltinPanelPixels();
        QImage image(kBuiltinPanelWidth, kBuiltinPanelHeight, QImage::Format_RGB32);
        if (stored.size() != image.sizeInBytes())
            return paintBuiltinPanel();
        std::memcpy(image.bits(), stored.constData(), static_cast<size_t>(stored.size()));
        return image;
    }();
    return drawn;
}

} // namespace k73
