// The announcement tape: speaks the route's announcements one by one, with
// their pre-announcement sounds, and steps the board when a line says so.

#include "app/frmctl.h"

#include "app/routeoptions.h"
#include "media/speechengine.h"
#include "media/speechstate.h"
#include "platform/resourcelib.h"
#include "route/routesession.h"

#include <algorithm>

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

void FrmCtl::SpeakTapeLine(const QString &text) {
    if (!engine_)
        return;
    engine_->StopSpeaking();
    engine_->SpeakText(text);
    if (engine_->QueryState() == -1)
        engine_->StopSpeaking();
    // The line after the tape's new place is synthesised while this one
    // plays.
    const TapeState &tape = routeSession().tape();
    if (tape.pos >= 0 && static_cast<size_t>(tape.pos) < tape.table.size())
        engine_->prepare(tape.table[static_cast<size_t>(tape.pos)].LineText);
}

void FrmCtl::switchTapeGroup(bool on) {
    if (on) {
        // Speech is about to be used: load what it needs and synthesise the
        // first lines meanwhile (the reset's lamp test follows).
        if (engine_) {
            engine_->prepareInBackground();
            const AnnouncementTable &table = routeSession().tape().table;
            for (size_t n = 0; n < std::min(static_cast<size_t>(kTapeLinesAhead), table.size()); ++n)
                engine_->prepare(table[n].LineText);
        }
        grpM_Tape->setEnabled(true);
        for (QPushButton *b : {cmdTapeNext, cmdTapeBack, cmdTapeStop, cmdTapeSet})
            b->setEnabled(true);
    } else {
        grpM_Tape->setEnabled(false);
    }
}

void FrmCtl::StopTape() {
    if (engine_)
        engine_->StopSpeaking();
}

void FrmCtl::ShowVoiceDlg() {
    if (engine_)
        engine_->ShowVoiceSettings(this, QStringLiteral("音声の調節"));
}

// The tape's press speaks the entry and, where its step flag says so, steps
// the board as the stepping buttons do.
void FrmCtl::cmdTapeNext_Click() {
    playRoute(routeSession().tapeForward(routeOptions()));
}

void FrmCtl::cmdTapeBack_Click() {
    playRoute(routeSession().tapeBack(routeOptions()));
}

void FrmCtl::cmdTapeStop_Click() {
    StopTape();
}

void FrmCtl::cmdTapeSet_Click() {
    ShowVoiceDlg();
}

} // namespace k73
