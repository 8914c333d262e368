#pragma once
// The one place where the program meets the outside world: message boxes,
// common dialogs, the clock, blocking waits, the shell, the clipboard and the
// media command interface. The program never calls QMessageBox, QFileDialog,
// QDateTime::currentDateTime() or QThread::msleep() directly; it calls seam().
// Tests install a ScriptedSeam (tests/support) that answers dialogs from a
// queue, records every request and runs a clock the test moves. The program's
// own modal dialogs are run through modalDialog() rather than exec().

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QDialog;
class QWidget;

namespace k73 {

// Buttons and icons of a message box, as the original platform combines them.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Question, Warning, Critical };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString title; // empty: the application title "ケルノアVer4" is shown
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

// The application title shown by message boxes without a title of their own.
QString applicationTitle();

// The 17 custom colours shared by every colour dialog (kept in the settings file).
using CustomColors = std::array<int32_t, 17>;

// Date record of the date dialog: eight 16-bit fields.
struct DlgDate {
    int16_t year = 0;
    int16_t month = 0;
    int16_t dayOfWeek = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    int16_t millisecond = 0;
};

// A file-dialog filter as Qt wants it, converted from description/pattern pairs.
struct FileFilter {
    QString description;
    QString pattern;
};

// The three in/out values of the digit settings dialog.
struct DigitFormat {
    int16_t zeroMode = 0;
    int16_t shift = 0;
    int16_t fillZero = 0;
};

class Seam {
  public:
    virtual ~Seam();

    // ---- messages and dialogs ------------------------------------------------
    virtual MsgAnswer messageBox(QWidget *owner, const MessageRequest &request);
    // Returns the chosen path, empty when cancelled.
    virtual QString fileDialog(QWidget *owner, const QList<FileFilter> &filters, const QString &title);
    // Returns the chosen folder, empty when cancelled.
    virtual QString folderDialog(QWidget *owner, const QString &prompt);
    // A file to write, starting at `suggested`; empty when cancelled.
    virtual QString saveFileDialog(QWidget *owner, const QList<FileFilter> &filters, const QString &title,
                                   const QString &suggested);
    // color is a 0x00BBGGRR value; true when a colour was chosen.
    virtual bool chooseColor(QWidget *owner, int32_t &color, CustomColors &custom);
    // true when a date was chosen; fills year, month, day (and day of week).
    virtual bool dateDialog(QWidget *owner, DlgDate &date);
    // The digit settings dialog: 1 when confirmed, 0 when cancelled (values untouched).
    virtual int32_t digitDialog(QWidget *owner, int16_t keta, DigitFormat &format);
    // The modal version box.
    virtual void versionBox(QWidget *owner, const QString &text);
    // Runs one of the program's own dialogs (the options, the voice settings)
    // modally and returns its result (QDialog::Accepted or Rejected).
    virtual int modalDialog(QDialog *dialog);

    // ---- clock and waits -------------------------------------------------------
    virtual QDateTime now();
    // Milliseconds from an arbitrary start, never going back.
    virtual qint64 monotonicMs();
    // Whether monotonicMs() keeps pace with real time (a test's scripted
    // clock does not): frames drawn ahead of time at real times need it.
    virtual bool monotonicIsReal();
    // Blocks for ms milliseconds. Windows keep being painted, but no user input
    // and no program timer runs meanwhile; input queued during the wait is
    // handled afterwards.
    virtual void blockingWait(int ms);
    // Lets pending events run once.
    virtual void doEvents();

    // ---- shell and clipboard ----------------------------------------------------
    virtual bool openFolder(const QString &path);
    virtual void setClipboardImage(const QImage &image);

    // ---- the platform -------------------------------------------------------------
    // The operating system's pretty name ("Debian GNU/Linux 12 (bookworm)" here).
    virtual QString osName();
};

// The seam in force. A default Seam exists from the start.
Seam &seam();
// Installs another seam (tests); pass nullptr to go back to the default.
// The caller keeps ownership.
void setSeam(Seam *s);

// True while blockingWait runs. Timer-driven animation (the stop-name scroll,
// the clock) checks it so that nothing moves during a blocking wait.
bool inBlockingWait();
// Milliseconds spent in blocking waits since the program started; an animation
// driven by elapsed time subtracts it so that it does not jump after a wait.
qint64 blockedMsTotal();
// Runs fn (on the GUI thread) as each outermost blocking wait begins: what is
// drawn ahead of time by another thread stops there. Returns an id for
// removeBlockingWaitListener.
int addBlockingWaitListener(std::function<void()> fn);
void removeBlockingWaitListener(int id);

namespace detail {
// Used by seams that implement their own blockingWait.
class BlockingScope {
  public:
    explicit BlockingScope(int ms);
    ~BlockingScope();
    BlockingScope(const BlockingScope &) = delete;
    BlockingScope &operator=(const BlockingScope &) = delete;

  private:
    int ms_;
};
} // namespace detail

} // namespace k73
