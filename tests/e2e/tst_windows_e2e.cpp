// The program's windows as a window manager sees them (run bare and under
// openbox): the options dialog opens in one place, folding the ticket
// preview puts the panel back where it stood, no fixed-size window offers to
// be maximised, a close of the minimised panel asks its question in view, a
// click on the board that does not move leaves it free (as does a drag the
// program reads only after it ended), and a settings file that fails to load
// leaves the panel where the file put it.

#include "settings/settingsrecord.h"
#include "x11driver.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <signal.h>

using namespace k73::e2e;

namespace {

const QString kPanel = QStringLiteral("集中操作盤");

bool visible(const QString &window) {
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .contains(QLatin1String("IsViewable"));
}

// Asks a window to close (again while it stays: a window only just shown may
// not handle the request yet); true once it is gone.
bool closeWindow(const QString &window) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        requestClose(window);
        if (QTest::qWaitFor([&window] { return !visible(window); }, 500))
            return true;
    }
    return false;
}

// The panel's point local, clicked.
void clickAt(const QString &window, const QPoint &local) {
    click(window, local);
}

QString windowProperty(const QString &window, const char *name) {
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QLatin1String(name)});
}

// What makes window look maximisable, empty when nothing does: Motif hints
// that allow it (all functions, or the maximise function or button), a size
// that may change, and under a window manager the actions it offers.
QString maximiseFault(const QString &window, bool managed) {
    const QString motif = windowProperty(window, "_MOTIF_WM_HINTS");
    const int eq = motif.indexOf(QLatin1Char('='));
    QList<uint> v;
    if (eq >= 0)
        for (const QString &part : motif.mid(eq + 1).split(QLatin1Char(',')))
            v << part.trimmed().toUInt(nullptr, 16);
    if (v.size() < 3)
        return QStringLiteral("no Motif hints: ") + motif;
    const uint flags = v[0], functions = v[1], decorations = v[2];
    constexpr uint kFunctions = 1, kDecorations = 2, kAll = 1, kMaximize = 0x10, kMaximizeButton = 0x40;
    if (!(flags & kFunctions) || (functions & kAll) || (functions & kMaximize))
        return QStringLiteral("its functions allow maximising: ") + motif;
    if ((flags & kDecorations) && ((decorations & kAll) || (decorations & kMaximizeButton)))
        return QStringLiteral("its decorations have a maximise button: ") + motif;
    const QString hints = windowProperty(window, "WM_NORMAL_HINTS");
    const QRegularExpression minimum(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
    const QRegularExpression maximum(QStringLiteral("maximum size: (\\d+) by (\\d+)"));
    const QRegularExpressionMatch lo = minimum.match(hints), hi = maximum.match(hints);
    if (!lo.hasMatch() || !hi.hasMatch() || lo.captured(1) != hi.captured(1) ||
        lo.captured(2) != hi.captured(2))
        return QStringLiteral("its size is not fixed: ") + hints;
    if (managed) {
        const QString actions = windowProperty(window, "_NET_WM_ALLOWED_ACTIONS");
        if (actions.contains(QLatin1String("MAXIMIZE")))
            return QStringLiteral("the window manager offers: ") + actions;
    }
    return {};
}

// Settings that put the panel's frame at panelAt; with breakAfterPlace they
// fail to load once the panel is placed (a scroll value beyond 16 bits);
// with truncated they cannot be read at all.
QByteArray settingsBytes(const QPoint &panelAt, bool breakAfterPlace, bool truncated) {
    k73::SettingsRecord r = k73::settingsWithoutFile();
    r.CtrlDataInfo.Left = panelAt.x() * 15;
    r.CtrlDataInfo.Top = panelAt.y() * 15;
    r.FormInfo.Left = 0;
    r.FormInfo.Top = 0;
    if (breakAfterPlace)
        r.CtrlDataInfo.Speed = 100000;
    const QByteArray bytes = k73::encodeSettings(r);
    return truncated ? bytes.left(bytes.size() / 2) : bytes;
}

} // namespace

class TstWindowsE2e : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void optionsDialogOpensInOnePlace();
    void foldingThePreviewPutsThePanelBack();
    void fixedWindowsOfferNoMaximise();
    void closingTheMinimisedPanelAsksInView();
    void aClickOnTheBoardLeavesItFree();
    void aDragReadLateLeavesTheBoardFree();
    void aFailedLoadKeepsThePanelsPlace_data();
    void aFailedLoadKeepsThePanelsPlace();
    void cleanup();

  private:
    // Starts a copy of the program in a fresh folder, with settings bytes
    // beside it when given; returns the control panel's window.
    QString start(const QByteArray &settings = {});
    bool managed() const { return !wm_.isEmpty(); }
    QString wm_;
    QProcess program_;
    std::unique_ptr<QTemporaryDir> home_;
};

