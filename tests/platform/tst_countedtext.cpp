// The counted text of the binary files: a 16-bit byte count and code page 932
// bytes, written and read back, and refused where it does not fit or ends early.

#include "platform/countedtext.h"

#include <QtTest>

using namespace k73;

// Checks the codec from both sides. One table pairs texts with their exact bytes, which encodes()
// puts through the encoder and then back through the decoder; the other gives the decoder raw
// bytes, a start position and the position it must leave behind. The position is passed by
// reference, so successive texts can be read one after another. A refusal is an empty optional,
// which differs from an empty text.
class TstCountedText : public QObject {
    Q_OBJECT
  private slots:
    void encodes_data();
    void encodes();
    void tooLongIsRefused();
    void decodes_data();
    void decodes();
};

void TstCountedText::encodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The length is given because a QByteArray made from a bare literal would stop at the first
    // zero byte.
    QTest::newRow("empty") << QString() << QByteArray("\x00\x00", 2);
    // The literal is split after the count: written in one piece, the escape \x00 would swallow
    // the hex digits "ab".
    QTest::newRow("ASCII") << QStringLiteral("ab")
                           << QByteArray("\x02\x00"
                                         "ab",
                                         4);
    // Two bytes per full-width character: the count is bytes, not characters.
    QTest::newRow("Japanese") << QStringLiteral("県庁") << QByteArray("\x04\x00\x8c\xa7\x92\xa1", 6);
    QTest::newRow("half-width kana") << QStringLiteral("ﾊﾞｽ") << QByteArray("\x03\x00\xca\xde\xbd", 5);
}

void TstCountedText::encodes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeCountedText(text), std::optional<QByteArray>(bytes));
    qsizetype pos = 0;
    // The decoder must stop right behind the text: 2 count bytes and 4 text bytes leave pos at 6
    // in the Japanese row.
    QCOMPARE(decodeCountedText(bytes, pos), std::optional<QString>(text));
    QCOMPARE(pos, bytes.size());
}

void TstCountedText::tooLongIsRefused() {
    // Each x is one byte, so the character count is also the byte count here and the count field
    // comes out as FF FF.
    const QString longest(static_cast<int>(kCountedTextMaxBytes), QLatin1Char('x'));
    const std::optional<QByteArray> fits = encodeCountedText(longest);
    QVERIFY(fits);
    QCOMPARE(fits->left(2), QByteArray("\xff\xff", 2));
    // One byte more is 65536, which 16 bits would store as 0.
    QVERIFY(!encodeCountedText(longest + QLatin1Char('x')));
    // 32768 full-width characters are 65536 bytes.
    QVERIFY(!encodeCountedText(QString(32768, QChar(0x770C))));
}

void TstCountedText::decodes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<QString>("text"); // a null QString: refused
    QTest::addColumn<qsizetype>("end");
    // The count at 2 says one byte, the A at 4, so reading ends at 5 and the two q stay unread.
    QTest::newRow("at an offset, rest ignored") << QByteArray("zz\x01\x00"
                                                              "Aqq",
                                                              7)
                                                << qsizetype(2) << QStringLiteral("A") << qsizetype(5);
    QTest::newRow("count cut off") << QByteArray("\x01", 1) << qsizetype(0) << QString() << qsizetype(0);
    QTest::newRow("bytes cut off") << QByteArray("\x03\x00"
                                                 "ab",
                                                 4)
                                   << qsizetype(0) << QString() << qsizetype(0);
    // The bytes hold a valid empty text, but the start lies behind it, where no count is left to
    // read.
    QTest::newRow("at the very end") << QByteArray("\x00\x00", 2) << qsizetype(2) << QString()
                                     << qsizetype(2);
    // Taken as a signed number this count would be -1 and could pass a check for too few bytes.
    QTest::newRow("count 0xFFFF, 2 bytes") << QByteArray("\xff\xff"
                                                         "ab",
                                                         4)
                                           << qsizetype(0) << QString() << qsizetype(0);
}

void TstCountedText::decodes() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, start);
    QFETCH(QString, text);
    QFETCH(qsizetype, end);
    qsizetype pos = start;
    const std::optional<QString> got = decodeCountedText(bytes, pos);
    // The table marks a refusal by a null QString, so a row that expects an empty text needs a
    // non-null one such as QStringLiteral("").
    QCOMPARE(got.has_value(), !text.isNull());
    if (got)
        QCOMPARE(*got, text);
    // Compared after a refusal too: a failed read must leave the position where it was.
    QCOMPARE(pos, end);
}

QTEST_GUILESS_MAIN(TstCountedText)
#include "tst_countedtext.moc"
