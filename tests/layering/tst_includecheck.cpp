// The include check on a small tree (tests/data/includecheck): every include
// form that reaches a folder out of order fails it, whatever the spelling, and
// a build of the tree fails as soon as such an include is added to a file it
// has already checked.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// K73_SOURCE_DIR is a string literal from the build and joins the literal after it at compile
// time, so both paths hold whatever folder the test is started in.
const QString kScript = QStringLiteral(K73_SOURCE_DIR "/cmake/IncludeCheck.cmake");
const QString kTree = QStringLiteral(K73_SOURCE_DIR "/tests/data/includecheck");

// A run that did not finish keeps -1, which also counts as a failure where a nonzero code is
// expected; only the text in output tells the two apart.
struct Run {
    int exitCode = -1;
    QString output;
};

Run cmake(const QStringList &args, const QString &workDir = QString()) {
    QProcess p;
    // cmake writes its errors to stderr while a build tool may print them on stdout; merged, both
    // end up in the one string that is searched for the fault.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(K73_CMAKE), args);
    Run r;
    // The limit is in milliseconds, so four minutes. The wait also returns false when the program
    // could not be started, and a process still running after the limit is killed when p is
    // destroyed.
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit) {
        r.output = QStringLiteral("cmake did not finish: ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// A copy of the fixture tree.
bool copyTree(const QString &from, const QString &to) {
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    // Hidden files are not in this filter and stay behind. An empty folder lists nothing, but
    // mkpath has already created its copy.
    for (const QFileInfo &e : source.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        // Either branch is true on failure, so the first entry that cannot be copied ends the
        // whole recursion. QFile::copy does not overwrite, so the target has to be a fresh folder.
        if (e.isDir() ? !copyTree(e.filePath(), target) : !QFile::copy(e.filePath(), target))
            return false;
    }
    return true;
}

// Creates the folder and the file when they are missing, so a row may name a file that the tree
// does not have.
bool append(const QString &path, const QByteArray &line) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::Append))
        return false;
    // The line end is counted too: "#include <app/windows.h>" has 24 bytes and must write 25.
    return f.write(line + '\n') == line.size() + 1;
}

} // namespace

class TstIncludeCheck : public QObject {
    Q_OBJECT
  private slots:
    void treeChecks_data();
    void treeChecks();
    void incrementalBuildFails();
};

// Each row gives a file relative to the tree, the line appended to it and the text expected in the
// output; treeChecks runs once for each on its own copy.
void TstIncludeCheck::treeChecks_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("line");
    // Empty: the tree passes; otherwise what the failure names.
    QTest::addColumn<QString>("fault");

    // The control row: with nothing added the check must pass, so the failures below come from the
    // added line.
    QTest::newRow("the tree as it is") << QString() << QByteArray() << QString();
    QTest::newRow("angle brackets into app")
        << "src/fare/farefile.h" << QByteArray("#include <app/windows.h>")
        << "src/fare/farefile.h includes app/windows.h (app/)";
    // The message keeps the path as it was written, while the folder in brackets is where it
    // leads: from src/elements, ../board is src/board.
    QTest::newRow("../ into board")
        << "src/elements/mdegit.h" << QByteArray("#include \"../board/boardlook.h\"")
        << "src/elements/mdegit.h includes ../board/boardlook.h (board/)";
    QTest::newRow("quoted into app") << "src/fare/farefile.cpp" << QByteArray("#include \"app/windows.h\"")
                                     << "src/fare/farefile.cpp includes app/windows.h (app/)";
    // The preprocessor accepts blanks before and after the # and none before the bracket, so the
    // check has to as well.
    QTest::newRow("spaced directive")
        << "src/fare/farefile.cpp" << QByteArray("  #  include<board/boardlook.h>")
        << "src/fare/farefile.cpp includes board/boardlook.h (board/)";
    QTest::newRow("angle brackets with ../")
        << "src/board/boardlook.h" << QByteArray("#include <../app/windows.h>")
        << "src/board/boardlook.h includes ../app/windows.h (app/)";
    // From src/fare/detail one step up is still inside fare; only the second reaches src, which
    // makes the target src/app.
    QTest::newRow("../ out of a subfolder")
        << "src/fare/detail/table.h" << QByteArray("#include \"../../app/windows.h\"")
        << "src/fare/detail/table.h includes ../../app/windows.h (app/)";
    QTest::newRow("remote into app") << "src/remote/remotehooks.h" << QByteArray("#include \"app/windows.h\"")
                                     << "src/remote/remotehooks.h includes app/windows.h (app/)";
    QTest::newRow("a tool into remote")
        << "tools/faretool/main.cpp" << QByteArray("#include \"remote/remotehooks.h\"")
        << "tools/faretool/main.cpp includes remote/remotehooks.h (remote/)";
    // From tools/faretool two steps up reach the root of the tree, so the path comes into app
    // through src.
    QTest::newRow("a tool into app by its path")
        << "tools/faretool/main.cpp" << QByteArray("#include \"../../src/app/windows.h\"")
        << "tools/faretool/main.cpp includes ../../src/app/windows.h (app/)";
    QTest::newRow("gtfs into board") << "src/gtfs/feed.h" << QByteArray("#include <board/boardlook.h>")
                                     << "src/gtfs/feed.h includes board/boardlook.h (board/)";
    // A folder of the order that this tree does not have yet is still known.
    QTest::newRow("fare into route") << "src/fare/farefile.h" << QByteArray("#include \"route/session.h\"")
                                     << "src/fare/farefile.h includes route/session.h (route/)";
    // The fault here is the folder that holds the file, so the expected text names no include.
    QTest::newRow("a folder out of the order")
        << "src/extra/extra.h" << QByteArray("#include \"fare/farefile.h\"")
        << "src/extra is not in the folder order";
    // From here on the added include is allowed and the check must still pass, which catches a
    // check that refuses too much.
    QTest::newRow("board on fare and elements")
        << "src/board/boardlook.h" << QByteArray("#include <fare/farefile.h>") << QString();
    // A path with ../ is no fault in itself; what counts is the folder it reaches.
    QTest::newRow("gtfs on media") << "src/gtfs/feed.h" << QByteArray("#include \"../media/mixer.h\"")
                                   << QString();
    QTest::newRow("app on remote") << "src/app/windows.h" << QByteArray("#include <remote/remotehooks.h>")
                                   << QString();
    QTest::newRow("a tool on gtfs") << "tools/faretool/main.cpp" << QByteArray("#include \"gtfs/feed.h\"")
                                    << QString();
}

