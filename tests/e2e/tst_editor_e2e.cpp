// The installed route workshop under X, as a user would use it: installed
// into a folder of its own, it opens a copy of the installed sample folder
// (the installed one is read-only), a fare is typed over through XTEST and the
// file saved with Ctrl+S; K73 started on that folder then shows the new fare
// (read through its remote panel on loopback).

#include "x11driver.h"

#include "fare/farefile.h"
#include "remote/remoteclient.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace k73::e2e;
using namespace k73::test;

namespace {

// Copies a folder tree; the copies are writable whatever the originals were.
bool copyTree(const QString &from, const QString &to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

} // namespace

class TstEditorE2e : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString prefix_;
    QString data_;

  private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (test.sh runs this under Xvfb)");
        QVERIFY(dir_.isValid());
        prefix_ = dir_.filePath(QStringLiteral("prefix"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(K73_CMAKE), {QStringLiteral("--install"), QStringLiteral(K73_BINARY_DIR),
                                                  QStringLiteral("--prefix"), prefix_});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        QVERIFY(QFileInfo(prefix_ + QStringLiteral("/bin/K73-editor")).isExecutable());
        data_ = dir_.filePath(QStringLiteral("routes"));
        QVERIFY(copyTree(prefix_ + QStringLiteral("/share/k73/sample"), data_));
    }

    void fareChangedInTheEditorShowsInK73() {
        const QString hy3 = data_ + QStringLiteral("/3.hy3");
        const auto before = k73::readFareFile(hy3);
        QVERIFY(before.ok());
        QCOMPARE(before.rows[1].Fare(1), int16_t(210));

        QProcess editor;
        editor.setProcessEnvironment(
            programEnvironment(dir_.filePath(QStringLiteral("home")), QStringLiteral("dummy")));
        editor.setProcessChannelMode(QProcess::ForwardedChannels);
        editor.start(prefix_ + QStringLiteral("/bin/K73-editor"), {hy3});
        QVERIFY(editor.waitForStarted());
        const QString window = findWindow(QStringLiteral("3.hy3 - 路線データエディタ"));
        QVERIFY(!window.isEmpty());
        // The grid has the focus on its first cell: down to 東町中央, right to
        // its fare for ticket 1, type 230 over it, save.
        keys(window, {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Right"),
                      QStringLiteral("F2"), QStringLiteral("ctrl+a"), QStringLiteral("2"),
                      QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("Return")});
        QVERIFY(!findWindow(QStringLiteral("3.hy3 \\* - 路線データエディタ")).isEmpty());
        keys(window, {QStringLiteral("ctrl+s")});
        QTRY_VERIFY_WITH_TIMEOUT(k73::readFareFile(hy3).ok() && k73::readFareFile(hy3).rows[1].Fare(1) == 230,
                                 15000);
        screenshot(QStringLiteral("editor-saved"));
        QVERIFY(k73::readFareFile(hy3 + QStringLiteral(".bak")).rows[1].Fare(1) == 210);
        // Closed as a window manager closes it; a close that does not end it
        // (seen now and then on a loaded machine) is asked again, by its own
        // keys. An editor that ended meanwhile, while the keys were sent,
        // has ended: waitForFinished() is false for a process already seen
        // to end.
        auto ended = [&editor] {
            return editor.state() == QProcess::NotRunning || editor.waitForFinished(10000);
        };
        requestClose(window);
        if (!ended()) {
            keys(window, {QStringLiteral("ctrl+q")});
            if (!ended()) {
                screenshot(QStringLiteral("editor-not-closed"));
                qWarning().noquote() << "windows:"
                                     << run(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral(".")})
                                            .split(QLatin1Char('\n'))
                                            .join(QLatin1Char(' '));
                QFAIL("the editor did not end when closed");
            }
        }

        // The program on the folder (a copy of the built one, whose settings
        // start absent: its data folders are empty, so it reads the routes
        // of the folder it starts in): route 3 from section 1, one step on:
        // display 1 shows the fare for ticket 1 at 東町中央.
        QProcess program;
        program.setProcessEnvironment(
            programEnvironment(dir_.filePath(QStringLiteral("home")), QStringLiteral("dummy")));
        program.setWorkingDirectory(data_);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(programCopy(dir_.path()), {QStringLiteral("--remote"), QStringLiteral("127.0.0.1:0")});
        QVERIFY(program.waitForStarted());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 20000) {
            program.waitForReadyRead(200);
            out += program.readAllStandardOutput();
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"))
                                              .match(QString::fromUtf8(out));
        QVERIFY2(m.hasMatch(), out.constData());
        const auto port = static_cast<quint16>(m.captured(1).toUInt());
        for (const char *name : {"route", "3", "section", "1", "reset", "forward"})
            QCOMPARE(press(port, name).status, 200);
        const QJsonObject state = httpRequest(port, "GET", "/api/state").json();
        QCOMPARE(state[QStringLiteral("stopName")].toString(), QStringLiteral("東町中央"));
        QCOMPARE(state[QStringLiteral("fares")].toArray().at(0).toString(), QStringLiteral("230"));
        QVERIFY(quit(program));
    }
};

QTEST_MAIN(TstEditorE2e)
#include "tst_editor_e2e.moc"
