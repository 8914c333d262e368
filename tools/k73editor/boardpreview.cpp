/*
 * Shows one stop of a fare table on a Form1 board placed inside this widget. show() copies the
 * rows into a FareTable, lets computeBoardView work out the displays from section 1, and passes
 * the values and the stop name to the board. A change of model replaces the whole board, so show()
 * has to be called again after it.
 */
#include "boardpreview.h"

#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "fare/boardview.h"
#include "settings/settingsrecord.h"

#include <QVBoxLayout>

namespace k73editor {

BoardPreview::BoardPreview(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    makeBoard(k73::BoardModel{});
    setFixedWidth(k73::Form1::kClientWidth);
}

void BoardPreview::makeBoard(const k73::BoardModel &model) {
    delete board_;
    board_ = new k73::Form1(this, model);
    // A part of this window, not a window of its own.
    board_->setWindowFlags(Qt::Widget);
    board_->InitFareDegits();
    board_->InitBuiltinPanels();
    board_->setPicture(board_->imgRes[0]);
    board_->applyLook(k73::boardLook(k73::settingsWithoutFile(), 0));
    // Index 0 keeps a rebuilt board above the stretch added in the constructor.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, board_);
}

void BoardPreview::setBoardModel(const k73::BoardModel &model) {
    if (model == board_->boardModel())
        return;
    makeBoard(model);
    name_.clear();
}

BoardPreview::~BoardPreview() = default;

void BoardPreview::show(const std::vector<k73::FareRow> &rows, int row, bool lateNight) {
    auto table = std::make_unique<k73::FareTable>();
    // FareTable counts rows from 1, so rows[0] goes to row(1). Rows past kFareRowCount are left
    // out.
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(k73::kFareRowCount); ++i)
        table->row(static_cast<int>(i) + 1) = rows[i];
    k73::RouteState state;
    state.StartSection = 1;
    state.RowCount = static_cast<int16_t>(rows.size());
    // Cleared first, since a display reported as Unchanged below is skipped and would keep the
    // value of the stop shown before.
    for (int d = 1; d <= board_->displays(); ++d)
        board_->Degit[static_cast<size_t>(d)]->setValue(0);
    // An empty table ends here too, as no row lies inside it.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        name_.clear();
        board_->ChimeiCtl->SetChimei(QString());
        return;
    }
    state.StopIndex = static_cast<int16_t>(row);
    k73::BoardOptions options;
    options.lateNight = lateNight;
    options.board = board_->boardModel();
    const k73::BoardView view = k73::computeBoardView(*table, state, static_cast<int16_t>(row + 1), options);
    // Four digits where the route has a fare over 999, as the board shows it.
    board_->setFareDigits(view.digits);
    for (int d = 1; d <= board_->displays(); ++d)
        if (view.content(d) != k73::DisplayContent::Unchanged)
            board_->Degit[static_cast<size_t>(d)]->setValue(view.value(d));
    name_ = view.stopName;
    board_->ChimeiCtl->SetChimei(view.stopName);
}

QStringList BoardPreview::shownFares() const {
    QStringList out;
    for (int d = 1; d <= board_->displays(); ++d)
        out << board_->Degit[static_cast<size_t>(d)]->Value().toString();
    return out;
}

} // namespace k73editor