void TstIncludeCheck::treeChecks() {
    QFETCH(QString, file);
    QFETCH(QByteArray, line);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(copyTree(kTree, tree));
    if (!file.isEmpty())
        QVERIFY(append(tree + QLatin1Char('/') + file, line));

    // cmake sees a variable in script mode only when its -D stands before -P.
    const Run r = cmake({QStringLiteral("-DK73_TREE=") + tree, QStringLiteral("-P"), kScript});
    if (fault.isEmpty()) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    } else {
        QVERIFY2(r.exitCode != 0, qPrintable(r.output));
        // A nonzero code alone could also come from a script error or a run that never finished,
        // so the message has to be there as well.
        QVERIFY2(r.output.contains(fault), qPrintable(r.output));
    }
}

// The check as a build step: the first build passes, an include added to a
// file that already passed fails the next (incremental) build, and taking
// it out again lets the build pass.
void TstIncludeCheck::incrementalBuildFails() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tree = dir.filePath(QStringLiteral("tree"));
    const QString build = dir.filePath(QStringLiteral("build"));
    QVERIFY(copyTree(kTree, tree));
    // The build folder lies beside the tree, so generated files do not mix with the sources under
    // check. The tree's own project gets the script's path through K73_INCLUDE_CHECK.
    Run r = cmake({QStringLiteral("-S"), tree, QStringLiteral("-B"), build, QStringLiteral("-G"),
                   QStringLiteral(K73_CMAKE_GENERATOR), QStringLiteral("-DK73_INCLUDE_CHECK=") + kScript});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    r = cmake({QStringLiteral("--build"), build});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));

    const QString header = tree + QStringLiteral("/src/fare/farefile.h");
    QFile f(header);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray clean = f.readAll();
    f.close();
    QVERIFY(append(header, "#include <app/windows.h>"));
    // The file is newer than the check's last pass even on a coarse clock.
    QFile touched(header);
    // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
    // would.
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    r = cmake({QStringLiteral("--build"), build});
    QVERIFY2(r.exitCode != 0, qPrintable(r.output));
    QVERIFY2(r.output.contains(QLatin1String("src/fare/farefile.h includes app/windows.h")), qPrintable(r.output));
    // Failing again until it is mended.
    r = cmake({QStringLiteral("--build"), build});
    QVERIFY2(r.exitCode != 0, qPrintable(r.output));

    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(clean);
    // Closing writes the buffered bytes out now; written later, they would replace the
    // modification time set below.
    f.close();
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Ten seconds ahead instead of five dates the mended file after the broken one, even when both
    // edits fall within the same second.
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    touched.close();
    r = cmake({QStringLiteral("--build"), build});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
}

// No window is used, so the test runs without a display.
QTEST_GUILESS_MAIN(TstIncludeCheck)
#include "tst_includecheck.moc"
