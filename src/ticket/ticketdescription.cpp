/*
 * Turns the bytes of a ticket description into checked drawing data, or into nothing and one
 * reason. A file's bytes go through the same parser as bytes given directly: size, encoding and
 * JSON syntax come first, then doubled keys if asked for, then the fields one by one. The field
 * readers throw Refused at the first fault, and parseTicketDescription catches it and hands its
 * text to the caller. Patterns are split while the description is read, so a bad placeholder
 * refuses the description before anything is drawn.
 */
#include "ticket/ticketdescription.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace k73 {

namespace {

const QString kFormatName = QStringLiteral("K73 ticket description");
constexpr int kFormatVersion = 1;

// Coordinates may reach a little beyond the largest preview, so that an item
// can be cut by the ticket's edge on purpose.
constexpr int kMinCoord = -1000;
// The largest preview is 15000 twips, which is 1000 pixels at 15 twips a pixel. This is also the
// upper bound for box widths and heights.
constexpr int kMaxCoord = 2000;

// A failed check: the reason travels up as the exception's text and becomes
// the reader's answer. Only this file throws it, and only to itself.
struct Refused {
    // Carries its place with it, as in: draw[3]: missing field "x".
    QString reason;
};

// Marked noreturn so that choiceField may end in a call to it without returning a value.
[[noreturn]] void refuse(const QString &reason) {
    throw Refused{reason};
}

// Without this check a misspelt optional field would silently get its fallback. A new field must
// therefore be added to the caller's key list as well as read. Names are compared with case.
void allowOnly(const QJsonObject &obj, const QString &where, std::initializer_list<const char *> keys) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool known = false;
        for (const char *k : keys)
            known = known || it.key() == QLatin1String(k);
        if (!known)
            refuse(QStringLiteral("%1: unknown field \"%2\"").arg(where, it.key()));
    }
}

// Only an absent key counts as missing. A key given as null passes here and is refused by the
// caller's check of type or value.
QJsonValue required(const QJsonObject &obj, const QString &where, const char *key) {
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isUndefined())
        refuse(QStringLiteral("%1: missing field \"%2\"").arg(where, QLatin1String(key)));
    return v;
}

int toInt(const QJsonValue &v, const QString &where, const char *key, int lo, int hi) {
    // A value that is not a number becomes NaN. Whole numbers may be written as 12 or 12.0; 12.5
    // is refused.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || std::floor(d) != d)
        refuse(QStringLiteral("%1: \"%2\" must be a whole number").arg(where, QLatin1String(key)));
    // Compared as doubles, before the cast, because converting something like 1e12 to int is
    // undefined.
    if (d < lo || d > hi)
        refuse(
            QStringLiteral("%1: \"%2\" must lie in %3 to %4").arg(where, QLatin1String(key)).arg(lo).arg(hi));
    return static_cast<int>(d);
}

int intField(const QJsonObject &obj, const QString &where, const char *key, int lo, int hi) {
    return toInt(required(obj, where, key), where, key, lo, hi);
}

// The fallback stands in for an absent field only and is not checked against the range; a wrong
// value is refused, not replaced.
int intField(const QJsonObject &obj, const QString &where, const char *key, int lo, int hi, int fallback) {
    const QJsonValue v = obj.value(QLatin1String(key));
    return v.isUndefined() ? fallback : toInt(v, where, key, lo, hi);
}

// Capability flags: 0 or 1, true or false.
int32_t flagField(const QJsonObject &obj, const QString &where, const char *key) {
    const QJsonValue v = required(obj, where, key);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return toInt(v, where, key, 0, 1);
}

// An empty text that is present is kept as it is, not replaced by the fallback. With mustExist set
// the fallback is never reached. The length is counted in code points, before any placeholder is
// filled in.
QString stringField(const QJsonObject &obj, const QString &where, const char *key, int maxChars,
                    const QString &fallback, bool mustExist = false) {
    const QJsonValue v = mustExist ? required(obj, where, key) : obj.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        refuse(QStringLiteral("%1: \"%2\" must be a text").arg(where, QLatin1String(key)));
    const QString s = v.toString();
    if (codePointCount(s) > maxChars)
        refuse(QStringLiteral("%1: \"%2\" is longer than %3 characters")
                   .arg(where, QLatin1String(key))
                   .arg(maxChars));
    return s;
}

