/*
 * The lines of an announcement file live in the cells of a three-column table, with no second copy
 * beside it. Loading fills the cells; reading the lines back, checking them and encoding them each
 * walk the cells again, so they see the latest edit. A user's edit, insertion, deletion or move
 * sets the modified flag, rebuilds the problem list and then emits changed(), in that order, so
 * that a listener finds both up to date. While code fills or swaps cells, a shared flag silences
 * the table's own change signal.
 */
#include "tapeeditor.h"
#include "detach.h"

#include "platform/cp932.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace k73editor {

namespace {

// The order matches the header labels set in the constructor.
constexpr int kTextColumn = 0;
constexpr int kStepColumn = 1;
constexpr int kSoundColumn = 2;

} // namespace

// Text a"b with step 1 and sound 2 becomes "a""b",1,2. The caller adds the line end.
std::optional<QByteArray> encodeTapeLine(const k73::TapeLine &line) {
    QString text = line.LineText;
    // Inside the quoted text a quote is written twice; a line break would end
    // the record, so it is spoken as a pause.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // CR LF pairs are already gone here, so a pair gives one space and not two; what is left are
    // lone CR or LF characters.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    const QString record = QStringLiteral("\"%1\",%2,%3").arg(text).arg(line.StepFlag).arg(line.SoundFlag);
    if (!k73::canEncodeCp932(record))
        return std::nullopt;
    return k73::toCp932(record);
}

TapeEditor::TapeEditor(QWidget *parent) : QWidget(parent) {
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("tapeTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("放送文"), QStringLiteral("データ送り"), QStringLiteral("放送前サウンド")});
    table_->horizontalHeader()->setSectionResizeMode(kTextColumn, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    add_ = new QPushButton(QStringLiteral("行を追加"), this);
    delete_ = new QPushButton(QStringLiteral("行を削除"), this);
    up_ = new QPushButton(QStringLiteral("上へ"), this);
    down_ = new QPushButton(QStringLiteral("下へ"), this);
    listen_ = new QPushButton(QStringLiteral("試聴"), this);
    problems_ = new QListWidget(this);
    problems_->setObjectName(QStringLiteral("tapeProblems"));
    problems_->setMaximumHeight(90);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {add_, delete_, up_, down_, listen_})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("データ送り: 1 でこの放送と同時にバスが次の停留所へ進みます。放送前サウンド: 1〜3 "
                       "で放送前に鳴らす音を選びます。"),
        this));
    layout->addWidget(table_);
    layout->addLayout(buttons);
    layout->addWidget(problems_);

    connect(add_, &QPushButton::clicked, this, &TapeEditor::addLine);
    connect(delete_, &QPushButton::clicked, this, &TapeEditor::deleteLine);
    connect(up_, &QPushButton::clicked, this, [this] { moveLine(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { moveLine(1); });
    connect(listen_, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        if (row >= 0 && table_->item(row, kTextColumn))
            emit listenRequested(table_->item(row, kTextColumn)->text());
    });
    // setItem() raises this signal too, not just typing. Without the filling_ check, loading a
    // file would mark it modified and emit changed() for its cells.
    connect(table_, &QTableWidget::itemChanged, this, [this] {
        if (filling_)
            return;
        modified_ = true;
        refreshProblems();
        emit changed();
    });
    refreshProblems();
}

TapeEditor::~TapeEditor() {
    detachChildren(this);
}

// Replaces all rows and leaves the editor unmodified. changed() is not emitted, so a caller that
// shows the state must refresh it itself.
void TapeEditor::setLines(const k73::AnnouncementTable &lines) {
    filling_ = true;
    table_->setRowCount(0);
    table_->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const k73::TapeLine &line = lines[static_cast<size_t>(r)];
        table_->setItem(r, kTextColumn, new QTableWidgetItem(line.LineText));
        table_->setItem(r, kStepColumn, new QTableWidgetItem(QString::number(line.StepFlag)));
        table_->setItem(r, kSoundColumn, new QTableWidgetItem(QString::number(line.SoundFlag)));
    }
    filling_ = false;
    modified_ = false;
    refreshProblems();
}

// toShort() gives 0 for what it cannot read, so an empty flag, "abc" and "40000" all come back as
// 0 without an error. This is why encode() consults problems() before it calls this.
k73::AnnouncementTable TapeEditor::lines() const {
    k73::AnnouncementTable out;
    for (int r = 0; r < table_->rowCount(); ++r) {
        auto text = [&](int c) { return table_->item(r, c) ? table_->item(r, c)->text() : QString(); };
        k73::TapeLine line;
        line.LineText = text(kTextColumn);
        line.StepFlag = static_cast<int16_t>(text(kStepColumn).trimmed().toShort());
        line.SoundFlag = static_cast<int16_t>(text(kSoundColumn).trimmed().toShort());
        out.push_back(line);
    }
    return out;
}

