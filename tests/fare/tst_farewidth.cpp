// The warnings about fares wider than three digits that the tools give:
// which fares each one counts, and in which rows.

#include "fare/farewidth.h"

#include <QtTest>

using namespace k73;

namespace {

using Kind = FareWidthCheck::Kind;

// Three rows of 210 with fare in row 2 at column column.
std::vector<FareRow> rowsWith(int column, int fare) {
    std::vector<FareRow> rows(3);
    for (FareRow &r : rows)
        for (int t = 1; t <= 12; ++t)
            r.Fare(t) = 210;
    rows[1].Fare(column) = static_cast<int16_t>(fare);
    return rows;
}

QString kindsOf(const QList<FareWidthCheck> &checks) {
    QStringList names;
    for (const FareWidthCheck &c : checks) {
        switch (c.kind) {
        case Kind::TooLong: names << QStringLiteral("too long"); break;
        case Kind::LateNightTooLong: names << QStringLiteral("too long at night"); break;
        case Kind::FourDigits: names << QStringLiteral("four"); break;
        case Kind::LateNightFourDigits: names << QStringLiteral("four at night"); break;
        }
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

class TstFareWidth : public QObject {
    Q_OBJECT
  private slots:
    void kinds_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("fare");
        QTest::addColumn<QString>("kinds");
        QTest::newRow("499") << 1 << 499 << "";
        QTest::newRow("500") << 1 << 500 << "four at night";
        QTest::newRow("999") << 12 << 999 << "four at night";
        QTest::newRow("1000") << 1 << 1000 << "four";
        QTest::newRow("4999") << 1 << 4999 << "four";
        QTest::newRow("5000") << 1 << 5000 << "too long at night, four";
        QTest::newRow("9999") << 1 << 9999 << "too long at night, four";
        QTest::newRow("10000") << 1 << 10000 << "too long";
        QTest::newRow("-1") << 1 << -1 << "";
        QTest::newRow("a code in a column no display shows") << 13 << 30000 << "";
    }
    void kinds() {
        QFETCH(int, column);
        QFETCH(int, fare);
        QFETCH(QString, kinds);
        const QList<FareWidthCheck> checks = checkFareWidths(rowsWith(column, fare));
        QCOMPARE(kindsOf(checks), kinds);
        for (const FareWidthCheck &c : checks) {
            QCOMPARE(c.rows, QList<int>{2});
            QCOMPARE(c.largest, fare);
            QVERIFY2(c.text.startsWith(QStringLiteral("2行目: ")), qPrintable(c.text));
        }
    }

    void rowsInRanges() {
        std::vector<FareRow> rows(6);
        for (int r : {1, 2, 3, 5})
            rows[static_cast<size_t>(r - 1)].Fare(4) = 1470;
        const QList<FareWidthCheck> checks = checkFareWidths(rows);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].text,
                 QStringLiteral(
                     "1〜3行目, 5行目: 999 円を超える運賃（最大 1470 円）があり、運賃表示は4桁になります"
                     "（3桁に固定すると「---」と表示されます）。"));
        // A board with more displays counts more columns.
        rows[0].Fare(4) = 0;
        rows[1].Fare(4) = 0;
        rows[2].Fare(4) = 0;
        rows[4].Fare(4) = 0;
        rows[5].Fare(18) = 1200;
        QVERIFY(checkFareWidths(rows).isEmpty());
        QCOMPARE(checkFareWidths(rows, 18).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstFareWidth)
#include "tst_farewidth.moc"
