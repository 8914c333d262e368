#include "app/remotehooks.h"

#include "platform/sharedlibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace k73 {

RemoteServerHooks &remoteServerHooks() {
    static RemoteServerHooks hooks;
    return hooks;
}

const RemoteServerHooks *remoteServer(QString *error) {
    RemoteServerHooks &hooks = remoteServerHooks();
    if (hooks.start)
        return &hooks;
    // An installed program has the module in its library folder; one that
    // runs from its build (or a copy of it) uses the module built with it.
    QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/" K73_REMOTE_MODULE_INSTALLED);
    if (!QFileInfo::exists(path))
        path = QStringLiteral(K73_REMOTE_MODULE_BUILT);
    static const SharedLibrary module(QFile::encodeName(path).constData(), SharedLibrary::BindNow);
    if (!hooks.start && error)
        *error = module.isOpen() ? QStringLiteral("%1 sets no server").arg(path) : module.error();
    return hooks.start ? &hooks : nullptr;
}

} // namespace k73
