/*
 * Holds the fare table as a vector of rows and offers it to Qt views as a grid of name, ticket
 * number and one column per ticket. An edit works on a copy of the rows and hands the finished
 * copy to change(), which pushes a snapshot on the undo stack. The push runs redo(), and that
 * calls apply(), where the new rows are stored and the views are told. Undo takes the same way
 * through apply(), so an edit that fails halfway has touched nothing but its own copy.
 */
#include "faregridmodel.h"

#include "fare/farecsv.h"
#include "platform/cp932.h"

#include <QBrush>
#include <QColor>
#include <QUndoCommand>

#include <algorithm>

namespace k73editor {

using k73::FareRow;
using k73::kFareColumnCount;
using k73::kFareRowCount;

// One change of the table, kept as the table before and after it.
class SnapshotCommand : public QUndoCommand {
  public:
    SnapshotCommand(FareGridModel *model, std::vector<FareRow> before, std::vector<FareRow> after,
                    const QString &text)
        : QUndoCommand(text), model_(model), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { model_->apply(before_); }
    void redo() override { model_->apply(after_); }

  private:
    // Not owned. The command lives on the model's undo stack and calls back into that same model.
    FareGridModel *model_;
    std::vector<FareRow> before_;
    std::vector<FareRow> after_;
};

FareGridModel::FareGridModel(QObject *parent) : QAbstractTableModel(parent) {
    // Each step holds two full copies of the table, so the limit bounds the memory. Qt accepts a
    // limit only while the stack is empty, hence the call in the constructor.
    undo_.setUndoLimit(200);
}

void FareGridModel::setRows(std::vector<FareRow> rows, const QString &what, bool undoable) {
    if (undoable) {
        change(std::move(rows), what);
        return;
    }
    // The old snapshots belong to the table being replaced; left on the stack, an undo would bring
    // its rows back. They go before apply(), so whoever hears tableChanged already sees the empty
    // history.
    undo_.clear();
    apply(rows);
    undo_.setClean();
}

namespace {

// The number of fare columns to show, kept between 1 and kFareColumnCount. Tickets 1, 3, 2 give 3;
// an empty table, or one with only zero or negative tickets, gives 1.
int highestTicket(const std::vector<FareRow> &rows) {
    int highest = 1;
    for (const FareRow &row : rows)
        highest = std::max<int>(highest, row.SeiriNo);
    return std::min(highest, kFareColumnCount);
}

} // namespace

void FareGridModel::apply(const std::vector<FareRow> &rows) {
    // The same shape keeps the views' selection and current cell.
    if (rows.size() == rows_.size() && highestTicket(rows) == highestTicket(rows_)) {
        // The shape has to be compared before this assignment, because columnCount() is worked out
        // from rows_.
        rows_ = rows;
        // An empty table has no last cell to name in dataChanged.
        if (!rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        emit tableChanged();
        return;
    }
    // A new highest ticket changes the column count just as a new stop changes the row count, so
    // the views must start over. rows_ may change only between the begin and end calls.
    beginResetModel();
    rows_ = rows;
    endResetModel();
    emit tableChanged();
}

// The common way in for edits. A table equal to the current one is dropped, which keeps empty
// steps out of the history and leaves the clean state alone.
void FareGridModel::change(std::vector<FareRow> after, const QString &what) {
    if (after == rows_)
        return;
    // push() takes ownership and calls redo() at once, so the rows are already applied when it
    // returns; a separate apply() here would signal the change twice.
    undo_.push(new SnapshotCommand(this, rows_, std::move(after), what));
}

int FareGridModel::shownTickets() const {
    return highestTicket(rows_);
}

int FareGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FareGridModel::columnCount(const QModelIndex &parent) const {
    // Fares stored beyond the highest ticket in use are kept but not shown. Typing a higher ticket
    // number makes their columns appear.
    return parent.isValid() ? 0 : kFirstFareColumn + shownTickets();
}

QVariant FareGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FareRow &row = rows_[static_cast<size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // Texts, also for the numbers: edited in a plain line, as in a
        // spreadsheet, and checked when stored.
        if (column == kNameColumn)
            return row.StopName;
        if (column == kTicketColumn)
            return QString::number(row.SeiriNo);
        return QString::number(row.Fare(ticketOfColumn(column)));
    }
    if (role == Qt::TextAlignmentRole && column != kNameColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // Greyed cells still hold a fare and can be edited; only the colour differs.
    if (role == Qt::ForegroundRole && column >= kFirstFareColumn && ticketOfColumn(column) > row.SeiriNo)
        return QBrush(QColor(160, 160, 160)); // a ticket not issued yet at this stop
    if (role == Qt::BackgroundRole && column == kNameColumn && !k73::canEncodeCp932(row.StopName))
        return QBrush(QColor(255, 210, 210));
    return {};
}

QVariant FareGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Counted from 1, as are the rows named in the checks' messages.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == kNameColumn)
        return QStringLiteral("停留所名");
    if (section == kTicketColumn)
        return QStringLiteral("整理券番号");
    return QString::number(ticketOfColumn(section));
}

Qt::ItemFlags FareGridModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

namespace {

// A cell's text into the row; false when it cannot be stored.
bool setCell(FareRow &row, int column, const QString &text) {
    // A name is taken as it is, even one code page 932 cannot hold; data() colours such a cell
    // instead.
    if (column == FareGridModel::kNameColumn) {
        row.StopName = text;
        return true;
    }
    const QString t = text.trimmed();
    // A blank cell counts as 0, so clearing a fare is a valid edit. On a parse failure the row has
    // not been touched yet.
    const auto value = t.isEmpty() ? std::optional<int16_t>(0) : k73::parseInt16Cell(t);
    if (!value)
        return false;
    if (column == FareGridModel::kTicketColumn)
        row.SeiriNo = *value;
    else
        row.Fare(FareGridModel::ticketOfColumn(column)) = *value;
    return true;
}

// The last column a row can store, which may lie to the right of the last one shown.
int lastColumn() {
    return FareGridModel::kFirstFareColumn + kFareColumnCount - 1;
}

} // namespace

bool FareGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    std::vector<FareRow> after = rows_;
    if (!setCell(after[static_cast<size_t>(index.row())], index.column(), value.toString()))
        return false;
    // The views hear of the edit through apply(). Retyping the same value also returns true,
    // though change() then records nothing.
    change(std::move(after), QStringLiteral("%1行目の編集").arg(index.row() + 1));
    return true;
}

