// The route workshop (K73-editor), driven through its widgets: a block
// pasted from a spreadsheet, a cell typed over, undo and redo by key, the
// file saved and opened again (the same bytes as `faretool build` of the same
// CSV, the previous file kept as .bak); the checks a table shows; stops
// inserted and deleted with the ticket numbers and the fare triangle kept
// consistent; the board preview; the announcement editor; the GTFS-JP wizard
// on the shared feed writing the same files as `faretool gtfs`.

#include "boardpreview.h"
#include "editorwindow.h"
#include "faregridmodel.h"
#include "gtfswizard.h"
#include "tapeeditor.h"

#include "board/form1.h"
#include "fare/farefile.h"
#include "media/mtape.h"
#include "platform/cp932.h"
#include "support/fixturefiles.h"
#include "support/scriptedseam.h"
#include "support/toolrun.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace k73editor;
using k73::test::readTestFile;
using k73::test::runFareTool;
using k73::test::writeTestFile;

namespace {

const QString kRealFeed = QStringLiteral(K73_SOURCE_DIR "/../shared/gtfs-jp/donanbus");

// A route of four stops in three zones as a spreadsheet copies it.
const QString kBlock = QStringLiteral("中央駅\t1\t0\t0\t0\n"
                                      "市役所前\t2\t170\t0\t0\n"
                                      "病院前\t3\t200\t170\t0\n"
                                      "車庫前\t3\t230\t200\t0\n");

QStringList checkTexts(const EditorWindow &w) {
    QStringList out;
    for (int i = 0; i < w.checkList()->count(); ++i)
        out << w.checkList()->item(i)->text();
    return out;
}

void clickCell(QTableView *view, int row, int column) {
    const QRect r = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Rows of a fare table, each a stop name with its ticket number and then its fares.
std::vector<k73::FareRow> rowsOf(std::initializer_list<std::pair<const char *, std::vector<int>>> stops) {
    std::vector<k73::FareRow> rows;
    for (const auto &[name, values] : stops) {
        k73::FareRow row;
        row.StopName = QString::fromUtf8(name);
        row.SeiriNo = static_cast<int16_t>(values.front());
        for (size_t t = 1; t < values.size(); ++t)
            row.Fare(static_cast<int>(t)) = static_cast<int16_t>(values[t]);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

class TstEditor : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int run_ = 0;

    QString freshFolder() {
        const QString folder = dir_.filePath(QStringLiteral("data%1").arg(++run_));
        QDir().mkpath(folder);
        return folder;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
    }

    // Paste, type over a cell, undo and redo by key, save, reopen.
    void pasteEditUndoSaveReopen() {
        k73::test::ScriptedSeam seam;
        const QString folder = freshFolder();
        EditorWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.openFolder(folder));
        QCOMPARE(w.routeList()->count(), 0);

        QApplication::clipboard()->setText(kBlock);
        w.grid()->setFocus();
        clickCell(w.grid(), 0, 0);
        QTest::keyClick(w.grid(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.model()->rowCount(), 4);
        QCOMPARE(w.model()->rows()[2].Fare(1), int16_t(200));

        // Type 180 over 市役所前's fare for ticket 1.
        clickCell(w.grid(), 1, FareGridModel::kFirstFareColumn);
        QTest::keyClick(w.grid(), Qt::Key_F2);
        auto *editor = w.grid()->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("180"));
        QCOMPARE(editor->text(), QStringLiteral("180"));
        // The delegate commits from the event loop.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(w.model()->rows()[1].Fare(1), int16_t(180));

        QTest::keyClick(w.grid(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.model()->rows()[1].Fare(1), int16_t(170));
        QTest::keyClick(w.grid(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.model()->rowCount(), 0);
        w.action(QStringLiteral("redo"))->trigger();
        w.action(QStringLiteral("redo"))->trigger();
        QCOMPARE(w.model()->rows()[1].Fare(1), int16_t(180));

        // Copy the block back out: the same cells, tab-separated.
        w.grid()->selectAll();
        QTest::keyClick(w.grid(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().section('\n', 1, 1),
                 QStringLiteral("市役所前\t2\t180\t0\t0"));

        const QString hy3 = QDir(folder).filePath(QStringLiteral("5.hy3"));
        seam.nextFiles.enqueue(hy3);
        QTest::keyClick(w.grid(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY2(QFile::exists(hy3),
                 qPrintable(seam.messages.isEmpty() ? QString() : seam.messages.back().text));
        QVERIFY(!w.isModified());
        QCOMPARE(w.routeList()->count(), 1);
        QVERIFY2(w.routeList()->item(0)->text().startsWith(QStringLiteral("5: 4 停留所, 整理券 3 番まで")),
                 qPrintable(w.routeList()->item(0)->text()));

        // The same bytes as faretool build of the same table as CSV.
        const QString csv = QDir(folder).filePath(QStringLiteral("same.csv"));
        writeTestFile(csv, QString(kBlock)
                               .replace(QStringLiteral("\t"), QStringLiteral(","))
                               .replace(QStringLiteral("市役所前,2,170"), QStringLiteral("市役所前,2,180"))
                               .toUtf8());
        const QString built = QDir(folder).filePath(QStringLiteral("built.hy3"));
        const k73::test::ToolRun r = runFareTool({"build", csv, "-o", built});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readTestFile(hy3), readTestFile(built));

        // Opened again; a second save keeps the first as 5.hy3.bak.
        EditorWindow again;
        QVERIFY(again.openFareFile(hy3));
        QCOMPARE(again.model()->rows(), w.model()->rows());
        again.model()->setData(again.model()->index(3, 0), QStringLiteral("車庫"), Qt::EditRole);
        QVERIFY(again.save());
        QCOMPARE(readTestFile(hy3 + QStringLiteral(".bak")), readTestFile(built));
        QCOMPARE(k73::readFareFile(hy3).rows[3].StopName, QStringLiteral("車庫"));
        // The program never reads the backup as a route.
        QCOMPARE(again.routeList()->count(), 1);
    }

    // Each check of the table, for a table that shows it.
    void checks_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fine") << kBlock << "問題はありません。";
        QTest::newRow("not code page 932")
            << QStringLiteral("中央駅\t1\n市役所🚌前\t1\n") << "市役所🚌前」にはシフトJIS";
        QTest::newRow("name that scrolls")
            << QStringLiteral("中央駅\t1\n県立医療センター前\t1\n")
            << "2行目: 停留所名「県立医療センター前」は 9 文字分あり、次停留所表示でスクロールします。";
        QTest::newRow("fare over 999")
            << QStringLiteral("中央駅\t1\n空港\t2\t1470\n")
            << "2行目: 999 円を超える運賃（最大 1470 円）があり、運賃表示は4桁になります";
        QTest::newRow("over 999 at late night") << QStringLiteral("中央駅\t1\n空港\t2\t630\n")
                                                << "2行目: 500 円以上の運賃は深夜料金（2倍）で 999 円を超え";
        QTest::newRow("over 9999 at late night")
            << QStringLiteral("中央駅\t1\n空港\t2\t5000\n")
            << "2行目: 5000 円以上の運賃は深夜料金（2倍）で 9999 円を超え、深夜料金のとき「----」";
        QTest::newRow("over 9999")
            << QStringLiteral("中央駅\t1\n空港\t2\t12000\n")
            << "2行目: 9999 円を超える運賃（最大 12000 円）は4桁の運賃表示にも収まらず";
        QTest::newRow("ticket numbers the board hides")
            << QStringLiteral("A\t12\nB\t13\nC\t14\n")
            << "2〜3行目: 12 番より大きい整理券番号は運賃表示器に表示されません。";
        QTest::newRow("refused by the program")
            << QStringLiteral("中央駅\t1\n") << "プログラムはこのファイルを読み込みません";
    }
    void checks() {
        QFETCH(QString, block);
        QFETCH(QString, expected);
        k73::test::ScriptedSeam seam;
        EditorWindow w;
        QApplication::clipboard()->setText(block);
        w.grid()->setFocus();
        w.grid()->setCurrentIndex(w.model()->index(0, 0));
        w.action(QStringLiteral("paste"))->trigger();
        const QStringList texts = checkTexts(w);
        QVERIFY2(
            std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(expected); }),
            qPrintable(texts.join('\n')));
    }

    // A new stop issues a new ticket number, later ones move up with their
    // columns; deleting it puts everything back.
    void insertAndDeleteStop() {
        FareGridModel m;
        const auto rows = rowsOf({{"A", {1, 0}}, {"B", {2, 170, 0}}, {"C", {3, 200, 170, 0}}});
        m.setRows(rows, QString(), false);
        m.insertStop(2, QStringLiteral("N"));
        const auto &r = m.rows();
        QCOMPARE(r.size(), size_t(4));
        QCOMPARE(r[2].StopName, QStringLiteral("N"));
        const std::vector<int> tickets{r[0].SeiriNo, r[1].SeiriNo, r[2].SeiriNo, r[3].SeiriNo};
        QCOMPARE(tickets, (std::vector<int>{1, 2, 3, 4}));
        // The triangle: nothing beyond a stop's own ticket number.
        for (const k73::FareRow &row : r)
            for (int t = row.SeiriNo + 1; t <= 5; ++t)
                QCOMPARE(row.Fare(t), int16_t(0));
        // C keeps its fares for tickets 1 and 2; its old ticket 3 column is now 4.
        QCOMPARE(r[3].Fare(1), int16_t(200));
        QCOMPARE(r[3].Fare(2), int16_t(170));
        QCOMPARE(r[3].Fare(4), int16_t(0));
        QCOMPARE(r[2].Fare(1), int16_t(170)); // as B, the stop before it
        m.deleteStop(2);
        QCOMPARE(m.rows(), rows);
        m.undoStack()->undo();
        QCOMPARE(m.rows().size(), size_t(4));
        m.undoStack()->undo();
        QCOMPARE(m.rows(), rows);

        // A stop sharing its ticket number (a zone) leaves the columns alone.
        const auto zoned = rowsOf({{"A", {1, 0}}, {"B", {1, 0}}, {"C", {2, 150, 0}}});
        m.setRows(zoned, QString(), false);
        m.deleteStop(1);
        QCOMPARE(m.rows().size(), size_t(2));
        QCOMPARE(m.rows()[1].SeiriNo, int16_t(2));
        QCOMPARE(m.rows()[1].Fare(1), int16_t(150));
    }

    // The preview shows the selected stop with the board's own code.
    void previewFollowsSelection() {
        k73::test::ScriptedSeam seam;
        const QString folder = freshFolder();
        const QString hy3 = QDir(folder).filePath(QStringLiteral("7.HY3"));
        QVERIFY(k73::writeFareFile(
            hy3, rowsOf({{"中央駅", {1, 0}}, {"市役所前", {2, 170, 0}}, {"病院前", {2, 200, 0}}})));
        EditorWindow w;
        QVERIFY(w.openFolder(folder));
        QCOMPARE(w.routeList()->count(), 1); // 7.HY3, written on Windows
        QVERIFY(w.openFareFile(w.routeList()->item(0)->data(Qt::UserRole).toString()));
        clickCell(w.grid(), 2, 0);
        QCOMPARE(w.preview()->shownName(), QStringLiteral("病院前"));
        QCOMPARE(w.preview()->shownFares().value(0), QStringLiteral("200"));
    }

    // The board the route is checked and shown on: a larger model shows
    // more ticket numbers, and its preview has their displays.
    void checksAndPreviewKnowTheBoardModel() {
        k73::test::ScriptedSeam seam;
        const QString folder = freshFolder();
        std::vector<k73::FareRow> rows;
        for (int k = 1; k <= 16; ++k) {
            k73::FareRow row;
            row.StopName = QStringLiteral("停%1").arg(k);
            row.SeiriNo = static_cast<int16_t>(k);
            for (int t = 1; t < k; ++t)
                row.Fare(t) = static_cast<int16_t>(100 + 10 * (k - t));
            rows.push_back(row);
        }
        const QString hy3 = QDir(folder).filePath(QStringLiteral("9.hy3"));
        QVERIFY(k73::writeFareFile(hy3, rows));
        EditorWindow w;
        QVERIFY(w.openFolder(folder));
        QVERIFY(w.openFareFile(hy3));
        auto hidden = [&] {
            return checkTexts(w).filter(QStringLiteral("運賃表示器に表示されません")).join(QLatin1Char('\n'));
        };
        QVERIFY2(hidden().contains(QStringLiteral("12 番より大きい")), qPrintable(hidden()));
        clickCell(w.grid(), 15, 0);
        QCOMPARE(w.preview()->shownFares().size(), 12);
        auto *board = w.findChild<QComboBox *>(QStringLiteral("boardModel"));
        QVERIFY(board);
        board->setCurrentIndex(board->findData(18));
        QVERIFY2(hidden().isEmpty(), qPrintable(hidden()));
        QCOMPARE(w.preview()->board()->displays(), 18);
        // The last stop owes fares on fifteen ticket numbers: 250 down to 110.
        const QStringList fares = w.preview()->shownFares();
        QCOMPARE(fares.size(), 18);
        QCOMPARE(fares.value(0), QStringLiteral("250"));
        QCOMPARE(fares.value(14), QStringLiteral("110"));
        QCOMPARE(w.preview()->shownName(), QStringLiteral("停16"));
        {
            // The choice is the user's: the next workshop starts with it.
            EditorWindow next;
            auto *nextBoard = next.findChild<QComboBox *>(QStringLiteral("boardModel"));
            QCOMPARE(nextBoard->currentData().toInt(), 18);
            QCOMPARE(next.preview()->board()->displays(), 18);
        }
        board->setCurrentIndex(board->findData(12));
        QVERIFY(!hidden().isEmpty());
        QCOMPARE(w.preview()->board()->displays(), 12);
    }

    // Announcement lines: added, moved, saved in code page 932; a line that
    // cannot be written is named and nothing is saved.
    void announcements() {
        k73::test::ScriptedSeam seam;
        const QString folder = freshFolder();
        const QString hy3 = QDir(folder).filePath(QStringLiteral("4.hy3"));
        QVERIFY(k73::writeFareFile(hy3, rowsOf({{"中央駅", {1, 0}}, {"市役所前", {2, 170, 0}}})));
        writeTestFile(QDir(folder).filePath(QStringLiteral("4tp.csv")),
                      k73::toCp932(QStringLiteral("\"次は、市役所前です。\",1,1\r\n")));
        EditorWindow w;
        QVERIFY(w.openFareFile(hy3));
        TapeEditor *tape = w.tapeEditor();
        QCOMPARE(tape->table()->rowCount(), 1);
        QTest::mouseClick(tape->addButton(), Qt::LeftButton);
        QCOMPARE(tape->table()->rowCount(), 2);
        tape->table()->item(1, 0)->setText(QStringLiteral("この バスは 車庫行きです。"));
        tape->table()->item(1, 1)->setText(QStringLiteral("0"));
        tape->table()->setCurrentCell(1, 0);
        QTest::mouseClick(tape->upButton(), Qt::LeftButton);
        QVERIFY(w.save());
        const auto lines = k73::parseTapeText(
            k73::fromCp932(readTestFile(QDir(folder).filePath(QStringLiteral("4tp.csv")))));
        QVERIFY(lines);
        QCOMPARE(lines->size(), size_t(2));
        QCOMPARE((*lines)[0].LineText, QStringLiteral("この バスは 車庫行きです。"));
        QCOMPARE((*lines)[0].StepFlag, int16_t(0));
        QCOMPARE((*lines)[1].LineText, QStringLiteral("次は、市役所前です。"));

        tape->table()->item(0, 0)->setText(QStringLiteral("次は、🚌です。"));
        QVERIFY(!tape->problems().isEmpty());
        QVERIFY(!w.save());
        QVERIFY(seam.messages.back().text.contains(QStringLiteral("1行目: シフトJIS")));
        QCOMPARE(
            k73::parseTapeText(k73::fromCp932(readTestFile(QDir(folder).filePath(QStringLiteral("4tp.csv")))))
                ->size(),
            size_t(2));
    }

    // A damaged fare file or CSV gets a message and loses nothing.
    void badInput() {
        k73::test::ScriptedSeam seam;
        const QString folder = freshFolder();
        const QString bad = QDir(folder).filePath(QStringLiteral("9.hy3"));
        writeTestFile(bad, QByteArray("\x05\x00\x02", 3));
        EditorWindow w;
        QVERIFY(!w.openFareFile(bad));
        QVERIFY(seam.messages.back().text.contains(QStringLiteral("9.hy3 を読み込めません")));
        QApplication::clipboard()->setText(kBlock);
        w.grid()->setCurrentIndex(w.model()->index(0, 0));
        w.action(QStringLiteral("paste"))->trigger();
        const QString csv = QDir(folder).filePath(QStringLiteral("short.csv"));
        writeTestFile(csv, "停留所名,整理券番号,1\n中央駅,x\n");
        QVERIFY(!w.importCsv(csv));
        QVERIFY2(seam.messages.back().text.contains(QStringLiteral(
                     "short.csv の 2 行目 2 列目: 「x」は -32768 から 32767 までの整数ではありません。")),
                 qPrintable(seam.messages.back().text));
        QCOMPARE(w.model()->rowCount(), 4);
    }

    // A feed that cannot be read is named in Japanese and the wizard stays
    // on its page.
    void gtfsWizardBrokenZip() {
        k73::test::ScriptedSeam seam;
        const QString folder = freshFolder();
        const QString zip = QDir(folder).filePath(QStringLiteral("feed.zip"));
        writeTestFile(zip, "PK\x03\x04 this is no archive");
        GtfsWizard wizard(folder, QDir(folder).filePath(QStringLiteral("yomi.txt")));
        wizard.show();
        wizard.feedEdit()->setText(zip);
        wizard.next();
        QCOMPARE(wizard.currentId(), 0);
        const auto labels = wizard.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
            return l->text().startsWith(QStringLiteral("読み込めません: "));
        }));
        QVERIFY(QDir(folder).entryList({QStringLiteral("*.hy3")}).isEmpty());
    }