void TstWindowsE2e::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (test.sh runs this under Xvfb)");
    QVERIFY(inputAvailable());
    wm_ = windowManagerName();
}

QString TstWindowsE2e::start(const QByteArray &settings) {
    home_ = std::make_unique<QTemporaryDir>();
    if (!settings.isEmpty()) {
        QFile f(home_->filePath(QStringLiteral("K73.in4")));
        if (f.open(QIODevice::WriteOnly))
            f.write(settings);
    }
    startProgramCopy(program_, home_->path(), home_->path(), {}, QProcess::ForwardedChannels);
    if (!program_.waitForStarted())
        return {};
    return findWindow(kPanel);
}

void TstWindowsE2e::cleanup() {
    if (program_.state() != QProcess::NotRunning)
        quit(program_);
}

void TstWindowsE2e::optionsDialogOpensInOnePlace() {
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    QVERIFY2(answersPing(panel, 10000), "the panel does not answer");
    QList<QRect> places;
    for (int i = 0; i < 3; ++i) {
        clickAt(panel, QPoint(258, 160)); // 設定...
        const QString options = findWindow(QStringLiteral("オプション"));
        QVERIFY2(!options.isEmpty(), "options dialog not found");
        QVERIFY(answersPing(options, 10000));
        // Under a window manager the frame is reported once it is drawn.
        if (managed())
            QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(options) != geometry(options), 10000);
        places << frameGeometry(options);
        QVERIFY(closeWindow(options));
    }
    QCOMPARE(places[1], places[0]);
    QCOMPARE(places[2], places[0]);
}

void TstWindowsE2e::foldingThePreviewPutsThePanelBack() {
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QSize screen = screenSize();
    // Start-up puts the panel's frame at the screen's bottom-right corner.
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel).bottomRight(),
                              QPoint(screen.width() - 1, screen.height() - 1), 15000);
    const QRect folded = frameGeometry(panel);
    const QPoint toggle(340, 13); // ">>" / "<<"

    clickAt(panel, toggle);
    QTRY_VERIFY_WITH_TIMEOUT(geometry(panel).width() > 500, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(panel).right() <= screen.width() - 1, 10000);
    QVERIFY(frameGeometry(panel).left() < folded.left());
    clickAt(panel, toggle);
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel), folded, 10000);

    // Moved while unfolded, it stays where the operator put it.
    clickAt(panel, toggle);
    QTRY_VERIFY_WITH_TIMEOUT(geometry(panel).width() > 500, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(panel).right() <= screen.width() - 1, 10000);
    const QPoint moved = frameGeometry(panel).topLeft() - QPoint(100, 200);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), panel, QString::number(moved.x()), QString::number(moved.y())});
    QTRY_VERIFY_WITH_TIMEOUT((frameGeometry(panel).topLeft() - moved).manhattanLength() < 60, 10000);
    QVERIFY(answersPing(panel, 10000));
    const QPoint placed = frameGeometry(panel).topLeft();
    clickAt(panel, toggle);
    QTRY_VERIFY_WITH_TIMEOUT(geometry(panel).width() < 400, 10000);
    QVERIFY(answersPing(panel, 10000));
    QCOMPARE(frameGeometry(panel).topLeft(), placed);
}

