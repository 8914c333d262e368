// The ticket plug-in host: reading descriptions (and refusing what is not
// one), filling in placeholders, drawing a ticket against pictures that were
// checked by eye once, and barcodes that a real reader decodes back.

#include "barcodereader.h"
#include "support/scriptedseam.h"
#include "ticket/ticketdescription.h"
#include "ticket/ticketplugin.h"
#include "ticket/ticketrender.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace k73;
using k73::test::decodeBarcodes;
using k73::test::Decoded;
using namespace Qt::StringLiterals;

namespace {

const QString kSamples = QStringLiteral(K73_SOURCE_DIR "/data/sample/tickets/");

// A small valid description with every part: one barcode, two companies.
QJsonObject baseDescription() {
    // Tests address the drawing items by index: 0 is the text, 1 the barcode. The prints flag, the
    // count and the barcode item have to agree, so a test that changes one of them usually has to
    // change the others too.
    return QJsonDocument::fromJson(R"({
      "format": "K73 ticket description", "version": 1,
      "preview": {"width": 3000, "height": 1500},
      "prints": {"date": 1, "time": 0, "routeNumber": true, "stopName": 1, "barcode": 1},
      "barcodes": {"count": 1, "mode": 1, "maxRoute": 50, "stopFrom": 2, "stopTo": 40},
      "notes": "n", "companies": ["A", "B"],
      "draw": [
        {"type": "text", "x": 0, "y": 0, "w": 10, "h": 10, "text": "{stop}"},
        {"type": "barcode", "x": 0, "y": 10, "w": 100, "h": 10, "symbology": "code128", "data": "{routeCode}"}
      ]})")
        .object();
}

// Starts from a fresh description on each call, so rows cannot affect one another. The result is
// written out again from the object, which holds one value per key; faults in the raw text, such
// as a repeated key or a missing comma, therefore have to be made on the bytes instead.
QByteArray withChange(const std::function<void(QJsonObject &)> &change) {
    QJsonObject o = baseDescription();
    change(o);
    return QJsonDocument(o).toJson();
}

// Qt's JSON classes hand out copies, so the changed item goes back into the array and the array
// back into the object; leaving out either step would lose the change. The index must name an item
// that is there.
void setItem(QJsonObject &o, int index, const char *key, const QJsonValue &value) {
    QJsonArray draw = o[u"draw"_s].toArray();
    QJsonObject item = draw[index].toObject();
    item[QLatin1String(key)] = value;
    draw[index] = item;
    o[u"draw"_s] = draw;
}

// Same copy and write back as setItem, for a nested object. A part that is absent reads as an
// empty object, so the call would create it with this one key.
void setIn(QJsonObject &o, const char *part, const char *key, const QJsonValue &value) {
    QJsonObject p = o[QLatin1String(part)].toObject();
    p[QLatin1String(key)] = value;
    o[QLatin1String(part)] = p;
}

// Order of the fields: stop name, date, time, route 12, ticket number 7, row 7, company 1. The
// company counts from 0, so 1 picks the second name of a description. The golden pictures and the
// expected barcodes depend on these values.
TicketValues sampleValues() {
    return TicketValues{u"市役所前"_s, u"12-18-2026"_s, u"09:41:05"_s, 12, 7, 7, 1};
}

// Goes through the plug-in calls by file name, first for the size and then for the drawing, and
// returns a null image when the description is refused; callers have to check for that or compare
// sizes.
QImage renderSample(const QString &file, const TicketValues &values) {
    PlgInfo info;
    if (Kvx4_GetPlgInfo(kSamples + file, info) == 0)
        return {};
    // Preview sizes are in twips, 15 to a pixel: 3495 × 1740 gives 233 × 116, and 3300 × 1395
    // gives 220 × 93.
    QImage img(info.PrevWidth / 15, info.PrevHeight / 15, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Kvx4_DrawSeiriken(kSamples + file, p, values.stopName, values.date, values.time, values.route,
                      values.seiriNo, values.row, values.company);
    return img;
}

// Differing pixels between two pictures of the same size; -1 when the sizes differ.
int differingPixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return -1;
    // Both pictures are brought to one format first, so that a PNG loaded with a palette or an
    // alpha channel is compared by its colours alone.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += x.pixel(col, row) != y.pixel(col, row) ? 1 : 0;
    return n;
}

// One text item alone on a white picture of 240 × 60.
QImage textPicture(const QString &text, int size, int w, int h, const QString &align, const QString &fit,
                   int weight = 400) {
    // The text replaces the whole drawing, so the barcode flag and the ranges have to go as well;
    // a count of 1 with no barcode drawn would be refused.
    QJsonObject o = baseDescription();
    setIn(o, "prints", "barcode", 0);
    o.remove(u"barcodes"_s);
    QJsonObject item{
        {u"type"_s, u"text"_s}, {u"x"_s, 10},      {u"y"_s, 5},         {u"w"_s, w},          {u"h"_s, h},
        {u"text"_s, text},      {u"size"_s, size}, {u"align"_s, align}, {u"weight"_s, weight}};
    // An empty fit leaves the key out altogether, which lets the tests cover the default and not
    // just the spelled-out "cut".
    if (!fit.isEmpty())
        item[u"fit"_s] = fit;
    o[u"draw"_s] = QJsonArray{item};
    QString why;
    const std::optional<TicketDescription> d = parseTicketDescription(QJsonDocument(o).toJson(), &why);
    // QVERIFY cannot be used in a function that returns a value, so a mistake in the test's own
    // description ends the program with the reason.
    if (!d)
        qFatal("%s", qPrintable(why));
    QImage img(240, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    renderTicket(*d, p, sampleValues());
    return img;
}

} // namespace

// Qt Test calls the private slots in the order declared here and runs a slot once for each row of
// its _data partner. Reading is tested on bytes with parseTicketDescription, on files with
// loadTicketDescription and through the Kvx4_ calls. Drawing is tested on pictures made in memory,
// which are compared with one another, with stored pictures, or read back by decodeBarcodes. A
// slot added without its declaration here would not run.
class TstTicket : public QObject {
    Q_OBJECT
  private slots:
    void readsOrRefuses_data();
    void readsOrRefuses();
    void theDocumentedExampleIsValid();
    void duplicateKeys_data();
    void duplicateKeys();
    void jsonErrorsGiveLineAndColumn_data();
    void jsonErrorsGiveLineAndColumn();
    void lengthsCountCharacters_data();
    void lengthsCountCharacters();
    void capabilitiesOfTheSamples_data();
    void capabilitiesOfTheSamples();
    void refusesFilesThatAreNoDescription();
    void fillsPlaceholders_data();
    void fillsPlaceholders();
    void dateAndTimeParts_data();
    void dateAndTimeParts();
    void textTooLongIsCutOrShrunk_data();
    void textTooLongIsCutOrShrunk();
    void smallBoldKeepsItsStrokesApart_data();
    void smallBoldKeepsItsStrokesApart();
    void drawsLikeTheGoldenPicture_data();
    void drawsLikeTheGoldenPicture();
    void sampleBarcodesDecode();
    void barcodesDecodeBack_data();
    void barcodesDecodeBack();
    void barcodesKeepTheirClearSpace_data();
    void barcodesKeepTheirClearSpace();
    void outOfRangeCodesDrawTheVoidMark_data();
    void outOfRangeCodesDrawTheVoidMark();
    void notesAndCompaniesOnlyFromValidFiles();
};

