/*
 * Default implementation of the program's dialogs, clock, waits and desktop access on top of Qt,
 * plus the global pointer that decides which Seam callers get. Dialog methods convert the request
 * to Qt's form, run modally and convert the answer back. Blocking waits share a depth counter, a
 * running total and a listener list, which BlockingScope updates on entry and exit. None of this
 * shared state is locked, so it belongs to one thread.
 */
#include "platform/seam.h"

#include "platform/sessionbus.h"
#include "platform/stddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMessageBox>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include <utility>
#include <vector>

namespace k73 {
namespace {

// A widget shown scaled inside a graphics view (the zoomed board) has no
// window of its own on the screen: its dialogs belong to the view's window.
QWidget *dialogOwner(QWidget *owner) {
    if (!owner)
        return nullptr;
    // A proxy without a scene, or whose scene has no view, falls through to the owner itself. With
    // several views the first one is taken.
    if (QGraphicsProxyWidget *proxy = owner->window()->graphicsProxyWidget())
        if (proxy->scene() && !proxy->scene()->views().isEmpty())
            return proxy->scene()->views().constFirst()->window();
    return owner;
}

// Not owned; null means the default seam answers.
Seam *g_installed = nullptr;
int g_blockingDepth = 0;
qint64 g_blockedTotal = 0;
int g_nextListener = 0;
std::vector<std::pair<int, std::function<void()>>> g_waitListeners;

Seam &defaultSeam() {
    static Seam s;
    return s;
}

// The timer starts at the first call, so readings count from then and not from program start.
QElapsedTimer &monotonic() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

// Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0. The top byte is
// ignored.
QColor fromVbColor(int32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
int32_t toVbColor(const QColor &c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

QString applicationTitle() {
    return QStringLiteral("ケルノアVer4");
}

Seam::~Seam() = default;

MsgAnswer Seam::messageBox(QWidget *owner, const MessageRequest &request) {
    QWidget *parent = dialogOwner(owner);
    if (parent)
        bringToFront(parent->window());
    QMessageBox box(parent);
    prepareMessageBox(box, request);
    // Anything but Yes, No or Cancel counts as Ok.
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: return MsgAnswer::Ok;
    }
}

QString Seam::fileDialog(QWidget *owner, const QList<FileFilter> &filters, const QString &title) {
    QFileDialog dialog(dialogOwner(owner), title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(fileDialogFilters(filters));
    return runJapaneseFileDialog(dialog);
}

QString Seam::folderDialog(QWidget *owner, const QString &prompt) {
    QFileDialog dialog(dialogOwner(owner), prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return runJapaneseFileDialog(dialog);
}

QString Seam::saveFileDialog(QWidget *owner, const QList<FileFilter> &filters, const QString &title,
                             const QString &suggested) {
    // A pattern such as "*.bmp;*.png" becomes "description (*.bmp *.png)", since Qt separates
    // patterns by spaces and whole filters by ";;".
    QStringList parts;
    for (const FileFilter &f : filters)
        parts << QStringLiteral("%1 (%2)").arg(f.description, QString(f.pattern).replace(';', ' '));
    return QFileDialog::getSaveFileName(owner, title, suggested, parts.join(QStringLiteral(";;")));
}

bool Seam::chooseColor(QWidget *owner, int32_t &color, CustomColors &custom) {
    // The smaller of both counts, so neither side is indexed past its end; entries of custom
    // beyond Qt's count stay unchanged.
    const int n = std::min<int>(QColorDialog::customCount(), static_cast<int>(custom.size()));
    for (int i = 0; i < n; ++i)
        QColorDialog::setCustomColor(i, fromVbColor(custom[static_cast<size_t>(i)]));
    QColor chosen = QColorDialog::getColor(fromVbColor(color), owner);
    // Copied back before the cancel check: custom colours edited in the dialog are kept even when
    // no colour is chosen, while color itself is then left alone.
    for (int i = 0; i < n; ++i)
        custom[static_cast<size_t>(i)] = toVbColor(QColorDialog::customColor(i));
    if (!chosen.isValid())
        return false;
    color = toVbColor(chosen);
    return true;
}

bool Seam::dateDialog(QWidget *owner, DlgDate &date) {
    // now() is virtual, so a seam that overrides only the clock also decides the current date
    // given to this dialog.
    return runDateDialog(owner, date, now().date());
}

int32_t Seam::digitDialog(QWidget *owner, int16_t keta, DigitFormat &format) {
    return runDigitDialog(dialogOwner(owner), keta, format);
}

void Seam::versionBox(QWidget *owner, const QString &text) {
    runVersionBox(owner, text);
}

int Seam::modalDialog(QDialog *dialog) {
    return dialog->exec();
}

QDateTime Seam::now() {
    return QDateTime::currentDateTime();
}

qint64 Seam::monotonicMs() {
    return monotonic().elapsed();
}

bool Seam::monotonicIsReal() {
    return true;
}

void Seam::blockingWait(int ms) {
    // Comes before the length check, so even a wait of 0 ms notifies the listeners and stops what
    // is drawn ahead.
    detail::BlockingScope scope(ms);
    if (ms <= 0) {
        QThread::yieldCurrentThread();
        return;
    }
    // Keep windows painted, but leave user input queued until the wait ends.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers);
        // Measured again after the events, since handling them takes time too. Sleeping at most 10
        // ms a turn keeps painting going: with 25 ms left it sleeps 10, then looks for events
        // again.
        qint64 left = ms - t.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    }
}

void Seam::doEvents() {
    // Unlike blockingWait() this delivers user input too, so handlers may run, and re-enter the
    // caller, before it returns.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool Seam::openFolder(const QString &path) {
    // Opening a file would run whatever the desktop associates with it.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    if (sessionBusKeptFromStarting()) {
        // The file manager gets the environment the program was started with
        // (platform/sessionbus.h).
        QProcess opener;
        opener.setProgram(QStringLiteral("xdg-open"));
        opener.setArguments({QUrl::fromLocalFile(path).toString()});
        opener.setProcessEnvironment(userProgramEnvironment());
        // True means only that the opener was started; its own result is not waited for.
        return opener.startDetached();
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Seam::setClipboardImage(const QImage &image) {
    if (auto *cb = QGuiApplication::clipboard()) {
        cb->clear();
        cb->setImage(image);
    }
}

QString Seam::osName() {
    // Read from the system's release file at each call otherwise; every digit
    // display asks when it is made.
    static const QString name = QSysInfo::prettyProductName();
    return name;
}

Seam &seam() {
    return g_installed ? *g_installed : defaultSeam();
}

void setSeam(Seam *s) {
    // The pointer is kept as given, so call this with nullptr before the installed seam is
    // destroyed.
    g_installed = s;
}

bool inBlockingWait() {
    return g_blockingDepth > 0;
}

qint64 blockedMsTotal() {
    return g_blockedTotal;
}

int addBlockingWaitListener(std::function<void()> fn) {
    // Ids count up from 1 and are not reused after a removal, so an old id cannot remove a later
    // listener.
    g_waitListeners.emplace_back(++g_nextListener, std::move(fn));
    return g_nextListener;
}

void removeBlockingWaitListener(int id) {
    std::erase_if(g_waitListeners, [id](const auto &l) { return l.first == id; });
}

namespace detail {
BlockingScope::BlockingScope(int ms) : ms_(ms > 0 ? ms : 0) {
    // The depth rises before the listeners run: inBlockingWait() is already true inside them, and
    // a wait started from one, or nested in another wait, does not notify again.
    if (g_blockingDepth++ == 0) {
        // A copy: a listener may remove itself or add another.
        const auto listeners = g_waitListeners;
        for (const auto &l : listeners)
            l.second();
    }
}
BlockingScope::~BlockingScope() {
    --g_blockingDepth;
    // Adds the length asked for, not the time measured, and only when the wait ends; a negative
    // length was stored as 0 and adds nothing.
    g_blockedTotal += ms_;
}
} // namespace detail

} // namespace k73
