#include "platform/sessionbus.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

namespace k73 {
namespace {

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
bool addressSet = false;

QByteArray runtimeFolder() {
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir)
        return dir;
    return "/run/user/" + QByteArray::number(static_cast<qulonglong>(getuid()));
}

// A path as a D-Bus address value: bytes outside the set an address may hold
// as they are become %XX.
QByteArray addressValue(const QByteArray &path) {
    QByteArray out;
    for (const char c : path) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == '_' || c == '/' || c == '.' || c == '\\';
        if (plain)
            out += c;
        else
            out += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
    }
    return out;
}

} // namespace

bool keepFromStartingSessionBus() {
    const char *address = std::getenv(kAddressVariable);
    if (address && *address)
        return false;
    const QByteArray socket = runtimeFolder() + "/bus";
    // libdbus itself connects to a bus at that place when the address is unset.
    if (QFileInfo::exists(QFile::decodeName(socket)))
        return false;
    // The standard place, where no bus listens: connecting fails at once.
    const QByteArray placeholder = "unix:path=" + addressValue(socket);
    if (setenv(kAddressVariable, placeholder.constData(), 1) != 0)
        return false;
    addressSet = true;
    return true;
}

bool sessionBusKeptFromStarting() {
    return addressSet;
}

QProcessEnvironment userProgramEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (addressSet)
        env.remove(QString::fromLatin1(kAddressVariable));
    return env;
}

} // namespace k73
