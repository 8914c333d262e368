#pragma once
// The fare table as the editor's grid shows it: one row per stop, the
// columns 停留所名, 整理券番号 and the fares for ticket numbers 1 up to the
// highest ticket number in use. Every change goes through the undo stack as a
// whole-table snapshot, so that undo and redo restore the table exactly.

#include "fare/faretable.h"

#include <QAbstractTableModel>
#include <QItemSelectionRange>
#include <QUndoStack>

#include <vector>

namespace k73editor {

class FareGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kNameColumn = 0;
    static constexpr int kTicketColumn = 1;
    static constexpr int kFirstFareColumn = 2;

    explicit FareGridModel(QObject *parent = nullptr);

    QUndoStack *undoStack() { return &undo_; }
    const std::vector<k73::FareRow> &rows() const { return rows_; }
    // Replaces the table (opening a file, importing a CSV): undoable when
    // `undoable`, otherwise the undo history starts afresh.
    void setRows(std::vector<k73::FareRow> rows, const QString &what, bool undoable);

    // Ticket numbers shown as fare columns: the highest in use, at least 1,
    // at most 150.
    int shownTickets() const;
    static int ticketOfColumn(int column) { return column - kFirstFareColumn + 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // A block of tab-separated text (as spreadsheets copy it) written from
    // the cell `at` on, rows added at the end where the block runs past the
    // last stop. False with *why (a Japanese message naming the row and
    // column of the block) when a cell cannot be stored; nothing changes then.
    bool pasteBlock(const QModelIndex &at, const QString &text, QString *why);
    // The cells of a rectangle as tab-separated text.
    QString copyBlock(const QItemSelectionRange &range) const;

    // A new stop before `row` (0-based; rowCount() appends). It issues a new
    // ticket number: one more than the stop before it (1 at the start). Later
    // stops' ticket numbers and their fare columns move up by one; the new
    // column starts with the fares of the column after it, and the new stop's
    // own row with the fares of the stop before it.
    void insertStop(int row, const QString &name);
    // Removes a stop. When no other stop issues its ticket number, that
    // number's column goes and the later ticket numbers move down by one.
    void deleteStop(int row);

  signals:
    // After every change of the table, also by undo and redo.
    void tableChanged();

  private:
    friend class SnapshotCommand;
    void apply(const std::vector<k73::FareRow> &rows);
    void change(std::vector<k73::FareRow> after, const QString &what);

    std::vector<k73::FareRow> rows_;
    QUndoStack undo_;
};

} // namespace k73editor
