#pragma once
// A ticket plug-in (".4SP") is a ticket description: a small UTF-8 JSON text
// that says what the ticket can print, the notes and company names it brings,
// and how the ticket is drawn. The program reads and draws it itself; nothing
// in the file is ever run. docs/ticket-plugins.md describes the format.
//
// This file holds the parsed form and the reader with its limits. Reading
// never throws: anything that is not a valid description gives std::nullopt
// and a reason.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace k73 {

// Limits of the reader. A description is a short text; anything larger is
// refused before it is parsed. Lengths of texts count characters (Unicode code
// points), so that a character outside the basic plane counts once.
inline constexpr qint64 kTicketMaxFileBytes = 64 * 1024;
inline constexpr int kTicketMaxItems = 200;
inline constexpr int kTicketMaxCompanies = 16;
inline constexpr int kTicketMaxBarcodes = 8;
inline constexpr int kTicketMaxNotesChars = 4000;
inline constexpr int kTicketMaxTextChars = 200;

// The symbologies the host can draw.
enum class BarcodeSymbology { Codabar, Itf, Code128 };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
// What happens to a text too large for its box: cut after the last character
// that fits, or drawn smaller until it fits (and cut only below the smallest
// size).
enum class TextFit { Cut, Shrink };

// What a plug-in can print: fourteen 32-bit integers, 56 bytes, no padding.
struct PlgInfo {
    int32_t InfoReserved = 0;
    int32_t PrevWidth = 0;  // twips
    int32_t PrevHeight = 0; // twips
    int32_t CanDate = 0;
    int32_t CanTime = 0;
    int32_t CanRouteNo = 0;
    int32_t CanStopName = 0;
    int32_t CanBarcode = 0;
    int32_t BarcodeCount = 0;
    int32_t MaxRouteNo = 0;
    int32_t BarcodeMode = 0; // 1: running number; otherwise route number plus direction flag
    int32_t StopRangeFrom = 0;
    int32_t StopRangeTo = 0;
    int32_t CorpCount = 0;
};
static_assert(sizeof(PlgInfo) == 56, "PlgInfo is fourteen 32-bit integers");

// A text or barcode pattern, split into literal text and placeholders.
struct PatternPart {
    enum class Field {
        Literal,
        Stop,
        Date,
        Time,
        Route,
        Ticket,
        Row,
        Company,
        RouteCode,
        StopCode,
        // Parts of the ticket's date and time.
        Year,
        Month,
        Day,
        Era,     // 令和, 平成 …
        EraYear, // the year within the era
        Hour,
        Minute,
        Second,
    };
    Field field = Field::Literal;
    QString literal; // for Literal
    int width = 0;   // numbers: pad with zeros to this many digits (0: as they are)
};
using Pattern = std::vector<PatternPart>;

// Splits a pattern. Placeholders are {name} or {name:N} (N = 1..9, zero padding
// of a number); "{{" and "}}" stand for braces. routeCode and stopCode are
// accepted only when barcodeFields is true.
std::optional<Pattern> parsePattern(const QString &text, bool barcodeFields, QString *reason = nullptr);

// One drawing item, in pixels of the preview pane (15 twips a pixel).
struct TicketItem {
    enum class Kind { Text, Line, Rect, Frame, Barcode };
    Kind kind = Kind::Text;
    int x = 0, y = 0, w = 0, h = 0; // box of text, rect, frame and barcode
    int x2 = 0, y2 = 0;             // line end (x, y is its start)
    int lineWidth = 1;              // line and frame
    QColor color = Qt::black;
    // text
    Pattern text;
    QString font;  // family; empty: the default ticket face
    int size = 12; // pixel size
    int weight = 400;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    TextFit fit = TextFit::Cut;
    // barcode
    BarcodeSymbology symbology = BarcodeSymbology::Code128;
    Pattern data;
    int direction = 0; // direction flag of the route code when the routes are not numbered through
};

struct TicketDescription {
    PlgInfo info; // CorpCount is the number of companies
    QString notes;
    QStringList companies;
    std::vector<TicketItem> items;
};

// A key given twice in one JSON object. A description is refused for it where
// it is chosen or checked; where the settings file names a description chosen
// before, the last of the two is taken, so that no ticket vanishes at start.
enum class DuplicateKeys { Refuse, LastWins };

// Parses the bytes of a description. On failure returns nullopt and, when
// reason is given, a one-line reason; a JSON error names its line and column
// (counted from 1, the column in characters).
std::optional<TicketDescription> parseTicketDescription(const QByteArray &bytes, QString *reason = nullptr,
                                                        DuplicateKeys duplicates = DuplicateKeys::LastWins);

// Reads and parses a description file, refusing missing, unreadable and
// oversized files.
std::optional<TicketDescription> loadTicketDescription(const QString &path, QString *reason = nullptr,
                                                       DuplicateKeys duplicates = DuplicateKeys::LastWins);

// The number of characters (code points) of a text.
qsizetype codePointCount(const QString &text);

} // namespace k73
