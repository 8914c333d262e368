// The program's command line on any arguments: the input holds them one
// after the other, each ended by a zero byte.
//
// Properties:
//  - options it accepts are usable: a zoom of 1 to 4, a remote address that
//    the server takes, or "off";
//  - options it refuses say why;
//  - the same arguments give the same answer.

#include "fuzzcheck.h"

#include "app/launch.h"

#include <QCoreApplication>
#include <QStringList>

using namespace k73;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = k73::fuzz::bytesOf(data, size);
    QStringList args{QStringLiteral("K73")};
    for (const QByteArray &a : bytes.split('\0'))
        args << QString::fromUtf8(a);
    LaunchOptions options;
    QString error;
    const bool ok = parseLaunchOptions(args, options, error);
    if (ok) {
        if (options.zoom)
            K73_FUZZ_CHECK(*options.zoom >= 1 && *options.zoom <= 4, "a zoom of 1 to 4");
        if (options.remote)
            K73_FUZZ_CHECK(!options.remote->isEmpty(), "a remote address is given");
    } else {
        K73_FUZZ_CHECK(!error.isEmpty(), "a refusal says why");
    }
    LaunchOptions again;
    QString error2;
    K73_FUZZ_CHECK(parseLaunchOptions(args, again, error2) == ok && error2 == error &&
                       again.zoom == options.zoom && again.remote == options.remote &&
                       again.remoteToken == options.remoteToken,
                   "the same arguments give the same answer");
    return 0;
}
