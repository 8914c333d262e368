#pragma once
// Runs faretool of the build folder as a program and keeps what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace k73::test {

inline const QString kFareTool = QStringLiteral(K73_BINARY_DIR "/tools/faretool/faretool");

struct ToolRun {
    int exitCode = -1; // -1: did not finish, or crashed
    QByteArray out;
    QString err;
};

inline ToolRun runFareTool(const QStringList &args) {
    QProcess p;
    p.start(kFareTool, args);
    ToolRun r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace k73::test
