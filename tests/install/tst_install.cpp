// cmake --install into a temporary prefix: the programs in bin/, the sample
// routes, sounds and tickets under share/k73, a desktop entry that
// desktop-file-validate accepts with an icon of ours that is installed,
// AppStream metainfo that appstreamcli accepts; the installed faretool reads
// the installed samples; the installed program starts on them with its
// settings in the per-user configuration folder; the Debian package that cpack makes holds the same
// files and lists the packages the program needs.

#include "fare/farefile.h"
#include "settings/settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Result {
    int exitCode = -1;
    QString output; // stdout and stderr
};

Result run(const QString &program, const QStringList &args, int timeoutMs = 240000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        r.output = QStringLiteral("%1 did not finish: %2").arg(program, p.errorString());
        return r;
    }
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

const QString kDesktopId = QStringLiteral("org.k73.K73");

} // namespace

class TstInstall : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString prefix_;
    QString deb_; // the package debianPackage made

    QString installed(const QString &path) const { return QDir(prefix_).filePath(path); }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        prefix_ = dir_.filePath(QStringLiteral("prefix"));
        const Result r = run(QStringLiteral(K73_CMAKE),
                             {"--install", QStringLiteral(K73_BINARY_DIR), "--prefix", prefix_});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    }

    void layout_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        for (const char *program : {"K73", "K73-editor", "faretool", "panelgen", "inipreset"})
            QTest::newRow(program) << QStringLiteral("bin/%1").arg(QLatin1String(program)) << true;
        for (const char *route : {"1", "2", "3", "12"}) {
            QTest::newRow(route) << QStringLiteral("share/k73/sample/%1.hy3").arg(QLatin1String(route))
                                 << false;
            QTest::newRow(route) << QStringLiteral("share/k73/sample/%1tp.csv").arg(QLatin1String(route))
                                 << false;
        }
        for (const char *sound : {"route.wav", "key.wav", "step.wav", "announce.mp3", "step.mid"})
            QTest::newRow(sound) << QStringLiteral("share/k73/sample/sounds/%1").arg(QLatin1String(sound))
                                 << false;
        QTest::newRow("tickets") << "share/k73/sample/tickets/plain.4SP" << false;
        QTest::newRow("readings") << "share/k73/sample/yomi.txt" << false;
        QTest::newRow("credits of the GTFS sample") << "share/k73/sample/CREDITS.txt" << false;
        QTest::newRow("desktop entry") << "share/applications/" + kDesktopId + ".desktop" << false;
        QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/" + kDesktopId + ".svg" << false;
        QTest::newRow("metainfo") << "share/metainfo/" + kDesktopId + ".metainfo.xml" << false;
        QTest::newRow("README") << "share/doc/k73/README.md" << false;
    }
    void layout() {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(installed(path));
        QVERIFY2(info.isFile(), qPrintable(path));
        QVERIFY(info.size() > 0);
        QCOMPARE(info.isExecutable(), executable);
    }

    // Nothing of the build (tests, benchmarks, the sound generator, the
    // sample folder's placeholder) is installed.
    void nothingElse() {
        QCOMPARE(QDir(installed("bin")).entryList(QDir::Files, QDir::Name),
                 QStringList({"K73", "K73-editor", "faretool", "inipreset", "panelgen"}));
        QVERIFY(!QFileInfo::exists(installed("share/k73/sample/.keep")));
    }

    void desktopEntry() {
        const QString entry = installed("share/applications/" + kDesktopId + ".desktop");
        const Result r = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(r.exitCode == 0 && !r.output.contains(QLatin1String("error")), qPrintable(r.output));
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value("Exec").toString(), QStringLiteral("K73"));
        const QString icon = desktop.value("Icon").toString();
        QVERIFY(QFileInfo::exists(installed("share/icons/hicolor/scalable/apps/" + icon + ".svg")));
    }

    // The route workshop has a menu entry of its own, matched to its window.
    void editorDesktopEntry() {
        const QString entry = installed("share/applications/org.k73.K73-editor.desktop");
        const Result r = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(r.exitCode == 0 && !r.output.contains(QLatin1String("error")), qPrintable(r.output));
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value("Exec").toString(), QStringLiteral("K73-editor %f"));
        QVERIFY(QFileInfo::exists(
            installed("share/icons/hicolor/scalable/apps/" + desktop.value("Icon").toString() + ".svg")));
    }

    void metainfo() {
        const QString file = installed("share/metainfo/" + kDesktopId + ".metainfo.xml");
        const Result r = run(QStringLiteral("appstreamcli"), {"validate", "--no-net", file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("<launchable type=\"desktop-id\">" + kDesktopId.toUtf8() +
                                     ".desktop</launchable>"));
    }

    void installedToolReadsInstalledSample() {
        const QString hy3 = installed("share/k73/sample/3.hy3");
        QVERIFY(k73::readFareFile(hy3).ok());
        const Result r = run(installed("bin/faretool"), {"check", hy3});
        QVERIFY2(r.exitCode == 0 && r.output.contains(QLatin1String("stops: 25")), qPrintable(r.output));
    }

    // The first start of the installed program writes settings that choose
    // the installed samples, in the per-user folder and not beside it.
    void installedProgramStartsOnItsSamples() {
        const QString config = dir_.filePath(QStringLiteral("config"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir_.path());
        program.start(installed("bin/K73"), QStringList());
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        // The settings are written before the windows read them.
        const QString written = QDir(config).filePath("K73/K73/K73.in4");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(written).size() > 0, 60000);
        program.kill();
        program.waitForFinished();
        QVERIFY(!QFileInfo::exists(installed("bin/K73.in4")));

        const k73::SettingsRecord r = k73::readSettingsFile(written);
        const QString samples = QDir(installed("share/k73/sample")).absolutePath();
        QCOMPARE(r.DirInfo.FareDataDir, samples);
        QCOMPARE(r.DirInfo.TapeDataDir, samples);
        QVERIFY(k73::readFareFile(k73::FareFilePath(r.DirInfo.FareDataDir, QStringLiteral("3"))).ok());
        for (const QString &sound :
             {r.SoundInfo.SndRoute, r.SoundInfo.SndReset, r.SoundInfo.SndStep, r.SoundInfo.SndTape})
            QVERIFY2(QFileInfo(sound).isFile(), qPrintable(sound));
    }

    // The installed program opens the remote panel's module from its own
    // library folder: no path of the build is stored in it.
    void installedProgramServesTheRemotePanel() {
        const Result stripped = run(QStringLiteral("objcopy"),
                                    {"--strip-debug", installed("bin/K73"), dir_.filePath("K73.stripped")});
        QVERIFY2(stripped.exitCode == 0, qPrintable(stripped.output));
        QFile program(dir_.filePath("K73.stripped"));
        QVERIFY(program.open(QIODevice::ReadOnly));
        // No path into the build folder leads to the module. (A sanitizer
        // build keeps its sources' names for its reports, generated ones in
        // the build folder among them: only the module's matters here.)
        const QByteArray bytes = program.readAll();
        const QByteArray build = QByteArrayLiteral(K73_BINARY_DIR);
        for (qsizetype at = bytes.indexOf(build); at >= 0; at = bytes.indexOf(build, at + 1)) {
            const qsizetype end = bytes.indexOf('\0', at);
            const QByteArray text = bytes.mid(at, end < 0 ? -1 : end - at);
            QVERIFY2(!text.contains("k73remote"), text.constData());
        }
        QVERIFY(QFileInfo::exists(installed(QStringLiteral(K73_INSTALL_LIBDIR "/k73/libk73remote.so"))));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config-remote")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        QProcess k73;
        k73.setProcessEnvironment(env);
        k73.setWorkingDirectory(dir_.path());
        k73.start(installed("bin/K73"), {QStringLiteral("--remote"), QStringLiteral("127.0.0.1:0")});
        QVERIFY2(k73.waitForStarted(), qPrintable(k73.errorString()));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += k73.readAllStandardOutput()).contains("K73 remote panel: http://127.0.0.1:"), 60000);
        k73.kill();
        k73.waitForFinished();
    }

    void debianPackage() {
        const QString out = dir_.filePath(QStringLiteral("package"));
        const Result made = run(QStringLiteral(K73_CPACK),
                                {"--config", QStringLiteral(K73_BINARY_DIR "/CPackConfig.cmake"), "-B", out});
        QVERIFY2(made.exitCode == 0, qPrintable(made.output));
        const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = QDir(out).filePath(debs.front());

        const Result depends = run(QStringLiteral("dpkg-deb"), {"--field", deb, "Depends"});
        QCOMPARE(depends.exitCode, 0);
        QStringList packages;
        for (const QString &alternatives : depends.output.split(QLatin1Char(','))) {
            for (const QString &p : alternatives.split(QLatin1Char('|')))
                packages << p.trimmed().section(QLatin1Char(' '), 0, 0);
        }
        const QStringList needed{
            "libqt6widgets6",       "libqt6gui6",           "libqt6core6",          "libsdl2-2.0-0",
            "libsndfile1",          "libfluidsynth3",       "timgm6mb-soundfont",   "libmecab2",
            "libzint2.11",          "mecab-ipadic-utf8",    "libespeak-ng1",        "espeak-ng-data",
            "fonts-ipafont-gothic", "fonts-ipafont-mincho", "qt6-translations-l10n"};
        for (const QString &p : needed)
            QVERIFY2(packages.contains(p),
                     qPrintable(p + QStringLiteral(" missing from: ") + depends.output));
        // The dot fonts have a fallback (the IPA fonts): recommended only.
        QVERIFY2(!packages.contains(QStringLiteral("xfonts-shinonome")), qPrintable(depends.output));
        const Result recommends = run(QStringLiteral("dpkg-deb"), {"--field", deb, "Recommends"});
        QVERIFY2(recommends.output.contains(QLatin1String("xfonts-shinonome")),
                 qPrintable(recommends.output));

        const Result contents = run(QStringLiteral("dpkg-deb"), {"--contents", deb});
        QCOMPARE(contents.exitCode, 0);
        for (const char *path :
             {"./usr/bin/K73", "./usr/bin/faretool", "./usr/share/k73/sample/3.hy3",
              "./usr/share/applications/org.k73.K73.desktop", "./usr/share/doc/k73/copyright",
              "./usr/share/doc/k73/changelog.gz", "./usr/share/man/man1/K73.1.gz",
              "./usr/share/man/man1/faretool.1.gz", "./usr/share/man/man1/panelgen.1.gz",
              "./usr/share/man/man1/inipreset.1.gz", "./usr/share/lintian/overrides/k73"})
            QVERIFY2(contents.output.contains(QLatin1String(path)), path);
        deb_ = deb;
    }

    // lintian, Debian's package checker, finds nothing to report: no error,
    // no warning (what it would report on purpose is overridden, with the
    // reason, in the package).
    void lintianClean() {
        if (deb_.isEmpty())
            QSKIP("no package was made");
        if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
            QSKIP("lintian is not installed (scripts/install-deps.sh installs it)");
        const Result r = run(QStringLiteral("lintian"), {"--fail-on", "none", deb_}, 600000);
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        QStringList reported;
        for (const QString &line : r.output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
                reported << line;
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QLatin1Char('\n'))));
        // The package installs no shared library on the library path: its
        // maintainer scripts run no ldconfig.
        const Result scripts = run(QStringLiteral("dpkg-deb"), {"--ctrl-tarfile", deb_});
        QVERIFY(!scripts.output.contains(QLatin1String("ldconfig")));
    }
};

QTEST_GUILESS_MAIN(TstInstall)
#include "tst_install.moc"