// Rows are numbered from 1 in the messages. One row can add several entries: up to two for its
// text and one for each flag.
QStringList TapeEditor::problems() const {
    QStringList out;
    for (int r = 0; r < table_->rowCount(); ++r) {
        auto text = [&](int c) { return table_->item(r, c) ? table_->item(r, c)->text() : QString(); };
        const QString line = text(kTextColumn);
        if (!k73::canEncodeCp932(line))
            out << QStringLiteral("%1行目: シフトJIS（コードページ932）で書けない文字があります。")
                       .arg(r + 1);
        if (line.contains(QLatin1Char('"')))
            out << QStringLiteral(
                       "%1行目: 「\"」を含みます。この文字は他のソフトでは読めないことがあります。")
                       .arg(r + 1);
        for (int c : {kStepColumn, kSoundColumn}) {
            bool ok = false;
            const QString t = text(c).trimmed();
            // An empty flag cell is accepted, as lines() reads it as 0. Otherwise the number must
            // fit the int16_t of the line: 32767 passes, 32768 is reported.
            if (!t.isEmpty()) {
                const int v = t.toInt(&ok);
                ok = ok && v >= -32768 && v <= 32767;
            } else {
                ok = true;
            }
            if (!ok)
                out << QStringLiteral("%1行目: 「%2」は整数ではありません。").arg(r + 1).arg(t);
        }
    }
    return out;
}

// `why` must not be null, as it is written without a check on failure; on success it is left
// alone. An empty table gives empty bytes, which is a success and differs from nullopt.
std::optional<QByteArray> TapeEditor::encode(QString *why) const {
    const QStringList bad = problems();
    for (const QString &p : bad) {
        if (!p.contains(QLatin1Char('"'))) { // the quote is written twice and loads
            *why = p;
            return std::nullopt;
        }
    }
    QByteArray out;
    int r = 0;
    for (const k73::TapeLine &line : lines()) {
        ++r;
        const auto bytes = encodeTapeLine(line);
        if (!bytes) {
            *why = QStringLiteral("%1行目: シフトJIS（コードページ932）で書けない文字があります。").arg(r);
            return std::nullopt;
        }
        // The last record gets its line end as well.
        out += *bytes + "\r\n";
    }
    return out;
}

void TapeEditor::refreshProblems() {
    problems_->clear();
    problems_->addItems(problems());
}

// Inserts below the current row, or at the end when no row is current: with row 2 current the new
// row is 3, and with none current in a table of five it is 5. The new line becomes current, so
// repeated clicks add lines in sequence.
void TapeEditor::addLine() {
    const int row = table_->currentRow() < 0 ? table_->rowCount() : table_->currentRow() + 1;
    filling_ = true;
    table_->insertRow(row);
    table_->setItem(row, kTextColumn, new QTableWidgetItem(QStringLiteral("次は、です。")));
    table_->setItem(row, kStepColumn, new QTableWidgetItem(QStringLiteral("1")));
    table_->setItem(row, kSoundColumn, new QTableWidgetItem(QStringLiteral("1")));
    filling_ = false;
    table_->setCurrentCell(row, kTextColumn);
    modified_ = true;
    refreshProblems();
    emit changed();
}

// Removing a row does not raise itemChanged, so the flag, the problem list and the signal are
// handled here.
void TapeEditor::deleteLine() {
    const int row = table_->currentRow();
    if (row < 0)
        return;
    table_->removeRow(row);
    modified_ = true;
    refreshProblems();
    emit changed();
}

// Swaps the current row with the one `by` rows away. Moving row 0 up gives -1 and does nothing, as
// does moving the last row down.
void TapeEditor::moveLine(int by) {
    const int row = table_->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= table_->rowCount())
        return;
    filling_ = true;
    for (int c = 0; c < table_->columnCount(); ++c) {
        // Both items are taken out before either is put back, because setItem() deletes an item
        // still in the cell. A taken item belongs to the caller until it is set again.
        QTableWidgetItem *a = table_->takeItem(row, c);
        QTableWidgetItem *b = table_->takeItem(to, c);
        table_->setItem(row, c, b);
        table_->setItem(to, c, a);
    }
    filling_ = false;
    // The selection follows the moved line, so pressing the button again moves the same line
    // further.
    table_->setCurrentCell(to, table_->currentColumn() < 0 ? 0 : table_->currentColumn());
    modified_ = true;
    refreshProblems();
    emit changed();
}

} // namespace k73editor
