#include "app/mdliniio.h"

#include "app/applyoptions.h"
#include "app/frmctl.h"
#include "app/settingstransfer.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "platform/failure.h"
#include "platform/seam.h"
#include "settings/frmoption.h"
#include "settings/settingsfile.h"

#include <QFileInfo>

#include <new>

namespace k73 {
namespace {

QString failureText(const Failure &f) {
    return QStringLiteral("エラー Code:%1\r\n内容:%2").arg(f.number()).arg(f.description());
}

QWidget *messageOwner() {
    return frmCtlExists() ? static_cast<QWidget *>(&frmCtl()) : nullptr;
}

void showFailure(const QString &text) {
    seam().messageBox(messageOwner(), {text, QString(), MsgButtons::Ok, MsgIcon::None});
}

// Failures of the platform that are not ours: reported like ours.
Failure asFailure(const std::exception &e) {
    const int number = dynamic_cast<const std::bad_alloc *>(&e) ? err::OutOfMemory : err::InternalError;
    return Failure(number, describeFailure(number));
}

} // namespace

void LoadIni() {
    const QString module = QStringLiteral("\r\nモジュール:mdlIniIo.LoadIni()");
    try {
        const QString path = settingsFilePath(SettingsUse::Load);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return; // no settings yet: every control keeps its start-up value
        const SettingsRecord record = readSettingsFile(path);
        // The colour dialogs' custom colours are the record's own table.
        frmOption().customColors = record.CustomColors;

        Form1 &board = form1();
        const DegitInfoSection &colours = record.DegitInfo;
        for (int i = 1; i <= 12; ++i) {
            M_Degit *d = board.Degit[static_cast<size_t>(i)];
            const DegitSetEntry &e = record.DegitSet[static_cast<size_t>(i - 1)];
            d->setZeroMode(e.ZeroMode);
            d->setShift(e.Shift);
            d->setFillZero(e.FillZero);
            d->setBackColor(colours.BackColor);
            d->setBaseForeColor(colours.BaseForeColor);
            d->setDegitForeColor(colours.DegitForeColor);
            // Blank until the board is next refreshed for a stop.
            d->setValue(QStringLiteral(" "));
        }
        for (M_Degit *t : board.TimeDegit) {
            t->setBackColor(colours.BackColor);
            t->setBaseForeColor(colours.BaseForeColor);
            t->setDegitForeColor(colours.DegitForeColor);
        }
        board.ChimeiCtl->setBackColor(record.ChimeiInfo.BackColor);
        board.ChimeiCtl->setForeColor(record.ChimeiInfo.ForeColor);

        SetOptionInfo(record);
        SetCtrlDataInfo(record);
        SetFormInfo(record);
        SetProp();
    } catch (const Failure &f) {
        showFailure(failureText(f) + module);
    } catch (const std::exception &e) {
        showFailure(failureText(asFailure(e)) + module);
    }
}

void SaveIni() {
    try {
        SettingsRecord record;
        const Form1 &board = form1();
        for (int i = 1; i <= 12; ++i) {
            const M_Degit *d = board.Degit[static_cast<size_t>(i)];
            DegitSetEntry &e = record.DegitSet[static_cast<size_t>(i - 1)];
            e.ZeroMode = d->ZeroMode();
            e.Shift = d->Shift();
            e.FillZero = d->FillZero();
        }
        record.CustomColors = frmOption().customColors;
        GetOptionInfo(record);
        GetCtrlDataInfo(record);
        GetFormInfo(record);
        writeSettingsFile(settingsFilePath(), record);
    } catch (const Failure &f) {
        showFailure(failureText(f));
    } catch (const std::exception &e) {
        showFailure(failureText(asFailure(e)));
    }
}

} // namespace k73
