// The backlight switch with its panel pictures, and the display-clear switch.

#include "app/frmctl.h"

#include "app/routeoptions.h"
#include "app/windows.h"
#include "board/form1.h"
#include "board/panelpicture.h"
#include "elements/mdegit.h"
#include "media/mtape.h"
#include "media/speechstate.h"
#include "platform/failure.h"
#include "platform/filecase.h"
#include "platform/seam.h"
#include "route/routesession.h"

namespace k73 {

// Tests the buttons in order and falls through to 2, so 2 is also the answer when none of the
// three is selected.
int FrmCtl::chosenBacklight() const {
    if (Option4[kBacklightOff]->value() != 0)
        return 0;
    if (Option4[kBacklightOn1]->value() != 0)
        return 1;
    return 2;
}

// The board is not touched here: the session turns the index into route steps, and playRoute
// carries them out in order.
void FrmCtl::Option4_Click(int index) {
    playRoute(routeSession().backlight(index, routeOptions()));
}

void FrmCtl::showBacklight(const BacklightView &b) {
    Form1 &board = form1();
    try {
        if (b.userPicture) {
            const QString file = resolveFileCase(b.pictureFile);
            // A user picture that is not on disk is no failure: the board keeps the picture it
            // has, and only the label colour below changes.
            if (FileExists(file) != 0)
                board.setPicture(loadPanelPicture(file));
        } else {
            board.setPicture(board.imgRes[static_cast<size_t>(b.state)]);
        }
    } catch (const Failure &f) {
        // The failure ends here, so the number labels still get the new colour after the box is
        // closed.
        seam().messageBox(this, {backlightFailureText(f.number()), QStringLiteral("エラー"), MsgButtons::Ok,
                                 MsgIcon::Critical});
    }
    // Labels count from 1: with displays() at 3, entries 1, 2 and 3 are coloured and entry 0 is
    // left alone.
    for (int k = 1; k <= board.displays(); ++k)
        setLabelColor(board.lblSeiriNum[static_cast<size_t>(k)], b.color);
}

void FrmCtl::Check1_Click() {
    playRoute(routeSession().displayClear(Check1->value() == 1, routeOptions()));
}

// Check1 is not among the controls disabled here, so the operator can still switch the clear off
// again.
void FrmCtl::lockForClear(bool cleared) {
    Form1 &board = form1();
    if (cleared) {
        board.Timer1->stop();
        board.TimeDegit[Form1::kClockHours]->setValue(QString());
        board.TimeDegit[Form1::kClockMinutes]->setValue(QString());
        Frame1[kEntryLists]->setEnabled(false);
        Frame1[kEntryKeypad]->setEnabled(false);
        Command2[kStepBack]->setEnabled(false);
        Command2[kStepNext]->setEnabled(false);
        grpM_Tape->setEnabled(false);
        Frame6->setEnabled(false);
    } else {
        Frame1[kEntryLists]->setEnabled(true);
        Frame1[kEntryKeypad]->setEnabled(true);
        Command2[kStepBack]->setEnabled(true);
        Command2[kStepNext]->setEnabled(true);
        Frame6->setEnabled(true);
        // isVisibleTo ignores whether the board itself is on screen, so a hidden board does not
        // keep the timer from restarting; hidden hour digits do.
        if (board.TimeDegit[Form1::kClockHours]->isVisibleTo(&board))
            board.Timer1->start();
        // Unlike the other groups, the tape comes back only if speech is available.
        grpM_Tape->setEnabled(SpeechAvailable != 0);
    }
}

} // namespace k73
