/*
 * Moves the settings between the settings file and the live windows, with a SettingsRecord as the
 * halfway form in both directions. LoadIni reads and decodes the whole file before it touches a
 * control, then pushes the values into the displays and the windows. SaveIni works the other way:
 * it gathers a fresh record from the windows, encodes it, and only then opens the file. The
 * helpers report trouble by throwing a Failure, and these two functions are where it is caught and
 * turned into a message box.
 */
#include "settings/mdliniio.h"

#include "app/frmctl.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "platform/failure.h"
#include "platform/seam.h"
#include "settings/frmoption.h"
#include "settings/settingsrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <new>

namespace k73 {
namespace {

// While this is empty, settingsFilePath() works out the path beside the executable.
QString g_pathOverride;

// The number is put in before the description, so a "%1" inside the description stays as it is: no
// further arg() call follows.
QString failureText(const Failure &f) {
    return QStringLiteral("エラー Code:%1\r\n内容:%2").arg(f.number()).arg(f.description());
}

// Null as long as the control panel does not exist, so a failure can be reported without reaching
// for frmCtl() too early.
QWidget *messageOwner() {
    return frmCtlExists() ? static_cast<QWidget *>(&frmCtl()) : nullptr;
}

void showFailure(const QString &text) {
    seam().messageBox(messageOwner(), {text, QString(), MsgButtons::Ok, MsgIcon::None});
}

// The whole file, read in one pass; never more than the layout can use.
QByteArray readSettingsFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseFailure(err::PathFileAccess);
    QByteArray bytes = file.read(kSettingsMaxSize);
    // read() gives an empty array both for an empty file and for a failed read; only error() tells
    // the two apart.
    if (file.error() != QFileDevice::NoError)
        raiseFailure(err::DeviceIo);
    return bytes;
}

// Writes a temporary file beside the settings file and puts it in the old
// one's place only when it is complete.
void writeSettingsFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // A missing folder gets its own error; every other reason for a failed open is reported as
        // permission denied.
        if (!QFileInfo(path).absoluteDir().exists())
            raiseFailure(err::PathNotFound);
        raiseFailure(err::PermissionDenied);
    }
    // write() returns -1 on error, or a smaller count when not all of it was taken; either way the
    // temporary file is dropped.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        raiseFailure(err::DeviceIo);
    }
    // Until commit() succeeds, the old settings file is still in place.
    if (!file.commit())
        raiseFailure(err::DeviceIo);
}

// Failures of the platform that are not ours: reported like ours.
Failure asFailure(const std::exception &e) {
    // Running out of memory keeps its own number. Any other exception becomes an internal error,
    // and its what() text is not shown.
    const int number = dynamic_cast<const std::bad_alloc *>(&e) ? err::OutOfMemory : err::InternalError;
    return Failure(number, describeFailure(number));
}

} // namespace

QString settingsFilePath() {
    if (!g_pathOverride.isEmpty())
        return g_pathOverride;
    QString dir = QCoreApplication::applicationDirPath();
    // The folder of a drive root already ends in a slash: "C:/" stays as it is, while "C:/App"
    // becomes "C:/App/".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + modelCode() + QStringLiteral(".in4");
}

void setSettingsFilePath(const QString &path) {
    g_pathOverride = path;
}

void LoadIni() {
    const QString module = QStringLiteral("\r\nモジュール:mdlIniIo.LoadIni()");
    try {
        SettingsRecord record; // every DegitSet entry zero
        const QString path = settingsFilePath();
        // Checked before opening, so that a first start passes silently while a file that exists
        // but cannot be opened is reported.
        if (path.isEmpty() || !QFileInfo::exists(path))
            return; // no settings yet: every control keeps its start-up value
        record = decodeSettings(readSettingsFile(path));
        // The colour dialogs' custom colours are the record's own table.
        frmOption().customColors = record.CustomColors;

        Form1 &board = form1();
        const DegitInfoSection &colours = record.DegitInfo;
        // The displays count from 1 and the record's entries from 0: Degit[1] takes DegitSet[0],
        // and Degit[12] takes DegitSet[11].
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
        // The clock digits take the same three colours as the fare displays, but no digit modes,
        // and their value is left alone.
        for (M_Degit *t : board.TimeDegit) {
            t->setBackColor(colours.BackColor);
            t->setBaseForeColor(colours.BaseForeColor);
            t->setDegitForeColor(colours.DegitForeColor);
        }
        board.ChimeiCtl->setBackColor(record.ChimeiInfo.BackColor);
        board.ChimeiCtl->setForeColor(record.ChimeiInfo.ForeColor);

        frmOption().SetOptionInfo(record);
        frmCtl().SetCtrlDataInfo(record);
        board.SetFormInfo(record);
        frmOption().SetProp();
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
            // These three modes are all that is read back from a fare display; the colours LoadIni
            // gave it are not taken from it here.
            e.ZeroMode = d->ZeroMode();
            e.Shift = d->Shift();
            e.FillZero = d->FillZero();
        }
        record.CustomColors = frmOption().customColors;
        frmOption().GetOptionInfo(record);
        frmCtl().GetCtrlDataInfo(record);
        form1().GetFormInfo(record);
        // encodeSettings runs before the file is opened, so a failure while gathering or encoding
        // never reaches the disk.
        writeSettingsFile(settingsFilePath(), encodeSettings(record));
    } catch (const Failure &f) {
        showFailure(failureText(f));
    } catch (const std::exception &e) {
        showFailure(failureText(asFailure(e)));
    }
}

} // namespace k73
