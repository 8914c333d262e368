// The per-user display settings (display.ini) of any bytes: what the program
// reads from them, and a change written into them.
//
// Properties:
//  - the stored zoom is 1 to 4 whatever the file holds, and the stored board
//    model one of the models offered;
//  - a zoom written into the file reads back, unless the write reports that
//    it failed, and then the file is as it was.

#include "fuzzcheck.h"

#include "app/launch.h"
#include "platform/wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

using namespace k73;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QTemporaryDir *home = new QTemporaryDir;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home->path()).constData(), 1);
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("K73"));
    QCoreApplication::setOrganizationName(QStringLiteral("K73"));
    Q_UNUSED(app);
    QDir().mkpath(QFileInfo(displaySettingsPath()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString path = displaySettingsPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    const int zoom = storedZoom();
    K73_FUZZ_CHECK(zoom >= 1 && zoom <= 4, "the stored zoom is 1 to 4");
    K73_FUZZ_CHECK(boardModelOf(storedBoardModel().displays).has_value(),
                   "the stored board is a model offered");
    const int next = zoom % 4 + 1;
    if (changeIniFile(path, [next](QSettings &s) { s.setValue(QStringLiteral("Board/Zoom"), next); })) {
        K73_FUZZ_CHECK(storedZoom() == next, "a zoom written reads back");
    } else {
        QFile f(path);
        K73_FUZZ_CHECK(f.open(QIODevice::ReadOnly) && f.readAll() == bytes,
                       "a failed change leaves the file");
    }
    return 0;
}
