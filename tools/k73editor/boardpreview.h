#pragma once
// The board as the program draws it, for one stop of the table being
// edited: the fares from the first section, the stop name laid out and, when
// it is long, scrolled by the board's own stop-name display.

#include "fare/boardmodel.h"
#include "fare/faretable.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace k73 {
class Form1;
}

namespace k73editor {

class BoardPreview : public QWidget {
    Q_OBJECT
  public:
    explicit BoardPreview(QWidget *parent = nullptr);
    ~BoardPreview() override;

    // Shows stop `row` (0-based) of rows; a row outside them blanks the board.
    void show(const std::vector<k73::FareRow> &rows, int row, bool lateNight);
    // The name the stop-name display was given last.
    QString shownName() const { return name_; }
    // The values on the fare displays 1 to the last (empty where blank).
    QStringList shownFares() const;
    // The board drawn anew as a board of that model.
    void setBoardModel(const k73::BoardModel &model);
    k73::Form1 *board() const { return board_; }

  private:
    void makeBoard(const k73::BoardModel &model);
    k73::Form1 *board_ = nullptr;
    QString name_;
};

} // namespace k73editor
