#include "remote/remotehooks.h"

#include "platform/sharedlibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace k73 {
namespace {
RemoteHost *g_host = nullptr;
} // namespace

RemoteServerHooks &remoteServerHooks() {
    static RemoteServerHooks hooks;
    return hooks;
}

const RemoteServerHooks *remoteServer(QString *error) {
    RemoteServerHooks &hooks = remoteServerHooks();
    if (hooks.start)
        return &hooks;
    // An installed program has the module in its library folder; one that
    // runs from its build (or a copy of it) has it beside itself.
    const QString dir = QCoreApplication::applicationDirPath();
    QString path = dir + QStringLiteral("/" K73_REMOTE_MODULE_INSTALLED);
    if (!QFileInfo::exists(path))
        path = dir + QStringLiteral("/" K73_REMOTE_MODULE_NAME);
    static const SharedLibrary module(QFile::encodeName(path).constData(), SharedLibrary::BindNow);
    if (!hooks.start && error)
        *error = module.isOpen() ? QStringLiteral("%1 sets no server").arg(path) : module.error();
    return hooks.start ? &hooks : nullptr;
}

RemoteHost *remoteHost() {
    return g_host;
}

void setRemoteHost(RemoteHost *host) {
    g_host = host;
}

} // namespace k73
