#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace k73 {

QString modelCode() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace k73
