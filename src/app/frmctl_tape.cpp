// The announcement tape: speaks the route's announcements one by one, with
// their pre-announcement sounds, and steps the board when a line says so.

#include "app/frmctl.h"

#include "app/windows.h"
#include "media/mtape.h"
#include "media/sndapi.h"
#include "media/speechengine.h"
#include "media/speechstate.h"
#include "platform/resourcelib.h"
#include "settings/frmoption.h"

namespace k73 {

void FrmCtl::InitTape() {
    auto off = [this] {
        SpeechAvailable = 0;
        grpM_Tape->setTitle(QStringLiteral("音合使用不可"));
        grpM_Tape->setEnabled(false);
    };
    if (GetOsInfo() == QStringLiteral("Windows Vista")) {
        off();
        return;
    }
    engine_ = SpeechEngine::create();
    if (!engine_) {
        off();
        return;
    }
    grpM_Tape->setEnabled(true);
    grpM_Tape->setTitle(QStringLiteral("音合使用可"));
    SpeechAvailable = -1;
}

void FrmCtl::ReleaseTape() {
    if (engine_)
        engine_->StopSpeaking();
    engine_.reset();
}

void FrmCtl::TapeNext() {
    int32_t pos = GetTapePos() + 1;
    SetTapePos(pos);
    if (pos > GetTapeCount()) {
        SetTapePos(GetTapeCount());
        return;
    }
    FrmOption &opt = frmOption();
    QString sound;
    bool play = false;
    if (opt.Option2[FrmOption::kTapeAlways]->value() != 0) {
        sound = opt.txtSelectSound[FrmOption::kSndTape]->text();
        play = true;
    } else {
        const int16_t flag = GetTapeSoundFlag(pos);
        if (flag >= 1 && flag <= 3) {
            sound = opt.txtSelectSound[FrmOption::kSndTape + static_cast<size_t>(flag)]->text();
            play = true;
        }
    }
    if (play)
        SndPlay(sound, QStringLiteral("S3"), opt.Option7[FrmOption::kSoundSync]->value() != 0 ? 1 : 0, 0);
    SpeakTapeLine(pos);
}

void FrmCtl::TapeBack() {
    int32_t pos = GetTapePos() - 1;
    SetTapePos(pos);
    if (pos < 1) {
        SetTapePos(1);
        return;
    }
    FrmOption &opt = frmOption();
    const int16_t flag = GetTapeSoundFlag(pos);
    if (flag >= 1 && flag <= 3)
        SndPlay(opt.txtSelectSound[FrmOption::kSndTape + static_cast<size_t>(flag)]->text(),
                QStringLiteral("S2"), opt.Option7[FrmOption::kSoundSync]->value() != 0 ? 1 : 0, 0);
    SpeakTapeLine(pos);
}

void FrmCtl::SpeakTapeLine(int32_t entry) {
    if (!engine_)
        return;
    engine_->StopSpeaking();
    engine_->SpeakText(GetTapeLine(entry));
    if (engine_->QueryState() == -1)
        engine_->StopSpeaking();
}

void FrmCtl::StopTape() {
    if (engine_)
        engine_->StopSpeaking();
}

void FrmCtl::ShowVoiceDlg() {
    if (engine_)
        engine_->ShowVoiceSettings(this, QStringLiteral("音声の調節"));
}

void FrmCtl::cmdTapeNext_Click() {
    TapeNext();
    if (GetTapeStepFlag(GetTapePos()) == 1)
        StepStop(1);
}

void FrmCtl::cmdTapeBack_Click() {
    TapeBack();
    if (GetTapeStepFlag(GetTapePos()) == 1)
        StepStop(0);
}

void FrmCtl::cmdTapeStop_Click() {
    StopTape();
}

void FrmCtl::cmdTapeSet_Click() {
    ShowVoiceDlg();
}

} // namespace k73