// Nearly every refused row puts one fault into an otherwise valid description, so that the reason
// found belongs to that fault. Rows with an empty reason must keep the preview width of 3000,
// because readsOrRefuses compares it.
void TstTicket::readsOrRefuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // empty: valid

    QTest::newRow("base") << withChange([](QJsonObject &) {}) << QString();
    QTest::newRow("no barcodes, no companies, no notes") << withChange([](QJsonObject &o) {
        // Flag, ranges and drawn barcode are taken out together, since any one of them left behind
        // would contradict the others. Companies and notes are optional and can simply be dropped.
        setIn(o, "prints", "barcode", 0);
        o.remove(u"barcodes"_s);
        o.remove(u"companies"_s);
        o.remove(u"notes"_s);
        QJsonArray draw = o[u"draw"_s].toArray();
        draw.removeLast();
        o[u"draw"_s] = draw;
    }) << QString();
    QByteArray bom = "\xEF\xBB\xBF" + withChange([](QJsonObject &) {});
    QTest::newRow("UTF-8 with byte order mark") << bom << QString();

    QTest::newRow("empty file") << QByteArray() << u"not valid JSON"_s;
    // The explicit length keeps the zero bytes; without it the array would end before the first of
    // them.
    QByteArray binary("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10);
    // These bytes are not valid UTF-8 either, so the row also fixes which reason is given:
    // "binary" and not the encoding.
    binary += QByteArray(600, '\0') + "This program cannot be run in DOS mode.";
    QTest::newRow("binary plug-in from elsewhere") << binary << u"binary"_s;
    // There is no zero byte in this text, but its bytes are not valid UTF-8, so here the encoding
    // is the reason expected.
    QTest::newRow("code page 932 text")
        << QByteArray("{\"notes\": \"\x90\xae\x97\x9d\x8c\x94\"}") << u"UTF-8"_s;
    QTest::newRow("JSON but a list") << QByteArray("[1, 2]") << u"not a ticket description"_s;
    // 120 bytes end in the middle of the object, so its closing brace is never reached.
    QTest::newRow("truncated") << withChange([](QJsonObject &) {}).left(120) << u"not valid JSON"_s;
    QTest::newRow("other format") << withChange([](QJsonObject &o) { o[u"format"_s] = u"something else"_s; })
                                  << u"not a ticket description"_s;
    QTest::newRow("unknown version") << withChange([](QJsonObject &o) { o[u"version"_s] = 2; })
                                     << u"unknown version"_s;
    QTest::newRow("missing preview") << withChange([](QJsonObject &o) { o.remove(u"preview"_s); })
                                     << u"missing field \"preview\""_s;
    // Ranges are tested by the start of the message only, so the limits themselves can change
    // without touching this row as long as 100 stays too small.
    QTest::newRow("preview too narrow")
        << withChange([](QJsonObject &o) { setIn(o, "preview", "width", 100); })
        << u"\"width\" must lie in"_s;
    QTest::newRow("preview size as text")
        << withChange([](QJsonObject &o) { setIn(o, "preview", "height", u"1500"_s); }) << u"whole number"_s;
    // JSON has a single number type, so 1500.5 parses without complaint and has to be refused by
    // the description's own rules.
    QTest::newRow("fractional number")
        << withChange([](QJsonObject &o) { setIn(o, "preview", "height", 1500.5); }) << u"whole number"_s;
    QTest::newRow("capability flag 2") << withChange([](QJsonObject &o) { setIn(o, "prints", "time", 2); })
                                       << u"\"time\" must lie in 0 to 1"_s;
    QTest::newRow("missing capability") << withChange([](QJsonObject &o) {
        QJsonObject p = o[u"prints"_s].toObject();
        p.remove(u"stopName"_s);
        o[u"prints"_s] = p;
    }) << u"missing field \"stopName\""_s;
    QTest::newRow("unknown field") << withChange([](QJsonObject &o) { o[u"script"_s] = u"run me"_s; })
                                   << u"unknown field \"script\""_s;
    QTest::newRow("barcode capability without ranges")
        << withChange([](QJsonObject &o) { o.remove(u"barcodes"_s); }) << u"missing field \"barcodes\""_s;
    // The base range ends at 40, so a start of 41 is wrong only in relation to the end.
    QTest::newRow("stop range upside down")
        << withChange([](QJsonObject &o) { setIn(o, "barcodes", "stopFrom", 41); }) << u"above"_s;
    // The count is a promise about the drawing: 2 announced, one barcode item present.
    QTest::newRow("barcode count not matching the drawing")
        << withChange([](QJsonObject &o) { setIn(o, "barcodes", "count", 2); }) << u"but 1 barcodes"_s;
    // The opposite contradiction: ranges and barcode item are still there while the flag says that
    // none is printed.
    QTest::newRow("barcode drawn though not printed")
        << withChange([](QJsonObject &o) { setIn(o, "prints", "barcode", 0); }) << u"\"barcode\": 0"_s;
    QTest::newRow("route mode 2") << withChange([](QJsonObject &o) { setIn(o, "barcodes", "mode", 2); })
                                  << u"\"mode\" must lie in 0 to 1"_s;
    QTest::newRow("unknown item type")
        << withChange([](QJsonObject &o) { setItem(o, 0, "type", u"image"_s); })
        << u"\"type\" must be one of"_s;
    QTest::newRow("unknown symbology")
        << withChange([](QJsonObject &o) { setItem(o, 1, "symbology", u"qr"_s); }) << u"\"symbology\""_s;
    QTest::newRow("unknown placeholder")
        << withChange([](QJsonObject &o) { setItem(o, 0, "text", u"{fare}"_s); }) << u"unknown placeholder"_s;
    // stopCode is a known placeholder, but its range check has a meaning only in barcode data, so
    // the reason differs from that of an unknown name.
    QTest::newRow("code placeholder in a text")
        << withChange([](QJsonObject &o) { setItem(o, 0, "text", u"{stopCode}"_s); })
        << u"only for barcode"_s;
    // Widths pad numbers with zeros; a stop name has nothing to pad.
    QTest::newRow("width on a text placeholder")
        << withChange([](QJsonObject &o) { setItem(o, 0, "text", u"{stop:3}"_s); }) << u"takes no width"_s;
    QTest::newRow("unclosed brace") << withChange([](QJsonObject &o) { setItem(o, 0, "text", u"{ticket"_s); })
                                    << u"without its"_s;
    QTest::newRow("bad colour") << withChange([](QJsonObject &o) { setItem(o, 0, "color", u"red"_s); })
                                << u"#RRGGBB"_s;
    QTest::newRow("item box of zero width")
        << withChange([](QJsonObject &o) { setItem(o, 0, "w", 0); }) << u"\"w\" must lie in"_s;
    // The name is a single space, so a name of blanks counts as empty.
    QTest::newRow("company with an empty name") << withChange([](QJsonObject &o) {
        o[u"companies"_s] = QJsonArray{u"A"_s, u" "_s};
    }) << u"companies"_s;
    QTest::newRow("too many companies") << withChange([](QJsonObject &o) {
        QJsonArray names;
        // The loop runs up to and including the limit, which makes exactly one name too many.
        for (int i = 0; i <= kTicketMaxCompanies; ++i)
            names.append(QString::number(i));
        o[u"companies"_s] = names;
    }) << u"more than"_s;
    // A valid description padded past the size limit: refused for its size alone.
    QByteArray huge = withChange([](QJsonObject &) {});
    // Spaces after the opening brace are legal JSON, so the padding itself gives no other reason
    // for a refusal.
    huge.insert(1, QByteArray(kTicketMaxFileBytes, ' '));
    QTest::newRow("over the size limit") << huge << u"larger than"_s;
    // None of the brackets is closed, so this is invalid at any depth; the point is that 5000
    // levels end in an ordinary refusal.
    QTest::newRow("deeply nested") << QByteArray(5000, '[') << u"not valid JSON"_s;
}

