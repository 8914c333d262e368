#include "app/startup.h"

#include "app/applyoptions.h"
#include "app/frmctl.h"
#include "app/mdliniio.h"
#include "app/placement.h"
#include "app/windows.h"
#include "board/form1.h"
#include "media/mixer.h"
#include "platform/appinfo.h"
#include "platform/failure.h"
#include "settings/frmoption.h"
#include "settings/samplepreset.h"
#include "settings/settingsfile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace k73 {
namespace {

// An installed program starts on its samples: at its first start (no
// settings file yet) it writes the settings that choose the sample folder and
// sounds under share/k73, which the load below then reads. A copy elsewhere
// starts with the plain start-up values.
void presetInstalledSamples(const QRect &screen) {
    const QString data = installedDataFolder();
    if (data.isEmpty() || QFileInfo::exists(settingsFilePath(SettingsUse::Load)))
        return;
    try {
        writeSettingsFile(settingsFilePath(SettingsUse::Save),
                          samplePreset(data + QStringLiteral("/sample"), screen));
    } catch (const Failure &) {
        // Without the preset the program starts as it would elsewhere.
    }
}

} // namespace

void StartUp() {
    Form1 &board = form1();
    board.InitFareDegits();
    InitModelDefaults();
    FrmOption &opt = frmOption();
    Q_UNUSED(opt);
    FrmCtl &ctl = frmCtl();
    ctl.show();
    ctl.raise();

    placeAtCorners(board, ctl);
    // Until the window manager has framed the panel, the corner is kept for
    // its frame; a stored place replaces it. This is set up before the
    // settings are read: a message about them lets the window manager frame
    // the panel while it waits.
    keepInCornerUntilFramed(ctl);

    board.setMask(board.roundedRegion());
    board.update();

    // The stored settings replace the start-up values, and may move both
    // windows to where they were at the last exit. They are written back when
    // the operator confirms the exit.
    presetInstalledSamples(placementScreen());
    LoadIni();
    ctl.saveSettings = [](bool fromOutside) {
        return SaveIni(fromOutside ? SaveReport::StandardError : SaveReport::MessageBox);
    };
    board.show();
}

// Waits for the windows shown at its making to be exposed, then calls done
// once; done is also called after the longest wait.
class AudioProbe::ExposeWatch : public QObject {
  public:
    ExposeWatch(std::function<void()> done) : done_(std::move(done)) {
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && !w->isExposed()) {
                windows_.push_back(w);
                w->installEventFilter(this);
            }
        if (windows_.empty()) {
            finish();
            return;
        }
        longest_.setSingleShot(true);
        connect(&longest_, &QTimer::timeout, this, [this] { finish(); });
        longest_.start(kLongestWaitMs);
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Looked at once the window has handled the event.
        if (event->type() == QEvent::Expose && !finished_)
            QTimer::singleShot(0, this, [this] {
                bool all = true;
                for (const QPointer<QWindow> &w : windows_)
                    all = all && (!w || !w->isVisible() || w->isExposed());
                if (all)
                    finish();
            });
        return false;
    }

  private:
    void finish() {
        if (finished_)
            return;
        finished_ = true;
        longest_.stop();
        for (const QPointer<QWindow> &w : windows_)
            if (w)
                w->removeEventFilter(this);
        done_();
    }

    std::function<void()> done_;
    std::vector<QPointer<QWindow>> windows_;
    QTimer longest_;
    bool finished_ = false;
};

AudioProbe::AudioProbe(std::function<void()> work, int delayMs)
    : work_(work ? std::move(work) : [] { mixer(); }), timer_(std::make_unique<QTimer>()) {
    // Once the windows are on the screen: loading the audio library and
    // probing the device would otherwise compete with their first painting.
    // mixer() is a function-local static: a sound played meanwhile opens the
    // device itself, or waits for this thread's opening, never a second one.
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { thread_ = std::thread(work_); });
    watch_ = std::make_unique<ExposeWatch>([this, delayMs] { timer_->start(delayMs); });
}

AudioProbe::~AudioProbe() {
    watch_.reset();
    timer_.reset();
    if (thread_.joinable())
        thread_.join();
}

} // namespace k73