void TstWindowsE2e::fixedWindowsOfferNoMaximise() {
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    QVERIFY2(answersPing(panel, 10000), "the panel does not answer");
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!board.isEmpty());
    // Each window: how it opens, its title, how it closes.
    struct Window {
        const char *name;
        std::function<void()> open;
        QString title;
    };
    const QList<Window> windows{
        {"control panel", [] {}, kPanel},
        {"options dialog", [&] { clickAt(panel, QPoint(258, 160)); }, QStringLiteral("オプション")},
        {"version box", [&] { clickAt(panel, QPoint(315, 160)); }, QStringLiteral("バージョン情報")},
        {"digit settings", [&] { click(board, QPoint(130, 50), 2); }, QStringLiteral("デジタル部品の設定")},
        {"exit question", [&] { requestClose(panel); }, QStringLiteral("ケルノアの終了確認")},
    };
    // The program has read what was sent to it: a ping answered after its
    // queued input and another one after what that input opened.
    const auto settled = [&] { return answersPing(panel, 10000) && answersPing(panel, 10000); };
    for (const Window &w : windows) {
        // Opened again while nothing came of it (the panel may still be
        // disabled by the dialog just closed), but only once the program has
        // read the request before: on a loaded machine a window may take
        // longer than the look for it, and a second request then opens a
        // second copy, which holds the panel once the first is closed.
        QString id;
        for (int attempt = 0; attempt < 5 && id.isEmpty(); ++attempt) {
            w.open();
            id = findWindow(w.title, 5000);
            if (id.isEmpty() && settled())
                id = findWindow(w.title, 1);
        }
        QVERIFY2(!id.isEmpty(), w.name);
        QVERIFY(answersPing(id, 10000));
        // The window manager sets its actions once it manages the window.
        if (managed())
            QTRY_VERIFY_WITH_TIMEOUT(
                !windowProperty(id, "_NET_WM_ALLOWED_ACTIONS").contains(QLatin1String("not found")), 10000);
        const QString fault = maximiseFault(id, managed());
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(w.name), fault)));
        if (w.title == QLatin1String("ケルノアの終了確認")) {
            keys(id, {QStringLiteral("Escape")}); // No: the program goes on
            QTRY_VERIFY_WITH_TIMEOUT(!visible(id), 10000);
        } else if (w.title != kPanel) {
            QVERIFY(closeWindow(id));
            // A copy from a request asked again goes too.
            QVERIFY(settled());
            for (QString copy = findWindow(w.title, 1); !copy.isEmpty(); copy = findWindow(w.title, 1)) {
                QVERIFY(closeWindow(copy));
                QVERIFY(settled());
            }
        }
    }
}

void TstWindowsE2e::closingTheMinimisedPanelAsksInView() {
    if (!managed())
        QSKIP("a window is minimised by a window manager (run under openbox)");
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    QVERIFY2(answersPing(panel, 10000), "the panel does not answer");
    QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(panel) != geometry(panel), 10000);
    QVERIFY(minimiseWindow(panel));
    QTRY_VERIFY_WITH_TIMEOUT(!visible(panel), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(windowProperty(panel, "WM_STATE").contains(QLatin1String("Iconic")), 10000);
    QVERIFY(answersPing(panel, 10000)); // the program has seen it minimised
    // As from a task bar: a close request to the minimised window (again
    // while nothing came of it).
    QString question;
    for (int attempt = 0; attempt < 5 && question.isEmpty(); ++attempt) {
        requestClose(panel);
        question = findWindow(QStringLiteral("ケルノアの終了確認"), 5000);
    }
    QVERIFY2(!question.isEmpty(), "the exit question is not in view");
    QTRY_VERIFY_WITH_TIMEOUT(visible(panel), 10000);
    screenshot(QStringLiteral("windows-minimised-close"));
    // The question is on top of the panel, where it can be seen.
    const auto questionAbovePanel = [&] {
        const QList<TopLevel> stack = topLevels();
        qsizetype p = -1, q = -1;
        for (qsizetype i = 0; i < stack.size(); ++i) {
            if (stack[i].id == panel)
                p = i;
            if (stack[i].id == question)
                q = i;
        }
        return p >= 0 && q > p;
    };
    QTRY_VERIFY_WITH_TIMEOUT(questionAbovePanel(), 10000);
    // Yes (asked again while a key reaches the question before it has the
    // focus): the program ends.
    QVERIFY2(quit(program_), "the program did not end after the exit question was answered Yes");
    QCOMPARE(program_.exitCode(), 0);
}

void TstWindowsE2e::aClickOnTheBoardLeavesItFree() {
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!board.isEmpty());
    QVERIFY(answersPing(board, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).topLeft(), QPoint(0, 0), 10000);
    const QPoint surface = toScreen(board, QPoint(300, 200));
    // (Nothing left over from an earlier case holds the pointer.)
    QTRY_VERIFY2_WITH_TIMEOUT(!pointerGrabbed(), "the pointer is held before the click", 5000);

    // Press and release at once (a macro key's click), then the pointer moves
    // on: once the program has handled the click and the window manager what
    // came of it, nothing holds the pointer and the board stays.
    QVERIFY(pressButton(surface));
    QVERIFY(answersPing(board, 10000));
    QVERIFY(movePointer(surface + QPoint(150, 100)));
    QVERIFY(focusWindow(panel, 5000)); // a round trip through the window manager
    QVERIFY(answersPing(board, 10000));
    // (A window manager's grab for its click to focus ends by itself; a move
    // left running holds the pointer until the next press.)
    QTRY_VERIFY2_WITH_TIMEOUT(!pointerGrabbed(), "the pointer is held after a click on the board", 5000);
    QVERIFY(movePointer(surface + QPoint(250, 150)));
    QVERIFY(answersPing(board, 10000));
    QCOMPARE(geometry(board).topLeft(), QPoint(0, 0));

    // A drag still moves it (the window manager's move starts once the
    // pointer has left the drag distance, so the board may trail by that).
    const QPoint delta(120, 90);
    QVERIFY(dragPointer(surface, surface + delta, 12));
    QTRY_VERIFY_WITH_TIMEOUT(geometry(board).left() > delta.x() / 2 && geometry(board).top() > delta.y() / 2,
                             10000);
    QVERIFY(answersPing(board, 10000));
    QVERIFY(focusWindow(panel, 5000));
    QTRY_VERIFY2_WITH_TIMEOUT(!pointerGrabbed(), "the pointer is held after the drag ended", 5000);
    const QPoint moved = geometry(board).topLeft();
    QVERIFY(moved.x() <= delta.x() && moved.y() <= delta.y());
    QVERIFY(movePointer(surface + QPoint(300, 200)));
    QVERIFY(answersPing(board, 10000));
    QCOMPARE(geometry(board).topLeft(), moved);
}

