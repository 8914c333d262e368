// The backlight switch with its panel pictures, and the display-clear switch.

#include "app/frmctl.h"

#include "app/windows.h"
#include "board/form1.h"
#include "board/panelpicture.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "fare/faretable.h"
#include "media/mtape.h"
#include "media/speechstate.h"
#include "platform/failure.h"
#include "platform/filecase.h"
#include "platform/seam.h"
#include "settings/frmoption.h"

namespace k73 {

int FrmCtl::chosenBacklight() const {
    if (Option4[kBacklightOff]->value() != 0)
        return 0;
    if (Option4[kBacklightOn1]->value() != 0)
        return 1;
    return 2;
}

void FrmCtl::Option4_Click(int index) {
    if (index < 0 || index > 2)
        return;
    Form1 &board = form1();
    int32_t color = 0;
    try {
        FrmOption &opt = frmOption();
        color = opt.Command5[static_cast<size_t>(index)]->backColor();
        // The individual-picture choice of each state: OFF, ON1, ON2.
        static constexpr size_t userOption[3] = {FrmOption::kPanelOffUser, FrmOption::kPanelOn1User,
                                                 FrmOption::kPanelOn2User};
        if (opt.Option3[FrmOption::kPanelEach]->value() != 0 &&
            opt.Option3[userOption[index]]->value() != 0) {
            const QString file = resolveFileCase(opt.txtSelectPanel[static_cast<size_t>(index)]->text());
            if (FileExists(file) != 0)
                board.setPicture(loadPanelPicture(file));
        } else {
            board.setPicture(board.imgRes[static_cast<size_t>(index)]);
        }
    } catch (const Failure &f) {
        seam().messageBox(this, {backlightFailureText(f.number()), QStringLiteral("エラー"), MsgButtons::Ok,
                                 MsgIcon::Critical});
    }
    for (int k = 1; k <= 12; ++k)
        setLabelColor(board.lblSeiriNum[static_cast<size_t>(k)], color);
}

void FrmCtl::Check1_Click() {
    Form1 &board = form1();
    if (Check1->value() == 1) {
        board.ChimeiCtl->SetChimei(QString());
        for (int i = 1; i <= 12; ++i)
            board.Degit[static_cast<size_t>(i)]->ResetDegit(false);
        board.Timer1->stop();
        board.TimeDegit[Form1::kClockHours]->setValue(QString());
        board.TimeDegit[Form1::kClockMinutes]->setValue(QString());
        Frame1[0]->setEnabled(false);
        Frame1[1]->setEnabled(false);
        Command2[kStepBack]->setEnabled(false);
        Command2[kStepNext]->setEnabled(false);
        grpM_Tape->setEnabled(false);
        Frame6->setEnabled(false);
    } else {
        Frame1[0]->setEnabled(true);
        Frame1[1]->setEnabled(true);
        Command2[kStepBack]->setEnabled(true);
        Command2[kStepNext]->setEnabled(true);
        Frame6->setEnabled(true);
        if (board.TimeDegit[Form1::kClockHours]->isVisibleTo(&board))
            board.Timer1->start();
        grpM_Tape->setEnabled(SpeechAvailable != 0);
        DispData(static_cast<int16_t>(routeState().StopIndex + 1));
    }
}

} // namespace k73