// Writes the bytes to a file and reads it twice, by the loader that gives a reason and by the
// plug-in call that gives only 1 or 0. Both have to come to the same verdict on every row.
void TstTicket::readsOrRefuses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = test::writeTestFile(dir.filePath(u"t.4SP"_s), bytes);
    QString why;
    const bool parsed = loadTicketDescription(path, &why).has_value();
    PlgInfo info;
    info.PrevWidth = -5; // an invalid file leaves the record as it was
    const int32_t rc = Kvx4_GetPlgInfo(path, info);
    if (reason.isEmpty()) {
        QVERIFY2(parsed, qPrintable(why));
        QCOMPARE(rc, 1);
        QCOMPARE(info.PrevWidth, 3000);
    } else {
        QVERIFY(!parsed);
        QVERIFY2(why.contains(reason), qPrintable(why));
        QCOMPARE(rc, 0);
        QCOMPARE(info.PrevWidth, -5);
    }
}

void TstTicket::theDocumentedExampleIsValid() {
    QFile doc(QStringLiteral(K73_SOURCE_DIR "/docs/ticket-plugins.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    const qsizetype from = text.indexOf(u"```json\n"_s);
    // The opening fence with its language name and line end is 8 characters long, so the example
    // begins at from + 8 and the search for the closing fence starts there; from 0 it would find
    // the opening one again.
    const qsizetype to = text.indexOf(u"```"_s, from + 8);
    // Checked before the text is cut out, because a missing fence gives -1 and the arithmetic
    // below would then take some other stretch of the document.
    QVERIFY(from >= 0 && to > from);
    QString why;
    const std::optional<TicketDescription> d =
        parseTicketDescription(text.mid(from + 8, to - from - 8).toUtf8(), &why);
    QVERIFY2(d, qPrintable(why));
    // The example has to keep two companies and two barcodes; a changed example in the document
    // needs these numbers changed with it.
    QCOMPARE(d->companies.size(), 2);
    QCOMPARE(d->info.BarcodeCount, 2);
}

// A key given twice in one object: refused where a description is chosen or
// checked, with the place of the second; taken, the last one winning, where
// the settings file names it.
void TstTicket::duplicateKeys_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refused"); // the reason when duplicates are refused
    QTest::addColumn<int>("width");       // preview width when the last key wins
    // The replacements below search for the indented form, with one space after each colon. A
    // search text that is not found changes nothing, and the row would then test the plain base.
    const QByteArray base = QJsonDocument(baseDescription()).toJson(QJsonDocument::Indented);
    auto with = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray b = base;
        return b.replace(from, to);
    };
    QTest::newRow("none") << base << QString() << 3000;
    // Only the outermost closing brace stands directly after a line end, the inner ones being
    // indented, so the second preview lands at the top level. Its width of 4000 replaces the 3000
    // of the first.
    QTest::newRow("top level") << with("\n}", ",\n    \"preview\": {\"width\": 4000, \"height\": 1500}\n}")
                               << u"\"preview\" is given twice"_s << 4000;
    QTest::newRow("nested, same line")
        << with("\"width\": 3000", "\"width\": 3000, \"width\": 3300") << u"column"_s << 3300;
    QTest::newRow("inside a drawing item")
        << with("\"type\": \"text\"", "\"type\": \"text\", \"type\": \"text\"") << u"\"type\""_s << 3000;
    QTest::newRow("written with an escape")
        << with("\"width\": 3000", "\"width\": 3000, \"w\\u0069dth\": 3100") << u"\"width\" is given twice"_s
        << 3100;
    // The same key in two objects, or as a value, is no duplicate.
    QTest::newRow("same key in sibling objects") << base << QString() << 3000;
    // The second "notes" stands after the colon, so it is a value and must not be counted as a
    // key.
    QTest::newRow("key text as a value")
        << with("\"notes\": \"n\"", "\"notes\": \"notes\"") << QString() << 3000;
}

// Parses the same bytes under both policies. The strict pass has to refuse with a message that
// begins with the place, the default pass has to succeed, and the preview width shows which of two
// values it kept.
void TstTicket::duplicateKeys() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refused);
    QFETCH(int, width);
    QString why;
    const std::optional<TicketDescription> strict =
        parseTicketDescription(bytes, &why, DuplicateKeys::Refuse);
    if (refused.isEmpty()) {
        QVERIFY2(strict, qPrintable(why));
    } else {
        QVERIFY(!strict);
        QVERIFY2(why.contains(refused) && why.startsWith(u"line "_s), qPrintable(why));
    }
    // No third argument: the default takes duplicates. why is reused, so a failure here prints the
    // reason of this second call.
    const std::optional<TicketDescription> stored = parseTicketDescription(bytes, &why);
    QVERIFY2(stored, qPrintable(why));
    QCOMPARE(stored->info.PrevWidth, width);
}

void TstTicket::jsonErrorsGiveLineAndColumn_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("place");
    // Qt's parser names the place where it noticed the fault, which may be the
    // character after it; a column counted in bytes would put the kanji row
    // at column 24.
    QTest::newRow("first line") << QByteArray("{x}") << u"line 1, column 3"_s;
    // Two spaces, the key in columns 3 to 5, the colon in 6 and a space in 7 put the x at column
    // 8.
    QTest::newRow("third line") << QByteArray("{\n  \"a\": 1,\n  \"b\": x\n}") << u"line 3, column 8"_s;
    // The second string opens at column 17 and the parser stops one character later, at 18. Each
    // of the three kanji takes 3 bytes but counts as one column, which explains the difference of
    // 6 from the byte count.
    QTest::newRow("after kanji, columns in characters")
        << QByteArray("{\"notes\": \"整理券\" \"x\"}") << u"line 1, column 18"_s;
    // A CR LF pair has to count as one line end. On the third line the 2 stands at column 5 and
    // the brace after it at 6.
    QTest::newRow("CR LF line ends") << QByteArray("{\r\n\"a\": 1,\r\n\"b\" 2}") << u"line 3, column 6"_s;
    // The input ends inside the list, so only the line is fixed here and the column is left open.
    QTest::newRow("cut short") << QByteArray("{\n\"a\": [1, 2") << u"line 2, column"_s;
}