QJsonObject objectField(const QJsonObject &obj, const QString &where, const char *key) {
    const QJsonValue v = required(obj, where, key);
    if (!v.isObject())
        refuse(QStringLiteral("%1: \"%2\" must be an object").arg(where, QLatin1String(key)));
    return v.toObject();
}

QColor colorField(const QJsonObject &obj, const QString &where) {
    // The limit of 7 characters also matters for the pattern below: "$" matches before a final
    // line feed too, so "#000000" followed by one would otherwise pass.
    const QString s = stringField(obj, where, "color", 7, QStringLiteral("#000000"));
    static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!re.match(s).hasMatch())
        refuse(QStringLiteral("%1: \"color\" must be #RRGGBB").arg(where));
    return QColor(s);
}

// Maps a text to an enum value by exact name; several names may share one value. The names are
// gathered while searching, so when nothing fits, or the value is not a text, the refusal lists
// the full choice.
template <typename E>
E choiceField(const QJsonObject &obj, const QString &where, const char *key,
              std::initializer_list<std::pair<const char *, E>> choices, E fallback, bool mustExist = false) {
    const QJsonValue v = mustExist ? required(obj, where, key) : obj.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    QString names;
    for (const auto &c : choices) {
        if (v.isString() && v.toString() == QLatin1String(c.first))
            return c.second;
        names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1String(c.first);
    }
    refuse(QStringLiteral("%1: \"%2\" must be one of %3").arg(where, QLatin1String(key), names));
}

// The text must be present but may be empty, which gives an empty pattern. The barcode argument
// decides whether routeCode and stopCode are accepted.
Pattern patternField(const QJsonObject &obj, const QString &where, const char *key, bool barcode) {
    const QString text = stringField(obj, where, key, kTicketMaxTextChars, QString(), true);
    QString why;
    std::optional<Pattern> p = parsePattern(text, barcode, &why);
    if (!p)
        refuse(QStringLiteral("%1: \"%2\": %3").arg(where, QLatin1String(key), why));
    return *p;
}

// The corner may be negative, but width and height are at least 1, so no box is empty. The far
// edge is not checked: x = 2000 with w = 2000 passes.
void readBox(const QJsonObject &o, const QString &where, TicketItem &item) {
    item.x = intField(o, where, "x", kMinCoord, kMaxCoord);
    item.y = intField(o, where, "y", kMinCoord, kMaxCoord);
    item.w = intField(o, where, "w", 1, kMaxCoord);
    item.h = intField(o, where, "h", 1, kMaxCoord);
}

