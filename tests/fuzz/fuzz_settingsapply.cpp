// A settings file of any bytes loaded into the windows at start-up, and the
// exit that saves them again.
//
// Properties:
//  - the load ends, showing either nothing or one message: the failure with
//    its module line ("モジュール:mdlIniIo.LoadIni()"), never a crash, for
//    any list position, colour, scroll value or window place;
//  - the exit after a failed load keeps the file as it was in <name>.bak,
//    byte for byte, and saves a file that decodes;
//  - the exit after a clean load saves a file that loads again without a
//    message, and whose next save is the same bytes.

#include "fuzzcheck.h"

#include "app/frmctl.h"
#include "app/mdliniio.h"
#include "app/startup.h"
#include "app/windows.h"
#include "media/speechengine.h"
#include "settings/settingsfile.h"
#include "settings/settingsrecord.h"
#include "support/scriptedseam.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace k73;

namespace {

QTemporaryDir *folder() {
    static QTemporaryDir *dir = new QTemporaryDir;
    return dir;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A start on the settings file: the messages it showed.
QList<test::ScriptedSeam::Message> start(test::ScriptedSeam &seam) {
    destroyWindows();
    seam.messages.clear();
    StartUp();
    frmCtl().endProgram = [] {};
    return seam.messages;
}

} // namespace

extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication *app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    static test::ScriptedSeam *seam = new test::ScriptedSeam;
    Q_UNUSED(seam);
    SpeechEngine::setFactory([](QString *) { return std::unique_ptr<SpeechEngine>(); });
    setSettingsFilePath(folder()->filePath(QStringLiteral("K73.in4")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto &seam = static_cast<test::ScriptedSeam &>(k73::seam());
    const QString path = settingsFilePath(SettingsUse::Load);
    const QString bak = path + QStringLiteral(".bak");
    QFile::remove(bak);
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    writeAll(path, bytes);

    const auto loaded = start(seam);
    K73_FUZZ_CHECK(loaded.size() <= 1, "a load shows at most one message");
    const bool failed = loaded.size() == 1;
    if (failed)
        K73_FUZZ_CHECK(loaded[0].text.startsWith(QStringLiteral("エラー Code:")) &&
                           loaded[0].text.contains(QStringLiteral("モジュール:mdlIniIo.LoadIni()")),
                       "a failed load shows the failure with its module");

    K73_FUZZ_CHECK(SaveIni(), "the exit saves");
    const QByteArray saved = readAll(path);
    try {
        decodeSettings(saved);
    } catch (...) {
        K73_FUZZ_CHECK(false, "the saved file decodes");
    }
    if (failed) {
        K73_FUZZ_CHECK(readAll(bak) == bytes, "a file that failed to load is kept whole as .bak");
        return 0;
    }
    K73_FUZZ_CHECK(!QFile::exists(bak), "a file that loaded is not kept as .bak");
    K73_FUZZ_CHECK(start(seam).isEmpty(), "a saved file loads without a message");
    K73_FUZZ_CHECK(SaveIni(), "the exit saves");
    K73_FUZZ_CHECK(readAll(path) == saved, "saving what was loaded gives the same bytes");
    return 0;
}
