/*
 * Remembers, for each ticket description, which company the operator chose, in an INI file keyed
 * by the description's path. fillCompanyList() fills a list, selects the remembered name and
 * attaches the description's path to the list as a property; rememberListChoice() reads that
 * property back to know where to store the choice. An empty company stands for none and is kept by
 * removing the entry.
 */
#include "ticket/companychoice.h"

#include "platform/appinfo.h"
#include "platform/wholefile.h"
#include "ticket/ticketplugin.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <QUrl>

namespace k73 {

namespace {

QString g_path; // empty: the per-user file

const char *const kPluginProperty = "k73TicketDescription";

// A description's key: its absolute path, percent-encoded so that QSettings
// reads no group separators in it.
QString keyOf(const QString &pluginPath) {
    return QStringLiteral("Company/") +
           QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(pluginPath).absoluteFilePath()));
}

// Delete on the list (closed; the open list's view passes the key on)
// clears its choice.
class ClearOnDelete : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *list = qobject_cast<QComboBox *>(watched);
        if (list && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
            static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier && list->currentIndex() >= 0) {
            // The selection is cleared first because rememberListChoice() reads it: index -1
            // becomes an empty name, which removes the stored entry. Returning true then ends the
            // handling of the key.
            list->setCurrentIndex(-1);
            rememberListChoice(list);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString companyChoicesPath() {
    return g_path.isEmpty() ? QDir(userConfigFolder()).filePath(QStringLiteral("tickets.ini")) : g_path;
}

void setCompanyChoicesPath(const QString &path) {
    g_path = path;
}

QString rememberedCompany(const QString &pluginPath) {
    if (pluginPath.isEmpty())
        return {};
    return QSettings(companyChoicesPath(), QSettings::IniFormat).value(keyOf(pluginPath)).toString();
}

bool rememberCompany(const QString &pluginPath, const QString &company) {
    if (pluginPath.isEmpty())
        return false;
    // An unchanged choice leaves the file alone. Clearing a choice that was never stored also ends
    // here, without creating the folder.
    if (rememberedCompany(pluginPath) == company)
        return true;
    const QString path = companyChoicesPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return changeIniFile(path, [&](QSettings &s) {
        if (company.isEmpty())
            s.remove(keyOf(pluginPath));
        else
            s.setValue(keyOf(pluginPath), company);
    });
}

void fillCompanyList(QComboBox *list, const QString &pluginPath) {
    // Keeps the list's signals quiet while it is filled, so that handlers do not take the changes
    // for the operator's choice.
    const QSignalBlocker block(list);
    Kvx4_SetCorpAddList(pluginPath, list);
    const QString remembered = rememberedCompany(pluginPath);
    // findText() gives -1 for a name the list no longer offers, so nothing is selected; the stored
    // name stays until another choice is remembered.
    list->setCurrentIndex(remembered.isEmpty() ? -1 : list->findText(remembered));
    list->setProperty(kPluginProperty, pluginPath);
}

void rememberListChoice(const QComboBox *list) {
    const QString plugin = list->property(kPluginProperty).toString();
    // A list that was never filled has no property, so the path is empty and rememberCompany()
    // stores nothing.
    rememberCompany(plugin, list->currentIndex() >= 0 ? list->currentText() : QString());
}

void letCompanyListClear(QComboBox *list) {
    list->setPlaceholderText(QStringLiteral("（社名なし）"));
    list->setToolTip(QStringLiteral("印字する社名（Delete キーで社名なしに戻ります）"));
    // The list is the filter's parent and deletes it along with itself.
    list->installEventFilter(new ClearOnDelete(list));
}

} // namespace k73
