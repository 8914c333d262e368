#include "platform/sharedlibrary.h"

#include <QByteArray>
#include <QHash>

#include <dlfcn.h>

#include <mutex>

namespace k73 {
namespace {

std::mutex &substitutesMutex() {
    static std::mutex m;
    return m;
}

QHash<QByteArray, QByteArray> &substitutes() {
    static QHash<QByteArray, QByteArray> s;
    return s;
}

} // namespace

SharedLibrary::SharedLibrary(const char *soname, Binding binding) {
    QByteArray name(soname);
    {
        std::lock_guard<std::mutex> lock(substitutesMutex());
        name = substitutes().value(name, name);
    }
    // The library's own symbols stay its own (RTLD_LOCAL); its functions are
    // bound when first called, as a linked library's would be, or at once.
    handle_ = dlopen(name.constData(), (binding == BindNow ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
    if (!handle_) {
        const char *why = dlerror();
        error_ = QString::fromLocal8Bit(why ? why : name.constData());
    }
}

void *SharedLibrary::symbol(const char *name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void substituteSharedLibrary(const char *soname, const char *replacement) {
    std::lock_guard<std::mutex> lock(substitutesMutex());
    substitutes().insert(QByteArray(soname), QByteArray(replacement));
}

} // namespace k73