// All or nothing: the first cell that does not fit ends the paste with a message in *why, which
// must not be null, and the table stays as it was. A paste that succeeds is one undo step.
bool FareGridModel::pasteBlock(const QModelIndex &at, const QString &text, QString *why) {
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Just one final newline is dropped, the one copyBlock() also writes. Otherwise split() would
    // yield an extra empty line, and its single empty cell would blank the cell below the block.
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    const int top = at.isValid() ? at.row() : 0;
    const int left = at.isValid() ? at.column() : 0;
    std::vector<FareRow> after = rows_;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int r = top + static_cast<int>(i);
        if (r >= kFareRowCount) {
            *why = QStringLiteral("貼り付ける %1 行目: 停留所は %2 までしか入りません。")
                       .arg(i + 1)
                       .arg(kFareRowCount);
            return false;
        }
        // Lines below the last stop add new rows, up to the limit checked above.
        while (static_cast<int>(after.size()) <= r)
            after.push_back(FareRow{});
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        for (qsizetype j = 0; j < cells.size(); ++j) {
            const int c = left + static_cast<int>(j);
            // Measured against the stored columns, not the shown ones, so a paste can bring in
            // tickets higher than those in use.
            if (c > lastColumn()) {
                *why = QStringLiteral("貼り付ける %1 行目 %2 列目: 運賃の列は整理券番号 %3 までです。")
                           .arg(i + 1)
                           .arg(j + 1)
                           .arg(kFareColumnCount);
                return false;
            }
            if (!setCell(after[static_cast<size_t>(r)], c, cells[j])) {
                *why =
                    QStringLiteral(
                        "貼り付ける %1 行目 %2 列目: 「%3」は -32768 から 32767 までの整数ではありません。")
                        .arg(i + 1)
                        .arg(j + 1)
                        .arg(cells[j]);
                return false;
            }
        }
    }
    change(std::move(after), QStringLiteral("貼り付け"));
    return true;
}

