// Where the settings file lives: beside a copy of the program in a folder it
// can write, in the per-user configuration folder for an installed program
// or one in a folder it cannot write (read from there first, and from beside
// the executable while there is none yet); how an installed program is
// recognised; the settings that start a program on the samples.

#include "platform/appinfo.h"
#include "platform/twips.h"
#include "settings/samplepreset.h"
#include "settings/settingsfile.h"
#include "support/scriptedseam.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace k73;

class TstSettingsLocation : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void settingsFile_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("userFileExists");
        QTest::addColumn<bool>("besideExists");
        QTest::addColumn<QString>("load"); // "beside" or "user"
        QTest::addColumn<QString>("save");
        QTest::newRow("copy in a writable folder") << true << false << false << false << "beside"
                                                   << "beside";
        QTest::newRow("copy in a writable folder, a per-user file too")
            << true << false << true << true << "beside"
            << "beside";
        QTest::newRow("folder not writable, first start") << false << false << false << false << "user"
                                                          << "user";
        QTest::newRow("folder not writable, per-user file read first")
            << false << false << true << true << "user"
            << "user";
        QTest::newRow("folder not writable, only a file beside")
            << false << false << false << true << "beside"
            << "user";
        QTest::newRow("installed in a writable prefix") << true << true << false << false << "user"
                                                        << "user";
        QTest::newRow("installed, only a file beside") << true << true << false << true << "beside"
                                                       << "user";
    }
    void settingsFile() {
        QFETCH(bool, writable);
        QFETCH(bool, installed);
        QFETCH(bool, userFileExists);
        QFETCH(bool, besideExists);
        QFETCH(QString, load);
        QFETCH(QString, save);
        const QString tag =
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        SettingsPlace place;
        place.programFolder = dir_.filePath(tag + QStringLiteral("/bin"));
        place.model = QStringLiteral("K73");
        place.programFolderWritable = writable;
        place.installed = installed;
        place.userFolder = dir_.filePath(tag + QStringLiteral("/config/K73"));
        QDir().mkpath(place.programFolder);
        QDir().mkpath(place.userFolder);
        const QString beside = place.programFolder + QStringLiteral("/K73.in4");
        const QString user = place.userFolder + QStringLiteral("/K73.in4");
        if (besideExists)
            test::writeTestFile(beside, "x");
        if (userFileExists)
            test::writeTestFile(user, "x");
        const auto path = [&](const QString &which) {
            return which == QLatin1String("user") ? user : beside;
        };
        QCOMPARE(settingsFileIn(place, SettingsUse::Load), path(load));
        QCOMPARE(settingsFileIn(place, SettingsUse::Save), path(save));
    }

    // <prefix>/bin with <prefix>/share/k73 is an installation; a bin folder
    // without it, or another folder beside share/k73, is not.
    void installedDataFolder_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("withData");
        QTest::addColumn<bool>("installed");
        QTest::newRow("prefix/bin") << "a/bin" << true << true;
        QTest::newRow("bin without share/k73") << "b/bin" << false << false;
        QTest::newRow("not a bin folder") << "c/tools" << true << false;
    }
    void installedDataFolder() {
        QFETCH(QString, program);
        QFETCH(bool, withData);
        QFETCH(bool, installed);
        const QString folder = dir_.filePath(program);
        QDir().mkpath(folder);
        const QString data = QDir::cleanPath(folder + QStringLiteral("/../share/k73"));
        if (withData)
            QDir().mkpath(data);
        QCOMPARE(k73::installedDataFolder(folder), installed ? data : QString());
    }

    // run.sh starts the program inside the sample folder: names relative to
    // it and no data folders; an installed program names its samples in full.
    void samplePreset_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("routeSound");
        QTest::newRow("inside the sample folder") << ""
                                                  << "sounds/route.wav";
        QTest::newRow("installed samples") << "/opt/k73/share/k73/sample"
                                           << "/opt/k73/share/k73/sample/sounds/route.wav";
    }
    void samplePreset() {
        QFETCH(QString, folder);
        QFETCH(QString, routeSound);
        const SettingsRecord r = k73::samplePreset(folder, QRect(0, 0, 1280, 1024));
        QCOMPARE(r.DirInfo.FareDataDir, folder);
        QCOMPARE(r.DirInfo.TapeDataDir, folder);
        QCOMPARE(r.SoundInfo.SndRoute, routeSound);
        QVERIFY(r.SoundInfo.SndTape.endsWith(QStringLiteral("sounds/announce.mp3")));
        QCOMPARE(r.FormInfo.Left, 0);
        QCOMPARE(r.CtrlDataInfo.Left, (1280 - kPanelClientWidth) * kTwipsPerPixel);
        QCOMPARE(r.CtrlDataInfo.Top, (1024 - kPanelClientHeight) * kTwipsPerPixel);
        // Everything else is what a start without a settings file holds.
        SettingsRecord plain = settingsWithoutFile();
        plain.DirInfo = r.DirInfo;
        plain.SoundInfo = r.SoundInfo;
        plain.SeirikenInfo.FixedDate = r.SeirikenInfo.FixedDate;
        plain.FormInfo = r.FormInfo;
        plain.CtrlDataInfo.Left = r.CtrlDataInfo.Left;
        plain.CtrlDataInfo.Top = r.CtrlDataInfo.Top;
        QVERIFY(plain == r);
    }
};

QTEST_GUILESS_MAIN(TstSettingsLocation)
#include "tst_settingslocation.moc"