void TstTicket::jsonErrorsGiveLineAndColumn() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, place);
    QString why;
    QVERIFY(!parseTicketDescription(bytes, &why));
    QVERIFY2(why.startsWith(u"not valid JSON at "_s + place), qPrintable(why));
    // Qt's own error gives a byte offset; none of that wording may be left beside the line and
    // column.
    QVERIFY2(!why.contains(u"byte"_s), qPrintable(why));
}

// The length limits count characters: a name of 64 characters outside the
// basic plane (128 UTF-16 units) is taken, one of 65 is not.
void TstTicket::lengthsCountCharacters_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    const QString wide = u"𠮷"_s; // two UTF-16 units, one character
    // Each of the three helpers puts the string into one field of a valid description, so its
    // length is the only thing that can be wrong.
    auto company = [](const QString &name) {
        return withChange([&](QJsonObject &o) { o[u"companies"_s] = QJsonArray{name}; });
    };
    auto text = [](const QString &t) {
        return withChange([&](QJsonObject &o) { setItem(o, 0, "text", t); });
    };
    auto notes = [](const QString &t) { return withChange([&](QJsonObject &o) { o[u"notes"_s] = t; }); };
    QTest::newRow("company, 64 wide characters") << company(wide.repeated(64)) << true;
    QTest::newRow("company, 65 wide characters") << company(wide.repeated(65)) << false;
    QTest::newRow("company, 64 emoji") << company(u"🚌"_s.repeated(64)) << true;
    QTest::newRow("text, 200 wide characters") << text(wide.repeated(200)) << true;
    QTest::newRow("text, 201 wide characters") << text(wide.repeated(201)) << false;
    // 4000 of these characters are 8000 UTF-16 units and 16000 bytes of UTF-8, so the row also
    // shows that the file size limit leaves room for the longest notes.
    QTest::newRow("notes, 4000 wide characters") << notes(wide.repeated(kTicketMaxNotesChars)) << true;
    QTest::newRow("notes, 4001 characters") << notes(u"a"_s.repeated(kTicketMaxNotesChars + 1)) << false;
}

void TstTicket::lengthsCountCharacters() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QString why;
    QCOMPARE(parseTicketDescription(bytes, &why).has_value(), valid);
    // The limits are worded in two ways, and either will do; what counts is that the refusal is
    // about the length and not about some other fault.
    if (!valid)
        QVERIFY2(why.contains(u"longer than"_s) || why.contains(u"1 to 64 characters"_s), qPrintable(why));
}

