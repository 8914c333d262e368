#pragma once
// Qt's own Japanese translations, so that the standard buttons of message
// boxes and dialogs read はい / いいえ / OK / キャンセル like the rest of the
// program. The program's own texts are Japanese already and need none.

class QCoreApplication;

namespace k73 {

// Loads Qt's Japanese translations of its standard texts from Qt's
// translations folder and installs them in app. Returns false when they are
// not installed (the buttons then stay in English).
bool installQtTranslations(QCoreApplication &app);

} // namespace k73
