#pragma once
// Shared set-up of the window tests: fresh windows for every test, a scripted
// seam, no speech engine unless the test installs one, and small fare files
// written in the binary format.

#include "app/applyoptions.h"
#include "app/appoptions.h"
#include "app/frmctl.h"
#include "app/mdliniio.h"
#include "app/startup.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "fare/faretable.h"
#include "media/speechengine.h"
#include "platform/cp932.h"
#include "settings/frmoption.h"
#include "settings/optionsmodel.h"
#include "settings/settingsfile.h"
#include "support/scriptedseam.h"
#include "ticket/companychoice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <memory>
#include <vector>

namespace k73::test {

// The windows' tests write their routes with the shared helper.
inline void writeFile(const QString &path, const QByteArray &bytes) {
    writeTestFile(path, bytes);
}

// Changes the options as a closed options dialog hands them back: the
// panel's handlers read them at once, the hidden dialog shows them.
inline void setOptions(const std::function<void(SettingsRecord &)> &change) {
    appOptions().edit(change);
}

// Fresh windows around one test.
class PanelFixture {
  public:
    // factory makes the speech engine; by default there is none.
    explicit PanelFixture(SpeechEngine::Factory factory = {}) {
        if (!factory)
            factory = [](QString *) { return std::unique_ptr<SpeechEngine>(); };
        SpeechEngine::setFactory(factory);
        DataIo::ClearFareTable();
        routeState() = RouteState{};
        // The settings file of every test lives in its own folder, and so do
        // the per-user choices of a company for each ticket.
        setSettingsFilePath(settingsFile());
        setCompanyChoicesPath(dir.filePath(QStringLiteral("tickets.ini")));
        StartUp();
        frmCtl().endProgram = [this] { ended = true; };
        setOptions([this](SettingsRecord &r) {
            r.DirInfo.FareDataDir = dir.path();
            r.DirInfo.TapeDataDir = dir.path();
        });
    }
    ~PanelFixture() {
        destroyWindows();
        SpeechEngine::setFactory(nullptr);
        setSettingsFilePath(QString());
        setCompanyChoicesPath(QString());
    }
    PanelFixture(const PanelFixture &) = delete;
    PanelFixture &operator=(const PanelFixture &) = delete;

    void writeRoute(int route, const std::vector<StopSpec> &stops) {
        writeTestFile(dir.filePath(QStringLiteral("%1.hy3").arg(route)),
                      fareFileBytes(static_cast<int16_t>(stops.size()), stops));
    }

    // Types a route and section on the keypad and presses its reset button.
    void resetWithKeypad(const QString &route, const QString &section) {
        FrmCtl &c = frmCtl();
        c.CommandButton1_Click(10);
        for (QChar ch : route)
            c.CommandButton1_Click(ch.digitValue());
        c.CommandButton1_Click(11);
        for (QChar ch : section)
            c.CommandButton1_Click(ch.digitValue());
        c.RouteReset(1);
    }

    // Where StartUp reads and the exit writes the settings.
    QString settingsFile() const { return dir.filePath(QStringLiteral("K73.in4")); }

    QVariant fare(int i) const { return form1().Degit[static_cast<size_t>(i)]->Value(); }

    ScriptedSeam seam;
    QTemporaryDir dir;
    bool ended = false;
};

} // namespace k73::test
