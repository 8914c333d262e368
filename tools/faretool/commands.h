#pragma once
// The subcommands of faretool. Each takes the arguments after its name and
// returns the exit code.

#include <QStringList>

namespace faretool {

int runDump(const QStringList &args);
int runBuild(const QStringList &args);
int runCheck(const QStringList &args);
int runTapeEncode(const QStringList &args);
int runRender(const QStringList &args);
int runGtfs(const QStringList &args);
int runTicket(const QStringList &args);
int runSpeak(const QStringList &args);
int runVideo(const QStringList &args);

struct Command {
    const char *name;
    const char *usage;   // arguments, shown in the help
    const char *summary; // one line
    int (*run)(const QStringList &args);
};

} // namespace faretool
