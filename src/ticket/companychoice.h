#pragma once
// The company chosen under the ticket preview, per ticket description. The
// list starts with no company (the description receives -1) unless this user
// chose one for this description before. The choices are kept per user in
// tickets.ini of the user's configuration folder, not in the settings file
// beside the program, which everyone who runs that copy shares.

#include <QString>

class QComboBox;

namespace k73 {

// Where the choices are kept; tests point it elsewhere (an empty path gives
// the per-user file back).
QString companyChoicesPath();
void setCompanyChoicesPath(const QString &path);

// The company name last chosen for the description at pluginPath; empty when
// none was, or "no company" was chosen last.
QString rememberedCompany(const QString &pluginPath);
// Keeps company (empty: none) as the choice for the description. False when
// the file could not be written (the choice then lasts only this run).
bool rememberCompany(const QString &pluginPath, const QString &company);

// Adds the description's companies to the list (after what it holds) and
// selects the one remembered for it, or nothing. The list remembers the
// description, for rememberListChoice. Blocks the list's signals meanwhile.
void fillCompanyList(QComboBox *list, const QString &pluginPath);

// Keeps the list's present choice for the description it was filled from.
void rememberListChoice(const QComboBox *list);

// Lets Delete on the focused list go back to no company ("（社名なし）"
// stands in the empty list then), remembered like any other choice.
void letCompanyListClear(QComboBox *list);

} // namespace k73