void TstTicket::capabilitiesOfTheSamples_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("fields"); // PlgInfo from PrevWidth to CorpCount
    // Without barcodes the count, the route and stop ranges and the mode all read 0, and so does
    // the number of companies.
    QTest::newRow("plain") << u"plain.4SP"_s << QList<int>{3300, 1395, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("time and route") << u"timeroute.4SP"_s
                                    << QList<int>{3300, 1395, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    // Read in the order of the list in capabilitiesOfTheSamples: two barcodes, routes up to 999,
    // mode 0, stops 1 to 150, two companies.
    QTest::newRow("barcodes") << u"barcode.4SP"_s
                              << QList<int>{3495, 1740, 1, 0, 0, 1, 1, 2, 999, 0, 1, 150, 2};
}

void TstTicket::capabilitiesOfTheSamples() {
    QFETCH(QString, file);
    QFETCH(QList<int>, fields);
    PlgInfo info;
    QString why;
    // Loaded first for its reason, since the plug-in call below says no more than 0.
    QVERIFY2(loadTicketDescription(kSamples + file, &why), qPrintable(why));
    QCOMPARE(Kvx4_GetPlgInfo(kSamples + file, info), 1);
    // This order has to match the rows above; two fields swapped in one place only would compare
    // the wrong numbers.
    const QList<int> got{info.PrevWidth,  info.PrevHeight,  info.CanDate,       info.CanTime,
                         info.CanRouteNo, info.CanStopName, info.CanBarcode,    info.BarcodeCount,
                         info.MaxRouteNo, info.BarcodeMode, info.StopRangeFrom, info.StopRangeTo,
                         info.CorpCount};
    QCOMPARE(got, fields);
    QCOMPARE(info.InfoReserved, 0);
}

// Covers what can go wrong before any content is read: no name, no file, a folder, a file without
// permission to read. The drawing call has to fail in the same quiet way, returning 0 and leaving
// the canvas white.
void TstTicket::refusesFilesThatAreNoDescription() {
    QTemporaryDir dir;
    PlgInfo info;
    QCOMPARE(Kvx4_GetPlgInfo(QString(), info), 0);
    QCOMPARE(Kvx4_GetPlgInfo(dir.filePath(u"missing.4SP"_s), info), 0);
    QCOMPARE(Kvx4_GetPlgInfo(dir.path(), info), 0); // a folder
    const QString locked =
        test::writeTestFile(dir.filePath(u"locked.4SP"_s), withChange([](QJsonObject &) {}));
    // Permissions are taken away only after the valid description is written, so that reading is
    // the one thing that can fail.
    QFile::setPermissions(locked, QFileDevice::Permissions{});
    if (!QFile(locked).open(QIODevice::ReadOnly)) // root reads it anyway
        QCOMPARE(Kvx4_GetPlgInfo(locked, info), 0);
    QImage img(50, 50, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QCOMPARE(Kvx4_DrawSeiriken(dir.filePath(u"missing.4SP"_s), p, u"a"_s, u"b"_s, u"c"_s, 1, 1, 1, -1), 0);
    // The painter is ended before the pixel is read, so that nothing is still painting on the
    // image.
    p.end();
    QCOMPARE(img.pixel(25, 25), QColor(Qt::white).rgb());
}

// All rows share the description built in fillsPlaceholders: routes up to 50, stops 2 to 40, two
// companies, direction 1, row 9.
void TstTicket::fillsPlaceholders_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("seiriNo");
    QTest::addColumn<int>("company");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("outOfRange");
    QTest::newRow("texts as handed") << u"{stop}/{date}/{time}"_s << 1 << 12 << 7 << 0
                                     << u"駅前/12-18-2026/09:41:05"_s << false;
    QTest::newRow("numbers padded") << u"{route:3}-{ticket:2}-{row:4}"_s << 1 << 12 << 7 << 0
                                    << u"012-07-0009"_s << false;
    // The width is a minimum: 123 is printed in full and no digit is cut off.
    QTest::newRow("number wider than its width") << u"{route:1}"_s << 1 << 123 << 7 << 0 << u"123"_s << false;
    // The width counts digits, and the minus sign comes on top: -4 at width 3 gives four
    // characters.
    QTest::newRow("negative ticket number") << u"{ticket:3}"_s << 1 << 1 << -4 << 0 << u"-004"_s << false;
    // A doubled brace stands for one literal brace, so this reads as {{, then {ticket}, then }}.
    QTest::newRow("braces") << u"{{{ticket}}}"_s << 1 << 1 << 5 << 0 << u"{5}"_s << false;
    QTest::newRow("company chosen") << u"[{company}]"_s << 1 << 1 << 1 << 1 << u"[B社]"_s << false;
    QTest::newRow("no company") << u"[{company}]"_s << 1 << 1 << 1 << -1 << u"[]"_s << false;
    // There are two names, with indexes 0 and 1; 2 gives an empty text, just as -1 does.
    QTest::newRow("company index beyond the list")
        << u"[{company}]"_s << 1 << 1 << 1 << 2 << u"[]"_s << false;
    // In mode 1 the route code is the plain route number. 50 and 40 are the upper limits and still
    // count as inside.
    QTest::newRow("running number") << u"{routeCode:4}{stopCode:3}"_s << 1 << 50 << 40 << 0 << u"0050040"_s
                                    << false;
    // In mode 0 the direction is appended as a last digit: 50 * 10 + 1 = 501, padded to 0501. The
    // limit of 50 applies to the route and not to the 501.
    QTest::newRow("route and direction") << u"{routeCode:4}"_s << 0 << 50 << 2 << 0 << u"0501"_s << false;
    // Route 0 is below the range although only an upper limit is set. The placeholder gives
    // nothing while the literal letters stay, so the caller has to look at the flag and not at an
    // empty result.
    QTest::newRow("route 0") << u"A{routeCode}A"_s << 1 << 0 << 2 << 0 << u"AA"_s << true;
    QTest::newRow("route above the range") << u"{routeCode}"_s << 0 << 51 << 2 << 0 << QString() << true;
    QTest::newRow("stop below the range") << u"{stopCode}"_s << 1 << 5 << 1 << 0 << QString() << true;
    QTest::newRow("stop above the range") << u"{stopCode}"_s << 1 << 5 << 41 << 0 << QString() << true;
}

void TstTicket::fillsPlaceholders() {
    QFETCH(QString, pattern);
    QFETCH(int, mode);
    QFETCH(int, route);
    QFETCH(int, seiriNo);
    QFETCH(int, company);
    QFETCH(QString, expected);
    QFETCH(bool, outOfRange);
    // Built by hand instead of parsed, so that each row can combine mode and values without having
    // to write a whole file.
    TicketDescription d;
    d.info.BarcodeMode = mode;
    d.info.MaxRouteNo = 50;
    d.info.StopRangeFrom = 2;
    d.info.StopRangeTo = 40;
    d.companies = QStringList{u"A社"_s, u"B社"_s};
    TicketItem item;
    item.direction = 1;
    QString why;
    const std::optional<Pattern> p = parsePattern(pattern, true, &why);
    QVERIFY2(p, qPrintable(why));
    // The ticket number is a 16-bit field, and braces do not allow a narrowing conversion from
    // int, hence the cast.
    const TicketValues v{u"駅前"_s, u"12-18-2026"_s, u"09:41:05"_s, route, static_cast<int16_t>(seiriNo),
                         9,         company};
    // Starts as the opposite of the expected value, so a call that never writes the flag fails on
    // every row.
    bool bad = !outOfRange;
    QCOMPARE(expandPattern(*p, d, item, v, &bad), expected);
    QCOMPARE(bad, outOfRange);
}

// The parts of the date come from the date text in either of its forms (today
// as month-day-year, the fixed date as year/month/day), so that one pattern
// prints the same whatever the options page's date choice.
void TstTicket::dateAndTimeParts_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    const QString reiwa = u"{era}{eraYear}年{month}月{day}日"_s;
    // Reiwa counts from 2019 as year 1, so 2026 is 2026 - 2018 = 8.
    QTest::newRow("today, Reiwa") << u"12-18-2026"_s << u"09:41:05"_s << reiwa << u"令和8年12月18日"_s;
    QTest::newRow("fixed date, Reiwa") << u"2026/12/18"_s << u"09:41:05"_s << reiwa << u"令和8年12月18日"_s;
    QTest::newRow("month and day only") << u"2026/04/01"_s << u""_s << u"{month}月{day}日"_s << u"4月1日"_s;
    QTest::newRow("padded") << u"04-01-2026"_s << u""_s << u"{year}.{month:2}.{day:2}"_s << u"2026.04.01"_s;
    // An era ends on a day and not with a year: 30 April 2019 is still 2019 - 1988 = 31, and the
    // next day, in the row below, is year 1 of the next era.
    QTest::newRow("last day of Heisei") << u"2019/04/30"_s << u""_s << reiwa << u"平成31年4月30日"_s;
    QTest::newRow("first day of Reiwa") << u"05-01-2019"_s << u""_s << reiwa << u"令和1年5月1日"_s;
    QTest::newRow("first day of Heisei") << u"1989/01/08"_s << u""_s << reiwa << u"平成1年1月8日"_s;
    // One day before the row above, yet 1989 - 1925 = 64 in the older era.
    QTest::newRow("last day of Showa") << u"1989/01/07"_s << u""_s << reiwa << u"昭和64年1月7日"_s;
    // 1920 - 1911 = 9, padded to two digits like any other number.
    QTest::newRow("Taisho") << u"1920/01/01"_s << u""_s << u"{era}{eraYear:2}"_s << u"大正09"_s;
    // With no era to name, both the era and its year stay empty while the calendar year is still
    // printed.
    QTest::newRow("before Meiji") << u"1850/01/01"_s << u""_s << u"[{era}{eraYear}]{year}"_s << u"[]1850"_s;
    QTest::newRow("hour and minute") << u"12-18-2026"_s << u"09:05:07"_s
                                     << u"{hour}時{minute:2}分{second:2}"_s << u"9時05分07"_s;
    // Parts that cannot be taken from the text come out empty, but {date} itself repeats the text
    // as handed over.
    QTest::newRow("a date text that is no date")
        << u"tomorrow"_s << u"late"_s << u"[{year}{month}{era}{hour}]{date}"_s << u"[]tomorrow"_s;
    // The form is right but February has no 30th day, so the date as a whole counts as unreadable
    // and not even the day is printed.
    QTest::newRow("no such day") << u"02-30-2026"_s << u""_s << u"[{day}]"_s << u"[]"_s;
}

void TstTicket::dateAndTimeParts() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QString why;
    // Parsed as the pattern of a text item and not of barcode data; the date and time parts have
    // to be allowed there.
    const std::optional<Pattern> p = parsePattern(pattern, false, &why);
    QVERIFY2(p, qPrintable(why));
    const TicketValues v{u"駅前"_s, date, time, 1, 1, 1, -1};
    QCOMPARE(expandPattern(*p, TicketDescription{}, TicketItem{}, v), expected);
}

