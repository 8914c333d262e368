/*
 * Loads Qt's qtbase_ja catalogue and installs it once loading has succeeded.
 */
#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace k73 {

bool installQtTranslations(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Installing does not pass ownership; the translator lives as long as app, its parent.
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace k73