void TstWindowsE2e::aDragReadLateLeavesTheBoardFree() {
    const QString panel = start();
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    const QString board = findWindow(QStringLiteral("ケルノア - 型番:K73"));
    QVERIFY(!board.isEmpty());
    QVERIFY(answersPing(board, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(geometry(board).topLeft(), QPoint(0, 0), 10000);
    const QPoint surface = toScreen(board, QPoint(300, 200));

    // A whole drag (a macro's, or one made while the program is busy) waits
    // in the program's queue: it reads the press and the moves only once the
    // button is up again. It hands nothing to a window manager, which would
    // wait for a release gone by, and the board stays.
    const QPoint delta(60, 40);
    QVERIFY(::kill(static_cast<pid_t>(program_.processId()), SIGSTOP) == 0);
    const bool dragged = dragPointer(surface, surface + delta, 6);
    QVERIFY(::kill(static_cast<pid_t>(program_.processId()), SIGCONT) == 0);
    QVERIFY(dragged);
    QVERIFY(answersPing(board, 10000));
    QVERIFY(focusWindow(panel, 5000)); // a round trip through the window manager
    QVERIFY(answersPing(board, 10000));
    QTRY_VERIFY2_WITH_TIMEOUT(!pointerGrabbed(), "the pointer is held after a drag read late", 5000);
    QVERIFY(movePointer(surface + QPoint(250, 150)));
    QVERIFY(answersPing(board, 10000));
    QCOMPARE(geometry(board).topLeft(), QPoint(0, 0));
}

void TstWindowsE2e::aFailedLoadKeepsThePanelsPlace_data() {
    QTest::addColumn<bool>("breakAfterPlace");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<bool>("atSavedPlace"); // else at the screen's corner
    QTest::newRow("loaded") << false << false << true;
    QTest::newRow("fails once the panel is placed") << true << false << true;
    QTest::newRow("unreadable") << false << true << false;
}

void TstWindowsE2e::aFailedLoadKeepsThePanelsPlace() {
    QFETCH(bool, breakAfterPlace);
    QFETCH(bool, truncated);
    QFETCH(bool, atSavedPlace);
    const QPoint saved(300, 400);
    const QString panel = start(settingsBytes(saved, breakAfterPlace, truncated));
    QVERIFY2(!panel.isEmpty(), "control panel window not found");
    if (breakAfterPlace || truncated) {
        const QString box = findWindow(QStringLiteral("ケルノアVer4"));
        QVERIFY2(!box.isEmpty(), "no message about the settings file");
        keys(box, {QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(!visible(box), 10000);
    }
    QVERIFY(answersPing(panel, 10000));
    if (managed())
        QTRY_VERIFY_WITH_TIMEOUT(frameGeometry(panel) != geometry(panel), 10000);
    const QSize screen = screenSize();
    const QRect frame = frameGeometry(panel);
    const QPoint expected =
        atSavedPlace ? saved : QPoint(screen.width() - frame.width(), screen.height() - frame.height());
    QTRY_COMPARE_WITH_TIMEOUT(frameGeometry(panel).topLeft(), expected, 10000);
    // Nothing moves it later on, and the exit stores where it stands.
    QVERIFY(answersPing(panel, 10000));
    QCOMPARE(frameGeometry(panel).topLeft(), expected);
    QVERIFY2(quit(program_), "the program did not end after the exit question was answered Yes");
    QFile f(home_->filePath(QStringLiteral("K73.in4")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const k73::SettingsRecord r = k73::decodeSettings(f.readAll());
    QCOMPARE(QPoint(r.CtrlDataInfo.Left / 15, r.CtrlDataInfo.Top / 15), expected);
}

QTEST_MAIN(TstWindowsE2e)
#include "tst_windows_e2e.moc"