// A text wider than its box is cut after its last whole character (no
// fragment of the next one that could pass for another character), lines
// below the box are left out, and "fit": "shrink" draws the whole text
// smaller instead. What is drawn is compared with the kept text drawn alone.
void TstTicket::textTooLongIsCutOrShrunk_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("fit"); // empty: the default
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("keptSize"); // the size the kept text is drawn at
    const QString stop = u"県立医療センター前"_s;
    // IPAGothic's kanji and kana are as wide as the pixel size: 100 pixels
    // hold seven of 14 pixels and a part of the eighth.
    QTest::newRow("cut, left") << stop << 14 << 100 << 20 << u"left"_s << QString() << u"県立医療センタ"_s
                               << 14;
    QTest::newRow("cut, right") << stop << 14 << 100 << 20 << u"right"_s << u"cut"_s << u"県立医療センタ"_s
                                << 14;
    QTest::newRow("cut, centre") << stop << 14 << 100 << 20 << u"center"_s << QString() << u"県立医療センタ"_s
                                 << 14;
    // Eight full-width characters take 8 * 14 = 112 pixels and each digit 7 more: the first ends
    // at 119, the second would end at 126, past the 124 of the box.
    QTest::newRow("cut between half-width digits") << u"ニュータウン中央123"_s << 14 << 124 << 20 << u"left"_s
                                                   << QString() << u"ニュータウン中央1"_s << 14;
    QTest::newRow("fits: as it is") << u"市役所前"_s << 14 << 100 << 20 << u"left"_s << QString()
                                    << u"市役所前"_s << 14;
    QTest::newRow("second line below the box")
        << u"一行目\n二行目"_s << 14 << 100 << 20 << u"left"_s << QString() << u"一行目"_s << 14;
    // Nine characters at 11 pixels take 99 of the 100; at 12 they would need 108.
    QTest::newRow("shrunk to fit") << stop << 14 << 100 << 20 << u"left"_s << u"shrink"_s << stop << 11;
    QTest::newRow("shrunk, right") << stop << 14 << 100 << 20 << u"right"_s << u"shrink"_s << stop << 11;
    // The width is no limit here, since five characters at 14 pixels need only 70. It is the
    // height of 20 for two lines that brings the size down.
    QTest::newRow("shrink, two lines") << u"県立医療\nセンター前"_s << 14 << 100 << 20 << u"left"_s
                                       << u"shrink"_s << u"県立医療\nセンター前"_s << 9;
    QTest::newRow("shrink that fits: as it is")
        << u"市役所前"_s << 14 << 100 << 20 << u"left"_s << u"shrink"_s << u"市役所前"_s << 14;
    // 4 pixels is the smallest size tried. 36 characters would need 144 pixels there, so the text
    // is cut as well, after 100 / 4 = 25 characters.
    QTest::newRow("too long even at 4 pixels: cut")
        << stop.repeated(4) << 14 << 100 << 20 << u"left"_s << u"shrink"_s << stop.repeated(4).left(25) << 4;
}

void TstTicket::textTooLongIsCutOrShrunk() {
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, align);
    QFETCH(QString, fit);
    QFETCH(QString, kept);
    QFETCH(int, keptSize);
    const QImage got = textPicture(text, size, w, h, align, fit);
    // Always drawn with "cut", at the size the row names and in the same box, so a shrunk text has
    // to equal the same text set at the smaller size from the start, alignment included.
    const QImage expected = textPicture(kept, keptSize, w, h, align, u"cut"_s);
    if (got != expected) {
        // The picture drawn is kept in the build directory, because the failure message cannot
        // show what differs.
        got.save(QDir(QStringLiteral(K73_BINARY_DIR)).filePath(u"ticket-text-actual.png"_s));
        QFAIL("the text drawn is not the kept text (ticket-text-actual.png)");
    }
    // Adding back one character has to give the same picture again, which shows that the cut came
    // no earlier than it had to. Rows with "shrink" are left out, as the longer text would be
    // drawn at full size here.
    if (kept != text && fit != u"shrink"_s) // the next character would not have fitted
        QVERIFY(textPicture(text.left(kept.size() + 1), size, w, h, align, QString()) == expected);
}

// Small bold text keeps the strokes of kanji apart: every stroke of the
// regular text, each widened by at most a pixel to the right, never upwards
// or downwards, and no one-pixel gap between two strokes filled.
void TstTicket::smallBoldKeepsItsStrokesApart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    // The three sizes are meant to cover the small range in which bold has to be drawn with care;
    // each text is tried at each of them.
    for (int size : {10, 12, 13}) {
        QTest::addRow("company line, %d px", size) << u"みなと交通"_s << size;
        QTest::addRow("dense kanji, %d px", size) << u"運賃精算機"_s << size;
        QTest::addRow("digits, %d px", size) << u"12-18 A0120"_s << size;
    }
}

void TstTicket::smallBoldKeepsItsStrokesApart() {
    QFETCH(QString, text);
    QFETCH(int, size);
    // The two pictures differ in weight alone, so they can be compared pixel by pixel at the same
    // positions.
    const QImage regular = textPicture(text, size, 200, 20, u"left"_s, QString(), 400);
    const QImage bold = textPicture(text, size, 200, 20, u"left"_s, QString(), 700);
    // Columns outside the picture count as blank, which lets the checks below look at x - 1 and x
    // + 1 on the edges without a case of their own.
    auto ink = [](const QImage &img, int x, int y) {
        return x >= 0 && x < img.width() && img.pixel(x, y) != QColor(Qt::white).rgb();
    };
    int regularInk = 0, boldInk = 0;
    for (int y = 0; y < regular.height(); ++y)
        for (int x = 0; x < regular.width(); ++x) {
            const bool r = ink(regular, x, y), b = ink(bold, x, y);
            regularInk += r ? 1 : 0;
            boldInk += b ? 1 : 0;
            if (r)
                QVERIFY2(b, qPrintable(u"a stroke of the regular text is missing at %1,%2"_s.arg(x).arg(y)));
            // A bold pixel has to lie on a regular one or directly to the right of one; anything
            // else would be growth to the left, upwards, downwards or by more than a pixel.
            if (b)
                QVERIFY2(r || ink(regular, x - 1, y),
                         qPrintable(u"a stroke grew out at %1,%2"_s.arg(x).arg(y)));
            // Widening the left stroke would close a gap of one pixel, so in this place the stroke
            // must stay as thin as in the regular text.
            if (!r && ink(regular, x - 1, y) && ink(regular, x + 1, y))
                QVERIFY2(!b, qPrintable(u"the gap at %1,%2 was filled"_s.arg(x).arg(y)));
        }
    // Two blank pictures would pass every check in the loop.
    QVERIFY(regularInk > 0);
    // Bold needs at least 1.2 times the ink, in whole numbers: 100 regular pixels call for 120
    // bold ones. Without this, regular text drawn unchanged as bold would pass.
    QVERIFY2(boldInk * 10 >= regularInk * 12, qPrintable(u"%1 / %2"_s.arg(boldInk).arg(regularInk)));
}

void TstTicket::drawsLikeTheGoldenPicture_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << u"plain.4SP"_s;
    QTest::newRow("time and route") << u"timeroute.4SP"_s;
    QTest::newRow("barcodes") << u"barcode.4SP"_s;
}

void TstTicket::drawsLikeTheGoldenPicture() {
    QFETCH(QString, file);
    const QImage got = renderSample(file, sampleValues());
    // Tells a description that was refused apart from one that was drawn wrongly.
    QVERIFY(!got.isNull());
    const QString name = QFileInfo(file).completeBaseName() + u".png"_s;
    // A missing picture loads as a null image, whose size differs from the drawn one, so the
    // comparison gives -1 and the test fails.
    const QImage golden(test::fixturePath(u"ticket/"_s + name));
    const int diff = differingPixels(got, golden);
    if (diff != 0) {
        const QString out = QDir(QStringLiteral(K73_BINARY_DIR)).filePath(u"ticket-actual-"_s + name);
        // Saved on any difference, even one small enough to pass, so the picture can be looked at
        // either way.
        got.save(out);
        // Text is drawn without grey edges, so the picture repeats exactly; a
        // few pixels may still move with another build of the font library,
        // while a wrong or missing item (the smallest, a two-digit route
        // number, has some 60 pixels) shows plainly.
        QVERIFY2(diff >= 0 && diff <= 20,
                 qPrintable(u"%1 pixels differ; the picture drawn is in %2"_s.arg(diff).arg(out)));
    }
}