// The index counts from 0, so the first item is draw[0] in a reason. The type is read first
// because it decides which other fields are allowed; fields the kind does not use keep the
// defaults of TicketItem.
TicketItem readItem(const QJsonValue &value, int index) {
    const QString where = QStringLiteral("draw[%1]").arg(index);
    if (!value.isObject())
        refuse(QStringLiteral("%1 must be an object").arg(where));
    const QJsonObject o = value.toObject();
    TicketItem item;
    // The type is mandatory, so the Text fallback here is never used.
    item.kind = choiceField<TicketItem::Kind>(o, where, "type",
                                              {{"text", TicketItem::Kind::Text},
                                               {"line", TicketItem::Kind::Line},
                                               {"rect", TicketItem::Kind::Rect},
                                               {"frame", TicketItem::Kind::Frame},
                                               {"barcode", TicketItem::Kind::Barcode}},
                                              TicketItem::Kind::Text, true);
    switch (item.kind) {
    case TicketItem::Kind::Text:
        // Each case checks the names before it reads the values, so an unknown field is reported
        // ahead of a wrong value in the same item.
        allowOnly(o, where,
                  {"type", "x", "y", "w", "h", "text", "font", "size", "weight", "align", "valign", "fit",
                   "color"});
        readBox(o, where, item);
        item.text = patternField(o, where, "text", false);
        item.font = stringField(o, where, "font", 64, QString());
        item.size = intField(o, where, "size", 4, 400, 12);
        item.weight = intField(o, where, "weight", 100, 900, 400);
        item.align = choiceField<HAlign>(
            o, where, "align", {{"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}},
            HAlign::Left);
        item.valign = choiceField<VAlign>(
            o, where, "valign",
            {{"top", VAlign::Top}, {"middle", VAlign::Middle}, {"bottom", VAlign::Bottom}}, VAlign::Top);
        item.fit = choiceField<TextFit>(o, where, "fit", {{"cut", TextFit::Cut}, {"shrink", TextFit::Shrink}},
                                        TextFit::Cut);
        break;
    case TicketItem::Kind::Line:
        allowOnly(o, where, {"type", "x1", "y1", "x2", "y2", "width", "color"});
        // The start point goes into x and y, which are a box corner for the other kinds; w and h
        // stay 0 for a line.
        item.x = intField(o, where, "x1", kMinCoord, kMaxCoord);
        item.y = intField(o, where, "y1", kMinCoord, kMaxCoord);
        item.x2 = intField(o, where, "x2", kMinCoord, kMaxCoord);
        item.y2 = intField(o, where, "y2", kMinCoord, kMaxCoord);
        item.lineWidth = intField(o, where, "width", 1, 50, 1);
        break;
    case TicketItem::Kind::Rect:
        allowOnly(o, where, {"type", "x", "y", "w", "h", "color"});
        readBox(o, where, item);
        break;
    case TicketItem::Kind::Frame:
        allowOnly(o, where, {"type", "x", "y", "w", "h", "width", "color"});
        readBox(o, where, item);
        item.lineWidth = intField(o, where, "width", 1, 50, 1);
        break;
    case TicketItem::Kind::Barcode:
        allowOnly(o, where, {"type", "x", "y", "w", "h", "symbology", "data", "direction", "color"});
        readBox(o, where, item);
        // "codabar" and "nw7" are two names for the same symbology. There is no default in
        // practice, since the field must exist.
        item.symbology = choiceField<BarcodeSymbology>(o, where, "symbology",
                                                       {{"codabar", BarcodeSymbology::Codabar},
                                                        {"nw7", BarcodeSymbology::Codabar},
                                                        {"itf", BarcodeSymbology::Itf},
                                                        {"code128", BarcodeSymbology::Code128}},
                                                       BarcodeSymbology::Code128, true);
        // The only pattern read with barcode placeholders allowed.
        item.data = patternField(o, where, "data", true);
        item.direction = intField(o, where, "direction", 0, 9, 0);
        break;
    }
    // Read once for all kinds, which works because each key list above includes "color".
    item.color = colorField(o, where);
    return item;
}

// Fills the description from top to bottom and stops at the first refusal. The counts that must
// agree with the drawing items can only be compared at the end, once the items have been read.
TicketDescription readDescription(const QJsonObject &root) {
    allowOnly(root, QStringLiteral("description"),
              {"format", "version", "preview", "prints", "barcodes", "notes", "companies", "draw"});
    const QString top = QStringLiteral("description");
    const QJsonValue format = required(root, top, "format");
    // A value that is not a text gives an empty string here and so fails the comparison as well.
    if (format.toString() != kFormatName)
        refuse(QStringLiteral("not a ticket description (\"format\" must be \"%1\")").arg(kFormatName));
    const QJsonValue version = required(root, top, "version");
    // The -1 stands for any value that is not a number, so "version": "1" written as a text is
    // refused.
    if (version.toDouble(-1) != kFormatVersion)
        refuse(QStringLiteral("unknown version (this program reads version %1)").arg(kFormatVersion));

    TicketDescription d;
    const QJsonObject preview = objectField(root, top, "preview");
    allowOnly(preview, QStringLiteral("preview"), {"width", "height"});
    // In twips: 150 to 15000 is 10 to 1000 pixels.
    d.info.PrevWidth = intField(preview, QStringLiteral("preview"), "width", 150, 15000);
    d.info.PrevHeight = intField(preview, QStringLiteral("preview"), "height", 150, 15000);

    const QJsonObject prints = objectField(root, top, "prints");
    const QString p = QStringLiteral("prints");
    allowOnly(prints, p, {"date", "time", "routeNumber", "stopName", "barcode"});
    d.info.CanDate = flagField(prints, p, "date");
    d.info.CanTime = flagField(prints, p, "time");
    d.info.CanRouteNo = flagField(prints, p, "routeNumber");
    d.info.CanStopName = flagField(prints, p, "stopName");
    d.info.CanBarcode = flagField(prints, p, "barcode");

    // The block may be left out only when no barcode is printed, and its numbers then stay 0. If
    // it is present it is checked in full even when "barcode" is 0.
    if (d.info.CanBarcode == 1 || root.contains(QLatin1String("barcodes"))) {
        const QJsonObject b = objectField(root, top, "barcodes");
        const QString w = QStringLiteral("barcodes");
        allowOnly(b, w, {"count", "mode", "maxRoute", "stopFrom", "stopTo"});
        d.info.BarcodeCount = intField(b, w, "count", 0, kTicketMaxBarcodes);
        d.info.BarcodeMode = intField(b, w, "mode", 0, 1);
        d.info.MaxRouteNo = intField(b, w, "maxRoute", 1, 999999);
        d.info.StopRangeFrom = intField(b, w, "stopFrom", 0, 32767);
        d.info.StopRangeTo = intField(b, w, "stopTo", 0, 32767);
        // Equal ends are accepted and leave a range of one number.
        if (d.info.StopRangeFrom > d.info.StopRangeTo)
            refuse(QStringLiteral("barcodes: \"stopFrom\" is above \"stopTo\""));
    }

    d.notes = stringField(root, top, "notes", kTicketMaxNotesChars, QString());

    const QJsonValue companies = root.value(QLatin1String("companies"));
    if (!companies.isUndefined()) {
        if (!companies.isArray())
            refuse(QStringLiteral("\"companies\" must be a list of texts"));
        const QJsonArray list = companies.toArray();
        // Checked before the loop, so an overlong list is refused without looking at its names.
        if (list.size() > kTicketMaxCompanies)
            refuse(QStringLiteral("more than %1 companies").arg(kTicketMaxCompanies));
        for (const QJsonValue &c : list) {
            // Trimming serves only to refuse names made of blanks. The name is kept as written,
            // and blanks around it count towards the 64 characters.
            if (!c.isString() || c.toString().trimmed().isEmpty() || codePointCount(c.toString()) > 64)
                refuse(QStringLiteral("\"companies\": every name is a text of 1 to 64 characters"));
            d.companies << c.toString();
        }
    }
    // Taken from the list itself, not from a field of the file, so the count and the names cannot
    // disagree.
    d.info.CorpCount = static_cast<int32_t>(d.companies.size());

    const QJsonValue draw = required(root, top, "draw");
    if (!draw.isArray())
        refuse(QStringLiteral("\"draw\" must be a list"));
    const QJsonArray items = draw.toArray();
    if (items.size() > kTicketMaxItems)
        refuse(QStringLiteral("more than %1 drawing items").arg(kTicketMaxItems));
    int barcodes = 0;
    for (int i = 0; i < items.size(); ++i) {
        d.items.push_back(readItem(items.at(i), i));
        if (d.items.back().kind == TicketItem::Kind::Barcode)
            ++barcodes;
    }
    // The two checks tie the flag to the drawing. With "barcode": 0 no barcode item may appear;
    // the count is not compared in that case.
    if (d.info.CanBarcode == 0 && barcodes > 0)
        refuse(QStringLiteral("barcodes are drawn but \"prints\" says \"barcode\": 0"));
    // With "count": 2, three barcode items are refused. A count of 0 with no barcode items passes.
    if (d.info.CanBarcode == 1 && barcodes != d.info.BarcodeCount)
        refuse(QStringLiteral("barcodes: \"count\" is %1 but %2 barcodes are drawn")
                   .arg(d.info.BarcodeCount)
                   .arg(barcodes));
    return d;
}

// Line and column (from 1; the column in characters) of a byte offset into
// UTF-8 text.
QString lineAndColumn(const QByteArray &utf8, qsizetype offset) {
    // Keeps the loop inside the text whatever offset is given.
    offset = std::clamp<qsizetype>(offset, 0, utf8.size());
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b == '\n') {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) { // not a continuation byte: a new character
            // Only the first byte of a character moves the column. For "aé" and offset 3, "a"
            // gives 2, the first byte of "é" gives 3 and its second byte changes nothing, so the
            // answer is column 3.
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// Reads a JSON string starting at its opening quote; returns its value and
// moves i past the closing quote. The text is already known to be valid JSON.
QString readJsonString(const QString &text, qsizetype &i) {
    QString out;
    for (++i; i < text.size() && text[i] != u'"'; ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            break;
        switch (text[i].unicode()) {
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u':
            out += QChar(static_cast<char16_t>(text.mid(i + 1, 4).toUShort(nullptr, 16)));
            // Leaves i on the last hex digit; the loop's own step moves past it. A surrogate pair
            // written as two escapes comes together by appending both halves.
            i += 4;
            break;
        default: out += text[i]; break; // " \ /
        }
    }
    // The loop stops on the closing quote, so this steps over it.
    ++i;
    return out;
}

// The first key that stands twice in one object of a valid JSON text, with
// its place; empty when there is none. QJsonDocument keeps the last of the
// two silently.
QString firstDuplicateKey(const QString &text) {
    // One Level stands for each open brace or bracket. Keys are compared within their own object
    // only, so "x" may appear in several drawing items.
    struct Level {
        bool object = false;
        // True after "{" and after a comma in an object, false after ":". This tells a key from a
        // text value, as both start with a quote.
        bool expectKey = false;
        QSet<QString> keys;
    };
    std::vector<Level> levels;
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // Strings are consumed whole in the quote case, so braces, commas and colons inside them
        // never reach the other cases.
        switch (c.unicode()) {
        case '{':
            levels.push_back({true, true, {}});
            ++i;
            break;
        case '[':
            levels.push_back({false, false, {}});
            ++i;
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            ++i;
            break;
        case ',':
            // In a list the flag stays false, so repeated texts there are not taken for keys.
            if (!levels.empty() && levels.back().object)
                levels.back().expectKey = true;
            ++i;
            break;
        case ':':
            if (!levels.empty())
                levels.back().expectKey = false;
            ++i;
            break;
        case '"': {
            // Kept because readJsonString moves i past the string, while the reason must point at
            // the opening quote.
            const qsizetype start = i;
            const QString value = readJsonString(text, i);
            if (!levels.empty() && levels.back().object && levels.back().expectKey) {
                Level &level = levels.back();
                if (level.keys.contains(value))
                    return QStringLiteral("line %1, column %2: the key \"%3\" is given twice in one object")
                        .arg(line)
                        .arg(codePointCount(text.mid(lineStart, start - lineStart)) + 1)
                        .arg(value);
                level.keys.insert(value);
            }
            break;
        }
        case '\n':
            ++line;
            lineStart = ++i;
            break;
        default: ++i; break; // blanks, numbers, true, false, null
        }
    }
    return {};
}

// A numeric placeholder may take a width; a barcodeOnly one is refused in ordinary texts. Each
// name stands here once and is compared whole, so "stop" does not match "stopCode".
const struct {
    const char *name;
    PatternPart::Field field;
    bool numeric;
    bool barcodeOnly;
} kPlaceholders[] = {
    {"stop", PatternPart::Field::Stop, false, false},
    {"date", PatternPart::Field::Date, false, false},
    {"time", PatternPart::Field::Time, false, false},
    {"route", PatternPart::Field::Route, true, false},
    {"ticket", PatternPart::Field::Ticket, true, false},
    {"row", PatternPart::Field::Row, true, false},
    {"company", PatternPart::Field::Company, false, false},
    {"routeCode", PatternPart::Field::RouteCode, true, true},
    {"stopCode", PatternPart::Field::StopCode, true, true},
    {"year", PatternPart::Field::Year, true, false},
    {"month", PatternPart::Field::Month, true, false},
    {"day", PatternPart::Field::Day, true, false},
    {"era", PatternPart::Field::Era, false, false},
    {"eraYear", PatternPart::Field::EraYear, true, false},
    {"hour", PatternPart::Field::Hour, true, false},
    {"minute", PatternPart::Field::Minute, true, false},
    {"second", PatternPart::Field::Second, true, false},
};

} // namespace

// Walks the text once, gathering plain characters until a placeholder interrupts them. "No.
// {ticket:4}{{x}}" becomes the literal "No. ", Ticket with width 4, and the literal "{x}".
std::optional<Pattern> parsePattern(const QString &text, bool barcodeFields, QString *reason) {
    Pattern out;
    QString literal;
    // Closes the literal gathered so far. Skipping an empty one means that neighbouring
    // placeholders get no empty part between them.
    auto flush = [&] {
        if (!literal.isEmpty())
            out.push_back({PatternPart::Field::Literal, literal, 0});
        literal.clear();
    };
    auto fail = [&](const QString &why) -> std::optional<Pattern> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The brace that ends a placeholder is not seen here, because the loop jumps over it; what
        // arrives is half of "}}" or a stray brace.
        if (c == u'}') {
            if (i + 1 < text.size() && text.at(i + 1) == u'}') {
                literal += c;
                ++i;
                continue;
            }
            return fail(QStringLiteral("a lone \"}\" (write \"}}\" for a brace)"));
        }
        if (c != u'{') {
            literal += c;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u'{') {
            literal += c;
            ++i;
            continue;
        }
        const qsizetype end = text.indexOf(u'}', i + 1);
        if (end < 0)
            return fail(QStringLiteral("a \"{\" without its \"}\""));
        const QString inner = text.mid(i + 1, end - i - 1);
        // Split at the first colon. "{}" gives an empty name, which matches no placeholder and is
        // refused as unknown.
        const QString name = inner.section(u':', 0, 0);
        const bool hasWidth = inner.contains(u':');
        int width = 0;
        if (hasWidth) {
            const QString w = inner.section(u':', 1);
            bool ok = false;
            width = w.toInt(&ok);
            // The size check refuses forms that toInt() would accept, such as "04" or "+4".
            if (!ok || w.size() != 1 || width < 1 || width > 9)
                return fail(QStringLiteral("{%1}: the width after \":\" is one digit, 1 to 9").arg(inner));
        }
        bool found = false;
        for (const auto &ph : kPlaceholders) {
            if (name != QLatin1String(ph.name))
                continue;
            if (ph.barcodeOnly && !barcodeFields)
                return fail(QStringLiteral("{%1} is only for barcode data").arg(name));
            if (hasWidth && !ph.numeric)
                return fail(QStringLiteral("{%1} is not a number and takes no width").arg(name));
            // The literal before the placeholder must be stored first, or the parts would change
            // order.
            flush();
            out.push_back({ph.field, QString(), width});
            found = true;
        }
        if (!found)
            return fail(QStringLiteral("unknown placeholder {%1}").arg(inner));
        // Puts i on the closing brace; the loop then steps past it.
        i = end;
    }
    // Stores the text after the last placeholder, which nothing else would close.
    flush();
    return out;
}