// Writes the tab and newline form that pasteBlock() reads, using the display texts, so a copied
// block can be pasted back unchanged.
QString FareGridModel::copyBlock(const QItemSelectionRange &range) const {
    QStringList lines;
    for (int r = range.top(); r <= range.bottom(); ++r) {
        QStringList cells;
        for (int c = range.left(); c <= range.right(); ++c)
            cells << data(index(r, c), Qt::DisplayRole).toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Gives the new stop a ticket of its own and renumbers what follows. With tickets 1, 2, 3,
// inserting at row 1 takes ticket 2 and the later stops become 3 and 4. Nothing happens when the
// table is full or the ticket would fall outside the fare columns.
void FareGridModel::insertStop(int row, const QString &name) {
    if (static_cast<int>(rows_.size()) >= kFareRowCount)
        return;
    row = std::clamp(row, 0, static_cast<int>(rows_.size()));
    std::vector<FareRow> after = rows_;
    const int ticket = row == 0 ? 1 : after[static_cast<size_t>(row - 1)].SeiriNo + 1;
    if (ticket < 1 || ticket > kFareColumnCount)
        return;
    // Later ticket numbers and their columns move up by one.
    for (FareRow &r : after) {
        // Runs from the top down so that each fare is read before it is overwritten. The fare in
        // the last column drops out.
        for (int t = kFareColumnCount; t > ticket; --t)
            r.Fare(t) = r.Fare(t - 1);
        // The new ticket's fares start as those of boarding at the next stop.
        r.Fare(ticket) = ticket < kFareColumnCount ? r.Fare(ticket + 1) : 0;
    }
    // Stops from the insertion point on move up with their columns. One that still has a lower
    // ticket, such as the second of two stops sharing ticket 1, keeps it.
    for (size_t i = static_cast<size_t>(row); i < after.size(); ++i) {
        if (after[i].SeiriNo >= ticket && after[i].SeiriNo < kFareColumnCount)
            ++after[i].SeiriNo;
    }
    // Copied after the shift, so the fares for earlier tickets already sit in the new columns and
    // start out equal to the previous stop's.
    FareRow stop = row == 0 ? FareRow{} : after[static_cast<size_t>(row - 1)];
    stop.StopName = name;
    stop.SeiriNo = static_cast<int16_t>(ticket);
    stop.Fare(ticket) = 0; // boarding here, alighting here
    for (int t = ticket + 1; t <= kFareColumnCount; ++t)
        stop.Fare(t) = 0;
    // The stops before it never see the new ticket.
    for (size_t i = 0; i < static_cast<size_t>(row); ++i)
        after[i].Fare(ticket) = 0;
    // Inserted last, because the loops above use row to tell the stops before it from those after
    // it.
    after.insert(after.begin() + row, stop);
    change(std::move(after), QStringLiteral("停留所の挿入"));
}

void FareGridModel::deleteStop(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    std::vector<FareRow> after = rows_;
    const int ticket = after[static_cast<size_t>(row)].SeiriNo;
    after.erase(after.begin() + row);
    // When another stop still uses this ticket, its fare column must stay, and only the row goes.
    const bool shared =
        std::any_of(after.begin(), after.end(), [&](const FareRow &r) { return r.SeiriNo == ticket; });
    if (!shared && ticket >= 1 && ticket <= kFareColumnCount) {
        for (FareRow &r : after) {
            // Closes the gap from the left, the reverse of insertStop(). Deleting the middle of
            // tickets 1, 2, 3 moves column 3 into 2, and the last stop's ticket becomes 2.
            for (int t = ticket; t < kFareColumnCount; ++t)
                r.Fare(t) = r.Fare(t + 1);
            // Nothing moves into the last column, so it is cleared; it would otherwise repeat the
            // fare just moved left.
            r.Fare(kFareColumnCount) = 0;
            if (r.SeiriNo > ticket)
                --r.SeiriNo;
        }
    }
    change(std::move(after), QStringLiteral("停留所の削除"));
}

} // namespace k73editor