void TstTicket::sampleBarcodesDecode() {
    // Route 12 coded with its direction flag 0, ticket number 7.
    const QList<Decoded> found = decodeBarcodes(renderSample(u"barcode.4SP"_s, sampleValues()));
    // QCOMPARE leaves the function on a mismatch, so the two accesses by index below are reached
    // only with two results.
    QCOMPARE(found.size(), 2);
    QStringList got{found[0].type + u' ' + found[0].data, found[1].type + u' ' + found[1].data};
    got.sort();
    QCOMPARE(got, (QStringList{u"Codabar A0120007A"_s, u"I2/5 00070120"_s}));
}

// The base description uses mode 1, so {routeCode} here is the route without a direction digit:
// route 12 gives 012 and not 120.
void TstTicket::barcodesDecodeBack_data() {
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("seiriNo");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("NW-7, running number")
        << u"nw7"_s << u"A{routeCode:3}{stopCode:3}B"_s << 12 << 7 << u"Codabar"_s << u"A012007B"_s;
    // The second name for the same symbology; the reader reports both as Codabar and includes the
    // start and stop letters in the data.
    QTest::newRow("NW-7, other start and stop")
        << u"codabar"_s << u"C{ticket}-{route}D"_s << 8 << 30 << u"Codabar"_s << u"C30-8D"_s;
    QTest::newRow("ITF") << u"itf"_s << u"{stopCode:4}{routeCode:4}"_s << 345 << 40 << u"I2/5"_s
                         << u"00400345"_s;
    // Interleaved 2 of 5 codes digits in pairs. 009 and 12 make five digits, so a 0 goes in front
    // and the reader sees 000912.
    QTest::newRow("ITF, odd length gains a leading 0")
        << u"itf"_s << u"{routeCode:3}{stopCode:2}"_s << 9 << 12 << u"I2/5"_s << u"000912"_s;
    QTest::newRow("Code 128") << u"code128"_s << u"R{route:3}S{ticket:3}"_s << 42 << 3 << u"CODE-128"_s
                              << u"R042S003"_s;
}

void TstTicket::barcodesDecodeBack() {
    QFETCH(QString, symbology);
    QFETCH(QString, data);
    QFETCH(int, route);
    QFETCH(int, seiriNo);
    QFETCH(QString, type);
    QFETCH(QString, decoded);
    QJsonObject o = baseDescription();
    // Routes such as 345 lie above the base limit of 50 and would get the crossed box instead of a
    // barcode.
    setIn(o, "barcodes", "maxRoute", 999);
    setItem(o, 1, "symbology", symbology);
    setItem(o, 1, "data", data);
    // The box runs from x = 20 to 239 in a picture 260 wide, which leaves white on both sides for
    // the reader.
    setItem(o, 1, "x", 20);
    setItem(o, 1, "w", 220);
    setItem(o, 1, "h", 30);
    QString why;
    const std::optional<TicketDescription> d = parseTicketDescription(QJsonDocument(o).toJson(), &why);
    QVERIFY2(d, qPrintable(why));
    QImage img(260, 50, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    renderTicket(*d, p, TicketValues{u"x"_s, u"d"_s, u"t"_s, route, static_cast<int16_t>(seiriNo), 1, -1});
    p.end();
    const QList<Decoded> found = decodeBarcodes(img);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].type, type);
    QCOMPARE(found[0].data, decoded);
}

// A barcode keeps at least 10 modules clear on each side inside its box, so
// that a code framed tightly by the ticket's lines still scans; a box too
// small for the code and that space (or, for NW-7, too small for two pixels a
// module) gets the crossed box instead.
void TstTicket::barcodesKeepTheirClearSpace_data() {
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<QString>("data");    // ticket number 7, route 12
    QTest::addColumn<int>("modulePx");    // the box is made this many pixels a module wide …
    QTest::addColumn<int>("spare");       // … for the code and 20 modules, plus these pixels
    QTest::addColumn<QString>("decoded"); // empty: the crossed box
    // Codes as short as readers take by default (ITF 6 digits, NW-7 4 characters).
    QTest::newRow("ITF, short, 3 px") << u"itf"_s << u"{ticket:6}"_s << 3 << 2 << u"000007"_s;
    QTest::newRow("ITF, short, 1 px, just fits") << u"itf"_s << u"{ticket:6}"_s << 1 << 0 << u"000007"_s;
    // One pixel less than the row above: the code must not be squeezed into its clear space, so it
    // is not drawn at all.
    QTest::newRow("ITF, one pixel short") << u"itf"_s << u"{ticket:6}"_s << 1 << -1 << QString();
    QTest::newRow("NW-7, short, 3 px") << u"nw7"_s << u"A{ticket:2}B"_s << 3 << 1 << u"A07B"_s;
    QTest::newRow("NW-7, 2 px, just fits")
        << u"nw7"_s << u"A{route:4}{ticket:3}A"_s << 2 << 1 << u"A0012007A"_s;
    // The 40 spare pixels are not enough for a second pixel per module, and NW-7 is not drawn with
    // one, so a box with room to spare still gets the cross.
    QTest::newRow("NW-7, room for 1 px only")
        << u"nw7"_s << u"A{route:4}{ticket:3}A"_s << 1 << 40 << QString();
    QTest::newRow("Code 128, short, 2 px") << u"code128"_s << u"{ticket}"_s << 2 << 1 << u"7"_s;
    QTest::newRow("Code 128, one pixel short") << u"code128"_s << u"T{ticket:3}"_s << 1 << -1 << QString();
}

