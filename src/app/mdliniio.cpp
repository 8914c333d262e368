#include "app/mdliniio.h"

#include "app/applyoptions.h"
#include "app/frmctl.h"
#include "app/settingstransfer.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "platform/appinfo.h"
#include "platform/failure.h"
#include "platform/seam.h"
#include "platform/wholefile.h"
#include "settings/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <new>

// The file keeps one DegitSet entry for each fare display of the standard
// board; a larger board's further displays take display 1's.
static_assert(k73::BoardModel::kNamedDisplays == k73::SettingsRecord::kDegitCount);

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

QString fileLine(const QString &path) {
    return QStringLiteral("\r\nファイル：") + QDir::toNativeSeparators(path);
}

bool samePath(const QString &a, const QString &b) {
    return !a.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// The settings file whose load failed in this run. The first save over it
// keeps it as <name>.in4.bak, so that the settings it held that never reached
// the windows are not lost.
QString &failedLoadPath() {
    static QString path;
    return path;
}

QString backupPath(const QString &path) {
    return path + QStringLiteral(".bak");
}

// The line the load-failure message gains about the kept copy.
QString backupLine(const QString &loaded) {
    const QString saved = settingsFilePath(SettingsUse::Save);
    if (!samePath(loaded, saved))
        return {}; // the save goes elsewhere and leaves this file as it is
    const QString bak = QDir::toNativeSeparators(backupPath(saved));
    if (QFileInfo::exists(backupPath(saved)))
        return QStringLiteral("\r\n前に読み込めなかった設定ファイルの控え「%1」はそのまま残します。")
            .arg(bak);
    return QStringLiteral("\r\nこの設定ファイルは、終了時に上書きする前に「%1」として残します。").arg(bak);
}

// Before the first save over a file whose load failed: its copy, unless an
// earlier failure left one already.
void keepFailedFile(const QString &saving) {
    if (!samePath(failedLoadPath(), saving))
        return;
    const QString bak = backupPath(saving);
    if (QFileInfo::exists(saving) && !QFileInfo::exists(bak)) {
        // The copy is written whole, or not at all; then the file stays as
        // it is.
        QFile source(saving);
        if (!source.open(QIODevice::ReadOnly))
            raiseFailure(err::PermissionDenied);
        const QByteArray bytes = source.readAll();
        if (source.error() != QFileDevice::NoError)
            raiseFailure(err::DeviceIo);
        const WholeFileResult copied = writeWholeFile(bak, bytes);
        if (!copied)
            throw Failure(copied.failure, describeFailure(copied.failure));
    }
    failedLoadPath().clear();
}

} // namespace

void LoadIni() {
    const QString module = QStringLiteral("\r\nモジュール:mdlIniIo.LoadIni()");
    failedLoadPath().clear();
    const QString path = settingsFilePath(SettingsUse::Load);
    try {
        if (path.isEmpty() || !QFileInfo::exists(path))
            return; // no settings yet: every control keeps its start-up value
        const SettingsRecord record = readSettingsFile(path);

        Form1 &board = form1();
        const DegitInfoSection &colours = record.DegitInfo;
        for (int i = 1; i <= board.displays(); ++i) {
            M_Degit *d = board.Degit[static_cast<size_t>(i)];
            const int entry = i <= SettingsRecord::kDegitCount ? i : 1;
            const DegitSetEntry &e = record.DegitSet[static_cast<size_t>(entry - 1)];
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
        failedLoadPath() = path;
        showFailure(failureText(f) + module + backupLine(path));
    } catch (const std::exception &e) {
        failedLoadPath() = path;
        showFailure(failureText(asFailure(e)) + module + backupLine(path));
    }
}

bool SaveIni(SaveReport report) {
    QString path;
    QString failure;
    try {
        SettingsRecord record;
        const Form1 &board = form1();
        for (int i = 1; i <= SettingsRecord::kDegitCount; ++i) {
            const M_Degit *d = board.Degit[static_cast<size_t>(i)];
            DegitSetEntry &e = record.DegitSet[static_cast<size_t>(i - 1)];
            e.ZeroMode = d->ZeroMode();
            e.Shift = d->Shift();
            e.FillZero = d->FillZero();
        }
        GetOptionInfo(record);
        GetCtrlDataInfo(record);
        GetFormInfo(record);
        path = settingsFilePath();
        keepFailedFile(path);
        writeSettingsFile(path, record);
        return true;
    } catch (const Failure &f) {
        failure = failureText(f);
    } catch (const std::exception &e) {
        failure = failureText(asFailure(e));
    }
    if (report == SaveReport::MessageBox) {
        showFailure(failure + (path.isEmpty() ? QString() : fileLine(path)));
    } else {
        // Nobody may be there to read a box: one line on standard error.
        QString line = QStringLiteral("%1: the settings were not saved").arg(modelCode());
        if (!path.isEmpty())
            line += QStringLiteral(" to %1").arg(QDir::toNativeSeparators(path));
        line += QStringLiteral(": ") + QString(failure).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
    return false;
}

} // namespace k73
