/*
 * Plays the user, the clock and the desktop for the code under test, using members that the test
 * fills in and reads. The constructor registers the object with setSeam and the destructor clears
 * that again. A dialog method takes the front entry of its queue; when the queue is empty, message
 * boxes are accepted and the other dialogs cancelled. Time lives in clock and monotonic, which
 * advance moves together and blockingWait moves through it. The fixture helpers at the end need no
 * seam.
 */
#include "support/scriptedseam.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QThread>

namespace k73::test {

ScriptedSeam::ScriptedSeam() {
    setSeam(this);
}
ScriptedSeam::~ScriptedSeam() {
    // Clears the seam instead of restoring an earlier one, so two of these must not be nested.
    setSeam(nullptr);
}

void ScriptedSeam::advance(qint64 ms) {
    monotonic += ms;
    clock = clock.addMSecs(ms);
}

MsgAnswer ScriptedSeam::messageBox(QWidget *, const MessageRequest &request) {
    messages.append({request.text, request.title.isEmpty() ? applicationTitle() : request.title,
                     request.buttons, request.icon});
    if (!nextAnswers.isEmpty())
        return nextAnswers.dequeue();
    // Unscripted boxes get the agreeing answer; a test of No or Cancel has to queue it.
    switch (request.buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    default: return MsgAnswer::Ok;
    }
}

QString ScriptedSeam::fileDialog(QWidget *, const QList<FileFilter> &filters, const QString &title) {
    fileFilters.append(filters);
    fileTitles.append(title);
    return nextFiles.isEmpty() ? QString() : nextFiles.dequeue();
}

QString ScriptedSeam::saveFileDialog(QWidget *owner, const QList<FileFilter> &filters, const QString &title,
                                     const QString &) {
    // Shares queue and records with fileDialog, so queue answers in the order the dialogs open.
    return fileDialog(owner, filters, title);
}

QString ScriptedSeam::folderDialog(QWidget *, const QString &prompt) {
    folderPrompts.append(prompt);
    return nextFolders.isEmpty() ? QString() : nextFolders.dequeue();
}

bool ScriptedSeam::chooseColor(QWidget *, int32_t &color, CustomColors &) {
    if (nextColors.isEmpty())
        return false;
    color = nextColors.dequeue();
    return true;
}

bool ScriptedSeam::dateDialog(QWidget *, DlgDate &date) {
    if (nextDates.isEmpty())
        return false;
    QDate d = nextDates.dequeue();
    date.year = static_cast<int16_t>(d.year());
    date.month = static_cast<int16_t>(d.month());
    date.day = static_cast<int16_t>(d.day());
    // Qt counts Monday 1 to Sunday 7; the remainder makes Sunday 0 and leaves Monday to Saturday
    // at 1 to 6.
    date.dayOfWeek = static_cast<int16_t>(d.dayOfWeek() % 7);
    return true;
}

int32_t ScriptedSeam::digitDialog(QWidget *, int16_t keta, DigitFormat &format) {
    ++digitDialogs;
    lastDigitKeta = keta;
    if (nextDigitFormats.isEmpty())
        return 0;
    format = nextDigitFormats.dequeue();
    return 1;
}

void ScriptedSeam::versionBox(QWidget *, const QString &text) {
    versionTexts.append(text);
}

int ScriptedSeam::modalDialog(QDialog *dialog) {
    modalDialogs.append(dialog->windowTitle());
    if (nextModalDialogs.isEmpty())
        return QDialog::Rejected;
    // The entry leaves the queue before it runs, so an answer that opens another dialog gets the
    // next one.
    return nextModalDialogs.dequeue()(dialog);
}

QDateTime ScriptedSeam::now() {
    return clock;
}

qint64 ScriptedSeam::monotonicMs() {
    return monotonic;
}

void ScriptedSeam::blockingWait(int ms) {
    // Lives to the end of the function, so it spans both the sleep and the clock change.
    detail::BlockingScope scope(ms);
    waits.append(ms);
    if (realWaits && ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
    // The scripted clock moves whether or not the thread slept; zero or negative waits are only
    // recorded.
    if (ms > 0)
        advance(ms);
}

void ScriptedSeam::doEvents() {
    ++doEventsCalls;
    if (runEvents && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool ScriptedSeam::openFolder(const QString &path) {
    openedFolders.append(path);
    return true;
}

void ScriptedSeam::setClipboardImage(const QImage &image) {
    clipboard.append(image);
}

QString ScriptedSeam::osName() {
    return os;
}

QString writeTestFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // Truncating drops the tail of a longer earlier file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

QString fixturePath(const QString &name) {
    QString base = QStringLiteral(K73_SOURCE_DIR "/tests/data");
    return name.isEmpty() ? base : base + QLatin1Char('/') + name;
}

} // namespace k73::test