void TstTicket::barcodesKeepTheirClearSpace() {
    QFETCH(QString, symbology);
    QFETCH(QString, data);
    QFETCH(int, modulePx);
    QFETCH(int, spare);
    QFETCH(QString, decoded);
    const TicketValues values{u"x"_s, u"d"_s, u"t"_s, 12, 7, 1, -1};
    const std::optional<Pattern> pattern = parsePattern(data, true);
    QVERIFY(pattern);
    const BarcodeSymbology sym = symbology == u"itf"_s   ? BarcodeSymbology::Itf
                                 : symbology == u"nw7"_s ? BarcodeSymbology::Codabar
                                                         : BarcodeSymbology::Code128;
    // The data is expanded with the same values the ticket is drawn with, so the box is measured
    // for the code that is really drawn. An empty description will do because these patterns use
    // no route or stop codes.
    const int modules = static_cast<int>(
        barcodeModules(sym, expandPattern(*pattern, TicketDescription{}, TicketItem{}, values)).size());
    QVERIFY(modules > 0);
    // With 100 modules at 2 pixels and 1 spare, the box is (100 + 20) * 2 + 1 = 241 pixels wide.
    const QRect box(10, 10, (modules + 2 * kTicketQuietModules) * modulePx + spare, 30);
    QJsonObject o = baseDescription();
    QJsonArray draw;
    // The ticket's lines touch the box on every side.
    draw.append(QJsonObject{{u"type"_s, u"frame"_s},
                            {u"x"_s, box.x() - 2},
                            {u"y"_s, box.y() - 2},
                            {u"w"_s, box.width() + 4},
                            {u"h"_s, box.height() + 4},
                            {u"width"_s, 2}});
    // Replacing the whole drawing keeps one barcode item in it, so the count of 1 in the base
    // description still holds.
    draw.append(QJsonObject{{u"type"_s, u"barcode"_s},
                            {u"x"_s, box.x()},
                            {u"y"_s, box.y()},
                            {u"w"_s, box.width()},
                            {u"h"_s, box.height()},
                            {u"symbology"_s, symbology},
                            {u"data"_s, data}});
    o[u"draw"_s] = draw;
    setIn(o, "barcodes", "maxRoute", 999);
    QString why;
    const std::optional<TicketDescription> d = parseTicketDescription(QJsonDocument(o).toJson(), &why);
    QVERIFY2(d, qPrintable(why));
    QImage img(box.right() + 12, box.bottom() + 12, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    renderTicket(*d, p, values);
    p.end();
    const QList<Decoded> found = decodeBarcodes(img);
    const QRgb black = QColor(Qt::black).rgb();
    const int mid = box.center().y();
    if (decoded.isEmpty()) {
        QVERIFY(found.isEmpty());
        QCOMPARE(img.pixel(box.topLeft()), black); // the crossed box
        int dark = 0;
        // The frame's own columns are left out. The two diagonals cross the middle row in a few
        // pixels, where a barcode would have far more.
        for (int x = box.left() + 1; x < box.right(); ++x)
            dark += img.pixel(x, mid) == black ? 1 : 0;
        QVERIFY2(dark >= 2 && dark <= 6, qPrintable(QString::number(dark)));
        return;
    }
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].data, decoded);
    // Looks for the outermost bars along the middle row. The search stays inside the box, so the
    // ticket's frame around it is not taken for a bar.
    int first = -1, last = -1;
    for (int x = box.left(); x <= box.right(); ++x)
        if (img.pixel(x, mid) == black) {
            first = first < 0 ? x : first;
            last = x;
        }
    // Whole pixels per module that the box has room for, clear space included; the remainder is
    // left over as extra margin.
    const int px = box.width() / (modules + 2 * kTicketQuietModules);
    QVERIFY2(px >= modulePx, qPrintable(QString::number(px)));
    // Both differences count blank pixels, since right() is the last column inside the box. At 3
    // pixels a module each side needs at least 30.
    QVERIFY2(first - box.left() >= kTicketQuietModules * px, qPrintable(QString::number(first - box.left())));
    QVERIFY2(box.right() - last >= kTicketQuietModules * px, qPrintable(QString::number(box.right() - last)));
}

// The base description allows routes up to 50 and stops 2 to 40, and the box below is 100 pixels
// wide; each row breaks one condition for drawing a code.
void TstTicket::outOfRangeCodesDrawTheVoidMark_data() {
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("seiriNo");
    QTest::addColumn<QString>("data");
    QTest::newRow("route beyond the range") << 51 << 7 << u"{routeCode:4}"_s;
    QTest::newRow("stop beyond the range") << 12 << 41 << u"{stopCode:4}"_s;
    // Both numbers are in range, but interleaved 2 of 5 carries digits only and the stop name is a
    // kanji.
    QTest::newRow("data the symbology cannot carry") << 12 << 7 << u"{stopCode}{stop}"_s;
    // Four fields of nine digits make 18 pairs, each of ten bars and spaces; even at one pixel
    // each that is 180 pixels for a box of 100.
    QTest::newRow("too long for its box") << 12 << 7 << u"{routeCode:9}{stopCode:9}{route:9}{ticket:9}"_s;
}

void TstTicket::outOfRangeCodesDrawTheVoidMark() {
    QFETCH(int, route);
    QFETCH(int, seiriNo);
    QFETCH(QString, data);
    QJsonObject o = baseDescription();
    setItem(o, 1, "symbology", u"itf"_s);
    setItem(o, 1, "data", data);
    setItem(o, 1, "x", 20);
    setItem(o, 1, "w", 100);
    setItem(o, 1, "h", 30);
    // All four rows are valid descriptions: whether a code can be drawn depends on the values and
    // the box and is decided at drawing time.
    const std::optional<TicketDescription> d = parseTicketDescription(QJsonDocument(o).toJson());
    QVERIFY(d);
    QImage img(140, 50, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    renderTicket(*d, p, TicketValues{u"停"_s, u"d"_s, u"t"_s, route, static_cast<int16_t>(seiriNo), 1, -1});
    p.end();
    QVERIFY(decodeBarcodes(img).isEmpty());
    const QRgb black = QColor(Qt::black).rgb();
    // The box framed (its corners) and crossed: across the middle only the
    // two diagonals are black, where a barcode would have many bars.
    QCOMPARE(img.pixel(20, 10), black);
    // The far corner: x = 20 + 100 - 1 and y = 10 + 30 - 1.
    QCOMPARE(img.pixel(119, 39), black);
    int dark = 0;
    // Row 25 runs through the middle of the box, and the loop leaves out the frame's columns 20
    // and 119.
    for (int x = 21; x < 119; ++x)
        dark += img.pixel(x, 25) == black ? 1 : 0;
    QVERIFY2(dark >= 2 && dark <= 10, qPrintable(QString::number(dark)));
}

void TstTicket::notesAndCompaniesOnlyFromValidFiles() {
    QPlainTextEdit notes;
    QComboBox companies;
    // Both widgets start with content of their own, so that a call which clears them before it
    // finds the file missing is noticed.
    notes.setPlainText(u"before"_s);
    companies.addItem(u"kept"_s);
    Kvx4_SetPlgComment(kSamples + u"missing.4SP"_s, &notes);
    Kvx4_SetCorpAddList(kSamples + u"missing.4SP"_s, &companies);
    QCOMPARE(notes.toPlainText(), u"before"_s);
    QCOMPARE(companies.count(), 1);
    Kvx4_SetPlgComment(kSamples + u"barcode.4SP"_s, &notes);
    Kvx4_SetCorpAddList(kSamples + u"barcode.4SP"_s, &companies);
    // The text now begins with the description's notes, so they replaced what was there, while the
    // company list below is only added to.
    QVERIFY(notes.toPlainText().startsWith(u"運賃精算機用"_s));
    // One entry from before plus two from the file; the file's second company therefore stands at
    // index 2.
    QCOMPARE(companies.count(), 3); // added after what was there
    QCOMPARE(companies.itemText(2), u"やまなみバス"_s);
}

// The widgets in the last test and the text drawing need a full application object, so the variant
// without a user interface would not do. The moc include has to follow, because the class is
// declared in a source file.
QTEST_MAIN(TstTicket)
#include "tst_ticket.moc"