    // The wizard on the real feed writes what faretool gtfs writes.
    void gtfsWizardMatchesFaretool() {
        if (!QFileInfo::exists(kRealFeed + QStringLiteral("/stops.txt")))
            QSKIP("the GTFS-JP sample feed is not beside the source folder");
        k73::test::ScriptedSeam seam;
        const QString folder = freshFolder();
        const QString yomi = QDir(folder).filePath(QStringLiteral("yomi.txt"));
        GtfsWizard wizard(folder, yomi);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        wizard.feedEdit()->setText(kRealFeed);
        wizard.next();
        QCOMPARE(wizard.currentId(), 1);
        QTreeWidgetItem *pick = nullptr;
        for (int i = 0; i < wizard.patternTree()->topLevelItemCount() && !pick; ++i) {
            QTreeWidgetItem *route = wizard.patternTree()->topLevelItem(i);
            if (route->data(0, Qt::UserRole).toString() == QLatin1String("106900"))
                pick = route->child(0);
        }
        QVERIFY(pick);
        wizard.patternTree()->scrollToItem(pick);
        const QRect at = wizard.patternTree()->visualItemRect(pick);
        QVERIFY(!at.isEmpty());
        QTest::mouseClick(wizard.patternTree()->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
        QCOMPARE(wizard.previewGrid()->model()->rowCount(), 25);
        wizard.next();
        QCOMPARE(wizard.currentId(), 2);
        wizard.routeNumber()->setValue(5);
        QVERIFY(wizard.validateCurrentPage());
        const QString hy3 = QDir(folder).filePath(QStringLiteral("5.hy3"));
        QCOMPARE(wizard.writtenFarePath(), hy3);

        const QString toolHy3 = QDir(folder).filePath(QStringLiteral("tool.hy3"));
        const QString toolTape = QDir(folder).filePath(QStringLiteral("tooltp.csv"));
        const k73::test::ToolRun r =
            runFareTool({"gtfs", kRealFeed, "--route", "106900", "-o", toolHy3, "--announcements", toolTape});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(readTestFile(hy3), readTestFile(toolHy3));
        QCOMPARE(readTestFile(QDir(folder).filePath(QStringLiteral("5Tp.csv"))), readTestFile(toolTape));
        // The stops' readings were added to the dictionary.
        QVERIFY(readTestFile(yomi).contains("東町ターミナル\t"));
    }
};

QTEST_MAIN(TstEditor)
#include "tst_editor.moc"
