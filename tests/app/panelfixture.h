#pragma once
// Shared set-up of the window tests: fresh windows for every test, a scripted
// seam, no speech engine unless the test installs one, and small fare files
// written in the binary format.

#include "app/applyoptions.h"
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
#include "settings/settingsfile.h"
#include "support/scriptedseam.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>
#include <vector>

namespace k73::test {

struct StopSpec {
    QString name;
    int16_t seiriNo = 0;
    std::vector<int16_t> fares; // fares 1.. given; the rest 0
};

inline QByteArray fareFileBytes(int16_t declared, const std::vector<StopSpec> &stops) {
    QByteArray out;
    auto put16 = [&out](int v) {
        char b[2];
        qToLittleEndian<int16_t>(static_cast<int16_t>(v), b);
        out.append(b, 2);
    };
    put16(declared);
    for (const StopSpec &s : stops) {
        QByteArray name = toCp932(s.name);
        put16(static_cast<int>(name.size()));
        out += name;
        put16(s.seiriNo);
        for (int t = 0; t < 150; ++t)
            put16(t < static_cast<int>(s.fares.size()) ? s.fares[static_cast<size_t>(t)] : 0);
    }
    return out;
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    writeTestFile(path, bytes);
}

// A route of n stops: stop k is named "停留所k", ticket number k, and the fare
// for ticket t at stop k is 100 * k + t (so every display differs).
inline std::vector<StopSpec> simpleRoute(int n) {
    std::vector<StopSpec> stops;
    for (int k = 1; k <= n; ++k) {
        StopSpec s{QStringLiteral("停留所%1").arg(k), static_cast<int16_t>(k), {}};
        for (int t = 1; t <= 150; ++t)
            s.fares.push_back(static_cast<int16_t>(100 * k + t));
        stops.push_back(s);
    }
    return stops;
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
        // The settings file of every test lives in its own folder.
        setSettingsFilePath(settingsFile());
        StartUp();
        frmCtl().endProgram = [this] { ended = true; };
        frmOption().Text2[0]->setText(dir.path());
        frmOption().Text2[1]->setText(dir.path());
    }
    ~PanelFixture() {
        destroyWindows();
        SpeechEngine::setFactory(nullptr);
        setSettingsFilePath(QString());
    }
    PanelFixture(const PanelFixture &) = delete;
    PanelFixture &operator=(const PanelFixture &) = delete;

    void writeRoute(int route, const std::vector<StopSpec> &stops) {
        writeFile(dir.filePath(QStringLiteral("%1.hy3").arg(route)),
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
