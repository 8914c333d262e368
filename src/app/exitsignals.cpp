/*
 * Turns a signal, a Quit event or a session manager's commit request into a call of
 * endAsConfirmedExit. The signal handler writes to one end of a socket pair, and a notifier on the
 * other end makes the call from the event loop. Several triggers may come for one ending;
 * FrmCtl::ShutDown ignores all but the first.
 */
#include "app/exitsignals.h"

#include "app/frmctl.h"
#include "app/windows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace k73 {
namespace {

int wakeFds[2] = {-1, -1};

// Runs on whatever thread the signal lands on: only write one byte.
extern "C" void onExitSignal(int) {
    // The interrupted code may be about to read errno from its own failed call.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[0], &byte, 1);
    errno = saved;
}

void endAsConfirmedExit() {
    if (frmCtlExists())
        frmCtl().ShutDown(FrmCtl::ExitCause::Outside);
    else
        QCoreApplication::exit(0);
}

// The session manager's "die" arrives as a Quit event for the application,
// which would first try to close the windows (and the panel would ask).
class QuitWatcher : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            endAsConfirmedExit();
        // The event still reaches the application; a panel already shut down then accepts its
        // close without asking.
        return false;
    }
};

} // namespace

void installExitSignals() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;

    // Non-blocking, so the handler cannot hang on a full buffer and the read loop ends once
    // drained: three bytes waiting together cause one exit call.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) == 0) {
        auto *notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char buffer[16];
            while (::read(wakeFds[1], buffer, sizeof buffer) > 0) {
            }
            endAsConfirmedExit();
        });
        // Handlers are set only once the pair exists; if it cannot be made, the signals keep their
        // previous action.
        struct sigaction action {};
        action.sa_handler = onExitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &action, nullptr);
    }

    auto *watcher = new QuitWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, watcher,
                         [](QSessionManager &) { endAsConfirmedExit(); });
}

} // namespace k73
