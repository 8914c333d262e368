// Route and section entry, the route reset, the board refresh and stepping.

#include "app/frmctl.h"

#include "app/appoptions.h"
#include "app/preview.h"
#include "app/routeoptions.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "media/sndapi.h"
#include "media/speechstate.h"
#include "platform/seam.h"
#include "route/routesession.h"
#include "settings/optionsmodel.h"

namespace k73 {
namespace {

QString chosenDigit(const QListWidget *list) {
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace

QString FrmCtl::currentStopName() const {
    return routeSession().currentStopName();
}

void FrmCtl::CommandButton1_Click(int key) {
    SndPlay(appOptions().record().SoundInfo.SndReset, QStringLiteral("S1"), 0, 0);
    if (key == 10) {
        KeypadTarget = true;
        Label2[kRouteText]->clear();
    } else if (key == 11) {
        KeypadTarget = false;
        Label2[kSectionText]->clear();
    } else if (key >= 0 && key <= 9) {
        QLabel *target = KeypadTarget ? Label2[kRouteText] : Label2[kSectionText];
        const int limit = KeypadTarget ? 5 : 3;
        if (target->text().size() < limit)
            target->setText(target->text() + QString::number(key));
    }
}

void FrmCtl::List2_Click(int) {
    SndPlay(appOptions().record().SoundInfo.SndReset, QStringLiteral("S1"), 0, 0);
}

void FrmCtl::List3_Click(int) {
    SndPlay(appOptions().record().SoundInfo.SndRoute, QStringLiteral("S1"), 0, 0);
}

void FrmCtl::RouteReset(int index) {
    RouteEntry entry;
    if (index == 1) {
        entry.route = Label2[kRouteText]->text();
        entry.section = Label2[kSectionText]->text();
    } else {
        buildDigitLists();
        for (QListWidget *l : List2)
            entry.route += chosenDigit(l);
        for (QListWidget *l : List3)
            entry.section += chosenDigit(l);
    }
    playRoute(routeSession().reset(entry, routeOptions()));
}

void FrmCtl::DispData(int16_t stop) {
    playRoute(routeSession().refresh(stop, routeOptions()));
}

void FrmCtl::StepStop(int16_t direction) {
    playRoute(routeSession().step(direction, routeOptions()));
}

void FrmCtl::playRoute(RouteSteps steps) {
    // The refreshes started when this list began, then by this list.
    int lastStarted = refreshesStarted_;
    int group = 0;      // the refresh being played
    int groupStart = 0; // refreshesStarted_ once it had started
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].refresh != 0 && steps[i].refresh != group) {
            // A refresh begins. Where another one ran or the route moved at
            // an earlier pending-event point of this list, it shows the
            // current stop as it is now instead.
            if (refreshesStarted_ != lastStarted || steps[i].revision != routeSession().revision()) {
                const int stale = steps[i].refresh;
                size_t end = i;
                while (end < steps.size() && steps[end].refresh == stale)
                    ++end;
                // A display cleared meanwhile stays blank.
                RouteSteps fresh =
                    routeSession().cleared() ? RouteSteps{} : routeSession().refresh(routeOptions());
                steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i),
                            steps.begin() + static_cast<std::ptrdiff_t>(end));
                steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(i), fresh.begin(), fresh.end());
                if (i >= steps.size() || steps[i].refresh == 0) {
                    --i;
                    continue;
                }
            }
            group = steps[i].refresh;
            lastStarted = groupStart = ++refreshesStarted_;
        } else if (steps[i].refresh != 0 && refreshesStarted_ != groupStart) {
            // A newer refresh ran at this one's pending-event point and has
            // shown its own fares and name, or the display was cleared there:
            // this one's older name stays away.
            continue;
        }
        if (steps[i].kind == RouteStep::Kind::Cleared && steps[i].on)
            ++refreshesStarted_;
        applyRouteStep(steps[i]);
    }
}

void FrmCtl::applyRouteStep(const RouteStep &s) {
    Form1 &board = form1();
    using K = RouteStep::Kind;
    switch (s.kind) {
    case K::Sound: SndPlay(s.sound, s.channel, s.sync ? 1 : 0, 0); break;
    case K::Board: board.showView(s.board); break;
    case K::StopName: board.ChimeiCtl->SetChimei(s.text); break;
    case K::Preview: SeirikenPreviewStep(s.preview); break;
    case K::Events: seam().doEvents(); break;
    case K::Wait: seam().blockingWait(s.ms); break;
    case K::Speak: SpeakTapeLine(s.text); break;
    case K::Message:
        seam().messageBox(this, MessageRequest{s.text, QString(), MsgButtons::Ok, MsgIcon::None});
        break;
    case K::SteppingOn:
        Command2[kStepBack]->setEnabled(true);
        Command2[kStepNext]->setEnabled(true);
        Check1->setEnabled(true);
        break;
    case K::TapeGroup:
        // After a good load the group is switched on only while speech works.
        if (!s.on || SpeechAvailable == -1)
            switchTapeGroup(s.on);
        break;
    case K::Backlight: showBacklight(s.backlight); break;
    case K::Cleared: lockForClear(s.on); break;
    }
}

} // namespace k73