qsizetype codePointCount(const QString &text) {
    qsizetype n = 0;
    // A surrogate pair takes two units but adds one to n; a lone surrogate counts as one
    // character.
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

std::optional<TicketDescription> parseTicketDescription(const QByteArray &bytes, QString *reason,
                                                        DuplicateKeys duplicates) {
    auto fail = [&](const QString &why) -> std::optional<TicketDescription> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // Repeated here although the file reader looks at the size too, because bytes can also be
    // passed in directly.
    if (bytes.size() > kTicketMaxFileBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(kTicketMaxFileBytes));
    // A zero byte is valid UTF-8, so the decoder would not report it.
    if (bytes.contains('\0'))
        return fail(QStringLiteral("a binary file, not a ticket description"));
    // Stateless makes the decoder report a character cut off at the end as an error instead of
    // waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString is what carries out the decoding, so hasError() must be
    // asked after this line.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return fail(QStringLiteral("not UTF-8 text"));
    QJsonParseError error{};
    // The parser's error offset counts bytes of this array, so the same array goes to
    // lineAndColumn.
    const QByteArray json = text.toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not valid JSON at %1: %2")
                        .arg(lineAndColumn(json, error.offset), error.errorString()));
    // Placed after the syntax check because firstDuplicateKey relies on valid JSON. It has to read
    // the text, since doc no longer shows that a key stood twice.
    if (duplicates == DuplicateKeys::Refuse) {
        const QString twice = firstDuplicateKey(text);
        if (!twice.isEmpty())
            return fail(twice);
    }
    if (!doc.isObject())
        return fail(QStringLiteral("not a ticket description (the text is not a JSON object)"));
    // The one place where a refusal turns into a return value. Calls to the field readers from
    // elsewhere would need their own catch.
    try {
        return readDescription(doc.object());
    } catch (const Refused &r) {
        return fail(r.reason);
    }
}

std::optional<TicketDescription> loadTicketDescription(const QString &path, QString *reason,
                                                       DuplicateKeys duplicates) {
    auto fail = [&](const QString &why) -> std::optional<TicketDescription> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file named"));
    // These checks give clearer reasons than a failed open would, and spare reading a file that is
    // plainly too large.
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (!info.isFile())
        return fail(QStringLiteral("not a file"));
    if (info.size() > kTicketMaxFileBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(kTicketMaxFileBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // Read one byte more than allowed, in case the file grew since it was looked at.
    const QByteArray bytes = file.read(kTicketMaxFileBytes + 1);
    // At most 65537 bytes arrive here. If the file has grown, that one extra byte makes the
    // parser's size check refuse it instead of parsing a shortened text.
    return parseTicketDescription(bytes, reason, duplicates);
}

} // namespace k73
